// Typing one character at the cursor: replace and insert, with the wraps they lead to.
#include "ta_actions.h"
#include "ta_edit.h"

namespace taedit {

namespace {

bool InCommandLine() { return TaInCommandLine(); }

// The first cell of the run typing may fill, left of a cell.
DWORD TypingStart(DWORD cell) {
  if (InCommandLine()) return CommandFirst();
  int row = TaRowOf(cell);
  return TaInLeftArea(cell) ? TaRowStart(row) : TaLineStart(row);
}

// Empty cells left of a typed one become blanks, and so does a line-end mark passed over;
// the gap after a tab character is the tab's own and stays empty (a mark in it goes).
DWORD FillGapBefore(DWORD cell) {
  DWORD first = cell, bound = TypingStart(cell);
  while (first > bound && (IsEmpty(first - 1) || HostAt(first - 1) == ta::kLineEnd)) --first;
  bool afterTab = first > bound && IsTabChar(HostAt(first - 1));
  for (DWORD c = first; c < cell; ++c) {
    if (afterTab) {
      if (HostAt(c) == ta::kLineEnd) EmptyCell(c);
    } else
      PutCell(c, CELL{ta::kHostBlank, ta::kBlank, GetCell(c).attr});
  }
  return first;
}

// The show-as-symbol bit of a cell handed to the cell after it; true when it was.
bool PassSymbolBit(DWORD cell) {
  TextCellAttributes* a = TaTextAttrs();
  if ((a[cell].ucAttr & ta::kAttrSymbol) == 0) return false;
  a[cell].ucAttr &= static_cast<BYTE>(~ta::kAttrSymbol);
  a[cell].ucOwn |= ta::kOwnAttr;
  DWORD next = cell + 1;
  if (next >= TaTextCells() || TaRowOf(next) != TaRowOf(cell)) return false;
  if ((a[next].ucOwn & ta::kOwnAttr) == 0) a[next].ucAttr = a[cell].ucAttr;
  a[next].ucAttr |= ta::kAttrSymbol;
  a[next].ucOwn |= ta::kOwnAttr;
  return true;
}

void Store(DWORD cell, BYTE display, BYTE host) {
  TaHostPlane()[cell] = host;
  TaDisplayPlane()[cell] = display;
}

// The cursor after a typed cell: in the left area the text column offset ends the area.
DWORD AfterTyped(DWORD cell) {
  int row = TaRowOf(cell);
  DWORD next = cell + 1;
  if (InCommandLine()) return next > CommandLast() ? CommandLast() : next;
  if (TaInLeftArea(cell) && next > LeftAreaEnd(row)) {
    int following = NextTextRow(row, true);
    return TaRowStart(following ? following : row);
  }
  return next;
}

// A full line: what the host is asked, or 0 when the line is wrapped here.
BYTE FullLineAid(DWORD cell, int row) {
  DWORD end = TaLineEnd(row);
  if (cell == end) return 0xDD;
  if (HasRightMargin(row) && HostAt(cell) == TaState().ucSpecial && cell + 1 == end) return 0xD7;
  return 0xD3;
}

}  // namespace

void ReplaceAt(DWORD cell, BYTE display, BYTE host) {
  bool command = InCommandLine();
  BYTE old = HostAt(cell);
  if (!command && IsProtectedMark(old)) {
    TaOperatorError(kErrProtected);
    return;
  }
  if (!command && old == ta::kPageEnd) {
    InsertAt(cell, display, host);
    return;
  }
  int row = TaRowOf(cell);
  bool left = TaInLeftArea(cell);
  Store(cell, display, host);
  bool passed = PassSymbolBit(cell);
  DWORD first = FillGapBefore(cell);
  RepaintCells(first, passed ? cell + 1 : cell);
  MarkChanged(cell);
  DWORD next = AfterTyped(cell);
  TaState().dwCursor = next;
  if (command || left) return;
  DWORD end = TaLineEnd(row);
  if (next <= end) return;
  if (!HasRightMargin(row)) {
    if (FormatBit10()) AskHost(0xDD);
    return;
  }
  if (next == end + 1) {
    ROWS_SAVED saved;
    if (int error = WordWrap(row)) {
      saved.Restore();
      TaOperatorError(error);
    }
  }
}

void InsertAt(DWORD cell, BYTE display, BYTE host) {
  bool command = InCommandLine();
  bool left = TaInLeftArea(cell);
  int row = TaRowOf(cell);
  DWORD end = command ? CommandLast() : left ? LeftAreaEnd(row) : TaLineEnd(row);
  if (end < cell) end = cell;
  DWORD empty = cell;
  bool room = false;
  for (DWORD c = cell; c <= end && !room; ++c)
    if (IsEmpty(c)) {
      empty = c;
      room = true;
    }
  if (!room && !command && !left && (HostAt(end) == ta::kLineEnd || HostAt(end) == ta::kSyllableHyphen)) {
    EmptyCell(end);  // a line-end mark or syllable hyphen at the end is pushed out
    empty = end;
    room = true;
  }
  if (room) {
    MoveCells(cell, cell + 1, empty - cell);
    PutCell(cell, CELL{host, display, {}});
    DWORD first = FillGapBefore(cell);
    RepaintCells(first, empty);
    MarkChanged(cell);
    TaState().dwCursor = AfterTyped(cell);
    if (!command && !left) TaRealignTabs(row);
    return;
  }
  TaState().ucOneShot = 1;
  if (command || left) {
    TaOperatorError(kErrNoRoom);
    return;
  }
  if (FormatBit10() && (!HasLeftMargin(row) || !HasRightMargin(row))) {
    TaState().ucTypeAhead = display;
    AskHost(FullLineAid(cell, row));
    return;
  }
  if (FormatBit08()) {
    TaOperatorError(kErrNoRoom);
    return;
  }
  ROWS_SAVED saved;
  std::vector<CELL> overflow = {GetCell(end)};
  MoveCells(cell, cell + 1, end - cell);
  PutCell(cell, CELL{host, display, {}});
  DWORD follow = cell + 1;
  if (int error = InsertWrap(row, overflow, &follow)) {
    saved.Restore();
    TaOperatorError(error);
    return;
  }
  TaState().dwCursor = follow;
}

}  // namespace taedit

void TaTypeChar(BYTE display, BYTE host) {
  using namespace taedit;
  if (!TaPlanesReady()) return;
  DWORD c = Cursor();
  int row = TaRowOf(c);
  bool command = TaInCommandLine();
  bool left = TaInLeftArea(c);
  bool refused = command ? row != CommandRow() || !InCommandArea(c)
                         : !TaIsTextRow(row) || (RowBit40(row) && !left) || (!TaInLine(c) && !left);
  if (refused) {
    TaOperatorError(kErrNotHere);
    return;
  }
  if (PendingSearch() && !command && TaInLine(c) && row != static_cast<int>(TaState().dwRows)) {
    DWORD cell = c;
    if (TaSearchForward(host, cell, 0, 1, 0)) {
      TaState().nStatusMode = 0;
      MoveTo(cell);
    }
    return;
  }
  if (!InsertMode() || left || command)
    ReplaceAt(c, display, host);
  else
    InsertAt(c, display, host);
  if (!PendingSearch() && !TaState().bOperatorError) {
    TaAdjustCursor(Cursor());
    TaUpdateStatusLine();
  }
}
