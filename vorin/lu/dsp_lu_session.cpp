/*
 * Routes each request of a display session to its handler and keeps the screen, keyboard, OIA and
 * session state in step with it. ProcessRequest gives a PIU to the half-session first, and the
 * result tells both what the request was and whether work is left to do here. The usual path is
 * ACTLU, which starts the logon, then BIND, which is checked and sets the sizes, then SDT, which
 * makes the session bound; only then does LU-LU data reach the data stream handler. Open has to
 * succeed first, since it wires up the components the handlers share.
 */
#include "dsp_lu_session.h"

#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"

namespace {
constexpr DWORD kBindLuType = 14, kBindQueries = 15, kBindCrypto = 26;
constexpr BYTE kQueriesAllowed = 0x80;
constexpr DWORD kDisposition = 0xFF00;
constexpr BYTE kBidRefused[5] = {0x08, 0x1B, 0x00, 0x00, sna::RQ_BID};
// An empty request that hands the direction to the host.
constexpr BYTE kDirectionToHost[sna::PIU_HEADER_LENGTH] = {sna::TH0_WHOLE_NORMAL, 0, 0, 0, 0, 0, 0x03, 0x90, 0x20};
}  // namespace

WORD DSP_LU_SESSION::Open(LU_OPEN_BLOCK block) {
  OpenBase(block);
  m_components.pScreen = &m_screen;
  m_components.pKeyboard = &m_keyboard;
  m_components.pHandler = &m_coh;
  m_components.pPrinter = &m_printer;
  InitHalfSession(block, 1);
  m_coh.Init(m_components, dsplu::kLuTypeDisplay, m_descriptor.ucSlot, 0);
  if (m_screen.Init(m_components, m_descriptor.ucModel, scr::kKindDisplay, m_descriptor.ucCountry,
                    reinterpret_cast<SCREEN_VIEW*>(block.dwUser)) != 0)
    return 1;
  m_oia.Init(this);
  m_keyboard.Init(m_components);
  m_printer.Open(m_components, &m_descriptor, m_dwFrontEnd);
  SetOpenFrameLimit();
  if (LoadCodePage(m_hModule) != 0) return 1;
  ShowText(lus::kTextOpened);
  LoadStatusPrefix();
  // Logon comes last because it needs what the steps above set up: the code page for ToHost and
  // the status prefix that SetState writes behind.
  if ((block.dwActivation & 0xFF) == 1) Logon();
  return 0;
}

void DSP_LU_SESSION::ProcessRequest(SNA_PIU* pPiu) {
  // Read before Receive, so the refusal below is decided by the bracket state the request met and
  // not by the one Receive leaves.
  const DWORD bracketBefore = m_halfSession.GetBracketState();
  const WORD r = m_halfSession.Receive(pPiu);
  if (r == sna::HS_NOTHING_TO_ANSWER) {
    ResponseArrived();
  } else if ((r & kDisposition) != sna::HS_ANSWERED_NEGATIVE) {
    switch (r & sna::HS_KIND_MASK) {
      case sna::KIND_LU_LU_FMD:
        if (m_dwState != LU_STATE_BOUND) {
          m_halfSession.SendPositiveResponse();
        } else if (bracketBefore == sna::BRACKET_BETWEEN && m_keyboard.IsInputPending()) {
          m_halfSession.SendNegativeResponse(sna::SENSE_RECEIVER_TRANSMIT);
        } else {
          LuLuData(pPiu);
        }
        break;
      case sna::KIND_SSCP_LU_FMD:
        SscpData(pPiu);
        break;
      case sna::KIND_ACTLU:
        SendNotifyAfterActlu(pPiu);
        Logon();
        break;
      case sna::KIND_BIND:
        Bind(pPiu);
        break;
      case sna::KIND_DACTLU:
        Deactivated();
        break;
      case sna::KIND_UNBIND:
        Unbound();
        break;
      case sna::KIND_BID:
        Bid(r);
        break;
      case sna::KIND_SDT:
        SetBound();
        break;
      case sna::KIND_SIGNAL:
        Signal();
        break;
      default:
        break;
    }
  }
  // Every branch ends here, so the handlers only borrow the PIU and must neither free it nor keep
  // the pointer.
  delete pPiu;
}

void DSP_LU_SESSION::LuLuData(SNA_PIU* pPiu) {
  if (m_halfSession.GetBracketState() != sna::BRACKET_BETWEEN) m_keyboard.SetStatus(kbd::kInputWait, 0);
  m_coh.Process(pPiu);
  // Asked after Process, because the data just handled may decide whether the LU can send.
  if (m_coh.CanSend()) m_keyboard.Unlock();
}

void DSP_LU_SESSION::SscpData(SNA_PIU* pPiu) {
  if (m_dwState == LU_STATE_BOUND || m_dwState == LU_STATE_INACTIVE) {
    m_halfSession.SendPositiveResponse();
    return;
  }
  if (m_dwState == LU_STATE_UNBOUND) SetActive();
  m_coh.ProcessText(pPiu);
}

void DSP_LU_SESSION::Bid(WORD wResult) {
  if ((wResult & kDisposition) != sna::HS_CALLER_ANSWERS) return;
  if (m_keyboard.IsInputPending()) {
    m_halfSession.SendNegativeResponseData(kBidRefused, sizeof kBidRefused);
    return;
  }
  m_halfSession.SendPositiveResponse();
  m_keyboard.SetStatus(kbd::kInputWait, 0);
}

void DSP_LU_SESSION::Signal() {
  if (!m_coh.CanSend()) return;
  if (m_halfSession.GetSendChainState() == sna::CHAIN_IN && !m_keyboard.IsInputPending()) return;
  m_keyboard.SetStatus(kbd::kInputWait, 0);
  SNA_PIU* p = new SNA_PIU(kDirectionToHost, sizeof kDirectionToHost);
  if (p->IsEmpty()) {
    delete p;
    return;
  }
  m_halfSession.SendData(p);
}

void DSP_LU_SESSION::Bind(SNA_PIU* pBind) {
  BYTE luType = 0, queries = 0, crypto = 0;
  pBind->GetRU(&luType, kBindLuType);
  // Checked before the BIND changes anything on the screen. The refusal carries 0x0835 and the
  // position of the bad byte, here 00 0E for byte 14.
  if (luType != m_descriptor.ucLuType) {
    m_oia.SetInputInhibit(oia::kInputProgCheck, lus::kInhibitBindLuType);
    const BYTE ru[] = {0x08, 0x35, 0x00, static_cast<BYTE>(kBindLuType), sna::RQ_BIND};
    m_halfSession.SendNegativeResponseData(ru, sizeof ru);
    return;
  }
  pBind->GetRU(&queries, kBindQueries);
  m_screen.SetQueryAllowed((queries & kQueriesAllowed) ? 1 : 0);
  pBind->GetRU(&crypto, kBindCrypto);
  if (crypto != 0) m_oia.SetInputInhibit(oia::kInputProgCheck, dsplu::kInhibitBindCrypto);
  // A refusal has already been sent by then, so sizes and names stay untouched; on success the
  // positive response goes out before they are set. The state turns bound only at SDT.
  if (CheckBindProfiles(pBind, true) != 0) return;
  SetScreenSizes(pBind);
  SetRuSizes(pBind);
  ReportBindNames(pBind);
}

void DSP_LU_SESSION::Deactivated() {
  m_screen.SetDefaultSizeValue(dsplu::kDefaultSize);
  m_screen.SetDefaultSize();
  SetState(LU_STATE_INACTIVE);
  m_oia.SetOwner(oia::kOwnerNone);
}

void DSP_LU_SESSION::Unbound() {
  m_screen.SetDefaultSizeValue(dsplu::kDefaultSize);
  m_screen.SetDefaultSize();
  SetState(LU_STATE_UNBOUND);
  m_oia.SetOwner(oia::kOwnerNone);
}

void DSP_LU_SESSION::SetBound() {
  SetState(LU_STATE_BOUND);
  m_oia.SetOwner(oia::kOwnerLuLu);
  m_keyboard.Unlock();
}
