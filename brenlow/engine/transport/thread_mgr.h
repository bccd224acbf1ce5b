// The worker threads of one transport: six slots, each worker calling its callback over and
// over and waiting between calls on up to three named auto-reset events or a fixed period.
#pragma once

#include <atomic>

#include "plat/win32.h"

// Called on the worker thread with the owner's data, the result of the last wait (the index of
// the event that woke it, WAIT_TIMEOUT, or 0 for a worker without events) and 0 on the first
// call, 1 on every later one. The result is ignored.
typedef int(CDECL* THREAD_CALLBACK)(void* user, DWORD waitResult, int repeat);

constexpr int kThreadMaxEvents = 3;
constexpr DWORD kThreadNoTimeout = 0xFFFFFFFFu;

struct THREAD_REC {
  int nEvents;                              // 0 to 3; event 0 is the owner's stop event
  int nSlot;                                // 0 to 5
  THREAD_CALLBACK pfnCallback;
  void* pUser;
  HANDLE hEvents[kThreadMaxEvents];
  HANDLE hThread;
  DWORD dwTimeout;                          // the wait's limit with events, the pause without
  char* pszEventNames[kThreadMaxEvents];
  DWORD dwThreadId;
  std::atomic<int> bRunning;                // 1 while the worker must go on
};
static_assert(sizeof(std::atomic<int>) == 4);
static_assert(sizeof(THREAD_REC) == 56);

class THREAD_MGR {
 public:
  static constexpr int kSlots = 6;
  THREAD_MGR();
  ~THREAD_MGR();
  THREAD_MGR(const THREAD_MGR&) = delete;
  THREAD_MGR& operator=(const THREAD_MGR&) = delete;

  // A suspended worker in the lowest free slot, with its events made (auto-reset, not
  // signalled); null when count is above 3, every slot is taken, or an event or the thread
  // cannot be made.
  THREAD_REC* Register(THREAD_CALLBACK callback, void* user, int count, const char* const* names, DWORD timeout);
  // 0, or 1 when rec is null or the thread cannot be resumed.
  int Start(THREAD_REC* rec);
  // 1 for a null rec, otherwise the system call's result (FALSE for an index it has no event at).
  BOOL SetEvent(THREAD_REC* rec, int index);
  BOOL ResetEvent(THREAD_REC* rec, int index);
  // Stops the worker, waits for it to end and frees it; a record the manager does not hold is
  // left alone. Called from the worker itself it only tells the worker to end.
  void Unregister(THREAD_REC* rec);

  int UsedSlots() const;
  THREAD_REC* Slot(int index) const { return index >= 0 && index < kSlots ? m_pRecs[index] : nullptr; }

 private:
  static DWORD WINAPI ThreadProc(LPVOID param);
  static void FreeRecord(THREAD_REC* rec);

  THREAD_REC* m_pRecs[kSlots];
};
