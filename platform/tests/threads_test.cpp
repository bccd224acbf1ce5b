/*
 * Exercises threads, critical sections, interlocked operations and clocks of the Win32 layer. The
 * first thread tests hand a Job to Work, which notes its thread id, counts the run, waits for the
 * optional event and leaves by return or ExitThread. The test reads those notes after waiting for
 * the thread handle. Waits on handles have time limits, so a lost wake-up fails an expectation
 * instead of hanging.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "fresh_machine.h"
#include "plat/win32.h"

namespace {

class ThreadsTest : public plat::testing::FreshMachine {};

// Lives on the test's stack while the thread uses it, so the test must wait for the thread before
// the Job goes out of scope. Only ran is atomic, because it is also read before the thread has
// ended.
struct Job {
  // Null lets Work run through without waiting.
  HANDLE go = nullptr;
  std::atomic<int> ran{0};
  DWORD seenId = 0;
  DWORD exitCode = 0;
  bool viaExitThread = false;
};

// Returns to Work unless viaExitThread is set, so both ways out deliver the same exitCode.
void Finish(Job* job) {
  if (job->viaExitThread) ExitThread(job->exitCode);
}

DWORD WINAPI Work(LPVOID parameter) {
  Job* job = static_cast<Job*>(parameter);
  job->seenId = GetCurrentThreadId();
  ++job->ran;
  // Keeps the thread alive while the test looks at it; the limit lets it end even if the event is
  // never set.
  if (job->go) WaitForSingleObject(job->go, 5000);
  Finish(job);  // leaves through ExitThread from a nested frame when asked
  return job->exitCode;
}

TEST_F(ThreadsTest, ExitCodeIsStillActiveUntilTheThreadEnds) {
  for (bool viaExitThread : {false, true}) {
    Job job;
    job.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The two ways out use different codes, 42 by return and 77 through ExitThread, and neither
    // equals STILL_ACTIVE (259).
    job.exitCode = viaExitThread ? 77 : 42;
    job.viaExitThread = viaExitThread;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &Work, &job, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Work is still held by the event, so this wait must run out its 50 ms.
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    SetEvent(job.go);
    EXPECT_EQ(WaitForSingleObject(thread, 3000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, job.exitCode);
    EXPECT_EQ(job.seenId, id);
    EXPECT_TRUE(CloseHandle(thread));
    CloseHandle(job.go);
  }
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
}

TEST_F(ThreadsTest, SuspendedThreadRunsOnlyWhenResumed) {
  Job job;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, &Work, &job, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  // Gives a thread that started too early the time to show itself in ran.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(job.ran.load(), 0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  // ResumeThread returns the suspend count from before the call: 1 here, and 0 below for a thread
  // that is no longer suspended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 3000), WAIT_OBJECT_0);
  EXPECT_EQ(job.ran.load(), 1);
  EXPECT_EQ(ResumeThread(thread), 0u);
  EXPECT_TRUE(CloseHandle(thread));
  // An event is a live handle of the wrong kind, which must be refused like an invalid one.
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(ResumeThread(event), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(event);
}

DWORD WINAPI SignalWhenReleased(LPVOID parameter) {
  HANDLE go = static_cast<HANDLE*>(parameter)[0];
  HANDLE done = static_cast<HANDLE*>(parameter)[1];
  WaitForSingleObject(go, 5000);
  SetEvent(done);
  return 0;
}

TEST_F(ThreadsTest, ThreadRunsOnAfterItsHandleIsClosed) {
  // The thread reads this array through a pointer, so it must last until events[1] is set, which
  // happens after both handles are read.
  HANDLE events[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, &SignalWhenReleased, events, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread));
  SetEvent(events[0]);
  EXPECT_EQ(WaitForSingleObject(events[1], 3000), WAIT_OBJECT_0);
  CloseHandle(events[0]);
  CloseHandle(events[1]);
}

TEST_F(ThreadsTest, CriticalSectionIsRecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The owner gets in again and the count rises to 2, so two leaves are needed before another
  // thread can enter.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // Asks from a new thread because ownership is per thread. It leaves again on success and joins
  // before returning, so the section's state is unchanged.
  auto otherCanEnter = [&] {
    BOOL entered = FALSE;
    std::thread([&] {
      entered = TryEnterCriticalSection(&cs);
      if (entered) LeaveCriticalSection(&cs);
    }).join();
    return entered != FALSE;
  };
  EXPECT_FALSE(otherCanEnter());
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherCanEnter()) << "still entered once";
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherCanEnter());

  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&cs);
        EnterCriticalSection(&cs);
        // Reading and writing are separate steps on a plain long, so a section that let two
        // threads in would lose counts and miss 4 * 20000 = 80000.
        long v = counter;
        counter = v + 1;
        LeaveCriticalSection(&cs);
        LeaveCriticalSection(&cs);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&cs);
}

TEST_F(ThreadsTest, InterlockedOperationsReturnWin32Values) {
  volatile LONG v = 5;
  // Increment and decrement return the new value; the exchange functions below return the old one.
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9) << "no match: unchanged";
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(InterlockedExchangeAdd(&v, -3), 1);
  EXPECT_EQ(v, -2);

  volatile LONG shared = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&shared);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared, 40000);
}

TEST_F(ThreadsTest, ClocksAgree) {
  DWORD before = GetTickCount();
  Sleep(60);
  // Unsigned subtraction gives the right difference even if the tick count wraps in between.
  DWORD elapsed = GetTickCount() - before;
  EXPECT_GE(elapsed, 55u);
  EXPECT_LT(elapsed, 1000u);

  SYSTEMTIME utc;
  FILETIME ft;
  GetSystemTime(&utc);
  GetSystemTimeAsFileTime(&ft);
  EXPECT_GE(utc.wYear, 2024);
  EXPECT_TRUE(utc.wMonth >= 1 && utc.wMonth <= 12);
  EXPECT_TRUE(utc.wDay >= 1 && utc.wDay <= 31);
  EXPECT_LT(utc.wDayOfWeek, 7);
  EXPECT_LT(utc.wHour, 24);
  EXPECT_LT(utc.wMinute, 60);
  EXPECT_LT(utc.wMilliseconds, 1000);
  // Days since 1601 from the file time must give the same time of day.
  uint64_t t = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // A FILETIME counts units of 100 ns, ten million to the second.
  uint64_t secondsOfDay = (t / 10000000ull) % 86400;
  uint64_t fromParts = utc.wHour * 3600u + utc.wMinute * 60u + utc.wSecond;
  // The clocks are read one after the other, so midnight may fall between them. Adding a day first
  // keeps the unsigned value from wrapping: 1 + 86400 - 86399 = 2.
  EXPECT_LE((secondsOfDay + 86400 - fromParts) % 86400, 2u);
  // 1 January 1601 was a Monday.
  EXPECT_EQ((t / 10000000ull / 86400 + 1) % 7, utc.wDayOfWeek);

  // With the zone set to UTC local and system time must agree; tzset makes the C library read TZ
  // again, here and after it is cleared.
  setenv("TZ", "UTC", 1);
  tzset();
  SYSTEMTIME local;
  GetLocalTime(&local);
  GetSystemTime(&utc);
  EXPECT_EQ(local.wHour, utc.wHour);
  unsetenv("TZ");
  tzset();
}

}  // namespace
