// Cost of waking a transport's worker: the owner signals its session event, the worker's
// callback runs and answers (the display scheduler's path from a posted receive to its pass).
#include <benchmark/benchmark.h>

#include "bench_machine.h"
#include "../brenlow/engine/transport/thread_mgr.h"

namespace {

int CDECL Answer(void* user, DWORD, int repeat) {
  if (repeat) SetEvent(static_cast<HANDLE>(user));
  return 0;
}

void BM_WorkerWakeRoundTrip(benchmark::State& state) {
  BenchMachine machine;
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  THREAD_MGR mgr;
  const char* const names[] = {"Term5D1", "Session5D1"};
  THREAD_REC* rec = mgr.Register(Answer, pong, 2, names, kThreadNoTimeout);
  if (rec == nullptr || mgr.Start(rec) != 0) {
    state.SkipWithError("no worker");
    return;
  }
  for (auto _ : state) {
    mgr.SetEvent(rec, 1);
    WaitForSingleObject(pong, INFINITE);
  }
  mgr.Unregister(rec);
  CloseHandle(pong);
}
BENCHMARK(BM_WorkerWakeRoundTrip);

}  // namespace
