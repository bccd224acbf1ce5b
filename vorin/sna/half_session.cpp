// The half-session's life, its answers to the request being processed, and its trace.
#include "half_session.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace sna {

namespace {

// Offsets into the raw image at m_pCurrent, where the RH follows the TH; the SNA_PIU accessors
// count RH bytes from 0 instead.
constexpr size_t RH0 = TH_LENGTH, RH1 = TH_LENGTH + 1, RH2 = TH_LENGTH + 2;
constexpr BYTE TH0_WHOLE = TH0_FIRST_SEGMENT | TH0_LAST_SEGMENT;
constexpr BYTE RSP_CHAIN = RH0_RESPONSE | RH0_BEGIN_CHAIN | RH0_END_CHAIN;
constexpr DWORD TRACE_BYTES = 20;
constexpr UINT TEXT_SENT = 5;
constexpr UINT TEXT_RECEIVED = 6;

// The 4 sense bytes: a 2-byte code followed by two zero bytes, or a 4-byte value.
void SenseBytes(DWORD dwSense, BYTE* p) {
  // 0x0835 becomes 08 35 00 00, while 0x08350003 is kept whole as 08 35 00 03.
  if (dwSense < 0x10000) dwSense <<= 16;
  p[0] = static_cast<BYTE>(dwSense >> 24);
  p[1] = static_cast<BYTE>(dwSense >> 16);
  p[2] = static_cast<BYTE>(dwSense >> 8);
  p[3] = static_cast<BYTE>(dwSense);
}

}  // namespace

HALF_SESSION::HALF_SESSION() = default;

HALF_SESSION::~HALF_SESSION() {
  delete m_pPendingReceivedNegative;
  delete m_pPendingSentNegative;
}

void HALF_SESSION::Init(HS_SERVICES* pServices, const HS_PARAMETERS& parameters) {
  m_pServices = pServices;
  // Has to be stored before Reset, which reads the local address and the initial activity from it.
  m_parameters = parameters;
  Reset();
}

// Frees both pending negatives, which this object owns, and nulls the pointers so that a later
// Reset or the destructor does not delete them again. The chain, bracket and direction machines
// are left to ResetMachines.
void HALF_SESSION::Reset() {
  m_wSscpSequence = m_wLuLuSequence = 0;
  m_dwFlags = 0;
  memset(m_abSscpHeader, 0, sizeof(m_abSscpHeader));
  memset(m_abLuLuHeader, 0, sizeof(m_abLuLuHeader));
  m_abSscpHeader[TH_DAF] = m_abLuLuHeader[TH_DAF] = m_parameters.bLocalAddress;
  m_pCurrent = nullptr;
  delete m_pPendingReceivedNegative;
  delete m_pPendingSentNegative;
  m_pPendingReceivedNegative = m_pPendingSentNegative = nullptr;
  m_wLastSense = 0;
  m_dwDataTraffic = HS_TRAFFIC_RESET;
  m_dwSessionState = m_parameters.dwInitiallyActive == 1 ? HS_ACTIVE : HS_INACTIVE;
}

void HALF_SESSION::ResetMachines() {
  m_hdx.Reset();
  m_bracket.Reset();
  m_sendChain.Reset();
  m_receiveChain.Reset();
}

BYTE HALF_SESSION::GetSegmentFlags() const {
  return m_pCurrent ? (m_pCurrent[0] & (TH0_FIRST_SEGMENT | TH0_LAST_SEGMENT)) : 0;
}

// The caller owns the result; an empty PIU is deleted here and reported as null, so callers need
// only one test.
SNA_PIU* HALF_SESSION::NewPiu(const BYTE* pImage, DWORD dwLength) {
  SNA_PIU* p = new SNA_PIU(pImage, dwLength);
  if (p->IsEmpty()) {
    delete p;
    return nullptr;
  }
  return p;
}

SNA_PIU* HALF_SESSION::Copy(const SNA_PIU* pPiu) {
  SNA_PIU* p = new SNA_PIU(*pPiu);
  if (p->IsEmpty()) {
    delete p;
    return nullptr;
  }
  return p;
}

DFC_UNIT HALF_SESSION::UnitOf(SNA_PIU* pPiu) {
  BYTE b0 = 0;
  pPiu->GetRU(&b0, 0);
  return DFC_UNIT::Of(pPiu->GetRH(0), pPiu->GetRH(1), pPiu->GetRH(2), b0);
}

// Reads m_pCurrent without a test, so callers check it first. A response outside the FMD category
// repeats the request code in its RU.
bool HALF_SESSION::CurrentNeedsCode() const { return (m_pCurrent[RH0] & RH0_CATEGORY) != RU_FMD; }

// Starts from a copy of the current request's header, so the sequence number and category carry
// over, and swaps the addresses to send it back. Returns null when there are no services or no
// current request.
SNA_PIU* HALF_SESSION::BuildResponse(bool bNegative, const BYTE* pRu, DWORD n) {
  if (m_pServices == nullptr || m_pCurrent == nullptr) return nullptr;
  std::vector<BYTE> image(m_pCurrent, m_pCurrent + PIU_HEADER_LENGTH);
  image[0] |= TH0_WHOLE;
  std::swap(image[TH_DAF], image[TH_OAF]);
  image[RH0] |= bNegative ? (RSP_CHAIN | RH0_SENSE_INCLUDED) : RSP_CHAIN;
  if (bNegative) image[RH1] |= RH1_EXCEPTION;
  image[RH2] = 0;
  if (n) image.insert(image.end(), pRu, pRu + n);
  return NewPiu(image.data(), static_cast<DWORD>(image.size()));
}

// True once the last segment of a chain's last element is current, provided it is unanswered and
// does not ask for exception response only. When false, the positive senders return 1 and send
// nothing.
bool HALF_SESSION::PositiveDue() const {
  return m_pCurrent && !(m_dwFlags & HS_ANSWERED) && (m_pCurrent[0] & TH0_LAST_SEGMENT) &&
         (m_pCurrent[RH0] & RH0_END_CHAIN) && !(m_pCurrent[RH1] & RH1_EXCEPTION);
}

WORD HALF_SESSION::SendPositiveResponse() {
  if (!PositiveDue()) return 1;
  BYTE bCode = m_pCurrent[PIU_HEADER_LENGTH];
  return SendPositive(&bCode, CurrentNeedsCode() ? 1 : 0);
}

WORD HALF_SESSION::SendPositiveResponseData(const BYTE* pBytes, DWORD n) {
  if (!PositiveDue()) return 1;
  return SendPositive(pBytes, pBytes ? n : 0);
}

WORD HALF_SESSION::SendPositive(const BYTE* pRu, DWORD n) {
  SNA_PIU* pRsp = BuildResponse(false, pRu, n);
  if (pRsp == nullptr) return 1;
  BYTE bCategory = m_pCurrent[RH0] & RH0_CATEGORY;
  BYTE bRu0 = 0;
  pRsp->GetRU(&bRu0, 0);
  if (bCategory == RU_SC) {
    // The response's first RU byte decides, so bytes given to SendPositiveResponseData must begin
    // with the BIND code for the session to become bound.
    if (bRu0 == RQ_BIND) {
      m_dwSessionState = HS_BOUND;
      m_dwDataTraffic = HS_TRAFFIC_RESET;
    }
  } else if (!(pRsp->GetTH(0) & TH0_EXPEDITED) && m_receiveChain.GetState() == CHAIN_BETWEEN) {
    m_bracket.CheckSendResponse(UnitOf(pRsp));
  }
  WORD wResult = m_pServices->Send(pRsp);
  m_dwFlags |= HS_ANSWERED;
  m_dwFlags &= ~HS_RESPONSE_OWED;
  // Comes after the flag changes, so the request already counts as answered when the shutdown
  // completes.
  if (m_dwFlags & HS_SHUTDOWN_PENDING) CompleteShutdown(TH0_LAST_SEGMENT);
  return wResult;
}

WORD HALF_SESSION::SendNegativeResponse(DWORD dwSense) {
  // Runs before the tests, so it happens even when no response is sent.
  m_hdx.Restore();
  if (m_pCurrent == nullptr || (m_dwFlags & HS_ANSWERED)) return 1;
  BYTE ab[5];
  SenseBytes(dwSense, ab);
  ab[4] = m_pCurrent[PIU_HEADER_LENGTH];
  return SendNegative(ab, CurrentNeedsCode() ? 5 : 4);
}

// The bytes should begin with the sense, because FinishNegative records the first two as
// m_wLastSense.
WORD HALF_SESSION::SendNegativeResponseData(const BYTE* pBytes, DWORD n) {
  m_hdx.Restore();
  if (m_pCurrent == nullptr || (m_dwFlags & HS_ANSWERED)) return 1;
  return SendNegative(pBytes, pBytes ? n : 0);
}

WORD HALF_SESSION::SendNegative(const BYTE* pRu, DWORD n) {
  SNA_PIU* pRsp = BuildResponse(true, pRu, n);
  if (pRsp == nullptr) return 1;
  return FinishNegative(pRsp);
}

// Takes ownership of pPiu and rewrites it in place into the response; a failure before
// FinishNegative deletes it and returns 1.
WORD HALF_SESSION::SendNegativeResponseTo(SNA_PIU* pPiu, DWORD dwSense) {
  m_hdx.Restore();
  if (pPiu == nullptr) return 1;
  if (m_pCurrent == nullptr || (m_dwFlags & HS_ANSWERED) || m_pServices == nullptr) {
    delete pPiu;
    return 1;
  }
  // A segment other than the first has no RH of its own, so it borrows the current request's
  // before the category is tested.
  if (!(pPiu->GetTH(0) & TH0_FIRST_SEGMENT))
    for (int i = 0; i < 3; ++i) pPiu->SetRH(m_pCurrent[RH0 + i], i);
  bool bNeedsCode = (pPiu->GetRH(0) & RH0_CATEGORY) != RU_FMD;
  BYTE bCode = 0;
  pPiu->GetRU(&bCode, 0);
  BYTE bDaf = pPiu->GetTH(TH_DAF);
  pPiu->SetTH(pPiu->GetTH(0) | TH0_WHOLE, 0);
  pPiu->SetTH(pPiu->GetTH(TH_OAF), TH_DAF);
  pPiu->SetTH(bDaf, TH_OAF);
  pPiu->SetRH(pPiu->GetRH(0) | RSP_CHAIN | RH0_SENSE_INCLUDED, 0);
  pPiu->SetRH((pPiu->GetRH(1) | RH1_EXCEPTION) & ~RH1_PACING, 1);
  pPiu->SetRH(0, 2);
  // Cuts off the request's RU to make room for the sense; bCode had to be read before this.
  pPiu->Truncate(PIU_HEADER_LENGTH);
  BYTE ab[5];
  SenseBytes(dwSense, ab);
  ab[4] = bCode;
  DWORD n = bNeedsCode ? 5 : 4;
  if (pPiu->Append(ab, n) != n) {
    delete pPiu;
    return 1;
  }
  return FinishNegative(pPiu);
}

// Common end of the negative responses. Between chains the bracket machine hears of the response
// at once; in mid-chain the chain is marked refused and a copy replaces the pending one instead.
// Session control and expedited responses touch neither machine.
WORD HALF_SESSION::FinishNegative(SNA_PIU* pRsp) {
  BYTE ab[2] = {};
  pRsp->GetRU(&ab[0], 0);
  pRsp->GetRU(&ab[1], 1);
  m_wLastSense = static_cast<WORD>(ab[0] << 8 | ab[1]);
  bool bSc = (pRsp->GetRH(0) & RH0_CATEGORY) == RU_SC;
  if (!bSc && !(pRsp->GetTH(0) & TH0_EXPEDITED)) {
    if (m_receiveChain.GetState() == CHAIN_BETWEEN) {
      m_bracket.CheckSendResponse(UnitOf(pRsp));
    } else {
      m_receiveChain.MarkRejected();
      delete m_pPendingSentNegative;
      m_pPendingSentNegative = Copy(pRsp);
    }
  }
  TraceRu(1, pRsp);
  // The trace and the copy are made before this call because pRsp is not touched once handed over.
  WORD wResult = m_pServices->Send(pRsp);
  m_dwFlags |= HS_ANSWERED;
  m_dwFlags &= ~HS_RESPONSE_OWED;
  return wResult;
}

// Needs no current request: the addresses come swapped from the saved LU-LU header, and the
// answered and owed flags stay as they are.
WORD HALF_SESSION::SendPacingResponse() {
  if (m_pServices == nullptr) return 1;
  BYTE ab[PIU_HEADER_LENGTH] = {TH0_WHOLE_NORMAL, 0, m_abLuLuHeader[TH_OAF], m_abLuLuHeader[TH_DAF],
                                m_abLuLuHeader[TH_SNF], m_abLuLuHeader[TH_SNF + 1], RSP_CHAIN, RH1_PACING, 0};
  SNA_PIU* p = NewPiu(ab, sizeof(ab));
  if (p == nullptr) return 1;
  return m_pServices->Send(p);
}

void HALF_SESSION::TraceRu(int nDirection, const SNA_PIU* pPiu) {
  if (m_pServices == nullptr) return;
  char szLine[256] = {};
  if (!m_pServices->LoadText(nDirection ? TEXT_SENT : TEXT_RECEIVED, szLine, 160)) szLine[0] = 0;
  // Leaves at most 159 characters of text; 20 bytes at 3 characters each add 60, so the line
  // reaches at most 219 of the 256.
  szLine[159] = 0;
  BYTE ab[TRACE_BYTES];
  DWORD n = pPiu->GetImage(ab, TRACE_BYTES);
  size_t len = strlen(szLine);
  for (DWORD i = 0; i < n && len + 4 <= sizeof(szLine); ++i) len += snprintf(szLine + len, 4, "%02x ", ab[i]);
  m_pServices->TextLine(m_parameters.hFrontEnd, szLine);
}

}  // namespace sna
