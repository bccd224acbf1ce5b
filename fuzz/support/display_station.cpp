/*
 * Prepares what the display targets share and builds stations on it. StartDisplaySession must run
 * first: it sets up the machine, the language library, the four configurations and the one
 * session. InitStation then ties a caller's components and reply buffer to that session, and
 * DISPLAY_STATION does so for its own members.
 */
#include "display_station.h"

#include <cstring>

#include "../../brenlow/display/coh_link.h"
#include "../../brenlow/display/tests/station_components.h"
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
std::vector<BYTE> g_Config[4];

}  // namespace

void StartDisplaySession(const COH_LINK* link) {
  UseFreshMachine();
  g_hLanguage = LoadLibraryA("Brenlow.DUS");
  FUZZ_CHECK(g_hLanguage != nullptr);
  // Kind 1 gives colour 1 and model 6; kind 2 gives colour 0 and model 2.
  for (int kind = 0; kind < 4; ++kind) {
    g_Config[kind].assign(kSessionConfigCopy, 0);
    SESSION_CONFIG* config = ConfigOf(g_Config[kind].data());
    config->ucKind = kKindDisplay;
    config->ucColour = kind & 1;
    config->ucModel = (kind & 2) ? 2 : 6;
    memcpy(config->szHostCodePage, "037", 3);
  }
  // Static, because g_pSession keeps pointing at it after this function returns.
  static FUZZ_SESSION session;
  FE_VIEW view = {};
  SESSION_PARAMS params{g_hLanguage, 0, g_Config[0].data(), &view};
  session.Start(&params);
  g_pSession = &session;
  // The interpreter reaches the screen's save, restore, reads and roll as in a session.
  SetCohLink(link != nullptr ? link : &DisplayCohLink());
}

const BYTE* DisplayConfig(int kind) { return g_Config[kind & 3].data(); }

void InitStation(SESSION_OBJS* objs, COH* coh, Keyboard* keyboard, OIA* oia, SCREEN* screen, BYTE* reply, int kind) {
  FE_VIEW view = {};
  SESSION_PARAMS params{g_hLanguage, 0, g_Config[kind & 3].data(), &view};
  objs->pReplyBuf = reply;
  FUZZ_CHECK(brtest::InitStationComponents(objs, g_pSession, coh, keyboard, oia, screen, &params) == 0);
}

DISPLAY_STATION::DISPLAY_STATION(bool wide) {
  // Kinds 2 and 0 both have bit 0 clear, so these stations are never configured for colour.
  InitStation(&objs, &coh, &keyboard, &oia, &screen, reply.data(), wide ? 2 : 0);
}

}  // namespace fuzz
