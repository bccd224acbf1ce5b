/*
 * Checks the Win32-style events, mutexes, semaphores, file mappings and waits of plat/win32.h,
 * within one thread, between threads and between processes. Tests with a second process create
 * their named objects, start kobj_helper with a command and those names, and judge it by its exit
 * status. Where timing matters, the helper or thread first signals an event or semaphore to say it
 * is in place, and a short sleep then covers the gap until it really blocks. Handles passed to the
 * fixture stay open until teardown, so tests about an object's lifetime close theirs by hand.
 * Error codes are read straight after the call under test, because later calls may replace them.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fresh_machine.h"
#include "helpers/mutex_hammer.h"
#include "plat/win32.h"

// posix_spawn takes the environment as an argument, so this is passed on to give the helper the
// same variables as the test.
extern char** environ;

namespace {

// A handle given to Keep belongs to the fixture and must not be closed by the test as well. Tests
// that need a name to disappear midway hold raw handles instead.
class SyncTest : public plat::testing::FreshMachine {
 protected:
  // The handles go first, so they are closed while whatever the base fixture set up is still in
  // place.
  void TearDown() override {
    for (HANDLE h : m_handles) CloseHandle(h);
    FreshMachine::TearDown();
  }
  // Closed at the end of the test.
  HANDLE Keep(HANDLE h) {
    // A null handle is recorded as a failure but still returned, so the test runs on. Callers read
    // GetLastError after Keep(Create...(...)), so nothing in here may change the last error.
    EXPECT_NE(h, nullptr);
    m_handles.push_back(h);
    return h;
  }
  std::vector<HANDLE> m_handles;
};

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of wall time can't bend the limits. Part milliseconds are cut
// off: 99.9 ms gives 99.
long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Takes the arguments by value because argv needs writable char pointers, and these point straight
// into the strings. Neither path nor args may change once the pointers are collected. The returned
// child must be reaped once, by Join or ReapAny.
pid_t Spawn(std::vector<std::string> args) {
  std::string path = plat::testing::BinDir() + "/kobj_helper";
  // argv[0] is the program path and the list ends in a null pointer: {"set-event", "Keyboard5D1"}
  // becomes path, "set-event", "Keyboard5D1", null.
  std::vector<char*> argv{path.data()};
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, so 0 is success and errno isn't consulted.
  EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ), 0) << path;
  return pid;
}

// Folds both ways of ending into one number, as a shell does: exit code 1 stays 1, while death by
// SIGKILL (9) becomes 128 + 9 = 137.
int Status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Blocks without a time limit until the child ends. The -1 for a failed waitpid can't be confused
// with a result of Status, which is never negative.
int Join(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return Status(status);
}

// Reaps the first of the children to end within ms; returns its pid (0 if none) and status.
pid_t ReapAny(std::vector<pid_t>& children, long ms, int* status) {
  // Polls each listed pid with WNOHANG instead of waiting for any child, so other children of this
  // process are left alone. The do-while makes at least one pass even if ms is 0. On a time-out
  // *status keeps its old value.
  auto start = Clock::now();
  do {
    for (size_t i = 0; i < children.size(); ++i) {
      int raw = 0;
      if (waitpid(children[i], &raw, WNOHANG) == children[i]) {
        pid_t pid = children[i];
        // Removing the reaped pid leaves only children still to be reaped, which the caller can
        // pass to Join. The index is stale after the erase, but the function returns at once.
        children.erase(children.begin() + static_cast<long>(i));
        *status = Status(raw);
        return pid;
      }
    }
    usleep(2000);
  } while (MsSince(start) < ms);
  return 0;
}

// ----------------------------------------------------------------------------------------
// Events

TEST_F(SyncTest, AutoResetEventWakesOneWaitManualResetWakesAll) {
  // The second wait separates the two kinds: an auto-reset event is used up by the first wait, so
  // the next times out, while a manual-reset event stays set until ResetEvent.
  struct Case {
    BOOL manual;
    DWORD second;
  } cases[] = {{FALSE, WAIT_TIMEOUT}, {TRUE, WAIT_OBJECT_0}};
  for (const Case& c : cases) {
    HANDLE e = Keep(CreateEventA(nullptr, c.manual, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << c.manual;
    EXPECT_EQ(WaitForSingleObject(e, 0), c.second) << c.manual;
    ASSERT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  }
  // Created already set, so the first wait succeeds without any SetEvent.
  HANDLE initial = Keep(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(initial, 0), WAIT_OBJECT_0);
}

TEST_F(SyncTest, AutoResetEventWakesExactlyOneThreadPerSet) {
  HANDLE e = Keep(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  std::atomic<int> woken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      if (WaitForSingleObject(e, 3000) == WAIT_OBJECT_0) ++woken;
    });
  }
  // Each round waits for the last signal to be consumed before sending another, since two sets of
  // an event that is still signalled merge into one. The 50 ms pause gives a wrongly woken second
  // thread time to show up in the count.
  for (int round = 1; round <= 3; ++round) {
    SetEvent(e);
    auto start = Clock::now();
    while (woken < round && MsSince(start) < 2000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(woken.load(), round);
  }
  for (auto& t : threads) t.join();
  // Three sets were matched by three wakes, so no signal may be left over.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST_F(SyncTest, PulseEventReleasesOnlyCurrentWaiters) {
  // One pulse frees all three waiters of a manual-reset event but just one of an auto-reset event.
  struct Case {
    BOOL manual;
    int released;
  } cases[] = {{TRUE, 3}, {FALSE, 1}};
  for (const Case& c : cases) {
    HANDLE e = Keep(CreateEventA(nullptr, c.manual, FALSE, nullptr));
    EXPECT_TRUE(PulseEvent(e));  // nobody waits: nothing is kept
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    // Counts the threads that have started. Each posts just before it waits, so three successful
    // waits on this semaphore mean that all are about to block, and the sleep covers the rest.
    HANDLE started = Keep(CreateSemaphoreA(nullptr, 0, 3, nullptr));
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([&] {
        ReleaseSemaphore(started, 1, nullptr);
        // The limit lets the two threads that an auto-reset pulse leaves behind time out, so that
        // the joins return. It must stay well above the 100 ms sleep before the pulse.
        if (WaitForSingleObject(e, 800) == WAIT_OBJECT_0) ++woken;
      });
    }
    for (int i = 0; i < 3; ++i) ASSERT_EQ(WaitForSingleObject(started, 2000), WAIT_OBJECT_0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let them all block
    EXPECT_TRUE(PulseEvent(e));
    for (auto& t : threads) t.join();
    EXPECT_EQ(woken.load(), c.released) << c.manual;
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  }
}

TEST_F(SyncTest, AutoResetEventWakesExactlyOneWaitingProcess) {
  // Both names exist before any helper starts, so the helpers and this process meet on the same
  // objects.
  HANDLE wake = Keep(CreateEventA(nullptr, FALSE, FALSE, "Session5D7"));
  HANDLE ready = Keep(CreateSemaphoreA(nullptr, 0, 3, "ready"));
  std::vector<pid_t> children;
  for (int i = 0; i < 3; ++i) children.push_back(Spawn({"wait-event", "Session5D7", "ready", "4000"}));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(WaitForSingleObject(ready, 4000), WAIT_OBJECT_0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(SetEvent(wake));
    int status = -1;
    EXPECT_NE(ReapAny(children, 3000, &status), 0) << "round " << round;
    EXPECT_EQ(status, 0);
    // With one child gone, 150 ms without another exit shows that the signal woke a single
    // process. After the third round nobody is left to check.
    if (!children.empty()) {
      EXPECT_EQ(ReapAny(children, 150, &status), 0) << "a second process woke in round " << round;
    }
  }
  // Empty when every round reaped its child; otherwise this collects the helpers that are left
  // once their own waits end.
  for (pid_t pid : children) Join(pid);
}

TEST_F(SyncTest, KilledWaiterDoesNotSwallowTheSignal) {
  HANDLE wake = Keep(CreateEventA(nullptr, FALSE, FALSE, "Session5P2"));
  HANDLE ready = Keep(CreateSemaphoreA(nullptr, 0, 1, "ready"));
  pid_t pid = Spawn({"wait-event", "Session5P2", "ready", "5000"});
  ASSERT_EQ(WaitForSingleObject(ready, 4000), WAIT_OBJECT_0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(pid, SIGKILL);  // left unreaped while the event is set
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A killed but unreaped child still has its pid, so a plain existence check on the pid would
  // take it for a live waiter. The signal must not be handed to it: the zero-time wait below has
  // to find the event still set.
  ASSERT_TRUE(SetEvent(wake));
  EXPECT_EQ(WaitForSingleObject(wake, 0), WAIT_OBJECT_0);
  // Reaped only now, so that the child stayed a zombie throughout the SetEvent and the wait.
  EXPECT_EQ(Join(pid), 128 + SIGKILL);
}

// ----------------------------------------------------------------------------------------
// Mutexes

TEST_F(SyncTest, MutexOwnershipIsRecursiveAndPerThread) {
  // TRUE makes this thread the owner at creation, which counts as the first level. The wait below
  // adds a second, so two releases succeed and a third fails with ERROR_NOT_OWNER.
  HANDLE m = Keep(CreateMutexA(nullptr, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owned twice now
  DWORD other = 0;
  std::thread([&] {
    // The last error is kept per thread, so the failed release is checked inside the thread that
    // made it.
    other = WaitForSingleObject(m, 0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(other, WAIT_TIMEOUT) << "still owned once";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  HANDLE taken = Keep(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  HANDLE done = Keep(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  // Now another thread owns the mutex. It reports through taken and holds on until done is set,
  // with a limit so a failure can't block it forever.
  std::thread holder([&] {
    EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_OBJECT_0);
    SetEvent(taken);
    WaitForSingleObject(done, 2000);
    ReleaseMutex(m);
  });
  ASSERT_EQ(WaitForSingleObject(taken, 2000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
  SetEvent(done);
  // The holder releases before it ends, so this wait returns WAIT_OBJECT_0 and not WAIT_ABANDONED.
  EXPECT_EQ(WaitForSingleObject(m, 2000), WAIT_OBJECT_0);
  holder.join();
  EXPECT_TRUE(ReleaseMutex(m));
}

TEST_F(SyncTest, MutexOfAnEndedThreadIsAbandonedToTheNextWaiter) {
  HANDLE m = Keep(CreateMutexA(nullptr, FALSE, "Abandon"));
  // The thread takes the mutex and ends without releasing it; the join makes sure it is over
  // before the next wait.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); }).join();
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
  // WAIT_ABANDONED also grants ownership, so this wait is a second level by the same thread and
  // needs the second release below.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandonment is reported once";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_TRUE(ReleaseMutex(m));
}

// The parameter, "kill" or "exit", is handed to the helper as its last argument and selects how
// the owning process ends: killed from here, or by itself with status 0.
class MutexOwnerProcessTest : public SyncTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MutexOwnerProcessTest, NextWaiterGetsAbandonedMutex) {
  HANDLE m = Keep(CreateMutexA(nullptr, FALSE, "TarvexHLLAPIMutex"));
  HANDLE held = Keep(CreateEventA(nullptr, FALSE, FALSE, "held"));
  pid_t pid = Spawn({"hold-mutex", "TarvexHLLAPIMutex", "held", GetParam()});
  ASSERT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);
  std::thread killer;
  if (strcmp(GetParam(), "kill") == 0) {
    // Shows that the helper really owns the mutex before it is killed. The "exit" case skips this,
    // as that helper may already be gone.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    // Killed while this process is already waiting, and left unreaped.
    killer = std::thread([pid] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      kill(pid, SIGKILL);
    });
  }
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(m, 3000), WAIT_ABANDONED);
  // The kill comes after about 100 ms and the wait allows 3000, so staying below 1500 shows that
  // the owner's death was noticed during the wait and not merely at its time-out.
  EXPECT_LT(MsSince(start), 1500);
  if (killer.joinable()) killer.join();
  EXPECT_TRUE(ReleaseMutex(m));
  // Once the new owner has released it, the mutex behaves normally again and the abandonment isn't
  // reported a second time.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
  // The helper is reaped last, so in the "kill" case the mutex was passed on while its dead owner
  // was still a zombie.
  int status = Join(pid);
  EXPECT_EQ(status, strcmp(GetParam(), "kill") == 0 ? 128 + SIGKILL : 0);
}

TEST_F(SyncTest, HandlesOfAKilledProcessAreReclaimed) {
  HANDLE held = Keep(CreateEventA(nullptr, FALSE, FALSE, "held"));
  pid_t pid = Spawn({"hold-mutex", "TQROUTER-M-SYS1", "held", "kill"});
  ASSERT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);
  // Proves that the name exists while the helper runs. The handle is closed at once, leaving none
  // in this process; otherwise it would keep the mutex alive past the kill.
  HANDLE seen = OpenMutexA(SYNCHRONIZE, FALSE, "TQROUTER-M-SYS1");
  ASSERT_NE(seen, nullptr);
  CloseHandle(seen);
  kill(pid, SIGKILL);
  EXPECT_EQ(Join(pid), 128 + SIGKILL);
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "TQROUTER-M-SYS1"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE fresh = Keep(CreateMutexA(nullptr, FALSE, "TQROUTER-M-SYS1"));
  // ERROR_SUCCESS means a new object was made; opening an existing one would leave
  // ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0) << "a fresh mutex, not an abandoned one";
  ReleaseMutex(fresh);
}

TEST_F(SyncTest, KilledOwnerIsFoundByTheNextWaitEvenWithoutWaiting) {
  // Unlike in the test above, this process keeps its own handle, so the mutex outlives its killed
  // owner and carries the abandonment.
  HANDLE m = Keep(CreateMutexA(nullptr, FALSE, "held-then-killed"));
  HANDLE held = Keep(CreateEventA(nullptr, FALSE, FALSE, "held"));
  pid_t pid = Spawn({"hold-mutex", "held-then-killed", "held", "kill"});
  ASSERT_EQ(WaitForSingleObject(held, 5000), WAIT_OBJECT_0);
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  kill(pid, SIGKILL);
  EXPECT_EQ(Join(pid), 128 + SIGKILL);
  // The owner died when nobody was waiting, so even a wait with no time to block has to detect it.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));
}

// Threads here and in another process take one mutex by every route at once; the counter
// it guards loses nothing.
TEST_F(SyncTest, MutexKeepsACounterWholeAcrossThreadsAndProcesses) {
  // The expected total is (4 + 2) * 3000 = 18000, given a new mapping that starts at zero.
  constexpr int kRounds = 3000, kLocal = 4, kRemote = 2;
  HANDLE m = Keep(CreateMutexA(nullptr, FALSE, "hammered"));
  // Manual reset and set from the start, so waits on it succeed at once and don't use it up.
  HANDLE set = Keep(CreateEventA(nullptr, TRUE, TRUE, "hammer-set"));
  HANDLE mapping = Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "hammer-count"));
  // A length of 0 maps the whole object. volatile doesn't make the increments atomic, so the total
  // comes out right only if the mutex keeps the writers apart.
  auto* counter = static_cast<volatile LONG*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(counter, nullptr);
  pid_t pid = Spawn({"hammer", "hammered", "hammer-set", "hammer-count", std::to_string(kRounds),
                     std::to_string(kRemote)});
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kLocal; ++t)
    threads.emplace_back([&] { failures += HammerMutex(m, set, counter, kRounds); });
  for (std::thread& t : threads) t.join();
  // The local threads are joined and the helper is reaped before the counter is read, so no writer
  // is still running.
  EXPECT_EQ(Join(pid), 0);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(*counter, (kLocal + kRemote) * kRounds);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "left free, not abandoned";
  EXPECT_TRUE(ReleaseMutex(m));
  UnmapViewOfFile(const_cast<LONG*>(counter));
}

// Both strings matter to the test body, which compares the parameter with "kill" and treats
// anything else as an owner that ends by itself.
INSTANTIATE_TEST_SUITE_P(Ends, MutexOwnerProcessTest, ::testing::Values("kill", "exit"));

// ----------------------------------------------------------------------------------------
// Semaphores

TEST_F(SyncTest, SemaphoreCountsUpToItsMaximum) {
  HANDLE s = Keep(CreateSemaphoreA(nullptr, 1, 3, nullptr));
  LONG previous = -1;
  // The count goes from 1 to 3 and previous receives the value before the release. One more would
  // make 4, so that release is refused and the count stays 3, as the three successful waits show.
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
  EXPECT_EQ(previous, 0);
  // A release of 0 is an error, not a way to read the count.
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  // The maximum must be at least 1 and the initial count must lie between 0 and the maximum, so 2
  // of 1 is refused just like -1 of 1.
  struct Bad {
    LONG initial, maximum;
  } bad[] = {{0, 0}, {-1, 1}, {2, 1}, {0, -5}};
  for (const Bad& b : bad) {
    EXPECT_EQ(CreateSemaphoreA(nullptr, b.initial, b.maximum, "bad"), nullptr) << b.initial << "/" << b.maximum;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST_F(SyncTest, NamedSemaphoreCreatedInTwoProcessesAlreadyExistsUntilLastClose) {
  // Not given to Keep, because the test has to close the last handle itself to free the name.
  HANDLE s = CreateSemaphoreA(nullptr, 0, 1, "5250SessionNum1");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The helper exits with 10 if the name already existed and with 11 if it created the semaphore,
  // so the unused second name gives 11.
  EXPECT_EQ(Join(Spawn({"create-semaphore", "5250SessionNum1"})), 10);
  EXPECT_EQ(Join(Spawn({"create-semaphore", "5250SessionNum2"})), 11);
  EXPECT_TRUE(CloseHandle(s));
  EXPECT_EQ(Join(Spawn({"create-semaphore", "5250SessionNum1"})), 11) << "the name is free after the last close";
}

// ----------------------------------------------------------------------------------------
// Names

TEST_F(SyncTest, CreateOfAnExistingNameOpensTheSameObject) {
  HANDLE a = Keep(CreateEventA(nullptr, TRUE, FALSE, "Term5D3"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // Asks for the opposite of the first event, auto-reset and set. Both wishes are ignored because
  // the name exists, and the call returns a second handle to the first object.
  HANDLE b = Keep(CreateEventA(nullptr, FALSE, TRUE, "Term5D3"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(a, b);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT) << "the first creation's state counts";
  SetEvent(b);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  // A second success without another SetEvent proves that the first wait didn't reset the event.
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "still manual reset";
  // The "Global\" prefix leads to the same object as the bare name, so resetting through this
  // handle shows up on the first one.
  HANDLE c = Keep(OpenEventA(EVENT_MODIFY_STATE, FALSE, "Global\\Term5D3"));
  ResetEvent(c);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
}

TEST_F(SyncTest, NameErrors) {
  // Events, mutexes, semaphores and mappings share one set of names. A name in use by another type
  // gives ERROR_INVALID_HANDLE, while an unknown name gives ERROR_FILE_NOT_FOUND.
  Keep(CreateEventA(nullptr, FALSE, FALSE, "Shared"));
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Shared"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenSemaphoreA(SYNCHRONIZE, FALSE, "Shared"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, "Shared"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "shared"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Missing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "Missing"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Tests both sides of the limit: MAX_PATH + 1 characters are refused, and after pop_back exactly
  // MAX_PATH are accepted.
  std::string longName(MAX_PATH + 1, 'n');
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, longName.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  longName.pop_back();
  HANDLE longest = Keep(CreateEventA(nullptr, FALSE, FALSE, longName.c_str()));
  EXPECT_NE(longest, nullptr);
}

TEST_F(SyncTest, NameIsFreeAfterTheLastHandleCloses) {
  HANDLE a = CreateEventA(nullptr, TRUE, TRUE, "Once");
  HANDLE b = OpenEventA(SYNCHRONIZE, FALSE, "Once");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "alive while a handle is open";
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_EQ(OpenEventA(SYNCHRONIZE, FALSE, "Once"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Reuses the name for another type on purpose: if anything of the event were left, this would
  // fail instead of creating a mutex.
  HANDLE fresh = Keep(CreateMutexA(nullptr, FALSE, "Once"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(fresh));
}

// ----------------------------------------------------------------------------------------
// Waits

TEST_F(SyncTest, WaitAnyReturnsTheLowestSignalledIndex) {
  HANDLE e[3];
  for (HANDLE& h : e) h = Keep(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  // Set in reverse order, so the result depends on the index and not on which event came first.
  // The first wait returns 1 and uses up only that event, leaving 2 for the next call.
  SetEvent(e[2]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_TIMEOUT);

  std::vector<HANDLE> many;
  for (int i = 0; i < MAXIMUM_WAIT_OBJECTS; ++i) many.push_back(Keep(CreateEventA(nullptr, FALSE, FALSE, nullptr)));
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // With MAXIMUM_WAIT_OBJECTS at 64, 63 is the last index, so a full-sized wait must still
    // notice its final handle.
    SetEvent(many[63]);
  });
  EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many.data(), FALSE, 2000), WAIT_OBJECT_0 + 63);
  setter.join();
}

TEST_F(SyncTest, WaitAnyWokenByAnotherProcess) {
  HANDLE e[3] = {Keep(CreateEventA(nullptr, FALSE, FALSE, "Session5D1")),
                 Keep(CreateEventA(nullptr, FALSE, FALSE, "Term5D1")),
                 Keep(CreateEventA(nullptr, FALSE, FALSE, "Keyboard5D1"))};
  // The helper sets the last of the three events, so the wait has to return index 2.
  pid_t pid = Spawn({"set-event", "Keyboard5D1"});
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 3000), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(Join(pid), 0);
}

TEST_F(SyncTest, WaitAllTakesEverythingOrNothing) {
  HANDLE e = Keep(CreateEventA(nullptr, FALSE, TRUE, nullptr));
  HANDLE s = Keep(CreateSemaphoreA(nullptr, 0, 5, nullptr));
  HANDLE m = Keep(CreateMutexA(nullptr, FALSE, nullptr));
  HANDLE all[3] = {e, s, m};
  // The event is set and the mutex free, but the semaphore is at 0, so the whole wait times out
  // and must leave the other two untouched.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << "a failed wait-all takes nothing";
  // The check above used up the event, so it is set again for the next part.
  SetEvent(e);

  DWORD result = 0;
  std::thread waiter([&] { result = WaitForMultipleObjects(3, all, TRUE, 3000); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // The waiter still lacks the semaphore, so this thread can take the event from under it. The
  // event then has to be set again before the wait-all can finish.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << "a pending wait-all holds nothing";
  SetEvent(e);
  ReleaseSemaphore(s, 1, nullptr);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
  // The completed wait-all also took the mutex, and its thread ended without releasing it.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED) << "the waiter's thread ended owning it";
  ReleaseMutex(m);

  // A wait-all that names the same object twice is refused as a bad argument and doesn't run into
  // its time-out.
  HANDLE twice[2] = {e, e};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(SyncTest, TimeOutsAreKept) {
  HANDLE e = Keep(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 100), WAIT_TIMEOUT);
  long elapsed = MsSince(start);
  // The lower bound allows 10 ms for rounding and timer grain; the upper one is wide so that a
  // busy machine doesn't fail the test.
  EXPECT_GE(elapsed, 90);
  EXPECT_LT(elapsed, 1000);
  start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  EXPECT_LT(MsSince(start), 50);
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SetEvent(e);
  });
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  setter.join();
}

TEST_F(SyncTest, WaitOnBadHandlesFails) {
  HANDLE event = Keep(CreateEventA(nullptr, FALSE, FALSE, nullptr));
  HANDLE mapping = Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr));
  HANDLE closed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // No object may be created between this close and the loop, as it could be given the same handle
  // value and make the closed handle valid again.
  CloseHandle(closed);
  for (HANDLE bad : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, mapping, closed}) {
    // Clears the code left by the previous handle, so each pass must set the error anew.
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The valid handle comes first, so one bad entry further on must still fail the whole call.
    HANDLE pair[2] = {event, bad};
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 0), WAIT_FAILED);
  }
  // One slot more than allowed, so that the oversized count still stays within the array.
  HANDLE some[MAXIMUM_WAIT_OBJECTS + 1];
  for (HANDLE& h : some) h = event;
  for (DWORD count : {0u, static_cast<DWORD>(MAXIMUM_WAIT_OBJECTS + 1)}) {
    EXPECT_EQ(WaitForMultipleObjects(count, some, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_FALSE(SetEvent(mapping));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// ----------------------------------------------------------------------------------------
// File mappings

TEST_F(SyncTest, MappingIsZeroFilledSharedAndKeepsItsFirstSize) {
  HANDLE a = Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 680, "WHLLAPISM"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  auto* view = static_cast<unsigned char*>(MapViewOfFile(a, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 680; ++i) ASSERT_EQ(view[i], 0) << i;
  // Marks the last of the 680 bytes, which the second view must show at the same offset.
  view[679] = 0xAD;
  HANDLE b = Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 22608, "WHLLAPISM"));
  // The larger size asked for here is ignored because the name exists, so a view of 22608 bytes
  // fails while one of 680 succeeds.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(MapViewOfFile(b, FILE_MAP_READ, 0, 0, 22608), nullptr) << "the mapping keeps 680 bytes";
  auto* other = static_cast<unsigned char*>(MapViewOfFile(b, FILE_MAP_READ, 0, 0, 680));
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, view);
  EXPECT_EQ(other[679], 0xAD);
  EXPECT_TRUE(UnmapViewOfFile(other));
  // A view can be unmapped once, and only by its exact start address, so both the repeat and view
  // + 1 are refused.
  EXPECT_FALSE(UnmapViewOfFile(other));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
  EXPECT_FALSE(UnmapViewOfFile(view + 1));

  HANDLE readOnly = Keep(OpenFileMappingA(FILE_MAP_READ, FALSE, "WHLLAPISM"));
  // The handle was opened for reading, and a view can't have more access than its handle.
  EXPECT_EQ(MapViewOfFile(readOnly, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // An offset of 4096 lies beyond the 680 bytes.
  EXPECT_EQ(MapViewOfFile(a, FILE_MAP_READ, 0, 4096, 0), nullptr);
  EXPECT_TRUE(UnmapViewOfFile(view));
}

TEST_F(SyncTest, MappingArgumentsAreChecked) {
  // The size is high * 2^32 + low, so high 1 with low 0 asks for 4 GiB. A size of 0 is invalid
  // without a file behind the mapping, and a handle other than INVALID_HANDLE_VALUE is refused as
  // unsupported.
  struct Bad {
    HANDLE file;
    DWORD protect, high, low, error;
  } bad[] = {
      {INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, 0, ERROR_INVALID_PARAMETER},
      {INVALID_HANDLE_VALUE, 0x40 /* execute */, 0, 16, ERROR_INVALID_PARAMETER},
      {INVALID_HANDLE_VALUE, PAGE_READWRITE, 1, 0, ERROR_NOT_ENOUGH_MEMORY},
      {reinterpret_cast<HANDLE>(0x1234), PAGE_READWRITE, 0, 16, ERROR_NOT_SUPPORTED},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(CreateFileMappingA(b.file, nullptr, b.protect, b.high, b.low, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), b.error) << b.protect << " " << b.low;
  }
}

TEST_F(SyncTest, ViewKeepsTheNamedMappingAlive) {
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, "WHLLAPISM-A");
  char* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  strcpy(view, "kept");
  // The only handle is gone, but the view still holds the object, so its name can be opened again
  // with the contents intact.
  CloseHandle(h);
  HANDLE again = OpenFileMappingA(FILE_MAP_READ, FALSE, "WHLLAPISM-A");
  ASSERT_NE(again, nullptr);
  const char* second = static_cast<const char*>(MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(second, nullptr);
  EXPECT_STREQ(second, "kept");
  UnmapViewOfFile(second);
  CloseHandle(again);
  // This was the last reference, with both handles closed and the other view unmapped, so the name
  // has to be gone afterwards.
  UnmapViewOfFile(view);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "WHLLAPISM-A"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(SyncTest, MappingIsSharedWithAnotherProcess) {
  HANDLE h = Keep(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 22608, "WHLLAPISM-B"));
  HANDLE done = Keep(CreateEventA(nullptr, FALSE, FALSE, "written"));
  char* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(view, nullptr);
  strcpy(view + 0, "from the server");
  EXPECT_EQ(Join(Spawn({"read-mapping", "WHLLAPISM-B", "from the server"})), 0);
  // Checks that the helper really compares the text: it exits with 1 on a mismatch, so the 0 above
  // means something.
  EXPECT_EQ(Join(Spawn({"read-mapping", "WHLLAPISM-B", "something else"})), 1);
  pid_t writer = Spawn({"write-mapping", "WHLLAPISM-B", "from the client", "written"});
  // The text is read only after the helper has signalled the event, so the view isn't checked too
  // early.
  EXPECT_EQ(WaitForSingleObject(done, 3000), WAIT_OBJECT_0);
  EXPECT_STREQ(view, "from the client");
  EXPECT_EQ(Join(writer), 0);
  UnmapViewOfFile(view);
}

// ----------------------------------------------------------------------------------------
// Limits

// 256 processes hold one named object and 8,192 threads of them wait at once; one more of
// either is refused with error 8 until they are done.
TEST_F(SyncTest, TwoHundredFiftySixHoldersAndEightThousandWaitersFitTheTable) {
  constexpr int kProcesses = 255, kThreads = 32;  // with this process: 256 holders, 8,192 waits
  HANDLE held = Keep(CreateEventA(nullptr, TRUE, FALSE, "many"));
  // The maximum is far above the 8,192 posts expected, so no release can fail for exceeding it.
  HANDLE ready = Keep(CreateSemaphoreA(nullptr, 0, 100000, "many-ready"));
  HANDLE go = Keep(CreateEventA(nullptr, TRUE, FALSE, "many-go"));
  ASSERT_TRUE(held && ready && go);
  pid_t helper = Spawn({"hold-many", std::to_string(kProcesses), std::to_string(kThreads), "many", "many-ready",
                        "many-go"});
  // Sized up front because each thread keeps a reference to its own element; growing the vector
  // would leave those references dangling.
  std::vector<DWORD> results(kThreads, WAIT_FAILED);
  std::vector<std::thread> threads;
  for (DWORD& r : results)
    threads.emplace_back([&r, ready, go] {
      // Posted before the wait, so a full count of arrivals means that the threads have started,
      // not yet that they are all blocked.
      ReleaseSemaphore(ready, 1, nullptr);
      while ((r = WaitForSingleObject(go, 60000)) == WAIT_FAILED && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) Sleep(1);
    });
  int arrived = 0;
  while (arrived < (kProcesses + 1) * kThreads && WaitForSingleObject(ready, 60000) == WAIT_OBJECT_0) ++arrived;
  EXPECT_EQ(arrived, (kProcesses + 1) * kThreads);
  EXPECT_EQ(Join(Spawn({"open-event", "many"})), 8) << "a 257th holder";
  // Once every thread is inside its wait the table is full (a thread the probe crowds out
  // tries again).
  DWORD probe = WAIT_TIMEOUT;
  auto start = Clock::now();
  // A time-out means there was still room for one more wait, so the loop tries again. The probe
  // itself takes a place for 1 ms, and the 5 ms sleep lets a thread it displaced get back in. The
  // loop ends at the first failure.
  while (probe == WAIT_TIMEOUT && MsSince(start) < 30000) {
    probe = WaitForSingleObject(go, 1);
    if (probe == WAIT_TIMEOUT) Sleep(5);
  }
  EXPECT_EQ(probe, WAIT_FAILED) << "an 8,193rd wait";
  // The loop stops on WAIT_FAILED before it sleeps or reads the clock, so the last error still
  // belongs to the probe.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // Manual reset, so a single set releases the waits in all 256 processes.
  ASSERT_TRUE(SetEvent(go));
  for (std::thread& t : threads) t.join();
  for (DWORD r : results) EXPECT_EQ(r, WAIT_OBJECT_0);
  EXPECT_EQ(Join(helper), 0);
  // With the helper gone its places are free again, so a new process can open the event that was
  // refused before.
  EXPECT_EQ(Join(Spawn({"open-event", "many"})), 0);
}

}  // namespace
