// The reply to an AID key: the system-request line when the operator typed one, otherwise the
// checks of the input fields and the input reply as a Put/Get record.
#include "../engine/trace.h"
#include "../protocol/codes5250.h"
#include "../protocol/field_codes.h"
#include "../protocol/reply_codes.h"
#include "../protocol/wire.h"
#include "coh.h"
#include "keyboard.h"
#include "screen.h"

namespace {
constexpr BYTE kFirstPfKey = 11, kLastPfKey = 34;
constexpr WORD kAdjustZeroFill = 5, kAdjustMandatoryFill = 7;
constexpr BYTE kSysReqFlags = 0x04;
constexpr BYTE kModeFlag = 0x08;  // header flag bit that keeps nulls as nulls in the reply
}  // namespace

// Inside the transport's reply building: the error record is built, not sent again.
void SCREEN::ReplyError(WORD code) {
  if (m_pObjs != nullptr && m_pObjs->pKeyboard != nullptr) m_pObjs->pKeyboard->AidErrorKey(code);
}

WORD SCREEN::CheckAidField(UINT n) const {
  DWORD first, count;
  WORD ffw = m_Fields.wFfw[n];
  if (FORMAT_TABLE::IsBypass(ffw) || !FieldCells(n, &first, &count)) return 0;
  // The field's own cells: the cell after it holds the next attribute, never a null, and
  // would keep an empty mandatory-enter field from being refused.
  DWORD end = first + count;
  bool allNull = true, someNull = false;
  for (DWORD a = first; a < end; ++a) {
    allNull = allNull && m_pHost[a] == c5250::kNull;
    someNull = someNull || m_pHost[a] == c5250::kNull;
  }
  bool mdt = (ffw & c5250::kFfwMdt) != 0;
  WORD adjust = ffw & c5250::kFfwAdjustMask;
  bool entryInside = m_dwFieldEntry >= first && m_dwFieldEntry < first + count;
  if ((ffw & c5250::kFfwMandatoryEnter) && !mdt && allNull) return scr::kErrMandatoryEnter;
  if (adjust == kAdjustMandatoryFill && mdt && someNull && entryInside) return scr::kErrMandatoryFill;
  bool cursorInside = m_dwCursor >= first && m_dwCursor <= first + count;
  if (adjust >= kAdjustZeroFill && mdt && cursorInside && entryInside && m_dwFieldEntry != first + count &&
      m_dwFieldEntry != m_dwCursor)
    return scr::kErrRightAdjust;
  return 0;
}

void SCREEN::BuildSysReqRecord() {
  BYTE* reply = ReplyBuffer();
  reply[c5250::kOffFlags] = kSysReqFlags;
  reply[c5250::kOffPrefixFlag] = 0x00;
  reply[c5250::kOffOpcode] = c5250::kOpNone;
  const BYTE* row = m_pHost + (m_uRows - 1) * m_uColumns;
  UINT used = m_uColumns;
  while (used > 0 && row[used - 1] == c5250::kNull) --used;
  WIRE_WRITER w(reply + c5250::kHeaderLength, kReplyBufferSize - c5250::kHeaderLength);
  for (UINT i = 0; i < used; ++i) w.U8(row[i] == c5250::kNull ? c5250::kBlank : row[i]);
  FinishReply(c5250::kHeaderLength + w.Length());
  if (m_pObjs->pKeyboard != nullptr) {
    m_pObjs->pKeyboard->ResetKey();
    m_pObjs->pKeyboard->SetSysReq(0);
  }
}

WORD SCREEN::BuildAidReply() {
  BYTE* reply = ReplyBuffer();
  if (reply == nullptr || !InPlanes()) return 1;
  Keyboard* kb = m_pObjs->pKeyboard;
  if (kb != nullptr && kb->IsSysReq()) {
    BuildSysReqRecord();
    return 0;
  }
  BYTE key = m_pObjs->pCoh != nullptr ? m_pObjs->pCoh->GetAid() : kAidNone;
  if (key < kFirstPfKey || key > kLastPfKey) {
    // Every input field, the last one of the table too.
    for (UINT n = 1; n <= m_Fields.wCount && n <= scr::kMaxFields; ++n) {
      WORD error = CheckAidField(n);
      if (error == 0) continue;
      if (error != scr::kErrRightAdjust) {
        BYTE row, column;
        AddressToRowCol(m_Fields.wStart[n], &row, &column);
        SetCursorRowCol(row, column, 1);
      }
      ReplyError(error);
      return 1;
    }
  }
  int mode = (reply[c5250::kOffFlags] & kModeFlag) ? 1 : 0;
  if (BuildReadReply(mode, c5250::kHeaderLength) != scr::kReplyBuilt) return 1;
  reply[c5250::kOffOpcode] = c5250::kOpPutGet;
  reply[c5250::kOffPrefixFlag] = c5250::kPrefixFlag;
  reply[c5250::kOffFlags] = 0x00;
  return 0;
}
