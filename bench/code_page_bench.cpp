// Translating 1 MB through the session's code-page 037 table, both ways.
#include "brenlow_bench_station.h"

namespace {

constexpr size_t kMegabyte = 1 << 20;

// Translates 1 MB of varied bytes through one direction of the session's tables.
template <typename TRANSLATE>
void TranslateMegabyte(benchmark::State& state, TRANSLATE translate) {
  BENCH_STATION station(state, 6);
  if (!station.Ok()) return;
  const SESSION& session = station.Session();
  std::vector<BYTE> in(kMegabyte), out(kMegabyte);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<BYTE>(i * 131 + 7);
  for (auto _ : state) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = translate(session, in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMegabyte);
}

void BM_HostToPc(benchmark::State& state) {
  TranslateMegabyte(state, [](const SESSION& s, BYTE c) { return s.TranslateHostChar(c, 0); });
}
BENCHMARK(BM_HostToPc)->Unit(benchmark::kMicrosecond);

void BM_PcToHost(benchmark::State& state) {
  TranslateMegabyte(state, [](const SESSION& s, BYTE c) { return s.Xlate(c, 0); });
}
BENCHMARK(BM_PcToHost)->Unit(benchmark::kMicrosecond);

}  // namespace
