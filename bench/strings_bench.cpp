// lstrcmpiA beside a plain caseless compare of the same bytes (the code page is read once).
#include <strings.h>

#include "beside.h"
#include "bench_machine.h"
#include "plat/win32.h"

namespace {

void BM_LstrcmpiBesideStrcasecmp(benchmark::State& state) {
  BenchMachine machine;
  const char* a = "HKEY_LOCAL_MACHINE\\Software\\Tarvex\\Session01";
  const char* b = "hkey_local_machine\\software\\tarvex\\session01";
  int sink = 0;
  RunBeside(
      state,
      [&] {
        benchmark::DoNotOptimize(a);
        sink += lstrcmpiA(a, b);
      },
      [&] {
        benchmark::DoNotOptimize(a);
        sink += strcasecmp(a, b);
      });
  benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_LstrcmpiBesideStrcasecmp);

}  // namespace
