// Lines and planes: a row's bounds from its format line, the left area and tab stops, and
// the copies between the host-byte and display planes.
#include <cstring>

#include "ta_actions.h"
#include "ta_edit.h"
#include "ta_repaint.h"
#include "ta_state.h"

namespace {


// A row's format-line entries as (column, type) pairs; none for a row that is not a text row.
struct ENTRIES {
  const BYTE* p = nullptr;
  int count = 0;
  BYTE Column(int i) const { return p[2 * i]; }
  BYTE Type(int i) const { return p[2 * i + 1]; }
};

// A record is a length byte and two more head bytes, then pairs: length 9 gives three entries. A
// missing or short record gives none, and the callers then use their default bounds. p points into
// the record itself, so the result is for immediate use.
ENTRIES EntriesOf(int row) {
  ENTRIES e;
  if (!TaIsTextRow(row)) return e;
  const BYTE* record = TaRowFormatLine(row);
  if (record == nullptr || record[0] < 3) return e;
  e.p = record + 3;
  e.count = (record[0] - 3) / 2;
  return e;
}

int Columns() { return static_cast<int>(TaState().dwColumns); }

// A row clamped to the screen's rows.
int ClampRow(int row) {
  int rows = static_cast<int>(TaState().dwRows);
  return row < 1 ? 1 : row > rows ? rows : row;
}

// The cell of a 1-based column of the row, kept inside the row.
DWORD CellOfColumn(int row, int column) {
  // Column 10 of a row that starts at cell 80 is cell 89.
  int c = column < 1 ? 1 : column > Columns() ? Columns() : column;
  return TaRowStart(row) + static_cast<DWORD>(c - 1);
}

}  // namespace

// The left margin can only be the first entry or the second behind a type 11, the orders
// CheckEntry lets through. Without one the line starts in the row's second column.
DWORD TaLineStart(int row) {
  row = ClampRow(row);
  ENTRIES e = EntriesOf(row);
  if (e.count >= 1 && e.Type(0) == ta::kLeftMargin) return CellOfColumn(row, e.Column(0));
  if (e.count >= 2 && e.Type(0) == ta::kType11 && e.Type(1) == ta::kLeftMargin) return CellOfColumn(row, e.Column(1));
  return TaRowStart(row) + 1;
}

// The end is inclusive. A right margin may be followed by a type 11, a pitch entry or both in that
// order, so the last three places are looked at. The default with 80 columns is column 79.
DWORD TaLineEnd(int row) {
  row = ClampRow(row);
  ENTRIES e = EntriesOf(row);
  int n = e.count;
  auto lateType = [](BYTE t) { return t == ta::kType11 || t == ta::kPitchEntry; };
  if (n >= 1 && e.Type(n - 1) == ta::kRightMargin) return CellOfColumn(row, e.Column(n - 1));
  if (n >= 2 && e.Type(n - 2) == ta::kRightMargin && lateType(e.Type(n - 1))) return CellOfColumn(row, e.Column(n - 2));
  if (n >= 3 && e.Type(n - 3) == ta::kRightMargin && e.Type(n - 2) == ta::kType11 && e.Type(n - 1) == ta::kPitchEntry)
    return CellOfColumn(row, e.Column(n - 3));
  return TaRowStart(row) + static_cast<DWORD>(Columns() - 2);
}

// Both indents are added to the line start, but the result stops at the line end: start 81, end
// 158 and indent 100 give 158. Should the start lie past the end, the start is returned.
DWORD TaTextStart(int row) {
  row = ClampRow(row);
  DWORD start = TaLineStart(row), end = TaLineEnd(row);
  const TextLineRecord* line = TaLine(row);
  DWORD indent = line ? static_cast<DWORD>(line->ucByte12) + line->ucByte13 : 0;
  return start + indent > end ? (start > end ? start : end) : start + indent;
}

// Needs a left margin entry in the format line, and a cell that lies both before that margin and
// within the column offset. With an offset of 0 no cell qualifies.
bool TaInLeftArea(DWORD cell) {
  if (cell >= TaTextCells()) return false;
  int row = TaRowOf(cell);
  if (!TaIsTextRow(row) || !TaFormatLineHasType(row, ta::kLeftMargin)) return false;
  DWORD column = cell - TaRowStart(row);
  return cell < TaLineStart(row) && column < static_cast<DWORD>(TaState().tsf.nColumnOffset);
}

// Both ends count as inside; a row that is not a text row has no inside.
bool TaInLine(DWORD cell) {
  if (cell >= TaTextCells()) return false;
  int row = TaRowOf(cell);
  return TaIsTextRow(row) && cell >= TaLineStart(row) && cell <= TaLineEnd(row);
}

bool TaInCommandLine() { return (TaState().ucPendingData & ta::kPdCommandLine) != 0; }

bool TaNextTabStop(int row, DWORD after, DWORD end, DWORD& stop) {
  BYTE type = 0;
  return taedit::NextStop(row, after, end, stop, type);
}

namespace taedit {

// Finds the nearest stop after `after`, up to and including end. It doesn't rely on entry order,
// as the smallest cell wins. From cell 90, with stops at 90 and 100, the answer is 100. stop and
// type are left untouched when it returns false.
bool NextStop(int row, DWORD after, DWORD end, DWORD& stop, BYTE& type) {
  ENTRIES e = EntriesOf(ClampRow(row));
  bool found = false;
  for (int i = 0; i < e.count; ++i) {
    if (e.Type(i) < ta::kFirstStop || e.Type(i) > ta::kLastStop) continue;
    DWORD cell = CellOfColumn(ClampRow(row), e.Column(i));
    if (cell > after && cell <= end && (!found || cell < stop)) {
      stop = cell;
      type = e.Type(i);
      found = true;
    }
  }
  return found;
}

}  // namespace taedit

namespace {

// A run bounded by the screen's rows.
bool Bound(DWORD first, DWORD& count) {
  DWORD cells = TaTextCells();
  if (!TaPlanesReady() || first >= cells) return false;
  // Compared by subtraction, so a very large count can't wrap past the check.
  if (count > cells - first) count = cells - first;
  return true;
}

}  // namespace

// Translates characters only: it neither sets marks nor repaints. Where the run may hold attribute
// bytes, TaMarkAttributeBytes must come afterwards, since this copy would overwrite its blanks.
void TaCopyToDisplayBuffer(DWORD first, DWORD count) {
  if (!Bound(first, count)) return;
  const BYTE* table = TaState().ucHostToDisplay;
  const BYTE* host = TaHostPlane();
  BYTE* display = TaDisplayPlane();
  for (DWORD cell = first; cell < first + count; ++cell) display[cell] = table[host[cell]];
}

// A cell that TaMarkAttributeBytes blanked gets whatever the table holds for kBlank.
void TaCopyToHostBuffer(DWORD first, DWORD count) {
  if (!Bound(first, count)) return;
  const BYTE* table = TaState().ucDisplayToHost;
  const BYTE* display = TaDisplayPlane();
  BYTE* host = TaHostPlane();
  for (DWORD cell = first; cell < first + count; ++cell) host[cell] = table[display[cell]];
}

// Takes a row's width of cells from first and stops at the first empty one. Host bytes 0x20 to
// 0x3F become marks, 0x2A giving 0x0A, and show as blanks; the host plane keeps the byte itself.
void TaMarkAttributeBytes(DWORD first) {
  DWORD count = TaState().dwColumns;
  if (!Bound(first, count)) return;
  const BYTE* host = TaHostPlane();
  BYTE* display = TaDisplayPlane();
  TextCellAttributes* cells = TaTextAttrs();
  for (DWORD cell = first; cell < first + count && host[cell] != 0; ++cell) {
    if (host[cell] < 0x20 || host[cell] > 0x3F) continue;
    cells[cell].ucMark = static_cast<BYTE>(host[cell] - 0x20);
    cells[cell].ucOwn |= ta::kOwnMark;
    display[cell] = ta::kBlank;
  }
}

void TaClearLine(int row) {
  if (!TaPlanesReady() || row < 1 || row > static_cast<int>(TaState().dwRows)) return;
  TaEmptyRow(row);
  TaRepaintRange(TaRowStart(row), TaState().dwColumns);
}
