// Codes of the 5250 data streams: the record header, record operation codes, display
// commands, Write to Display orders and byte classes, and the SCS controls of the printer.
#pragma once

#include <cstddef>

#include "plat/wintypes.h"

namespace c5250 {

// The record header (GDS_HEADER): its length and the fields by offset.
constexpr WORD kRecordType = 0x12A0;
constexpr size_t kHeaderLength = 10;
constexpr BYTE kVarHeaderLength = 4;
constexpr size_t kOffLength = 0;
constexpr size_t kOffRecordType = 2;
constexpr size_t kOffVarHeaderLength = 6;
constexpr size_t kOffFlags = 7;
constexpr size_t kOffOpcode = 9;

// Record operation codes (header byte 9).
constexpr BYTE kOpNone = 0;
constexpr BYTE kOpInvite = 1;
constexpr BYTE kOpOutputOnly = 2;
constexpr BYTE kOpPutGet = 3;
constexpr BYTE kOpSaveScreen = 4;
constexpr BYTE kOpRestoreScreen = 5;
constexpr BYTE kOpReadImmediate = 6;
constexpr BYTE kOpCursorReply = 7;  // answered with a cursor reply, not interpreted
constexpr BYTE kOpReadScreen = 8;
constexpr BYTE kOpCancelInvite = 10;
constexpr BYTE kOpMessageLightOn = 11;
constexpr BYTE kOpMessageLightOff = 12;
constexpr BYTE kOpReadScreenA = 13;  // the two screen reads of the reply builders
constexpr BYTE kOpReadScreenB = 14;

// The escape byte before every command of a record.
constexpr BYTE kEscape = 0x04;

// Display commands.
constexpr BYTE kCmdSaveScreen = 0x02;
constexpr BYTE kCmdWriteToDisplay = 0x11;
constexpr BYTE kCmdRestoreScreen = 0x12;
constexpr BYTE kCmdClearUnitAlternate = 0x20;
constexpr BYTE kCmdWriteErrorCode = 0x21;
constexpr BYTE kCmdWriteErrorCodeToWindow = 0x22;
constexpr BYTE kCmdRoll = 0x23;
constexpr BYTE kCmdClearUnit = 0x40;
constexpr BYTE kCmdReadInputFields = 0x42;
constexpr BYTE kCmdClearFormatTable = 0x50;
constexpr BYTE kCmdReadMdtFields = 0x52;
constexpr BYTE kCmdReadScreen = 0x62;
constexpr BYTE kCmdReadScreenExtended = 0x64;
constexpr BYTE kCmdReadImmediate = 0x72;
constexpr BYTE kCmdReadMdtAlternate = 0x82;
constexpr BYTE kCmdWriteStructuredField = 0xF3;

// Write to Display orders.
constexpr BYTE kOrderStartOfHeader = 0x01;
constexpr BYTE kOrderRepeatToAddress = 0x02;
constexpr BYTE kOrderEraseToAddress = 0x03;
constexpr BYTE kOrderShiftOut = 0x0E;
constexpr BYTE kOrderShiftIn = 0x0F;
constexpr BYTE kOrderTransparentData = 0x10;
constexpr BYTE kOrderSetBufferAddress = 0x11;
constexpr BYTE kOrderWriteExtendedAttribute = 0x12;
constexpr BYTE kOrderInsertCursor = 0x13;
constexpr BYTE kOrderMoveCursor = 0x14;
constexpr BYTE kOrderWriteStructuredField = 0x15;
constexpr BYTE kOrderStartOfField = 0x1D;

// Start of Header: its length byte and parameters.
constexpr BYTE kSohMaxLength = 7;
constexpr BYTE kSohResequence = 3;   // lengths from which each parameter is present
constexpr BYTE kSohErrorRow = 4;
constexpr BYTE kSohKeyMask = 7;
// Erase to Address: its length byte and the attribute types that choose the erase.
constexpr BYTE kEaMinLength = 2;
constexpr BYTE kEaMaxLength = 6;
constexpr BYTE kEaTypeDisplay = 0x00;  // erase mode 1
constexpr BYTE kEaTypeAll = 0xFF;      // erase mode 2
// Write Extended Attribute: the double-byte data type and its values.
constexpr BYTE kWeaDbcsType = 0x05;
constexpr BYTE kWeaDbcsOn = 0x81;
constexpr BYTE kWeaDbcsOff = 0x80;

// Write to Display Structured Field: types, and the create-window layout from the order byte.
constexpr BYTE kWdsfCreateWindow = 0x51;
constexpr BYTE kWdsfUnrestrictCursor = 0x52;
constexpr BYTE kWdsfRemoveAll = 0x5F;
constexpr bool IsWdsfBorderReset(BYTE type) {
  return type == 0x50 || type == 0x53 || type == 0x54 || type == 0x55 || type == 0x58 || type == 0x59 || type == 0x5B;
}
constexpr size_t kWdsfMinLength = 2;  // the length counts itself
constexpr size_t kWinOffType = 4;
constexpr size_t kWinOffFlags = 5;
constexpr size_t kWinOffDepth = 8;
constexpr size_t kWinOffWidth = 9;
constexpr size_t kWinOffBorderLength = 10;
constexpr size_t kWinOffBorder = 14;   // border attribute, then the eight characters
constexpr BYTE kWinRestrictCursor = 0x80;
constexpr BYTE kWinBorderMin = 5;
constexpr BYTE kWinBorderMax = 13;
constexpr BYTE kWinBorderHeader = 4;   // bytes of the border structure before its attribute

// Control characters of Write to Display.
constexpr BYTE kCc0ResetMask = 0xE0;
constexpr BYTE kCc0Lock = 0x20;
constexpr BYTE kCc0MdtNonBypass = 0x40;
constexpr BYTE kCc0MdtAll = 0x60;
constexpr BYTE kCc0NullModified = 0x80;
constexpr BYTE kCc0NullMdtNonBypass = 0xA0;
constexpr BYTE kCc0NullModifiedMdt = 0xC0;
constexpr BYTE kCc0NullMdtAll = 0xE0;
constexpr BYTE kCc1MessageOff = 0x02;
constexpr BYTE kCc1MessageOn = 0x01;
constexpr BYTE kCc1StopBlink = 0x20;
constexpr BYTE kCc1NoCursorMove = 0x40;
constexpr BYTE kCc1Unlock = 0x08;

// The header's flag byte values after which the keyboard is unlocked.
constexpr bool IsUnlockFlag(BYTE flags) { return flags == 0x08 || flags == 0x10 || flags == 0x18; }

// The grid-line convention carried after a Set Buffer Address to row 1.
constexpr BYTE kGridDefine = 0x27;
constexpr BYTE kGridArmEnd = 0x20;
constexpr BYTE kGridDraw = 0x28;
constexpr BYTE kGridClear = 0x29;
constexpr BYTE kGridSecond = 0x2F;
constexpr BYTE kGridArmColumn = 1;
constexpr BYTE kGridDefineColumn = 4;
constexpr BYTE kGridKindC6 = 0xC6;
constexpr BYTE kGridFirstByte = 0x40;   // a first grid byte below this defines nothing
constexpr BYTE kGridColourIntro = 0xC3;
constexpr size_t kGridBytes = 640;      // three cells a byte
constexpr size_t kGridCells = 1920;

// The host command marker: after the field attribute and one text byte, these five bytes;
// then two bytes, the three form bytes and the command text.
constexpr BYTE kHostCommandMark[] = {0xFC, 0xD7, 0xC3, 0xD6, 0x40};
constexpr size_t kMarkOffAttribute = 3;  // from the Set Buffer Address order byte
constexpr size_t kMarkOffText = 4;
constexpr size_t kMarkOffMark = 5;
constexpr size_t kMarkOffForm = 12;
constexpr size_t kMarkOffCommand = 15;
constexpr size_t kMarkCommandMax = 120;
constexpr BYTE kMarkFormShell[] = {0xA2, 0x80, 0x80};
constexpr BYTE kMarkFormProgram[] = {0xA1, 0x80, 0x80};
constexpr BYTE kMarkFormProgramAlt[] = {0xA1, 0x80, 0x81};
constexpr BYTE kTextEnd = 0x40;  // field and command text end at the first byte below this

// Data bytes with a meaning of their own.
constexpr BYTE kDup = 0x1C;
constexpr BYTE kFieldMark = 0x1E;

// The classes of a byte in Write to Display data.
enum class WtdByte { Data = 1, Order = 2, Attribute = 3, Escape = 4 };
constexpr WtdByte ClassifyWtdByte(BYTE b) {
  if (b == kEscape) return WtdByte::Escape;
  if (b >= 0x20 && b <= 0x3F) return WtdByte::Attribute;
  if ((b >= 0x01 && b <= 0x03) || b == 0x05 || (b >= 0x07 && b <= 0x1B) || b == 0x1D) return WtdByte::Order;
  return WtdByte::Data;
}

}  // namespace c5250

namespace scs {

// Single-byte controls.
constexpr BYTE kNul = 0x00;
constexpr BYTE kAtrn = 0x03;
constexpr BYTE kHt = 0x05;
constexpr BYTE kRnl = 0x06;
constexpr BYTE kSps = 0x09;
constexpr BYTE kFf = 0x0C;
constexpr BYTE kCr = 0x0D;
constexpr BYTE kSo = 0x0E;
constexpr BYTE kSi = 0x0F;
constexpr BYTE kNl = 0x15;
constexpr BYTE kBs = 0x16;
constexpr BYTE kUbs = 0x1A;
constexpr BYTE kIrs = 0x1E;
constexpr BYTE kWus = 0x23;
constexpr BYTE kLf = 0x25;
constexpr BYTE kBel = 0x2F;
constexpr BYTE kIrt = 0x33;
constexpr BYTE kTrn = 0x35;
constexpr BYTE kNbs = 0x36;
constexpr BYTE kSbs = 0x38;
constexpr BYTE kIt = 0x39;
constexpr BYTE kRff = 0x3A;
constexpr BYTE kSp = 0x40;
constexpr BYTE kRsp = 0x41;
constexpr BYTE kUs = 0x6D;
constexpr BYTE kNsp = 0xE1;
// Bytes below X'40' with no effect but completing a pending new line.
constexpr BYTE kNop0A = 0x0A;
constexpr BYTE kNop2A = 0x2A;

// Graphic bytes with a fixed meaning.
constexpr BYTE kSub = 0x3F;        // the substitute character
constexpr BYTE kHyphen60 = 0x60;   // printed as a PC hyphen
constexpr BYTE kHyphenCA = 0xCA;   // printed as a PC hyphen
constexpr BYTE kEo = 0xFF;         // printed as a PC space

// PC characters the interpreter writes itself.
constexpr BYTE kPcSpace = 0x20;
constexpr BYTE kPcHyphen = 0x2D;
constexpr BYTE kPcDel = 0x7F;      // a translation that yields it prints the substitute

// Lengths of the multi-byte controls.
constexpr size_t kLen28 = 3;       // X'28' controls
constexpr size_t kLen34 = 3;       // X'34' controls
constexpr BYTE kSecond28 = 0x43;   // the second byte a X'28' control must have
constexpr size_t kMin2B = 4;       // a X'2B' control with a type byte
constexpr size_t kOff2BClass = 1;
constexpr size_t kOff2BLength = 2;
constexpr size_t kOff2BType = 3;

// Introducers of the multi-byte controls.
constexpr BYTE kIntro28 = 0x28;
constexpr BYTE kIntro2B = 0x2B;
constexpr BYTE kIntro34 = 0x34;

// Classes of a X'2B' control.
constexpr BYTE kShf = 0xC1;
constexpr BYTE kSvf = 0xC2;
constexpr BYTE kSld = 0xC6;
constexpr BYTE kSgea = 0xC8;
constexpr BYTE kEpmp = 0xCA;
constexpr BYTE kClassD1 = 0xD1;
constexpr BYTE kClassD2 = 0xD2;
constexpr BYTE kClassD3 = 0xD3;
constexpr BYTE kClassD4 = 0xD4;
constexpr BYTE kClassFD = 0xFD;
constexpr BYTE kLac = 0xFE;

// Types of class X'D1'.
constexpr BYTE kScg = 0x01;
constexpr BYTE kSfg = 0x05;
constexpr BYTE kScgl = 0x81;
constexpr BYTE kBes = 0x8A;
constexpr BYTE kEes = 0x8E;
constexpr BYTE kStt = 0xC3;
constexpr BYTE kSciFirst = 0xC5;  // X'C5' to X'C7'
constexpr BYTE kSciLast = 0xC7;
// Code pages of a code-page control that select the second printer table.
constexpr WORD kCpgidSecond256 = 256;
constexpr WORD kCpgidSecond500 = 500;

// Types of class X'D2'.
constexpr BYTE kStab = 0x01;
constexpr BYTE kJtf = 0x03;
constexpr BYTE kSil = 0x07;
constexpr BYTE kSls = 0x09;
constexpr BYTE kRlm = 0x0B;
constexpr BYTE kSjm = 0x0D;
constexpr BYTE kShm = 0x11;
constexpr BYTE kSsld = 0x15;
constexpr BYTE kScd = 0x29;
constexpr BYTE kSpc = 0x2D;
constexpr BYTE kSpps = 0x40;
constexpr BYTE kSic = 0x45;
constexpr BYTE kPpm = 0x48;
constexpr BYTE kSvm = 0x49;
constexpr BYTE kSpsu = 0x4C;
constexpr BYTE kSea = 0x85;

// Type of class X'D3'.
constexpr BYTE kSto = 0xF6;

// Types of class X'D4'.
constexpr BYTE kBus = 0x0A;
constexpr BYTE kEus = 0x0E;
constexpr BYTE kBos = 0x72;
constexpr BYTE kEos = 0x76;

// Types of class X'FD'.
constexpr BYTE kDgl = 0x00;
constexpr BYTE kSit = 0x01;
constexpr BYTE kSfss = 0x02;
constexpr BYTE kSpcc = 0x03;

// Classes of a X'34' control.
constexpr BYTE kAhpp = 0xC0;
constexpr BYTE kAvpp = 0xC4;
constexpr BYTE kRhpp = 0xC8;
constexpr BYTE kRvpp = 0x4C;

}  // namespace scs
