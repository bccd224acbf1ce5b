// The registry store of one computer: the tree in memory, kept in step with a journal file
// that every process of the machine appends to.
//
// Files, in <root>/registry/<COMPUTER>/:
//   control  one page, mapped by every process: a change counter, the journal's epoch and its
//            committed length. flock on it serialises writers (exclusive) and readers catching
//            up (shared). A reader whose counter matches has nothing to do: no system call.
//   journal  a header, then records (create key, delete key, set value, delete value, boot
//            marker). A writer appends one record and bumps the counter; others replay the new
//            records. When the journal has grown well past its last snapshot, the writer
//            rewrites it as a snapshot of the tree, renames it into place and bumps the epoch.
//            Its header names its epoch: a file in place that the control page does not
//            describe (a compaction died after its rename) is taken up by the next locker.
// Records of volatile keys follow a boot marker; those of a marker other than the current boot
// id are skipped, so volatile keys vanish at a restart while persistent ones (which never
// depend on volatile ones) stay.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plat/handles.h"
#include "plat/registry.h"
#include "plat/winerror.h"

namespace plat::reg {

// What the store keeps at most: key levels below a hive, a value name's characters, a value's bytes.
constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxValueName = 16383;
constexpr size_t kMaxData = (64u << 20) - 4096;

// The two hives every computer has; HKEY_CLASSES_ROOT and HKEY_CURRENT_USER live inside them.
enum Hive : uint8_t { kMachine = 0, kUsers = 1, kHiveCount = 2 };

// Case-insensitive (ASCII) comparison and hashing of key and value names.
int FoldCompare(std::string_view a, std::string_view b);
bool FoldEqual(std::string_view a, std::string_view b);
struct FoldHash {
  size_t operator()(std::string_view s) const;
};
struct FoldEq {
  bool operator()(std::string_view a, std::string_view b) const { return FoldEqual(a, b); }
};

struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::string data;
};

struct Node {
  std::string name;
  std::string klass;
  Node* parent = nullptr;  // valid while the node is not deleted
  Hive hive = kMachine;
  bool isVolatile = false;
  bool deleted = false;
  uint64_t written = 0;  // FILETIME ticks
  std::vector<std::shared_ptr<Node>> children;  // sorted by FoldCompare of the name
  std::vector<std::unique_ptr<Value>> values;   // in the order first set
  std::unordered_map<std::string_view, size_t, FoldHash, FoldEq> valueIndex;

  Node* FindChild(std::string_view name) const;
  const Value* FindValue(std::string_view name) const;
};

class Store;

// An open key: what an HKEY from RegOpenKeyEx, RegCreateKeyEx or RegConnectRegistry names.
struct KeyHandle : KernelObject {
  ObjectKind Kind() const override { return ObjectKind::Other; }
  std::shared_ptr<Store> store;
  std::shared_ptr<Node> node;
  DWORD access = 0;
};

// A key path below a hive, split at backslashes.
using Path = std::vector<std::string_view>;

class Store : public std::enable_shared_from_this<Store> {
 public:
  // Every call below runs under the registry's process-wide lock (Lock()).
  static LONG Open(const std::string& computer, bool create, std::shared_ptr<Store>* out);
  ~Store();

  const std::string& Computer() const { return m_strComputer; }
  bool Dead() const { return m_bDead; }
  void Kill() { m_bDead = true; }
  const std::shared_ptr<Node>& HiveRoot(Hive hive) const { return m_roots[hive]; }

  // Catches up with other processes' writes when the control page says there are any.
  void Sync() {
    if (__atomic_load_n(&m_pControl->changes, __ATOMIC_ACQUIRE) != m_uChangesSeen) CatchUp();
  }
  // Drops volatile keys when the machine has restarted since this store last looked.
  void CheckBoot();

  std::shared_ptr<Node> Find(Node* base, const Path& path) const;
  LONG CreateKey(Node* base, const Path& path, bool isVolatile, std::string_view klass,
                 std::shared_ptr<Node>* out, DWORD* disposition);
  LONG SetValue(Node* key, std::string_view name, DWORD type, std::string_view data);
  LONG DeleteValue(Node* key, std::string_view name);
  LONG DeleteKey(Node* key);
  LONG Flush();

  void Track(const std::shared_ptr<KeyHandle>& handle);

 private:
  struct Control {
    uint32_t magic;
    uint32_t version;
    uint32_t changes;  // bumped by every commit
    uint32_t epoch;    // bumped when the journal file is replaced
    uint32_t length;   // committed bytes of the journal
    uint32_t base;     // length of the last snapshot
  };
  struct Record;

  Store() = default;
  LONG Init();
  LONG Repair();
  bool Lock(int how);
  void Unlock();
  void Fault(int step) const;
  // Takes the exclusive lock and catches up; *path is the key's path.
  LONG BeginWrite(Node** node, std::string* path);
  LONG Write(const Record& rec);
  void CatchUp();
  // Under a shared or exclusive file lock; false when the control page needs mending, which
  // only the exclusive lock may do.
  bool CatchUpLocked();
  void Reload(int fd, uint64_t id);
  size_t Replay(const std::string& bytes, size_t from);
  void Apply(const Record& rec);
  LONG Append(const std::string& bytes);
  LONG Commit(const std::string& bytes);
  // What a background compaction starts from: a descriptor of the journal, its committed
  // length, epoch and identity then, and the boot.
  struct Job {
    int fd;
    uint32_t upTo;
    uint32_t epoch;
    uint64_t id;
    std::string boot;
  };
  void StartCompaction();
  static bool Post(std::shared_ptr<Store> store, Job job);
  std::string SnapshotOf(const Job& job) const;
  void CompactInBackground(const Job& job);
  void CompactNow();
  int WriteSnapshot(const std::string& snapshot, const std::string& tmp) const;
  void FinishCompaction(bool switched, int fd, int retired, const std::string& tmp) const;
  bool SwitchTo(const Job& job, int fd, const std::string& tmp, size_t snapshotSize, int* retired);
  void RemoveDeadCompactions() const;
  void DropVolatile(Node* node);
  void NoteBoot(const std::string& boot);
  std::string FullPath(const Node* node) const;
  std::shared_ptr<Node> Walk(Hive hive, std::string_view path, bool create, const Record* rec);
  void SnapshotNode(const Node* node, std::string* out) const;

  std::string m_strComputer;
  std::string m_strFolder;
  std::string m_strJournal;
  std::string m_strBootFile;
  std::shared_ptr<Node> m_roots[kHiveCount];
  int m_nControlFd = -1;
  int m_nJournalFd = -1;
  Control* m_pControl = nullptr;
  uint32_t m_uChangesSeen = 0xFFFFFFFFu;
  uint32_t m_uEpoch = 0;
  uint32_t m_uOffset = 0;
  uint32_t m_uReloads = 0;
  uint64_t m_uJournalId = 0;  // device and inode of the open journal
  int m_nFaultStep = 0;
  std::atomic<pid_t> m_compactor{0};  // the process whose thread is compacting, if any
  std::string m_strBoot;         // this process's idea of the current boot
  std::string m_strJournalBoot;  // the last boot marker replayed from the journal
  uint64_t m_bootStamp[3] = {0, 0, 0};
  bool m_bDead = false;
  bool m_bLockedExclusive = false;
  std::vector<std::weak_ptr<KeyHandle>> m_handles;
};

// The process-wide registry lock and the stores of the current machine.
std::mutex& Lock();
// The store of a computer ("" = this one); ERROR_BAD_NETPATH for an unknown computer.
LONG GetStore(const std::string& computer, std::shared_ptr<Store>* out);

// Splits a subkey text into its names. ERROR_BAD_PATHNAME for a leading backslash,
// ERROR_INVALID_PARAMETER for a name longer than 255 characters.
LONG SplitPath(const char* text, Path* out);

uint64_t Now();

}  // namespace plat::reg
