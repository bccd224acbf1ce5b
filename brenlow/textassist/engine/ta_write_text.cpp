// Write Text Screen: the host's lines into the planes and the line table, then the cursor.
#include <cstring>

#include "../../protocol/codes5250.h"
#include "ta_field_handlers.h"
#include "ta_repaint.h"
#include "ta_state.h"

namespace tasf {
namespace {

// Walks the host's line entries twice, first against a copy of the line table and then for real,
// so a refused field changes neither planes nor state. Each entry is a 15-byte descriptor,
// unpacked into the row's record, and text that FillRow spreads over the row's cells. Afterwards
// the cursor is placed or saved, the keyboard may be unlocked and a character typed ahead is
// replayed. The walk has to come before the cursor step, because it can clear the pending command
// line bit tested there.
constexpr size_t kDescriptor = 15;
constexpr BYTE kEscape = 0x10;
constexpr BYTE kEscapeColour = 0x01;
constexpr BYTE kEscapeAttr = 0x02;
constexpr BYTE kUnderline = 0x1D;
constexpr BYTE kOpRestore = 5;

TextLineRecord Unpack(const WIRE_READER& e) {
  TextLineRecord r = {};
  BYTE b2 = At(e, 2), b3 = At(e, 3), b6 = At(e, 6);
  r.bClear = (b2 & 0x80) != 0;
  r.b2Bit40 = (b2 & 0x40) != 0;
  r.bNotText = (b2 & 0x20) != 0;
  r.bChanged = (b2 & 0x10) != 0;
  r.bChangedInRange = (b2 & 0x08) != 0;
  r.b2Bit04 = (b2 & 0x04) != 0;
  r.b2Bit02 = (b2 & 0x02) != 0;
  // Flags run from the top bit down and the low three bits are the value: 0xA3 sets flags 0 and 2
  // and gives 3.
  for (int i = 0; i < 5; ++i) r.b3Flags[i] = (b3 & (0x80 >> i)) != 0;
  r.nValue = b3 & 0x07;
  r.wRow = WordAt(e, 4);
  for (int i = 0; i < 4; ++i) r.b6Flags[i] = (b6 & (0x08 >> i)) != 0;
  r.wFirstWord = WordAt(e, 7);
  r.wLineNumber = WordAt(e, 9);
  r.ucSubNumber = At(e, 11);
  r.ucByte12 = At(e, 12);
  r.ucByte13 = At(e, 13);
  r.ucFormatId = At(e, 14);
  return r;
}

// An unlisted code gives 0, which still replaces the cell's attribute and counts as its own.
BYTE AttrOfCode(BYTE code) {
  switch (code) {
    case 0x81: return 0x20;
    case 0x82: return 0x40;
    case 0x88: return 0x08;
    case 0x90: return 0x10;
    default: return 0;
  }
}

void MarkUnderlined(TextCellAttributes& a) {
  a.ucOwn |= ta::kOwnAttr;
  a.ucAttr |= ta::kAttrUnderlined;
}

// A word-underline mark before cell: the word it ends is underlined back to its start, which
// is never before the row's first cell.
void Underline(DWORD rowStart, DWORD cell) {
  TextCellAttributes* cells = TaTextAttrs();
  const BYTE* host = TaHostPlane();
  cells[cell].ucAttr |= ta::kAttrUnderlineMark;
  cells[cell].ucOwn |= ta::kOwnAttr;
  if (cell == rowStart) return;
  // The row start returns from inside the loop, so j never runs below it, or below zero on the
  // first row.
  for (DWORD j = cell - 1;; --j) {
    if (TaIsWordBreak(host[j])) {
      // The word starts one cell after the break: with the mark at 90 and a break at 84, cell 85
      // is marked. A break directly before the mark is marked itself.
      MarkUnderlined(cells[j == cell - 1 ? j : j + 1]);
      return;
    }
    if (cells[j].ucOwn & ta::kOwnAttr) cells[j].ucAttr |= ta::kAttrUnderlined;
    if (j == rowStart) {
      MarkUnderlined(cells[j]);
      return;
    }
  }
}

// The text of a line entry from the row's first cell to its end; with apply false it is only
// checked.
WORD FillRow(WIRE_READER text, int row, bool apply) {
  const TA_STATE& s = TaState();
  DWORD start = TaRowStart(row), end = start + s.dwColumns;
  BYTE* host = TaHostPlane();
  BYTE* display = TaDisplayPlane();
  TextCellAttributes* cells = TaTextAttrs();
  // Only text bytes advance the cell, so an escape or underline code applies to the cell of the
  // next character. Bytes left once the row is full are not read.
  for (DWORD cell = start; cell < end && !text.AtEnd();) {
    BYTE b = 0;
    text.U8(b);
    if (b == kEscape) {
      BYTE kind = 0, value = 0;
      if (!text.U8(kind) || !text.U8(value)) return ta::kErrLength;
      if (kind != kEscapeColour && kind != kEscapeAttr) return ta::kErrParameter;
      // The checks stand above this line so that the first walk finds every error the second could
      // meet.
      if (!apply) continue;
      if (kind == kEscapeColour) {
        cells[cell].ucColour = static_cast<BYTE>(value - 0x80);
        cells[cell].ucOwn |= ta::kOwnColour;
      } else {
        cells[cell].ucAttr = AttrOfCode(value);
        cells[cell].ucOwn |= ta::kOwnAttr;
      }
      continue;
    }
    if (b == kUnderline) {
      if (apply) Underline(start, cell);
      continue;
    }
    if (apply) {
      host[cell] = b;
      // These bytes show as a blank while the host plane keeps them; 0x2A leaves mark 10.
      if (b >= 0x20 && b <= 0x3F) {
        cells[cell].ucMark = static_cast<BYTE>(b - 0x20);
        cells[cell].ucOwn |= ta::kOwnMark;
        display[cell] = ta::kBlank;
      } else {
        display[cell] = s.ucHostToDisplay[b];
      }
    }
    ++cell;
  }
  return ta::kOk;
}

// Every line entry, checked, or written into the planes and the line table.
WORD WalkLines(WIRE_READER entries, TextLineRecord* lines, bool apply, bool* any) {
  TA_STATE& s = TaState();
  int rows = static_cast<int>(s.dwRows);
  while (!entries.AtEnd()) {
    WORD length = 0;
    if (entries.Remaining() < 2) return ta::kErrLength;
    length = WordAt(entries, 0);
    // The length includes the descriptor, so 15 is an entry without text, and each pass moves
    // forward.
    if (length < kDescriptor || length > entries.Remaining()) return ta::kErrLength;
    WIRE_READER entry = entries.Take(length);
    TextLineRecord record = Unpack(entry);
    int row = record.wRow;
    if (row < 1 || row > rows) return ta::kErrParameter;
    bool inArea = row >= s.tsf.nFirstRow && row <= s.tsf.nLastRow;
    // Outside the text area a row must be flagged as not text, or have b2Bit40 set and lie below
    // row 2.
    if (!inArea && !record.bNotText && !(record.b2Bit40 && row > 2)) return ta::kErrParameter;
    entry.Skip(kDescriptor);
    if (apply) {
      if (row == rows) s.ucPendingData &= static_cast<BYTE>(~ta::kPdCommandLine);
      // Without the clear flag, cells behind the new text keep what they held.
      if (record.bClear) TaEmptyRow(row);
    }
    WORD error = FillRow(entry, row, apply);
    if (error != ta::kOk) return error;
    // The checking walk stores records too, in the copy, so Duplicated sees the table as it would
    // become.
    lines[row - 1] = record;
    *any = true;
  }
  return ta::kOk;
}

// Two text rows may not carry the same line number and sub-number.
bool Duplicated(const TextLineRecord* lines, int rows) {
  for (int a = 0; a < rows; ++a) {
    if (lines[a].bNotText || lines[a].b2Bit40) continue;
    for (int b = a + 1; b < rows; ++b) {
      if (lines[b].bNotText || lines[b].b2Bit40) continue;
      if (lines[a].wLineNumber == lines[b].wLineNumber && lines[a].ucSubNumber == lines[b].ucSubNumber) return true;
    }
  }
  return false;
}

}  // namespace

WORD WriteTextScreen(WIRE_READER f) {
  size_t ll = f.Remaining();
  // The header is 8 bytes and the cursor position 4 more, so 9 to 11 is refused.
  if (ll != 8 && ll < 12) return ta::kErrLength;
  TA_STATE& s = TaState();
  BYTE b5 = At(f, 5), b6 = At(f, 6), flags = At(f, 7);
  if (At(f, 4) != 0 || (b5 & 0x80) == 0 || (b5 & 0x07) != 0 || (b5 & 0x18) == 0x18 || (b6 & ~0x20) != 0)
    return ta::kErrParameter;
  if (flags & 0x80) return ta::kErrParameter;
  DWORD cursor = s.dwSavedCursor;
  if (ll >= 12) {
    WORD row = WordAt(f, 8), column = WordAt(f, 10);
    if (At(f, 8) != 0 || At(f, 10) != 0 || row < 1 || row > s.dwRows || column < 1 || column > s.dwColumns)
      return ta::kErrParameter;
    // Row 3, column 5 on 80 columns is cell 164.
    cursor = (row - 1) * s.dwColumns + (column - 1);
    f.Skip(12);
  } else {
    f.Skip(8);
  }

  // Everything is checked against a copy of the line table before anything is written.
  TextLineRecord lines[ta::kMaxRows];
  memcpy(lines, s.lines, sizeof lines);
  bool any = false;
  WORD error = WalkLines(f, lines, false, &any);
  if (error != ta::kOk) return error;
  if (TaKeptHeader()[c5250::kOffOpcode] != kOpRestore && Duplicated(lines, static_cast<int>(s.dwRows)))
    return ta::kErrParameter;

  s.bWriteTextFlag = (b5 & 0x40) != 0;
  s.nStatusMode = (b5 & 0x10) ? 1 : (b5 & 0x08) ? 2 : 0;
  if (b6 & 0x20) TaSetKeyboardLock(1);
  WalkLines(f, s.lines, true, &any);

  // Read after the lock request above, so a field that locks the keyboard can also move the
  // cursor.
  bool moves = s.bKeyboardLocked && (flags & 0x40) == 0;
  if ((s.ucPendingData & ta::kPdCommandLine) == 0) {
    s.dwSavedCursor = cursor;
    if (moves) TaMoveCursor(cursor);
  } else if (TaRowOf(cursor) == s.tsf.nRowAfter) {
    if (moves) TaMoveCursor(cursor);
  } else {
    s.dwSavedCursor = cursor;
  }

  const TA_EDIT_OPS* ops = TaEditOps();
  if ((flags & 0x08) && s.bKeyboardLocked) {
    TaSetKeyboardLock(0);
    s.bSendOnRead = 0;
    if (ops && ops->UpdateStatusLine) ops->UpdateStatusLine();
    if (s.ucTypeAhead != 0 && ops && ops->TypeChar) {
      BYTE typed = s.ucTypeAhead;
      // Cleared before the replay, because typing into a full line may store a new character here.
      s.ucTypeAhead = 0;
      // After these two requests a special mark just before the cursor is stepped back onto, so
      // the character is typed at the mark.
      if ((s.ucLastAid == 0xD7 || s.ucLastAid == 0xDD) && s.dwCursor > 0 &&
          TaHostPlane()[s.dwCursor - 1] == s.ucSpecial)
        TaMoveCursor(s.dwCursor - 1);
      ops->TypeChar(typed, s.ucDisplayToHost[typed]);
    }
  }

  const TextLineRecord* first = TaLine(s.tsf.nFirstRow);
  // Counted in half lines: line number 12 with the flag set gives 25, which the status line shows
  // as 12 and a half mark when nothing is added.
  s.nStatusBase = (first ? first->wLineNumber : 0) * 2 + (s.bWriteTextFlag ? 1 : 0);
  if (any) TaRepaintRange(0, TaTextCells());
  return ta::kOk;
}

}  // namespace tasf
