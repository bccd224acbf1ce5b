// Sending: addresses, sequence numbers and RH bits of the requests the LU sends, and the
// shutdown that follows a SHUTD.
#include "half_session.h"

namespace sna {

namespace {

constexpr BYTE CHAIN_ONLY = RH0_BEGIN_CHAIN | RH0_END_CHAIN;
// Expedited requests all carry this number and leave the session counters alone.
constexpr WORD EXPEDITED_SEQUENCE = 0x0001;

struct CONTROL_REQUEST {
  BYTE bCode;
  BYTE bCategory;
  bool bExpedited;
};

// Supplies the RH category and the flow for each code, so callers of SendControlRequest need to
// fill in only the RU.
const CONTROL_REQUEST CONTROL_REQUESTS[] = {
    {RQ_LUSTAT, RU_DFC, false}, {RQ_CANCEL, RU_DFC, false}, {RQ_CHASE, RU_DFC, false},
    {RQ_UNBIND, RU_SC, true},   {RQ_SHUTC, RU_DFC, true},   {RQ_RSHUTD, RU_DFC, true},
    {RQ_SIGNAL, RU_DFC, true},
};

// High byte first: 0x0102 is stored as 0x01, 0x02.
void PutSequence(SNA_PIU* p, WORD w) {
  p->SetTH(static_cast<BYTE>(w >> 8), TH_SNF);
  p->SetTH(static_cast<BYTE>(w), TH_SNF + 1);
}

}  // namespace

// Swaps the addresses of the last LU-LU request received. Until one has arrived, both are zero.
void HALF_SESSION::FillLuLuAddresses(SNA_PIU* pPiu) const {
  pPiu->SetTH(m_abLuLuHeader[TH_OAF], TH_DAF);
  pPiu->SetTH(m_abLuLuHeader[TH_DAF], TH_OAF);
}

void HALF_SESSION::NumberLuLu(SNA_PIU* pPiu) {
  if (pPiu->GetTH(0) & TH0_EXPEDITED) {
    PutSequence(pPiu, EXPEDITED_SEQUENCE);
    return;
  }
  // Later segments belong to the same request and repeat its number.
  if (pPiu->GetTH(0) & TH0_FIRST_SEGMENT) ++m_wLuLuSequence;
  PutSequence(pPiu, m_wLuLuSequence);
  // A link that sends a large RU as a chain of frames numbers every frame.
  DWORD dwSize = 0, dwChaining = 0;
  if (m_pServices) m_pServices->GetFrameLimits(&dwSize, &dwChaining);
  LONG lRu = pPiu->GetRULength();
  if (dwChaining && dwSize > PIU_HEADER_LENGTH && lRu > 0) {
    // The PIU keeps the number of its first frame, and the counter moves on by the extra frames.
    // With 256 RU bytes per frame, 600 bytes take 3 frames and add 2; 512 bytes divide evenly into
    // 2 frames, so the quotient 2 is lowered to 1.
    DWORD dwPerFrame = dwSize - PIU_HEADER_LENGTH;
    DWORD dwMore = static_cast<DWORD>(lRu) / dwPerFrame;
    if (static_cast<DWORD>(lRu) % dwPerFrame == 0) --dwMore;
    m_wLuLuSequence = static_cast<WORD>(m_wLuLuSequence + dwMore);
  }
}

void HALF_SESSION::RunSendMachines(const DFC_UNIT& u) {
  m_hdx.UpdateSend(u);
  m_sendChain.Check(u);
  m_bracket.CheckSend(u);
}

// Addresses and numbers every segment, but sets RH bits and runs the machines only for a first
// segment, as later ones have no RH.
WORD HALF_SESSION::SendData(SNA_PIU* pPiu) {
  if (pPiu == nullptr) return 1;
  // No TH (an empty PIU the pool could not fill): nothing to send.
  if (m_pServices == nullptr || pPiu->GetLength() < TH_LENGTH) {
    delete pPiu;
    return 1;
  }
  FillLuLuAddresses(pPiu);
  NumberLuLu(pPiu);
  // Read now because the PIU belongs to the link after Send, and the flags are still needed for
  // CompleteShutdown.
  BYTE bTh0 = pPiu->GetTH(0);
  if (bTh0 & TH0_FIRST_SEGMENT) {
    if (m_sendChain.GetState() == CHAIN_BETWEEN) pPiu->SetRH(pPiu->GetRH(0) | RH0_BEGIN_CHAIN, 0);
    bool bEndsChain = pPiu->GetRH(0) & RH0_END_CHAIN;
    if (m_dwFlags & HS_EXCEPTION_ONLY) {
      pPiu->SetRH(RH1_DR1 | RH1_EXCEPTION, 1);
    } else {
      pPiu->SetRH(RH1_DR1, 1);
      // Only the end of a definite-response chain starts the wait for a response.
      if (bEndsChain) m_dwFlags |= HS_AWAIT_RESPONSE;
    }
    // Must come before RunSendMachines, so that the bracket machine sees the begin-bracket bit it
    // has to act on.
    if (m_bracket.GetState() == BRACKET_BETWEEN || m_bracket.GetState() == BRACKET_HOST_BEGINNING)
      pPiu->SetRH(pPiu->GetRH(2) | RH2_BEGIN_BRACKET, 2);
    if (!(bTh0 & TH0_EXPEDITED)) {
      RunSendMachines(UnitOf(pPiu));
      // Applies the negative response that ReceiveFmd held back during this chain. The machines
      // have taken in the chain's last element by now.
      if (m_pPendingReceivedNegative && bEndsChain) {
        SNA_PIU* p = m_pPendingReceivedNegative;
        m_pPendingReceivedNegative = nullptr;
        BYTE ab[2] = {};
        p->GetRU(&ab[0], 0);
        p->GetRU(&ab[1], 1);
        DFC_UNIT rsp = UnitOf(p);
        m_bracket.CheckResponse(rsp);
        // The sense is the first two RU bytes, high byte first: 0x08 and 0x1B give 0x081B.
        m_hdx.OnNegativeResponse(rsp, static_cast<WORD>(ab[0] << 8 | ab[1]));
        delete p;
      }
    }
  }
  WORD wResult = m_pServices->Send(pPiu);
  // Sending this unit may have ended the last open chain or bracket, so a waiting shutdown is
  // tried again.
  if (m_dwFlags & HS_SHUTDOWN_PENDING) CompleteShutdown(bTh0 & TH0_LAST_SEGMENT);
  return wResult;
}

WORD HALF_SESSION::SendControlRequest(SNA_PIU* pPiu) {
  if (pPiu == nullptr) return 1;
  BYTE bCode = 0;
  pPiu->GetRU(&bCode, 0);
  const CONTROL_REQUEST* pRequest = nullptr;
  for (const CONTROL_REQUEST& c : CONTROL_REQUESTS)
    if (c.bCode == bCode) pRequest = &c;
  if (pRequest == nullptr) return 1;
  if (m_pServices == nullptr) {
    delete pPiu;
    return 1;
  }
  // Replaces the caller's TH flags, so whatever flow was set in the PIU does not matter.
  pPiu->SetTH(pRequest->bExpedited ? TH0_WHOLE_EXPEDITED : TH0_WHOLE_NORMAL, 0);
  FillLuLuAddresses(pPiu);
  if (pRequest->bExpedited) {
    PutSequence(pPiu, EXPEDITED_SEQUENCE);
  } else {
    ++m_wLuLuSequence;
    PutSequence(pPiu, m_wLuLuSequence);
  }
  pPiu->SetRH(pRequest->bCategory | RH0_FORMAT | CHAIN_ONLY, 0);
  pPiu->SetRH(RH1_DR1, 1);
  pPiu->SetRH(0, 2);
  m_dwFlags |= HS_AWAIT_RESPONSE;
  // UNBIND and the expedited DFC requests do not touch the normal-flow machines.
  if (pRequest->bCategory == RU_DFC && !pRequest->bExpedited) RunSendMachines(UnitOf(pPiu));
  return m_pServices->Send(pPiu);
}

// Uses the SSCP session's own addresses and counter. Each request goes out as a whole chain, with
// a definite response asked for.
WORD HALF_SESSION::SendSscpData(SNA_PIU* pPiu) {
  if (pPiu == nullptr) return 1;
  if (m_pServices == nullptr || pPiu->GetLength() < TH_LENGTH) {
    delete pPiu;
    return 1;
  }
  pPiu->SetTH(m_abSscpHeader[TH_OAF], TH_DAF);
  pPiu->SetTH(m_abSscpHeader[TH_DAF], TH_OAF);
  if (pPiu->GetTH(0) & TH0_EXPEDITED) {
    PutSequence(pPiu, EXPEDITED_SEQUENCE);
  } else {
    ++m_wSscpSequence;
    PutSequence(pPiu, m_wSscpSequence);
  }
  if (pPiu->GetTH(0) & TH0_FIRST_SEGMENT) {
    pPiu->SetRH(pPiu->GetRH(0) | CHAIN_ONLY, 0);
    pPiu->SetRH(RH1_DR1, 1);
    pPiu->SetRH(0, 2);
  }
  return m_pServices->Send(pPiu);
}

// Sends SHUTC once the bracket and both chains are at rest and the last segment has passed.
// Otherwise it returns with the flag still up, and a later send or receive tries again.
void HALF_SESSION::CompleteShutdown(BYTE bLastSegment) {
  if (!bLastSegment || m_bracket.GetState() != BRACKET_BETWEEN || m_sendChain.GetState() != CHAIN_BETWEEN ||
      m_receiveChain.GetState() != CHAIN_BETWEEN || m_pServices == nullptr)
    return;
  BYTE ab[PIU_HEADER_LENGTH + 1] = {TH0_WHOLE_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, RQ_SHUTC};
  SNA_PIU* p = NewPiu(ab, sizeof(ab));
  if (p == nullptr) return;
  // Cleared only once a buffer is in hand, so a failed allocation leaves the shutdown pending.
  m_dwFlags &= ~HS_SHUTDOWN_PENDING;
  SendControlRequest(p);
}

}  // namespace sna
