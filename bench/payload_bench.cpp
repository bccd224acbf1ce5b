// Copying 28 MB of cabinets out of the program as the installer does (write-through, in its
// pieces), beside a plain buffered copy of the same bytes with read(2) and write(2).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "plat/win32.h"
#include "vandrel.h"

namespace {

// Writes a source file once, then in each round copies it first through the installer's routine
// and then with a plain read and write loop. Both copies read the same source but have targets of
// their own. Opening and closing the files is timed on both sides, so the ratio compares whole
// copies. The counters report the mean time of each.
constexpr DWORD kBytes = 28u << 20;

void BM_Copy28MbWriteThroughBesidePlainCopy(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  BenchMachine machine;
  std::string source, target, plain;
  plat::ToHostPath("C:\\package.bin", source);
  plat::ToHostPath("C:\\plain.cab", plain);
  {
    // The inner block frees these 28 MB before the timed rounds begin.
    std::vector<char> bytes(kBytes);
    // The product alone repeats every 256 bytes; the shifted term moves the pattern on by one
    // every 4,096. Byte 0 is 0, while byte 4096 is 1, so neighbouring blocks differ.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 12));
    int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // One write call has to take the whole buffer; a short count is treated as a failure.
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) state.SkipWithError("source");
    if (fd >= 0) close(fd);
  }
  double opNs = 0, baseNs = 0, rounds = 0;
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    auto t0 = Clock::now();
    HANDLE in = CreateFileA("C:\\package.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    // CREATE_ALWAYS empties the file left by the previous round, as O_TRUNC does for the plain
    // copy.
    HANDLE out = CreateFileA("C:\\cabinet1.cab", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (!vandrel::CopyBytes(in, out, kBytes)) state.SkipWithError("copy");
    CloseHandle(out);
    CloseHandle(in);
    auto t1 = Clock::now();
    int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    int to = open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    ssize_t n;
    // Zero at the end of the file and -1 on an error both end the loop, and so does a short write.
    while ((n = read(from, buffer.data(), buffer.size())) > 0)
      if (write(to, buffer.data(), static_cast<size_t>(n)) != n) break;
    close(from);
    close(to);
    auto t2 = Clock::now();
    opNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    rounds += 1;
  }
  state.counters["op_ms"] = opNs / rounds / 1e6;
  state.counters["base_ms"] = baseNs / rounds / 1e6;
  state.counters["ratio"] = opNs / baseNs;
}
// The fixed count limits the run to three rounds, 84 MB for each kind of copy.
BENCHMARK(BM_Copy28MbWriteThroughBesidePlainCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
