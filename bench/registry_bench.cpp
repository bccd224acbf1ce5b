// The print server's settings: 254 LU keys of 60 values each, read and saved through the registry.
// Goal: reading them all (open each key, query each value) in under 10 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_machine.h"
#include "plat/win32.h"

namespace {

// Measures three uses of the same set of keys: reading every value, rewriting every value, and
// loading the store afresh. Save writes the full set and serves both as preparation for the two
// reading benchmarks and as the timed work of the saving one. Each benchmark has its own machine
// root, so none sees keys left by another. The key and value counts fix the number of items
// reported.
constexpr int kKeys = 254;
constexpr int kValues = 60;

std::string ValueName(int v) { return "LUSetting" + std::to_string(v); }

void Save(int round) {
  for (int k = 0; k < kKeys; ++k) {
    HKEY key = nullptr;
    std::string path = "Software\\Tarvex\\TQPrintServer\\LU" + std::to_string(k);
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, const_cast<LPSTR>("REG_SZ"), REG_OPTION_NON_VOLATILE,
                    KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (int v = 0; v < kValues; ++v) {
      // The text depends on the round, so a later save never writes what is already stored: value
      // 5 is "5" in round 0 and "2005" in round 2.
      std::string data = std::to_string(round * 1000 + v);
      RegSetValueExA(key, ValueName(v).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>(data.size() + 1));
    }
    RegCloseKey(key);
  }
}

void BM_ReadAllLuSettings(benchmark::State& state) {
  BenchMachine machine;
  Save(0);
  // Names and paths are built ahead of the loop to keep string formatting out of the read time.
  std::string names[kValues];
  for (int v = 0; v < kValues; ++v) names[v] = ValueName(v);
  std::string paths[kKeys];
  for (int k = 0; k < kKeys; ++k) paths[k] = "Software\\Tarvex\\TQPrintServer\\LU" + std::to_string(k);
  size_t found = 0;
  for (auto _ : state) {
    for (int k = 0; k < kKeys; ++k) {
      HKEY key = nullptr;
      // A key that cannot be opened is passed over here, but its missing values make the count
      // after the loop come out short.
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, paths[k].c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
      for (int v = 0; v < kValues; ++v) {
        char buf[256];
        // The size goes in as the buffer's capacity and comes back as the data's length, so it is
        // set again for each query.
        DWORD size = sizeof buf, type = 0;
        if (RegQueryValueExA(key, names[v].c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) ==
            ERROR_SUCCESS)
          ++found;
      }
      RegCloseKey(key);
    }
  }
  // A complete read finds 254 * 60 = 15,240 values per iteration, and any smaller total marks the
  // result as an error.
  if (found != static_cast<size_t>(kKeys) * kValues * state.iterations()) state.SkipWithError("values missing");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kKeys * kValues);
}
BENCHMARK(BM_ReadAllLuSettings)->Unit(benchmark::kMillisecond);

void BM_SaveAllLuSettings(benchmark::State& state) {
  BenchMachine machine;
  int round = 0;
  // Counting starts at 1, so even the first save differs from any round 0 data; building the
  // strings is included in the time.
  for (auto _ : state) Save(++round);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kKeys * kValues);
}
BENCHMARK(BM_SaveAllLuSettings)->Unit(benchmark::kMillisecond);

// A second process's view: the whole store read back from its files.
void BM_LoadStoreFromFiles(benchmark::State& state) {
  BenchMachine machine;
  Save(0);
  for (auto _ : state) {
    // The reset drops what this process holds in memory, so the open that follows has to load the
    // store again.
    plat::ResetMachineForTests();
    HKEY key = nullptr;
    // LU253 is the last of the 254 keys Save writes.
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tarvex\\TQPrintServer\\LU253", 0, KEY_READ, &key);
    RegCloseKey(key);
  }
}
BENCHMARK(BM_LoadStoreFromFiles)->Unit(benchmark::kMillisecond);

}  // namespace
