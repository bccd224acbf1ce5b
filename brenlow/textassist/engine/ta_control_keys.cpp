// The control characters: tab and indent tab, and the line-end mark and required new line
// that split a line.
#include "ta_actions.h"
#include "ta_edit.h"

namespace taedit {

namespace {

bool ShowsSymbol(DWORD cell) {
  const TextCellAttributes& a = TaTextAttrs()[cell];
  return (a.ucAttr & ta::kAttrSymbol) && TaSymbolOf(HostAt(cell)) != 0 && (a.ucAttr & ta::kAttrUnderlined) == 0;
}

// The mark stored at the cursor and the rest of the line moved to a new row below.
void SplitLine(DWORD cell, BYTE host) {
  int row = TaRowOf(cell);
  DWORD end = TaLineEnd(row);
  if (!HasLeftMargin(row) || !HasRightMargin(row) || TaFormatLineFlag(row, 2)) {
    if (ShowsSymbol(cell)) {
      ReplaceAt(cell, ta::kBlank, host);
      return;
    }
    AskHost(host == ta::kLineEnd ? 0xEE : 0xEF);
    return;
  }
  if (IsProtectedMark(HostAt(cell))) {
    TaOperatorError(kErrProtected);
    return;
  }
  // The text from the cursor on goes to the new line.
  std::vector<CELL> rest;
  DWORD last = 0;
  if (LastNonEmpty(cell, end, last))
    for (DWORD c = cell; c <= last; ++c) rest.push_back(GetCell(c));
  // The new line has the row's indents: text from left of the text start may not fit it.
  DWORD textStart = TaTextStart(row);
  if (rest.size() > end + 1 - (textStart < end ? textStart : end)) {
    TaOperatorError(kErrNoRoom);
    return;
  }
  int error = 0;
  int added = OpenLine(row, error);
  if (added == 0) {
    TaOperatorError(error);
    return;
  }
  if (added == row) {  // the rows above scrolled up
    row -= 1;
    cell -= TaState().dwColumns;
  }
  PutCell(cell, CELL{host, ta::kBlank, GetCell(cell).attr});
  for (DWORD c = cell + 1; c <= TaLineEnd(row); ++c) EmptyCell(c);
  MarkChanged(cell);
  DWORD start = TaTextStart(added);
  for (size_t i = 0; i < rest.size() && start + i <= TaLineEnd(added); ++i) PutCell(start + static_cast<DWORD>(i), rest[i]);
  RepaintText();
  MoveTo(start);
}

// The line-end mark behind a line's last character once a tab was typed.
void PlaceLineEnd(int row) {
  if (!HasRightMargin(row)) return;
  DWORD end = TaLineEnd(row), last = 0;
  if (!LastNonEmpty(TaLineStart(row), end, last)) return;
  BYTE host = HostAt(last);
  if (host == ta::kLineEnd || host == ta::kSyllableHyphen || host == TaState().ucSpecial || host == ta::kPageEnd)
    return;
  DWORD at = last + 1;
  if (IsTabChar(host) && !TaNextTabStop(row, last, end, at)) return;
  if (at > end || !IsEmpty(at)) return;
  PutCell(at, CELL{ta::kLineEnd, ta::kBlank, GetCell(at).attr});
  RepaintCells(at, at);
}

void TabCharacter(DWORD cell, BYTE host) {
  int row = TaRowOf(cell);
  bool tab = host == ta::kTab;
  if (!tab && FormatBit80()) {
    TaOperatorError(kErrMode);
    return;
  }
  DWORD end = TaLineEnd(row), stop = 0;
  bool hasStop = TaNextTabStop(row, cell, end, stop);
  if (!hasStop && FormatBit10() && !HasRightMargin(row)) {
    AskHost(tab ? 0xDF : 0xD8);
    return;
  }
  if (InsertMode() || HostAt(cell) == ta::kPageEnd) {
    InsertAt(cell, ta::kBlank, host);
    if (TaState().bOperatorError) return;
  } else if (tab) {
    ReplaceAt(cell, ta::kBlank, host);
    if (TaState().bOperatorError) return;
  }
  if (tab || InsertMode()) {
    PlaceLineEnd(row);
    TaRealignTabs(row);
  }
  if (hasStop && (InsertMode() || !tab))
    MoveTo(stop);
  else
    MoveTo(Cursor());
}

}  // namespace

void ControlCharacter(BYTE, BYTE host) {
  DWORD c = Cursor();
  int row = TaRowOf(c);
  if (TaInCommandLine()) {
    if (row != CommandRow() || !InCommandArea(c)) {
      TaOperatorError(kErrNotHere);
      return;
    }
    ReplaceAt(c, ta::kBlank, host);
    MoveTo(Cursor());
    return;
  }
  if (PendingSearch()) {
    DWORD cell = c;
    if (TaSearchForward(host, cell, 0, 1, 0)) MoveTo(cell);
    return;
  }
  if (!TaIsTextRow(row) || RowBit40(row) || TaInLeftArea(c) || !TaInLine(c)) {
    TaOperatorError(kErrNotHere);
    return;
  }
  if (FormatBit08()) {
    ReplaceAt(c, ta::kBlank, host);
    MoveTo(Cursor());
    return;
  }
  if (host == ta::kLineEnd || host == TaState().ucSpecial)
    SplitLine(c, host);
  else
    TabCharacter(c, host);
}

}  // namespace taedit
