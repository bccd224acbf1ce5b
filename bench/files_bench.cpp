// Creating 2,000 new files in one folder through CreateFileA beside the same files made with
// open(2) (case-insensitive lookup of each new name is the difference).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench_machine.h"
#include "plat/win32.h"

namespace {

// Times file creation through the Win32 layer and through plain open(2) in alternating rounds, so
// both meet a similar machine load. Each round makes two fresh folders before the clock starts,
// fills one by each route, and adds the two times to separate totals. The library's own time
// covers both routes together, so the separate costs are found in the counters.
constexpr int kFiles = 2000;

void BM_Create2000FilesBesideOpen(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  BenchMachine machine;
  std::string hostC;
  plat::ToHostPath("C:\\", hostC);
  double opNs = 0, baseNs = 0;
  int round = 0;
  for (auto _ : state) {
    // The round number keeps folder names new; in a reused folder CREATE_NEW and O_EXCL would fail
    // on the files already there.
    std::string win = "C:\\Round" + std::to_string(round), host = hostC + "/base" + std::to_string(round);
    ++round;
    CreateDirectoryA(win.c_str(), nullptr);
    std::filesystem::create_directory(host);
    auto t0 = Clock::now();
    for (int i = 0; i < kFiles; ++i) {
      std::string name = win + "\\File" + std::to_string(i) + ".Dat";
      HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      // Closing is part of the measured cost on both sides.
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kFiles; ++i) {
      std::string name = host + "/File" + std::to_string(i) + ".Dat";
      int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) close(fd);
    }
    auto t2 = Clock::now();
    opNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  // Nanoseconds per round become milliseconds: 30,000,000 ns over 2 rounds gives 15 ms for 2,000
  // files.
  state.counters["op_ms"] = opNs / round / 1e6;
  state.counters["base_ms"] = baseNs / round / 1e6;
  state.counters["ratio"] = opNs / baseNs;
}
BENCHMARK(BM_Create2000FilesBesideOpen)->Unit(benchmark::kMillisecond);

}  // namespace
