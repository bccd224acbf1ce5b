// What the windows of one machine share across processes:
// - window records: <root>/user/windows/<handle as 8 hex digits>, one small text file per
//   window (owner process and its start time, thread, class, title), written by the owner;
//   handles come from a serial number kept in <root>/user/window-serial under a file lock,
//   so no two windows of the machine get the same handle and handles are not soon reused;
// - the atom table of registered messages and classes: <root>/user/atoms, under a file lock;
// - delivery: every process with a message queue listens on a datagram socket in the
//   abstract namespace named after the machine token and its process id; posts, sends and
//   the answers to sends travel as fixed-size packets.
// Records of processes that are gone (or whose id now names another process) are ignored
// and removed when met.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "plat/machine.h"
#include "user_internal.h"

namespace plat::user {
namespace {

// Handles step by 4 from this base: serial 1 becomes 0x00010024, serial 3 becomes 0x0001002C. The
// slot count keeps the highest handle at 0x7FFEFFFC, so a handle fits the 32-bit target field of a
// packet.
constexpr ULONG_PTR kFirstHandle = 0x00010020;
constexpr ULONG_PTR kHandleSlots = (0x7FFF0000u - kFirstHandle) / 4;
// Limit for ReadFile. A larger file reads as empty text, which ParseRecord rejects.
constexpr size_t kMaxRecord = 64 * 1024;
constexpr uint32_t kMagic = 0x504C554Du;

struct Paths {
  std::string token;
  std::string user;
  std::string windows;
};

// Guards gPaths. CurrentPaths returns a copy, so a caller keeps one consistent set of folders even
// if ResetMachineState clears the cache meanwhile.
std::mutex gPathLock;
Paths gPaths;

Paths CurrentPaths() {
  std::string token = MachineToken();
  std::lock_guard<std::mutex> guard(gPathLock);
  // The folders are looked up again when the machine token changed or when the cache was cleared.
  if (gPaths.token != token || gPaths.user.empty()) {
    gPaths.token = token;
    gPaths.user = MachineFolder("user");
    gPaths.windows = MachineFolder("user/windows");
  }
  return gPaths;
}

// Two lowercase digits per byte, so "Ab" becomes "4162". This keeps newlines and blanks in titles
// and class names from breaking the line-based records and the atom table.
std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a negative char would give a negative index into digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

int Nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Fails on an odd length or a non-hex character, and out may then hold the part decoded so far.
// Empty text decodes to an empty string, so an empty title survives the round trip.
bool Unhex(const std::string& text, std::string* out) {
  if (text.size() % 2) return false;
  out->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = Nibble(text[i]), lo = Nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

// Reads from the current file position to the end. On false, out may hold partial data, so callers
// must not use it.
bool ReadAll(int fd, std::string* out, size_t limit) {
  out->clear();
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Checked before appending, so out never grows past the limit; exactly limit bytes are still
    // accepted.
    if (out->size() + static_cast<size_t>(n) > limit) return false;
    out->append(buf, static_cast<size_t>(n));
  }
}

// write may take only part of the data, hence the loop. A result of 0 counts as failure so that
// the loop cannot spin.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Returns an empty string alike for a missing, unreadable, oversized or empty file; callers treat
// these cases the same.
std::string ReadFile(const std::string& path) {
  std::string data;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return data;
  if (!ReadAll(fd, &data, kMaxRecord)) data.clear();
  close(fd);
  return data;
}

// The zero padding matters: handle 0x10024 becomes "00010024", and ListWindowRecords accepts only
// names of exactly eight characters.
std::string RecordPath(const Paths& p, HWND hwnd) {
  char name[16];
  snprintf(name, sizeof name, "%08lx", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(hwnd)));
  return p.windows + "/" + name;
}

// One "key value" line per field. ParseRecord demands all nine, so a field added here must also be
// added there, along with its count.
std::string FormatRecord(const WindowRecord& r) {
  return "pid " + std::to_string(r.pid) + "\nstart " + std::to_string(r.start) + "\ntid " + std::to_string(r.tid) +
         "\nserial " + std::to_string(r.serial) + "\nparent " +
         std::to_string(reinterpret_cast<ULONG_PTR>(r.parent)) + "\nmsgonly " + (r.messageOnly ? "1" : "0") +
         "\natom " + std::to_string(r.atom) + "\nclass " + Hex(r.className) + "\ntitle " + Hex(r.title) + "\n";
}

// Lines with an unknown key are skipped and not counted. On false, r may already be partly
// overwritten.
bool ParseRecord(const std::string& text, WindowRecord* r) {
  size_t pos = 0;
  int fields = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // Each line must end in a newline, so a record cut off in mid-line is refused.
    if (end == std::string::npos) return false;
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    size_t space = line.find(' ');
    if (space == std::string::npos) return false;
    std::string key = line.substr(0, space), value = line.substr(space + 1);
    // Parsed for each line but used only by the numeric keys; for class and title the value is
    // ignored.
    unsigned long long number = strtoull(value.c_str(), nullptr, 10);
    if (key == "pid") r->pid = static_cast<uint32_t>(number);
    else if (key == "start") r->start = number;
    else if (key == "tid") r->tid = static_cast<uint32_t>(number);
    else if (key == "serial") r->serial = number;
    else if (key == "parent") r->parent = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(number));
    else if (key == "msgonly") r->messageOnly = number != 0;
    else if (key == "atom") r->atom = static_cast<ATOM>(number);
    else if (key == "class") { if (!Unhex(value, &r->className)) return false; }
    else if (key == "title") { if (!Unhex(value, &r->title)) return false; }
    else continue;
    ++fields;
  }
  // Process id 0 is refused along with incomplete records, since no owner could be checked for it.
  return fields == 9 && r->pid != 0;
}

// Writes a file next to its final place, for an atomic link or rename.
std::string WriteTemp(const Paths& p, const std::string& data) {
  // Together with the process id this gives each temporary file its own name across threads and
  // processes; it is atomic because several threads may publish at once.
  static std::atomic<unsigned> counter{0};
  // The file lies in the windows folder itself because link and rename cannot cross file systems.
  // Its leading dot keeps ListWindowRecords from taking it for a handle.
  std::string tmp = p.windows + "/.tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::string();
  bool ok = WriteAll(fd, data);
  close(fd);
  if (!ok) {
    // A partly written file must not stay behind, and the empty name tells the caller that nothing
    // can be linked.
    unlink(tmp.c_str());
    return std::string();
  }
  return tmp;
}

// Reads, increments and writes back the counter under one exclusive lock. A new, empty file reads
// as 0, so the first serial is 1; that leaves 0 free to mean failure.
uint64_t NextSerial(const Paths& p) {
  std::string path = p.user + "/window-serial";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return 0;
  // Held from the read to the write, so two processes cannot draw the same number. Closing the
  // descriptor releases it.
  flock(fd, LOCK_EX);
  std::string text;
  uint64_t serial = ReadAll(fd, &text, 64) ? strtoull(text.c_str(), nullptr, 10) : 0;
  ++serial;
  std::string next = std::to_string(serial) + "\n";
  // ReadAll has moved the file position, so the number is written at offset 0 explicitly. The
  // truncation then removes anything left of a longer old text.
  if (pwrite(fd, next.data(), next.size(), 0) != static_cast<ssize_t>(next.size())) serial = 0;
  else if (ftruncate(fd, static_cast<off_t>(next.size())) != 0) serial = 0;
  close(fd);
  return serial;
}

std::mutex gRecordLock;  // this process's writes of its own records

// Runs at normal exit through the atexit hook set in PublishWindow. After a crash the records stay
// until ReadWindowRecord finds their owner gone.
void UnpublishAll() {
  for (HWND h : WindowsOfThread(0)) UnpublishWindow(h);
}

// The atom table's cache for the current machine.
struct Atoms {
  // Guards the whole cache, and AddAtom also holds it while it works on the table file.
  std::mutex lock;
  std::string token;
  // Keys are upper-cased with UpperAscii, so lookups ignore ASCII case, while byAtom keeps the
  // spelling of the first registration.
  std::unordered_map<std::string, ATOM> byName;
  std::unordered_map<ATOM, std::string> byAtom;
};

// Allocated once and never freed, so it stays usable for threads and exit handlers that run during
// process shutdown.
Atoms& AtomCache() {
  static Atoms* atoms = new Atoms;
  return *atoms;
}

// Empties the cache when the machine changed; under a.lock.
void FollowMachineLocked(Atoms& a, const std::string& token) {
  if (a.token == token) return;
  a.token = token;
  a.byName.clear();
  a.byAtom.clear();
}

// Parses the table into the cache; returns the highest atom in it.
ATOM LoadAtoms(const std::string& text, Atoms& a) {
  ATOM highest = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without its newline may be half written, so it is not parsed.
    if (end == std::string::npos) break;
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::string name;
    char* rest = nullptr;
    // A line is the atom in hex, a blank and the name in hex: "C005 4162" gives atom 0xC005 and
    // name "Ab", stored under key "AB".
    unsigned long atom = strtoul(line.c_str(), &rest, 16);
    if (atom < 0xC000 || atom > 0xFFFF || rest == nullptr || *rest != ' ' || !Unhex(rest + 1, &name) ||
        name.empty())
      continue;
    // Raised even for a name already cached, so the next new atom lies above each valid line in
    // the table.
    if (atom > highest) highest = static_cast<ATOM>(atom);
    // The first entry for a name wins. Loading the whole table over a filled cache therefore
    // changes nothing already known.
    if (a.byName.emplace(UpperAscii(name), static_cast<ATOM>(atom)).second) a.byAtom[static_cast<ATOM>(atom)] = name;
  }
  return highest;
}

// Delivery.
struct Packet {
  // Nine 32-bit fields, 36 bytes without padding. The struct travels as raw memory, which works
  // because sender and receiver run on the same computer.
  uint32_t magic;
  uint32_t kind;
  uint32_t fromPid;
  // Pairs a Reply with its Send: the receiver keeps the number and sends it back unchanged.
  uint32_t seq;
  uint32_t target;  // window handle or thread id
  uint32_t message;
  uint32_t wParam;
  int32_t lParam;
  int32_t result;
};

// A Send that still waits for its answer. pid is the process it went to, and a Reply from another
// process is ignored.
struct PendingSend {
  std::shared_ptr<SentMessage> sm;
  uint32_t pid;
};

// lock guards these fields except wake, which is set before the listener thread starts and not
// changed afterwards.
struct Net {
  std::mutex lock;
  int fd = -1;
  std::string name;
  // A pipe that interrupts the listener's poll when the socket has been replaced.
  int wake[2] = {-1, -1};
  bool started = false;
  // Sockets that were replaced but that ListenLoop may still be polling. Only that loop closes
  // them; closing them elsewhere could let their number be reused under it.
  std::vector<int> retired;
  int sendFd = -1;
  uint32_t nextSeq = 0;
  std::unordered_map<uint32_t, PendingSend> pending;
};

// Never freed, because the detached listener thread may still use it while the process exits.
Net& N() {
  static Net* net = new Net;
  return *net;
}

// The token keeps machines apart, so processes of different machines cannot reach each other's
// queues.
std::string SocketName(uint32_t pid) { return "plat-user-" + MachineToken() + "-" + std::to_string(pid); }

// The first byte of sun_path stays zero, which selects the abstract namespace: no file is created
// and the name disappears with the socket. The length covers only the bytes used, because trailing
// zeros would count as part of an abstract name.
socklen_t SocketAddress(const std::string& name, sockaddr_un* addr) {
  memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  size_t n = std::min(name.size(), sizeof addr->sun_path - 1);
  memcpy(addr->sun_path + 1, name.data(), n);
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
}

// Runs on the listener thread with no lock held. Posts and sends are only queued here; window
// procedures run on the threads that own the windows, so a slow one does not hold up delivery.
void HandlePacket(const Packet& p) {
  switch (static_cast<PacketKind>(p.kind)) {
    case PacketKind::PostWindow:
      DeliverRemotePost(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(p.target)), p.message, p.wParam, p.lParam);
      break;
    case PacketKind::PostThread: DeliverRemoteThreadPost(p.target, p.message, p.wParam, p.lParam); break;
    case PacketKind::Send:
      DeliverRemoteSend(p.fromPid, p.seq, reinterpret_cast<HWND>(static_cast<ULONG_PTR>(p.target)), p.message,
                        p.wParam, p.lParam);
      break;
    case PacketKind::Reply: {
      std::shared_ptr<SentMessage> sm;
      {
        std::lock_guard<std::mutex> guard(N().lock);
        auto it = N().pending.find(p.seq);
        // No entry means the sender has given up waiting or was already answered; such a reply is
        // dropped.
        if (it == N().pending.end() || it->second.pid != p.fromPid) break;
        sm = it->second.sm;
        N().pending.erase(it);
      }
      // Called after N().lock is released, since AnswerSent takes the waiting thread's queue lock.
      AnswerSent(sm, p.result);
      break;
    }
    default: break;
  }
}

// Body of the single listener thread. Each pass closes retired sockets, picks up the current one
// and sleeps until a packet or a wake-up byte comes.
void ListenLoop() {
  Net& n = N();
  for (;;) {
    int cur;
    {
      // At this point the loop is not polling any socket, so the retired ones can be closed.
      std::lock_guard<std::mutex> guard(n.lock);
      for (int fd : n.retired) close(fd);
      n.retired.clear();
      cur = n.fd;
    }
    pollfd fds[2] = {{cur, POLLIN, 0}, {n.wake[0], POLLIN, 0}};
    // An interrupted poll leaves revents without meaning, so the pass starts over.
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & POLLIN) {
      for (;;) {
        Packet p;
        // Reads without blocking until the socket is empty, then goes back to poll.
        ssize_t got = recv(cur, &p, sizeof p, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        // A datagram that is too short or lacks the magic number is dropped without an answer.
        if (got == static_cast<ssize_t>(sizeof p) && p.magic == kMagic) HandlePacket(p);
      }
    }
    if (fds[1].revents & POLLIN) {
      char buf[64];
      // The bytes carry no meaning; they only make the loop reread n.fd. The pipe is non-blocking,
      // so the read fails once it is empty and ends this loop.
      while (read(n.wake[0], buf, sizeof buf) > 0) {
      }
    }
  }
}

}  // namespace

// Returns 0 when the process does not exist or its stat text cannot be parsed.
uint64_t ProcessStart(uint32_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name stands in parentheses and may itself contain blanks or ')', so counting
  // starts after the last one.
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  // Field 22 (start time) is the 20th after the command name.
  const char* p = stat.c_str() + close + 1;
  // Skips fields 3 to 21. With too short a text p stops at the terminating zero and the result is
  // 0.
  for (int field = 0; field < 19; ++field) {
    while (*p == ' ') ++p;
    while (*p && *p != ' ') ++p;
  }
  return strtoull(p, nullptr, 10);
}

// The start time tells the recorded process from a later one that got the same id. A start of 0
// counts as gone; otherwise it would match the 0 that ProcessStart gives for a missing process.
bool ProcessAlive(uint32_t pid, uint64_t start) {
  if (pid == CurrentPid()) return true;
  return start != 0 && ProcessStart(pid) == start;
}

// Draws a serial, writes the complete record to a temporary file and links it under the handle's
// name. Other processes thus never see a half-written record. Returns null with the last error set
// when no handle could be claimed.
HWND PublishWindow(WindowRecord record) {
  static std::once_flag exitHook;
  std::call_once(exitHook, [] { atexit(UnpublishAll); });
  Paths p = CurrentPaths();
  for (int attempt = 0; attempt < 64; ++attempt) {
    uint64_t serial = NextSerial(p);
    if (serial == 0) break;
    record.serial = serial;
    // The remainder wraps the serial: when it equals kHandleSlots the handle is 0x00010020 again.
    HWND hwnd = reinterpret_cast<HWND>(kFirstHandle + 4 * static_cast<ULONG_PTR>(serial % kHandleSlots));
    std::string tmp = WriteTemp(p, FormatRecord(record));
    if (tmp.empty()) break;
    std::string final = RecordPath(p, hwnd);
    // link fails with EEXIST if the name is taken, where rename would silently replace another
    // window's record.
    int rc = link(tmp.c_str(), final.c_str());
    // Saved at once, since the unlink below may change errno.
    int err = errno;
    unlink(tmp.c_str());
    if (rc == 0) return hwnd;
    // Only a taken handle is worth another try; other errors would just repeat.
    if (err != EEXIST) break;
    // The serial wrapped onto a handle in use: take the next one (a stale record of a
    // process that is gone is removed on the way).
    ReadWindowRecord(hwnd);
  }
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// Rewrites the whole record and swaps it in with rename, so readers see either the old or the new
// title. Does nothing if the record is missing or belongs to another process.
void UpdateWindowTitle(HWND hwnd, const std::string& title) {
  Paths p = CurrentPaths();
  // Held from the read to the rename. Otherwise an UnpublishWindow in between would remove the
  // record and the rename would bring it back.
  std::lock_guard<std::mutex> guard(gRecordLock);
  std::string final = RecordPath(p, hwnd);
  WindowRecord r;
  if (!ParseRecord(ReadFile(final), &r) || r.pid != CurrentPid()) return;
  r.title = title;
  std::string tmp = WriteTemp(p, FormatRecord(r));
  if (!tmp.empty() && rename(tmp.c_str(), final.c_str()) != 0) unlink(tmp.c_str());
}

void UnpublishWindow(HWND hwnd) {
  Paths p = CurrentPaths();
  std::lock_guard<std::mutex> guard(gRecordLock);
  std::string final = RecordPath(p, hwnd);
  WindowRecord r;
  // The owner is checked first, so that a handle now held by another process keeps its record.
  if (ParseRecord(ReadFile(final), &r) && r.pid == CurrentPid()) unlink(final.c_str());
}

// Empty result for a null handle, a missing or broken record, an own window that no longer exists,
// or an owner that is gone.
std::optional<WindowRecord> ReadWindowRecord(HWND hwnd) {
  if (hwnd == nullptr) return std::nullopt;
  Paths p = CurrentPaths();
  std::string path = RecordPath(p, hwnd);
  WindowRecord r;
  if (!ParseRecord(ReadFile(path), &r)) return std::nullopt;
  if (r.pid == CurrentPid()) {
    // Our own record counts only while the window lives.
    if (!Find(hwnd)) return std::nullopt;
    return r;
  }
  if (!ProcessAlive(r.pid, r.start)) {
    // Removing the stale file frees the handle, which PublishWindow relies on when it meets a
    // taken name.
    unlink(path.c_str());
    return std::nullopt;
  }
  return r;
}

std::vector<std::pair<HWND, WindowRecord>> ListWindowRecords() {
  std::vector<std::pair<HWND, WindowRecord>> out;
  Paths p = CurrentPaths();
  DIR* dir = opendir(p.windows.c_str());
  if (!dir) return out;
  // Handles are collected first and the directory closed, because ReadWindowRecord may delete
  // records, which should not happen during the scan.
  std::vector<HWND> handles;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    unsigned long value = strtoul(e->d_name, &end, 16);
    // The whole name must be eight characters of hex, which leaves out ".", ".." and temporary
    // files.
    if (strlen(e->d_name) == 8 && end && *end == 0 && value != 0)
      handles.push_back(reinterpret_cast<HWND>(static_cast<ULONG_PTR>(value)));
  }
  closedir(dir);
  for (HWND h : handles)
    if (auto r = ReadWindowRecord(h)) out.emplace_back(h, *r);
  return out;
}

// Returns the existing atom for a name, ignoring ASCII case, or appends a new one: the first is
// 0xC000, the next 0xC001. Returns 0 with the last error set on failure.
ATOM AddAtom(const std::string& name) {
  if (name.empty() || name.size() > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string key = UpperAscii(name);
  std::string token = MachineToken();
  Atoms& a = AtomCache();
  std::lock_guard<std::mutex> guard(a.lock);
  FollowMachineLocked(a, token);
  auto it = a.byName.find(key);
  // A cached atom needs no look at the file, since entries are only ever appended here.
  if (it != a.byName.end()) return it->second;
  Paths p = CurrentPaths();
  std::string path = p.user + "/atoms";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(PlatErrnoToWin32(errno));
    return 0;
  }
  // Held across reading and appending, so two processes cannot give the same number to different
  // names.
  flock(fd, LOCK_EX);
  std::string text;
  ATOM result = 0;
  if (!ReadAll(fd, &text, 16 * 1024 * 1024)) {
    SetLastError(ERROR_REGISTRY_CORRUPT);
  } else {
    ATOM highest = LoadAtoms(text, a);
    // Looked up again because another process may have added the name since the cache was filled.
    it = a.byName.find(key);
    if (it != a.byName.end()) {
      result = it->second;
    } else if (highest == 0xFFFF) {
      // Numbers run up to 0xFFFF, and gaps below the highest one are not filled.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    } else {
      ATOM atom = highest == 0 ? 0xC000 : static_cast<ATOM>(highest + 1);
      char number[8];
      snprintf(number, sizeof number, "%04X ", atom);
      // A table cut short by a crash gets its last line ended first.
      std::string line = (!text.empty() && text.back() != '\n' ? "\n" : "") + std::string(number) + Hex(name) + "\n";
      // The cache learns the atom only after the line is written, so it never holds one that other
      // processes cannot find.
      if (lseek(fd, 0, SEEK_END) >= 0 && WriteAll(fd, line)) {
        result = atom;
        a.byName[key] = atom;
        a.byAtom[atom] = name;
      } else {
        SetLastError(ERROR_DISK_FULL);
      }
    }
  }
  close(fd);
  return result;
}

// Gives the name as first spelled, or an empty string for an unknown atom. The table is read only
// when the cache lacks the atom.
std::string AtomName(ATOM atom) {
  std::string token = MachineToken();
  Atoms& a = AtomCache();
  std::lock_guard<std::mutex> guard(a.lock);
  FollowMachineLocked(a, token);
  auto it = a.byAtom.find(atom);
  if (it != a.byAtom.end()) return it->second;
  int fd = open((CurrentPaths().user + "/atoms").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  // A shared lock lets readers work side by side but makes them wait for a process that is
  // appending.
  flock(fd, LOCK_SH);
  std::string text;
  if (ReadAll(fd, &text, 16 * 1024 * 1024)) LoadAtoms(text, a);
  close(fd);
  it = a.byAtom.find(atom);
  return it == a.byAtom.end() ? std::string() : it->second;
}

// Can be called repeatedly: it returns at once while the socket's name still fits, and binds a new
// socket when the machine token has changed.
void EnsureListener() {
  std::string want = SocketName(CurrentPid());
  Net& n = N();
  std::lock_guard<std::mutex> guard(n.lock);
  if (n.fd >= 0 && n.name == want) return;
  int s = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return;
  sockaddr_un addr;
  socklen_t len = SocketAddress(want, &addr);
  // On failure the previous socket and name stay in place.
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    close(s);
    return;
  }
  int size = 1 << 20;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  // Handed to ListenLoop for closing, since that thread may be waiting on it right now.
  if (n.fd >= 0) n.retired.push_back(n.fd);
  n.fd = s;
  n.name = want;
  if (!n.started) {
    if (pipe2(n.wake, O_CLOEXEC | O_NONBLOCK) != 0) return;
    n.started = true;
    std::thread(ListenLoop).detach();
  }
  char c = 1;
  // Makes ListenLoop leave poll and pick up the new socket. The result can be ignored: if the pipe
  // is full, bytes already in it will wake the loop.
  ssize_t ignored = write(n.wake[1], &c, 1);
  (void)ignored;
}

// True means the packet reached the target's socket, not that a window has handled it. On false
// the last error is set.
bool SendPacket(uint32_t pid, PacketKind kind, uint32_t target, UINT msg, WPARAM wParam, LPARAM lParam, uint32_t seq,
                LRESULT result) {
  Packet p{kMagic, static_cast<uint32_t>(kind), CurrentPid(), seq, target, msg, wParam, lParam, result};
  Net& n = N();
  int fd;
  {
    std::lock_guard<std::mutex> guard(n.lock);
    // One unbound socket, made on first use, serves all sending threads.
    if (n.sendFd < 0) {
      n.sendFd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      timeval timeout{2, 0};
      // If the receiver's buffer stays full, sendto gives up after two seconds with EAGAIN,
      // reported below as ERROR_NOT_ENOUGH_QUOTA.
      if (n.sendFd >= 0) setsockopt(n.sendFd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    }
    // Sending happens outside the lock, so a blocked send does not stop the listener or other
    // senders.
    fd = n.sendFd;
  }
  sockaddr_un addr;
  socklen_t len = SocketAddress(SocketName(pid), &addr);
  ssize_t sent;
  do {
    sent = sendto(fd, &p, sizeof p, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), len);
  } while (sent < 0 && errno == EINTR);
  if (sent == static_cast<ssize_t>(sizeof p)) return true;
  // No socket is bound to that name: the process is gone or has no message queue.
  if (errno == ECONNREFUSED || errno == ENOENT)
    SetLastError(kind == PacketKind::PostThread ? ERROR_INVALID_THREAD_ID : ERROR_INVALID_WINDOW_HANDLE);
  else if (errno == EAGAIN || errno == EWOULDBLOCK)
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
  else
    SetLastError(PlatErrnoToWin32(errno));
  return false;
}

// Sends to a window of another process and waits for the Reply, which HandlePacket matches by seq.
// Returns 0 if sending fails or the process ends before answering.
LRESULT SendRemote(const WindowRecord& rec, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<Queue> q = CurrentQueue();
  std::shared_ptr<SentMessage> sm = MakeSent(hwnd, msg, wParam, lParam);
  // With replyTo set, AnswerSent stores the result and wakes this thread's queue.
  sm->replyTo = q;
  uint32_t seq;
  {
    std::lock_guard<std::mutex> guard(N().lock);
    seq = ++N().nextSeq;
    // Registered before sending, because the reply can arrive before SendPacket returns.
    N().pending[seq] = PendingSend{sm, rec.pid};
  }
  // Harmless if HandlePacket has already removed the entry.
  auto forget = [&] {
    std::lock_guard<std::mutex> guard(N().lock);
    N().pending.erase(seq);
  };
  if (!SendPacket(rec.pid, PacketKind::Send, static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(hwnd)), msg, wParam,
                  lParam, seq)) {
    forget();
    return 0;
  }
  uint32_t pid = rec.pid;
  uint64_t start = rec.start;
  // This thread keeps serving messages sent to it while it waits, so two processes sending to each
  // other do not block for good.
  WaitHandlingSent(q, [&] { return sm->done; }, [&] { return ProcessAlive(pid, start); });
  forget();
  // AnswerSent writes done and result under this same lock.
  std::lock_guard<std::mutex> guard(q->lock);
  return sm->done ? sm->result : 0;
}

// Drops the cached paths and atoms, releases threads waiting in SendRemote with result 0, and
// moves the listener to the current machine's socket name.
void ResetMachineState() {
  {
    std::lock_guard<std::mutex> guard(gPathLock);
    gPaths = Paths();
  }
  {
    Atoms& a = AtomCache();
    std::lock_guard<std::mutex> guard(a.lock);
    FollowMachineLocked(a, std::string());
  }
  // Copied out so that AnswerSent runs without N().lock, as it takes queue locks.
  std::vector<std::shared_ptr<SentMessage>> pending;
  bool started;
  {
    std::lock_guard<std::mutex> guard(N().lock);
    for (auto& [seq, ps] : N().pending) pending.push_back(ps.sm);
    N().pending.clear();
    started = N().started;
  }
  for (auto& sm : pending) AnswerSent(sm, 0);
  // EnsureListener locks N().lock itself, so it must come after the block above.
  if (started) EnsureListener();
}

}  // namespace plat::user
