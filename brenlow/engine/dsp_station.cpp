#include "dsp_station.h"

#include "trace.h"

namespace {
constexpr BYTE kFlagNullsAsTheyAre = 0x08;  // flag byte 7 of the host's record: read mode 1
constexpr BYTE kFlagReplyPrefix = 0x80;     // flag byte 8 of the reply: it carries the prefix
}  // namespace

void DSP_STATION_ADAPTER::Bind(SESSION_OBJS* objs, COH* coh, SCREEN* screen, Keyboard* keyboard, TEXT_ASSIST* ta) {
  m_pObjs = objs;
  m_pCoh = coh;
  m_pScreen = screen;
  m_pKeyboard = keyboard;
  m_pTa = ta;
}

// ---- the interpreter ----

int DSP_STATION_ADAPTER::Process_RX(const BYTE* data, UINT length, BYTE* record, BYTE opcode) {
  // A record's data is bounded by the receive buffer; a longer count is refused whole.
  if (length > 0xFFFF) return coh::kOk;
  return m_pCoh->Process_RX(data, static_cast<WORD>(length), record, opcode);
}
BYTE DSP_STATION_ADAPTER::GetAid() { return m_pCoh->GetAid(); }
void DSP_STATION_ADAPTER::SetAid(BYTE key) { m_pCoh->SetAid(key); }
BYTE DSP_STATION_ADAPTER::ResetAid() { return m_pCoh->ResetAid(); }
int DSP_STATION_ADAPTER::IsReplyPending() { return m_pCoh->IsReplyPending(); }
void DSP_STATION_ADAPTER::ClearReplyPending() { m_pCoh->ClearReplyPending(); }
int DSP_STATION_ADAPTER::IsReadRequest() { return m_pCoh->IsReadRequest(); }
void DSP_STATION_ADAPTER::ClearReadRequest() { m_pCoh->ClearReadRequest(); }
void DSP_STATION_ADAPTER::ClearWtdCursorFlag() { m_pCoh->ClearWtdCursorFlag(); }

// ---- the reply builders ----

// A reply whose builder is not there yet: nothing goes into the reply buffer, the reply
// length is 0 and the Error channel says which one was asked for.
void DSP_STATION_ADAPTER::NotBuilt(const char* operation) {
  ++m_nNotBuilt;
  m_pszNotBuilt = operation;
  TRACE_ERROR("DSP_STATION::%s not built\r\n", operation);
  if (m_pObjs != nullptr) m_pObjs->dwReplyLen = 0;
}

// The write mark changes no reply: while it is not bound only the count says so.
void DSP_STATION_ADAPTER::MarkWritePending() {
  if (m_pReplies != nullptr && m_pReplies->MarkWritePending != nullptr) {
    m_pReplies->MarkWritePending(m_pObjs);
    return;
  }
  ++m_nNotBuilt;
  m_pszNotBuilt = "MarkWritePending";
}

// Calls the bound builder, or answers that it is not built.
#define DSP_REPLY(name, ...)                                        \
  do {                                                              \
    if (m_pReplies != nullptr && m_pReplies->name != nullptr)       \
      m_pReplies->name(m_pObjs __VA_OPT__(, ) __VA_ARGS__);         \
    else                                                            \
      NotBuilt(#name);                                              \
  } while (0)

void DSP_STATION_ADAPTER::BuildReadReply(int mode, int offset) {
  if (m_pReplies != nullptr && m_pReplies->BuildReadReply != nullptr)
    m_pReplies->BuildReadReply(m_pObjs, mode, static_cast<UINT>(offset));
  else
    NotBuilt("BuildReadReply");
}

void DSP_STATION_ADAPTER::BuildAidReply() {
  BYTE* reply = m_pObjs != nullptr ? m_pObjs->pReplyBuf : nullptr;
  if (reply == nullptr) return;
  if (m_pKeyboard->IsSysReq()) {
    m_pScreen->BuildSysReqRecord();
    m_pKeyboard->ResetKey();
    m_pKeyboard->SetSysReq(0);
    return;
  }
  if (m_pScreen->CheckAidFields(m_pCoh->GetAid()) != 0) return;  // the error record goes instead
  if (m_pReplies == nullptr || m_pReplies->BuildReadReply == nullptr) {
    NotBuilt("BuildReadReply");
    return;
  }
  int mode = (reply[c5250::kOffFlags] & kFlagNullsAsTheyAre) != 0 ? 1 : 0;
  if (m_pReplies->BuildReadReply(m_pObjs, mode, c5250::kHeaderLength) != 0) return;
  reply[c5250::kOffOpcode] = c5250::kOpPutGet;
  reply[c5250::kOffFlags + 1] = kFlagReplyPrefix;
  reply[c5250::kOffFlags] = 0x00;
}
void DSP_STATION_ADAPTER::SaveScreen() { DSP_REPLY(SaveScreen); }
void DSP_STATION_ADAPTER::ReadImmediate() { DSP_REPLY(ReadImmediate); }
void DSP_STATION_ADAPTER::BuildCursorReply() { DSP_REPLY(BuildCursorReply); }
void DSP_STATION_ADAPTER::ReadScreen() { DSP_REPLY(ReadScreen); }
void DSP_STATION_ADAPTER::BuildTrimmedScreenReply() { DSP_REPLY(BuildTrimmedScreenReply); }
void DSP_STATION_ADAPTER::BuildFullScreenReply() { DSP_REPLY(BuildFullScreenReply); }
#undef DSP_REPLY
void DSP_STATION_ADAPTER::GetCursorRowCol(BYTE* row, BYTE* column) { m_pScreen->GetCursorRowCol(row, column); }
WORD DSP_STATION_ADAPTER::GetOperatorErrorCode() { return m_pScreen->GetOperatorErrorCode(); }

// ---- the screen ----

void DSP_STATION_ADAPTER::SetScreenSize(BYTE sizeCode) { m_pScreen->SetScreenSize(sizeCode); }
UINT DSP_STATION_ADAPTER::GetCellCount() { return m_pScreen->GetCellCount(); }

// ---- the keyboard ----

void DSP_STATION_ADAPTER::SetLocked(int locked) { m_pKeyboard->SetLocked(locked); }
WORD DSP_STATION_ADAPTER::GetErrorCode() { return m_pKeyboard->GetErrorCode(); }
void DSP_STATION_ADAPTER::SetErrorCode(WORD code) { m_pKeyboard->SetErrorCode(code); }
int DSP_STATION_ADAPTER::GetHelpState() { return m_pKeyboard->GetHelpState(); }
void DSP_STATION_ADAPTER::SetHelpState(int on) { m_pKeyboard->SetHelpState(on); }
void DSP_STATION_ADAPTER::ErrorKey(WORD code) { m_pKeyboard->ErrorKey(code); }
void DSP_STATION_ADAPTER::ClearKeyHold() { m_pKeyboard->ClearKeyHold(); }
void DSP_STATION_ADAPTER::ClearSysReqAidPending() { m_pKeyboard->ClearSysReqAidPending(); }
int DSP_STATION_ADAPTER::IsSysReq() { return m_pKeyboard->IsSysReq(); }
void DSP_STATION_ADAPTER::SetSysReq(int on) { m_pKeyboard->SetSysReq(on); }
void DSP_STATION_ADAPTER::PopTypeAhead() { m_pKeyboard->PopTypeAhead(); }
int DSP_STATION_ADAPTER::TypeAheadCount() { return m_pKeyboard->TypeAheadCount(); }

int DSP_STATION_ADAPTER::IsTextAssistActive() { return m_pTa != nullptr && m_pTa->IsActive(); }
