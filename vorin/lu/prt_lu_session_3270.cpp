// The printer LU bound for the 3270 data stream: the handler and the presentation space it
// prints, made at BIND and deleted at UNBIND.
#include <new>

#include "../display/coh.h"
#include "../display/screen.h"
#include "../sna/sna_codes.h"
#include "../sna/sna_piu.h"
#include "prt_lu_session.h"

namespace {
constexpr DWORD kBindQueries = 15;
constexpr BYTE kQueriesAllowed = 0x80, kQueryFlagsAlways = 0x03;
}  // namespace

bool PRT_LU_SESSION::Bind3270(SNA_PIU* pBind, bool bCustom) {
  m_printer.SetLuType(prt::kLuType3270);
  // An earlier BIND may have left a handler and a screen, and the assignments below would lose
  // them.
  DeleteHandler();
  COH* pCoh = new (std::nothrow) COH;
  SCREEN* pScreen = new (std::nothrow) SCREEN;
  m_components.pHandler = pCoh;
  m_components.pScreen = pScreen;
  // Both pointers are already stored in m_components, so when one allocation fails DeleteHandler
  // frees the other and leaves both null.
  if (pCoh == nullptr || pScreen == nullptr) {
    DeleteHandler();
    m_halfSession.SendNegativeResponse(sna::SENSE_COMPONENT_BUSY);
    return false;
  }
  pCoh->Init(m_components, prt::kLuType3270, 0, 0);
  pCoh->Init(m_components, prt::kLuType3270, m_descriptor.ucSlot, bCustom ? 1 : 0);
  if (pScreen->Init(m_components, m_descriptor.ucModel, scr::kKindPrinter, m_descriptor.ucCountry, nullptr) != 0) {
    DeleteHandler();
    m_halfSession.SendNegativeResponse(sna::SENSE_COMPONENT_BUSY);
    return false;
  }
  if (CheckBindProfiles(pBind, false)) return false;
  SetScreenSizes(pBind);
  SetRuSizes(pBind);
  BYTE queries = 0;
  pBind->GetRU(&queries, kBindQueries);
  // Of BIND byte 15 only the top bit is kept, and the two low bits are always added: 0xC0 gives
  // 0x83 and 0x00 gives 0x03.
  m_halfSession.bQueryFlags = static_cast<BYTE>((queries & kQueriesAllowed) | kQueryFlagsAlways);
  return true;
}

// Zero while no screen exists, as after a BIND for SCS, which creates a handler alone.
DWORD PRT_LU_SESSION::PresentationSize() const {
  return m_components.pScreen ? m_components.pScreen->GetBufferSize() : 0;
}
