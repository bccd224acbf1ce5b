// Records interpreted a second: the sign-on screen and the 27 x 132 list, played into a
// display station (interpreter, screen, keyboard and indicators) with no front end.
#include "../brenlow/display/coh.h"
#include "../brenlow/display/keyboard.h"
#include "../brenlow/display/oia.h"
#include "../brenlow/display/screen.h"
#include "../brenlow/display/tests/host_screens.h"
#include "brenlow_bench_station.h"

namespace {

// Both benchmarks share one routine that wires a display station by hand and then replays a single
// prepared record into it. The parts are entered in one SESSION_OBJS table, and every Init
// receives that table's address, so it is filled before the first Init runs. Set-up stays outside
// the timed loop, and each iteration meets the screen as the one before left it.
void Interpret(benchmark::State& state, const hostscreen::SCREEN_RECORD& screen) {
  BENCH_STATION station(state, screen.model);
  if (!station.Ok()) return;
  SESSION_PARAMS params = station.Params();
  std::vector<BYTE> reply(kReplyBufferSize, 0);
  SESSION_OBJS objs = {};
  COH coh;
  Keyboard keyboard;
  OIA oia;
  SCREEN display;
  objs.pSession = &station.Session();
  objs.pCoh = &coh;
  objs.pKeyboard = &keyboard;
  objs.pOia = &oia;
  objs.pScreen = &display;
  objs.pReplyBuf = reply.data();
  coh.Init(&objs, &params);
  keyboard.Init(&objs, &params);
  oia.Init(&objs, &params);
  if (display.Init(&objs, &params) != 0) {
    state.SkipWithError("the screen could not be set up");
    return;
  }
  std::vector<BYTE> header = hostscreen::Header(screen.data.size(), screen.flags);
  for (auto _ : state) {
    // The length is passed as a WORD, so a record must stay below 65,536 bytes.
    WORD r = coh.Process_RX(screen.data.data(), static_cast<WORD>(screen.data.size()), header.data(), 0x03);
    benchmark::DoNotOptimize(r);
  }
  // One item is one whole record, which makes items per second the record rate.
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(screen.data.size()));
  display.FreeBuffers();
}

void BM_SignOnScreen(benchmark::State& state) { Interpret(state, hostscreen::SignOn()); }
void BM_WideListScreen(benchmark::State& state) { Interpret(state, hostscreen::WideList()); }

}  // namespace

BENCHMARK(BM_SignOnScreen);
BENCHMARK(BM_WideListScreen);
