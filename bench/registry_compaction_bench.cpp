// The registry's files under churn, each beside its baseline in the same run:
// - a new process's first read after 100,000 writes of one value (the stale journal it
//   replays), beside reading the journal file's bytes;
// - the same after 100,000 writes of distinct values (100,000 live values);
// - the worst single write while 100,000 live values are rewritten (a compaction falls in the
//   window), beside the median write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "plat/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

HKEY Key() {
  HKEY key = nullptr;
  RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Churn", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  return key;
}

void Set(HKEY key, const std::string& name, int i) {
  std::string data = "value " + std::to_string(i);
  RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>(data.size() + 1));
}

double ReadFileNs(const std::string& path) {
  auto t0 = Clock::now();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> buf(1 << 20);
  while (fd >= 0 && read(fd, buf.data(), buf.size()) > 0) {
  }
  if (fd >= 0) close(fd);
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

// distinct: 100,000 values, else one value written 100,000 times.
void LoadAfterWrites(benchmark::State& state, bool distinct) {
  BenchMachine machine;
  HKEY key = Key();
  for (int i = 0; i < 100000; ++i) Set(key, distinct ? "V" + std::to_string(i) : std::string("V"), i);
  RegCloseKey(key);
  const std::string journal = machine.root + "/registry/PLATFORMPC/journal";
  double opNs = 0, baseNs = 0, rounds = 0;
  for (auto _ : state) {
    plat::ResetMachineForTests();
    auto t0 = Clock::now();
    HKEY k = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Churn", 0, KEY_READ, &k);
    RegCloseKey(k);
    opNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    baseNs += ReadFileNs(journal);
    rounds += 1;
  }
  state.counters["op_ms"] = opNs / rounds / 1e6;
  state.counters["base_ms"] = baseNs / rounds / 1e6;
  state.counters["ratio"] = opNs / baseNs;
}

void BM_LoadAfter100000WritesOfOneValue(benchmark::State& state) { LoadAfterWrites(state, false); }
BENCHMARK(BM_LoadAfter100000WritesOfOneValue)->Unit(benchmark::kMillisecond);

void BM_LoadAfter100000DistinctValues(benchmark::State& state) { LoadAfterWrites(state, true); }
BENCHMARK(BM_LoadAfter100000DistinctValues)->Unit(benchmark::kMillisecond);

void BM_WorstWriteDuringCompaction(benchmark::State& state) {
  BenchMachine machine;
  HKEY key = Key();
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("V" + std::to_string(i));
  for (int i = 0; i < 100000; ++i) Set(key, names[i], i);
  double worst = 0, median = 0, rounds = 0, slow = 0;
  int round = 0;
  for (auto _ : state) {
    std::vector<double> ns;
    ns.reserve(names.size());
    ++round;
    for (size_t i = 0; i < names.size(); ++i) {
      auto t0 = Clock::now();
      Set(key, names[i], round * 100000 + static_cast<int>(i));
      ns.push_back(std::chrono::duration<double, std::nano>(Clock::now() - t0).count());
    }
    worst = std::max(worst, *std::max_element(ns.begin(), ns.end()));
    slow += static_cast<double>(std::count_if(ns.begin(), ns.end(), [](double v) { return v > 2e6; }));
    std::nth_element(ns.begin(), ns.begin() + ns.size() / 2, ns.end());
    median += ns[ns.size() / 2];
    rounds += 1;
  }
  RegCloseKey(key);
  state.counters["worst_ms"] = worst / 1e6;
  state.counters["median_us"] = median / rounds / 1e3;
  state.counters["ratio"] = worst / (median / rounds);
  state.counters["over_2ms"] = slow / rounds;  // writes per round slower than 2 ms
}
BENCHMARK(BM_WorstWriteDuringCompaction)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
