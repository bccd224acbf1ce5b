// Destructive backspace with the joining of lines, Dup, required blank, page end, the
// next-field keys and the centring of a line.
#include "ta_actions.h"
#include "ta_edit.h"

namespace taedit {

namespace {

// Forward search of a pending search; the cursor goes to a match.
void SearchFor(BYTE host) {
  // The search begins at the cursor and changes cell only on a match, so a failed search leaves
  // the cursor alone.
  DWORD cell = Cursor();
  if (TaSearchForward(host, cell, 0, 1, 0)) MoveTo(cell);
}

bool EndsParagraph(BYTE host) { return host == ta::kLineEnd || host == TaState().ucSpecial; }

// The row's text joined to the end of the previous text row's text.
void JoinLine(int row) {
  int prev = PrevTextRow(row, false);
  if (prev == 0 || RowBit40(prev)) {
    TaOperatorError(kErrNotHere);
    return;
  }
  DWORD prevStart = TaLineStart(prev), prevEnd = TaLineEnd(prev), last = 0, at = prevStart;
  // Joining starts at the previous line's closing mark, which the text replaces, or at the cell
  // after its last character. An empty previous line is filled from its start.
  if (LastNonEmpty(prevStart, prevEnd, last)) at = EndsParagraph(HostAt(last)) ? last : last + 1;
  std::vector<CELL> text;
  DWORD start = TaTextStart(row), end = TaLineEnd(row), rowLast = 0;
  if (LastNonEmpty(start, end, rowLast))
    for (DWORD c = start; c <= rowLast; ++c) text.push_back(GetCell(c));
  // The first test keeps the unsigned subtraction from wrapping when it is evaluated. With prevEnd
  // 179 and at 170 there is room for 10 cells, and 11 are refused. Both lines are still untouched
  // at this point, so a refusal loses nothing.
  if (at > prevEnd + 1 || text.size() > prevEnd + 1 - at) {
    TaOperatorError(kErrNotHere);
    return;
  }
  // The mark is emptied separately because an empty row has no text to write over it, and the join
  // must still remove it.
  if (at <= prevEnd && EndsParagraph(HostAt(at))) EmptyCell(at);
  for (size_t i = 0; i < text.size(); ++i) PutCell(at + static_cast<DWORD>(i), text[i]);
  for (DWORD c = start; c <= end; ++c) EmptyCell(c);
  MarkChanged(at <= prevEnd ? at : prevEnd);
  MarkChanged(start);
  // The emptied row no longer holds its line: it follows the joined one as a new line.
  NumberLineAfter(row, prev, true);
  TaRealignTabs(prev);
  RepaintCells(TaRowStart(prev), RowEnd(row));
  MoveTo(at <= prevEnd ? at : prevEnd);
}

void CommandBackspace(DWORD c) {
  if (TaRowOf(c) != CommandRow() || c <= CommandFirst() || c > CommandLast() + 1) {
    TaOperatorError(kErrNotHere);
    return;
  }
  DWORD last = CommandLast();
  // From inside the line, the cells from the cursor to the end close up by one: c 5 and last 9
  // move five cells to 4. Just past the end there is nothing to move, so the last cell is emptied.
  if (c <= last) MoveCells(c, c - 1, last - c + 1);
  else EmptyCell(c - 1);
  RepaintCells(c - 1, last);
  MoveTo(c - 1);
}

void LeftAreaBackspace(DWORD c, int row) {
  DWORD rs = TaRowStart(row);
  if (c == rs) {
    JoinLine(row);
    return;
  }
  DWORD areaEnd = LeftAreaEnd(row);
  // Just the left area closes up; the row's text beyond LeftAreaEnd keeps its columns. At the
  // row's first cell there is nothing to the left, so the rows are joined above instead.
  MoveCells(c, c - 1, areaEnd - c + 1);
  MarkChanged(c - 1);
  RepaintCells(c - 1, areaEnd);
  MoveTo(c - 1);
}

}  // namespace

void Backspace() {
  DWORD c = Cursor();
  int row = TaRowOf(c);
  bool command = TaInCommandLine();
  // A pending search refuses the key in the text but not in the command line, where what is being
  // typed must stay correctable.
  if (PendingSearch() && !command) {
    TaOperatorError(kErrMode);
    return;
  }
  if (command) {
    CommandBackspace(c);
    return;
  }
  if (!TaIsTextRow(row) || c > TaLineEnd(row) + 1) {
    TaOperatorError(kErrNotHere);
    return;
  }
  if (TaInLeftArea(c)) {
    LeftAreaBackspace(c, row);
    return;
  }
  DWORD start = TaLineStart(row), end = TaLineEnd(row);
  DWORD p = c;
  while (p > start && IsEmpty(p - 1)) --p;
  // Empty cells before the cursor are skipped, so the key takes the nearest character: with text
  // up to 105 and the cursor at 110, cell 105 goes. If the walk reaches the line's start there is
  // nothing to take, and the line is joined to the one above.
  if (p <= start) {
    JoinLine(row);
    return;
  }
  DWORD removed = p - 1;
  if (IsProtectedMark(HostAt(removed))) {
    TaOperatorError(kErrProtected);
    return;
  }
  // The rest of the line, or of the tab region the character stands in, moves left.
  DWORD limit = end;
  // Text behind the next tab keeps its columns. With 105 removed and a tab at 112, limit is 111
  // and the six cells 106 to 111 move left by one. A tab directly behind leaves limit equal to
  // removed, and the cell is just emptied.
  for (DWORD n = removed + 1; n <= end; ++n)
    if (IsTabChar(HostAt(n))) {
      limit = n - 1;
      break;
    }
  if (limit > removed)
    MoveCells(removed + 1, removed, limit - removed);
  else
    EmptyCell(removed);
  MarkChanged(removed);
  TaRealignTabs(row);
  RepaintCells(removed, end);
  MoveTo(removed);
}

void Dup() {
  if (PendingSearch()) {
    SearchFor(ta::kDup);
    return;
  }
  DWORD c = Cursor();
  if (!TaInCommandLine()) {
    TaOperatorError(kErrMode);
    return;
  }
  if (TaRowOf(c) != CommandRow() || c < CommandFirst()) {
    TaOperatorError(kErrNotHere);
    return;
  }
  ReplaceAt(c, TaState().ucHostToDisplay[ta::kDup], ta::kDup);
  MoveTo(Cursor());
}

void RequiredBlank() {
  if (PendingSearch()) {
    SearchFor(ta::kPageEnd);
    return;
  }
  if (TaInLeftArea(Cursor())) {
    TaOperatorError(kErrNotHere);
    return;
  }
  // It shows as an ordinary blank; the host byte alone tells the two apart.
  TaTypeChar(ta::kBlank, ta::kRequiredBlank);
}

void PageEnd() {
  DWORD c = Cursor();
  if (PendingSearch()) {
    if (TaInLeftArea(c))
      AskHost(0xE7);
    else
      SearchFor(ta::kPageEnd);
    return;
  }
  if (TaInCommandLine()) {
    // In the command line the character is put in place here, shown as a blank, while in the text
    // the host is asked to do it at the end of this function.
    if (TaRowOf(c) != CommandRow() || !InCommandArea(c)) {
      TaOperatorError(kErrNotHere);
      return;
    }
    ReplaceAt(c, ta::kBlank, ta::kPageEnd);
    MoveTo(Cursor());
    return;
  }
  if (FormatBit80()) {
    TaOperatorError(kErrMode);
    return;
  }
  if (PendingByteMode()) {
    TaOperatorError(kErrNotHere);
    return;
  }
  AskHost(0xE7);
}

void NextField(BYTE aid) {
  if (FormatBit08() || PendingSearch()) {
    TaOperatorError(kErrMode);
    return;
  }
  if (PendingByteMode()) {
    TaOperatorError(kErrNotHere);
    return;
  }
  if (TaInCommandLine()) {
    TaOperatorError(kErrCommandLine);
    return;
  }
  DWORD c = Cursor();
  if (!TaIsTextRow(TaRowOf(c)) || !TaInLine(c)) {
    TaOperatorError(kErrNotHere);
    return;
  }
  // The scan runs across rows to the end of the last text row, skipping cells outside the lines. A
  // mark puts the cursor on the cell behind it; a stop character, or no mark at all, hands the key
  // to the host with the caller's AID.
  for (DWORD at = c + 1; at <= RowEnd(LastTextRow()); ++at) {
    if (!TaInLine(at)) continue;
    if (HostAt(at) == ta::kFieldStop) break;
    if (HostAt(at) == ta::kFieldMark) {
      MoveTo(at + 1);
      return;
    }
  }
  AskHost(aid);
}

namespace {

// A tab character of the line with a stop of types 3 to 8 left of it.
bool StopBeforeTab(int row) {
  DWORD start = TaLineStart(row), end = TaLineEnd(row);
  for (DWORD t = start; t <= end; ++t) {
    if (!IsTabChar(HostAt(t))) continue;
    DWORD stop = 0;
    BYTE type = 0;
    // Each turn continues from the stop just found, so stops of higher types are passed over until
    // one of type 8 or less turns up before the tab.
    for (DWORD after = TaRowStart(row); NextStop(row, after, t, stop, type); after = stop)
      if (type <= 8) return true;
  }
  return false;
}

// A cell centring moves: not a plain blank, an empty cell or a paragraph end.
bool Centred(DWORD cell) {
  BYTE host = HostAt(cell);
  const TextCellAttributes& a = TaTextAttrs()[cell];
  // A blank with its own colour or attribute counts as text, since dropping it would lose those
  // values.
  bool plainBlank = host == ta::kHostBlank && (a.ucOwn & (ta::kOwnColour | ta::kOwnAttr)) == 0;
  return !(plainBlank || host == ta::kEmpty || EndsParagraph(host));
}

}  // namespace

void CentreLine() {
  if (TaInCommandLine()) {
    TaOperatorError(kErrCommandLine);
    return;
  }
  if (PendingSearch()) {
    TaOperatorError(kErrMode);
    return;
  }
  DWORD c = Cursor();
  int row = TaRowOf(c);
  if (!TaIsTextRow(row) || c != TaTextStart(row) || !TaInLine(c) || StopBeforeTab(row)) {
    TaOperatorError(kErrNotHere);
    return;
  }
  if (!HasLeftMargin(row) || !HasRightMargin(row)) {
    AskHost(0xED);
    return;
  }
  DWORD start = TaLineStart(row), end = TaLineEnd(row), first = 0, last = 0;
  bool any = false;
  BYTE closing = 0;
  for (DWORD cell = start; cell <= end; ++cell) {
    // The closing mark is not part of the centred span, so its byte is remembered and put back
    // behind the moved text; with several, the last one counts.
    if (EndsParagraph(HostAt(cell))) closing = HostAt(cell);
    if (!Centred(cell)) continue;
    if (!any) first = cell;
    last = cell;
    any = true;
  }
  if (!any) return;
  // The span is copied aside before the line is emptied because its old and new places may
  // overlap. Blanks between the first and last character travel with it.
  std::vector<CELL> text;
  for (DWORD cell = first; cell <= last; ++cell) text.push_back(GetCell(cell));
  DWORD length = last - first + 1;
  // Half the text's length is taken from the line's middle. For a line from 80 to 159 and 11
  // characters that is 120 - 5, so the text starts at 115. Signed values let the result be
  // compared below the line's start.
  long target = static_cast<long>(start + (end - start + 1) / 2) - static_cast<long>(length / 2);
  long highest = static_cast<long>(end + 1 - length);
  if (target > highest) target = highest;
  if (target < static_cast<long>(start)) target = static_cast<long>(start);
  for (DWORD cell = start; cell <= end; ++cell) EmptyCell(cell);
  DWORD at = static_cast<DWORD>(target);
  for (size_t i = 0; i < text.size(); ++i) PutCell(at + static_cast<DWORD>(i), text[i]);
  DWORD after = at + length;
  // Text that reaches the line's end leaves no cell for the mark, and the cursor then stays on the
  // last cell.
  if (closing != 0 && after <= end) PutCell(after, CELL{closing, ta::kBlank, {}});
  MarkChanged(start);
  RepaintCells(start, end);
  MoveTo(after <= end ? after : end);
}

}  // namespace taedit
