// Costs of the kernel-object primitives the engines lean on.
#include <benchmark/benchmark.h>

#include <thread>

#include "plat/win32.h"

namespace {

void BM_UncontendedMutex(benchmark::State& state) {
  // The mutex is unnamed and starts unowned, so each timed wait takes it at once and the release
  // leaves it free for the next round.
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  for (auto _ : state) {
    WaitForSingleObject(m, INFINITE);
    ReleaseMutex(m);
  }
  CloseHandle(m);
}
BENCHMARK(BM_UncontendedMutex);

// One round: wake another thread through an auto-reset event and be woken back.
void BM_EventPingPong(benchmark::State& state) {
  // Both events are auto-reset and start unsignaled: a wait that succeeds consumes its signal, so
  // neither side can run a round ahead.
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  volatile LONG stop = 0;
  std::thread partner([&] {
    for (;;) {
      WaitForSingleObject(ping, INFINITE);
      if (stop) break;
      SetEvent(pong);
    }
  });
  for (auto _ : state) {
    SetEvent(ping);
    WaitForSingleObject(pong, INFINITE);
  }
  // The partner looks at stop only after ping wakes it, so the flag is set first and ping then
  // signaled once more.
  InterlockedExchange(&stop, 1);
  SetEvent(ping);
  partner.join();
  CloseHandle(ping);
  CloseHandle(pong);
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

void BM_CriticalSection(benchmark::State& state) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  for (auto _ : state) {
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
  }
  DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSection);

}  // namespace
