// Threads: a pthread per thread, with a table slot that is signalled when the thread ends.
#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "ktable.h"
#include "plat/threads.h"

using plat::kobj::Locked;
using plat::kobj::SlotRef;
using plat::kobj::SyncObject;

namespace {

constexpr size_t kDefaultStack = 1u << 20;
// A floor for sizes the caller asks for; a size of 0 takes kDefaultStack instead.
constexpr size_t kMinimumStack = 256u << 10;

// Creator and new thread meet over m_lock and m_changed: Main publishes m_tid, which WaitForId
// awaits, then sleeps until Resume brings m_suspend to 0.
class ThreadObject : public SyncObject {
 public:
  ThreadObject(const SlotRef& ref, LPTHREAD_START_ROUTINE start, LPVOID parameter, bool suspended)
      : SyncObject(ref.segment, ref.index, ref.gen, plat::ObjectKind::Thread),
        m_start(start), m_parameter(parameter), m_suspend(suspended ? 1 : 0) {}

  static void* Main(void* arg) {
    // arg is a heap copy of the shared pointer made by CreateThread; once pthread_create succeeds,
    // the new thread owns it and frees it here.
    std::shared_ptr<ThreadObject> self(std::move(*static_cast<std::shared_ptr<ThreadObject>*>(arg)));
    delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
    plat::kobj::BindCurrentThread(self);
    {
      std::unique_lock<std::mutex> lock(self->m_lock);
      self->m_tid = GetCurrentThreadId();
      self->m_changed.notify_all();
      // The id is published before this wait, so creating a suspended thread does not block its
      // creator.
      self->m_changed.wait(lock, [&] { return self->m_suspend == 0; });
    }
    LPTHREAD_START_ROUTINE start = self->m_start;
    LPVOID parameter = self->m_parameter;
    // start and parameter were copied out first, because the object may be gone once this
    // reference is dropped.
    self.reset();
    plat::kobj::SetCurrentExitCode(start(parameter));
    return nullptr;
  }

  DWORD WaitForId() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_tid != 0; });
    return m_tid;
  }

  // Returns the count before the call: 1 when it starts a suspended thread, 0 if the thread was
  // already running.
  DWORD Resume() {
    std::lock_guard<std::mutex> lock(m_lock);
    DWORD previous = m_suspend;
    if (m_suspend > 0 && --m_suspend == 0) m_changed.notify_all();
    return previous;
  }

 private:
  LPTHREAD_START_ROUTINE m_start;
  LPVOID m_parameter;
  std::mutex m_lock;
  std::condition_variable m_changed;
  DWORD m_suspend;
  DWORD m_tid = 0;
};

const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                           LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  if (lpStartAddress == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SlotRef ref = plat::kobj::CreateSlot(plat::kobj::kThread, nullptr, nullptr, nullptr);
  if (ref.index == plat::kobj::kNone) return nullptr;
  auto thread = std::make_shared<ThreadObject>(ref, lpStartAddress, lpParameter,
                                               (dwCreationFlags & CREATE_SUSPENDED) != 0);
  ref.segment.reset();  // the object holds the slot now

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nothing joins these threads, as their end shows in the table slot; detached, they release
  // their resources by themselves.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  size_t stack = dwStackSize ? std::max<size_t>(dwStackSize, kMinimumStack) : kDefaultStack;
  // Rounds up to a multiple of 64 KiB: 300000 becomes 327680.
  stack = (stack + 65535) & ~static_cast<size_t>(65535);
  pthread_attr_setstacksize(&attr, stack);
  auto* arg = new std::shared_ptr<ThreadObject>(thread);
  pthread_t id;
  int err = pthread_create(&id, &attr, &ThreadObject::Main, arg);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    // No thread took over the heap copy, so it is freed here.
    delete arg;
    SetLastError(err == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : PlatErrnoToWin32(err));
    return nullptr;
  }
  DWORD tid = thread->WaitForId();
  if (lpThreadId) *lpThreadId = tid;
  return plat::NewHandle(std::move(thread));
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
  // kCurrentThread is a fixed value rather than a table entry, so it is tested before the lookup.
  // The caller is running, hence a previous count of 0.
  if (hThread == kCurrentThread) return 0;
  std::shared_ptr<ThreadObject> thread = plat::LookupAs<ThreadObject>(hThread, plat::ObjectKind::Thread);
  if (!thread) return static_cast<DWORD>(-1);
  return thread->Resume();
}

void WINAPI ExitThread(DWORD dwExitCode) {
  // The code must be stored first, as pthread_exit does not return.
  plat::kobj::SetCurrentExitCode(dwExitCode);
  pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  if (lpExitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (hThread == kCurrentThread) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  std::shared_ptr<SyncObject> thread = plat::LookupAs<SyncObject>(hThread, plat::ObjectKind::Thread);
  if (!thread) return FALSE;
  // The lock keeps signaled and exitCode in step. A thread that exits with the value of
  // STILL_ACTIVE cannot be told from a running one.
  Locked lock(thread->segment());
  const plat::kobj::Slot* slot = thread->slot();
  if (slot == nullptr) return FALSE;
  *lpExitCode = slot->signaled ? slot->exitCode : STILL_ACTIVE;
  return TRUE;
}

HANDLE WINAPI GetCurrentThread(void) { return kCurrentThread; }

DWORD WINAPI GetCurrentThreadId(void) { return static_cast<DWORD>(plat::kobj::Self().tid); }

DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(plat::kobj::Self().pid); }
