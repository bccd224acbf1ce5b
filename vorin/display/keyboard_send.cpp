// What the operator's AID, Attn and SysReq keys send.
#include "keyboard.h"
#include "oia.h"
#include "screen.h"
#include "screen_handler.h"
#include "../sna/half_session.h"
#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"

#include <cstring>

namespace {
constexpr DWORD kStateActive = 0, kStateBound = 1, kStateUnbound = 2, kStateInactive = 3;
constexpr BYTE kRhShortReadLuLu[3] = {0x03, 0x90, 0x20};
constexpr BYTE kRhShortReadSscp[3] = {0x03, 0x80, 0x20};
// The half-session fills in the headers of control requests.
constexpr BYTE kRhControl[3] = {0x4B, 0x80, 0x00};
constexpr BYTE kSignalRequestToSend[5] = {sna::RQ_SIGNAL, 0x00, 0x01, 0x00, 0x00};
constexpr BYTE kLustatBackToSession[5] = {sna::RQ_LUSTAT, 0x08, 0x2B, 0x00, 0x00};
}  // namespace

// Builds header and RU in a stack image and makes the PIU from it. The result is null if the RU
// exceeds 8 bytes or the PIU comes out empty; otherwise the caller passes the pointer on to the
// half-session.
SNA_PIU* KEYBOARD::NewPiu(const BYTE* pRh, const BYTE* pRu, DWORD cbRu) {
  BYTE image[sna::PIU_HEADER_LENGTH + 8] = {sna::TH0_WHOLE_NORMAL};
  if (cbRu > sizeof image - sna::PIU_HEADER_LENGTH) return nullptr;
  // The RH fills the last three header bytes, directly before the RU.
  memcpy(image + sna::PIU_HEADER_LENGTH - 3, pRh, 3);
  memcpy(image + sna::PIU_HEADER_LENGTH, pRu, cbRu);
  SNA_PIU* p = new SNA_PIU(image, sna::PIU_HEADER_LENGTH + cbRu);
  if (p->IsEmpty()) {
    delete p;
    return nullptr;
  }
  return p;
}

void KEYBOARD::SendAID() {
  // The test comes first, so a refused key leaves insert mode and m_bInputPending untouched by
  // this method.
  if (!CanSend()) return Refuse();
  InsertOff();
  SetStatus(kbd::kInputWait, 0);
  m_bInputPending = false;
  m_pScreen->ReadModified(1);
}

// Sends the AID byte alone, without field data. The AID is read from the screen's handler, so
// callers run SetAid first.
void KEYBOARD::SendShortRead() {
  if (!CanSend() || m_pHalfSession == nullptr) return Refuse();
  InsertOff();
  SetStatus(kbd::kInputWait, 0);
  m_bInputPending = false;
  const BYTE aid = m_pScreen->GetHandler()->GetAID();
  // Without a session this is false, and the PIU takes the SSCP path.
  const bool bound = m_pSession && m_pSession->GetState() == kStateBound;
  SNA_PIU* p = NewPiu(bound ? kRhShortReadLuLu : kRhShortReadSscp, &aid, 1);
  if (p == nullptr) return;
  if (bound) {
    m_pHalfSession->SendData(p);
  } else {
    m_pHalfSession->SendSscpData(p);
  }
}

// If signalling isn't allowed the key is ignored, with no refusal and no change of status.
void KEYBOARD::Attention() {
  if (m_pHalfSession == nullptr || !m_pHalfSession->CanSignal()) return;
  InsertOff();
  if (SNA_PIU* p = NewPiu(kRhControl, kSignalRequestToSend, sizeof kSignalRequestToSend)) {
    m_pHalfSession->SendControlRequest(p);
    // Cleared only once a request was handed over, so a failed NewPiu leaves Attn available.
    m_pHalfSession->ClearCanSignal();
  }
}

// Works as a toggle: from any state but active it goes to active with the SSCP as owner, and from
// active it returns to GetPrevState. The status request goes out only on the way back to bound.
void KEYBOARD::SysReq() {
  InsertOff();
  if (m_pSession) {
    if (m_pSession->GetState() == kStateActive) {
      switch (m_pSession->GetPrevState()) {
        case kStateBound:
          if (m_pHalfSession) {
            if (SNA_PIU* p = NewPiu(kRhControl, kLustatBackToSession, sizeof kLustatBackToSession))
              m_pHalfSession->SendControlRequest(p);
          }
          m_pSession->SetState(kStateBound);
          if (m_pOia) m_pOia->SetOwner(oia::kOwnerLuLu);
          break;
        case kStateUnbound:
        case kStateInactive:
          m_pSession->SetState(m_pSession->GetPrevState());
          if (m_pOia) m_pOia->SetOwner(oia::kOwnerNone);
          break;
        default:
          break;
      }
    } else {
      m_pSession->SetState(kStateActive);
      if (m_pOia) m_pOia->SetOwner(oia::kOwnerSscp);
    }
  }
  // Runs after every branch, even without a session or a state change.
  if (m_pScreen) m_pScreen->SetDefaultSize();
  Unlock();
}
