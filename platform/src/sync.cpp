// Events, mutexes, semaphores and the waits over them (the table is in ktable.cpp).
#include <memory>
#include <mutex>
#include <new>

#include "handle_table.h"
#include "ktable.h"
#include "plat/sync.h"

using plat::kobj::Locked;
using plat::kobj::Segment;
using plat::kobj::Slot;
using plat::kobj::SlotRef;
using plat::kobj::SyncObject;

namespace {

// Wraps a slot in a SyncObject and a new handle. The kind is read from the slot itself, so one
// helper serves the different create and open functions. An empty ref gives null and leaves the
// last error alone.
HANDLE HandleFor(SlotRef ref) {
  if (ref.index == plat::kobj::kNone) return nullptr;
  auto object = std::make_shared<SyncObject>(ref.segment, ref.index, ref.gen,
                                             plat::kobj::KindOf(ref.segment->shared()->slots[ref.index].kind));
  HANDLE handle = plat::NewHandle(std::move(object));
  // Set after NewHandle so that nothing in between can overwrite it. It is how a caller tells a
  // new object from an existing one of the same name.
  SetLastError(ref.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE Open(uint32_t kind, LPCSTR name) {
  SlotRef ref = plat::kobj::OpenSlot(kind, name);
  if (ref.index == plat::kobj::kNone) return nullptr;
  HANDLE handle = HandleFor(std::move(ref));
  // For an open, finding an existing object is plain success, so the ERROR_ALREADY_EXISTS that
  // HandleFor may have set is cleared.
  SetLastError(ERROR_SUCCESS);
  return handle;
}

// Runs op on the object's slot with the table locked; FALSE with ERROR_INVALID_HANDLE for a
// handle of another kind.
template <class Op>
BOOL WithSlot(HANDLE handle, plat::ObjectKind kind, Op op) {
  // Declared before the lock and so destroyed after it: the object stays alive until the table is
  // unlocked, even if another thread closes the handle meanwhile.
  std::shared_ptr<SyncObject> object = plat::LookupAs<SyncObject>(handle, kind);
  if (!object) return FALSE;
  Locked lock(object->segment());
  Slot* slot = object->slot();
  if (slot == nullptr) return FALSE;
  return op(object->segment(), *slot);
}

struct EventInit {
  BOOL manual;
  BOOL initial;
};

struct SemaphoreInit {
  LONG initial;
  LONG maximum;
};

}  // namespace

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  EventInit init{bManualReset, bInitialState};
  return HandleFor(plat::kobj::CreateSlot(
      plat::kobj::kEvent, lpName,
      [](Segment&, Slot& slot, const void* arg) -> DWORD {
        const EventInit* e = static_cast<const EventInit*>(arg);
        slot.manual = e->manual ? 1 : 0;
        slot.signaled = e->initial ? 1 : 0;
        return 0;
      },
      &init));
}

HANDLE WINAPI OpenEventA(DWORD, BOOL, LPCSTR lpName) { return Open(plat::kobj::kEvent, lpName); }

BOOL WINAPI SetEvent(HANDLE hEvent) {
  return WithSlot(hEvent, plat::ObjectKind::Event, [](Segment& segment, Slot& slot) {
    // The state has to change before SatisfyWaiters runs, or the waiters would be checked against
    // the old one.
    slot.signaled = 1;
    segment.SatisfyWaiters();
    return TRUE;
  });
}

BOOL WINAPI ResetEvent(HANDLE hEvent) {
  return WithSlot(hEvent, plat::ObjectKind::Event, [](Segment&, Slot& slot) {
    slot.signaled = 0;
    return TRUE;
  });
}

// Releases the threads waiting now (one for an auto-reset event), then leaves it reset.
BOOL WINAPI PulseEvent(HANDLE hEvent) {
  return WithSlot(hEvent, plat::ObjectKind::Event, [](Segment& segment, Slot& slot) {
    // All three steps run under one lock, so a thread that takes the lock later finds the event
    // reset again.
    slot.signaled = 1;
    segment.SatisfyWaiters();
    slot.signaled = 0;
    return TRUE;
  });
}

namespace {

// A mutex's wait or release without the kernel table's lock, on the object found in place.
template <bool (*Op)(SyncObject&)>
bool MutexUnlocked(HANDLE handle) {
  // FindOpenHandle gives a plain pointer with no share in the object, so the handle lock stays
  // held until Op is done. False just means that the shortcut did not apply, for instance to
  // another kind of object; the callers then take the full path and report errors there.
  std::lock_guard guard(plat::gHandleLock);
  plat::KernelObject* object = plat::FindOpenHandle(handle);
  return object != nullptr && object->Kind() == plat::ObjectKind::Mutex && Op(static_cast<SyncObject&>(*object));
}

}  // namespace

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
  plat::kobj::Identity me = plat::kobj::Self();
  const plat::kobj::Identity* owner = bInitialOwner ? &me : nullptr;
  SlotRef ref = plat::kobj::CreateSlot(
      plat::kobj::kMutex, lpName,
      [](Segment&, Slot& slot, const void* arg) -> DWORD {
        // A null argument leaves the owner fields alone. With an owner, recursion starts at 1, so
        // a single ReleaseMutex frees the mutex.
        if (const auto* who = static_cast<const plat::kobj::Identity*>(arg)) {
          slot.owner = plat::kobj::mutex_word::Of(*who);
          slot.ownerStart = plat::kobj::mutex_word::StartHint(who->start);
          slot.recursion = 1;
        }
        return 0;
      },
      owner);
  // Done only for a mutex that this call made, and before ref is moved away in the next statement.
  if (ref.index != plat::kobj::kNone && owner && !ref.existed) plat::kobj::NoteMutexOwner(ref.segment);
  return HandleFor(std::move(ref));
}

HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) { return Open(plat::kobj::kMutex, lpName); }

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  if (MutexUnlocked<&plat::kobj::ReleaseMutexUnlocked>(hMutex)) return TRUE;
  std::shared_ptr<SyncObject> object = plat::LookupAs<SyncObject>(hMutex, plat::ObjectKind::Mutex);
  if (!object) return FALSE;
  Segment& segment = object->segment();
  Locked lock(segment);
  Slot* slot = object->slot();
  if (slot == nullptr) return FALSE;
  uint64_t mine = plat::kobj::mutex_word::Of(plat::kobj::Self());
  // The mask limits the comparison to the owner bits of the word. A thread that does not own the
  // mutex fails here, with the recursion count unchanged.
  if ((plat::kobj::mutex_word::Load(slot->owner) & plat::kobj::mutex_word::kOwnerMask) != mine) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  // A mutex taken twice needs two releases: the first brings recursion from 2 to 1 and leaves it
  // owned. At 0 it is freed before SatisfyWaiters, so that a waiter can take it.
  if (--slot->recursion == 0) {
    Segment::FreeMutex(*slot, mine, false);
    segment.SatisfyWaiters();
    uint32_t index = static_cast<uint32_t>(object->index());
    segment.RefreshQueued(&index, 1);
  }
  return TRUE;
}

HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
  // Ensures a count between 0 and the maximum, and a maximum of at least 1, which the subtraction
  // in ReleaseSemaphore relies on.
  if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  SemaphoreInit init{lInitialCount, lMaximumCount};
  return HandleFor(plat::kobj::CreateSlot(
      plat::kobj::kSemaphore, lpName,
      [](Segment&, Slot& slot, const void* arg) -> DWORD {
        const SemaphoreInit* s = static_cast<const SemaphoreInit*>(arg);
        slot.signaled = s->initial;
        slot.maximum = s->maximum;
        return 0;
      },
      &init));
}

HANDLE WINAPI OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) { return Open(plat::kobj::kSemaphore, lpName); }

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
  if (lReleaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return WithSlot(hSemaphore, plat::ObjectKind::Semaphore, [&](Segment& segment, Slot& slot) {
    // Comparing with the room left avoids the overflow that adding first could cause. With maximum
    // 5 and count 3, a release of 3 exceeds the 2 left and fails as a whole: the count stays and
    // lpPreviousCount is not written.
    if (lReleaseCount > slot.maximum - slot.signaled) {
      SetLastError(ERROR_TOO_MANY_POSTS);
      return FALSE;
    }
    if (lpPreviousCount) *lpPreviousCount = slot.signaled;
    slot.signaled += lReleaseCount;
    segment.SatisfyWaiters();
    return TRUE;
  });
}

namespace {

// The kernel-table object behind a handle (events, mutexes, semaphores, mappings, threads are
// all table objects), without a run-time type check.
std::shared_ptr<SyncObject> LookupSync(HANDLE handle) {
  std::shared_ptr<plat::KernelObject> object = plat::LookupHandle(handle);
  if (!object) return nullptr;
  switch (object->Kind()) {
    case plat::ObjectKind::Event:
    case plat::ObjectKind::Mutex:
    case plat::ObjectKind::Semaphore:
    case plat::ObjectKind::FileMapping:
    case plat::ObjectKind::Thread:
      // The cast is unchecked, so the cases above must list just those kinds whose objects derive
      // from SyncObject.
      return std::static_pointer_cast<SyncObject>(std::move(object));
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
  }
}

}  // namespace

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  // A mutex that can be taken at once needs neither a shared reference nor the table lock, and the
  // timeout plays no part.
  if (MutexUnlocked<&plat::kobj::TakeMutexUnlocked>(hHandle)) return WAIT_OBJECT_0;
  std::shared_ptr<SyncObject> object = LookupSync(hHandle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return plat::kobj::WaitObjects(&object, 1, false, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (nCount == 1) return WaitForSingleObject(lpHandles[0], dwMilliseconds);
  // References to the nCount objects only (not a full array of 64 made and dropped each time).
  struct References {
    alignas(std::shared_ptr<SyncObject>) unsigned char bytes[sizeof(std::shared_ptr<SyncObject>) * MAXIMUM_WAIT_OBJECTS];
    DWORD made = 0;
    std::shared_ptr<SyncObject>* at() { return reinterpret_cast<std::shared_ptr<SyncObject>*>(bytes); }
    // The storage is raw bytes, so only the first made elements exist and may be destroyed.
    ~References() { std::destroy_n(at(), made); }
  } refs;
  for (DWORD i = 0; i < nCount; ++i) {
    new (&refs.at()[i]) std::shared_ptr<SyncObject>(LookupSync(lpHandles[i]));
    // Counted before the null test, so the early return destroys this empty pointer along with
    // those before it.
    ++refs.made;
    if (!refs.at()[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  return plat::kobj::WaitObjects(refs.at(), nCount, bWaitAll != 0, dwMilliseconds);
}
