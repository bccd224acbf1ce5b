/*
 * Keeps a registry tree in memory for each computer name, backed by an append-only journal and a
 * control page shared between processes. A writer takes the exclusive file lock, catches up with
 * records appended by others, writes its own at the committed length, replays it into its tree and
 * then advances the length in the page. Other processes replay the bytes between their own offset
 * and that length. When the journal has grown enough, a snapshot replaces it by rename under a new
 * epoch. Inside a process, the mutex returned by Lock() is taken before the file lock.
 */
#include "registry_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

#include "plat/machine.h"

namespace plat::reg {
namespace {

constexpr uint32_t kControlMagic = 0x47455250u;  // "PREG"
constexpr uint32_t kControlVersion = 1;
constexpr size_t kControlSize = 4096;
constexpr char kJournalMagic[8] = {'P', 'L', 'A', 'T', 'R', 'E', 'G', '1'};
// Eight bytes of magic, a 32-bit 1, then the epoch at offset 12.
constexpr size_t kJournalHeader = 16;
// Size and hash (4 + 4), op, flags, hive and a zero byte (4), time (8) and type (4) make 24; three
// length-prefixed fields follow.
constexpr size_t kRecordHeader = 24;
// Decode refuses anything larger, so whatever is written has to stay below it or replay would stop
// at that record.
constexpr uint32_t kMaxRecord = 64u << 20;
constexpr uint32_t kCompactMin = 64u << 10;  // stale bytes a new process may replay, at least
static_assert(kMaxData <= kMaxRecord - 4096, "a value's record holds its name and path too");

// The steps of a compaction, where the fault hook can kill the process.
enum CompactStep {
  kCompactWritten = 1,
  kCompactDurable,
  kCompactRenamed,
  kCompactFolderSynced,
  kCompactLengthSet,
  kCompactEpochSet,
  kCompactPublished,
};

// These numbers are stored in journals, so existing ones must keep their values. Decode accepts
// the range from kBoot to kDeleteValue.
enum Op : uint8_t { kBoot = 1, kCreate = 2, kDeleteKey = 3, kSetValue = 4, kDeleteValue = 5 };
constexpr uint8_t kVolatileRecord = 1;

// Folds ASCII letters alone; other bytes compare as they are, whatever the locale.
inline char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

// 32-bit FNV-1a, the checksum by which Decode recognises a half-written record.
uint32_t Fnv(const char* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
  return h;
}

// Writes the low byte first by shifting, so the format does not depend on the machine's byte
// order.
void Put32(std::string* out, uint32_t v) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
               static_cast<char>(v >> 24)};
  out->append(b, 4);
}

uint32_t Get32(const char* p) {
  // Unsigned bytes, since a char of 0x80 or above could be sign-extended and spoil the higher
  // bits.
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

// True when all count bytes were read. On a shorter file or an error it returns false and out
// keeps the bytes it got.
bool ReadAll(int fd, size_t from, size_t count, std::string* out) {
  // A damaged control page may name more than the file holds: read what is there.
  struct stat st;
  size_t there = 0;
  if (fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(from)) there = static_cast<size_t>(st.st_size) - from;
  out->resize(std::min(count, there));
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = pread(fd, out->data() + done, out->size() - done, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out->resize(done);
  return done == count;
}

// Writes at an explicit offset and carries on after a short write. A failure can leave part of the
// bytes in the file.
bool WriteAll(int fd, size_t at, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The header names the file's epoch, so that a control page left behind by a compaction that
// died before publishing the new file is recognised as stale.
std::string JournalHeader(uint32_t epoch) {
  std::string h(kJournalMagic, sizeof kJournalMagic);
  Put32(&h, 1);
  Put32(&h, epoch);
  return h;
}

bool SoundHeader(const std::string& bytes) {
  return bytes.size() >= kJournalHeader && memcmp(bytes.data(), kJournalMagic, sizeof kJournalMagic) == 0;
}

// Skips 0 when the counter wraps: 0xFFFFFFFF is followed by 1. Zero is the placeholder in a
// snapshot's header until the switch.
uint32_t NextEpoch(uint32_t epoch) { return epoch + 1 == 0 ? 1 : epoch + 1; }

// The file's identity, to notice a journal renamed into place by another process.
uint64_t FileId(const struct stat& st) { return static_cast<uint64_t>(st.st_dev) << 40 ^ st.st_ino; }

// Test hook: PLATFORM_REGISTRY_FAULT=<step> kills the process when a compaction reaches that step.
int FaultStep() {
  const char* env = getenv("PLATFORM_REGISTRY_FAULT");
  return env ? atoi(env) : 0;
}

// Open handles may keep a node alive after it leaves the tree, so the flag tells them it is gone,
// and the plain parent pointer is cleared before it can dangle. Descendants are marked as well, as
// a handle may refer to any of them.
void MarkDeleted(Node* node) {
  node->deleted = true;
  node->parent = nullptr;
  for (auto& child : node->children) MarkDeleted(child.get());
}

bool LessFold(const std::shared_ptr<Node>& n, std::string_view name) { return FoldCompare(n->name, name) < 0; }

}  // namespace

// Defines the order in which children are kept. A prefix sorts first, so "AB" comes before "abc".
// It has to agree with FoldEqual, or the binary searches would miss existing names.
int FoldCompare(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool FoldEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Folds before hashing, so names that FoldEqual treats as equal get the same hash.
size_t FoldHash::operator()(std::string_view s) const {
  uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ static_cast<unsigned char>(Fold(c))) * 16777619u;
  return h;
}

// Relies on children being sorted by LessFold. The result is a plain pointer owned by the tree,
// and a Reload leaves it detached or dangling.
Node* Node::FindChild(std::string_view name) const {
  auto it = std::lower_bound(children.begin(), children.end(), name, LessFold);
  if (it != children.end() && FoldEqual((*it)->name, name)) return it->get();
  return nullptr;
}

// valueIndex maps a name to its position in values, so whatever shifts positions has to rebuild
// it.
const Value* Node::FindValue(std::string_view name) const {
  auto it = valueIndex.find(name);
  return it == valueIndex.end() ? nullptr : values[it->second].get();
}

uint64_t Now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // Windows FILETIME units: the seconds are shifted from the Unix starting point to the earlier
  // FILETIME one, then counted in steps of 100 nanoseconds.
  return (static_cast<uint64_t>(ts.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// The parts are views into text, which must outlive them. A null or empty text gives no parts,
// meaning the base key itself.
LONG SplitPath(const char* text, Path* out) {
  out->clear();
  if (text == nullptr) return ERROR_SUCCESS;
  std::string_view s(text);
  if (!s.empty() && s[0] == '\\') return ERROR_BAD_PATHNAME;
  size_t start = 0;
  while (start <= s.size()) {
    size_t end = s.find('\\', start);
    if (end == std::string_view::npos) end = s.size();
    // Empty parts are skipped, so doubled and trailing backslashes do no harm: "a\\b\" gives a and
    // b. A leading backslash was refused above.
    if (end > start) {
      if (end - start > 255) return ERROR_INVALID_PARAMETER;
      out->push_back(s.substr(start, end - start));
    }
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

// ---- records ----

struct Store::Record {
  uint8_t op = 0;
  uint8_t flags = 0;
  uint8_t hive = 0;
  uint64_t time = 0;
  uint32_t type = 0;
  // Views, not copies. After Decode they point into the buffer that was read, so Apply copies
  // whatever the tree keeps.
  std::string_view path, name, blob;

  // Every record is built here: the key's hive and volatility, the change's time and fields.
  static Record Of(uint8_t op, Hive hive, bool isVolatile, uint64_t time, std::string_view path,
                   std::string_view name = {}, uint32_t type = 0, std::string_view blob = {}) {
    Record r;
    r.op = op;
    r.flags = isVolatile ? kVolatileRecord : 0;
    r.hive = hive;
    r.time = time;
    r.type = type;
    r.path = path;
    r.name = name;
    r.blob = blob;
    return r;
  }

  void Encode(std::string* out) const {
    // out may already hold other records, so the offsets are counted from here.
    size_t start = out->size();
    // Room for the size and the hash, which are known after the fields have been added. Deleting
    // key "A" takes 24 + 5 + 4 + 4 = 37 bytes.
    Put32(out, 0);
    Put32(out, 0);
    out->push_back(static_cast<char>(op));
    out->push_back(static_cast<char>(flags));
    out->push_back(static_cast<char>(hive));
    out->push_back(0);
    Put32(out, static_cast<uint32_t>(time));
    Put32(out, static_cast<uint32_t>(time >> 32));
    Put32(out, type);
    for (std::string_view s : {path, name, blob}) {
      Put32(out, static_cast<uint32_t>(s.size()));
      out->append(s);
    }
    uint32_t size = static_cast<uint32_t>(out->size() - start);
    char* p = out->data() + start;
    // The hash covers everything after itself; the first eight bytes are outside it.
    uint32_t hash = Fnv(p + 8, size - 8);
    for (int i = 0; i < 4; ++i) {
      p[i] = static_cast<char>(size >> (8 * i));
      p[4 + i] = static_cast<char>(hash >> (8 * i));
    }
  }

  // Parses one record at p (avail bytes); returns its size, or 0 when it is not a whole, sound record.
  size_t Decode(const char* p, size_t avail) {
    // Even a record with three empty fields has three 4-byte lengths, so 36 bytes is the minimum.
    if (avail < kRecordHeader + 12) return 0;
    uint32_t size = Get32(p);
    // The size has to be checked before the hash, because the hash reads that many bytes. A record
    // cut off at the end of the buffer fails at size > avail.
    if (size < kRecordHeader + 12 || size > avail || size > kMaxRecord) return 0;
    if (Get32(p + 4) != Fnv(p + 8, size - 8)) return 0;
    op = static_cast<uint8_t>(p[8]);
    flags = static_cast<uint8_t>(p[9]);
    hive = static_cast<uint8_t>(p[10]);
    time = Get32(p + 12) | (static_cast<uint64_t>(Get32(p + 16)) << 32);
    type = Get32(p + 20);
    size_t at = kRecordHeader;
    std::string_view* fields[3] = {&path, &name, &blob};
    for (std::string_view* f : fields) {
      if (size - at < 4) return 0;
      uint32_t len = Get32(p + at);
      at += 4;
      // Compared with what is left rather than added to at, so a huge length cannot overflow; at
      // stays within size.
      if (len > size - at) return 0;
      *f = std::string_view(p + at, len);
      at += len;
    }
    // The fields must fill the record exactly. The check on hive lets Apply use it as an index
    // into m_roots.
    if (at != size || op < kBoot || op > kDeleteValue || hive >= kHiveCount) return 0;
    return size;
  }
};

// ---- opening ----

LONG Store::Open(const std::string& computer, bool create, std::shared_ptr<Store>* out) {
  std::shared_ptr<Store> store(new Store);
  store->m_strComputer = computer;
  std::string folder = MachineRoot() + "/registry/" + computer;
  struct stat st;
  // GetStore passes create for the machine's own name alone; another computer must already have a
  // folder here.
  if (!create && (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return ERROR_BAD_NETPATH;
  store->m_strFolder = MachineFolder(("registry/" + computer).c_str());
  LONG err = store->Init();
  if (err != ERROR_SUCCESS) return err;
  *out = std::move(store);
  return ERROR_SUCCESS;
}

// The checks matter for a store whose Init stopped halfway and for the tree-only store in
// SnapshotOf.
Store::~Store() {
  if (m_pControl) munmap(m_pControl, kControlSize);
  if (m_nControlFd >= 0) close(m_nControlFd);
  if (m_nJournalFd >= 0) close(m_nJournalFd);
}

LONG Store::Init() {
  for (int h = 0; h < kHiveCount; ++h) {
    m_roots[h] = std::make_shared<Node>();
    m_roots[h]->hive = static_cast<Hive>(h);
  }
  m_nFaultStep = FaultStep();
  m_strJournal = m_strFolder + "/journal";
  m_strBootFile = MachineRoot() + "/boot-id";
  m_strBoot = BootId();
  // Remembers inode, size and modification time of the boot file, so CheckBoot can usually settle
  // the matter with a single stat.
  struct stat st;
  if (stat(m_strBootFile.c_str(), &st) == 0)
    m_bootStamp[0] = st.st_ino, m_bootStamp[1] = static_cast<uint64_t>(st.st_size),
    m_bootStamp[2] = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + st.st_mtim.tv_nsec;

  std::string controlPath = m_strFolder + "/control";
  m_nControlFd = open(controlPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (m_nControlFd < 0) return ERROR_CANTOPEN;
  // Exclusive, so two processes starting together cannot both set up the control page.
  if (!Lock(LOCK_EX)) return ERROR_CANTOPEN;
  LONG err = ERROR_SUCCESS;
  // A new file is extended with zeros, so its magic does not match and Repair fills in the page.
  if (fstat(m_nControlFd, &st) != 0 || (st.st_size < static_cast<off_t>(kControlSize) &&
                                        ftruncate(m_nControlFd, kControlSize) != 0)) {
    err = ERROR_CANTOPEN;
  } else {
    // Shared mapping: length, epoch and change counter written by one process are seen by the
    // others.
    void* map = mmap(nullptr, kControlSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_nControlFd, 0);
    if (map == MAP_FAILED) {
      err = ERROR_CANTOPEN;
    } else {
      m_pControl = static_cast<Control*>(map);
      RemoveDeadCompactions();
      if (m_pControl->magic != kControlMagic || m_pControl->version != kControlVersion) {
        err = Repair();
        // Stored last, so the magic vouches for a page whose other fields are already set.
        if (err == ERROR_SUCCESS) __atomic_store_n(&m_pControl->magic, kControlMagic, __ATOMIC_RELEASE);
      }
    }
  }
  if (err == ERROR_SUCCESS) CatchUpLocked();
  Unlock();
  return err;
}

// Under the exclusive lock: takes the sound prefix of the journal in place as the committed
// state. Run when the control page is new or damaged, or describes another file than the one in
// place (a compaction died between its rename and its update of the page).
LONG Store::Repair() {
  int fd = open(m_strJournal.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return ERROR_CANTOPEN;
  struct stat st;
  std::string bytes;
  size_t valid = kJournalHeader;
  uint32_t epoch = 0;
  LONG err = ERROR_SUCCESS;
  if (fstat(fd, &st) == 0 && ReadAll(fd, 0, static_cast<size_t>(st.st_size), &bytes) && SoundHeader(bytes)) {
    epoch = Get32(bytes.data() + 12);
    // Stops at the first record that is cut off or damaged. With a 16-byte header and sound
    // records of 40 and 60 bytes, valid ends at 116 and the rest is truncated below.
    Record rec;
    while (size_t n = rec.Decode(bytes.data() + valid, bytes.size() - valid)) valid += n;
  } else {
    // There is no usable journal, so an empty one begins, under an epoch other than the page's so
    // that other processes reload.
    epoch = NextEpoch(m_pControl->epoch);
    if (!WriteAll(fd, 0, JournalHeader(epoch))) err = ERROR_CANTWRITE;
  }
  if (err == ERROR_SUCCESS && ftruncate(fd, static_cast<off_t>(valid)) != 0) err = ERROR_CANTWRITE;
  close(fd);
  if (err != ERROR_SUCCESS) return err;
  m_pControl->version = kControlVersion;
  m_pControl->length = static_cast<uint32_t>(valid);
  // All that survived counts as the base, so growth towards the next compaction is measured from
  // here.
  m_pControl->base = static_cast<uint32_t>(valid);
  m_pControl->epoch = epoch;
  __atomic_add_fetch(&m_pControl->changes, 1, __ATOMIC_RELEASE);
  return ERROR_SUCCESS;
}

// Removes the files of compactions whose process is gone ("journal.<pid>.tmp").
void Store::RemoveDeadCompactions() const {
  DIR* dir = opendir(m_strFolder.c_str());
  if (!dir) return;
  std::vector<std::string> dead;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    // Twelve characters are the prefix and the suffix alone, so a longer name has something in
    // between.
    if (name.size() <= 12 || name.substr(0, 8) != "journal." || name.substr(name.size() - 4) != ".tmp") continue;
    std::string_view rest = name.substr(8);
    // Ends at the next dot, so "journal.123.tmp" and "journal.123.now.tmp" both give 123.
    std::string pid(rest.substr(0, rest.find('.')));
    // At most nine digits, so the number fits a pid_t and stol cannot throw.
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    // Signal 0 sends nothing and just tests for the process. ESRCH alone proves it is gone; EPERM
    // means it runs under another user, and its file stays.
    if (kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) dead.emplace_back(name);
  }
  closedir(dir);
  for (const std::string& name : dead) unlink((m_strFolder + "/" + name).c_str());
}

bool Store::Lock(int how) {
  while (flock(m_nControlFd, how) != 0) {
    if (errno != EINTR) return false;
  }
  // CatchUpLocked reads this flag to know whether it may change the control page.
  m_bLockedExclusive = how == LOCK_EX;
  return true;
}

void Store::Unlock() {
  m_bLockedExclusive = false;
  flock(m_nControlFd, LOCK_UN);
}

void Store::Fault(int step) const {
  // SIGKILL cannot be caught, so no destructor or cleanup runs, just as in a real crash at this
  // step.
  if (m_nFaultStep == step) kill(getpid(), SIGKILL);
}

// ---- catching up ----

void Store::CatchUp() {
  // A shared lock is enough for replaying and lets processes read side by side. When the page
  // needs mending, the lock is dropped and taken exclusively, and the check runs afresh because
  // another process may have mended it in between.
  if (!Lock(LOCK_SH)) return;
  bool repair = !CatchUpLocked();
  Unlock();
  if (repair && Lock(LOCK_EX)) {
    CatchUpLocked();
    Unlock();
  }
}

bool Store::CatchUpLocked() {
  struct stat st;
  // After a rename the open descriptor still refers to the old file, so the file now at the path
  // is compared with the one being read.
  bool moved = m_nJournalFd < 0 || stat(m_strJournal.c_str(), &st) != 0 || FileId(st) != m_uJournalId;
  if (moved) {
    // Another file is in place: take it when the control page describes it, else mend the page.
    int fd = open(m_strJournal.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    std::string header;
    // The page is believed when the header is sound, its epoch matches and the length lies inside
    // the file. A process killed between the rename and the epoch's update fails this test.
    bool described = fd >= 0 && fstat(fd, &st) == 0 && ReadAll(fd, 0, kJournalHeader, &header) &&
                     SoundHeader(header) && Get32(header.data() + 12) == m_pControl->epoch &&
                     m_pControl->length >= kJournalHeader && m_pControl->length <= static_cast<uint64_t>(st.st_size);
    if (!described) {
      if (fd >= 0) close(fd);
      // Repair writes the page, so under a shared lock the caller is told to come back with the
      // exclusive one.
      if (!m_bLockedExclusive || Repair() != ERROR_SUCCESS) return false;
      fd = open(m_strJournal.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        return false;
      }
    }
    // Reload takes over the descriptor and closes the previous one.
    Reload(fd, FileId(st));
  } else if (m_pControl->epoch != m_uEpoch || m_pControl->length < m_uOffset) {
    // Same file, but the page names another epoch or a length below what was already replayed, so
    // the tree cannot be extended and is built again.
    Reload(m_nJournalFd, m_uJournalId);
  } else if (m_pControl->length > m_uOffset) {
    std::string bytes;
    ReadAll(m_nJournalFd, m_uOffset, m_pControl->length - m_uOffset, &bytes);
    // Advances by whole sound records alone, so a damaged tail leaves the offset short of the
    // page's length.
    m_uOffset += static_cast<uint32_t>(Replay(bytes, 0));
  }
  if (m_uOffset < m_pControl->length && m_bLockedExclusive) {
    // An unsound tail (a writer died half-way): the next record overwrites it.
    m_pControl->length = m_uOffset;
    m_pControl->changes++;
  }
  m_uChangesSeen = m_pControl->changes;
  return true;
}

// Rebuilds the tree from the journal open on fd (which the store now keeps).
void Store::Reload(int fd, uint64_t id) {
  struct Rebind {
    std::shared_ptr<KeyHandle> handle;
    Hive hive;
    std::string path;
  };
  std::vector<Rebind> rebinds;
  std::vector<std::weak_ptr<KeyHandle>> alive;
  for (auto& weak : m_handles) {
    std::shared_ptr<KeyHandle> h = weak.lock();
    if (!h) continue;
    alive.push_back(weak);
    Node* n = h->node.get();
    // Paths must be taken before the nodes are detached. Hive roots have no parent and are
    // skipped: their Node objects are reused, so handles to them stay good.
    if (n && !n->deleted && n->parent) rebinds.push_back({h, n->hive, FullPath(n)});
  }
  m_handles.swap(alive);
  for (auto& root : m_roots) {
    for (auto& child : root->children) MarkDeleted(child.get());
    root->children.clear();
    root->values.clear();
    root->valueIndex.clear();
  }
  // The replay below sets the marker again from the journal's own boot records.
  m_strJournalBoot.clear();
  // BeginWrite compares this counter to learn that its node pointer has been replaced.
  ++m_uReloads;

  if (m_nJournalFd >= 0 && m_nJournalFd != fd) close(m_nJournalFd);
  m_nJournalFd = fd;
  m_uJournalId = id;
  m_uEpoch = m_pControl->epoch;
  m_uOffset = kJournalHeader;
  std::string bytes;
  uint32_t length = m_pControl->length;
  if (length >= kJournalHeader && ReadAll(m_nJournalFd, 0, length, &bytes) && SoundHeader(bytes))
    m_uOffset = static_cast<uint32_t>(kJournalHeader + Replay(bytes, kJournalHeader));
  // Handles move to the new node at the same path. If the key no longer exists, the handle keeps
  // its old node, which is marked deleted.
  for (Rebind& r : rebinds) {
    std::shared_ptr<Node> node = Walk(r.hive, r.path, false, nullptr);
    if (node) r.handle->node = node;
  }
}

// Returns the bytes consumed, ending at the first unsound record; a result short of the input
// tells the caller there is a bad tail.
size_t Store::Replay(const std::string& bytes, size_t from) {
  size_t at = from;
  Record rec;
  while (size_t n = rec.Decode(bytes.data() + at, bytes.size() - at)) {
    Apply(rec);
    at += n;
  }
  return at - from;
}

void Store::NoteBoot(const std::string& boot) {
  m_strJournalBoot = boot;
  // A marker that differs is either from an earlier boot or a sign that the cached id is out of
  // date. The id is read again to decide, and volatile keys go just when it really changed.
  if (boot == m_strBoot) return;
  std::string now = BootId();
  if (now != m_strBoot) {
    m_strBoot = now;
    for (auto& root : m_roots) DropVolatile(root.get());
  }
}

void Store::CheckBoot() {
  struct stat st;
  uint64_t stamp[3] = {0, 0, 0};
  if (stat(m_strBootFile.c_str(), &st) == 0)
    stamp[0] = st.st_ino, stamp[1] = static_cast<uint64_t>(st.st_size),
    stamp[2] = static_cast<uint64_t>(st.st_mtim.tv_sec) * 1000000000ull + st.st_mtim.tv_nsec;
  // The file is unchanged, so the cached boot id still holds and need not be read again.
  if (memcmp(stamp, m_bootStamp, sizeof stamp) == 0) return;
  memcpy(m_bootStamp, stamp, sizeof stamp);
  std::string now = BootId();
  if (now != m_strBoot) {
    m_strBoot = now;
    for (auto& root : m_roots) DropVolatile(root.get());
  }
}

// A volatile child goes with its whole subtree, since CreateKey allows nothing but volatile keys
// below it. The recursion then enters the remaining children.
void Store::DropVolatile(Node* node) {
  auto& kids = node->children;
  for (auto& child : kids)
    if (child->isVolatile) MarkDeleted(child.get());
  kids.erase(std::remove_if(kids.begin(), kids.end(), [](const std::shared_ptr<Node>& c) { return c->deleted; }),
             kids.end());
  for (auto& child : kids) DropVolatile(child.get());
}

std::shared_ptr<Node> Store::Walk(Hive hive, std::string_view path, bool create, const Record* rec) {
  std::shared_ptr<Node> node = m_roots[hive];
  size_t start = 0, depth = 0;
  bool created = false;
  while (start < path.size()) {
    // Bounds the depth of the tree, and with it the recursion in MarkDeleted, SnapshotNode and
    // DropVolatile.
    if (++depth > kMaxDepth) return nullptr;
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    auto& kids = node->children;
    auto it = std::lower_bound(kids.begin(), kids.end(), name, LessFold);
    if (it != kids.end() && FoldEqual((*it)->name, name)) {
      node = *it;
      continue;
    }
    if (!create) return nullptr;
    auto child = std::make_shared<Node>();
    child->name = std::string(name);
    child->parent = node.get();
    child->hive = hive;
    // rec is read just when keys are created, so callers that pass create as false may pass null.
    child->isVolatile = (rec->flags & kVolatileRecord) != 0;
    child->written = rec->time;
    // it is the lower bound for the name, so inserting here keeps the children sorted.
    kids.insert(it, child);
    node->written = rec->time;
    node = child;
    created = true;
  }
  // The class belongs to the last key created. Creating A\B\C where A exists gives C the class and
  // B none; a key that already exists keeps its own.
  if (created) node->klass = std::string(rec->blob);
  return node;
}

void Store::Apply(const Record& rec) {
  if (rec.op == kBoot) {
    NoteBoot(std::string(rec.blob));
    return;
  }
  if ((rec.flags & kVolatileRecord) && m_strJournalBoot != m_strBoot) return;  // a volatile key of another boot
  Hive hive = static_cast<Hive>(rec.hive);
  // Creation alone may add keys. A value or delete record whose key is missing finds no node and
  // is skipped.
  std::shared_ptr<Node> node = Walk(hive, rec.path, rec.op == kCreate, &rec);
  if (!node) return;
  switch (rec.op) {
    case kDeleteKey: {
      Node* parent = node->parent;
      if (!parent) return;  // a hive itself stays
      auto& kids = parent->children;
      // The local shared pointer keeps the node alive for MarkDeleted after its parent has let go
      // of it.
      kids.erase(std::remove(kids.begin(), kids.end(), node), kids.end());
      parent->written = rec.time;
      MarkDeleted(node.get());
      break;
    }
    case kSetValue: {
      auto it = node->valueIndex.find(rec.name);
      Value* v;
      if (it != node->valueIndex.end()) {
        v = node->values[it->second].get();
      } else {
        node->values.push_back(std::make_unique<Value>());
        v = node->values.back().get();
        v->name = std::string(rec.name);
        node->valueIndex.emplace(v->name, node->values.size() - 1);
      }
      // An existing value keeps its position and the spelling of its name; type, data and the
      // key's time change.
      v->type = rec.type;
      v->data.assign(rec.blob);
      node->written = rec.time;
      break;
    }
    case kDeleteValue: {
      auto it = node->valueIndex.find(rec.name);
      if (it == node->valueIndex.end()) return;
      node->values.erase(node->values.begin() + static_cast<ptrdiff_t>(it->second));
      // Every value behind the erased one moved down by one, so the positions are indexed anew.
      node->valueIndex.clear();
      for (size_t i = 0; i < node->values.size(); ++i) node->valueIndex.emplace(node->values[i]->name, i);
      node->written = rec.time;
      break;
    }
    default:
      break;
  }
}

std::string Store::FullPath(const Node* node) const {
  std::vector<const Node*> chain;
  // Stops before the hive root, so the path is relative to the hive and empty for the root itself.
  for (const Node* n = node; n && n->parent; n = n->parent) chain.push_back(n);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '\\';
    path += (*it)->name;
  }
  return path;
}

// ---- writing ----

LONG Store::Commit(const std::string& bytes) {
  uint32_t at = m_pControl->length;
  // Lengths and offsets in the control page have 32 bits, so the journal must not grow past them.
  if (static_cast<uint64_t>(at) + bytes.size() > 0xFFFFFFF0ull) return ERROR_CANTWRITE;
  // Written before the length is advanced. If the process dies here, the bytes lie beyond the
  // committed length and the next record overwrites them.
  if (m_nJournalFd < 0 || !WriteAll(m_nJournalFd, at, bytes)) return ERROR_CANTWRITE;
  // The writer's own tree changes through the same replay that other processes run, so all of them
  // reach the same state.
  Replay(bytes, 0);
  m_pControl->length = at + static_cast<uint32_t>(bytes.size());
  __atomic_add_fetch(&m_pControl->changes, 1, __ATOMIC_RELEASE);
  m_uOffset = m_pControl->length;
  m_uChangesSeen = m_pControl->changes;
  uint32_t base = m_pControl->base;
  // Growth is measured against the last snapshot. With a base of 100 KiB the worker starts beyond
  // 100 KiB of new records and CompactNow steps in beyond 400 KiB; with a tiny base the limits are
  // 64 and 256 KiB.
  uint32_t due = std::max(kCompactMin, base);
  if (m_uOffset - base > 4 * static_cast<uint64_t>(due))
    CompactNow();
  else if (m_uOffset - base > due)
    StartCompaction();
  return ERROR_SUCCESS;
}

// A key's own record comes before those of its subkeys, so replay creates each key with its own
// class and volatility. The hive root needs no create record, just its values.
void Store::SnapshotNode(const Node* node, std::string* out) const {
  std::string path = FullPath(node);
  if (node->parent)
    Record::Of(kCreate, node->hive, node->isVolatile, node->written, path, {}, 0, node->klass).Encode(out);
  for (const auto& v : node->values)
    Record::Of(kSetValue, node->hive, node->isVolatile, node->written, path, v->name, v->type, v->data).Encode(out);
  for (const auto& child : node->children) SnapshotNode(child.get(), out);
}

// Compaction rewrites the journal as a snapshot, off the writers' path: a thread of this
// process replays the journal's committed prefix into a tree of its own and writes that tree
// to a file of its own, durable, while writers go on appending. Only the switch takes the
// locks: the records appended meanwhile are copied after the snapshot, the file is made
// durable and renamed into place, and the control page names it last (length, then epoch,
// then the change counter). A process killed at any step leaves either the old file, or the
// new one with a page that does not name it, which the next process to lock the store mends
// (Repair).
void Store::StartCompaction() {
  pid_t me = getpid();
  // Holds a pid rather than a flag: a forked child inherits the value but not the thread, and must
  // not wait for it.
  if (m_compactor.load() == me) return;  // one at a time in this process
  // A descriptor of its own lets the worker read the old file even if m_nJournalFd is replaced and
  // closed meanwhile.
  int fd = fcntl(m_nJournalFd, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return;
  // Set before the job is queued, because the worker clears it when done and could finish before a
  // later assignment.
  m_compactor = me;
  if (!Post(shared_from_this(), Job{fd, m_pControl->length, m_uEpoch, m_uJournalId, m_strBoot})) {
    close(fd);
    m_compactor = 0;
  }
}

// One thread per process runs the compactions, started with the first (again in a forked
// child, which has no thread of its parent's).
bool Store::Post(std::shared_ptr<Store> store, Job job) {
  struct Worker {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::pair<std::shared_ptr<Store>, Job>> jobs;
    pid_t process = 0;
  };
  // Allocated and not freed, since the detached thread may still use it while the process exits.
  static Worker* worker = new Worker;
  std::lock_guard<std::mutex> guard(worker->lock);
  if (worker->process != getpid()) {
    // Jobs copied from the parent by a fork are the parent's work and are dropped in the child.
    worker->jobs.clear();
    try {
      std::thread([] {
        std::unique_lock<std::mutex> lock(worker->lock);
        for (;;) {
          worker->wake.wait(lock, [] { return !worker->jobs.empty(); });
          auto [next, work] = std::move(worker->jobs.front());
          worker->jobs.pop_front();
          // Released during the work, so that writers can queue jobs without waiting for a
          // compaction.
          lock.unlock();
          next->CompactInBackground(work);
          // Drops the store before waiting again; otherwise the idle thread would keep it alive.
          next.reset();
          lock.lock();
        }
      }).detach();
    } catch (const std::exception&) {
      return false;
    }
    // Recorded once the thread has started, so a failed start is tried again with the next job.
    worker->process = getpid();
  }
  worker->jobs.emplace_back(std::move(store), std::move(job));
  worker->wake.notify_one();
  return true;
}

std::string Store::SnapshotOf(const Job& job) const {
  std::string bytes;
  // Appends leave the first upTo bytes as they are, so they can be read without a lock. The job's
  // descriptor is closed here whether or not this works, and an empty string reports failure.
  bool read = ReadAll(job.fd, 0, job.upTo, &bytes) && SoundHeader(bytes);
  close(job.fd);
  if (!read) return std::string();
  // A private tree without files, so the live one can change while this is built.
  Store shadow;
  for (int h = 0; h < kHiveCount; ++h) {
    shadow.m_roots[h] = std::make_shared<Node>();
    shadow.m_roots[h]->hive = static_cast<Hive>(h);
  }
  // Replay keeps volatile keys whose marker matches this id, which is why the job carries it.
  shadow.m_strBoot = job.boot;
  shadow.Replay(bytes, kJournalHeader);
  std::string snapshot = JournalHeader(0);  // the epoch is set at the switch
  // The snapshot's volatile keys are of this boot.
  Record::Of(kBoot, kMachine, false, Now(), {}, {}, 0, job.boot).Encode(&snapshot);
  for (const auto& root : shadow.m_roots) shadow.SnapshotNode(root.get(), &snapshot);
  return snapshot;
}

void Store::CompactInBackground(const Job& job) {
  std::string snapshot = SnapshotOf(job);
  std::string tmp = m_strFolder + "/journal." + std::to_string(getpid()) + ".tmp";
  int fd = WriteSnapshot(snapshot, tmp);
  int retired = -1;
  bool ok = false;
  if (fd >= 0) {
    // The slow part, building and syncing the snapshot, is over; the locks are held for the switch
    // alone.
    std::lock_guard<std::mutex> guard(plat::reg::Lock());
    if (!m_bDead && Lock(LOCK_EX)) {
      ok = SwitchTo(job, fd, tmp, snapshot.size(), &retired);
      Unlock();
    }
  }
  FinishCompaction(ok, fd, retired, tmp);
  // Cleared last, after the temporary file has been dealt with, since the next compaction uses the
  // same name.
  m_compactor = 0;
}

// On the writer's path, under both locks: when writers outrun the worker, the journal is
// compacted from this process's tree at once (the worker's switch then finds it done).
void Store::CompactNow() {
  std::string snapshot = JournalHeader(0);
  Record::Of(kBoot, kMachine, false, Now(), {}, {}, 0, m_strBoot).Encode(&snapshot);
  for (const auto& root : m_roots) SnapshotNode(root.get(), &snapshot);
  // Not the worker's file name: the worker may be writing its own snapshot under the same pid.
  std::string tmp = m_strFolder + "/journal." + std::to_string(getpid()) + ".now.tmp";
  int fd = WriteSnapshot(snapshot, tmp);
  int retired = -1;
  // The snapshot comes from the live tree, which already holds everything up to m_uOffset, so the
  // tail is empty unless the switch finds more.
  Job job{-1, m_uOffset, m_uEpoch, m_uJournalId, m_strBoot};
  bool ok = fd >= 0 && SwitchTo(job, fd, tmp, snapshot.size(), &retired);
  FinishCompaction(ok, fd, retired, tmp);
}

// The snapshot written to tmp and made durable; its descriptor, or -1.
int Store::WriteSnapshot(const std::string& snapshot, const std::string& tmp) const {
  // An empty snapshot means the journal could not be read, and no file is made.
  int fd = snapshot.empty() ? -1 : open(tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool ok = fd >= 0 && WriteAll(fd, 0, snapshot);
  Fault(kCompactWritten);
  // The content must be on disk before the rename; otherwise a power failure could leave the
  // journal's name on a file without its data.
  ok = ok && fdatasync(fd) == 0;
  Fault(kCompactDurable);
  if (!ok && fd >= 0) {
    close(fd);
    unlink(tmp.c_str());
    fd = -1;
  }
  return fd;
}

// Outside the switch: the old file closed, the rename made durable, or the new file dropped.
void Store::FinishCompaction(bool switched, int fd, int retired, const std::string& tmp) const {
  if (retired >= 0) close(retired);
  if (switched) {
    int folder = open(m_strFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
      // Syncing the folder is what makes the rename itself survive a power failure.
      fsync(folder);
      close(folder);
    }
    Fault(kCompactFolderSynced);
  } else if (fd >= 0) {
    close(fd);
    unlink(tmp.c_str());
  }
}

// Under both locks: appends what was committed since the snapshot's prefix and puts the file
// in place. False (nothing changed) when another process compacted meanwhile.
bool Store::SwitchTo(const Job& job, int fd, const std::string& tmp, size_t snapshotSize, int* retired) {
  CatchUpLocked();
  // Another compaction shows as a different epoch or file, and an offset below upTo means the
  // journal was cut. In each case the snapshot no longer fits.
  if (m_uEpoch != job.epoch || m_uJournalId != job.id || m_uOffset < job.upTo) return false;
  std::string tail;
  // Records committed since the snapshot was started. With upTo at 100000, the journal at 100500
  // and a snapshot of 3000 bytes, the tail is 500, the new length 3500 and the base 3000.
  if (!ReadAll(m_nJournalFd, job.upTo, m_uOffset - job.upTo, &tail)) return false;
  uint64_t total = snapshotSize + tail.size();
  if (total > 0xFFFFFFF0ull) return false;
  uint32_t epoch = NextEpoch(m_pControl->epoch);
  // Replaces the placeholder header, whose epoch was 0.
  std::string header = JournalHeader(epoch);
  struct stat st;
  // The snapshot is durable already; the tail is no more durable here than it was in the old
  // file (a damaged tail is cut at the last sound record, as after any crash).
  if (!WriteAll(fd, 0, header) || !WriteAll(fd, snapshotSize, tail) || fstat(fd, &st) != 0 ||
      rename(tmp.c_str(), m_strJournal.c_str()) != 0)
    return false;
  Fault(kCompactRenamed);
  // The last boot marker of the new file: the snapshot's, unless the tail has one.
  std::string lastBoot = job.boot;
  Record rec;
  for (size_t at = 0; size_t n = rec.Decode(tail.data() + at, tail.size() - at); at += n)
    if (rec.op == kBoot) lastBoot.assign(rec.blob);
  *retired = m_nJournalFd;  // closing the old file frees its blocks: done outside the locks
  m_nJournalFd = fd;
  m_uJournalId = FileId(st);
  // Length before epoch: a process killed in between leaves the page with the old epoch, which
  // does not match the new header, so the page gets mended instead of believed.
  m_pControl->length = static_cast<uint32_t>(total);
  // The tail is left out and counts as growth already made towards the next compaction.
  m_pControl->base = static_cast<uint32_t>(snapshotSize);
  Fault(kCompactLengthSet);
  __atomic_store_n(&m_pControl->epoch, epoch, __ATOMIC_RELEASE);
  Fault(kCompactEpochSet);
  __atomic_add_fetch(&m_pControl->changes, 1, __ATOMIC_RELEASE);
  // The tree already holds all that is in the new file, so taking over its epoch and offset avoids
  // a Reload and keeps every node pointer valid.
  m_uEpoch = epoch;
  m_uOffset = static_cast<uint32_t>(total);
  m_uChangesSeen = m_pControl->changes;
  m_strJournalBoot = lastBoot;
  Fault(kCompactPublished);
  return true;
}

std::shared_ptr<Node> Store::Find(Node* base, const Path& path) const {
  if (base->deleted) return nullptr;
  Node* node = base;
  Node* parent = nullptr;
  std::string_view last;
  for (std::string_view name : path) {
    parent = node;
    node = node->FindChild(name);
    if (!node) return nullptr;
    last = name;
  }
  if (!parent) {
    // The base itself: hand out the shared pointer that owns it.
    if (!base->parent) return m_roots[base->hive];
    // A node has no shared pointer to itself, so the one owning it is looked up among its parent's
    // children.
    Node* up = base->parent;
    auto it = std::lower_bound(up->children.begin(), up->children.end(), base->name, LessFold);
    return it != up->children.end() && it->get() == base ? *it : nullptr;
  }
  // FindChild has just found this name, so the lower bound is that child.
  auto it = std::lower_bound(parent->children.begin(), parent->children.end(), last, LessFold);
  return *it;
}

// On success it returns with the exclusive lock held, and the caller must call Unlock. On failure
// no lock is left. *node may be replaced, and *path receives the key's path within its hive.
LONG Store::BeginWrite(Node** node, std::string* path) {
  if (!Lock(LOCK_EX)) return ERROR_CANTWRITE;
  // A reload (another process compacted the journal) replaces every node: find ours again.
  Hive hive = (*node)->hive;
  bool wasLive = !(*node)->deleted;
  *path = wasLive ? FullPath(*node) : std::string();
  uint32_t reloads = m_uReloads;
  CatchUpLocked();
  if (reloads != m_uReloads && wasLive) {
    std::shared_ptr<Node> again = Walk(hive, *path, false, nullptr);
    if (again) *node = again.get();
  }
  // Tested after catching up, so a deletion made by another process is noticed as well.
  if ((*node)->deleted) {
    Unlock();
    return ERROR_KEY_DELETED;
  }
  return ERROR_SUCCESS;
}

// Commits one record of a key, after the boot marker its volatile records need.
LONG Store::Write(const Record& rec) {
  // Marker and record go out in one Commit, so the length never covers a marker without its
  // record.
  std::string bytes;
  if ((rec.flags & kVolatileRecord) && m_strJournalBoot != m_strBoot)
    Record::Of(kBoot, kMachine, false, Now(), {}, {}, 0, m_strBoot).Encode(&bytes);
  rec.Encode(&bytes);
  return Commit(bytes);
}

LONG Store::CreateKey(Node* base, const Path& path, bool isVolatile, std::string_view klass,
                      std::shared_ptr<Node>* out, DWORD* disposition) {
  std::string full;
  LONG err = BeginWrite(&base, &full);
  if (err != ERROR_SUCCESS) return err;
  // Find how far the key exists; what is missing is created, volatile only below volatile.
  Node* node = base;
  size_t found = 0;
  while (found < path.size()) {
    Node* next = node->FindChild(path[found]);
    if (!next) break;
    node = next;
    ++found;
  }
  // Counts from the hive root: a base two levels down and a path of three parts make a depth of 5.
  size_t depth = path.size();
  for (const Node* n = base; n->parent; n = n->parent) ++depth;
  if (found == path.size()) {
    *disposition = REG_OPENED_EXISTING_KEY;
  } else if (depth > kMaxDepth) {
    err = ERROR_INVALID_PARAMETER;
  } else if (node->isVolatile && !isVolatile) {
    err = ERROR_CHILD_MUST_BE_VOLATILE;
  } else {
    // The record names the full path from the hive, and Walk creates all the missing levels from
    // this single record.
    for (std::string_view name : path) {
      if (!full.empty()) full += '\\';
      full += name;
    }
    err = Write(Record::Of(kCreate, base->hive, isVolatile, Now(), full, {}, 0, klass));
    *disposition = REG_CREATED_NEW_KEY;
  }
  if (err == ERROR_SUCCESS) {
    *out = Find(base, path);
    if (!*out) err = ERROR_KEY_DELETED;
  }
  Unlock();
  return err;
}

LONG Store::SetValue(Node* key, std::string_view name, DWORD type, std::string_view data) {
  // These limits keep the encoded record below kMaxRecord, which Decode enforces.
  if (data.size() > kMaxData || name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  std::string path;
  LONG err = BeginWrite(&key, &path);
  if (err != ERROR_SUCCESS) return err;
  err = Write(Record::Of(kSetValue, key->hive, key->isVolatile, Now(), path, name, type, data));
  Unlock();
  return err;
}

LONG Store::DeleteValue(Node* key, std::string_view name) {
  std::string path;
  LONG err = BeginWrite(&key, &path);
  if (err != ERROR_SUCCESS) return err;
  err = ERROR_FILE_NOT_FOUND;
  // Nothing is written for a value that does not exist, so a useless call does not lengthen the
  // journal.
  if (key->FindValue(name)) err = Write(Record::Of(kDeleteValue, key->hive, key->isVolatile, Now(), path, name));
  Unlock();
  return err;
}

LONG Store::DeleteKey(Node* key) {
  // A root has no parent, but neither has a deleted node; the latter goes on to BeginWrite and
  // gets ERROR_KEY_DELETED.
  if (!key->parent && !key->deleted) return ERROR_ACCESS_DENIED;
  std::string path;
  LONG err = BeginWrite(&key, &path);
  if (err != ERROR_SUCCESS) return err;
  // One record removes the whole subtree, as Apply detaches the node with everything below it.
  err = Write(Record::Of(kDeleteKey, key->hive, key->isVolatile, Now(), path));
  Unlock();
  return err;
}

LONG Store::Flush() {
  // Commit leaves its bytes in the system's cache, where they survive the process but not a power
  // failure. This forces them to disk.
  if (m_nJournalFd >= 0 && fdatasync(m_nJournalFd) != 0) return ERROR_CANTWRITE;
  return ERROR_SUCCESS;
}

void Store::Track(const std::shared_ptr<KeyHandle>& handle) {
  // Handles are held weakly. Expired ones are swept out when the list reaches a multiple of 64, so
  // most calls merely append.
  if (m_handles.size() >= 64 && m_handles.size() % 64 == 0)
    m_handles.erase(std::remove_if(m_handles.begin(), m_handles.end(),
                                   [](const std::weak_ptr<KeyHandle>& w) { return w.expired(); }),
                    m_handles.end());
  m_handles.push_back(handle);
}

// ---- the stores of the machine ----

namespace {

struct Stores {
  std::map<std::string, std::shared_ptr<Store>> byName;
  std::shared_ptr<Store> local;
};

Stores& TheStores() {
  // Allocated and not destroyed, so it can still be used while other static objects are torn down
  // at exit.
  static Stores* stores = new Stores;
  return *stores;
}

void ForgetStores() {
  // Taking the mutex first keeps a background switch from running while the stores are dropped.
  std::lock_guard<std::mutex> guard(Lock());
  Stores& s = TheStores();
  for (auto& entry : s.byName) entry.second->Kill();
  s.byName.clear();
  s.local.reset();
}

bool ValidComputerName(const std::string& name) {
  // The name becomes a folder name, so "." and ".." are refused, as is a slash by the list below.
  if (name.empty() || name.size() > 63 || name == "." || name == "..") return false;
  for (char c : name)
    if (!isalnum(static_cast<unsigned char>(c)) && !strchr("-_.$!#%&'(){}~^@", c)) return false;
  return true;
}

}  // namespace

std::mutex& Lock() {
  static std::mutex* lock = [] {
    // Registered inside the initialiser, so the hook is added once, on the first use of the mutex.
    AddMachineResetHook(&ForgetStores);
    return new std::mutex;
  }();
  return *lock;
}

LONG GetStore(const std::string& computer, std::shared_ptr<Store>* out) {
  // The map is not guarded here, so the caller must hold Lock().
  Stores& s = TheStores();
  if (computer.empty() && s.local) {
    *out = s.local;
    return ERROR_SUCCESS;
  }
  const std::string& self = ComputerName();
  std::string name = computer.empty() ? self : computer;
  // Upper case makes "box1" and "BOX1" share one store and one folder.
  for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  if (!ValidComputerName(name)) return ERROR_BAD_NETPATH;
  auto it = s.byName.find(name);
  if (it != s.byName.end()) {
    *out = it->second;
    return ERROR_SUCCESS;
  }
  std::shared_ptr<Store> store;
  LONG err = Store::Open(name, name == self, &store);
  if (err != ERROR_SUCCESS) return err;
  // Remembered after a successful open alone, so a failed one is tried again on the next call.
  s.byName[name] = store;
  if (name == self) s.local = store;
  *out = store;
  return ERROR_SUCCESS;
}

}  // namespace plat::reg
