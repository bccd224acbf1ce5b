/*
 * Runs a printer LU as a queue drained by an idle task. Receive stores each PIU, PollTask takes
 * one a pass unless m_dwPrintWait is 1, and ProcessRequest lets the half-session classify it
 * before acting on its kind. BIND has to come before data, since it creates the handler that
 * prints, and SDT then lets data through. When the printer is too busy to start a job,
 * m_dwStartPending stays set until OpenPrintReady succeeds, and the pacing window from the BIND
 * decides whether the PIU is held or refused.
 */
#include "prt_lu_session.h"

#include <cstring>
#include <new>

#include "../engine/frontend.h"
#include "../display/screen.h"
#include "../print/scs.h"
#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"

const BYTE prtlu::kLustatRefused[4] = {0x08, 0x2B, 0x00, 0x00};
const BYTE prtlu::kLustatReady[4] = {0x00, 0x01, 0x00, 0x00};

namespace {
constexpr DWORD kBindPacing = 9, kBindLuType = 14;
constexpr BYTE kSegmentFirst = 0x08, kSegmentLast = 0x04;
constexpr DWORD kDisposition = 0xFF00;
}  // namespace

PRT_LU_SESSION::PRT_LU_SESSION() = default;

PRT_LU_SESSION::~PRT_LU_SESSION() {
  // The idle entry carries this object's address, so it goes first; a later pass would otherwise
  // call PollTask on a deleted session.
  if (m_pPollEntry) DispatcherRemove(m_pPollEntry);
  m_pPollEntry = nullptr;
  m_queue.DeleteAll();
  m_printer.Close();
  delete m_pHeld;
  DeleteHandler();
}

WORD PRT_LU_SESSION::Open(LU_OPEN_BLOCK block) {
  OpenBase(block);
  m_components.pPrinter = &m_printer;
  m_dwStartPending = m_dwJobOpen = 0;
  InitHalfSession(block, 0);
  m_oia.Init(this);
  m_oia.SetReadiness(oia::kReady);
  m_oia.SetPrinterStatus(oia::kPrinterReady);
  m_printer.Open(m_components, &m_descriptor, m_dwFrontEnd);
  SetOpenFrameLimit();
  m_queue.DeleteAll();
  // A failed code page load returns before the idle task is added, so this path leaves no polling
  // behind.
  if (LoadCodePage(m_hModule) != 0) return 1;
  ShowText(lus::kTextOpened);
  LoadStatusPrefix();
  if ((block.dwActivation & 0xFF) == 1) SetActive();
  m_pPollEntry = DispatcherAddIdle(&PRT_LU_SESSION::PollTask, reinterpret_cast<DWORD>(this), 0);
  return 0;
}

void PRT_LU_SESSION::Receive(SNA_PIU* pPiu) {
  if (!m_queue.PushBack(pPiu)) delete pPiu;
}

DWORD PRT_LU_SESSION::PrintDone() {
  m_dwPrintWait = 0;
  return 0;
}

void PRT_LU_SESSION::PollTask(DWORD dwSession, DWORD) {
  auto* p = reinterpret_cast<PRT_LU_SESSION*>(dwSession);
  if (p->m_dwPrintWait != 1) p->ProcessQueued();
}

void PRT_LU_SESSION::ProcessQueued() {
  if (SNA_PIU* p = m_queue.Pop()) ProcessRequest(p);
}

void PRT_LU_SESSION::ProcessRequest(SNA_PIU* pPiu) {
  const WORD r = m_halfSession.Receive(pPiu);
  if (r == sna::HS_NOTHING_TO_ANSWER) {
    ResponseArrived();
    delete pPiu;
    return;
  }
  STEP step = kGoOn;
  // While a start is pending the half-session still sees each request, but nothing below acts on
  // it and the PIU is just deleted.
  if ((r & kDisposition) != sna::HS_ANSWERED_NEGATIVE && !m_dwStartPending) {
    switch (r & sna::HS_KIND_MASK) {
      case sna::KIND_LU_LU_FMD:
        step = DataRequest(pPiu);
        break;
      case sna::KIND_SSCP_LU_FMD:
        if (m_dwState == LU_STATE_UNBOUND) {
          SetState(LU_STATE_ACTIVE);
          m_oia.SetOwner(oia::kOwnerSscp);
        }
        m_halfSession.SendPositiveResponse();
        break;
      case sna::KIND_ACTLU:
        SendNotifyAfterActlu(pPiu);
        SetActive();
        break;
      case sna::KIND_BIND:
        step = Bind(pPiu);
        break;
      case sna::KIND_DACTLU:
        Deactivated();
        break;
      case sna::KIND_UNBIND:
        Unbound();
        break;
      case sna::KIND_BID:
        if ((r & kDisposition) == sna::HS_CALLER_ANSWERS) m_halfSession.SendPositiveResponse();
        break;
      case sna::KIND_SDT:
        DataTrafficStarted();
        break;
      default:
        break;
    }
  }
  // kStop means the PIU was consumed or is in m_pHeld, so deleting it here would leave a dangling
  // pointer.
  if (step == kGoOn) delete pPiu;
}

// ---- Jobs ----

PRT_LU_SESSION::STEP PRT_LU_SESSION::JobStart(SNA_PIU* pPiu) {
  switch (m_printer.StartJob()) {
    case prtlu::kStarted:
      ArmEndPrintTimer();
      m_oia.SetPrinterStatus(oia::kPrinterPrinting);
      m_dwJobOpen = 1;
      return kGoOn;
    case prtlu::kRefused:
      m_halfSession.SendNegativeResponseTo(pPiu, prtlu::kSenseJobRefused);
      SendLustat(prtlu::kLustatRefused);
      return kStop;
    case prtlu::kBusy:
      // Without a pacing window, withholding a pacing response cannot slow the host, so the
      // request is refused and the time noted. With a window the PIU is kept unanswered and the
      // queue stops.
      if (m_ucPacingWindow == 0) {
        m_halfSession.SendNegativeResponseTo(pPiu, prtlu::kSenseBusy);
        m_dwBusyTime = NowSeconds();
      } else {
        m_pHeld = pPiu;
        m_dwPrintWait = 1;
      }
      m_dwStartPending = 1;
      return kStop;
    default:
      return kGoOn;
  }
}

// The job ends with its bracket: the bracket is over and its last chain complete.
void PRT_LU_SESSION::EndJobAtBracketEnd() {
  if (EndsPrintAtUnbind()) return;
  // The job ends only with no bracket open, the last segment seen and no chain in progress. Ending
  // earlier would cut off segments still to come.
  if (m_halfSession.GetBracketState() != 0 || !(m_halfSession.GetSegmentFlags() & kSegmentLast) ||
      m_halfSession.GetReceiveChainState() != 0)
    return;
  if (m_dwJobOpen) {
    m_printer.EndJob();
    m_dwJobOpen = 0;
    m_descriptor.ucEndPrintTimer = 0;
  }
  m_oia.SetPrinterStatus(oia::kPrinterReady);
}

void PRT_LU_SESSION::HandOver(SNA_PIU* pPiu) {
  if (m_components.pHandler) {
    m_components.pHandler->Process(pPiu);
  } else {
    m_halfSession.SendNegativeResponse(sna::SENSE_FUNCTION_NOT_SUPPORTED);
  }
}

PRT_LU_SESSION::STEP PRT_LU_SESSION::DataRequest(SNA_PIU* pPiu) {
  if (m_dwState != LU_STATE_BOUND) {
    m_halfSession.SendPositiveResponse();
    return kGoOn;
  }
  // Only the first segment of the request that begins the bracket starts a job. When printing ends
  // at UNBIND, Bind has already started it.
  if (!EndsPrintAtUnbind() && pPiu->TestRH(sna::RH2_BEGIN_BRACKET, 2) &&
      (m_halfSession.GetSegmentFlags() & kSegmentFirst)) {
    if (JobStart(pPiu) == kStop) return kStop;
  }
  // This comes after JobStart: a held request must not release more data from the host until
  // OpenPrintReady has started its job.
  if (pPiu->TestRH(sna::RH1_PACING, 1) && pPiu->TestRH(sna::RH1_EXCEPTION, 1)) m_halfSession.SendPacingResponse();
  HandOver(pPiu);
  EndJobAtBracketEnd();
  return kGoOn;
}

DWORD PRT_LU_SESSION::OpenPrintReady() {
  if (!m_dwStartPending) return 1;
  if (m_ucPacingWindow == 0) {
    // A busy answer at second 100 gives a difference of 9 at second 109 and returns 1; at 110 the
    // LUSTAT goes out. No job starts here; that is left to the next request that reaches JobStart.
    if (NowSeconds() - m_dwBusyTime < prtlu::kBusyRetrySeconds) return 1;
    SendLustat(prtlu::kLustatReady);
    m_dwStartPending = 0;
    return 0;
  }
  if (m_printer.StartJob() != prtlu::kStarted) {
    // Still busy: the held request and the queue stay where they are.
    m_dwPrintWait = 1;
    return 1;
  }
  m_oia.SetPrinterStatus(oia::kPrinterPrinting);
  m_dwJobOpen = 1;
  m_dwStartPending = 0;
  m_dwPrintWait = 0;
  if (SNA_PIU* pHeld = m_pHeld) {
    m_pHeld = nullptr;
    // Zero category bits mark data, which still needs its turn with the handler. Otherwise the
    // held PIU is a BIND, which Bind had carried out except for the positive response.
    if (pHeld->TestRH(sna::RH0_CATEGORY, 0) == 0) {
      if (pHeld->TestRH(sna::RH1_PACING, 1)) m_halfSession.SendPacingResponse();
      HandOver(pHeld);
      EndJobAtBracketEnd();
    } else {
      m_halfSession.SendPositiveResponse();
    }
    delete pHeld;
  }
  return 0;
}

void PRT_LU_SESSION::EndPrintTimeout() {
  switch (m_printer.StartJob()) {
    case prtlu::kStarted:
      ArmEndPrintTimer();
      m_oia.SetPrinterStatus(oia::kPrinterPrinting);
      m_dwJobOpen = 1;
      break;
    case prtlu::kRefused:
      SendLustat(prtlu::kLustatRefused);
      break;
    case prtlu::kBusy:
      if (m_ucPacingWindow == 0) {
        m_dwBusyTime = NowSeconds();
      } else {
        m_dwPrintWait = 1;
      }
      m_dwStartPending = 1;
      break;
    default:
      break;
  }
}

// ---- Session control ----

PRT_LU_SESSION::STEP PRT_LU_SESSION::Bind(SNA_PIU* pBind) {
  m_ucBindLuType = 0;
  pBind->GetRU(&m_ucBindLuType, kBindLuType);
  const bool custom = memcmp(m_descriptor.szCodePage, "CP001", 6) == 0 || memcmp(m_descriptor.szCodePage, "CP002", 6) == 0;
  if (m_ucBindLuType == prt::kLuType3270) {
    if (!Bind3270(pBind, custom)) return kGoOn;
  } else if (m_ucBindLuType != prt::kLuTypeScs) {
    m_oia.SetInputInhibit(oia::kInputProgCheck, lus::kInhibitBindLuType);
    const BYTE ru[] = {0x08, 0x35, 0x00, static_cast<BYTE>(kBindLuType), sna::RQ_BIND};
    m_halfSession.SendNegativeResponseData(ru, sizeof ru);
    return kGoOn;
  } else {
    m_printer.SetLuType(prt::kLuTypeScs);
    DeleteHandler();
    SCS* pScs = new (std::nothrow) SCS;
    if (pScs == nullptr) {
      m_halfSession.SendNegativeResponse(sna::SENSE_COMPONENT_BUSY);
      return kGoOn;
    }
    m_components.pHandler = pScs;
    pScs->Init(m_components, prt::kLuTypeScs, m_descriptor.ucSlot, custom ? 1 : m_descriptor.ucEndPrintOnUnbind);
    if (Node()) Node()->SetFrameSize(Node()->GetMaxFrameSize(), 1);
  }
  BYTE pacing = 0;
  pBind->GetRU(&pacing, kBindPacing);
  // The top bit is no part of the window: 0x85 gives 5, and 0x80 gives 0, which selects the path
  // without pacing. This must precede JobStart below, whose busy case reads the window.
  m_ucPacingWindow = pacing & 0x7F;
  ReportBindNames(pBind);
  // One job covers the whole session in this mode. On kStop no positive response is due yet: a
  // refusal has gone out, or OpenPrintReady will answer once the job starts.
  if (EndsPrintAtUnbind() && JobStart(pBind) == kStop) return kStop;
  m_halfSession.SendPositiveResponse();
  return kGoOn;
}

void PRT_LU_SESSION::DeleteHandler() {
  delete m_components.pHandler;
  m_components.pHandler = nullptr;
  delete m_components.pScreen;
  m_components.pScreen = nullptr;
}

// A job kept open across brackets ends here, since EndJobAtBracketEnd returns early for it.
void PRT_LU_SESSION::Unbound() {
  if (m_dwJobOpen) {
    m_printer.EndJob();
    m_dwJobOpen = 0;
  }
  m_descriptor.ucEndPrintTimer = 0;
  m_oia.SetPrinterStatus(oia::kPrinterReady);
  DeleteHandler();
  SetState(LU_STATE_UNBOUND);
  m_oia.SetOwner(oia::kOwnerNone);
}

void PRT_LU_SESSION::Deactivated() {
  FeEndPrintJob(m_dwFrontEnd);
  m_oia.SetOwner(oia::kOwnerNone);
  SetState(LU_STATE_INACTIVE);
}

// BIND alone does not set the bound state, so data that arrives before this point is acknowledged
// and dropped by DataRequest.
void PRT_LU_SESSION::DataTrafficStarted() {
  SetState(LU_STATE_BOUND);
  m_oia.SetOwner(oia::kOwnerLuLu);
}
