// Costs of the TN5250 path below the engine: framing and unframing a screen record, and
// screens per second over loopback through tqteln32.dll against tn5250_host (an Enter goes
// out, the host's screen record comes back whole).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_machine.h"
#include "host_process.h"
#include "list_screen.h"
#include "plat/win32.h"
#include "screen_render.h"
#include "telnet_protocol.h"

namespace {

std::vector<uint8_t> ListRecord() {
  h5250::SCRIPT script;
  std::string error;
  h5250::ParseScript(kListScript, script, error);
  // Only the script's first screen is rendered; both framing benchmarks work on this record.
  return h5250::RenderScreen(script.screens[0], {});
}

void BM_UnframeScreenRecord(benchmark::State& state) {
  std::vector<uint8_t> record = ListRecord();
  std::vector<uint8_t> wire;
  // Framed once ahead of the loop, so only the unframing is timed. The one client is kept for all
  // iterations, and its state carries over from feed to feed.
  telnet::FrameRecord(record.data(), record.size(), wire);
  telnet::CLIENT client({0, 25, 24}, "IBM-3477-FC", 16384);
  std::vector<uint8_t> replies;
  for (auto _ : state) {
    client.Feed(wire.data(), wire.size(), replies);
    benchmark::DoNotOptimize(client.TakeRecord());
  }
  // Counts the framed bytes fed in, whereas BM_FrameScreenRecord counts the record before framing,
  // so the two rates have slightly different bases.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wire.size()));
}
BENCHMARK(BM_UnframeScreenRecord);

void BM_FrameScreenRecord(benchmark::State& state) {
  std::vector<uint8_t> record = ListRecord();
  std::vector<uint8_t> wire;
  for (auto _ : state) {
    // clear() keeps the capacity, so after the first round the vector normally needs no new
    // memory.
    wire.clear();
    telnet::FrameRecord(record.data(), record.size(), wire);
    benchmark::DoNotOptimize(wire.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * record.size()));
}
BENCHMARK(BM_FrameScreenRecord);

void BM_ScreensOverLoopback(benchmark::State& state) {
  std::string script = h5250::testing::WriteScript(kListScript);
  h5250::testing::HOST_PROCESS host(BenchFolder(), script, true);
  HMODULE module = LoadLibraryA("tqteln32.dll");
  if (!module || host.Port() == 0) {
    state.SkipWithError("no host or no tqteln32.dll");
    h5250::testing::RemoveScript(script);
    return;
  }
  // The exports are looked up by name at run time, so the compiler cannot check these signatures;
  // they must be kept in step with the library by hand.
  auto initStack = plat::ProcAs<int(CDECL*)(const char*)>(GetProcAddress(module, "TL_InitStack"));
  auto initSession = plat::ProcAs<int(CDECL*)(const char*, WORD, BYTE*, BYTE*, int, int, int, int, HMODULE)>(
      GetProcAddress(module, "TL_InitSession"));
  auto open = plat::ProcAs<int(CDECL*)(int)>(GetProcAddress(module, "TL_OpenLink"));
  auto status = plat::ProcAs<int(CDECL*)(int)>(GetProcAddress(module, "TL_StatusCheck"));
  auto receive = plat::ProcAs<int(CDECL*)(int, BYTE*, int, int*)>(GetProcAddress(module, "TL_Receive"));
  auto send = plat::ProcAs<int(CDECL*)(int, const BYTE*, int, int)>(GetProcAddress(module, "TL_Send"));
  auto shutdown = plat::ProcAs<int(CDECL*)(void)>(GetProcAddress(module, "TL_Shutdown"));

  // The terminal name starts at the fourth byte; the initializer fills 14 bytes and the other 222
  // are zero.
  BYTE block[236] = {1, 0xFF, 1, 'I', 'B', 'M', '-', '3', '4', '7', '7', '-', 'F', 'C'};
  BYTE options[3] = {0, 25, 24};
  initStack("mirrant.dll");
  int session = initSession("127.0.0.1", static_cast<WORD>(host.Port()), block, options, 3, 0, 0, 4096, nullptr);
  std::vector<BYTE> buffer(14336);
  int received = 0;
  // Waits for one record and takes it into buffer. It spins on the status without sleeping, so no
  // timer delay enters the measurement; a negative status or a failed receive gives false.
  auto next = [&] {
    int r;
    while ((r = status(session)) == 0) {
    }
    return r > 0 && receive(session, buffer.data(), static_cast<int>(buffer.size()), &received) == 0;
  };
  // The first two bytes are the record's length, high byte first: 0x000D is 13, the size of this
  // array. They must change with it.
  const BYTE enter[] = {0x00, 0x0D, 0x12, 0xA0, 0, 0, 4, 0, 0, 3, 27, 2, 0xF1};
  // The host's opening screen is taken here, untimed, so each iteration starts with a screen in
  // and pairs one Enter with one answer.
  if (open(session) < 0 || !next()) {
    state.SkipWithError("the session did not start");
  } else {
    for (auto _ : state) {
      if (send(session, enter, sizeof enter, 0) != 0 || !next()) {
        state.SkipWithError("the session failed");
        break;
      }
    }
    state.SetItemsProcessed(state.iterations());
    // The size of the last record received, not a total.
    state.counters["record_bytes"] = received;
  }
  // Shutdown runs code inside the library, so it must come before FreeLibrary, after which the
  // function pointers above are dead.
  shutdown();
  FreeLibrary(module);
  h5250::testing::RemoveScript(script);
}
BENCHMARK(BM_ScreensOverLoopback)->UseRealTime();

}  // namespace
