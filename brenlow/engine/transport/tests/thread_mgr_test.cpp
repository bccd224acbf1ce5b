/*
 * Runs real worker threads under a THREAD_MGR and checks what their callbacks see. In most tests
 * Register ties the callback Record to a CALLS log, Start lets the worker run, SetEvent or a
 * timeout wakes it, and Unregister stops it. The worker appends to the log while the test thread
 * polls the log's counter, so the two share it through a mutex and an atomic. A log has to outlive
 * its worker, so a test unregisters before its log goes out of scope.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "debuglog.h"
#include "engine_fixture.h"
#include "plat/debug.h"
#include "plat/sync.h"
#include "plat/testing.h"
#include "transport/thread_mgr.h"

namespace brtest {
namespace {

using Clock = std::chrono::steady_clock;

// What a worker's callback saw: one entry per call.
struct CALLS {
  struct CALL {
    DWORD waitResult;
    int repeat;
    Clock::time_point when;
  };
  std::mutex lock;
  std::vector<CALL> calls;
  // Kept apart from the vector so that a waiting test can poll it without the lock. Record raises
  // it after storing the entry, so a count of n means that At(n - 1) can be read.
  std::atomic<int> count{0};
  // A plain field that the worker reads without the lock, so it is set before Start.
  DWORD hold = 0;  // milliseconds each call takes

  size_t Size() {
    std::lock_guard<std::mutex> guard(lock);
    return calls.size();
  }
  // Returns a copy: a reference could be left dangling when the worker's next push_back moves the
  // vector. An index not reached yet throws from at().
  CALL At(size_t i) {
    std::lock_guard<std::mutex> guard(lock);
    return calls.at(i);
  }
};

int CDECL Record(void* user, DWORD waitResult, int repeat) {
  CALLS* c = static_cast<CALLS*>(user);
  {
    // The lock covers just the append. It is released before the Sleep below, so a test can read
    // the log while a call is being held.
    std::lock_guard<std::mutex> guard(c->lock);
    c->calls.push_back({waitResult, repeat, Clock::now()});
  }
  ++c->count;
  if (c->hold) Sleep(c->hold);
  return 0;
}

// Waits until the callback has been called at least n times (false after 10 s).
bool WaitForCalls(CALLS& c, int n) {
  // A thousand rounds of 10 ms. The counter is read once more after the loop, so a call that comes
  // during the last sleep still counts.
  for (int i = 0; i < 1000 && c.count.load() < n; ++i) Sleep(10);
  return c.count.load() >= n;
}

// Event 0 is the one the worker wakes on when it is stopped, and event 1 is the one the tests
// signal to get another call.
const char* const kTwoEvents[] = {"Term5D1", "Session5D1"};

class ThreadMgrTest : public EngineTest {
 protected:
  // A started worker whose callback has been called calls times.
  THREAD_REC* Started(CALLS& c, int count, const char* const* names, DWORD timeout, int calls) {
    THREAD_REC* rec = m_Mgr.Register(Record, &c, count, names, timeout);
    EXPECT_NE(rec, nullptr);
    // A fatal ASSERT cannot be used in a function that returns a value, so the null goes back to
    // the test, which asserts on it.
    if (rec == nullptr) return nullptr;
    EXPECT_EQ(m_Mgr.Start(rec), 0);
    EXPECT_TRUE(WaitForCalls(c, calls));
    return rec;
  }
  // As a fixture member it is destroyed after the test body's locals. A worker left registered
  // would go on writing to a CALLS that is already gone.
  THREAD_MGR m_Mgr;
};

TEST_F(ThreadMgrTest, RegistrationLimits) {
  CALLS c;
  const char* const four[] = {"A1", "A2", "A3", "A4"};
  // Four events are too many and -1 too few. Neither refusal may use up a slot, since the loop
  // below expects its first record in slot 0.
  EXPECT_EQ(m_Mgr.Register(Record, &c, 4, four, kThreadNoTimeout), nullptr);
  EXPECT_EQ(m_Mgr.Register(Record, &c, -1, four, kThreadNoTimeout), nullptr);
  std::vector<THREAD_REC*> recs;
  for (int i = 0; i < THREAD_MGR::kSlots; ++i) {
    THREAD_REC* rec = m_Mgr.Register(Record, &c, 0, nullptr, kThreadNoTimeout);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->nSlot, i);
    recs.push_back(rec);
  }
  EXPECT_EQ(m_Mgr.Register(Record, &c, 0, nullptr, kThreadNoTimeout), nullptr);
  // The freed slots are taken again lowest first.
  m_Mgr.Unregister(recs[4]);
  m_Mgr.Unregister(recs[2]);
  // Two of the slots were given back and 4 are left in use, so a full table holds 6.
  EXPECT_EQ(m_Mgr.UsedSlots(), 4);
  THREAD_REC* again = m_Mgr.Register(Record, &c, 0, nullptr, kThreadNoTimeout);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->nSlot, 2);
  EXPECT_EQ(m_Mgr.Slot(2), again);
  // Both stale pointers leave the list before the final sweep: slot 2 has a new record, and slot 4
  // is still free, so its entry becomes a null, which Unregister accepts.
  recs[2] = again;
  recs[4] = nullptr;
  for (THREAD_REC* rec : recs) m_Mgr.Unregister(rec);
  EXPECT_EQ(m_Mgr.UsedSlots(), 0);
  // None was started: unregistering them never ran a callback.
  EXPECT_EQ(c.count.load(), 0);
}

TEST_F(ThreadMgrTest, RecordKeepsTheEventsAndTheirNames) {
  CALLS c;
  THREAD_REC* rec = m_Mgr.Register(Record, &c, 2, kTwoEvents, kThreadNoTimeout);
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->nEvents, 2);
  EXPECT_STREQ(rec->pszEventNames[0], "Term5D1");
  EXPECT_STREQ(rec->pszEventNames[1], "Session5D1");
  // The entries after the last event are null: with 2 events, index 2 is the first empty one in
  // both arrays.
  EXPECT_EQ(rec->pszEventNames[2], nullptr);
  EXPECT_EQ(rec->hEvents[2], nullptr);
  // The running flag is already set at registration, although the thread is still suspended.
  EXPECT_EQ(rec->bRunning.load(), 1);
  EXPECT_EQ(rec->pUser, &c);
  EXPECT_NE(rec->dwThreadId, 0u);
  // Registered suspended: nothing runs before Start.
  Sleep(50);
  EXPECT_EQ(c.count.load(), 0);
  m_Mgr.Unregister(rec);
}

TEST_F(ThreadMgrTest, WorkerWakesOncePerSignalAndStopsWithoutAnotherCall) {
  CALLS c;
  THREAD_REC* rec = Started(c, 2, kTwoEvents, kThreadNoTimeout, 1);
  ASSERT_NE(rec, nullptr);
  Sleep(50);
  // The first call comes from the start itself and not from an event. With nothing signalled there
  // is still one entry after 50 ms, and its repeat is 0.
  EXPECT_EQ(c.Size(), 1u);
  EXPECT_EQ(c.At(0).waitResult, 0u);
  EXPECT_EQ(c.At(0).repeat, 0);
  // Here i is the total number of calls expected: for i = 2 the signal must add entry 1. The wait
  // between signals matters because an event is a flag and not a counter, so two quick signals
  // could merge into one wake.
  for (int i = 2; i <= 3; ++i) {
    EXPECT_TRUE(m_Mgr.SetEvent(rec, 1));
    ASSERT_TRUE(WaitForCalls(c, i));
    EXPECT_EQ(c.At(static_cast<size_t>(i - 1)).waitResult, 1u);
    EXPECT_EQ(c.At(static_cast<size_t>(i - 1)).repeat, 1);
  }
  // The session event signalled by another handle of the same name wakes it too (this is how
  // the CPI-C library signals).
  HANDLE other = OpenEventA(EVENT_MODIFY_STATE, FALSE, "Session5D1");
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(SetEvent(other));
  ASSERT_TRUE(WaitForCalls(c, 4));
  // Closed before the last check: a named event lives as long as any handle to it is open, so this
  // one would keep Session5D1 findable after Unregister.
  CloseHandle(other);
  m_Mgr.Unregister(rec);
  // The stop wakes the worker too, but it must leave without calling back, so the log stays at 4.
  EXPECT_EQ(c.Size(), 4u);
  EXPECT_EQ(m_Mgr.UsedSlots(), 0);
  // Its events went with it.
  EXPECT_EQ(OpenEventA(EVENT_MODIFY_STATE, FALSE, "Session5D1"), nullptr);
}

TEST_F(ThreadMgrTest, ResetEventWithdrawsASignalNotYetSeen) {
  CALLS c;
  c.hold = 200;
  // Started returns as soon as the first call is counted, which Record does before its 200 ms
  // sleep. The signal and its reset therefore fall inside that call.
  THREAD_REC* rec = Started(c, 2, kTwoEvents, kThreadNoTimeout, 1);
  ASSERT_NE(rec, nullptr);
  // Signalled and withdrawn while the first call still runs: the worker waits on.
  EXPECT_TRUE(m_Mgr.SetEvent(rec, 1));
  EXPECT_TRUE(m_Mgr.ResetEvent(rec, 1));
  // The first 200 ms let the held call finish, and the rest gives a wrongly kept signal time to
  // cause a second call.
  Sleep(400);
  EXPECT_EQ(c.count.load(), 1);
  m_Mgr.Unregister(rec);
  EXPECT_EQ(c.count.load(), 1);
}

TEST_F(ThreadMgrTest, WaitTimesOutWithTheSystemsCode) {
  CALLS c;
  THREAD_REC* rec = Started(c, 2, kTwoEvents, 30, 3);
  ASSERT_NE(rec, nullptr);
  m_Mgr.Unregister(rec);
  // Entry 0 is the call made at the start, so entries 1 and 2 are the first that follow a 30 ms
  // wait.
  EXPECT_EQ(c.At(1).waitResult, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(c.At(2).waitResult, static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(ThreadMgrTest, WorkerWithoutEventsPausesItsPeriodBetweenCalls) {
  CALLS c;
  THREAD_REC* rec = Started(c, 0, nullptr, 100, 4);
  ASSERT_NE(rec, nullptr);
  // Stopped before the size is read: the worker may have made more than 4 calls, and now the
  // number can no longer change.
  m_Mgr.Unregister(rec);
  size_t n = c.Size();
  for (size_t i = 0; i < n; ++i) {
    // A pause that runs out gives 0 here, unlike a wait on events, which gives WAIT_TIMEOUT.
    EXPECT_EQ(c.At(i).waitResult, 0u);
    EXPECT_EQ(c.At(i).repeat, i == 0 ? 0 : 1);
    if (i == 0) continue;
    auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(c.At(i).when - c.At(i - 1).when).count();
    // The cast to milliseconds cuts off the fraction, so a pause measured as 99.9 ms reads as 99.
    EXPECT_GE(gap, 99) << "call " << i;
  }
}

// The worker is inside its callback (touching its record's owner) when the owner
// unregisters it: Unregister returns only after the callback and the thread have ended.
TEST_F(ThreadMgrTest, UnregisterWhileTheCallbackRuns) {
  struct OWNER {
    std::atomic<int> entered{0};
    std::atomic<int> left{0};
    std::vector<int> data = std::vector<int>(64, 0);
  };
  auto callback = [](void* user, DWORD, int) -> int {
    OWNER* o = static_cast<OWNER*>(user);
    // The flags bracket the work: entered is set first and left last, with about 200 ms between
    // them (20 steps of 10 ms) in which Unregister can arrive.
    o->entered.store(1);
    for (int i = 0; i < 20; ++i) {
      o->data[static_cast<size_t>(i)] += 1;
      Sleep(10);
    }
    o->left.store(1);
    return 0;
  };
  // Kind 0 waits on events and kind 1 pauses 5 ms between calls. The stop has to hold for both
  // ways of waiting.
  for (int kind = 0; kind < 2; ++kind) {
    OWNER* owner = new OWNER;
    THREAD_REC* rec = kind == 0 ? m_Mgr.Register(callback, owner, 2, kTwoEvents, kThreadNoTimeout)
                                : m_Mgr.Register(callback, owner, 0, nullptr, 5);
    ASSERT_NE(rec, nullptr);
    ASSERT_EQ(m_Mgr.Start(rec), 0);
    for (int i = 0; i < 1000 && !owner->entered.load(); ++i) Sleep(1);
    ASSERT_EQ(owner->entered.load(), 1);
    m_Mgr.Unregister(rec);
    // Since Unregister was called with the callback already entered, finding left set right after
    // it shows that it waited for the callback's end.
    EXPECT_EQ(owner->left.load(), 1) << "kind " << kind;
    delete owner;  // the worker has ended: nothing touches it any more
  }
  Sleep(50);
}

// Unregistering twice, or a manager that goes with a worker still registered, never leaves a
// worker running or frees a record twice.
TEST_F(ThreadMgrTest, StrayUnregisterAndAManagerThatGoesFirst) {
  CALLS c;
  THREAD_REC* rec = Started(c, 2, kTwoEvents, kThreadNoTimeout, 1);
  ASSERT_NE(rec, nullptr);
  m_Mgr.Unregister(rec);
  m_Mgr.Unregister(rec);
  EXPECT_EQ(m_Mgr.UsedSlots(), 0);

  // Declared outside the block, so the log outlives the manager and a worker still running could
  // be seen counting.
  CALLS other;
  HANDLE thread = nullptr;
  {
    THREAD_MGR mgr;
    THREAD_REC* left = mgr.Register(Record, &other, 0, nullptr, 10);
    ASSERT_NE(left, nullptr);
    ASSERT_EQ(mgr.Start(left), 0);
    ASSERT_TRUE(WaitForCalls(other, 2));
    // The duplicate stays valid whatever the manager does with its own handle, so the thread can
    // still be checked once the manager is gone.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), left->hThread, GetCurrentProcess(), &thread, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
  }
  // A timeout of 0 does not wait: the thread must already have ended when the destructor returned.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  CloseHandle(thread);
  int calls = other.count.load();
  Sleep(50);
  EXPECT_EQ(other.count.load(), calls);
}

// A callback that unregisters its own worker ends it instead of waiting for itself.
TEST_F(ThreadMgrTest, UnregisterFromTheWorkerItself) {
  struct SELF {
    THREAD_MGR* mgr;
    THREAD_REC* rec;
    std::atomic<int> calls{0};
  } self{&m_Mgr, nullptr};
  auto callback = [](void* user, DWORD, int) -> int {
    SELF* s = static_cast<SELF*>(user);
    ++s->calls;
    s->mgr->Unregister(s->rec);
    return 0;
  };
  // The record is stored in self while the worker is still suspended, so the callback cannot find
  // a null rec.
  self.rec = m_Mgr.Register(callback, &self, 0, nullptr, 10);
  ASSERT_NE(self.rec, nullptr);
  HANDLE thread = self.rec->hThread;
  ASSERT_EQ(m_Mgr.Start(self.rec), 0);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(self.calls.load(), 1);
  // Unregistering from inside stops the worker after one call but leaves its slot taken. The call
  // below, from another thread, frees it.
  EXPECT_EQ(m_Mgr.UsedSlots(), 1);
  m_Mgr.Unregister(self.rec);
  EXPECT_EQ(m_Mgr.UsedSlots(), 0);
}

TEST_F(ThreadMgrTest, NullRecordsAndOutOfRangeEvents) {
  EXPECT_EQ(m_Mgr.Start(nullptr), 1);
  // With a null record the answer is 1, which has the same truth value as success. An index out of
  // range gives false instead.
  EXPECT_EQ(m_Mgr.SetEvent(nullptr, 0), 1);
  EXPECT_EQ(m_Mgr.ResetEvent(nullptr, 1), 1);
  m_Mgr.Unregister(nullptr);
  CALLS c;
  // Just the first of the two names is registered, so index 1 is out of range for this record.
  THREAD_REC* rec = m_Mgr.Register(Record, &c, 1, kTwoEvents, kThreadNoTimeout);
  ASSERT_NE(rec, nullptr);
  EXPECT_FALSE(m_Mgr.SetEvent(rec, 1));
  EXPECT_FALSE(m_Mgr.SetEvent(rec, -1));
  EXPECT_FALSE(m_Mgr.ResetEvent(rec, 3));
  EXPECT_TRUE(m_Mgr.SetEvent(rec, 0));
  m_Mgr.Unregister(rec);
}

TEST_F(ThreadMgrTest, DisplayTraceFollowsTheWorker) {
  // Written before DspTraceInit, which is expected to answer 1 with this setting in place.
  plat::testing::WriteHostFile(HostPathOnC("DISPLAY.INI"), "[Debug]\r\nDebug=1\r\n");
  ASSERT_EQ(DspTraceInit(0), 1);
  CALLS c;
  THREAD_REC* rec = Started(c, 2, kTwoEvents, kThreadNoTimeout, 1);
  ASSERT_NE(rec, nullptr);
  m_Mgr.SetEvent(rec, 1);
  ASSERT_TRUE(WaitForCalls(c, 2));
  // Copied now because the record must not be read after Unregister.
  DWORD id = rec->dwThreadId;
  m_Mgr.Unregister(rec);
  EXPECT_EQ(m_Mgr.Register(Record, &c, 4, kTwoEvents, kThreadNoTimeout), nullptr);
  std::string trace = plat::testing::ReadHostFile(HostPathOnC("DISPLAY.TRC"));
  char idLine[64];
  // The id is printed as eight hexadecimal digits with leading zeros, so 0x1A4 would read
  // 0x000001A4.
  snprintf(idLine, sizeof idLine, "Thread #0's ID=0x%.8lX\r\n", static_cast<unsigned long>(id));
  const std::string expected[] = {
      "Creating thread #0 with event names Term5D1 Session5D1 .\r\n",
      idLine,
      "Suspending thread #0.\r\n",
      "Just resumed Thread #0 with Event no #1.\r\n",
      "Suspending thread #0.\r\n",
      "Entering Unregister()\r\n",
      "Exiting thread #0.\r\n",
      "Finish waiting for thread #0 to exit\r\n",
      "Leaving Unregister()\r\n",
      "Ran out of maximum events/threads to create!\r\n",
  };
  // Each search starts after the previous match, so the lines must come in this order, though
  // others may stand between them. The repeated "Suspending" line has to be found twice.
  size_t at = 0;
  for (const std::string& line : expected) {
    size_t found = trace.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << " after offset " << at << " in\n" << trace;
    at = found + line.size();
  }
  // The stop wakes the worker while Unregister waits for it: these two lines may come in
  // either order with the worker's last lines.
  EXPECT_NE(trace.find("Waiting for thread #0 to exit\r\n"), std::string::npos);
  EXPECT_NE(trace.find("Just resumed Thread #0 with Event no #0.\r\n"), std::string::npos);
  // The setting is removed and the trace initialised again so that it does not carry over into
  // later tests.
  std::filesystem::remove(HostPathOnC("DISPLAY.INI"));
  DspTraceInit(0);
}

}  // namespace
}  // namespace brtest
