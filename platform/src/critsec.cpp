// Critical sections (a futex lock kept in the Win32 fields) and interlocked operations.
#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "plat/threads.h"

namespace {

// LockCount is the futex word: 0 free, 1 held, 2 held with sleepers.
LONG* Word(LPCRITICAL_SECTION cs) { return const_cast<LONG*>(&cs->LockCount); }

// Relaxed order is enough: callers compare the value only with their own id, which no other thread
// stores here, so a stale read cannot look like ownership.
DWORD Owner(LPCRITICAL_SECTION cs) {
  return static_cast<DWORD>(__atomic_load_n(reinterpret_cast<ULONG_PTR*>(&cs->OwningThread), __ATOMIC_RELAXED));
}

void SetOwner(LPCRITICAL_SECTION cs, DWORD tid) {
  __atomic_store_n(reinterpret_cast<ULONG_PTR*>(&cs->OwningThread), static_cast<ULONG_PTR>(tid), __ATOMIC_RELAXED);
}

// The kernel sleeps only while the word still equals expected, so a release just before the call
// is not missed. It can also return early, hence the loop in EnterCriticalSection.
void FutexWait(LONG* word, LONG expected) {
  syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(LONG* word) { syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

// The calling thread's id, kept in the thread (the same value GetCurrentThreadId answers).
__attribute__((tls_model("initial-exec"))) thread_local DWORD tSelf = 0;

// A forked child's thread has an id of its own.
const bool kForgetInChild = [] {
  pthread_atfork(nullptr, nullptr, [] { tSelf = 0; });
  return true;
}();

inline DWORD Me() {
  DWORD me = tSelf;
  // Zero means not cached yet, or cleared by the fork handler above.
  if (__builtin_expect(me == 0, 0)) me = tSelf = GetCurrentThreadId();
  return me;
}

}  // namespace

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (lpCriticalSection) memset(lpCriticalSection, 0, sizeof *lpCriticalSection);
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  DWORD me = Me();
  if (Owner(lpCriticalSection) == me) {
    ++lpCriticalSection->RecursionCount;
    return;
  }
  LONG* word = Word(lpCriticalSection);
  LONG c = 0;
  if (!__atomic_compare_exchange_n(word, &c, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    // A failed exchange left the seen value in c. Writing 2 announces a sleeper; if the old value
    // was 0, the holder has just left and this thread now owns the lock.
    if (c != 2) c = __atomic_exchange_n(word, 2, __ATOMIC_ACQUIRE);
    while (c != 0) {
      FutexWait(word, 2);
      // Retakes the lock as 2, not 1, because other threads may still be asleep. At worst this
      // costs one needless wake.
      c = __atomic_exchange_n(word, 2, __ATOMIC_ACQUIRE);
    }
  }
  // The owner and count are written only once the lock is held, so the count needs no atomic
  // access.
  SetOwner(lpCriticalSection, me);
  lpCriticalSection->RecursionCount = 1;
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  DWORD me = Me();
  if (Owner(lpCriticalSection) == me) {
    ++lpCriticalSection->RecursionCount;
    return TRUE;
  }
  LONG c = 0;
  if (!__atomic_compare_exchange_n(Word(lpCriticalSection), &c, 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
    return FALSE;
  }
  SetOwner(lpCriticalSection, me);
  lpCriticalSection->RecursionCount = 1;
  return TRUE;
}

// Leaving a section the thread does not hold is ignored rather than breaking the lock.
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (Owner(lpCriticalSection) != Me()) return;
  if (--lpCriticalSection->RecursionCount > 0) return;
  // The owner must be cleared before the word is released; afterwards this store could wipe out
  // the id of the next holder.
  SetOwner(lpCriticalSection, 0);
  LONG* word = Word(lpCriticalSection);
  // The old value 1 means no sleepers and the word is now 0. From 2 it drops to 1, still held, so
  // it is set to 0 and one sleeper is woken.
  if (__atomic_fetch_sub(word, 1, __ATOMIC_RELEASE) != 1) {
    __atomic_store_n(word, 0, __ATOMIC_RELEASE);
    FutexWake(word);
  }
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  if (lpCriticalSection) memset(lpCriticalSection, 0, sizeof *lpCriticalSection);
}

LONG WINAPI InterlockedIncrement(LONG volatile* lpAddend) { return __atomic_add_fetch(lpAddend, 1, __ATOMIC_SEQ_CST); }

LONG WINAPI InterlockedDecrement(LONG volatile* lpAddend) { return __atomic_sub_fetch(lpAddend, 1, __ATOMIC_SEQ_CST); }

LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value) {
  return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}

LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand) {
  // On failure the builtin writes the current value into Comperand; on success it already equals
  // the old value. Either way the old value is returned.
  __atomic_compare_exchange_n(Destination, &Comperand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return Comperand;
}

LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
  // Returns the value before the addition, whereas InterlockedIncrement returns the one after it.
  return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
