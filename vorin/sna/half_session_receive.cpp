// Receiving: sorting a PIU into its kind, the session-level checks and the LU-LU flow checks.
#include <cstring>

#include "bind_check.h"
#include "half_session.h"

namespace sna {

namespace {


// One SC or DFC request code. DecodeRequest looks a row up twice: by category and code to find the
// kind, then by kind to learn which flow the request must arrive on.
struct REQUEST_CODE {
  BYTE bCategory;
  BYTE bCode;
  WORD wKind;
  bool bExpedited;
};

// A code that has no row here is not refused on the normal flow: it decodes to KIND_UNKNOWN_CODE
// and goes on to its category's handler. On the expedited flow it is refused.
const REQUEST_CODE REQUEST_CODES[] = {
    {RU_SC, RQ_ACTLU, KIND_ACTLU, true},    {RU_SC, RQ_BIND, KIND_BIND, true},
    {RU_SC, RQ_CLEAR, KIND_CLEAR, true},    {RU_SC, RQ_DACTLU, KIND_DACTLU, true},
    {RU_SC, RQ_UNBIND, KIND_UNBIND, true},  {RU_SC, RQ_SDT, KIND_SDT, true},
    {RU_DFC, RQ_BID, KIND_BID, false},      {RU_DFC, RQ_CANCEL, KIND_CANCEL, false},
    {RU_DFC, RQ_CHASE, KIND_CHASE, false},  {RU_DFC, RQ_LUSTAT, KIND_LUSTAT, false},
    {RU_DFC, RQ_RSHUTD, KIND_RSHUTD, true}, {RU_DFC, RQ_SHUTC, KIND_SHUTC, true},
    {RU_DFC, RQ_SHUTD, KIND_SHUTD, true},   {RU_DFC, RQ_SIGNAL, KIND_SIGNAL, true},
};

struct NS_HEADER {
  BYTE bCode;
  WORD wKind;
};
// Matched on the third RU byte, after the first two have been found equal to NS_HEADER_0 and
// NS_HEADER_1.
const NS_HEADER NS_HEADERS[] = {{NS_NOTIFY, KIND_NOTIFY}, {NS_81, KIND_NS_81}, {NS_83, KIND_NS_83}};

// RH byte 0 AND 0x68 of the decoding.
constexpr BYTE FMD_PLAIN = 0x00;
constexpr BYTE FMD_FORMATTED = RH0_FORMAT;
// DFC and SC requests must carry the format bit. Without it they match no case in DecodeRequest
// and are refused with SENSE_FORMAT_INDICATOR.
constexpr BYTE DFC_FORMATTED = BYTE(RU_DFC) | BYTE(RH0_FORMAT);
constexpr BYTE SC_FORMATTED = BYTE(RU_SC) | BYTE(RH0_FORMAT);

// The only-in-chain FMD request that begins a new chain.
constexpr BYTE RH0_REQUEST_CHAIN_MASK = RH0_RESPONSE | RH0_CATEGORY | RH0_BEGIN_CHAIN | RH0_END_CHAIN;

// Decoding's unknown code: it reaches its category's handler with no kind.
constexpr WORD KIND_UNKNOWN_CODE = HS_KIND_NONE;

}  // namespace

// Decodes a request or notes a response, then routes by RH category: SC goes to ReceiveSc, FMD and
// DFC go to CheckSscpRequest or ReceiveFmd depending on the origin address. The kind from decoding
// is ORed with the handler's disposition, so an accepted BIND returns KIND_BIND |
// HS_CALLER_ANSWERS.
WORD HALF_SESSION::Receive(SNA_PIU* pPiu) {
  // Too short for its headers: nothing can be answered.
  if (pPiu == nullptr || pPiu->GetLength() < TH_LENGTH) return HS_ANSWERED_NEGATIVE | HS_KIND_NONE;
  BYTE bTh0 = pPiu->GetTH(0);
  // A later segment (no RH) reports itself through the header of its first one.
  if (!(bTh0 & TH0_FIRST_SEGMENT)) {
    // Only the segment flags are replaced. The addresses, sequence number and RH saved from the
    // first segment stay as they were for the response.
    if (m_pCurrent) m_pCurrent[0] = bTh0;
    if (m_dwFlags & HS_SHUTDOWN_PENDING) CompleteShutdown(bTh0 & TH0_LAST_SEGMENT);
    return m_wLastResult;
  }
  if (pPiu->GetLength() < PIU_HEADER_LENGTH) return HS_ANSWERED_NEGATIVE | HS_KIND_NONE;
  BYTE bRh0 = pPiu->GetRH(0);
  BYTE bRu0 = 0;
  pPiu->GetRU(&bRu0, 0);
  bool bRequest = !(bRh0 & RH0_RESPONSE);
  bool bSscp = pPiu->GetTH(TH_OAF) == SSCP_ADDRESS;
  WORD wResult = 0;
  if (bRequest) {
    // The flag and the saved header must be set up before decoding, because DecodeRequest may
    // already answer and the answer belongs to this request.
    m_dwFlags &= ~HS_ANSWERED;
    m_pCurrent = bSscp ? m_abSscpHeader : m_abLuLuHeader;
    // A PIU without an RU has only 9 bytes. Clearing all 10 first keeps the RU byte of an earlier
    // request from staying behind.
    memset(m_pCurrent, 0, HS_HEADER_LENGTH);
    pPiu->GetImage(m_pCurrent, HS_HEADER_LENGTH);
    wResult = DecodeRequest(pPiu);
    // The negative response has gone out already, so the category handlers must not see this
    // request and answer it again.
    if (wResult == (HS_ANSWERED_NEGATIVE | HS_KIND_NONE)) return wResult;
  } else {
    // Reopens the gate that ClearCanSignal closes.
    if (bRu0 == RQ_SIGNAL) m_dwSignalAllowed = 1;
    if (bRh0 & RH0_SENSE_INCLUDED) TraceRu(0, pPiu);
    // While this flag is up, ReceiveFmd refuses normal-flow requests from the host.
    m_dwFlags &= ~HS_AWAIT_RESPONSE;
  }

  BYTE bCategory = bRh0 & RH0_CATEGORY;
  bool bFmdPath = bCategory == RU_FMD;
  if (bCategory == RU_DFC) {
    // The flag is only raised here. The SHUTC is attempted at the end of this method, after
    // ReceiveFmd has had its turn to answer the SHUTD.
    if ((bTh0 & TH0_EXPEDITED) && bRu0 == RQ_SHUTD) m_dwFlags |= HS_SHUTDOWN_PENDING;
    if (pPiu->GetRH(1) & RH1_EXCEPTION) {
      SendNegativeResponse(SENSE_EXCEPTION_NOT_ALLOWED);
      wResult = HS_ANSWERED_NEGATIVE | HS_KIND_NONE;
    } else {
      bFmdPath = true;
    }
  }
  if (bFmdPath) {
    if (bSscp) {
      if (bRequest) wResult |= CheckSscpRequest(pPiu);
    } else {
      // A chain refused earlier may still be open. An only-in-chain FMD request starts a new
      // chain, so the old one is closed first. Anything else counts as part of the discarded
      // chain, and ORing in 0x0FF overwrites its kind with HS_KIND_NONE whatever it was.
      if (wResult != 0 && m_receiveChain.GetState() == CHAIN_REFUSED) {
        if ((bRh0 & RH0_REQUEST_CHAIN_MASK) == (RH0_BEGIN_CHAIN | RH0_END_CHAIN))
          CloseBrokenChain(pPiu);
        else
          wResult |= HS_KIND_NONE;
      }
      wResult |= ReceiveFmd(pPiu);
    }
  } else if (bCategory == RU_SC) {
    wResult |= ReceiveSc(pPiu);
  }
  // Kept for the later segments, which have no RH to classify them by.
  m_wLastResult = wResult;
  if (m_dwFlags & HS_SHUTDOWN_PENDING) CompleteShutdown(bTh0 & TH0_LAST_SEGMENT);
  return wResult;
}

// Runs ReceiveFmd on a made-up last element: a copy of the new request with begin-chain removed,
// end-chain kept, RH byte 2 cleared so that it carries no bracket or direction bits, and the RU
// cut off. The caller's PIU is left unchanged for its own pass afterwards. If no copy can be had,
// the chain stays open.
void HALF_SESSION::CloseBrokenChain(SNA_PIU* pPiu) {
  SNA_PIU* pEnd = Copy(pPiu);
  if (pEnd == nullptr) return;
  pEnd->SetTH(TH0_WHOLE_NORMAL, 0);
  pEnd->SetRH(pEnd->GetRH(0) & ~RH0_BEGIN_CHAIN, 0);
  pEnd->SetRH(0, 2);
  pEnd->Truncate(PIU_HEADER_LENGTH);
  ReceiveFmd(pEnd);
  delete pEnd;
}

// Finds the kind first and checks the flow second. Any sense found on the way is answered in one
// place at the end, so a caller that gets HS_ANSWERED_NEGATIVE | HS_KIND_NONE must not answer
// again.
WORD HALF_SESSION::DecodeRequest(SNA_PIU* pPiu) {
  BYTE bRh0 = pPiu->GetRH(0);
  bool bSscp = pPiu->GetTH(TH_OAF) == SSCP_ADDRESS;
  LONG lRu = pPiu->GetRULength();
  DWORD dwSense = 0;
  WORD wKind = 0;
  m_bCode = 0;
  switch (bRh0 & (RH0_CATEGORY | RH0_FORMAT)) {
    case FMD_PLAIN:
      wKind = bSscp ? KIND_SSCP_LU_FMD : KIND_LU_LU_FMD;
      break;
    case FMD_FORMATTED: {
      // On the LU-LU session with a nonzero destination address, formatted FMD is plain session
      // data. Otherwise the RU must begin with one of the three-byte headers in NS_HEADERS.
      if (!bSscp && pPiu->GetTH(TH_DAF) != 0) {
        wKind = KIND_LU_LU_FMD;
        break;
      }
      BYTE ab[3] = {};
      if (lRu < 3 || !pPiu->GetRU(&ab[0], 0) || !pPiu->GetRU(&ab[1], 1) || !pPiu->GetRU(&ab[2], 2)) {
        dwSense = SENSE_FUNCTION_NOT_SUPPORTED;
        break;
      }
      // Assumed wrong until a header matches, which sets the sense back to 0.
      dwSense = SENSE_FORMAT_INDICATOR;
      if (ab[0] == NS_HEADER_0 && ab[1] == NS_HEADER_1)
        for (const NS_HEADER& h : NS_HEADERS)
          if (h.bCode == ab[2]) {
            wKind = h.wKind;
            dwSense = 0;
          }
      break;
    }
    case DFC_FORMATTED:
    case SC_FORMATTED: {
      // With sense included, four sense bytes come before the request code, so the code is at RU
      // offset 4 and not 0.
      DWORD dwAt = (bRh0 & RH0_SENSE_INCLUDED) ? 4 : 0;
      // Stored in the member because ReceiveSc switches on it later.
      if (!pPiu->GetRU(&m_bCode, dwAt)) {
        dwSense = SENSE_FUNCTION_NOT_SUPPORTED;
        break;
      }
      wKind = KIND_UNKNOWN_CODE;
      for (const REQUEST_CODE& c : REQUEST_CODES)
        if (c.bCategory == (bRh0 & RH0_CATEGORY) && c.bCode == m_bCode) wKind = c.wKind;
      break;
    }
    default:
      dwSense = SENSE_FORMAT_INDICATOR;
      break;
  }
  if (dwSense == 0) {
    bool bExpedited = pPiu->GetTH(0) & TH0_EXPEDITED;
    bool bWantExpedited = false;
    bool bKnown = wKind != KIND_UNKNOWN_CODE;
    // FMD and NS kinds have no row in the table, so bWantExpedited stays false and they are
    // refused on the expedited flow.
    for (const REQUEST_CODE& c : REQUEST_CODES)
      if (c.wKind == wKind) bWantExpedited = c.bExpedited;
    // An unknown code on the normal flow returns 0x0FF, which Receive tells apart from the refusal
    // value 0x3FF.
    if (!bKnown) {
      if (bExpedited) dwSense = SENSE_FUNCTION_NOT_SUPPORTED;
    } else if (bExpedited != bWantExpedited) {
      dwSense = (wKind == KIND_ACTLU || wKind == KIND_DACTLU) ? SENSE_INCORRECT_CATEGORY : SENSE_FUNCTION_NOT_SUPPORTED;
    }
  }
  if (dwSense != 0) {
    SendNegativeResponse(dwSense);
    return HS_ANSWERED_NEGATIVE | HS_KIND_NONE;
  }
  return wKind;
}

// Moves the session between inactive, active and bound, and returns a disposition without a kind.
// BIND leaves the state at HS_ACTIVE, since its answer is left to the caller.
WORD HALF_SESSION::ReceiveSc(SNA_PIU* pPiu) {
  bool bFromSscp = pPiu->GetTH(TH_OAF) == SSCP_ADDRESS;
  if (pPiu->GetRH(0) & RH0_RESPONSE) {
    BYTE bRu0 = 0;
    pPiu->GetRU(&bRu0, 0);
    // The host has answered an UNBIND sent by the LU: the session drops back to active, and the
    // flags of the old session go with it.
    if (bRu0 == RQ_UNBIND && m_dwSessionState == HS_BOUND) {
      m_dwDataTraffic = HS_TRAFFIC_RESET;
      m_dwSessionState = HS_ACTIVE;
      m_dwFlags &= ~HS_SESSION_FLAGS;
    }
    return HS_NOTHING_TO_ANSWER;
  }
  DWORD dwSense = 0;
  switch (m_bCode) {
    case RQ_ACTLU: {
      BYTE bType = 0, bProfile = 0;
      pPiu->GetRU(&bType, 1);
      pPiu->GetRU(&bProfile, 2);
      if (bProfile != 0x01 && bProfile != 0x61) {
        dwSense = SENSE_FUNCTION_NOT_SUPPORTED;
        break;
      }
      if (bType != 1 && bType != 2) bType = 1;
      // Type 2 on an active LU keeps the session and machines as they are and is answered as type
      // 2. On an inactive LU there is nothing to keep, so everything is reset and the response
      // says type 1.
      if (bType == 1 || m_dwSessionState == HS_INACTIVE) {
        m_dwDataTraffic = HS_TRAFFIC_RESET;
        m_dwSessionState = HS_ACTIVE;
        ResetMachines();
        bType = 1;
      }
      BYTE ab[] = {RQ_ACTLU, bType, 0x01, 0x00, 0x85, 0x00, 0x00, 0x00,
                   0x0C,     0x06,  0x03, 0x00, 0x01, 0x00, 0x00, 0x00};
      static_assert(sizeof(ab) == 16);
      SendPositiveResponseData(ab, m_parameters.dwShortResponse ? 3 : sizeof(ab));
      return HS_ANSWERED_POSITIVE;
    }
    case RQ_DACTLU:
      if (m_dwSessionState == HS_INACTIVE) {
        dwSense = SENSE_LU_NOT_ACTIVE;
        break;
      }
      SendPositiveResponse();
      m_dwDataTraffic = HS_TRAFFIC_RESET;
      m_dwSessionState = HS_INACTIVE;
      m_dwFlags &= ~HS_SESSION_FLAGS;
      return HS_ANSWERED_POSITIVE;
    case RQ_BIND: {
      if (bFromSscp) {
        dwSense = SENSE_FUNCTION_NOT_SUPPORTED;
        break;
      }
      if (m_dwSessionState != HS_ACTIVE) {
        dwSense = m_dwSessionState == HS_BOUND ? SENSE_SESSION_LIMIT : SENSE_LU_NOT_ACTIVE;
        break;
      }
      BYTE abRu[16] = {};
      // Counts the bytes really present, up to 16, so that CheckBind knows how much of the
      // zero-filled buffer came from the host.
      DWORD n = 0;
      while (n < sizeof(abRu) && pPiu->GetRU(&abRu[n], n)) ++n;
      dwSense = CheckBind(abRu, n);
      if (dwSense) break;
      if (abRu[BIND_PRIMARY_PROTOCOLS] & 0x10)
        m_dwFlags |= HS_EXCEPTION_ONLY;
      else
        m_dwFlags &= ~HS_EXCEPTION_ONLY;
      // HS_EXCEPTION_ONLY is left out of this mask because it has just been set from the BIND.
      m_dwFlags &= ~(HS_SHUTDOWN_PENDING | HS_ANSWERED | HS_RESPONSE_OWED | HS_AWAIT_RESPONSE);
      return HS_CALLER_ANSWERS;
    }
    case RQ_UNBIND:
      if (m_dwSessionState != HS_BOUND) {
        dwSense = SENSE_LU_NOT_ACTIVE;
        break;
      }
      SendPositiveResponse();
      m_dwDataTraffic = HS_TRAFFIC_RESET;
      m_dwSessionState = HS_ACTIVE;
      m_dwFlags &= ~HS_SESSION_FLAGS;
      return HS_ANSWERED_POSITIVE;
    case RQ_SDT:
      if (bFromSscp) {
        dwSense = SENSE_FUNCTION_NOT_SUPPORTED;
      } else if (m_dwSessionState != HS_BOUND) {
        dwSense = SENSE_NO_SESSION;
      } else if (m_dwDataTraffic == HS_TRAFFIC_ACTIVE) {
        dwSense = SENSE_IMMEDIATE_MODE;
      } else {
        // Both counters are raised before use, so the next normal-flow request on either session
        // carries number 1.
        m_wSscpSequence = m_wLuLuSequence = 0;
        ResetMachines();
        SendPositiveResponse();
        m_dwDataTraffic = HS_TRAFFIC_ACTIVE;
        return HS_ANSWERED_POSITIVE;
      }
      break;
    case RQ_CLEAR:
      if (bFromSscp) {
        dwSense = SENSE_FUNCTION_NOT_SUPPORTED;
      } else if (m_dwSessionState != HS_BOUND) {
        dwSense = SENSE_NO_SESSION;
      } else {
        m_wSscpSequence = m_wLuLuSequence = 0;
        ResetMachines();
        SendPositiveResponse();
        m_dwDataTraffic = HS_TRAFFIC_CLEARED;
        // Left set, either flag would make ReceiveFmd refuse the first request after the next SDT
        // with SENSE_IMMEDIATE_MODE.
        m_dwFlags &= ~(HS_RESPONSE_OWED | HS_AWAIT_RESPONSE);
        m_dwFlags |= HS_ANSWERED;
        return HS_ANSWERED_POSITIVE;
      }
      break;
    default:
      return HS_CALLER_ANSWERS;
  }
  SendNegativeResponse(dwSense);
  return HS_ANSWERED_NEGATIVE;
}

// Checks the LU-LU flow for FMD and DFC. Expedited units are dealt with first and bypass the three
// machines, which follow the normal flow only.
WORD HALF_SESSION::ReceiveFmd(SNA_PIU* pPiu) {
  if (m_dwSessionState != HS_BOUND || m_dwDataTraffic != HS_TRAFFIC_ACTIVE) {
    SendNegativeResponse(m_dwSessionState != HS_BOUND ? SENSE_NO_SESSION : SENSE_DATA_TRAFFIC_RESET);
    return HS_ANSWERED_NEGATIVE;
  }
  bool bRequest = !(pPiu->GetRH(0) & RH0_RESPONSE);
  if (pPiu->GetTH(0) & TH0_EXPEDITED) {
    if (!bRequest) return HS_NOTHING_TO_ANSWER;
    SendPositiveResponse();
    return HS_ANSWERED_POSITIVE;
  }
  DFC_UNIT u = UnitOf(pPiu);
  if (!bRequest) {
    // A negative response that arrives while the LU is still sending its chain is copied and held;
    // SendData applies it once the chain has ended. A newer one replaces the one held.
    if (m_sendChain.GetState() == CHAIN_BETWEEN) {
      m_bracket.CheckResponse(u);
    } else if (u.Negative()) {
      delete m_pPendingReceivedNegative;
      m_pPendingReceivedNegative = Copy(pPiu);
    }
    return HS_NOTHING_TO_ANSWER;
  }

  WORD wDisposition;
  bool bPassed = false;
  // Refused before any machine runs, so their states do not move for this request.
  if (m_dwFlags & (HS_RESPONSE_OWED | HS_AWAIT_RESPONSE)) {
    SendNegativeResponse(SENSE_IMMEDIATE_MODE);
    wDisposition = HS_ANSWERED_NEGATIVE;
  } else {
    // All three machines see the request even when the first objects, which keeps them in step. If
    // several object, direction is reported before chain, and chain before bracket.
    WORD wHdx = m_hdx.CheckReceive(u);
    WORD wChain = m_receiveChain.Check(u);
    WORD wBracket = m_bracket.CheckReceive(u);
    if (m_pPendingSentNegative) {
      // The rest of a refused chain is absorbed until the chain ends.
      if (m_receiveChain.GetState() == CHAIN_BETWEEN) {
        SNA_PIU* p = m_pPendingSentNegative;
        m_pPendingSentNegative = nullptr;
        // The refusal's effect on the bracket was put off until the chain ended, and is applied
        // now.
        m_bracket.CheckSendResponse(UnitOf(p));
        delete p;
      }
      // Absorbed FMD elements get no response here; the positive disposition just tells the caller
      // not to answer. A DFC request, such as a CANCEL, still gets its own response.
      if (u.Dfc()) SendPositiveResponse();
      wDisposition = HS_ANSWERED_POSITIVE;
    } else if (wHdx | wChain | wBracket) {
      SendNegativeResponse(wHdx ? wHdx : wChain ? wChain : wBracket);
      wDisposition = HS_ANSWERED_NEGATIVE;
    } else if (u.Is(RQ_BID)) {
      bPassed = true;
      wDisposition = HS_CALLER_ANSWERS;
    } else if (u.Dfc()) {
      if (u.bRh0 & RH0_SENSE_INCLUDED)
        SendPositiveResponseData(nullptr, 0);
      else
        SendPositiveResponse();
      wDisposition = HS_ANSWERED_POSITIVE;
    } else {
      bPassed = true;
      // Only the last element of a chain that wants a definite response creates the debt. Until it
      // is settled, further normal-flow requests are refused.
      if (u.Ec() && !u.Eri()) m_dwFlags |= HS_RESPONSE_OWED;
      wDisposition = HS_CALLER_ANSWERS;
    }
  }
  // An exception-only request gets an isolated pacing response; one that was refused carries
  // the indicator back in its negative response.
  if ((u.bRh1 & RH1_PACING) && (u.Fmd() || (u.Is(RQ_BID) && bPassed)) && m_parameters.dwPacingAnswered &&
      u.Eri() && !(m_dwFlags & HS_ANSWERED)) {
    // Byte 7 of the saved header is RH byte 1. With the bit cleared there, a later response built
    // from this header does not repeat the pacing indicator.
    if (m_pCurrent) m_pCurrent[TH_LENGTH + 1] &= ~RH1_PACING;
    SendPacingResponse();
  }
  return wDisposition;
}

// Accepts only unformatted, only-in-chain requests that want a definite response and carry no
// pacing, bracket, code selection or padding bits. The first failing test picks the sense: a
// request both paced and exception-only gets SENSE_FUNCTION_NOT_SUPPORTED.
WORD HALF_SESSION::CheckSscpRequest(SNA_PIU* pPiu) {
  DWORD dwSense = 0;
  BYTE bRh0 = pPiu->GetRH(0), bRh1 = pPiu->GetRH(1), bRh2 = pPiu->GetRH(2);
  if (m_dwSessionState == HS_INACTIVE)
    dwSense = SENSE_NO_SESSION;
  else if ((bRh0 & RH0_CATEGORY) == RU_DFC || (bRh1 & RH1_PACING))
    dwSense = SENSE_FUNCTION_NOT_SUPPORTED;
  else if ((bRh0 & (RH0_FORMAT | RH0_BEGIN_CHAIN | RH0_END_CHAIN)) != (RH0_BEGIN_CHAIN | RH0_END_CHAIN) ||
           (bRh2 & (RH2_BEGIN_BRACKET | RH2_END_BRACKET | RH2_CODE_SELECTION | RH2_PADDED_DATA)))
    dwSense = SENSE_CATEGORY_NOT_SUPPORTED;
  else if (bRh1 & RH1_EXCEPTION)
    dwSense = SENSE_EXCEPTION_NOT_ALLOWED;
  if (dwSense == 0) return HS_CALLER_ANSWERS;
  SendNegativeResponse(dwSense);
  return HS_ANSWERED_NEGATIVE;
}

}  // namespace sna
