// A display station that an HLLAPI server serves, without a host: a session with the code
// page 037 display table, its screen, indicators, keyboard and interpreter, attached to the
// processor while the session-open flag is set. Tests and the station program build one.
#pragma once

#include <string>
#include <vector>

#include "../../../engine/session.h"

namespace hlltest {

class STATION_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override {
    TakeDisplayParams(params);
    return 0;
  }
  void Stop() override {}
};

class STATION {
 public:
  STATION() = default;
  ~STATION() { Close(); }
  // model 6: 24 x 80, other: 27 x 132. False when the language library or the planes fail.
  bool Open(BYTE model);
  void Close();
  // Host text (PC characters, translated to the host's code) from the 1-based row and column.
  void Text(UINT row, UINT column, const std::string& text);
  // An input field (with the format word) or an output field (ffw 0) of the length, its
  // attribute at the row and column.
  void Field(UINT row, UINT column, WORD ffw, WORD length, BYTE attribute = 0x20);

  SCREEN& Screen() { return m_Screen; }
  OIA& Oia() { return m_Oia; }
  Keyboard& Keys() { return m_Keyboard; }
  STATION_SESSION& Session() { return m_Session; }
  SESSION_OBJS& Objs() { return m_Objs; }

 private:
  HMODULE m_hUs = nullptr;
  std::vector<BYTE> m_Config;
  FE_VIEW m_View = {};
  SESSION_OBJS m_Objs = {};
  STATION_SESSION m_Session;
  COH m_Coh;
  Keyboard m_Keyboard;
  OIA m_Oia;
  SCREEN m_Screen;
  bool m_bOpen = false;
};

}  // namespace hlltest
