// The cursor keys: left and right across lines, up and down across text rows, New Line,
// Home, End, start of line, Backtab and the next tab stop.
#include "ta_actions.h"
#include "ta_edit.h"

namespace taedit {

namespace {

// The row is tested as well as the mode, so a cursor standing on another row moves by that row's
// rules even while the command line is in use.
bool OnCommandLine(int row) { return TaInCommandLine() && row == CommandRow(); }

// Cells End stops on rather than after.
bool EndsLine(BYTE host) {
  return host == ta::kLineEnd || host == TaState().ucSpecial || host == ta::kPageEnd || host == ta::kSyllableHyphen;
}

// The last tab stop of the row left of cell, or false.
bool LastStopBefore(int row, DWORD cell, DWORD& stop) {
  DWORD after = TaRowStart(row), next = 0;
  bool found = false;
  // The search ends at cell - 1, so a stop under the cursor does not count, and each turn starts
  // from the stop just found. With stops at 5 and 10, cell 10 gives 5. With none to the left, stop
  // keeps the caller's value.
  while (cell > 0 && TaNextTabStop(row, after, cell - 1, next)) {
    stop = next;
    after = next;
    found = true;
  }
  return found;
}

bool IsStop(int row, DWORD cell) {
  DWORD stop = 0;
  // The range holds just this cell, so a stop found can be no other; cell 0 is excluded because
  // cell - 1 would wrap.
  return cell > 0 && TaNextTabStop(row, cell - 1, cell, stop) && stop == cell;
}

// Insert mode with the host moving the text: a move from `from` to `to` that crosses a tab
// stop into the empty region before the line's first character (after its last).
bool EntersEmptyTabRegion(int row, DWORD from, DWORD to) {
  if (!FormatBit10() || !InsertMode()) return false;
  DWORD start = TaLineStart(row), end = TaLineEnd(row), first = 0, last = 0;
  // A line without a character answers false here, which also guarantees that the scan below meets
  // a non-empty cell and ends.
  if (to < start || to > end || !LastNonEmpty(start, end, last)) return false;
  for (first = start; IsEmpty(first); ++first) {
  }
  // Leftward the stop is the cell being left, rightward the cell being entered. With the first
  // character at 20 and a stop at 15, a move from 15 to 14 counts, one from 16 to 15 does not.
  return to < from ? to < first && IsStop(row, from) : to > last && IsStop(row, to);
}

}  // namespace

void CursorLeft() {
  DWORD c = Cursor();
  int row = TaRowOf(c);
  if (OnCommandLine(row)) {
    // The cursor circles between CommandFirst() and RowEnd(row) - 1. Zero is tested first because
    // the cells are unsigned and c - 1 would wrap.
    CursorTo(c == 0 || c - 1 < CommandFirst() ? RowEnd(row) - 1 : c - 1);
    return;
  }
  if (!TaIsTextRow(row)) {
    CursorTo(c == 0 ? TaTextCells() - 1 : c - 1);
    return;
  }
  if (c > TaTextStart(row)) {
    if (EntersEmptyTabRegion(row, c, c - 1))
      AskHost(0xD9);
    else
      CursorTo(c - 1);
    return;
  }
  if (FormatBit10() && !HasLeftMargin(row)) {
    AskHost(0xD9);
    return;
  }
  // With no text row above, PrevTextRow gives 0 and the cursor goes to the end of its own line, so
  // the key never fails here.
  int prev = PrevTextRow(row, true);
  CursorTo(TaLineEnd(prev ? prev : row));
}

void CursorRight() {
  DWORD c = Cursor();
  int row = TaRowOf(c);
  if (OnCommandLine(row)) {
    CursorTo(c + 1 > RowEnd(row) - 1 ? CommandFirst() : c + 1);
    return;
  }
  if (!TaIsTextRow(row)) {
    CursorTo(c + 1 >= TaTextCells() ? 0 : c + 1);
    return;
  }
  if (c < TaLineEnd(row)) {
    if (EntersEmptyTabRegion(row, c, c + 1))
      AskHost(0xDA);
    else
      CursorTo(c + 1);
    return;
  }
  if (FormatBit10() && !HasRightMargin(row)) {
    AskHost(0xDA);
    return;
  }
  int next = NextTextRow(row, true);
  CursorTo(TaTextStart(next ? next : row));
}

namespace {

// The row a vertical move reaches, or 0.
int VerticalTarget(int row, DWORD column, bool up) {
  if (!PendingByteMode()) return up ? PrevTextRow(row, false) : NextTextRow(row, false);
  int first = FirstTextRow(), last = LastTextRow();
  // In this mode a row whose line does not cover the column is passed over. Going down from row 5
  // at column 40, a row 6 whose line ends at column 30 is skipped and row 7 is tried.
  for (int r = up ? row - 1 : row + 1; r >= first && r <= last; r += up ? -1 : 1)
    if (TaInLine(TaRowStart(r) + column)) return r;
  return 0;
}

// The own-value flag the status line describes in the current mode, or 0.
BYTE ModeFlag() {
  switch (TaState().nStatusMode) {
    case 1: return ta::kOwnColour;
    case 2: return ta::kOwnAttr;
    default: return 0;
  }
}

// A vertical move's cell: kept when it has the flag of the current mode, else the nearest
// cell of its line that has it (the left one first), else kept.
DWORD OntoModeCell(int row, DWORD cell) {
  BYTE flag = ModeFlag();
  if (flag == 0 || !TaPlanesReady()) return cell;
  const TextCellAttributes* a = TaTextAttrs();
  DWORD start = TaLineStart(row), end = TaLineEnd(row), cells = TaTextCells();
  // The attribute plane is indexed up to end, so a line end past the text cells is drawn back to
  // the last of them.
  if (end >= cells) end = cells - 1;
  if (cell < start || cell > end || (a[cell].ucOwn & flag)) return cell;
  // The distance grows by one on both sides. From cell 105 with flagged cells at 103 and 107, the
  // result is 103, since the left is tried first. Writing the left bound as start + d keeps the
  // unsigned subtraction from wrapping.
  for (DWORD d = 1; d <= end - start; ++d) {
    if (cell >= start + d && (a[cell - d].ucOwn & flag)) return cell - d;
    if (cell + d <= end && (a[cell + d].ucOwn & flag)) return cell + d;
  }
  return cell;
}

void Vertical(bool up) {
  if (TaInCommandLine()) {
    TaOperatorError(up ? kErrMode : kErrCommandLine);
    return;
  }
  DWORD c = Cursor();
  int row = TaRowOf(c);
  DWORD column = c - TaRowStart(row);
  int target = VerticalTarget(row, column, up);
  if (FormatBit10()) {
    int first = FirstTextRow(), last = LastTextRow(), rows = static_cast<int>(TaState().dwRows);
    bool inArea = row >= first && row <= last;
    bool intoArea = target != 0 && target >= first && target <= last;
    // This comes before the test for no target, so moving down out of the text area asks the host
    // instead of giving an error. With text rows 3 to 20, down from row 20 sends 0xDB and up from
    // row 3 sends 0xDC.
    bool ask = up ? row == first || (row > last && intoArea)
                  : (inArea && (target == 0 || target > last)) || (row > last && intoArea) || target == rows;
    if (ask) {
      AskHost(up ? 0xDC : 0xDB);
      return;
    }
  }
  if (target == 0) {
    TaOperatorError(kErrNotHere);
    return;
  }
  CursorTo(OntoModeCell(target, TaRowStart(target) + column));
}

}  // namespace

void CursorUp() { Vertical(true); }
void CursorDown() { Vertical(false); }

void NewLine() {
  DWORD c = Cursor();
  if (TaInCommandLine() && c == CommandLast()) {
    TaOperatorError(kErrCommandLine);
    return;
  }
  int next = NextTextRow(TaRowOf(c), true);
  if (next == 0) {
    TaOperatorError(kErrNotHere);
    return;
  }
  MoveTo(FormatBit10() && TaInLeftArea(c) ? TaRowStart(next) : TaTextStart(next));
}

void Home() {
  if (TaInCommandLine()) {
    Reset();
    return;
  }
  if (FormatBit08()) {
    TaOperatorError(kErrMode);
    return;
  }
  if (PendingByteMode()) {
    TaOperatorError(kErrNotHere);
    return;
  }
  DWORD c = Cursor();
  int row = TaRowOf(c);
  if (TaInLeftArea(c) || !TaIsTextRow(row)) {
    MoveTo(TaState().dwSavedCursor);
  } else if (TaState().tsf.nColumnOffset == 0) {
    AskHost(TaCommandSearch(255, 0xF8) ? 0xF8 : 0xEC);
  } else {
    MoveTo(TaLineStart(row));
  }
}

void EndOfLine() {
  DWORD c = Cursor();
  int row = TaRowOf(c);
  DWORD from, to;
  if (OnCommandLine(row)) {
    from = CommandFirst();
    to = CommandLast();
  } else if (!TaIsTextRow(row)) {
    TaOperatorError(kErrNotHere);
    return;
  } else if (HasRightMargin(row)) {
    from = TaLineStart(row);
    to = TaLineEnd(row);
  } else {
    AskHost(0xEA);
    return;
  }
  DWORD last = 0;
  if (!LastNonEmpty(from, to, last)) {
    MoveTo(from);
    return;
  }
  // The cursor goes one past the last character, ready for typing on, unless that is a closing
  // mark or already the line's last cell. Text ending in a letter at 130 gives 131; a line end at
  // 130 gives 130.
  MoveTo(EndsLine(HostAt(last)) || last == to ? last : last + 1);
}

void StartOfLine() {
  DWORD c = Cursor();
  int row = TaRowOf(c), rows = static_cast<int>(TaState().dwRows);
  // The screen's last row is let through even when it is no text row, because the command line may
  // be there.
  if (!TaIsTextRow(row) && row != rows) {
    TaOperatorError(kErrNotHere);
    return;
  }
  if (HasLeftMargin(row) || row == rows) {
    MoveTo(TaInCommandLine() && row == rows ? CommandFirst() : TaTextStart(row));
    return;
  }
  AskHost(0xE9);
}

void Backtab() {
  DWORD c = Cursor();
  int row = TaRowOf(c);
  if (!TaIsTextRow(row) || RowBit40(row)) {
    TaOperatorError(kErrNotHere);
    return;
  }
  DWORD start = TaLineStart(row), stop = 0;
  if (c <= start) {
    // From the first text row the key wraps round: asking for the row before LastTextRow() + 1
    // yields the last text row.
    int prev = row == FirstTextRow() ? PrevTextRow(LastTextRow() + 1, false) : PrevTextRow(row, true);
    MoveTo(TaLineEnd(prev ? prev : row));
    return;
  }
  // Stops are counted from the row's start, so one left of the line's start can be found and must
  // be refused. With the line starting at 80 and a stop at 85, cell 88 goes to 85 and cell 84 to
  // 80.
  MoveTo(LastStopBefore(row, c, stop) && stop >= start ? stop : start);
}

void NextTabStopKey() {
  DWORD c = Cursor(), stop = 0;
  int row = TaRowOf(c);
  // Without a further stop up to the line's end the cursor stays put, and no error is shown.
  if (TaIsTextRow(row) && TaNextTabStop(row, c, TaLineEnd(row), stop)) MoveTo(stop);
}

}  // namespace taedit
