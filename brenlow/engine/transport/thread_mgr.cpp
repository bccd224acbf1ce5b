/*
 * Keeps a fixed table of worker threads, each described by one heap record with its handles,
 * events and run flag. Register builds the record and a suspended thread, and Start resumes it;
 * the thread then alternates between the owner's callback and a wait until the flag drops to 0.
 * Unregister clears the flag, wakes the worker, waits for it and then frees the record, in that
 * order because the worker reads the record up to its last trace line.
 */
#include "thread_mgr.h"

#include <cstring>
#include <new>

#include "../debuglog.h"
#include "../engine_state.h"
#include "../traceformat.h"

namespace {

// A worker whose wait fails pauses this long before its next pass, so it never spins.
constexpr DWORD kFailedWaitPause = 100;

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Trace(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  TraceFormatV(line, sizeof line, format, args);
  va_end(args);
  DspTrace(line);
}

// The copy takes n + 1 bytes so that the terminator comes along. An empty name still gets one
// byte, so null means that memory ran out.
char* CopyName(const char* name) {
  size_t n = strlen(name);
  char* copy = new (std::nothrow) char[n + 1];
  if (copy != nullptr) memcpy(copy, name, n + 1);
  return copy;
}

}  // namespace

THREAD_MGR::THREAD_MGR() {
  for (THREAD_REC*& rec : m_pRecs) rec = nullptr;
}

// Owners unregister their workers before they go; one left behind is stopped here rather than
// left running on its owner's freed memory.
THREAD_MGR::~THREAD_MGR() {
  for (THREAD_REC* rec : m_pRecs) {
    if (rec == nullptr) continue;
    Trace("Thread #%d still registered at the end\r\n", rec->nSlot);
    Unregister(rec);
  }
}

int THREAD_MGR::UsedSlots() const {
  int used = 0;
  for (THREAD_REC* rec : m_pRecs) used += rec != nullptr;
  return used;
}

// Also takes a half-built record: Register starts from a zeroed one, so events and names not yet
// made are null and need no work. The thread handle is not closed here; Unregister does that
// first.
void THREAD_MGR::FreeRecord(THREAD_REC* rec) {
  for (int i = 0; i < kThreadMaxEvents; ++i) {
    if (rec->hEvents[i] != nullptr) CloseHandle(rec->hEvents[i]);
    delete[] rec->pszEventNames[i];
  }
  delete rec;
}

THREAD_REC* THREAD_MGR::Register(THREAD_CALLBACK callback, void* user, int count, const char* const* names,
                                 DWORD timeout) {
  // Stops at the lowest free slot, or at kSlots when the table is full. With slots 0 and 2 taken
  // it ends at 1.
  int slot = 0;
  while (slot < kSlots && m_pRecs[slot] != nullptr) ++slot;
  if (count < 0 || count > kThreadMaxEvents || slot == kSlots || callback == nullptr ||
      (count > 0 && names == nullptr)) {
    Trace("Ran out of maximum events/threads to create!\r\n");
    return nullptr;
  }
  THREAD_REC* rec = new (std::nothrow) THREAD_REC{};
  if (rec == nullptr) return nullptr;
  rec->nEvents = count;
  rec->nSlot = slot;
  rec->pfnCallback = callback;
  rec->pUser = user;
  rec->dwTimeout = timeout;
  // Set before the thread exists, or the worker could find 0 at its first test and end without one
  // callback.
  rec->bRunning.store(1);
  // An event that cannot be made would leave the worker without its stop signal: refuse.
  for (int i = 0; i < count; ++i) {
    const char* name = names[i] != nullptr ? names[i] : "";
    // An empty or null name makes an unnamed event. A name already in use in the system yields a
    // handle to that existing event instead of a new one.
    rec->hEvents[i] = CreateEventA(nullptr, FALSE, FALSE, name[0] ? name : nullptr);
    rec->pszEventNames[i] = CopyName(name);
    if (rec->hEvents[i] == nullptr || rec->pszEventNames[i] == nullptr) {
      Trace("Cannot create event %s for thread #%d.\r\n", name, slot);
      FreeRecord(rec);
      return nullptr;
    }
  }
  // Created suspended, so the record is in the table before the callback can run.
  rec->hThread = CreateThread(nullptr, 0, ThreadProc, rec, CREATE_SUSPENDED, &rec->dwThreadId);
  if (rec->hThread == nullptr) {
    Trace("Cannot create thread #%d.\r\n", slot);
    FreeRecord(rec);
    return nullptr;
  }
  m_pRecs[slot] = rec;

  char line[256];
  size_t used = static_cast<size_t>(TraceFormat(line, sizeof line, "Creating thread #%d ", slot));
  if (count > 0) used += static_cast<size_t>(TraceFormat(line + used, sizeof line - used, "with event names "));
  // The test on used keeps the unsigned space left from wrapping round once long names have filled
  // the line.
  for (int i = 0; i < count && used < sizeof line; ++i)
    used += static_cast<size_t>(TraceFormat(line + used, sizeof line - used, "%s ", rec->pszEventNames[i]));
  if (used < sizeof line) TraceFormat(line + used, sizeof line - used, ".\r\n");
  DspTrace(line);
  Trace("Thread #%d's ID=0x%.8lX\r\n", slot, static_cast<unsigned long>(rec->dwThreadId));
  return rec;
}

int THREAD_MGR::Start(THREAD_REC* rec) {
  if (rec == nullptr) return 1;
  // ResumeThread returns the earlier suspend count, 1 for a worker fresh from Register, so success
  // is not 0 and -1 alone means failure.
  return ResumeThread(rec->hThread) == static_cast<DWORD>(-1) ? 1 : 0;
}

BOOL THREAD_MGR::SetEvent(THREAD_REC* rec, int index) {
  if (rec == nullptr) return 1;
  if (index < 0 || index >= rec->nEvents) return FALSE;
  return ::SetEvent(rec->hEvents[index]);
}

BOOL THREAD_MGR::ResetEvent(THREAD_REC* rec, int index) {
  if (rec == nullptr) return 1;
  if (index < 0 || index >= rec->nEvents) return FALSE;
  return ::ResetEvent(rec->hEvents[index]);
}

DWORD WINAPI THREAD_MGR::ThreadProc(LPVOID param) {
  THREAD_REC* rec = static_cast<THREAD_REC*>(param);
  DWORD waitResult = 0;
  int repeat = 0;
  // The flag is tested between passes: a callback already running is finished first, and a worker
  // woken by its stop event leaves without another call.
  while (rec->bRunning.load() == 1) {
    rec->pfnCallback(rec->pUser, waitResult, repeat);
    repeat = 1;
    if (rec->nEvents > 0) {
      Trace("Suspending thread #%d.\r\n", rec->nSlot);
      // One event is enough to wake the worker, and being auto-reset it is cleared by the wait.
      // The result goes to the next callback, so event 2 arrives there as 2.
      waitResult = WaitForMultipleObjects(static_cast<DWORD>(rec->nEvents), rec->hEvents, FALSE, rec->dwTimeout);
      Trace("Just resumed Thread #%d with Event no #%d.\r\n", rec->nSlot, static_cast<int>(waitResult));
      if (waitResult == WAIT_FAILED && rec->bRunning.load() == 1) Sleep(kFailedWaitPause);
    } else {
      waitResult = 0;
      // Nothing cuts this pause short, so Unregister may wait for the rest of it.
      if (rec->dwTimeout != kThreadNoTimeout) Sleep(rec->dwTimeout);
    }
  }
  Trace("Exiting thread #%d.\r\n", rec->nSlot);
  return 0;
}

void THREAD_MGR::Unregister(THREAD_REC* rec) {
  Trace("Entering Unregister()\r\n");
  bool ours = false;
  for (THREAD_REC* slot : m_pRecs) ours = ours || (rec != nullptr && slot == rec);
  // A record this manager does not hold (null, or already unregistered) is not touched.
  if (!ours) {
    Trace("Leaving Unregister()\r\n");
    return;
  }
  rec->bRunning.store(0);
  // Waiting for itself would never end: the worker only learns to stop, and the owner's own
  // Unregister frees it later.
  if (rec->dwThreadId == GetCurrentThreadId()) {
    Trace("Unregister() called by thread #%d itself\r\n", rec->nSlot);
    Trace("Leaving Unregister()\r\n");
    return;
  }
  // The flag must be 0 before this signal; a worker woken earlier would call its callback again
  // and go back to waiting with the signal used up.
  if (rec->nEvents > 0) ::SetEvent(rec->hEvents[0]);
  if (rec->hThread != nullptr) {
    // A worker never started is resumed so that it can see the stop and end.
    ResumeThread(rec->hThread);
    Trace("Waiting for thread #%d to exit\r\n", rec->nSlot);
    if (WaitForSingleObject(rec->hThread, FeState().bDetaching ? kDetachWaitMs : INFINITE) != WAIT_OBJECT_0) {
      // Process detach: a worker that cannot end keeps its record.
      Trace("Unregister() gave up waiting for thread #%d\r\n", rec->nSlot);
      // The slot becomes free, but the record, its events and the thread handle stay allocated
      // because the thread may still use them.
      for (THREAD_REC*& slot : m_pRecs)
        if (slot == rec) slot = nullptr;
      return;
    }
    Trace("Finish waiting for thread #%d to exit\r\n", rec->nSlot);
    CloseHandle(rec->hThread);
    rec->hThread = nullptr;
  }
  for (THREAD_REC*& slot : m_pRecs)
    if (slot == rec) slot = nullptr;
  FreeRecord(rec);
  Trace("Leaving Unregister()\r\n");
}
