// What the key actions share: the cursor's moves, the host asked, rows and the command line.
#include "ta_actions.h"
#include "ta_edit.h"
#include "ta_repaint.h"
#include "ta_replies.h"

namespace taedit {

// Writes the bounded value back to the state, so a cursor left beyond a smaller screen is put
// right by the first action that asks for it. With no cells it is 0.
DWORD Cursor() {
  TA_STATE& s = TaState();
  DWORD cells = TaTextCells();
  if (s.dwCursor >= cells) s.dwCursor = cells ? cells - 1 : 0;
  return s.dwCursor;
}

int CursorRow() { return TaRowOf(Cursor()); }

namespace {
// The same limit as in Cursor, but the state is left alone: of 1920 cells, cell 2000 becomes 1919.
DWORD Bounded(DWORD cell) {
  DWORD cells = TaTextCells();
  return cell < cells ? cell : (cells ? cells - 1 : 0);
}
}  // namespace

void MoveTo(DWORD cell) {
  TaMoveCursor(Bounded(cell));
  TaUpdateStatusLine();
}

void CursorTo(DWORD cell) {
  TaState().dwCursor = Bounded(cell);
  TaAdjustCursor(TaState().dwCursor);
  TaUpdateStatusLine();
}

void AskHost(BYTE aid) { TaBuildReadTextScreen(Cursor(), aid); }

bool PendingSearch() { return (TaState().ucPendingData & ta::kPdSearch) != 0; }
bool PendingByteMode() { return TaState().bPendingByteMode != 0; }
bool InsertMode() { return (TaState().ucPendingData & ta::kPdInsert) != 0; }
bool FormatBit80() { return TaState().tsf.b5Bit80 != 0; }
bool FormatBit10() { return TaState().tsf.b5Bit10 != 0; }
bool FormatBit08() { return TaState().tsf.b5Bit08 != 0; }

int FirstTextRow() {
  int rows = static_cast<int>(TaState().dwRows);
  int first = TaState().tsf.nFirstRow;
  return first < 1 ? 1 : first > rows ? rows : first;
}

int LastTextRow() {
  int rows = static_cast<int>(TaState().dwRows);
  int last = TaState().tsf.nLastRow;
  // Compared with the bounded first row, so the text area keeps at least one row. On 24 rows,
  // first 5 and last 3 give 5 to 5, and last 30 gives 24.
  return last < FirstTextRow() ? FirstTextRow() : last > rows ? rows : last;
}

int NextTextRow(int row, bool wrap) {
  int rows = static_cast<int>(TaState().dwRows);
  // At most one full round. With wrap the last step comes back to the starting row, so a lone text
  // row finds itself.
  for (int i = 1; i <= rows; ++i) {
    int r = row + i;
    if (r > rows) {
      if (!wrap) return 0;
      // From row 24 of 24 the first step gives 25, which becomes row 1.
      r -= rows;
    }
    if (TaIsTextRow(r)) return r;
  }
  return 0;
}

int PrevTextRow(int row, bool wrap) {
  int rows = static_cast<int>(TaState().dwRows);
  for (int i = 1; i <= rows; ++i) {
    int r = row - i;
    if (r < 1) {
      if (!wrap) return 0;
      r += rows;
    }
    if (TaIsTextRow(r)) return r;
  }
  return 0;
}

bool HasLeftMargin(int row) { return TaIsTextRow(row) && TaFormatLineHasType(row, ta::kLeftMargin); }
bool HasRightMargin(int row) { return TaIsTextRow(row) && TaFormatLineHasType(row, ta::kRightMargin); }

bool RowBit40(int row) {
  const TextLineRecord* line = TaLine(row);
  return line != nullptr && line->b2Bit40;
}

DWORD RowEnd(int row) { return TaRowStart(row) + TaState().dwColumns - 1; }

DWORD LeftAreaEnd(int row) {
  DWORD start = TaRowStart(row), offset = static_cast<DWORD>(TaState().tsf.nColumnOffset);
  // An offset of 10 ends the area at start + 9. An offset of 0 still gives the row's first cell,
  // so the result never falls in the row above.
  DWORD end = offset > 0 ? start + offset - 1 : start;
  DWORD line = TaLineStart(row);
  // The line start counts only when it lies right of the row start, otherwise line - 1 would
  // belong to the previous row.
  return line > start && line - 1 < end ? line - 1 : end;
}

int CommandRow() {
  int rows = static_cast<int>(TaState().dwRows);
  int row = TaState().tsf.nRowAfter;
  // A row off the screen falls back to the last row here, while TaCommandLineRow gives 0 for it.
  return row < 1 || row > rows ? rows : row;
}

DWORD CommandFirst() {
  DWORD first = TaState().dwCommandCursor, start = TaRowStart(CommandRow());
  // The command cursor is set just behind the command's data, so input begins after that text. A
  // value outside the row means the row's start.
  return first < start || first > CommandLast() ? start : first;
}

// The row's last two cells take no input: in 80 columns the last input cell is start + 77.
DWORD CommandLast() { return RowEnd(CommandRow()) - 2; }

bool InCommandArea(DWORD cell) { return cell >= CommandFirst() && cell <= CommandLast(); }

void MarkChanged(DWORD cell) {
  const TA_STATE& s = TaState();
  // From above to is an empty range, passed on when no operation is pending.
  DWORD from = 1, to = 0;
  if (s.ucPendingData & ta::kPdOperations) {
    // The pending words hold a row and a column counted from 1, as StartOperation stores them, so
    // column 5 is start + 4. Column 0 is taken as the first.
    DWORD anchor = TaRowStart(s.po.wPending[0]) + (s.po.wPending[1] ? s.po.wPending[1] - 1u : 0u);
    DWORD cursor = Cursor();
    // The cursor may stand on either side of the anchor, so the two are put in order.
    from = anchor < cursor ? anchor : cursor;
    to = anchor < cursor ? cursor : anchor;
  }
  TaMarkLineChanged(cell, from, to);
}

void RepaintCells(DWORD from, DWORD to) {
  // The cells are unsigned, so a reversed range would otherwise give a wrong, mostly enormous,
  // count.
  if (to < from) return;
  TaRepaintRange(from, to - from + 1);
}

void RepaintRow(int row) { TaRepaintRange(TaRowStart(row), TaState().dwColumns); }

void RepaintText() { RepaintCells(TaRowStart(FirstTextRow()), RowEnd(LastTextRow())); }

}  // namespace taedit
