// A package header of 2,000 sections read key by key through the private profile calls, as an
// installer reads its file list. Goal: the whole read in milliseconds (each call reuses the
// parsed file while it is unchanged).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_machine.h"
#include "plat/win32.h"

namespace {

constexpr int kSections = 2000;

void WriteHeader(const std::string& host) {
  std::string text = "[Setup]\r\nCount=2000\r\n\r\n";
  for (int i = 0; i < kSections; ++i) {
    std::string n = std::to_string(i);
    text += "[File" + n + "]\r\nName=FILE" + n + ".DLL\r\nSize=" + std::to_string(i * 37) +
            "\r\nFolder=SYSTEM\r\nVersion=1.0." + n + "\r\n\r\n";
  }
  FILE* f = fopen(host.c_str(), "wb");
  if (f) {
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
}

void BM_ReadHeaderOf2000Sections(benchmark::State& state) {
  BenchMachine machine;
  std::string host;
  plat::ToHostPath("C:\\header.ini", host);
  WriteHeader(host);
  char buf[256];
  size_t total = 0;
  for (auto _ : state) {
    UINT count = GetPrivateProfileIntA("Setup", "Count", 0, "C:\\header.ini");
    for (UINT i = 0; i < count; ++i) {
      std::string section = "File" + std::to_string(i);
      total += GetPrivateProfileStringA(section.c_str(), "Name", "", buf, sizeof buf, "C:\\header.ini");
      total += GetPrivateProfileStringA(section.c_str(), "Folder", "", buf, sizeof buf, "C:\\header.ini");
      total += GetPrivateProfileIntA(section.c_str(), "Size", 0, "C:\\header.ini");
    }
  }
  benchmark::DoNotOptimize(total);
  state.counters["calls"] = 3 * kSections + 1;
}
BENCHMARK(BM_ReadHeaderOf2000Sections)->Unit(benchmark::kMillisecond);

}  // namespace
