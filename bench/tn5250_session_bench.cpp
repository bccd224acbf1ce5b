// Screens per second through the engine's TN5250 path over loopback: Enter built by the
// screen and sent by the display transport, the host's 27 x 132 screen record taken by the
// telnet library, the poll thread and the scheduler, and interpreted into the screen.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../brenlow/display/tests/tn_station.h"
#include "../brenlow/engine/callback.h"
#include "../brenlow/engine/engine_state.h"
#include "../brenlow/engine/transport/dsptn.h"
#include "bench_machine.h"
#include "host_process.h"
#include "list_screen.h"
#include "plat/win32.h"

namespace {

// Answers every front-end message with 0, so no user interface work is part of the measurement.
LRESULT CALLBACK QuietFrontEnd(HWND, UINT, WPARAM, LPARAM) { return 0; }

void BM_Tn5250ScreensEndToEnd(benchmark::State& state) {
  BenchMachine machine;
  FE_SetCallback(QuietFrontEnd);
  std::string script = h5250::testing::WriteScript(kListScript);
  h5250::testing::HOST_PROCESS host(BenchFolder(), script, true);
  HMODULE language = LoadLibraryA("Brenlow.DUS");
  HMODULE telnet = LoadLibraryA("tqteln32.dll");
  if (language == nullptr || telnet == nullptr || host.Port() == 0) {
    state.SkipWithError("no host, language library or tqteln32.dll");
    h5250::testing::RemoveScript(script);
    return;
  }
  FeState().hTelnet = telnet;
  FeState().ucTransport = kTransportTn5250;
  plat::ProcAs<TL_INITSTACK>(GetProcAddress(telnet, "TL_InitStack"))("mirrant.dll");
  BYTE block[236] = {1, 0xFF, 1, 'I', 'B', 'M', '-', '3', '4', '7', '7', '-', 'F', 'C'};
  BYTE options[3] = {0, 25, 24};
  FeState().nTelnetSession = plat::ProcAs<TL_INITSESSION>(GetProcAddress(telnet, "TL_InitSession"))(
      "127.0.0.1", static_cast<WORD>(host.Port()), block, options, 3, 0, 0, 4096, nullptr);
  FeState().wTelnetPort = static_cast<WORD>(host.Port());

  std::vector<BYTE> config(kSessionConfigCopy, 0);
  SESSION_CONFIG* c = ConfigOf(config.data());
  c->ucKind = kKindDisplay;
  c->ucSessionNumber = 1;
  // Copies three characters without a terminator; the zero-filled buffer supplies it.
  memcpy(c->szHostCodePage, "037", 3);
  auto station = std::make_unique<brtest::TN_STATION>();
  auto dsp = std::make_unique<DSPTN>();
  station->Open(language, config, 2, 1, dsp.get());
  dsp->SetStation(station.get());
  dsp->SetCodePages(&station->m_Session.CodePages());
  // The station waits for the operator once the screen is in.
  auto ready = [&](int records) {
    // Bounded, so a screen that does not come ends in false and an error instead of a hang.
    // Sleep(0) yields between the tries.
    for (int i = 0; i < 200000; ++i) {
      {
        // Held only for the check and released before the Sleep, so other threads that need the
        // lock can get on.
        std::lock_guard<std::recursive_mutex> guard(station->m_Lock);
        // The record count alone is not enough: the transport must also have reached the state in
        // which the operator may send, or the next Enter would come too early.
        if (station->Records() >= records && dsp->State() == ST_SEND_COMPETITION) return true;
      }
      Sleep(0);
    }
    return false;
  };
  if (dsp->Init(&station->m_Objs, &station->m_Params) != 0 || !ready(1)) {
    state.SkipWithError("the session did not start");
  } else {
    // Read once and then counted up by one for each Enter: starting from 1, the first iteration
    // waits for record 2, the second for record 3.
    int records = station->Records();
    for (auto _ : state) {
      station->PressAid(dsp.get(), 0);
      if (!ready(++records)) {
        state.SkipWithError("no screen came back");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations());
  }
  // The transport was given pointers to the station and its code pages, so it is ended and
  // destroyed before the station closes. The telnet library is shut down next, and unloaded only
  // after that.
  dsp->Terminate();
  dsp.reset();
  station->Close();
  plat::ProcAs<TL_SHUTDOWN>(GetProcAddress(telnet, "TL_Shutdown"))();
  // Cleared before the library is freed, so the shared engine state does not keep a handle to an
  // unloaded module.
  FeState().hTelnet = nullptr;
  FreeLibrary(telnet);
  FreeLibrary(language);
  h5250::testing::RemoveScript(script);
}
// Wall time, because much of a round trip runs on other threads and in the host process, which
// this thread's CPU time would miss. At least 3 seconds of it evens out the scheduling noise.
BENCHMARK(BM_Tn5250ScreensEndToEnd)->UseRealTime()->MinTime(3.0);

}  // namespace
