// Pending operations: the anchor shown in colour 3 and given back its values, and the ends
// of a pending operation or search that Reset makes.
#include <cstring>

#include "ta_command_line.h"
#include "ta_edit.h"
#include "ta_repaint.h"
#include "ta_state.h"

namespace {

constexpr BYTE kAnchorColour = 3;

// A colour as the pending bytes keep it: the wire value of an own colour, or 0 for none.
BYTE OwnColour(const TextCellAttributes& a) {
  return (a.ucOwn & ta::kOwnColour) ? static_cast<BYTE>(a.ucColour + 0x80) : 0;
}

// The reverse of OwnColour. An own colour 0 is kept as 0x80, so it can't be mistaken for 0, which
// means no own colour.
void SetOwnColour(TextCellAttributes& a, BYTE saved) {
  if (saved != 0) {
    a.ucColour = static_cast<BYTE>(saved - 0x80);
    a.ucOwn |= ta::kOwnColour;
  } else {
    a.ucColour = 0;
    a.ucOwn &= static_cast<BYTE>(~ta::kOwnColour);
  }
}

}  // namespace

// Words outside the screen, such as zeros, mean there is no anchor; cell is then left untouched.
bool TaAnchorCell(DWORD& cell) {
  const TA_STATE& s = TaState();
  WORD row = s.po.wPending[0], column = s.po.wPending[1];
  if (row < 1 || row > s.dwRows || column < 1 || column > s.dwColumns) return false;
  cell = TaRowStart(row) + column - 1u;
  return true;
}

// Saves what it overwrites in ucPending but doesn't set wPending, by which TaRestoreAnchor finds
// the cell; the caller must see to that. Marking the same cell twice without a restore between
// would save 0x83, the anchor's colour, as the original.
void TaMarkAnchor(DWORD cell) {
  TA_STATE& s = TaState();
  if (!TaPlanesReady() || cell >= TaTextCells()) return;
  TextCellAttributes* cells = TaTextAttrs();
  TextCellAttributes& anchor = cells[cell];
  s.po.ucPending[0] = OwnColour(anchor);
  s.po.ucPending[1] = TaHostPlane()[cell];
  if (cell + 1 < TaTextCells()) {
    TextCellAttributes& next = cells[cell + 1];
    s.po.ucPending[2] = OwnColour(next);
    // The colour behind the anchor stays what it was.
    if (s.po.ucPending[2] == 0) {
      // Read before the anchor gets its own colour below; the other order would spread colour 3 to
      // the next cell.
      next.ucColour = anchor.ucColour;
      next.ucOwn |= ta::kOwnColour;
    }
  } else {
    s.po.ucPending[2] = 0;
  }
  anchor.ucColour = kAnchorColour;
  anchor.ucOwn |= ta::kOwnColour;
  s.bAnchorShown = 1;
  TaLine(TaRowOf(cell))->bChanged = 1;
}

// Puts back both colours and the host byte, but repaints nothing; that is left to the caller. The
// words stay set, so TaAnchorCell still finds the cell afterwards.
void TaRestoreAnchor() {
  TA_STATE& s = TaState();
  DWORD cell = 0;
  if (!TaPlanesReady() || !TaAnchorCell(cell)) return;
  TextCellAttributes* cells = TaTextAttrs();
  SetOwnColour(cells[cell], s.po.ucPending[0]);
  TaHostPlane()[cell] = s.po.ucPending[1];
  // The display cell is translated first and then blanked if the byte is an attribute byte; the
  // other order would undo the blank.
  TaCopyToDisplayBuffer(cell, 1);
  TaMarkAttributeBytes(cell);
  if (cell + 1 < TaTextCells()) SetOwnColour(cells[cell + 1], s.po.ucPending[2]);
  s.bAnchorShown = 0;
}

// With no operation pending, the cells are left alone and only b6Bit80 is cleared.
void TaCancelPendingOperation() {
  TA_STATE& s = TaState();
  DWORD cell = 0;
  if (s.ucPendingData & ta::kPdOperations) {
    TaRestoreAnchor();
    if (TaAnchorCell(cell)) TaRepaintRange(TaRowStart(TaRowOf(cell)), s.dwColumns);
  }
  s.ucPendingData &= static_cast<BYTE>(~ta::kPdOperations);
  s.po.b6Bit80 = 0;
}

// Writes back the saved command line, which is an empty row if Reset zeroed it on leaving the
// command line.
void TaEndPendingSearch() {
  TA_STATE& s = TaState();
  TaRestoreCommandLine();
  s.ucPendingData &= static_cast<BYTE>(~ta::kPdSearch);
  TaUpdateStatusLine();
}

// Does nothing when there is no command row. Bytes beyond the row's width are cut, and a shorter
// text leaves the rest of the row as TaEmptyRow made it. The repaint comes last, when both planes
// and the marks agree.
void TaWriteCommandLine(const BYTE* bytes, DWORD count) {
  TA_STATE& s = TaState();
  int row = TaCommandLineRow();
  if (row == 0 || !TaPlanesReady()) return;
  DWORD start = TaRowStart(row), columns = s.dwColumns;
  TaEmptyRow(row);
  memcpy(TaHostPlane() + start, bytes, count < columns ? count : columns);
  TaCopyToDisplayBuffer(start, columns);
  TaMarkAttributeBytes(start);
  TaRepaintRange(start, columns);
}

// Reads a full row's width from the saved copy, so zeros there give empty cells.
void TaRestoreCommandLine() { TaWriteCommandLine(TaState().ucSavedCommandLine, TaState().dwColumns); }
