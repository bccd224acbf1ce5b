// Typing into double-byte fields: opening and closing SO/SI segments by the character typed,
// the first byte of a character kept until the second completes it, the room an inserted
// character needs, the two cells written, and typing over the SO or SI of a segment.
#include "../engine/callback.h"
#include "../protocol/field_codes.h"
#include "keyboard.h"
#include "screen.h"

namespace {

constexpr WORD kHighBit = 0x8000;
constexpr WORD kBlankCode = 0x0020;  // a blank typed alone in double-byte data
constexpr BYTE kHalvesFirst = 1;
constexpr BYTE kHalvesMore = 0xFF;
// First bytes that always get the insert room: below kLeadAlwaysBelow, but for kLeadSyllable.
constexpr BYTE kLeadAlwaysBelow = 0xB0;
constexpr BYTE kLeadSyllable = 0xA4;

// How a double-byte character typed over the SI of a segment goes in.
enum class OVER_SI { kNone, kSoNext, kJoin, kMoveSi };

}  // namespace

void SCREEN::PutNullCell(DWORD address) {
  m_pHost[address] = c5250::kNull;
  m_pDisplay[address] = scr::kShowBlank;
  m_pExt[address] = static_cast<WORD>(m_pExt[address] & ~(scr::kExtHalves | scr::kExtGlyph));
}

void SCREEN::OvertypeSo(DWORD cursor, DWORD last) {
  DWORD si = cursor + 1;
  while (si <= last && m_pHost[si] != c5250::kSi) ++si;
  if (cursor + 1 <= last) PutNullCell(cursor + 1);
  if (si > cursor + 2 && cursor + 2 <= last) {
    m_pHost[cursor + 2] = c5250::kSo;
    m_pExt[cursor + 2] = static_cast<WORD>(m_pExt[cursor + 2] & ~scr::kExtHalves);
    ShowShiftCell(cursor + 2);
  } else if (si == cursor + 2) {
    PutNullCell(si);  // the segment held nothing whole: it goes with its SO
  }
}

bool SCREEN::NeedsInsertRoom(BYTE c) const {
  return m_ucHalves == kHalvesFirst || (m_bInsert2 && !m_bInsert1) || (c < kLeadAlwaysBelow && c != kLeadSyllable);
}

DWORD SCREEN::RefuseNoRoom() {
  m_wPendingDbcs = 0;
  DropQueuedImeChars();
  DiscardComposition();
  return Refuse(scr::kErrNoRoom);
}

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
    // Between characters the cell under the cursor says whether it is in a segment: the
    // cursor may have been put there by the host or an HLLAPI client.
    if (m_wPendingDbcs == 0) NoteDbcsData(cursor);
    if (lead && !m_bDbcsData && m_wPendingDbcs == 0) return afterShiftKey();
    if (!lead && m_bDbcsData && m_wPendingDbcs == 0 && c != ' ') return afterShiftKey();
    if (!m_bDbcsData) {
      m_ucHalves = 0;
      m_wPendingDbcs = 0;
      if (!insert && m_pHost[cursor] == c5250::kSo) OvertypeSo(cursor, lastData);
      return false;
    }
  } else {
    m_bDbcsData = 1;
    if (!lead && m_wPendingDbcs == 0 && c != ' ') {
      *result = Refuse(scr::kErrNotInField);  // single-byte data has no place here
      return true;
    }
  }

  // The cells a character may take: up to the field's SI, or, over a segment's SI, what its
  // closing needs.
  DWORD limit = m_pHost[lastData] == c5250::kSi && lastData > first ? lastData - 1 : lastData;
  OVER_SI overSi = OVER_SI::kNone;
  if (open && m_pHost[cursor] == c5250::kSi) {
    // A next segment is joined only when it goes on inside the field.
    if (cursor + 2 <= lastData && m_pHost[cursor + 1] == c5250::kSo) {
      overSi = OVER_SI::kSoNext;
    } else if (cursor + 3 <= lastData && m_pHost[cursor + 2] == c5250::kSo) {
      overSi = OVER_SI::kJoin;
    } else {
      overSi = OVER_SI::kMoveSi;
      if (limit > first) --limit;  // the SI needs a cell after the character
    }
  }
  if (m_wPendingDbcs == 0 && (lead || insert)) {
    if (lead) m_ucHalves = m_ucHalves == 0 ? kHalvesFirst : kHalvesMore;
    // The room of an only field ends before its own SI, which stays in its last cell.
    DWORD roomEnd = open ? lastData : limit;
    if (insert && cursor + 1 <= limit && (!lead || NeedsInsertRoom(c))) {
      if (!LastTwoCellsFree(roomEnd)) {
        *result = RefuseNoRoom();
        return true;
      }
      ShiftRight(cursor, roomEnd);
      ShiftRight(cursor, roomEnd);
      PutNullCell(cursor);
      PutNullCell(cursor + 1);
      overSi = OVER_SI::kNone;
    }
    if (lead) {
      m_wPendingDbcs = c;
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
  DWORD start, count;
  FieldCells(n, &start, &count);
  if (overSi == OVER_SI::kJoin) {
    // The SI, the single-byte cell after it and the next segment's SO give way to the
    // character: the rest of the field closes up by one cell.
    ShiftLeft(cursor + 2, lastData);
    PutNullCell(lastData);
  } else if (overSi == OVER_SI::kMoveSi) {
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
  BecomeDataCell(cursor);
  m_Fields.wFfw[n] = static_cast<WORD>(m_Fields.wFfw[n] | c5250::kFfwMdt);
  m_bMasterModified = 1;
  FE_UpdateRegion(cursor, start + count - cursor);
  NotifyHllapiClient(1);
  if (cursor + 2 <= (overSi == OVER_SI::kNone ? limit : limit + 1)) {
    SetCursor(cursor + 2, 1);
    m_bFieldExit = 0;
  } else {
    m_bDbcsData = 0;
    AdvanceToNextField();
  }
  *result = m_dwCursor;
  return true;
}
