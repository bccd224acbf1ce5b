#include "display_station.h"

#include <cstring>

#include "../../brenlow/display/coh_link.h"
#include "fuzz_machine.h"
#include "plat/win32.h"
#include "session.h"

namespace fuzz {
namespace {

class FUZZ_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override {
    TakeDisplayParams(params);
    return 0;
  }
  void Stop() override {}
};

HMODULE g_hLanguage = nullptr;
FUZZ_SESSION* g_pSession = nullptr;
std::vector<BYTE> g_Config[2];

}  // namespace

void StartDisplaySession() {
  UseFreshMachine();
  g_hLanguage = LoadLibraryA("Brenlow.DUS");
  FUZZ_CHECK(g_hLanguage != nullptr);
  for (int wide = 0; wide < 2; ++wide) {
    g_Config[wide].assign(kSessionConfigCopy, 0);
    SESSION_CONFIG* config = ConfigOf(g_Config[wide].data());
    config->ucKind = kKindDisplay;
    config->ucModel = wide ? 2 : 6;
    memcpy(config->szHostCodePage, "037", 3);
  }
  static FUZZ_SESSION session;
  FE_VIEW view = {};
  SESSION_PARAMS params{g_hLanguage, 0, g_Config[0].data(), &view};
  session.Start(&params);
  g_pSession = &session;
  // The interpreter reaches the screen's save, restore, reads and roll as in a session.
  SetCohLink(&DisplayCohLink());
}

DISPLAY_STATION::DISPLAY_STATION(bool wide) {
  FE_VIEW view = {};
  SESSION_PARAMS params{g_hLanguage, 0, g_Config[wide ? 1 : 0].data(), &view};
  objs.pSession = g_pSession;
  objs.pCoh = &coh;
  objs.pKeyboard = &keyboard;
  objs.pOia = &oia;
  objs.pScreen = &screen;
  objs.pReplyBuf = reply.data();
  coh.Init(&objs, &params);
  keyboard.Init(&objs, &params);
  oia.Init(&objs, &params);
  FUZZ_CHECK(screen.Init(&objs, &params) == 0);
}

}  // namespace fuzz
