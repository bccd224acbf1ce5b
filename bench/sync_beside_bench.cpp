// The kernel-object primitives beside the host primitive each stands on, in the same run:
// a named mutex beside a process-shared robust pthread mutex, a critical section beside
// std::mutex, an event ping-pong (between threads and between processes) beside one over
// plain futex words.
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "beside.h"
#include "bench_machine.h"
#include "plat/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_NamedMutexBesideRobustMutex(benchmark::State& state) {
  BenchMachine machine;
  HANDLE m = CreateMutexA(nullptr, FALSE, "bench-mutex");
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  // A process-shared mutex has to live in shared memory to be usable from another process, hence
  // the anonymous shared mapping in place of a local variable.
  auto* robust = static_cast<pthread_mutex_t*>(
      mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  pthread_mutex_init(robust, &attr);
  RunBeside(
      state,
      [&] {
        WaitForSingleObject(m, INFINITE);
        ReleaseMutex(m);
      },
      [&] {
        pthread_mutex_lock(robust);
        pthread_mutex_unlock(robust);
      });
  pthread_mutex_destroy(robust);
  munmap(robust, sizeof(pthread_mutex_t));
  CloseHandle(m);
}
BENCHMARK(BM_NamedMutexBesideRobustMutex);

void BM_CriticalSectionBesideStdMutex(benchmark::State& state) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  std::mutex mutex;
  RunBeside(
      state,
      [&] {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      },
      [&] {
        mutex.lock();
        mutex.unlock();
      });
  DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSectionBesideStdMutex);

// An auto-reset event over a futex word, the baseline of the ping-pong.
struct FutexEvent {
  // 1 while the event is signaled, 0 once a waiter has consumed it; two Sets before a Wait count
  // as one.
  std::atomic<uint32_t> word{0};
  void Set() {
    // The word changes before the wake. A waiter that has found it 0 but is not yet asleep then
    // fails FUTEX_WAIT's own check of the value and returns at once, so the signal is not lost.
    word.store(1, std::memory_order_release);
    syscall(SYS_futex, &word, FUTEX_WAKE, 1, nullptr, nullptr, 0);
  }
  void Wait() {
    uint32_t one = 1;
    while (!word.compare_exchange_weak(one, 0, std::memory_order_acquire)) {
      // A failed exchange writes the value it saw into one. Left at 0, the next try would swap 0
      // for 0 and return without a signal.
      one = 1;
      // Sleeps only while the word is still 0. The call may also return without a Set, which is
      // why the loop tries the exchange again.
      syscall(SYS_futex, &word, FUTEX_WAIT, 0, nullptr, nullptr, 0);
    }
  }
};

// Holds no pointers, and the futex calls do not use the private flag, so the same struct serves
// two threads or, in a shared mapping, two processes.
struct FutexPair {
  FutexEvent ping, pong;
  std::atomic<uint32_t> stop{0};
};

void FutexPartner(FutexPair* pair) {
  for (;;) {
    pair->ping.Wait();
    // Checked only after a ping, so whoever ends the partner must set stop first and then call
    // ping.Set().
    if (pair->stop.load()) return;
    pair->pong.Set();
  }
}

void EventPartner(HANDLE ping, HANDLE pong, volatile LONG* stop) {
  for (;;) {
    WaitForSingleObject(ping, INFINITE);
    if (*stop) return;
    SetEvent(pong);
  }
}

// Rounds are timed in batches, which spreads the cost of the clock reads over 200 round trips.
constexpr int kRounds = 200;

// Each iteration kRounds round trips over the events, then as many over the futex pair; the
// cost of a round of each and their ratio.
void PingPongBeside(benchmark::State& state, HANDLE ping, HANDLE pong, FutexPair* pair) {
  double opNs = 0, baseNs = 0, rounds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      SetEvent(ping);
      WaitForSingleObject(pong, INFINITE);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      pair->ping.Set();
      pair->pong.Wait();
    }
    auto t2 = Clock::now();
    opNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    rounds += kRounds;
  }
  // Nanoseconds to microseconds a round: 1,000,000 ns over 200 rounds is 5,000 ns each, reported
  // as 5.
  state.counters["op_us"] = opNs / rounds / 1000;
  state.counters["base_us"] = baseNs / rounds / 1000;
  // Both sides ran the same number of rounds, so the totals divide directly; 2 means an event
  // round takes twice as long as a futex round.
  state.counters["ratio"] = opNs / baseNs;
}

void BM_EventPingPongThreadsBesideFutex(benchmark::State& state) {
  BenchMachine machine;
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr), pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  volatile LONG stop = 0;
  std::thread partner(EventPartner, ping, pong, &stop);
  FutexPair pair;
  std::thread futexPartner(FutexPartner, &pair);
  PingPongBeside(state, ping, pong, &pair);
  // Each partner is stopped the same way: flag, one last ping, join. The joins come before the
  // handles are closed and pair goes out of scope, since the partners use both.
  stop = 1;
  SetEvent(ping);
  partner.join();
  pair.stop = 1;
  pair.ping.Set();
  futexPartner.join();
  CloseHandle(ping);
  CloseHandle(pong);
}
BENCHMARK(BM_EventPingPongThreadsBesideFutex)->UseRealTime();

void BM_EventPingPongProcessesBesideFutex(benchmark::State& state) {
  BenchMachine machine;
  // Named, so that the child process can open the same two events.
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, "bench-ping"), pong = CreateEventA(nullptr, FALSE, FALSE, "bench-pong");
  auto* shared = static_cast<FutexPair*>(
      mmap(nullptr, sizeof(FutexPair), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  // Constructs the atomics inside the mapping before the forks, so the parent and the futex child
  // work on the same initialized words.
  new (shared) FutexPair;
  auto* stop = static_cast<volatile LONG*>(
      mmap(nullptr, sizeof(LONG), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  *stop = 0;
  pid_t events = fork();
  if (events == 0) {
    // The child opens its own handles with just the right each needs: waiting on ping, setting
    // pong.
    HANDLE p = OpenEventA(SYNCHRONIZE, FALSE, "bench-ping"), q = OpenEventA(EVENT_MODIFY_STATE, FALSE, "bench-pong");
    EventPartner(p, q, stop);
    // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent.
    _exit(0);
  }
  pid_t futexes = fork();
  if (futexes == 0) {
    FutexPartner(shared);
    _exit(0);
  }
  PingPongBeside(state, ping, pong, shared);
  *stop = 1;
  SetEvent(ping);
  shared->stop = 1;
  shared->ping.Set();
  // Both children have been told to stop by now; the waits reap them so that none stays behind as
  // a zombie.
  waitpid(events, nullptr, 0);
  waitpid(futexes, nullptr, 0);
  munmap(shared, sizeof(FutexPair));
  munmap(const_cast<LONG*>(stop), sizeof(LONG));
  CloseHandle(ping);
  CloseHandle(pong);
}
BENCHMARK(BM_EventPingPongProcessesBesideFutex)->UseRealTime();

}  // namespace
