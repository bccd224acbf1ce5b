/*
 * Keeps events, mutexes, semaphores, threads and file mappings in one shared memory table that the
 * processes of a machine map. Creating or opening an object takes a hold on a slot, and the slot
 * is freed when its last hold goes. A wait tries to acquire under the table's lock, or else queues
 * a block and sleeps on that block's futex until SatisfyWaiters grants it. Mutexes without waiters
 * change hands by swapping the owner word without the lock. As processes can die at any point,
 * lookups, sweeps and waits clear what dead ones left.
 */
#include "ktable.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <vector>

#include "plat/machine.h"

#if defined(__USE_TIME_BITS64) && defined(SYS_futex_time64)
// The system call must match the size of the timespec passed to it: with 64-bit time on a 32-bit
// host, the older call would misread it.
#define PLAT_SYS_FUTEX SYS_futex_time64
#else
#define PLAT_SYS_FUTEX SYS_futex
#endif

namespace plat::kobj {
namespace {

constexpr uint32_t kMagic = 0x4B4F424Au;  // "KOBJ"
constexpr uint32_t kPollMs = 50;          // how often a mutex waiter looks for a dead owner

// Reads the state letter and start time of /proc/<path>/stat.
bool ReadStat(const char* path, char* state, uint64_t* start) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[1024];
  ssize_t n = read(fd, buf, sizeof buf - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  // The command name in parentheses may itself hold spaces and ')', so counting starts after the
  // last ')'. That name is field 2, so the first token after it is field 3, the state; field 22 is
  // the start time.
  char* p = strrchr(buf, ')');
  if (p == nullptr) return false;
  int field = 2;
  char* save = nullptr;
  for (char* tok = strtok_r(p + 1, " ", &save); tok; tok = strtok_r(nullptr, " ", &save)) {
    ++field;
    if (field == 3) *state = tok[0];
    if (field == 22) {
      *start = strtoull(tok, nullptr, 10);
      return true;
    }
  }
  return false;
}

// Asked once. Where /proc cannot be read, the liveness tests fall back to whether the pid exists.
bool HaveProc() {
  static const bool have = access("/proc/self/stat", R_OK) == 0;
  return have;
}

// Returns 0 when the time cannot be read, and the callers treat 0 as unknown.
uint64_t StartOf(int32_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  char state = 0;
  uint64_t start = 0;
  return ReadStat(path, &state, &start) ? start : 0;
}

// A pid alone may have passed to a new process, so the start time is compared as well: the same
// pid with another start means that the process meant here is gone.
bool ProcessAlive(int32_t pid, uint64_t start) {
  if (pid <= 0) return false;
  if (pid == Self().pid) return start == 0 || start == Self().start;
  // Only ESRCH means gone; lack of rights to signal it still shows that it exists.
  if (kill(pid, 0) == -1 && errno == ESRCH) return false;
  if (!HaveProc()) return true;
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  char state = 0;
  uint64_t now = 0;
  if (!ReadStat(path, &state, &now)) return false;
  // A zombie keeps its pid but runs no code, so it can no longer release what it holds.
  if (state == 'Z' || state == 'X') return false;
  return start == 0 || now == start;
}

// Without /proc a thread counts as alive for as long as its process does.
bool ThreadAlive(int32_t pid, int32_t tid, uint64_t start) {
  if (!ProcessAlive(pid, start)) return false;
  if (!HaveProc()) return true;
  char path[96];
  snprintf(path, sizeof path, "/proc/%d/task/%d/stat", static_cast<int>(pid), static_cast<int>(tid));
  char state = 0;
  uint64_t begun = 0;
  if (!ReadStat(path, &state, &begun)) return false;
  return state != 'Z' && state != 'X';
}

// A mutex owner; start is the low half of its process's start time (0: unknown).
bool OwnerAlive(int32_t pid, int32_t tid, uint32_t start) {
  // Passes 0 for the start time, since only its low half is known here; that half is compared
  // below.
  if (!ThreadAlive(pid, tid, 0)) return false;
  if (start == 0 || !HaveProc()) return true;
  return static_cast<uint32_t>(pid == Self().pid ? Self().start : StartOf(pid)) == start;
}

// FNV-1a over the bytes, so names differing in case hash differently. The hash only speeds up the
// search; FindNamed still compares the bytes.
uint32_t HashName(const char* name, uint32_t len) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
  return h;
}

// May also return early, on a signal or because the word already differs from expected, so the
// caller must check the word again.
void FutexWait(uint32_t* word, uint32_t expected, uint64_t ms) {
  if (ms == UINT64_MAX) {
    syscall(PLAT_SYS_FUTEX, word, FUTEX_WAIT, expected, nullptr, nullptr, 0);
    return;
  }
  struct timespec rel;
  rel.tv_sec = static_cast<time_t>(ms / 1000);
  // 1250 ms becomes 1 s and 250000000 ns.
  rel.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
  syscall(PLAT_SYS_FUTEX, word, FUTEX_WAIT, expected, &rel, nullptr, 0);
}

// Wakes one sleeper, which is enough as a wait block belongs to a single thread. The futex calls
// are not process-private, because the word lies in memory shared between processes.
void FutexWake(uint32_t* word) { syscall(PLAT_SYS_FUTEX, word, FUTEX_WAKE, 1, nullptr, nullptr, 0); }

// Guards gCurrent, gLive and gHooked. A Segment's destructor takes it too, so the last reference
// to one must not be dropped while it is held.
std::mutex gSegmentsLock;
std::shared_ptr<Segment> gCurrent;
// Raw pointers that keep nothing alive: the destructor takes its segment out. The list itself is
// not freed, so it still exists when the exit handler runs.
std::vector<Segment*>* gLive = new std::vector<Segment*>;  // for the exit handler
bool gHooked = false;

// Objects that still refer to the old segment keep it attached; the next call of Segment::Current
// makes a new one.
void DropCurrent() {
  std::shared_ptr<Segment> old;
  std::lock_guard<std::mutex> guard(gSegmentsLock);
  old = std::move(gCurrent);
  gCurrent.reset();
  // old is released after the guard: the destructor takes the lock to leave gLive.
  (void)old;
}

void AtExit() {
  std::lock_guard<std::mutex> guard(gSegmentsLock);
  // Detaches without unmapping, since other threads may still be using the memory during exit.
  for (Segment* s : *gLive) s->DetachAtExit();
}

// A file lock in the root serialises attaching and detaching, so that the last process to
// leave removes the segment without racing a newcomer.
class RootLock {
 public:
  explicit RootLock(const std::string& path) {
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd >= 0) {
      while (flock(m_fd, LOCK_EX) == -1 && errno == EINTR) {
      }
    }
  }
  ~RootLock() {
    // Closing the file gives up the lock.
    if (m_fd >= 0) close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

}  // namespace

// A monotonic clock, so that changing the system time does not stretch or cut a wait.
uint64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

namespace {

struct ProcessIdentity {
  int32_t pid = 0;
  uint64_t start = 0;
};

ProcessIdentity gProcess;
__attribute__((tls_model("initial-exec"))) thread_local int32_t tTid = 0;
// Saves building the owner bits at each mutex call. It must be cleared when the pid or tid
// changes, as Refresh does.
__attribute__((tls_model("initial-exec"))) thread_local uint64_t tMutexWord = 0;  // 0: not yet known

// Runs once at first use and again in a forked child, where pid, start time and thread id are new.
// Only the forking thread exists in the child, so resetting its thread-locals is enough.
void Refresh() {
  gProcess.pid = getpid();
  gProcess.start = StartOf(gProcess.pid);
  tTid = static_cast<int32_t>(syscall(SYS_gettid));
  tMutexWord = 0;
}

const ProcessIdentity& Process() {
  static const bool once = [] {
    Refresh();
    // The third argument is the handler for the child; the parent's identity does not change.
    pthread_atfork(nullptr, nullptr, &Refresh);
    return true;
  }();
  (void)once;
  return gProcess;
}

}  // namespace

Identity Self() {
  const ProcessIdentity& p = Process();
  // Asked once per thread, as the system call is slow next to reading a thread-local.
  if (tTid == 0) tTid = static_cast<int32_t>(syscall(SYS_gettid));
  return Identity{p.pid, tTid, p.start};
}

namespace {

// The calling thread's owner bits in a mutex word.
uint64_t MyMutexWord() {
  if (tMutexWord == 0) tMutexWord = mutex_word::Of(Self());
  return tMutexWord;
}

}  // namespace

ObjectKind KindOf(uint32_t kind) {
  switch (kind) {
    case kEvent: return ObjectKind::Event;
    case kMutex: return ObjectKind::Mutex;
    case kSemaphore: return ObjectKind::Semaphore;
    case kMapping: return ObjectKind::FileMapping;
    case kThread: return ObjectKind::Thread;
    default: return ObjectKind::Other;
  }
}

// ---------------------------------------------------------------------------------------
// Attaching

std::shared_ptr<Segment> Segment::Current() {
  std::shared_ptr<Segment> segment;  // a failed one is released after the guard
  std::lock_guard<std::mutex> guard(gSegmentsLock);
  if (gCurrent) return gCurrent;
  // Once per process, however many segments come and go through resets.
  if (!gHooked) {
    gHooked = true;
    AddMachineResetHook(&DropCurrent);
    atexit(&AtExit);
  }
  segment.reset(new Segment);
  // Null with the last error set by Attach. Nothing is recorded, so the next call tries again.
  if (!segment->Attach()) return nullptr;
  gLive->push_back(segment.get());
  gCurrent = segment;
  return segment;
}

bool Segment::Attach() {
  static std::atomic<uint64_t> serials{0};
  // Tells segments apart even when a new one gets the address of an old one; NoteMutexOwner relies
  // on it.
  m_uSerial = ++serials;
  m_strToken = MachineToken();
  m_strName = "/plat-kobj-" + m_strToken;
  m_strLockFile = MachineRoot() + "/kobjects.lock";
  // Held until the function returns, so no other process can set up or remove the segment at the
  // same time.
  RootLock rootLock(m_strLockFile);
  if (!rootLock.ok()) {
    SetLastError(PlatErrnoToWin32(errno));
    return false;
  }
  int fd = shm_open(m_strName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(PlatErrnoToWin32(errno));
    return false;
  }
  struct stat st;
  bool created = fstat(fd, &st) == 0 && st.st_size == 0;  // zero-filled by the host
  // A segment of another size has a different layout and is refused. An empty one is grown to
  // size, which also fills it with zeros.
  if (fstat(fd, &st) != 0 || (st.st_size != 0 && st.st_size != static_cast<off_t>(sizeof(Shared))) ||
      (st.st_size == 0 && ftruncate(fd, sizeof(Shared)) != 0)) {
    close(fd);
    SetLastError(ERROR_GEN_FAILURE);
    return false;
  }
  void* base = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid without the descriptor.
  close(fd);
  if (base == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  m_pShared = static_cast<Shared*>(base);
  Shared& s = *m_pShared;
  bool fresh = s.magic != kMagic || s.size != sizeof(Shared);
  if (!fresh) {
    // Left behind by processes that all ended without detaching: start the machine afresh.
    fresh = std::none_of(std::begin(s.processes), std::end(s.processes),
                         [](const Attached& a) { return a.pid != 0 && ProcessAlive(a.pid, a.start); });
    // Mapping names are built from the uids in the table, so the shared memory of old mappings
    // must be unlinked before the table is wiped.
    for (uint32_t i = 0; fresh && i < s.highWater && i < kMaxObjects; ++i) {
      if (s.slots[i].kind == kMapping) shm_unlink(MappingName(s.slots[i].uid).c_str());
    }
  }
  if (fresh) {
    if (!created) memset(&s, 0, sizeof(Shared));
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // If a process dies holding the lock, a robust mutex hands it to the next one with EOWNERDEAD
    // instead of leaving it locked for good.
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&s.lock, &attr);
    pthread_mutexattr_destroy(&attr);
    s.nextUid = 1;
    s.head = s.tail = kNone;
    s.freeWaiter = kNone;
    s.size = sizeof(Shared);
    // Written last, so a setup that was cut short still looks fresh to the next process.
    __atomic_store_n(&s.magic, kMagic, __ATOMIC_RELEASE);
  }
  Identity me = Self();
  Locked lock(*this);
  // The first pass takes a free entry. If there is none, entries of dead processes are cleared and
  // the second pass tries again.
  for (int pass = 0; pass < 2; ++pass) {
    for (Attached& a : s.processes) {
      if (a.pid == 0) {
        a.pid = me.pid;
        a.start = me.start;
        return true;
      }
    }
    for (Attached& a : s.processes) {
      if (!ProcessAlive(a.pid, a.start)) a.pid = 0;
    }
  }
  return true;  // too many processes to record: this one just never removes the segment
}

void Segment::Detach(bool unmap) {
  if (m_pShared == nullptr) return;
  // Both the exit handler and the destructor may come here; the second call skips the clean-up and
  // at most unmaps.
  if (!m_bDetached) {
    m_bDetached = true;
    RootLock rootLock(m_strLockFile);  // the root may be gone already: then detach unlocked
    Identity me = Self();
    Shared& s = *m_pShared;
    bool anyoneLeft = false;
    {
      Locked lock(*this);
      for (Attached& a : s.processes) {
        if (a.pid == me.pid && a.start == me.start) a.pid = 0;
      }
      for (uint32_t i = 0; i < s.highWater; ++i) {
        Slot& slot = s.slots[i];
        if (slot.kind == kFree) continue;
        // Walks downwards because RemoveHolder fills the gap with the last entry, which has
        // already been looked at. Slots left without holders are freed by SweepDead below.
        for (uint32_t h = slot.holderCount; h-- > 0;)
          if (slot.holders[h].pid == me.pid) RemoveHolder(slot, h);
      }
      // A tid of -1 stands for all threads of the process. Waiters elsewhere then get these
      // mutexes as abandoned.
      AbandonOwnedBy(me.pid, -1);
      for (uint32_t i = 0; i < s.waiterHigh; ++i) {
        WaitBlock& b = s.waiters[i];
        if (b.used && b.pid == me.pid) {
          // A futex of 0 means the block is still in the queue. Once granted, SatisfyWaiters has
          // already unlinked it.
          if (__atomic_load_n(&b.futex, __ATOMIC_ACQUIRE) == 0) Unlink(static_cast<int32_t>(i));
          FreeWaiter(static_cast<int32_t>(i));
        }
      }
      SweepDead();
      anyoneLeft = std::any_of(std::begin(s.processes), std::end(s.processes),
                               [](const Attached& a) { return a.pid != 0 && ProcessAlive(a.pid, a.start); });
      // The last one out removes the shared memory of the mappings and then the table's own name,
      // so the next process starts with a new segment. The memory stays mapped here, so the lock
      // can still be released.
      if (!anyoneLeft) {
        for (uint32_t i = 0; i < s.highWater; ++i) {
          if (s.slots[i].kind == kMapping) shm_unlink(MappingName(s.slots[i].uid).c_str());
        }
        s.magic = 0;
        shm_unlink(m_strName.c_str());
      }
    }
  }
  if (unmap) {
    // After the block above, since releasing the lock writes to this memory.
    munmap(m_pShared, sizeof(Shared));
    m_pShared = nullptr;
  }
}

void Segment::DetachAtExit() { Detach(false); }

Segment::~Segment() {
  {
    // Leaves the list first, so that the exit handler cannot reach a segment being destroyed. The
    // guard ends before Detach.
    std::lock_guard<std::mutex> guard(gSegmentsLock);
    gLive->erase(std::remove(gLive->begin(), gLive->end(), this), gLive->end());
  }
  Detach(true);
}

// Built from the uid, not the slot number, because slots are reused while uids count upwards.
std::string Segment::MappingName(uint64_t uid) const {
  return "/plat-kmap-" + m_strToken + "-" + std::to_string(uid);
}

// EOWNERDEAD still gives the lock to the caller. Without marking it consistent, the next unlock
// would make the mutex unusable for everyone.
void Segment::Lock() {
  int r = pthread_mutex_lock(&m_pShared->lock);
  if (r == EOWNERDEAD) pthread_mutex_consistent(&m_pShared->lock);
}

// Wakes granted waiters once the lock is released, so that they do not wake into a held lock.
// A block freed and taken again meanwhile only sees a spurious wake-up, which it checks.
void Segment::Unlock() {
  size_t n = m_wakes.size();
  if (n == 0) {
    pthread_mutex_unlock(&m_pShared->lock);
    return;
  }
  // Copied out while the lock is held, because another thread may add to m_wakes as soon as it is
  // free. Up to 16 wakes need no allocation.
  uint32_t* few[16];
  std::vector<uint32_t*> many;
  if (n <= std::size(few)) {
    std::copy(m_wakes.begin(), m_wakes.end(), few);
    m_wakes.clear();
  } else {
    many.swap(m_wakes);
  }
  pthread_mutex_unlock(&m_pShared->lock);
  for (size_t i = 0; i < n; ++i) FutexWake(n <= std::size(few) ? few[i] : many[i]);
}

// ---------------------------------------------------------------------------------------
// Slots and holders

// Holders are kept packed at the front: the last one fills a gap.
void Segment::RemoveHolder(Slot& slot, uint32_t at) {
  // With three holders, removing the first moves the third into its place and leaves two. Removing
  // the last copies it onto itself before it is cleared.
  slot.holders[at] = slot.holders[--slot.holderCount];
  slot.holders[slot.holderCount] = Holder{0, 0, 0};
}

// Goes downwards so that the entry moved into a gap is one already checked.
void Segment::PruneHolders(Slot& slot) {
  for (uint32_t h = slot.holderCount; h-- > 0;)
    if (!ProcessAlive(slot.holders[h].pid, slot.holders[h].start)) RemoveHolder(slot, h);
}

// Needs a name that is not empty, since unnamed slots share the length 0. The kind is not
// compared: all kinds share one set of names, and Reach refuses a mismatch.
int32_t Segment::FindNamed(const char* name, uint32_t len) {
  Shared& s = *m_pShared;
  uint32_t hash = HashName(name, len);
  for (uint32_t i = 0; i < s.highWater; ++i) {
    Slot& slot = s.slots[i];
    if (slot.kind == kFree || slot.nameLen != len || slot.hash != hash || memcmp(slot.name, name, len) != 0) continue;
    // Held while one holder lives: look no further than the first that does.
    while (slot.holderCount > 0 && !ProcessAlive(slot.holders[0].pid, slot.holders[0].start)) RemoveHolder(slot, 0);
    if (slot.holderCount > 0) return static_cast<int32_t>(i);
    // No holder is left alive, so the object is gone and its name is free again.
    Destroy(static_cast<int32_t>(i));
    return kNone;
  }
  return kNone;
}

// Returns a slot without holders, which the next sweep would free, so the caller adds its hold
// before releasing the lock. The name must already be within kMaxName.
int32_t Segment::Allocate(uint32_t kind, const char* name, uint32_t len) {
  Shared& s = *m_pShared;
  for (int pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < kMaxObjects; ++i) {
      Slot& slot = s.slots[i];
      if (slot.kind != kFree) continue;
      // Carried over the clearing below, so that references to the slot's former object no longer
      // match.
      uint32_t gen = slot.gen + 1;
      memset(&slot, 0, offsetof(Slot, holders));  // no holders: the rest is not read
      slot.kind = kind;
      slot.gen = gen;
      slot.uid = s.nextUid++;
      slot.nameLen = len;
      slot.hash = HashName(name, len);
      memcpy(slot.name, name, len);
      slot.name[len] = 0;
      // One past the highest slot in use, which bounds the scans of the table.
      s.highWater = std::max(s.highWater, i + 1);
      return static_cast<int32_t>(i);
    }
    // The table is full: free what dead processes hold and look once more.
    SweepDead();
  }
  return kNone;
}

// A process has one entry per object, and its count covers its several holds.
bool Segment::AddHolder(int32_t index) {
  Slot& slot = m_pShared->slots[index];
  Identity me = Self();
  for (uint32_t h = 0; h < slot.holderCount; ++h) {
    if (slot.holders[h].pid == me.pid && slot.holders[h].start == me.start) {
      ++slot.holders[h].count;
      return true;
    }
  }
  // The full liveness test is costly, so dead holders are cleared here only when room is needed.
  if (slot.holderCount == kMaxHolders) PruneHolders(slot);
  if (slot.holderCount == kMaxHolders) return false;
  slot.holders[slot.holderCount++] = Holder{me.pid, 1, me.start};
  return true;
}

void Segment::DropHolder(int32_t index, uint32_t gen) {
  Slot& slot = m_pShared->slots[index];
  // The slot was freed, and perhaps given to another object, since this hold was taken; that
  // object's holds must stay as they are.
  if (slot.kind == kFree || slot.gen != gen) return;
  Identity me = Self();
  for (uint32_t h = 0; h < slot.holderCount; ++h) {
    Holder& holder = slot.holders[h];
    if (holder.pid == me.pid && holder.start == me.start) {
      if (holder.count > 0 && --holder.count == 0) RemoveHolder(slot, h);
      break;
    }
  }
  // The last hold of the last process is gone, so the object ends here.
  if (slot.holderCount == 0) Destroy(index);
}

void Segment::Destroy(int32_t index) {
  Shared& s = *m_pShared;
  Slot& slot = s.slots[index];
  if (slot.kind == kMapping) shm_unlink(MappingName(slot.uid).c_str());
  slot.kind = kFree;
  // With Allocate adding one as well, a slot used at generation 4 is free at 5 and in use again at
  // 6, so a reference made at 4 matches neither.
  slot.gen++;
  slot.nameLen = 0;
  slot.name[0] = 0;
  while (s.highWater > 0 && s.slots[s.highWater - 1].kind == kFree) --s.highWater;
}

// Frees what processes that are certainly gone left behind. Run often (every detach), so it
// asks only whether the pid still exists, the cheap test: a reused pid keeps its entries until
// a lookup of the object prunes them with the full one.
void Segment::SweepDead() {
  Shared& s = *m_pShared;
  auto gone = [](int32_t pid) { return pid <= 0 || (kill(pid, 0) == -1 && errno == ESRCH); };
  for (uint32_t i = 0; i < s.highWater; ++i) {
    Slot& slot = s.slots[i];
    if (slot.kind == kFree) continue;
    for (uint32_t h = slot.holderCount; h-- > 0;)
      if (gone(slot.holders[h].pid)) RemoveHolder(slot, h);
    if (slot.holderCount == 0) Destroy(static_cast<int32_t>(i));
  }
  for (uint32_t i = 0; i < s.waiterHigh; ++i) {
    WaitBlock& b = s.waiters[i];
    if (b.used && gone(b.pid)) {
      // A granted block has already left the queue; one still waiting must be taken out before its
      // next field is used for the free list.
      if (__atomic_load_n(&b.futex, __ATOMIC_ACQUIRE) == 0) Unlink(static_cast<int32_t>(i));
      FreeWaiter(static_cast<int32_t>(i));
    }
  }
  for (Attached& a : s.processes) {
    if (a.pid != 0 && gone(a.pid)) a.pid = 0;
  }
  uint32_t all[kMaxObjects];
  uint32_t n = 0;
  for (uint32_t i = 0; i < s.highWater; ++i) {
    // Gathers mutexes that have an owner, after slots without holders are gone, so that ReapOwners
    // looks only at objects still in use.
    if (s.slots[i].kind == kMutex && (mutex_word::Load(s.slots[i].owner) & mutex_word::kOwnerMask) != 0) all[n++] = i;
  }
  ReapOwners(all, n);
}

// ---------------------------------------------------------------------------------------
// Waiting and granting

bool Segment::Ready(const Slot& slot, const Identity& who) const {
  switch (slot.kind) {
    case kEvent:
    case kThread: return slot.signaled != 0;
    case kSemaphore: return slot.signaled > 0;
    case kMutex: {
      uint64_t owner = mutex_word::Load(slot.owner) & mutex_word::kOwnerMask;
      // The owner may take its mutex again until the count reaches its limit, where one more would
      // overflow a signed 32-bit value.
      return owner == 0 || (owner == mutex_word::Of(who) && slot.recursion < 0x7FFFFFFFu);
    }
    default: return false;
  }
}

// Call only when Ready said yes under the same hold of the lock. The result is true when a mutex
// came from an owner that died or left without releasing it.
bool Segment::Acquire(Slot& slot, const Identity& who) {
  switch (slot.kind) {
    case kEvent:
      // An auto-reset event lets one wait through; a manual one stays signaled.
      if (!slot.manual) slot.signaled = 0;
      return false;
    case kSemaphore: --slot.signaled; return false;
    case kMutex: {
      // Ready and queued-marked: no one else changes the word meanwhile.
      uint64_t word = mutex_word::Load(slot.owner);
      if ((word & mutex_word::kOwnerMask) != 0) {
        ++slot.recursion;
        return false;
      }
      // Keeps the queued mark, because others may still wait, and drops the abandoned mark, so
      // that only this acquisition reports it.
      while (!mutex_word::Swap(slot.owner, word, mutex_word::Of(who) | (word & mutex_word::kQueued))) {
      }
      __atomic_store_n(&slot.ownerStart, mutex_word::StartHint(who.start), __ATOMIC_RELAXED);
      slot.recursion = 1;
      return (word & mutex_word::kAbandoned) != 0;
    }
    default: return false;
  }
}

// Takes nothing when it returns false. Waiting for all reports the first abandoned index; waiting
// for one takes the lowest ready index, so a free object at 1 behind a busy one at 0 gives
// WAIT_OBJECT_0 + 1.
bool Segment::TryAcquire(const Identity& who, const uint32_t* objects, uint32_t count, bool all, uint32_t* result) {
  Slot* slots = m_pShared->slots;
  if (all) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!Ready(slots[objects[i]], who)) return false;
    }
    int32_t abandoned = -1;
    for (uint32_t i = 0; i < count; ++i) {
      if (Acquire(slots[objects[i]], who) && abandoned < 0) abandoned = static_cast<int32_t>(i);
    }
    *result = abandoned < 0 ? WAIT_OBJECT_0 : WAIT_ABANDONED_0 + static_cast<uint32_t>(abandoned);
    return true;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (Ready(slots[objects[i]], who)) {
      *result = (Acquire(slots[objects[i]], who) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
      return true;
    }
  }
  return false;
}

// Call with the lock held after a change that may make an object ready. The wait is completed here
// on the waiter's behalf, oldest first: with a semaphore at 1 and two waiters, the first takes it
// and the second finds 0.
void Segment::SatisfyWaiters() {
  Shared& s = *m_pShared;
  Identity me = Self();
  int32_t w = s.head;
  while (w != kNone) {
    WaitBlock& b = s.waiters[w];
    // Read now, because Unlink clears the block's links.
    int32_t next = b.next;
    Identity who{b.pid, b.tid, b.start};
    bool ready;
    if (b.waitAll) {
      ready = std::all_of(b.objects, b.objects + b.count, [&](uint32_t o) { return Ready(s.slots[o], who); });
    } else {
      ready = std::any_of(b.objects, b.objects + b.count, [&](uint32_t o) { return Ready(s.slots[o], who); });
    }
    if (ready) {
      // A waiter whose process died must not swallow the signal.
      if (b.pid != me.pid && !WaiterAlive(b)) {
        Unlink(w);
        FreeWaiter(w);
      } else {
        uint32_t result = WAIT_FAILED;
        TryAcquire(who, b.objects, b.count, b.waitAll != 0, &result);
        // Stored before the futex word is released, so a waiter that sees 1 there also sees its
        // result.
        b.result = result;
        Unlink(w);
        __atomic_store_n(&b.futex, 1u, __ATOMIC_RELEASE);
        // Only noted here; the wake itself is sent by Unlock.
        m_wakes.push_back(&b.futex);
      }
    }
    w = next;
  }
}

// The waiting thread holds the block's robust mutex: the kernel marks it when that thread dies.
bool Segment::WaiterAlive(WaitBlock& b) {
  // Busy means a living thread holds it. EOWNERDEAD gives the mutex to us, so it is repaired and
  // released before reporting the death.
  int r = pthread_mutex_trylock(&b.alive);
  if (r == EBUSY) return true;
  if (r == EOWNERDEAD) {
    pthread_mutex_consistent(&b.alive);
    pthread_mutex_unlock(&b.alive);
    return false;
  }
  if (r == 0) {
    pthread_mutex_unlock(&b.alive);  // not held (yet): ask the host
    return ProcessAlive(b.pid, b.start);
  }
  return false;
}

// Gives up mutexes whose owner thread or process is dead and serves their waiters. The true result
// tells a caller that another try may succeed.
bool Segment::ReapOwners(const uint32_t* objects, uint32_t count) {
  Shared& s = *m_pShared;
  Identity me = Self();
  bool any = false;
  for (uint32_t i = 0; i < count; ++i) {
    Slot& slot = s.slots[objects[i]];
    if (slot.kind != kMutex) continue;
    uint64_t owner = mutex_word::Load(slot.owner) & mutex_word::kOwnerMask;
    if (owner == 0 || owner == mutex_word::Of(me)) continue;
    uint32_t start = __atomic_load_n(&slot.ownerStart, __ATOMIC_RELAXED);
    if (OwnerAlive(mutex_word::Pid(owner), mutex_word::Tid(owner), start)) continue;
    // Fails when the word no longer names the owner that was tested, so a mutex that changed hands
    // meanwhile is left alone.
    if (FreeMutex(slot, owner, true)) any = true;
  }
  if (any) SatisfyWaiters();
  return any;
}

void Segment::AbandonOwnedBy(int32_t pid, int32_t tid) {
  Shared& s = *m_pShared;
  bool any = false;
  for (uint32_t i = 0; i < s.highWater; ++i) {
    Slot& slot = s.slots[i];
    if (slot.kind != kMutex) continue;
    uint64_t owner = mutex_word::Load(slot.owner) & mutex_word::kOwnerMask;
    // The word holds ids cut to kIdMask, so the ids asked for are cut in the same way before
    // comparing.
    if (owner == 0 || mutex_word::Pid(owner) != (pid & static_cast<int32_t>(mutex_word::kIdMask)) ||
        (tid >= 0 && mutex_word::Tid(owner) != (tid & static_cast<int32_t>(mutex_word::kIdMask))))
      continue;
    if (FreeMutex(slot, owner, true)) any = true;
  }
  if (any) SatisfyWaiters();
}

// Clears the owner if it is still the one given, and otherwise returns false. The queued mark
// survives, so that waiters keep being served through the table.
bool Segment::FreeMutex(Slot& slot, uint64_t owner, bool abandon) {
  // A releasing owner clears its fields first, as the word may be taken the moment it is free;
  // an abandoned word is not taken without the lock, so those are cleared after.
  if (!abandon) {
    __atomic_store_n(&slot.ownerStart, 0u, __ATOMIC_RELAXED);
    slot.recursion = 0;
  }
  uint64_t word = mutex_word::Load(slot.owner);
  do {
    if ((word & mutex_word::kOwnerMask) != owner) return false;
  } while (!mutex_word::Swap(slot.owner, word, (word & mutex_word::kQueued) | (abandon ? mutex_word::kAbandoned : 0)));
  if (abandon) {
    __atomic_store_n(&slot.ownerStart, 0u, __ATOMIC_RELAXED);
    slot.recursion = 0;
  }
  return true;
}

// The mark makes the unlocked swaps fail, since they expect exactly 0 or the owner's bare bits.
// Releases and takes then go through the lock, where the queue is served.
void Segment::MarkQueued(const uint32_t* objects, uint32_t count) {
  Slot* slots = m_pShared->slots;
  for (uint32_t i = 0; i < count; ++i) {
    Slot& slot = slots[objects[i]];
    if (slot.kind == kMutex) mutex_word::SetBits(slot.owner, mutex_word::kQueued);
  }
}

// Clears the mark once no queued block names the mutex, so that the unlocked path works again.
// Call after the caller's own block has left the queue.
void Segment::RefreshQueued(const uint32_t* objects, uint32_t count) {
  Shared& s = *m_pShared;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = objects[i];
    Slot& slot = s.slots[index];
    if (slot.kind != kMutex || (mutex_word::Load(slot.owner) & mutex_word::kQueued) == 0) continue;
    bool named = false;
    for (int32_t w = s.head; w != kNone && !named; w = s.waiters[w].next) {
      const WaitBlock& b = s.waiters[w];
      named = std::find(b.objects, b.objects + b.count, index) != b.objects + b.count;
    }
    if (!named) mutex_word::ClearBits(slot.owner, mutex_word::kQueued);
  }
}

int32_t Segment::AllocateWaiter() {
  Shared& s = *m_pShared;
  for (int pass = 0; pass < 2; ++pass) {
    int32_t i = kNone;
    // Prefers a returned block, then a new one below the limit; when both run out, dead waiters
    // are swept and it tries once more.
    if (s.freeWaiter != kNone) {
      i = s.freeWaiter;
      s.freeWaiter = s.waiters[i].next;
    } else if (s.waiterHigh < kMaxWaiters) {
      i = static_cast<int32_t>(s.waiterHigh++);
    }
    if (i != kNone) {
      // The attributes are the same for each block, so they are made once per process. Robust lets
      // WaiterAlive notice a waiter that died.
      static const pthread_mutexattr_t* robust = [] {
        static pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        return &attr;
      }();
      WaitBlock& b = s.waiters[i];
      memset(&b, 0, offsetof(WaitBlock, objects));
      pthread_mutex_init(&b.alive, robust);
      b.used = 1;
      b.prev = b.next = kNone;
      return i;
    }
    SweepDead();
  }
  return kNone;
}

// The next field now links the free list, so a block still in the queue must be unlinked first.
void Segment::FreeWaiter(int32_t waiter) {
  Shared& s = *m_pShared;
  s.waiters[waiter].used = 0;
  s.waiters[waiter].next = s.freeWaiter;
  s.freeWaiter = waiter;
}

// New waiters join at the tail, which makes SatisfyWaiters serve them in order of arrival.
void Segment::Link(int32_t waiter) {
  Shared& s = *m_pShared;
  WaitBlock& b = s.waiters[waiter];
  b.prev = s.tail;
  b.next = kNone;
  if (s.tail != kNone) s.waiters[s.tail].next = waiter;
  else s.head = waiter;
  s.tail = waiter;
}

// The head and tail are changed only when they are this block, so a block that is not queued, with
// both links empty, leaves the queue intact.
void Segment::Unlink(int32_t waiter) {
  Shared& s = *m_pShared;
  WaitBlock& b = s.waiters[waiter];
  if (b.prev != kNone) s.waiters[b.prev].next = b.next;
  else if (s.head == waiter) s.head = b.next;
  if (b.next != kNone) s.waiters[b.next].prev = b.prev;
  else if (s.tail == waiter) s.tail = b.prev;
  b.prev = b.next = kNone;
}

// ---------------------------------------------------------------------------------------
// Objects

SyncObject::~SyncObject() {
  // The lock must not be held by the thread that drops the last reference, as it is taken here.
  Locked lock(*m_segment);
  m_segment->DropHolder(m_index, m_gen);
}

// Null when the object was destroyed or its slot reused since. Call with the lock held if the slot
// is to be changed.
Slot* SyncObject::slot() const {
  Slot& s = m_segment->shared()->slots[m_index];
  if (s.kind == kFree || s.gen != m_gen) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &s;
}

// "Global\X", "Local\X" and "X" all become "X" and so reach the same object. A null name gives an
// empty one, which means unnamed. The result points into the caller's string.
bool NormalizeName(LPCSTR name, const char** out, uint32_t* len) {
  *out = "";
  *len = 0;
  if (name == nullptr) return true;
  if (strncasecmp(name, "Global\\", 7) == 0) name += 7;
  else if (strncasecmp(name, "Local\\", 6) == 0) name += 6;
  // Looks at most one character past the limit, which is enough to tell that a name is too long.
  size_t n = strnlen(name, kMaxName + 1);
  if (n > kMaxName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // After the prefix a backslash is not allowed, so other prefixes are refused here.
  if (memchr(name, '\\', n) != nullptr) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  *out = name;
  *len = static_cast<uint32_t>(n);
  return true;
}

namespace {

// Finds the named object (taking a hold on it) or, when create is set, makes a new one.
SlotRef Reach(uint32_t kind, LPCSTR name, bool create, DWORD (*init)(Segment&, Slot&, const void*),
              const void* arg) {
  SlotRef ref;
  const char* n;
  uint32_t len;
  if (!NormalizeName(name, &n, &len)) return ref;
  // An unnamed object cannot be found by name, so opening one is an error.
  if (!create && len == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ref;
  }
  std::shared_ptr<Segment> segment = Segment::Current();
  if (!segment) return ref;
  // Held from the lookup to the hold, so two processes creating the same name get one object, and
  // a found one cannot vanish in between.
  Locked lock(*segment);
  int32_t index = len ? segment->FindNamed(n, len) : kNone;
  if (index != kNone) {
    // A name belongs to one object whatever its kind, so a mutex cannot be opened through the name
    // of an event.
    if (segment->shared()->slots[index].kind != kind) {
      SetLastError(ERROR_INVALID_HANDLE);
      return ref;
    }
    if (!segment->AddHolder(index)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return ref;
    }
    ref.existed = true;
  } else if (!create) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return ref;
  } else {
    index = segment->Allocate(kind, n, len);
    if (index == kNone) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return ref;
    }
    // Runs under the lock, so no other process sees the new object before it is filled in. On an
    // error the slot is given back.
    DWORD error = init ? init(*segment, segment->shared()->slots[index], arg) : 0;
    if (error != 0) {
      segment->Destroy(index);
      SetLastError(error);
      return ref;
    }
    // A new slot has no holders yet, so there is room for this one.
    segment->AddHolder(index);
  }
  ref.index = index;
  ref.gen = segment->shared()->slots[index].gen;
  // The segment moves into the result, which keeps it alive while the lock is released on return.
  ref.segment = std::move(segment);
  return ref;
}

}  // namespace

SlotRef CreateSlot(uint32_t kind, LPCSTR name, DWORD (*init)(Segment&, Slot&, const void*), const void* arg) {
  return Reach(kind, name, true, init, arg);
}

SlotRef OpenSlot(uint32_t kind, LPCSTR name) { return Reach(kind, name, false, nullptr, nullptr); }

// Needs at least one object and at most MAXIMUM_WAIT_OBJECTS. It tries to acquire, then sleeps on
// a queued block until it is granted or the time is up. The thread that grants the wait also takes
// the objects for it, so nothing is left to acquire on waking.
DWORD WaitObjects(const std::shared_ptr<SyncObject>* objects, uint32_t count, bool all, DWORD ms) {
  Segment& segment = objects[0]->segment();
  uint32_t indices[MAXIMUM_WAIT_OBJECTS];
  bool hasMutex = false;
  for (uint32_t i = 0; i < count; ++i) {
    // One lock and one queue cover a wait, so objects from before and after a machine reset cannot
    // be mixed.
    if (&objects[i]->segment() != &segment) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    indices[i] = static_cast<uint32_t>(objects[i]->index());
    // A wait for all would test an object listed twice as ready once but take it twice, so
    // duplicates are refused. A wait for one stops at the first taken, so they do no harm there.
    if (all) {
      for (uint32_t j = 0; j < i; ++j) {
        if (indices[j] == indices[i]) {
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
  }
  // Computed in 64 bits, so the sum does not wrap as a 32-bit tick count would.
  const uint64_t deadline = ms == INFINITE ? UINT64_MAX : NowMs() + ms;
  Identity me = Self();
  Shared& s = *segment.shared();
  uint32_t result = WAIT_FAILED;
  segment.Lock();
  for (uint32_t i = 0; i < count; ++i) {
    Slot* slot = objects[i]->slot();
    if (slot == nullptr || slot->kind == kMapping) {
      segment.Unlock();
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (slot->kind == kMutex) hasMutex = true;
  }
  // Before the first try, so that from here on no thread takes or fully releases these mutexes
  // without the lock.
  if (hasMutex) segment.MarkQueued(indices, count);
  bool done = segment.TryAcquire(me, indices, count, all, &result) ||
              (hasMutex && segment.ReapOwners(indices, count) && segment.TryAcquire(me, indices, count, all, &result));
  // A zero timeout only tries and does not need a block.
  if (!done && ms == 0) {
    result = WAIT_TIMEOUT;
    done = true;
  }
  int32_t w = kNone;
  if (!done) {
    w = segment.AllocateWaiter();
    if (w == kNone) {
      if (hasMutex) segment.RefreshQueued(indices, count);
      segment.Unlock();
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return WAIT_FAILED;
    }
    WaitBlock& b = s.waiters[w];
    b.pid = me.pid;
    b.tid = me.tid;
    b.start = me.start;
    b.count = count;
    b.waitAll = all ? 1 : 0;
    memcpy(b.objects, indices, count * sizeof indices[0]);
    // Held for as long as the wait lasts, so that others can tell from it that this thread is
    // alive. It is locked before the block is linked and may be found.
    pthread_mutex_lock(&b.alive);
    segment.Link(w);
  }
  while (!done) {
    WaitBlock& b = s.waiters[w];
    segment.Unlock();
    uint64_t now = NowMs();
    uint64_t slice = deadline == UINT64_MAX ? UINT64_MAX : (deadline > now ? deadline - now : 0);
    // The death of an owner wakes nobody, so mutex waits look again at intervals: 120 ms are slept
    // as 50, 50 and 20.
    if (hasMutex) slice = std::min<uint64_t>(slice, kPollMs);
    if (slice > 0) FutexWait(&b.futex, 0, slice);
    segment.Lock();
    // This may grant this very block, which is why the futex word is read again after it.
    if (__atomic_load_n(&b.futex, __ATOMIC_ACQUIRE) == 0 && hasMutex) segment.ReapOwners(indices, count);
    if (__atomic_load_n(&b.futex, __ATOMIC_ACQUIRE) != 0) {
      // Checked before the deadline: a wait granted at the last moment already holds its objects,
      // and reporting a timeout would lose them.
      result = b.result;
      pthread_mutex_unlock(&b.alive);
      segment.FreeWaiter(w);
      done = true;
    } else if (deadline != UINT64_MAX && NowMs() >= deadline) {
      // A block that was not granted is still queued and must leave, or a later signal would go to
      // a wait that has ended.
      segment.Unlink(w);
      pthread_mutex_unlock(&b.alive);
      segment.FreeWaiter(w);
      result = WAIT_TIMEOUT;
      done = true;
    }
  }
  if (hasMutex) segment.RefreshQueued(indices, count);
  segment.Unlock();
  // Remembers the segment, so that mutexes this thread still owns when it ends are abandoned
  // there. A timeout took nothing.
  if (hasMutex && result != WAIT_TIMEOUT) NoteMutexOwner(objects[0]->segmentPtr());
  return result;
}

namespace {

// The object's mutex slot, read without the lock: the object's hold keeps the slot its own.
Slot* MutexSlot(SyncObject& object) {
  Slot& slot = object.segment().shared()->slots[object.index()];
  return slot.kind == kMutex && slot.gen == object.gen() ? &slot : nullptr;
}

}  // namespace

// Takes a free mutex, or one this thread already owns, with a single swap. False means only that
// the unlocked way did not work: the word may be marked queued or abandoned, or belong to another
// thread, and the caller has to go through the table.
bool TakeMutexUnlocked(SyncObject& object) {
  Slot* slot = MutexSlot(object);
  if (slot == nullptr) return false;
  uint64_t mine = MyMutexWord();
  uint64_t word = 0;
  if (!mutex_word::Swap(slot->owner, word, mine)) {
    // A failed swap has put the current word into word. It equals mine only while nobody is
    // queued.
    if ((word & mutex_word::kOwnerMask) != mine || slot->recursion >= 0x7FFFFFFFu) return false;
    ++slot->recursion;  // only the owner touches the count
    return true;
  }
  __atomic_store_n(&slot->ownerStart, mutex_word::StartHint(gProcess.start), __ATOMIC_RELAXED);
  slot->recursion = 1;
  NoteMutexOwner(object.segmentPtr());
  return true;
}

bool ReleaseMutexUnlocked(SyncObject& object) {
  Slot* slot = MutexSlot(object);
  if (slot == nullptr) return false;
  uint64_t mine = MyMutexWord();
  if (mutex_word::LowHalf(slot->owner) != static_cast<uint32_t>(mine)) return false;
  // An inner release only counts down: from 2 to 1 the mutex stays owned.
  if (slot->recursion > 1) {
    --slot->recursion;
    return true;
  }
  // Cleared before the word is free, since it may be taken at once; put back when a wait
  // came meanwhile and the table has to hand the mutex on.
  __atomic_store_n(&slot->ownerStart, 0u, __ATOMIC_RELAXED);
  slot->recursion = 0;
  uint64_t expected = mine;
  // Succeeds only if the word is still the bare owner bits. A wait that marked it queued makes the
  // swap fail, as a plain release would leave that waiter asleep.
  if (mutex_word::Swap(slot->owner, expected, 0)) return true;
  slot->recursion = 1;
  __atomic_store_n(&slot->ownerStart, mutex_word::StartHint(gProcess.start), __ATOMIC_RELAXED);
  return false;
}

// ---------------------------------------------------------------------------------------
// Per-thread state: the mutexes' segments to abandon at exit and the thread object to signal.

namespace {

struct ThreadState {
  // Weak, so a thread that once took a mutex does not keep a segment attached after a reset.
  std::vector<std::weak_ptr<Segment>> owners;
  std::shared_ptr<SyncObject> thread;
  DWORD exitCode = 0;

  // Runs when the thread ends. Its mutexes are abandoned before its thread object is signaled, so
  // whoever waited for the thread already finds them given up.
  ~ThreadState() {
    Identity me = Self();
    for (auto& weak : owners) {
      if (std::shared_ptr<Segment> segment = weak.lock()) {
        Locked lock(*segment);
        segment->AbandonOwnedBy(me.pid, me.tid);
      }
    }
    if (thread) {
      Segment& segment = thread->segment();
      {
        Locked lock(segment);
        // The exit code is stored before the signal and under the same lock, so a woken waiter can
        // read it.
        if (Slot* slot = thread->slot()) {
          slot->exitCode = exitCode;
          slot->signaled = 1;
          segment.SatisfyWaiters();
        }
      }
      // After the lock is released, because the object's destructor takes the same lock, which a
      // thread cannot take twice.
      thread.reset();
    }
  }
};

thread_local ThreadState tState;

}  // namespace

void NoteMutexOwner(const std::shared_ptr<Segment>& segment) {
  // The last one noted, without touching the weak references.
  static __attribute__((tls_model("initial-exec"))) thread_local const Segment* tLast = nullptr;
  static __attribute__((tls_model("initial-exec"))) thread_local uint64_t tLastSerial = 0;
  // The address alone is not enough, since a new segment may lie where a freed one was; the serial
  // tells them apart. This keeps repeated locking of mutexes in one segment cheap.
  if (tLast == segment.get() && tLastSerial == segment->Serial()) return;
  tLast = segment.get();
  tLastSerial = segment->Serial();
  for (auto& weak : tState.owners) {
    if (weak.lock() == segment) return;
  }
  // Entries of segments that are gone are dropped before adding, so the list does not grow with
  // each reset.
  tState.owners.erase(std::remove_if(tState.owners.begin(), tState.owners.end(),
                                     [](const std::weak_ptr<Segment>& w) { return w.expired(); }),
                      tState.owners.end());
  tState.owners.push_back(segment);
}

// From here the thread's state holds a reference to the object, and signals it when the thread
// ends.
void BindCurrentThread(std::shared_ptr<SyncObject> thread) { tState.thread = std::move(thread); }

// Only remembered here; it reaches the shared slot when the thread ends.
void SetCurrentExitCode(DWORD code) { tState.exitCode = code; }

}  // namespace plat::kobj
