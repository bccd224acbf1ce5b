// The keyboard's local field functions on the presentation space: Dup, Field Exit with Field
// Plus and Field Minus, Erase to end of field and Erase Input.
#include <cstring>

#include "../engine/callback.h"
#include "../protocol/field_codes.h"
#include "keyboard.h"
#include "screen.h"

namespace {

constexpr BYTE kShowMinus = 0x2D;
constexpr BYTE kHostMinus = 0x60;
constexpr BYTE kShowNegativeDigit = 0x7D;
constexpr BYTE kNegativeZone = 0xD0;
constexpr BYTE kHostZero = 0xF0;
constexpr BYTE kShowZero = 0x30;

// Every host code up to and including the blank counts as empty, not just null. A field that holds
// only control codes therefore still fails the mandatory-enter test, and such cells take part in
// the right adjustment.
bool IsEmpty(BYTE host) { return host <= c5250::kBlank; }

}  // namespace

// The double-byte marks of the cell go first, because a shift code is a cell of its own and not
// half of a character. Without glyph the cell shows blank and keeps no glyph mark.
void SCREEN::PutShiftCell(DWORD address, BYTE host, bool glyph) {
  m_pHost[address] = host;
  m_pExt[address] = static_cast<WORD>(m_pExt[address] & ~(scr::kExtHalves | scr::kExtGlyph));
  if (glyph) {
    ShowShiftCell(address);
  } else {
    m_pDisplay[address] = scr::kShowBlank;
  }
}

// Ends a double-byte run that clearing from address would cut, and returns the first cell the
// caller may clear. With a pair in cells 10 and 11, address 10 turns cell 10 into the shift-in and
// gives 11; address 11 also turns cell 10 into the shift-in and gives 11. A shift-in already at
// address is kept.
DWORD SCREEN::CloseCutDbcs(DWORD address, DWORD end, bool glyph) {
  if (address > end) return address;
  if (m_pHost[address] == c5250::kSi) return address + 1;
  WORD ext = m_pExt[address];
  if ((ext & scr::kExtFirstCell) == scr::kExtFirstCell) {
    PutShiftCell(address, c5250::kSi, glyph);
    return address + 1;
  }
  if ((ext & scr::kExtSecondCell) == scr::kExtSecondCell && address > 0) PutShiftCell(address - 1, c5250::kSi, glyph);
  return address;
}

// Returns 1 only when the key was refused with an error; with no field under the cursor or in
// system request mode it does nothing and returns 0.
WORD SCREEN::Dup() {
  if (!InPlanes() || m_dwCursor >= m_uCells) return 0;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  if (keyboard != nullptr && keyboard->IsSysReq()) return 0;
  WORD n = m_Fields.FieldAt(m_dwCursor);
  DWORD first, count;
  if (n == 0 || !FieldCells(n, &first, &count)) return 0;
  // A protected field takes no operator data, as in typing.
  if (FORMAT_TABLE::IsBypass(m_Fields.wFfw[n])) {
    Refuse(scr::kErrNotInField);
    return 1;
  }
  if (!(m_Fields.wFfw[n] & c5250::kFfwDupEnable)) {
    Refuse(scr::kErrDup);
    return 1;
  }
  m_Fields.wFfw[n] = static_cast<WORD>(m_Fields.wFfw[n] | c5250::kFfwMdt);
  // The duplicated field is a modified field, or an input reply would leave it out.
  m_bMasterModified = 1;
  // The fill starts at the cursor, so cells before it keep their data: a field at 100 of 10 cells
  // with the cursor at 104 gets Dup in 104 to 109.
  DWORD last = first + count - 1;
  memset(m_pHost + m_dwCursor, c5250::kDup, last - m_dwCursor + 1);
  memset(m_pDisplay + m_dwCursor, scr::kShowDup, last - m_dwCursor + 1);
  FE_UpdateRegion(m_dwCursor, last - m_dwCursor + 1);
  NotifyHllapiClient(1);
  AdvanceToNextField();
  return 0;
}

// All refusals come before the first cell is changed, so a refused key leaves the field's data as
// it was. After them the order matters: clear from the cursor, adjust to the right, set the sign,
// mark the field modified, then leave it.
WORD SCREEN::FieldExit(int mode) {
  if (!InPlanes() || m_dwCursor >= m_uCells) return 0;
  WORD current = m_Fields.wCurrent;
  if (mode == scr::kExitMinus && current >= 1 && current <= scr::kMaxFields) {
    BYTE shift = scr::ShiftOf(m_Fields.wFfw[current]);
    if (shift != scr::kShiftNumericOnly && shift != scr::kShiftSigned) {
      Refuse(scr::kErrFieldMinus);
      return 1;
    }
  }
  WORD n = m_Fields.FieldAt(m_dwCursor);
  m_Fields.wCurrent = n;
  DWORD first, count;
  if (n == 0 || FORMAT_TABLE::IsBypass(m_Fields.wFfw[n]) || !FieldCells(n, &first, &count)) {
    Refuse(scr::kErrNotInField);
    return 1;
  }
  WORD ffw = m_Fields.wFfw[n];
  WORD fcw = m_Fields.wFcw[n];
  DWORD last = first + count - 1;
  bool empty = true;
  for (DWORD i = first; i <= last && empty; ++i) empty = IsEmpty(m_pHost[i]);
  if ((ffw & c5250::kFfwMandatoryEnter) && empty) {
    Refuse(scr::kErrFieldEmpty);
    return 1;
  }
  if (MandatoryFillPending(n, false)) {
    Refuse(scr::kErrMandatoryFill);
    return 1;
  }

  BYTE shift = scr::ShiftOf(ffw), adjust = scr::AdjustOf(ffw);
  bool isSigned = shift == scr::kShiftSigned;
  // A signed field is adjusted whatever its adjust code says; the code then only chooses between
  // zeros and blanks as the filler.
  bool fill = isSigned || adjust == scr::kAdjustBlankFill || adjust == scr::kAdjustMandatoryFill ||
              adjust == scr::kAdjustZeroFill;
  BYTE fillHost = adjust == scr::kAdjustZeroFill ? kHostZero : c5250::kBlank;
  BYTE fillShow = adjust == scr::kAdjustZeroFill ? kShowZero : scr::kShowBlank;
  DWORD end = LastDataCell(first, count, ffw);

  DWORD cursor = m_dwCursor;
  // A cursor past the last data cell clears nothing. Nor does one on that cell while
  // m_dwFieldEntry holds the same address, so that cell's character survives the exit.
  if (cursor <= end && !(cursor == end && m_dwFieldEntry == cursor)) {
    DWORD from = cursor;
    bool open = (fcw & scr::kFcwDbcsOpen) != 0;
    if (open) from = CloseCutDbcs(cursor, end, true);
    for (DWORD i = from; i <= end; ++i) {
      m_pHost[i] = c5250::kBlank;
      m_pDisplay[i] = scr::kShowBlank;
      if (open) m_pExt[i] = static_cast<WORD>(m_pExt[i] & scr::kExtKeptOnExit);
    }
    // Clearing has wiped the closing shift, and a double-byte-only field must keep both. The test
    // on end stops the two from landing in one cell.
    if ((fcw & scr::kFcwDbcsOnly) && end > first) {
      PutShiftCell(first, c5250::kSo, true);
      PutShiftCell(end, c5250::kSi, true);
    }
  }

  if (fill) {
    // k is the number of empty cells at the right end, counted back no further than the cursor,
    // and so the distance the data moves.
    DWORD k = 0;
    while (end >= cursor + k && end >= first + k && IsEmpty(m_pHost[end - k])) ++k;
    if (k != 0) {
      // Works from the right so that each source is read before it is overwritten. With 123 in
      // cells 100 to 102, the cursor at 103 and end at 107, k is 5: the digits move to 105 to 107
      // and cells 100 to 104 get the filler. A nonzero k also keeps the unsigned i from wrapping
      // when first is 0.
      for (DWORD i = end; i >= first + k; --i) {
        m_pHost[i] = m_pHost[i - k];
        m_pDisplay[i] = m_pDisplay[i - k];
      }
      memset(m_pHost + first, fillHost, k);
      memset(m_pDisplay + first, fillShow, k);
    }
  }
  // The last cell of a signed field holds the sign, so this follows the adjustment. A field of one
  // cell has no room for one and is left alone.
  if (isSigned && last > first) {
    bool minus = mode == scr::kExitMinus;
    m_pHost[last] = minus ? kHostMinus : c5250::kBlank;
    m_pDisplay[last] = minus ? kShowMinus : scr::kShowBlank;
  }
  if (shift == scr::kShiftNumericOnly && mode == scr::kExitMinus) {
    // The sign replaces the zone of the last digit and keeps its value: 0xF5 becomes 0xD5. The
    // display shows one fixed character whatever the digit.
    m_pHost[last] = static_cast<BYTE>(kNegativeZone | (m_pHost[last] & 0x0F));
    m_pDisplay[last] = kShowNegativeDigit;
  }

  m_Fields.wFfw[n] = static_cast<WORD>(ffw | c5250::kFfwMdt);
  m_bMasterModified = 1;
  FE_UpdateRegion(first, count);
  // An auto-enter field sends Enter instead of moving on; its modified bit is already set by then,
  // so the reply can include it.
  if (!(ffw & c5250::kFfwAutoEnter)) {
    AdvanceToNextField();
    if (m_Fields.wCurrent != 0) m_dwFieldEntry = 0;
  } else {
    m_dwFieldEntry = 0;
    Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
    if (keyboard != nullptr) keyboard->EnterKey();
  }
  m_bFieldExit = 0;
  return 0;
}

WORD SCREEN::EraseToEndOfField() {
  if (!InPlanes() || m_dwCursor >= m_uCells) return 0;
  WORD n = m_Fields.FieldAt(m_dwCursor);
  DWORD first, count;
  if (n == 0 || FORMAT_TABLE::IsBypass(m_Fields.wFfw[n]) || !FieldCells(n, &first, &count)) {
    Refuse(scr::kErrNotInField);
    return 1;
  }
  WORD fcw = m_Fields.wFcw[n];
  DWORD last = first + count - 1;
  bool open = (fcw & scr::kFcwDbcsOpen) != 0;
  // The shift-in that closes a cut run must stay, so clearing starts at the address handed back
  // and not at the cursor.
  DWORD from = open ? CloseCutDbcs(m_dwCursor, last, false) : m_dwCursor;
  // Erased cells become nulls, where Field Exit leaves blanks.
  for (DWORD i = from; i <= last; ++i) {
    m_pHost[i] = c5250::kNull;
    m_pDisplay[i] = scr::kShowBlank;
    if (open) m_pExt[i] = static_cast<WORD>(m_pExt[i] & scr::kExtKeptOnErase);
  }
  if (fcw & scr::kFcwDbcsOnly) PutShiftCell(last, c5250::kSi, true);
  m_bMasterModified = 1;
  FE_UpdateRegion(m_dwCursor, last - m_dwCursor + 1);
  PlaceCursorAgain();
  NotifyHllapiClient(1);
  return 0;
}

// Clears just the fields that are both modified and open to input; the others keep their contents.
void SCREEN::EraseInput() {
  if (!InPlanes()) return;
  UINT fields = m_Fields.wCount <= scr::kMaxFields ? m_Fields.wCount : scr::kMaxFields;
  for (UINT n = 1; n <= fields; ++n) {
    WORD ffw = m_Fields.wFfw[n];
    DWORD first, count;
    if (!(ffw & c5250::kFfwMdt) || FORMAT_TABLE::IsBypass(ffw) || !FieldCells(n, &first, &count)) continue;
    memset(m_pHost + first, c5250::kNull, count);
    memset(m_pDisplay + first, scr::kShowBlank, count);
    // The erased cells hold no double-byte characters any more.
    if (m_Fields.wFcw[n] & scr::kFcwDbcsOpen)
      for (DWORD i = first; i < first + count; ++i) m_pExt[i] = static_cast<WORD>(m_pExt[i] & scr::kExtKeptOnErase);
  }
  FE_ScreenSize(0, m_uCells);
  // With no fields, or with the first one starting off the current screen, the cursor stays where
  // it is.
  if (fields == 0 || m_Fields.wStart[1] >= m_uCells) return;
  BYTE row, column;
  AddressToRowCol(m_Fields.wStart[1], &row, &column);
  SetCursorRowCol(row, column, 1);
}
