/*
 * Forwards the transport's calls to the parts of one display session: received data, AID and reply
 * flags go to the COH, reply building and screen size to the SCREEN, lock, error and type-ahead
 * calls to the Keyboard. Bind has to run first, because the forwarding methods follow the bound
 * pointers without testing them, Text Assist excepted. Arguments and results pass through
 * unchanged, apart from a narrowed length in Process_RX and an unsigned offset in BuildReadReply.
 * The adapter takes no lock itself.
 */
#include "dsp_station.h"

// Stores the pointers without taking ownership: the adapter deletes none of them, so the parts
// must live as long as it is used. A second call replaces all five.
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
  // The cast loses nothing after the check above: 65535 passes unchanged, while 65536, which would
  // have been cut to 0, has already returned kOk without reaching the interpreter.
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

// ---- the reply builders (into the session's reply buffer) ----

void DSP_STATION_ADAPTER::BuildAidReply() { m_pScreen->BuildAidReply(); }
void DSP_STATION_ADAPTER::BuildReadReply(int mode, int offset) {
  // The offset must not be negative, since the cast would turn -1 into 4294967295.
  m_pScreen->BuildReadReply(mode, static_cast<UINT>(offset));
}
void DSP_STATION_ADAPTER::SaveScreen() { m_pScreen->SaveScreen(); }
void DSP_STATION_ADAPTER::ReadImmediate() { m_pScreen->ReadImmediate(); }
void DSP_STATION_ADAPTER::BuildCursorReply() { m_pScreen->BuildCursorReply(); }
void DSP_STATION_ADAPTER::ReadScreen() { m_pScreen->ReadScreen(); }
void DSP_STATION_ADAPTER::BuildTrimmedScreenReply() { m_pScreen->BuildTrimmedScreenReply(); }
void DSP_STATION_ADAPTER::BuildFullScreenReply() { m_pScreen->BuildFullScreenReply(); }
void DSP_STATION_ADAPTER::MarkWritePending() { m_pScreen->MarkWritePending(); }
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

// Text Assist may be bound as null, and a session without it reports inactive.
int DSP_STATION_ADAPTER::IsTextAssistActive() { return m_pTa != nullptr && m_pTa->IsActive(); }
