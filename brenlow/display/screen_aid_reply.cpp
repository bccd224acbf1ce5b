// The parts of an AID key's reply that belong to the screen: the system-request line record
// and the field checks made before the input reply is built.
#include <cstring>

#include "../protocol/field_codes.h"
#include "../protocol/wire.h"
#include "keyboard.h"
#include "screen.h"

namespace {
constexpr BYTE kSysReqFlag = 0x04;  // flag byte 7 of the system-request line record
}

DWORD SCREEN::BuildSysReqRecord() {
  BYTE* reply = m_pObjs ? m_pObjs->pReplyBuf : nullptr;
  if (reply == nullptr || !InPlanes()) return 0;
  DWORD first = AddressOf(LastRow(), 1);
  UINT length = m_uColumns;
  while (length > 0 && m_pHost[first + length - 1] == c5250::kNull) --length;
  WIRE_WRITER w(reply, kReplyBufferSize);
  WriteRecordHeader(w, static_cast<WORD>(c5250::kHeaderLength + length), kSysReqFlag, 0x00, c5250::kOpNone);
  for (UINT i = 0; i < length; ++i) {
    BYTE b = m_pHost[first + i];
    w.U8(b == c5250::kNull ? c5250::kBlank : b);
  }
  m_pObjs->dwReplyLen = static_cast<DWORD>(w.Length());
  return m_pObjs->dwReplyLen;
}

WORD SCREEN::CheckAidFields(BYTE aid) {
  if (!InPlanes() || (aid >= kbd::kPf1 && aid <= kbd::kPf24)) return 0;
  Keyboard* keyboard = m_pObjs ? m_pObjs->pKeyboard : nullptr;
  UINT fields = m_Fields.wCount <= scr::kMaxFields ? m_Fields.wCount : scr::kMaxFields;
  for (UINT n = 1; n <= fields; ++n) {
    WORD ffw = m_Fields.wFfw[n];
    DWORD start, count;
    if (FORMAT_TABLE::IsBypass(ffw) || !FieldCells(n, &start, &count)) continue;
    // Only the field's own cells count: the cell after it is the next attribute or field.
    DWORD after = start + count < m_uCells ? start + count : start + count - 1;
    bool anyNull = memchr(m_pHost + start, c5250::kNull, count) != nullptr;
    bool allNull = true;
    for (DWORD i = start; i < start + count && allNull; ++i) allNull = m_pHost[i] == c5250::kNull;
    bool modified = (ffw & c5250::kFfwMdt) != 0;
    bool entryInside = m_dwFieldEntry >= start && m_dwFieldEntry < start + count;
    BYTE adjust = scr::AdjustOf(ffw);
    WORD error = 0;
    bool toStart = true;
    if ((ffw & c5250::kFfwMandatoryEnter) && !modified && allNull) {
      error = scr::kErrMandatoryEnter;
    } else if (adjust == scr::kAdjustMandatoryFill && modified && anyNull && entryInside) {
      error = scr::kErrMandatoryFill;
    } else if (adjust >= scr::kAdjustZeroFill && modified && m_dwCursor >= start && m_dwCursor <= after &&
               entryInside && m_dwFieldEntry != after && m_dwFieldEntry != m_dwCursor) {
      error = scr::kErrRightAdjust;
      toStart = false;
    }
    if (error == 0) continue;
    if (toStart) {
      BYTE row, column;
      AddressToRowCol(start, &row, &column);
      SetCursorRowCol(row, column, 1);
    }
    if (keyboard != nullptr) keyboard->AidErrorKey(error);
    return 1;
  }
  return 0;
}
