// Round trips of Copy Presentation Space between two processes: a client in this process,
// through the shared request block, to the HLLAPI server of a station program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_machine.h"
#include "child.h"
#include "hllapi_client.h"

namespace {

// Starts the station as a child process, connects to it, and then sends one copy request at a
// time, waiting for each answer before the next. The child's ready line is read first, so the
// client does not try to open the block before the station has announced itself. Connecting
// happens once, outside the timed loop.
void BM_CopyPresentationSpaceRoundTrip(benchmark::State& state) {
  BenchMachine machine;
  plat::testing::Child station({"hllapi_station", "a"});
  std::string ready;
  if (!station.ReadLine(&ready) || ready != "ready a") {
    state.SkipWithError("the station program did not start");
    return;
  }
  hllclient::CLIENT client;
  hllclient::REQUEST connect;
  connect.function = 1;
  const BYTE letter = 'a';
  connect.in = &letter;
  connect.inLength = 1;
  // Order matters here: the call is tried only when Open succeeded, and a completed call must also
  // carry a zero result in position.
  if (!client.Open('a') || client.Call(connect, 5000) != hllclient::kDone || connect.position != 0) {
    state.SkipWithError("no connection");
    return;
  }
  // The argument is the number of cells copied: 80 is one row, 1920 a full 24 x 80 screen.
  const WORD cells = static_cast<WORD>(state.range(0));
  std::vector<BYTE> out(cells);
  for (auto _ : state) {
    hllclient::REQUEST r;
    r.function = 5;
    r.length = cells;
    r.out = out.data();
    r.outLength = out.size();
    if (client.Call(r, 5000) != hllclient::kDone || r.position != 0) {
      state.SkipWithError("a copy failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                           benchmark::Counter::kIsRate);
  client.Close();
  station.CloseInput();
  station.Wait();
}
// Part of each round trip runs in the other process, whose CPU time is not counted here, so wall
// time sets the rate.
BENCHMARK(BM_CopyPresentationSpaceRoundTrip)->Arg(80)->Arg(1920)->UseRealTime();

}  // namespace
