// Typing into double-byte fields: opening and closing SO/SI segments by the character typed,
// the first byte of a character kept until the second completes it, the two cells written.
#include "../engine/callback.h"
#include "../protocol/field_codes.h"
#include "keyboard.h"
#include "screen.h"

namespace {

constexpr WORD kHighBit = 0x8000;
constexpr WORD kBlankCode = 0x0020;  // a blank typed alone in double-byte data
constexpr BYTE kHalvesMore = 0xFF;

}  // namespace

bool SCREEN::TypeDoubleByte(WORD n, BYTE c, int mode, DWORD first, DWORD lastData, DWORD* result) {
  DWORD cursor = m_dwCursor;
  WORD fcw = m_Fields.wFcw[n];
  bool lead = IsDBCSLeadByte(c) != 0;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  bool insert = keyboard != nullptr && keyboard->GetInsertMode();

  // A segment opened or closed by the SO/SI key first; the key then goes on from the new cursor.
  auto afterShiftKey = [&]() {
    int before = m_bDbcsData;
    DbcsKey();
    *result = m_bDbcsData != before ? TypeChar(c, mode) : scr::kTypeRefused;
    return true;
  };
  if (fcw & scr::kFcwDbcsEither) {
    if (lead && cursor == first && !m_bDbcsData) return afterShiftKey();
    if (m_pHost[first] != c5250::kSo) {
      m_Fields.wFcw[n] = static_cast<WORD>(fcw & ~scr::kFcwDbcsEither);
      return false;
    }
    fcw = m_Fields.wFcw[n] = static_cast<WORD>((fcw & ~scr::kFcwDbcsEither) | scr::kFcwDbcsOnly);
  }
  bool open = (fcw & scr::kFcwDbcsOpen) != 0;
  if (open) {
    if (lead && !m_bDbcsData && m_wPendingDbcs == 0) return afterShiftKey();
    if (!lead && m_bDbcsData && m_wPendingDbcs == 0 && c != ' ') return afterShiftKey();
    if (!m_bDbcsData) {
      m_ucHalves = 0;
      return false;
    }
  } else {
    m_bDbcsData = 1;
    if (!lead && m_wPendingDbcs == 0 && c != ' ') {
      *result = Refuse(scr::kErrNotInField);  // single-byte data has no place here
      return true;
    }
  }

  // The cells a character may take: up to the field's SI, or past the segment's SI it moves.
  DWORD limit = m_pHost[lastData] == c5250::kSi && lastData > first ? lastData - 1 : lastData;
  bool onSegmentEnd = open && m_pHost[cursor] == c5250::kSi;
  if (onSegmentEnd && limit > first) --limit;  // the SI needs a cell after the character
  if (m_wPendingDbcs == 0 && (lead || insert)) {
    if (insert && cursor + 1 <= limit) {
      if (!LastTwoCellsFree(lastData)) {
        m_wPendingDbcs = 0;
        DiscardComposition();
        *result = Refuse(scr::kErrNoRoom);
        return true;
      }
      ShiftRight(cursor, lastData);
      ShiftRight(cursor, lastData);
    }
    if (lead) {
      m_wPendingDbcs = c;
      m_ucHalves = m_ucHalves == 0 ? 1 : kHalvesMore;
      *result = m_dwCursor;
      return true;
    }
  }
  if (cursor + 1 > limit) {
    // The character would be cut at the field's end: nothing is written.
    m_wPendingDbcs = 0;
    m_bDbcsData = 0;
    AdvanceToNextField();
    *result = scr::kTypeRefused;
    return true;
  }
  WORD code = m_wPendingDbcs != 0 ? static_cast<WORD>((m_wPendingDbcs << 8) | c) : kBlankCode;
  m_wPendingDbcs = 0;
  if (!(code & kHighBit)) code = scr::kPcDbcsBlank;
  if (onSegmentEnd) {
    m_pHost[cursor + 2] = c5250::kSi;
    m_pExt[cursor + 2] = static_cast<WORD>(m_pExt[cursor + 2] & ~scr::kExtHalves);
    ShowShiftCell(cursor + 2);
  }
  WORD host = PcToHostDbcs(code);
  m_pDisplay[cursor] = static_cast<BYTE>(code >> 8);
  m_pDisplay[cursor + 1] = static_cast<BYTE>(code);
  m_pHost[cursor] = static_cast<BYTE>(host >> 8);
  m_pHost[cursor + 1] = static_cast<BYTE>(host);
  m_pExt[cursor] = static_cast<WORD>((m_pExt[cursor] & ~(scr::kExtHalves | scr::kExtGlyph)) | scr::kExtFirstCell);
  m_pExt[cursor + 1] =
      static_cast<WORD>((m_pExt[cursor + 1] & ~(scr::kExtHalves | scr::kExtGlyph)) | scr::kExtSecondCell);
  DWORD start, count;
  FieldCells(n, &start, &count);
  m_Fields.wFfw[n] = static_cast<WORD>(m_Fields.wFfw[n] | c5250::kFfwMdt);
  m_bMasterModified = 1;
  FE_UpdateRegion(cursor, start + count - cursor);
  NotifyHllapiClient(1);
  if (cursor + 2 <= (onSegmentEnd ? limit + 1 : limit)) {
    SetCursor(cursor + 2, 1);
  } else {
    m_bDbcsData = 0;
    AdvanceToNextField();
  }
  *result = m_dwCursor;
  return true;
}
