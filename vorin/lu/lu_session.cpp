// The LU session's life, state, close and unbind, its senders and the close intercept.
#include "lu_session.h"

#include <atomic>
#include <cstring>

#include "../engine/dispatcher.h"
#include "../engine/engine_state.h"
#include "../engine/frontend.h"
#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"

namespace {

// Indexed by the LU_STATE value, so the order must follow those constants.
const char* const kStateNames[] = {"active", "bound", "unbound", "inactive"};

// UNBIND type 0x0F (cleanup); the half-session fills in addresses and numbers.
const BYTE kUnbindCleanup[] = {0x2D, 0x00, 0x01, 0x00, 0x00, 0x01, 0x6B, 0x80, 0x00, 0x32, 0x0F};
// NOTIFY on the SSCP-LU session; byte 14 is the vector's status (1 at close, 3 after ACTLU).
const BYTE kNotify[] = {0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B, 0x80, 0x00, 0x81,
                        0x06, 0x20, 0x0C, 0x06, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};
constexpr size_t kNotifyStatus = 14;
constexpr BYTE kNotifyClosed = 0x01, kNotifyActivated = 0x03;
static_assert(sizeof kUnbindCleanup == 11 && sizeof kNotify == 20);

// Atomic so that sessions constructed on different threads still draw different numbers; 0 stays
// free because counting starts at 1.
std::atomic<ULONGLONG> g_qwNextGeneration{1};

// Gives a PIU the caller owns, or null when the new PIU is empty, so callers need a single test
// before sending.
SNA_PIU* NewPiu(const BYTE* p, DWORD n) {
  SNA_PIU* piu = new SNA_PIU(p, n);
  if (piu->IsEmpty()) {
    delete piu;
    return nullptr;
  }
  return piu;
}

}  // namespace

bool lus::LinkTakesCloseNotify(BYTE t) { return t == 0x20 || t == 0x23 || t == 0x24; }

LU_SESSION::LU_SESSION() : m_qwGeneration(g_qwNextGeneration++) {}

LU_SESSION::~LU_SESSION() {
  // A table from a custom file lives in a locked global block, one from the module in a resource.
  // LoadCodePage leaves at most one of the two handles set.
  if (m_hCodePageBlock) {
    GlobalUnlock(m_hCodePageBlock);
    GlobalFree(m_hCodePageBlock);
  } else if (m_hCodePageResource) {
    FreeResource(m_hCodePageResource);
  }
  m_pCodePage = nullptr;
}

void LU_SESSION::OpenBase(const LU_OPEN_BLOCK& block) {
  m_dwFrontEnd = block.dwFrontEnd;
  m_hModule = reinterpret_cast<HMODULE>(block.dwModule);
  m_pNode = reinterpret_cast<NODE_SERVICES*>(block.dwNode);
  // The copy lets the session change its own descriptor, as Poll and LoadCodePage do, without
  // touching the opener's.
  if (const auto* pDesc = reinterpret_cast<const LU_DESCRIPTOR*>(block.dwDescriptor)) m_descriptor = *pDesc;
  m_components = {};
  m_components.pNode = reinterpret_cast<SNA_NODE*>(block.dwNode);
  m_components.pLinkDriver = reinterpret_cast<LINK_DRIVER*>(block.dwLinkDriver);
  m_components.pSession = this;
  m_components.pOia = &m_oia;
  m_components.pHalfSession = &m_halfSession;
  m_dwState = m_dwPrevState = LU_STATE_INACTIVE;
  m_dwShortResponse = block.dwShortResponse;
  m_dwPrintWait = 0;
}

void LU_SESSION::InitHalfSession(const LU_OPEN_BLOCK& block, DWORD dwPacingAnswered) {
  // dwActivation packs two values: 0x0201 gives activation 1 and local address 2.
  const sna::HS_PARAMETERS parameters = {dwPacingAnswered,
                                         block.dwShortResponse,
                                         block.dwModule,
                                         block.dwFrontEnd,
                                         block.dwActivation & 0xFF,
                                         static_cast<BYTE>(block.dwActivation >> 8)};
  m_halfSession.Init(this, parameters);
}

void LU_SESSION::SetOpenFrameLimit() {
  if (m_pNode == nullptr) return;
  const BYTE t = m_pNode->GetLinkType();
  m_pNode->SetFrameSize(m_pNode->GetMaxFrameSize(), t == 0x21 || t == 0x28 || t == 0x50 || t == 0x51 ? 1 : 0);
}

bool LU_SESSION::LoadText(UINT uId, char* pszDest, int cchDest) {
  if (pszDest == nullptr || cchDest <= 0) return false;
  // Emptied first, so a text that cannot be loaded leaves a valid empty string for callers that
  // ignore the result, such as ShowText.
  pszDest[0] = 0;
  return LoadStringA(GetResourceModule(), uId, pszDest, cchDest) > 0;
}

HMODULE LU_SESSION::GetResourceModule() const { return TheEngine().hLanguage; }

void LU_SESSION::ShowText(UINT uId) {
  char text[lus::kTextLength];
  LoadText(uId, text, sizeof text);
  FeShowText(m_dwFrontEnd, text);
}

void LU_SESSION::LoadStatusPrefix() {
  LoadText(lus::kTextStatusPrefix, m_szStatus, sizeof m_szStatus);
  m_dwStatusPrefix = static_cast<DWORD>(strnlen(m_szStatus, sizeof m_szStatus - 1));
}

// The state name overwrites the previous one behind the prefix in m_szStatus, so LoadStatusPrefix
// must have run first. A long prefix cuts the name: with 75 characters, room is 79 - 75 = 4 and
// "inactive" shows as "inac".
void LU_SESSION::SetState(DWORD dwState) {
  m_dwPrevState = m_dwState;
  m_dwState = dwState;
  const char* name = dwState < 4 ? kStateNames[dwState] : "";
  size_t room = sizeof m_szStatus - 1 - m_dwStatusPrefix;
  size_t n = strnlen(name, room);
  memcpy(m_szStatus + m_dwStatusPrefix, name, n);
  m_szStatus[m_dwStatusPrefix + n] = 0;
  FeShowText(m_dwFrontEnd, m_szStatus);
}

void LU_SESSION::SetActive() {
  SetState(LU_STATE_ACTIVE);
  m_oia.SetOwner(oia::kOwnerSscp);
}

void LU_SESSION::ResetToInactive() {
  // Set directly instead of through SetState, so the front end gets no status line and the
  // previous state is forgotten too.
  m_dwState = m_dwPrevState = LU_STATE_INACTIVE;
  m_halfSession.Reset();
}

void LU_SESSION::SetCommStatus(WORD wCode) {
  if (wCode == 0xFFFF) {
    m_oia.SetCommCheck(oia::kCommNone, 0);
  } else {
    m_oia.SetCommCheck(oia::kCommCheck, wCode);
  }
}

void LU_SESSION::ReportLuAddress(BYTE ucAddress) { FeLuAssigned(m_dwFrontEnd, ucAddress); }

// ---- Senders ----

WORD LU_SESSION::Send(SNA_PIU* pPiu) {
  // The caller has given the PIU away, so without a node it is freed here.
  if (m_pNode == nullptr) {
    delete pPiu;
    return 1;
  }
  return m_pNode->SendToLink(pPiu);
}

void LU_SESSION::GetFrameLimits(DWORD* pdwSize, DWORD* pdwChaining) const {
  if (m_pNode) {
    m_pNode->GetFrameLimits(pdwSize, pdwChaining);
    return;
  }
  *pdwSize = 0;
  *pdwChaining = 0;
}

void LU_SESSION::TextLine(DWORD hFrontEnd, const char* pszLine) { FeShowText(hFrontEnd, pszLine); }

void LU_SESSION::SendLustat(const BYTE* pStatus) {
  // TH and RH as the half-session expects them; it fills in the rest.
  BYTE image[sna::PIU_HEADER_LENGTH + 5] = {0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4B, 0x80, 0x00, sna::RQ_LUSTAT};
  memcpy(image + sna::PIU_HEADER_LENGTH + 1, pStatus, 4);
  SNA_PIU* p = NewPiu(image, sizeof image);
  if (p) m_halfSession.SendControlRequest(p);
}

void LU_SESSION::SendUnbindCleanup() {
  // Only a bound session has anything to unbind. The pending count goes up only in short-response
  // mode, where ResponseArrived takes it down again and Close waits for it.
  if (m_dwState != LU_STATE_BOUND) return;
  if (SNA_PIU* p = NewPiu(kUnbindCleanup, sizeof kUnbindCleanup)) m_halfSession.SendControlRequest(p);
  if (m_dwShortResponse == 1) ++m_dwPendingResponses;
}

void LU_SESSION::SendNotifyAfterActlu(SNA_PIU* pActlu) {
  BYTE type = 0;
  pActlu->GetRU(&type, 1);
  if (!(m_dwShortResponse == 1 || type == 1) || m_pNode == nullptr || !lus::LinkTakesCloseNotify(m_pNode->GetLinkType()))
    return;
  BYTE image[sizeof kNotify];
  memcpy(image, kNotify, sizeof image);
  // This NOTIFY goes straight to the link instead of through the half-session, so its origin is
  // filled in here from the address the ACTLU was sent to.
  image[sna::TH_OAF] = pActlu->GetTH(sna::TH_DAF);
  image[kNotifyStatus] = kNotifyActivated;
  if (SNA_PIU* p = NewPiu(image, sizeof image)) m_pNode->SendToLink(p);
}

void LU_SESSION::ResponseArrived() {
  // The zero test keeps a response nobody counted from wrapping the unsigned counter, which would
  // hold Close for the full wait.
  if (m_dwShortResponse == 1 && m_dwPendingResponses != 0) --m_dwPendingResponses;
}

// ---- Close and unbind ----

void LU_SESSION::Close() {
  ShowText(lus::kTextClosed);
  m_oia.Reset();
  if (m_pNode == nullptr || !lus::LinkTakesCloseNotify(m_pNode->GetLinkType())) return;
  SendUnbindCleanup();
  if (m_dwState != LU_STATE_INACTIVE) {
    BYTE image[sizeof kNotify];
    memcpy(image, kNotify, sizeof image);
    image[kNotifyStatus] = kNotifyClosed;
    if (SNA_PIU* p = NewPiu(image, sizeof image)) m_halfSession.SendSscpData(p);
    if (m_dwShortResponse == 1) ++m_dwPendingResponses;
  }
  if (m_dwShortResponse != 1) return;
  const DWORD start = GetTickCount();
  // Closing a bound session adds two responses to wait for, the UNBIND's and the NOTIFY's; an
  // active one adds just the NOTIFY's. The unsigned difference survives the tick count's wrap:
  // from 0xFFFFFF00 to 0x00000100 is 0x200, or 512 ms.
  while (m_dwPendingResponses != 0 && GetTickCount() - start < lus::kCloseWaitMs) {
    DispatcherIdle();
    Sleep(1);
  }
}

void LU_SESSION::Unbind() {
  ShowText(lus::kTextClosed);
  m_oia.Reset();
  SendUnbindCleanup();
}

// ---- End-print time-out ----

DWORD LU_SESSION::NowSeconds() { return GetTickCount() / 1000; }

void LU_SESSION::ArmEndPrintTimer() {
  if (m_descriptor.dwEndPrintTimeout == 0) return;
  m_descriptor.ucEndPrintTimer = 1;
  m_dwLastActivity = NowSeconds();
}

void LU_SESSION::Poll(DWORD dwEvent) {
  // A received frame pushes the time-out back: with a time-out of 30, frames at 0 and 20 seconds
  // put the end at the first check from 50 on.
  if (dwEvent == LU_POLL_FRAME_RECEIVED) {
    m_dwLastActivity = NowSeconds();
    return;
  }
  if (dwEvent != LU_POLL_END_PRINT_CHECK || !m_descriptor.ucEndPrintTimer) return;
  const WORD elapsed = static_cast<WORD>(NowSeconds() - m_dwLastActivity);
  if (elapsed < static_cast<WORD>(m_descriptor.dwEndPrintTimeout)) return;
  FeEndPrintJobCode(m_dwFrontEnd, 2);
  // Cleared before EndPrintTimeout, so a timer armed inside that call stays armed.
  m_descriptor.ucEndPrintTimer = 0;
  EndPrintTimeout();
}

// ---- Close intercept ----

WORD LU_SESSION::CloseIntercept(WORD wOperation, DWORD dwWindow, WORD wMessage, WORD wParam) {
  // Start, query and stop form one cycle: CanClose is false between start and stop, and the
  // program learns of a close request by query or by a posted message.
  switch (wOperation) {
    case lus::kInterceptStart:
      // A second start is turned away with 8, so the first one's window and message stay in force.
      if (m_dwCloseIntercept) return lus::kInterceptNotActive;
      m_dwCloseIntercept = 1;
      m_dwCloseRequested = 0;
      if (dwWindow != 0) {
        m_dwInterceptWindow = dwWindow;
        m_dwInterceptMessage = wMessage;
        m_wInterceptParam = wParam;
      }
      return lus::kInterceptOk;
    case lus::kInterceptQuery:
      if (!m_dwCloseIntercept) return lus::kInterceptNotActive;
      if (m_dwCloseRequested) {
        // Reported once: the next query returns kInterceptOk until another request is signalled.
        m_dwCloseRequested = 0;
        return lus::kInterceptCloseRequested;
      }
      return lus::kInterceptOk;
    case lus::kInterceptStop:
      if (!m_dwCloseIntercept) return lus::kInterceptNotActive;
      m_dwCloseIntercept = m_dwCloseRequested = m_dwInterceptWindow = m_dwInterceptMessage = 0;
      m_wInterceptParam = 0;
      return lus::kInterceptOk;
    default:
      return lus::kInterceptOk;
  }
}

void LU_SESSION::SignalCloseRequest() {
  m_dwCloseRequested = 1;
  if (m_dwInterceptWindow)
    PostMessageA(reinterpret_cast<HWND>(m_dwInterceptWindow), m_dwInterceptMessage, m_wInterceptParam,
                 lus::kInterceptLParam);
}
