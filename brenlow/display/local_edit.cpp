// The keyboard's local cursor functions on the presentation space: the cursor keys, Tab and
// Backtab, New Line, Backspace, End, Home, null at the cursor and the ruler.
#include <cstring>

#include "../engine/callback.h"
#include "../protocol/field_codes.h"
#include "keyboard.h"
#include "screen.h"

// True while a mandatory-fill field still holds a null and m_dwFieldEntry lies inside it: a field
// of 5 cells with 3 typed and 2 null is pending. With needMdt, a field whose kFfwMdt bit is clear
// is not held back.
bool SCREEN::MandatoryFillPending(UINT n, bool needMdt) const {
  DWORD first, count;
  if (!FieldCells(n, &first, &count)) return false;
  WORD ffw = m_Fields.wFfw[n];
  if (scr::AdjustOf(ffw) != scr::kAdjustMandatoryFill) return false;
  if (needMdt && !(ffw & c5250::kFfwMdt)) return false;
  if (m_dwFieldEntry < first || m_dwFieldEntry >= first + count) return false;
  // Only the field's own cells count, as typing counts them.
  return memchr(m_pHost + first, c5250::kNull, count) != nullptr;
}

void SCREEN::PlaceCursorAgain() {
  BYTE row, column;
  GetCursorRowCol(&row, &column);
  SetCursorRowCol(row, column, 1);
}

void SCREEN::NoteDbcsData(DWORD address) {
  if (address >= m_uCells) return;
  bool half = (m_pExt[address] & (scr::kExtFirstHalf | scr::kExtSecondHalf)) != 0;
  m_bDbcsData = half || m_pHost[address] == c5250::kSi ? 1 : 0;
}

// In a signed field of more than one cell the last cell is left out: first 100 and count 5 give
// 103, where another field gives 104. A signed field of one cell keeps that cell.
DWORD SCREEN::LastDataCell(DWORD first, DWORD count, WORD ffw) const {
  DWORD last = first + count - 1;
  return scr::ShiftOf(ffw) == scr::kShiftSigned && last > first ? last - 1 : last;
}

// The common end of the four cursor keys. It adjusts the target for double-width characters, then
// lets the field being left hold the cursor or refuse the move.
void SCREEN::MoveByCursorKey(DWORD t, bool right) {
  if (!InPlanes() || m_uCells == 0) return;
  if (t >= m_uCells) t = 0;
  // The cursor must not rest on the second half of a character: moving right goes on to the next
  // cell, other moves step back to the first half.
  if (m_pExt[t] & scr::kExtSecondHalf) {
    if (right) {
      t = t + 1 < m_uCells ? t + 1 : 0;
    } else if (t > 0) {
      --t;
    }
  }
  NoteDbcsData(t);
  WORD n = m_Fields.FieldAt(m_dwCursor);
  DWORD first, count;
  if (n != 0 && FieldCells(n, &first, &count)) {
    WORD ffw = m_Fields.wFfw[n];
    // A mandatory-enter field not yet entered keeps the cursor; its following cell counts in.
    if ((ffw & c5250::kFfwMandatoryEnter) && !(ffw & c5250::kFfwMdt) && (t < first || t > first + count))
      t = m_dwCursor;
    // Tested after the rule above, which may have set the target back to the cursor; a cursor that
    // stays in its field raises no mandatory-fill error.
    bool outside = t < first || t >= first + count;
    if (outside && MandatoryFillPending(n, true)) {
      Refuse(scr::kErrMandatoryFill);
      return;
    }
  }
  SetCursor(t, 1);
}

// A step past the last cell goes to cell 0 without carrying the rest over: with 1920 cells, both
// 1919 + 1 and 1918 + 3 end at 0.
void SCREEN::CursorRight(UINT n) { MoveByCursorKey(m_dwCursor + n < m_uCells ? m_dwCursor + n : 0, true); }

void SCREEN::CursorLeft(UINT n) {
  MoveByCursorKey(m_dwCursor > n ? m_dwCursor - n : m_uCells - 1, false);
}

void SCREEN::CursorUp(UINT n) {
  // Signed arithmetic, because the step can be larger than the cursor address.
  long step = static_cast<long>(n) * m_uColumns;
  long t = static_cast<long>(m_dwCursor) - step;
  if (t <= 0) t = static_cast<long>(m_uCells) - (-t % static_cast<long>(m_uColumns)) - m_uColumns;
  MoveByCursorKey(static_cast<DWORD>(t), false);
}

void SCREEN::CursorDown(UINT n) {
  DWORD t = m_dwCursor + n * m_uColumns;
  // Past the bottom the cursor goes to the first row in the same column: with 24 rows of 80, 1845
  // + 80 = 1925 becomes 5.
  if (t >= m_uCells) t %= m_uColumns;
  MoveByCursorKey(t, false);
}

void SCREEN::FieldAdvance() {
  if (!InPlanes()) return;
  WORD n = m_Fields.FieldAt(m_dwCursor);
  // Recorded because FieldAtOrBefore starts from wCurrent; 0 makes it search by address instead.
  m_Fields.wCurrent = n;
  WORD target;
  if (n != 0) {
    if (MandatoryFillPending(n, true)) {
      Refuse(scr::kErrMandatoryFill);
      return;
    }
    if (n == m_Fields.wCount) {
      // From the last field the search starts over at the top; if it finds nothing, the target is
      // this field's own start.
      target = NextInputField(0);
      if (target == 0) target = n;
    } else {
      target = NextInputFieldAfter(m_dwCursor);
    }
  } else {
    target = NextInputFieldAfter(m_dwCursor);
  }
  DWORD start = m_Fields.Start(target);
  if (target == 0 || start >= m_uCells) return;
  BYTE row, column;
  AddressToRowCol(start, &row, &column);
  SetCursorRowCol(row, column, 1);
  // A field that opens with a shift-out gets the cursor on the cell after it, as the shift code
  // itself is not a place to type.
  if (m_pHost[start] == c5250::kSo && start + 1 < m_uCells) SetCursor(start + 1, 1);
  NoteDbcsData(start);
  UpdateImeState();
}

// Finds the non-bypass field to go back to, or 0 when there is none. A valid wCurrent decides the
// starting field, and the address counts only without one.
WORD SCREEN::FieldAtOrBefore(DWORD address) const {
  UINT fields = m_Fields.wCount <= scr::kMaxFields ? m_Fields.wCount : scr::kMaxFields;
  if (fields == 0) return 0;
  auto before = [fields](UINT i) { return i > 1 ? i - 1 : fields; };
  UINT candidate;
  UINT current = m_Fields.wCurrent;
  if (current >= 1 && current <= fields) {
    // With the cursor already on the field's start, going back means the field before it; field 1
    // wraps to the last.
    candidate = m_dwCursor == m_Fields.wStart[current] ? before(current) : current;
  } else {
    UINT after = 0;
    for (UINT i = 1; i <= fields && after == 0; ++i)
      if (m_Fields.wStart[i] > address) after = i;
    // Takes the starts as ascending. With starts 10, 50 and 90, address 60 gives field 2, while 5
    // and 100 both give field 3.
    candidate = after == 0 || after == 1 ? fields : after - 1;
  }
  // At most one round through the table, so a format with nothing but bypass fields ends with 0.
  for (UINT step = 0; step < fields; ++step, candidate = before(candidate))
    if (!FORMAT_TABLE::IsBypass(m_Fields.wFfw[candidate])) return static_cast<WORD>(candidate);
  return 0;
}

void SCREEN::FieldBackspace() {
  if (!InPlanes()) return;
  WORD n = FieldAtOrBefore(m_dwCursor);
  if (n != 0 && m_Fields.wStart[n] < m_uCells) SetCursor(m_Fields.wStart[n], 1);
}

void SCREEN::NewLine() {
  if (!InPlanes()) return;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  if (keyboard != nullptr && keyboard->IsSysReq()) {
    SetCursor(AddressOf(ErrorRowOrLast(), 1), 1);
    return;
  }
  DWORD rowStart = m_dwCursor - m_dwCursor % m_uColumns;
  DWORD nextRow = rowStart + m_uColumns;
  WORD n = m_Fields.FieldAt(m_dwCursor);
  DWORD first, count;
  // A field that runs on into the next row keeps the cursor: with 80 columns, a field over cells
  // 70 to 169 and the cursor at 75, New Line goes to cell 80.
  if (n != 0 && FieldCells(n, &first, &count) && first + count > nextRow) {
    SetCursor(nextRow, 1);
    return;
  }
  DWORD from = m_dwCursor;
  // Looks for the next input field that starts in another row. The count bounds the loop, since
  // the fields found may all start in this row.
  for (UINT step = 0; step < m_Fields.wCount; ++step) {
    WORD next = NextInputFieldAfter(from);
    if (next == 0) return;
    DWORD start = m_Fields.wStart[next];
    if (start >= m_uCells) return;
    if (start / m_uColumns != m_dwCursor / m_uColumns) {
      SetCursor(start, 1);
      return;
    }
    from = start;
  }
}

void SCREEN::Backspace() {
  if (!InPlanes() || m_dwCursor == 0 || m_dwCursor >= m_uCells) return;
  DWORD t = m_dwCursor - 1;
  if ((m_pExt[t] & scr::kExtSecondHalf) && t > 0) --t;
  WORD here = m_Fields.FieldAt(m_dwCursor);
  WORD there = m_Fields.FieldAt(t);
  // One cell back is enough inside a field, or when stepping into a field from outside. From a
  // field's first cell, or between fields, the cursor goes instead to the last data cell of the
  // field found by FieldAtOrBefore.
  if ((here != 0 && there == here) || (here == 0 && there != 0)) {
    SetCursor(t, 1);
    return;
  }
  WORD n = FieldAtOrBefore(m_dwCursor);
  DWORD first, count;
  if (n == 0 || !FieldCells(n, &first, &count)) return;
  BYTE row, column;
  AddressToRowCol(LastDataCell(first, count, m_Fields.wFfw[n]), &row, &column);
  SetCursorRowCol(row, column, 1);
}

DWORD SCREEN::CursorToEndOfField() {
  if (!InPlanes()) return 0;
  WORD n = m_Fields.FieldAt(m_dwCursor);
  DWORD first, count;
  // Outside a field the insert cursor is set as well, and the cursor goes to row 1, column 2.
  if (n == 0 || !FieldCells(n, &first, &count)) {
    m_dwInsertCursor = scr::kEndOutsideInsertCursor;
    SetCursorRowCol(1, 2, 1);
    return 0;
  }
  DWORD end = LastDataCell(first, count, m_Fields.wFfw[n]);
  // Scans backward for the last cell above a blank and stops just after it: with cells 100 to 104
  // and data up to 102 the cursor goes to 103. If cell 104 holds data it stays on 104, and an
  // empty field leaves the cursor where it was.
  for (DWORD i = end + 1; i > first; --i) {
    if (m_pHost[i - 1] <= c5250::kBlank) continue;
    DWORD target = i - 1 == end ? end : i;
    return SetCursor(target, 1);
  }
  return 0;
}

WORD SCREEN::NullAtCursor() {
  if (!InPlanes() || m_dwCursor >= m_uCells) return 0;
  // The host and display planes change together, before the region update, so that both show the
  // cell as empty.
  m_pHost[m_dwCursor] = c5250::kNull;
  m_pDisplay[m_dwCursor] = scr::kShowBlank;
  FE_UpdateRegion(m_dwCursor, 1);
  PlaceCursorAgain();
  NotifyHllapiClient(1);
  return 0;
}

// Returns 1 only when the cursor is already in the home field, which LocalFunction turns into an
// AID send. System-request mode returns 0, so nothing is sent from there.
WORD SCREEN::Home() {
  if (!InPlanes()) return 0;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  if (keyboard != nullptr && keyboard->IsSysReq()) return 0;
  WORD n = m_Fields.FieldAt(m_dwInsertCursor);
  DWORD first, count;
  if (n != 0 && FieldCells(n, &first, &count)) {
    if (m_dwCursor >= first && m_dwCursor < first + count) return 1;
    SetCursor(m_dwInsertCursor, 0);
    return 0;
  }
  SetCursorRowCol(1, 1, 1);
  return 0;
}

BYTE SCREEN::CycleRuler(BYTE key) {
  m_ucRuler = key;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  if (key != scr::kRulerKey || !InPlanes() || keyboard == nullptr) return 0;
  BYTE state = keyboard->GetRulerState() & 0x03;
  DWORD rowFirst = m_dwCursor - m_dwCursor % m_uColumns;
  UINT column = m_dwCursor % m_uColumns;
  auto mark = [this](DWORD cell, WORD bit, bool on) {
    m_pAttr[cell] = static_cast<WORD>(on ? m_pAttr[cell] | bit : m_pAttr[cell] & ~bit);
  };
  // The states run 0 none, 1 row, 2 column, 3 both, then none again. From 2 the row marks are
  // added to the column marks already set; from 1 the row marks give way to the column marks.
  if (state == 0 || state == 2) {
    for (UINT c = 0; c < m_uColumns; ++c) mark(rowFirst + c, scr::kAttrRowRuler, true);
    FE_UpdateRegion(rowFirst, m_uColumns);
  } else if (state == 1) {
    for (UINT c = 0; c < m_uColumns; ++c) mark(rowFirst + c, scr::kAttrRowRuler, false);
    for (UINT r = 0; r < m_uRows; ++r) mark(r * m_uColumns + column, scr::kAttrColumnRuler, true);
    FE_UpdateRegion(0, m_uCells);
  } else {
    // Clears the whole screen, not just the cursor's row and column, because the cursor may have
    // moved since the marks were set.
    for (DWORD i = 0; i < m_uCells; ++i) mark(i, scr::kAttrRowRuler | scr::kAttrColumnRuler, false);
    FE_UpdateRegion(0, m_uCells);
  }
  BYTE next = static_cast<BYTE>((state + 1) & 0x03);
  keyboard->SetRulerState(next);
  PlaceCursorAgain();
  return next;
}
