/*
 * Builds a display station in memory and draws on it as a host would. Open starts the session on a
 * zeroed configuration, wires the components to it, and only then attaches them to the processor
 * and raises the session-open flag; Close lowers the flag before it takes them away.
 */
#include "hllapi_station.h"

#include <cstring>

#include "../../../engine/engine_state.h"
#include "../../../protocol/codes5250.h"
#include "../../tests/station_components.h"
#include "../hllapi.h"

namespace hlltest {

bool STATION::Open(BYTE model) {
  m_hUs = LoadLibraryA("Brenlow.DUS");
  if (m_hUs == nullptr) return false;
  m_Config.assign(6000, 0);
  SESSION_CONFIG* c = ConfigOf(m_Config.data());
  c->dwSize = 6000;
  c->ucKind = 1;
  c->ucModel = model;
  // The terminator comes from the zero fill above.
  memcpy(c->szHostCodePage, "037", 3);
  SESSION_PARAMS params{m_hUs, 0, m_Config.data(), &m_View};
  m_Session.Start(&params);
  m_Objs = {};
  if (brtest::InitStationComponents(&m_Objs, &m_Session, &m_Coh, &m_Keyboard, &m_Oia, &m_Screen, &params) != 0)
    return false;
  HLLAPI::Attach(m_Objs, &m_Session.Intercept());
  FeState().bSessionOpen = 1;
  m_bOpen = true;
  return true;
}

void STATION::Close() {
  if (!m_bOpen) return;
  // With the flag down, Connect answers that there is no session.
  FeState().bSessionOpen = 0;
  HLLAPI::Detach();
  m_Screen.FreeBuffers();
  if (m_hUs != nullptr) FreeLibrary(m_hUs);
  m_hUs = nullptr;
  m_bOpen = false;
}

void STATION::Text(UINT row, UINT column, const std::string& text) {
  m_Screen.SetBufferAddress(static_cast<BYTE>(row), static_cast<BYTE>(column));
  for (char ch : text) m_Screen.WriteDataByte(m_Session.Xlate(static_cast<BYTE>(ch), 0));
}

void STATION::Field(UINT row, UINT column, WORD ffw, WORD length, BYTE attribute) {
  std::vector<BYTE> order = {c5250::kOrderStartOfField};
  if (ffw != 0) {
    order.push_back(static_cast<BYTE>(ffw >> 8));
    order.push_back(static_cast<BYTE>(ffw));
  }
  // Length goes high byte first: Field(2, 10, 0x4000, 10) appends 40 00 20 00 0A to the order
  // code, and ffw 0 leaves out the first two.
  order.insert(order.end(), {attribute, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)});
  m_Screen.SetBufferAddress(static_cast<BYTE>(row), static_cast<BYTE>(column));
  UINT bytes = static_cast<UINT>(order.size());
  m_Screen.SetField(order.data(), bytes, &bytes);
}

}  // namespace hlltest
