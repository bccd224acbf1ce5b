// A new text row opened below a row: the text rows scroll to make room, and the new line is
// numbered between its neighbours.
#include "ta_actions.h"
#include "ta_edit.h"
#include "ta_repaint.h"

namespace taedit {

namespace {

DWORD ValueOf(const TextLineRecord& line) { return static_cast<DWORD>(line.wLineNumber) << 8 | line.ucSubNumber; }

void SetValue(TextLineRecord& line, DWORD value) {
  line.wLineNumber = static_cast<WORD>(value >> 8);
  line.ucSubNumber = static_cast<BYTE>(value);
}

// Row `from`'s cells and record moved onto row `to`.
void MoveRow(int from, int to) {
  MoveCells(TaRowStart(from), TaRowStart(to), TaState().dwColumns);
  TextLineRecord* dst = TaLine(to);
  *dst = *TaLine(from);
  dst->wRow = static_cast<WORD>(to);
  dst->bChanged = 1;
}

// The text row below `row` inside the text area, or 0.
int TextRowBelow(int row) {
  for (int r = row + 1; r <= LastTextRow(); ++r)
    if (TaIsTextRow(r)) return r;
  return 0;
}

}  // namespace

void NumberLineAfter(int row, int source, bool next) {
  TextLineRecord& line = *TaLine(row);
  DWORD previous = ValueOf(*TaLine(source));
  int below = TextRowBelow(row);
  DWORD following = below != 0 ? ValueOf(*TaLine(below)) : 0;
  if ((below == 0 || (next && following > previous + 1)) && (previous & 0xFF) < 0xFF) {
    SetValue(line, previous + 1);
    return;
  }
  if (below != 0 && following > previous + 1) {
    SetValue(line, previous + (following - previous) / 2);
    return;
  }
  // No value is free: the lines of that line number share its sub-numbers out, in row order.
  WORD number = TaLine(source)->wLineNumber;
  line.wLineNumber = number;
  int count = 0;
  for (int r = FirstTextRow(); r <= LastTextRow(); ++r)
    if (TaIsTextRow(r) && TaLine(r)->wLineNumber == number) ++count;
  int k = 0;
  for (int r = FirstTextRow(); r <= LastTextRow(); ++r) {
    TextLineRecord& l = *TaLine(r);
    if (!TaIsTextRow(r) || l.wLineNumber != number) continue;
    l.ucSubNumber = static_cast<BYTE>(++k * (255 / (count + 1)));
    l.bChanged = 1;
  }
}

int OpenLine(int row, int& error) {
  int first = FirstTextRow(), last = LastTextRow();
  if (row < first || row > last || !TaIsTextRow(row)) {
    error = kErrNoRoom;
    return 0;
  }
  const TextLineRecord& firstLine = *TaLine(first);
  bool scrollUp = TaLine(last)->bChanged || row == last;
  if (scrollUp && (firstLine.bChanged || row == first)) {
    error = kErrNoLine;
    return 0;
  }
  TextLineRecord source = *TaLine(row);
  int added;
  if (scrollUp) {
    TaState().nStatusBase += firstLine.nValue;
    for (int r = first; r < row; ++r) MoveRow(r + 1, r);
    added = row;
  } else {
    for (int r = last; r > row + 1; --r) MoveRow(r - 1, r);
    added = row + 1;
  }
  TaEmptyRow(added);
  TextLineRecord& line = *TaLine(added);
  line = source;
  line.wRow = static_cast<WORD>(added);
  line.bClear = line.b2Bit40 = line.bNotText = 0;
  line.bChanged = 1;
  int indent = source.ucByte12 + source.ucByte13;
  line.ucByte12 = static_cast<BYTE>(indent > 255 ? 255 : indent);
  line.ucByte13 = 0;
  NumberLineAfter(added, scrollUp ? added - 1 : row, false);
  return added;
}

}  // namespace taedit
