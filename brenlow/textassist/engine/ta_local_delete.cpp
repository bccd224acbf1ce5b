// The local completion of a delete from the anchor to the end point, on one row or two
// adjacent rows, where nothing in the range needs the host; otherwise the host does it.
#include <cstring>
#include <initializer_list>

#include "ta_command_line.h"
#include "ta_edit.h"
#include "ta_repaint.h"
#include "ta_replies.h"
#include "ta_codes.h"
#include "ta_state.h"

namespace {


// One of these bytes in the deleted range, or saved from under the anchor, sends the whole delete
// to the host.
bool KeptByHost(BYTE host) {
  return host == ta::kProtected || host == 0x0B || host == 0x0D || (host >= 0x17 && host <= ta::kFieldStop) ||
         host == ta::kDup;
}

// The last cell of a row's line holding a host byte, or false when the line is empty.
bool LastCharacter(int row, DWORD& last) {
  const BYTE* host = TaHostPlane();
  DWORD start = TaLineStart(row);
  // Testing before the decrement lets the loop reach start itself without the unsigned cell
  // wrapping when start is 0.
  for (DWORD cell = TaLineEnd(row) + 1; cell-- > start;)
    if (host[cell] != 0) {
      last = cell;
      return true;
    }
  return false;
}

bool LineHasUnderline(int row) {
  const TextCellAttributes* cells = TaTextAttrs();
  for (DWORD cell = TaLineStart(row); cell <= TaLineEnd(row); ++cell)
    if ((cells[cell].ucOwn & ta::kOwnAttr) && (cells[cell].ucAttr & (ta::kAttrUnderlined | ta::kAttrUnderlineMark)))
      return true;
  return false;
}

bool RangeHoldsKept(DWORD from, DWORD to) {
  const BYTE* host = TaHostPlane();
  const TextCellAttributes* cells = TaTextAttrs();
  for (DWORD cell = from; cell <= to; ++cell)
    if (KeptByHost(host[cell]) || cells[cell].ucAttr == 0x08 || cells[cell].ucAttr == 0x10) return true;
  return false;
}

bool LineHolds(int row, BYTE value) {
  const BYTE* host = TaHostPlane();
  for (DWORD cell = TaLineStart(row); cell <= TaLineEnd(row); ++cell)
    if (host[cell] == value) return true;
  return false;
}

// TaInLine comes first: it proves both rows are text rows before their records are read. Each
// later test that fails leaves the delete to the host.
bool DeletableHere(DWORD start, DWORD end) {
  const TA_STATE& s = TaState();
  if (!TaInLine(start) || !TaInLine(end)) return false;
  int first = TaRowOf(start), last = TaRowOf(end);
  for (int row : {first, last})
    if (TaLine(row)->b3Flags[0] || LineHasUnderline(row)) return false;
  if (last - first > 1 || !TaFormatLineHasType(first, ta::kRightMargin)) return false;
  if (s.nPendingModeB != 0 || s.nStatusMode != 0) return false;
  DWORD lastChar = 0;
  // A delete that would leave the first line without text goes to the host. With text from 81 to
  // 90, deleting 81 to 90 is refused, while 81 to 89 may be done here.
  if (start == TaTextStart(first) && (first != last || !LastCharacter(first, lastChar) || end >= lastChar))
    return false;
  DWORD to = first == last ? end : TaLineEnd(first);
  if (RangeHoldsKept(start, to) || LineHolds(first, ta::kProtected)) return false;
  if (first != last) {
    if (!TaFormatLineHasType(last, ta::kLeftMargin) || !TaFormatLineHasType(last, ta::kRightMargin)) return false;
    // On two rows, the second must have no text left behind the end point.
    if (LastCharacter(last, lastChar) && end < lastChar) return false;
  }
  // The byte TaMarkAnchor saved is tested too, since TaRestoreAnchor puts it back into the host
  // plane.
  return !KeptByHost(s.po.ucPending[1]);
}

void EmptyCells(DWORD from, DWORD count) {
  memset(TaHostPlane() + from, 0, count);
  memset(TaDisplayPlane() + from, ta::kBlank, count);
  memset(TaTextAttrs() + from, 0, count * sizeof(TextCellAttributes));
}

// The row's cells [from, to] removed: its text behind them (empty cells skipped) moves left
// to from, and what it leaves is emptied.
void RemoveCells(int row, DWORD from, DWORD to) {
  DWORD lineEnd = TaLineEnd(row);
  // Removing 100 to 104 on a line that ends at 158, with text from 105, moves 54 cells to 100 and
  // empties the last five, 154 to 158. If nothing follows, moved is 0 and the line is emptied from
  // `from` on.
  DWORD src = to + 1;
  while (src <= lineEnd && TaHostPlane()[src] == 0) ++src;
  DWORD moved = src <= lineEnd ? lineEnd + 1 - src : 0;
  // The ranges can overlap, hence memmove; the three planes shift together so that each character
  // keeps its attributes.
  memmove(TaHostPlane() + from, TaHostPlane() + src, moved);
  memmove(TaDisplayPlane() + from, TaDisplayPlane() + src, moved);
  memmove(TaTextAttrs() + from, TaTextAttrs() + src, moved * sizeof(TextCellAttributes));
  EmptyCells(from + moved, lineEnd + 1 - (from + moved));
}

// The inverse of TaAnchorCell: a 1-based row and column. Cell 165 on 80 columns is column 6.
void SetPendingWords(DWORD cell) {
  TA_STATE& s = TaState();
  s.po.wPending[0] = static_cast<WORD>(TaRowOf(cell));
  s.po.wPending[1] = static_cast<WORD>(cell % s.dwColumns + 1);
}

}  // namespace

// Without a usable anchor, or when DeletableHere refuses, no text is changed and a read of the
// text screen is built for the host instead. The end point may lie before the anchor; the two are
// then swapped so that start is the lower cell.
void TaCompleteDelete(DWORD endPoint) {
  TA_STATE& s = TaState();
  DWORD anchor = 0;
  if (!TaPlanesReady() || !TaAnchorCell(anchor)) {
    TaBuildReadTextScreen(s.dwCursor, s.ucDefined[2]);
    return;
  }
  DWORD start = anchor, end = endPoint;
  if (endPoint < anchor) {
    s.bAnchorShown = 0;
    start = endPoint;
    end = anchor;
  }
  SetPendingWords(start);
  if (!DeletableHere(start, end)) {
    // The words name the anchor again before the reply is built.
    SetPendingWords(anchor);
    TaBuildReadTextScreen(s.dwCursor, s.ucDefined[2]);
    return;
  }

  TaRestoreAnchor();
  int first = TaRowOf(start), last = TaRowOf(end);
  if (first == last) {
    RemoveCells(first, start, end);
  } else {
    // The first row loses its cells from start to its line end; no text is brought up from the
    // second row.
    EmptyCells(start, TaLineEnd(first) + 1 - start);
    DWORD textStart = TaTextStart(last);
    // An end point before the second row's text start leaves nothing to remove there.
    if (textStart <= end) RemoveCells(last, textStart, end);
  }
  TaMoveCursor(start);
  for (int row = first; row <= last; ++row) {
    TaRealignTabs(row);
    TaCloseRuns(row);
    TaMarkLineChanged(row == first ? start : TaTextStart(row), start, end);
    TaRepaintRange(TaRowStart(row), s.dwColumns);
  }
}
