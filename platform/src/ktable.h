// The machine's kernel-object table: one shared-memory segment per machine root holding
// every event, mutex, semaphore, file mapping and thread object, the processes attached
// to it and the threads waiting on its objects. One robust process-shared mutex guards it,
// but for an uncontended mutex, taken and released through its state word alone. A waiter
// sleeps on a futex word of its own wait block, which a signaller sets when it grants the
// wait (so an auto-reset event wakes exactly one waiter, in arrival order).
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plat/handles.h"
#include "plat/sync.h"

namespace plat::kobj {

// Limits of one machine (stated in plat/sync.h): objects, processes holding one object,
// threads waiting at once, processes attached.
constexpr uint32_t kMaxObjects = 4096;
constexpr uint32_t kMaxHolders = 256;
constexpr uint32_t kMaxWaiters = 8192;
constexpr uint32_t kMaxProcesses = 1024;
constexpr uint32_t kMaxName = MAX_PATH;
constexpr int32_t kNone = -1;

enum SlotKind : uint32_t { kFree = 0, kEvent, kMutex, kSemaphore, kMapping, kThread };

// A process that holds references to an object; start is the process's start time, so a
// reused pid is not taken for the process that died.
struct Holder {
  int32_t pid;
  uint32_t count;
  uint64_t start;
};

struct Slot {
  uint32_t kind;
  uint32_t gen;
  uint32_t hash;
  uint32_t nameLen;  // 0: unnamed
  uint64_t uid;
  int32_t signaled;  // event 0/1, semaphore count, thread 0/1
  int32_t manual;    // event: manual reset
  int32_t maximum;   // semaphore: maximum count; mapping: page protection
  uint32_t reserved;
  uint64_t owner;       // mutex: the state word (see mutex_word)
  uint32_t ownerStart;  // mutex: the low half of the owner process's start time, 0 while unknown
  uint32_t reserved2;
  uint32_t recursion;
  uint32_t exitCode;  // thread
  uint32_t size;      // mapping
  uint32_t holderCount;  // holders[0, holderCount) are in use
  char name[kMaxName + 1];
  Holder holders[kMaxHolders];
};

struct WaitBlock {
  uint32_t used;
  uint32_t futex;  // 0 while waiting, 1 once granted
  int32_t pid;
  int32_t tid;
  uint64_t start;
  int32_t prev;
  int32_t next;
  uint32_t count;
  uint32_t waitAll;
  uint32_t result;
  uint32_t reserved;
  uint32_t objects[MAXIMUM_WAIT_OBJECTS];
  // Held by the waiting thread (robust): a granter finds a waiter that died without reading
  // the host's process table.
  pthread_mutex_t alive;
};

struct Attached {
  int32_t pid;
  uint32_t reserved;
  uint64_t start;
};

struct Shared {
  uint32_t magic;
  uint32_t size;
  pthread_mutex_t lock;
  uint64_t nextUid;
  uint32_t highWater;  // slots at and above are free
  int32_t head;        // FIFO of waiting blocks
  int32_t tail;
  int32_t freeWaiter;   // free wait blocks, chained through next
  uint32_t waiterHigh;  // wait blocks at and above were never used
  uint32_t reserved;
  Attached processes[kMaxProcesses];
  WaitBlock waiters[kMaxWaiters];
  Slot slots[kMaxObjects];
};

// The table is shared by every process of the machine: its layout is fixed.
static_assert(sizeof(Holder) == 16 && sizeof(Attached) == 16, "holder and process records");
static_assert(sizeof(Slot) == 4432, "slot layout");
static_assert(sizeof(WaitBlock) == 328, "wait block layout");
static_assert(sizeof(Shared) == 20856896, "table layout");
static_assert(offsetof(Slot, owner) % 8 == 0 && sizeof(Slot) % 8 == 0 &&
                  offsetof(Shared, slots) % 8 == 0,
              "mutex words are 8-aligned, for their atomic access");

// Who is calling: process id and start time, thread id.
struct Identity {
  int32_t pid;
  int32_t tid;
  uint64_t start;
};
Identity Self();

// A mutex's state word: the owner thread and process (0: free), the abandoned mark and the
// queued mark, set while a wait that names the mutex is being decided or is queued. A word of
// 0 is taken, and an owned word with no mark is released, by one compare-and-swap without the
// table lock; every other change is made under the lock. While the queued mark is set only the
// lock holder changes the word. Linux pids and tids stay below 2^22.
namespace mutex_word {
constexpr uint64_t kIdMask = (1ull << 22) - 1;
constexpr uint64_t kOwnerMask = (1ull << 44) - 1;
constexpr uint64_t kAbandoned = 1ull << 44;
constexpr uint64_t kQueued = 1ull << 45;
inline uint64_t Of(const Identity& who) {
  return (static_cast<uint64_t>(who.pid) & kIdMask) << 22 | (static_cast<uint64_t>(who.tid) & kIdMask);
}
inline int32_t Pid(uint64_t word) { return static_cast<int32_t>((word >> 22) & kIdMask); }
inline int32_t Tid(uint64_t word) { return static_cast<int32_t>(word & kIdMask); }
// The low half of the word (little-endian) holds the whole tid: enough for a thread to tell
// that it owns the mutex, since only it puts its tid there.
inline uint32_t LowHalf(const uint64_t& word) {
  return __atomic_load_n(reinterpret_cast<const uint32_t*>(&word), __ATOMIC_ACQUIRE);
}
inline uint32_t StartHint(uint64_t start) { return static_cast<uint32_t>(start); }
// The word is 8-byte aligned in the table; saying so lets every compiler use cmpxchg8b
// rather than a library call.
typedef uint64_t aligned_word __attribute__((aligned(8)));
inline uint64_t Load(const uint64_t& word) {
  return __atomic_load_n(reinterpret_cast<const aligned_word*>(&word), __ATOMIC_ACQUIRE);
}
inline void SetBits(uint64_t& word, uint64_t bits) {
  __atomic_fetch_or(reinterpret_cast<aligned_word*>(&word), bits, __ATOMIC_ACQ_REL);
}
inline void ClearBits(uint64_t& word, uint64_t bits) {
  __atomic_fetch_and(reinterpret_cast<aligned_word*>(&word), ~bits, __ATOMIC_ACQ_REL);
}
inline bool Swap(uint64_t& word, uint64_t& expected, uint64_t desired) {
  return __atomic_compare_exchange_n(reinterpret_cast<aligned_word*>(&word), &expected, desired, false,
                                     __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
}
}  // namespace mutex_word

class Segment {
 public:
  // The segment of the current machine, attached on first use; null (with the last error
  // set) when it cannot be attached.
  static std::shared_ptr<Segment> Current();
  ~Segment();

  Shared* shared() const { return m_pShared; }
  // Distinct for every segment this process attaches.
  uint64_t Serial() const { return m_uSerial; }
  std::string MappingName(uint64_t uid) const;

  // The table lock; a holder that died leaves the table as it was at its death.
  void Lock();
  void Unlock();

  // The following run with the lock held.
  int32_t FindNamed(const char* name, uint32_t len);
  int32_t Allocate(uint32_t kind, const char* name, uint32_t len);
  bool AddHolder(int32_t index);
  void DropHolder(int32_t index, uint32_t gen);
  // Grants every waiter that can now be satisfied, oldest first.
  void SatisfyWaiters();
  // Abandons mutexes in the list whose owner thread has gone; true when one was.
  bool ReapOwners(const uint32_t* objects, uint32_t count);
  void AbandonOwnedBy(int32_t pid, int32_t tid);
  // Sets the queued mark of the mutexes in the list; clears it from those no queued wait names.
  void MarkQueued(const uint32_t* objects, uint32_t count);
  void RefreshQueued(const uint32_t* objects, uint32_t count);
  // Frees a mutex the caller owns (or whose owner is gone), keeping its marks; abandon sets
  // the abandoned mark. False when the word no longer names that owner.
  static bool FreeMutex(Slot& slot, uint64_t owner, bool abandon);
  // Evaluates a wait for the caller: true when satisfied, with the objects acquired.
  bool TryAcquire(const Identity& who, const uint32_t* objects, uint32_t count, bool all, uint32_t* result);

  // A free wait block (null-linked), or kNone when all are taken.
  int32_t AllocateWaiter();
  void FreeWaiter(int32_t waiter);
  bool WaiterAlive(WaitBlock& b);
  void Link(int32_t waiter);
  void Unlink(int32_t waiter);
  void Destroy(int32_t index);

  void DetachAtExit();

 private:
  Segment() = default;
  bool Attach();
  void Detach(bool unmap);
  void PruneHolders(Slot& slot);
  void RemoveHolder(Slot& slot, uint32_t at);
  void SweepDead();
  bool Ready(const Slot& slot, const Identity& who) const;
  bool Acquire(Slot& slot, const Identity& who);

  Shared* m_pShared = nullptr;
  std::string m_strName;
  std::string m_strToken;
  std::string m_strLockFile;
  bool m_bDetached = false;
  uint64_t m_uSerial = 0;
  std::vector<uint32_t*> m_wakes;  // futex words to wake at Unlock (under the lock)
};

class Locked {
 public:
  explicit Locked(Segment& segment) : m_segment(segment) { m_segment.Lock(); }
  ~Locked() { m_segment.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  Segment& m_segment;
};

// The process's reference to a slot; dropping it releases the process's hold.
class SyncObject : public KernelObject {
 public:
  SyncObject(std::shared_ptr<Segment> segment, int32_t index, uint32_t gen, ObjectKind kind)
      : m_segment(std::move(segment)), m_index(index), m_gen(gen), m_kind(kind) {}
  ~SyncObject() override;
  ObjectKind Kind() const override { return m_kind; }
  Segment& segment() const { return *m_segment; }
  const std::shared_ptr<Segment>& segmentPtr() const { return m_segment; }
  int32_t index() const { return m_index; }
  uint32_t gen() const { return m_gen; }
  // The slot, or null with ERROR_INVALID_HANDLE when it is no longer this object's; lock held.
  Slot* slot() const;

 private:
  std::shared_ptr<Segment> m_segment;
  int32_t m_index;
  uint32_t m_gen;
  ObjectKind m_kind;
};

// Strips "Global\" / "Local\"; false (with the last error) for a name too long. An empty
// or null name gives an unnamed object (len 0).
bool NormalizeName(LPCSTR name, const char** out, uint32_t* len);

// A held reference to a slot, not yet owned by a SyncObject.
struct SlotRef {
  std::shared_ptr<Segment> segment;
  int32_t index = kNone;
  uint32_t gen = 0;
  bool existed = false;
};

// Creates a new object or takes a hold on the existing one of that name (existed). A new
// slot is set up by init (which answers a Win32 error, 0 for success). index is kNone on
// failure, with the last error set.
SlotRef CreateSlot(uint32_t kind, LPCSTR name, DWORD (*init)(Segment&, Slot&, const void*), const void* arg);
SlotRef OpenSlot(uint32_t kind, LPCSTR name);

// Waits as WaitForMultipleObjects does.
DWORD WaitObjects(const std::shared_ptr<SyncObject>* objects, uint32_t count, bool all, DWORD ms);

// A mutex wait and release by one compare-and-swap, without the table lock: false when the
// mutex is not free (or not the caller's), abandoned or named by a wait, which the table decides.
bool TakeMutexUnlocked(SyncObject& object);
bool ReleaseMutexUnlocked(SyncObject& object);

// Records that the calling thread took a mutex of the segment, so the thread's exit
// abandons it.
void NoteMutexOwner(const std::shared_ptr<Segment>& segment);

// Makes a thread object signalled with the given exit code when the calling thread ends.
void BindCurrentThread(std::shared_ptr<SyncObject> thread);
void SetCurrentExitCode(DWORD code);

// Monotonic milliseconds.
uint64_t NowMs();

ObjectKind KindOf(uint32_t kind);

}  // namespace plat::kobj
