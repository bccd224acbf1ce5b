// Word wrap, insert wrap and the opening of a new text row with its line number.
#include "ta_actions.h"
#include "ta_edit.h"

namespace taedit {

namespace {

using CELLS = std::vector<CELL>;

bool EndsParagraph(BYTE host) { return host == ta::kLineEnd || host == TaState().ucSpecial || host == ta::kPageEnd; }

// A row's line from its text start to its last nonempty cell.
CELLS LineCells(int row) {
  CELLS cells;
  DWORD start = TaTextStart(row), last = 0;
  if (!LastNonEmpty(start, TaLineEnd(row), last)) return cells;
  for (DWORD c = start; c <= last; ++c) cells.push_back(GetCell(c));
  return cells;
}

void WriteLine(int row, const CELLS& cells) {
  DWORD start = TaTextStart(row), end = TaLineEnd(row);
  for (DWORD c = start; c <= end; ++c) {
    size_t i = c - start;
    if (i < cells.size())
      PutCell(c, cells[i]);
    else
      EmptyCell(c);
  }
  MarkChanged(start);
}

bool HoldsProtectedMark(int row) {
  for (DWORD c = TaLineStart(row); c <= TaLineEnd(row); ++c)
    if (IsProtectedMark(HostAt(c))) return true;
  return false;
}

bool HoldsPageEnd(int row) {
  for (DWORD c = TaLineStart(row); c <= TaLineEnd(row); ++c)
    if (HostAt(c) == ta::kPageEnd) return true;
  return false;
}

// The row text may be carried into: a text row below inside the text area.
bool TakesCarry(int row) {
  return row <= LastTextRow() && TaIsTextRow(row) && HasLeftMargin(row) && !RowBit40(row) && !HoldsProtectedMark(row);
}

// The index of the last word break of cells at or before `limit` (a word break kept on its
// line), or -1.
long LastBreak(const CELLS& cells, size_t limit) {
  for (long i = static_cast<long>(limit < cells.size() ? limit : cells.size() - 1); i >= 0; --i)
    if (cells[i].host != ta::kEmpty && TaIsWordBreak(cells[i].host)) return i;
  return -1;
}

struct FLOW {
  bool cascade;    // overflow goes on row after row, opening rows as needed
  bool split;      // the first row's last word moves even when it fits
  long track;      // index of the followed cell in the current row's cells, -1 once placed
  DWORD follow;
  int lastRow;     // the last row written
  bool opened;     // a row was opened: the rows of the text area moved
  int error;       // the operator error of a flow that failed
};

bool Fail(FLOW& f, int error) {
  f.error = error;
  return false;
}

// Cells laid into rows from row on: what does not fit after the last word break of a row goes
// in front of the next row's text.
bool Flow(int row, CELLS cells, FLOW& f) {
  bool first = true;
  for (UINT guard = 0; guard <= ta::kMaxRows; ++guard) {
    while (!cells.empty() && cells.back().host == ta::kEmpty) cells.pop_back();
    size_t width = TaLineEnd(row) - TaTextStart(row) + 1;
    if (cells.size() <= width && !(first && f.split)) {
      WriteLine(row, cells);
      if (f.track >= 0) f.follow = TaTextStart(row) + static_cast<DWORD>(f.track);
      f.track = -1;
      f.lastRow = row;
      return true;
    }
    long brk = LastBreak(cells, width - 1);
    if (brk < 0) return Fail(f, kErrNoRoom);  // a word longer than the line
    size_t kept = static_cast<size_t>(brk) + 1;
    CELLS carry(cells.begin() + static_cast<long>(kept), cells.end());
    cells.resize(kept);
    WriteLine(row, cells);
    f.lastRow = row;
    if (f.track >= 0 && static_cast<size_t>(f.track) < kept) {
      f.follow = TaTextStart(row) + static_cast<DWORD>(f.track);
      f.track = -1;
    } else if (f.track >= 0) {
      f.track -= static_cast<long>(kept);
    }
    if (carry.empty()) {
      int next = NextTextRow(row, false);
      if (f.track >= 0) f.follow = next ? TaTextStart(next) : TaLineEnd(row) + 1;
      f.track = -1;
      return true;
    }
    // The next row takes the carried cells, unless they end a paragraph of their own or the
    // row cannot take them: then a new row is opened for them.
    int next = row + 1;
    bool open = EndsParagraph(carry.back().host) || !TakesCarry(next);
    if (!f.cascade && !open && HoldsPageEnd(next)) f.cascade = true;
    if (open) {
      if (!f.cascade) return Fail(f, kErrNoRoom);
      next = OpenLine(row, f.error);
      if (next == 0) return false;
      // Rows scrolled up: what was placed moved up one row with them.
      if (next == row && f.track < 0) f.follow -= TaState().dwColumns;
      f.opened = true;
    }
    CELLS existing = open ? CELLS() : LineCells(next);
    if (!existing.empty() && !TaIsWordBreak(carry.back().host) && !TaIsWordBreak(existing.front().host))
      carry.push_back(CELL{ta::kHostBlank, ta::kBlank, {}});
    if (!f.cascade && carry.size() + existing.size() > TaLineEnd(next) - TaTextStart(next) + 1)
      return Fail(f, kErrNoRoom);
    carry.insert(carry.end(), existing.begin(), existing.end());
    cells.swap(carry);
    row = next;
    first = false;
  }
  return Fail(f, kErrNoRoom);
}

// The rows a flow wrote; the whole text area when rows were opened.
void RepaintFlow(int row, const FLOW& f) {
  int from = f.opened ? FirstTextRow() : row;
  int to = f.opened ? LastTextRow() : f.lastRow;
  if (to >= from) RepaintCells(TaRowStart(from), RowEnd(to));
}

bool TabBeforeCursor(int row) {
  for (DWORD c = TaLineStart(row); c < Cursor() && c <= TaLineEnd(row); ++c)
    if (IsTabChar(HostAt(c))) return true;
  return false;
}

}  // namespace

int WordWrap(int row) {
  if (FormatBit08()) {
    int next = NextTextRow(row, true);
    TaState().dwCursor = TaLineStart(next ? next : row);
    return 0;
  }
  const TextLineRecord* line = TaLine(row);
  if (!HasRightMargin(row) || (line && line->b2Bit04) || (HasLeftMargin(row) && TabBeforeCursor(row))) return 0;
  DWORD cursor = Cursor();
  FLOW f{InsertMode() && !TaInCommandLine(), true, static_cast<long>(cursor - TaTextStart(row)), cursor, row, false, 0};
  if (!Flow(row, LineCells(row), f)) return f.error;
  RepaintFlow(row, f);
  TaState().dwCursor = f.follow;
  return 0;
}

int InsertWrap(int row, const std::vector<CELL>& overflow, DWORD* follow) {
  DWORD start = TaTextStart(row), end = TaLineEnd(row);
  // The line as typed: its cells up to the line end, then what was pushed out.
  CELLS cells;
  for (DWORD c = start; c <= end; ++c) cells.push_back(GetCell(c));
  cells.insert(cells.end(), overflow.begin(), overflow.end());
  FLOW f{true, false, static_cast<long>(*follow - start), *follow, row, false, 0};
  if (!Flow(row, cells, f)) return f.error;
  RepaintFlow(row, f);
  *follow = f.follow;
  return 0;
}

}  // namespace taedit
