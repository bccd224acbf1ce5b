// The values the presentation space stores: geometry, attribute and extended-attribute word
// bits, the condensed field control word, display codes that are not translations, and the
// results of the writing operations.
#pragma once

#include "plat/wintypes.h"

namespace scr {

// Geometry by screen size code.
constexpr BYTE kModel24x80 = 6;      // configuration model byte
constexpr BYTE kSizeCode24x80 = 6;
constexpr BYTE kSizeCode27x132 = 7;
constexpr BYTE kSizeClearOnly = 0;
constexpr UINT kRows24x80 = 25;
constexpr UINT kColumns24x80 = 80;
constexpr UINT kCells24x80 = 2000;
constexpr UINT kRows27x132 = 28;
constexpr UINT kColumns27x132 = 132;
constexpr UINT kCells27x132 = 3696;
constexpr UINT kMaxColumns = 132;
constexpr UINT kSaveRowWidth = 133;   // one saved row, a cell to spare
constexpr UINT kGridMapSize = 1921;
constexpr UINT kCursorAtStart = 1;    // row 1, column 2
constexpr UINT kFieldSlots = 256;     // fields 1 to 255; entry 0 holds none
constexpr WORD kMaxFields = 255;

// Attribute word.
constexpr WORD kAttrValueMask = 0x00FF;
constexpr WORD kAttrLowMask = 0xFFE0;    // kept when a display attribute value is set
constexpr WORD kAttrRowRuler = 0x1000;
constexpr WORD kAttrColumnRuler = 0x2000;
constexpr WORD kAttrPosition = 0x4000;
constexpr WORD kAttrOutside = 0x8000;
constexpr WORD kAttrMarks = kAttrPosition | kAttrOutside;
constexpr WORD kAttrRulerBitsMask = 0x3F00;  // what Text Assist's propagation keeps
constexpr WORD kAttrBlankedRow = 0x0014;     // the last row blanked for the system-request line
constexpr BYTE kColourOffset = 0x20;         // the colour configuration stores the byte less this
constexpr BYTE kColourOn = 1;

// Extended-attribute word.
constexpr WORD kExtFirstHalf = 0x0001;
constexpr WORD kExtSecondHalf = 0x0002;
constexpr WORD kExtDbcs = 0x0004;
constexpr WORD kExtGlyph = 0x0080;
constexpr WORD kExtHalves = kExtFirstHalf | kExtSecondHalf | kExtDbcs;
constexpr WORD kExtFirstCell = kExtFirstHalf | kExtDbcs;
constexpr WORD kExtSecondCell = kExtSecondHalf | kExtDbcs;
constexpr WORD kExtKeptOnBlank = 0x00D0;    // grid-line and glyph bits survive a blanked row
constexpr WORD kExtKeptOnWrite = 0x0050;    // grid-line bits survive repeat and erase

// Condensed field control word.
constexpr WORD kFcwResequenceMask = 0x00FF;
constexpr WORD kFcwResequencePresent = 0x0100;
constexpr WORD kFcwTransparency = 0x0200;
constexpr WORD kFcwModulus11 = 0x0400;
constexpr WORD kFcwModulus10 = 0x0800;
constexpr WORD kFcwDbcsOnly = 0x1000;
constexpr WORD kFcwDbcsPure = 0x2000;
constexpr WORD kFcwDbcsEither = 0x4000;
constexpr WORD kFcwDbcsOpen = 0x8000;
constexpr WORD kFcwDbcsAny = 0xF000;
constexpr WORD kFcwCheckOrDbcs = 0xFC00;  // a self-check is taken only while none of these is set

// Display codes that are not translations.
constexpr BYTE kShowDup = 0x8D;
constexpr BYTE kShowFieldMark = 0x8E;
constexpr BYTE kShowSo = 0x60;
constexpr BYTE kShowSi = 0x61;
constexpr BYTE kShowBlank = 0x20;
constexpr WORD kPcDbcsBlank = 0x8140;
constexpr BYTE kDbcsNullHalf = 0x40;  // a 0x00 byte of a double-byte pair counts as this

// Window border: an attribute byte and eight characters.
enum BorderPart { kTopLeft, kTop, kTopRight, kLeft, kRight, kBottomLeft, kBottom, kBottomRight, kBorderParts };
constexpr BYTE kBorderAttribute = 0x3A;
constexpr BYTE kBorderHorizontal = 0x4B;
constexpr BYTE kBorderVertical = 0x7A;

// Ruler state bits of the keyboard.
constexpr BYTE kRulerRow = 0x01;
constexpr BYTE kRulerColumn = 0x02;
constexpr BYTE kRulerRowOnly = 0x01;

// The cursor blinks while this bit of the cursor state is set.
constexpr BYTE kCursorBlinkBit = 0x10;

// Typing: the result of a refused key, the mode of the Field Mark key, and the operator
// errors typing raises.
constexpr DWORD kTypeRefused = 1;
constexpr int kTypeFieldMark = 1;
constexpr WORD kErrNotInField = 0x0005;
constexpr WORD kErrAlphabetic = 0x0008;
constexpr WORD kErrNumeric = 0x0009;
constexpr WORD kErrSignedNumeric = 0x0010;
constexpr WORD kErrNoRoom = 0x0012;
constexpr WORD kErrMandatoryFill = 0x0017;
constexpr WORD kErrFieldExit = 0x0018;
constexpr WORD kErrFieldMark = 0x0019;
// The local editing functions' operator errors.
constexpr WORD kErrFieldMinus = 0x0016;
constexpr WORD kErrDup = 0x0019;
constexpr WORD kErrFieldEmpty = 0x0021;
// Field Exit: 0 exit, 1 plus, 2 minus.
constexpr int kExitPlain = 0;
constexpr int kExitPlus = 1;
constexpr int kExitMinus = 2;
// The ruler key and the cell the End key sends the cursor to outside fields.
constexpr BYTE kRulerKey = 120;
constexpr DWORD kEndOutsideInsertCursor = 2;
// Extended-attribute bits erasing keeps in double-byte fields.
constexpr WORD kExtKeptOnExit = 0xFD78;
constexpr WORD kExtKeptOnErase = 0xFFF8;

// Shift/edit values (FFW bits 8-10) and adjust values (bits 0-2).
constexpr BYTE kShiftAlphanumeric = 0;
constexpr BYTE kShiftAlphabetic = 1;
constexpr BYTE kShiftNumeric = 2;
constexpr BYTE kShiftNumericOnly = 3;
constexpr BYTE kShiftKatakana = 4;
constexpr BYTE kShiftDigits = 5;
constexpr BYTE kShiftIo = 6;
constexpr BYTE kShiftSigned = 7;
constexpr BYTE kAdjustZeroFill = 5;
constexpr BYTE kAdjustBlankFill = 6;
constexpr BYTE kAdjustMandatoryFill = 7;
constexpr BYTE ShiftOf(WORD ffw) { return static_cast<BYTE>((ffw >> 8) & 0x07); }
constexpr BYTE AdjustOf(WORD ffw) { return static_cast<BYTE>(ffw & 0x07); }

// Extended-attribute bits a cell keeps when its neighbour's character moves in.
constexpr WORD kExtKeptOnShift = 0x0078;

// The operator error on the error row: an attribute cell and four hexadecimal digits.
constexpr BYTE kErrorRowAttribute = 0x28;
constexpr WORD kErrorRowAttrWord = 0xC028;
constexpr WORD kErrorRowDigitWord = 0x8028;
constexpr UINT kErrorRowCells = 5;

// Save areas of the error line.
constexpr int kSaveErrorLine = 0;
constexpr int kSaveBottomRow = 1;

// Results of the writing operations.
constexpr WORD kWriteOk = 0;
constexpr WORD kWriteRefused = 1;     // nothing was written
// Results of SetField.
constexpr WORD kFieldOk = 0;
constexpr WORD kFieldTableFull = 1;   // field 255 was replaced
constexpr WORD kFieldOverlap = 2;     // not entered in the table
constexpr WORD kFieldMalformed = 3;   // stopped after what was stored
constexpr WORD kFieldRefused = 4;     // outside the screen or short: nothing changed

}  // namespace scr
