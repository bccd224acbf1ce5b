/*
 * Serves the Win32 profile calls from INI files parsed into classified lines, with an index of the
 * line ranges of each section. Reads go through a per-process cache that hands out shared,
 * unchanging parsed files, reused while the file's stamp matches. A write takes the file's lock
 * first, then copies the parsed file, edits its lines, stores them through a temp file renamed
 * into place, and drops the cache entry. Lines that are not edited keep their text, so comments
 * and spacing survive a rewrite.
 */
#include "plat/ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "plat/machine.h"
#include "plat/paths.h"
#include "plat/strings.h"
#include "plat/winerror.h"

namespace {

// ---- the file as lines --------------------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Compares without regard to case, in step with FoldKey, which does the same for the hashed
// section names.
bool Same(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

// Other covers blank lines, comments and lines with an empty key: lookups skip them, but they are
// written back.
enum class Kind { Other, Section, Entry };

// The text is what gets stored, while kind, name and value are derived from it by Classify. Change
// them together, by way of MakeLine, or lookups and the stored file will disagree.
struct Line {
  std::string text;  // without its line end
  Kind kind = Kind::Other;
  std::string name;  // section name or key
  std::string value; // an entry's value
};

// A name as lstrcmpi compares it: each byte in its lower-case form.
std::string FoldKey(std::string_view s) {
  std::string key(s);
  for (char& c : key) c = static_cast<char>(plat::AnsiLower(static_cast<BYTE>(c)));
  return key;
}

struct Ini {
  std::vector<Line> lines;
  // Also the default for a file that does not exist yet, so a new one is written with CR LF.
  bool crlf = true;
  bool bom = false;  // the file starts with a UTF-8 byte order mark, kept on rewrite
  // Tells a missing file from an empty one, as both have no lines.
  bool exists = false;
  // Index range [begin, end) of the lines of each section, header included, by folded name;
  // the section names in the order first seen.
  std::unordered_map<std::string, std::vector<std::pair<size_t, size_t>>> sections;
  std::vector<std::string> sectionNames;

  // Ranges are line numbers, so they go stale as soon as lines are inserted or erased. The lines
  // "[A]", "x=1", "[B]" give A the range [0, 2) and B the range [2, 3). Lines before the first
  // header belong to no section.
  void Index() {
    sections.clear();
    sectionNames.clear();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind != Kind::Section) continue;
      size_t e = i + 1;
      while (e < lines.size() && lines[e].kind != Kind::Section) ++e;
      auto& ranges = sections[FoldKey(lines[i].name)];
      // A section that appears twice is listed once, under its first spelling, but keeps both
      // ranges.
      if (ranges.empty()) sectionNames.push_back(lines[i].name);
      ranges.emplace_back(i, e);
    }
  }
};

constexpr char kBom[] = "\xEF\xBB\xBF";

// "a = b=c" becomes the key "a" with the value "b=c", since the first '=' splits. A line without
// '=' is an entry with an empty value.
void Classify(Line& line) {
  std::string t = Trim(line.text);
  line.kind = Kind::Other;
  if (t.empty() || t[0] == ';') return;
  if (t[0] == '[') {
    size_t close = t.find(']');
    line.kind = Kind::Section;
    // For "[ab]" the bracket is found at 3, so 2 characters are taken from position 1. Text after
    // the bracket is ignored, and without a bracket the rest of the line is the name.
    line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return;
  }
  size_t eq = t.find('=');
  line.kind = Kind::Entry;
  line.name = Trim(t.substr(0, eq));
  line.value = eq == std::string::npos ? std::string() : Trim(t.substr(eq + 1));
  if (line.name.empty()) line.kind = Kind::Other;
}

// Splits at LF and drops one CR before it. A last line without a line end still counts, while a
// final LF does not add an empty line.
void Parse(const std::string& data, Ini& ini) {
  ini.lines.clear();
  ini.bom = data.compare(0, 3, kBom) == 0;
  size_t pos = ini.bom ? 3 : 0;
  size_t firstEnd = data.find('\n');
  // The first line alone decides the line end used for the whole file on a rewrite; a file without
  // LF counts as CR LF.
  ini.crlf = firstEnd == std::string::npos || (firstEnd > 0 && data[firstEnd - 1] == '\r');
  while (pos < data.size()) {
    size_t end = data.find('\n', pos);
    size_t stop = end == std::string::npos ? data.size() : end;
    Line line;
    line.text = data.substr(pos, stop - pos);
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    // A stray NUL ends the line's text, as it ends a string for the caller.
    size_t nul = line.text.find('\0');
    if (nul != std::string::npos) line.text.resize(nul);
    Classify(line);
    ini.lines.push_back(std::move(line));
    pos = end == std::string::npos ? data.size() : end + 1;
  }
  // Built last, because the ranges depend on the finished list of lines.
  ini.Index();
}

// The host path of an INI file: a bare name is in the Windows folder.
bool IniHost(LPCSTR file, std::string& host) {
  // A null name means win.ini, while an empty one is refused.
  std::string name = file ? file : "win.ini";
  if (name.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (plat::LastComponent(name) == 0) {
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    // A result as large as the buffer or larger means the path did not fit and the buffer does not
    // hold it.
    if (n == 0 || n >= sizeof windows) return false;
    name = std::string(windows) + "\\" + name;
  }
  return plat::ToHostPath(name.c_str(), host);
}

// ---- the parsed files of this process -----------------------------------------------------

// What identifies one version of a file: a rewrite by any process (a rename onto it, or a write
// in place) changes its identity, size or time.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtime = 0;
  long long ctime = 0;
  UINT codePage = 0;  // the folded names depend on it
  bool operator==(const Stamp&) const = default;
};

// Times are joined into nanoseconds, so 2 s and 5 ns become 2000000005. Two writes within the same
// second can then still differ.
Stamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec * 1000000000ll + st.st_ctim.tv_nsec, GetACP()};
}

// Parsed files kept per process, each reused while its stamp is unchanged.
class IniCache {
 public:
  static constexpr size_t kFiles = 32;

  // The parsed file (no lines when it does not exist); null when it cannot be read.
  std::shared_ptr<const Ini> Get(const std::string& host) {
    struct stat st;
    // The quick path: one stat and no open when the cached version is current. A failed stat falls
    // through to open, whose errno decides between missing and unreadable.
    if (stat(host.c_str(), &st) == 0) {
      std::lock_guard<std::mutex> guard(m_lock);
      auto it = m_files.find(host);
      if (it != m_files.end() && it->second.stamp == StampOf(st)) {
        // Splicing moves the list node to the front without invalidating the iterator the entry
        // holds.
        m_order.splice(m_order.begin(), m_order, it->second.age);
        return it->second.ini;
      }
    }
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // A missing file, or a missing folder on its path, is a normal empty result. It is not put
      // in the cache, so a file created later is seen by the next call.
      if (errno != ENOENT && errno != ENOTDIR) return nullptr;
      static const auto missing = std::make_shared<const Ini>();
      return missing;
    }
    std::string data;
    char buf[65536];
    for (;;) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
    }
    auto parsed = std::make_shared<Ini>();
    parsed->exists = true;
    Parse(data, *parsed);
    // Kept only when what was read is the version the stamp names.
    if (fstat(fd, &st) == 0 && static_cast<off_t>(data.size()) == st.st_size) Put(host, StampOf(st), parsed);
    close(fd);
    return parsed;
  }

  // Callers that already hold the parsed file keep it alive through their shared pointer.
  void Forget(const std::string& host) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_files.find(host);
    if (it == m_files.end()) return;
    m_order.erase(it->second.age);
    m_files.erase(it);
  }

 private:
  struct Entry {
    Stamp stamp;
    std::shared_ptr<const Ini> ini;
    // The entry's own node in m_order, so moving or removing it needs no search. The map and the
    // list must gain and lose a file together.
    std::list<std::string>::iterator age;
  };

  void Put(const std::string& host, const Stamp& stamp, std::shared_ptr<const Ini> ini) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_files.find(host);
    // Another thread may have parsed and put the same file meanwhile; the later one replaces it.
    if (it != m_files.end()) {
      m_order.erase(it->second.age);
      m_files.erase(it);
    }
    // Makes room before inserting: with 32 files kept, the least recently used one goes.
    while (m_files.size() >= kFiles) {
      m_files.erase(m_order.back());
      m_order.pop_back();
    }
    m_order.push_front(host);
    m_files[host] = Entry{stamp, std::move(ini), m_order.begin()};
  }

  // Guards the map and the list, but is not held while a file is read, so a slow read does not
  // block other lookups.
  std::mutex m_lock;
  std::unordered_map<std::string, Entry> m_files;
  std::list<std::string> m_order;  // most recently used first
};

// Not destroyed, so calls made during process exit still find it.
IniCache& Cache() {
  static IniCache* cache = new IniCache;
  return *cache;
}

// The reference points into ini, or to a static empty list, so it lasts as long as ini does.
const std::vector<std::pair<size_t, size_t>>& SectionsNamed(const Ini& ini, const char* app) {
  static const std::vector<std::pair<size_t, size_t>> none;
  auto it = ini.sections.find(FoldKey(app));
  return it == ini.sections.end() ? none : it->second;
}

// The first match in file order wins, also across repeated sections of the same name. Starting at
// b + 1 skips the header.
const Line* FindEntry(const Ini& ini, const char* app, const char* key) {
  for (auto [b, e] : SectionsNamed(ini, app))
    for (size_t i = b + 1; i < e; ++i)
      if (ini.lines[i].kind == Kind::Entry && Same(ini.lines[i].name, key)) return &ini.lines[i];
  return nullptr;
}

// ---- results -------------------------------------------------------------------------------

DWORD CopyString(const std::string& s, LPSTR buf, DWORD size) {
  // Needs size of at least 1, as size - 1 would wrap at 0. "hello" into 4 bytes gives "hel" and a
  // NUL, and returns 3.
  DWORD n = static_cast<DWORD>(s.size()) < size - 1 ? static_cast<DWORD>(s.size()) : size - 1;
  memcpy(buf, s.data(), n);
  buf[n] = 0;
  return n;
}

// NUL-separated strings ended by one more NUL; when they do not fit, as much as fits and
// two NULs, and the result is size - 2.
DWORD CopyList(const std::vector<std::string>& items, LPSTR buf, DWORD size) {
  std::string all;
  for (const std::string& s : items) {
    all += s;
    all += '\0';
  }
  // One byte has no room for two NULs, and size - 2 below would wrap.
  if (size < 2) {
    buf[0] = 0;
    return 0;
  }
  // "a" and "bc" make 5 bytes with their NULs, so a size of 6 holds them and 5 is returned. With a
  // size of 5, 3 bytes are copied, two NULs follow, and 3 is returned.
  if (all.size() + 1 <= size) {
    memcpy(buf, all.data(), all.size());
    buf[all.size()] = 0;
    // An empty list still ends in two NULs, so a caller that walks the strings stops at once.
    if (all.empty() && size > 1) buf[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  memcpy(buf, all.data(), size - 2);
  buf[size - 2] = 0;
  buf[size - 1] = 0;
  return size - 2;
}

// Keeps the first spelling and the order of first appearance.
void AddUnique(std::vector<std::string>& items, std::unordered_set<std::string>& seen, const std::string& s) {
  if (seen.insert(FoldKey(s)).second) items.push_back(s);
}

// Takes off one matching pair: "'a'" gives "a", and a pair with nothing between gives an empty
// string. A lone quote is left, which is why the length is checked.
std::string Unquoted(const std::string& v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0]) return v.substr(1, v.size() - 2);
  return v;
}

// ---- writing -----------------------------------------------------------------------------

// Serialises writers of one file across threads and processes of the machine; the lock file
// lives in the machine root, never beside the INI file.
class WriteLock {
 public:
  explicit WriteLock(const std::string& host) {
    std::string lower = host;
    for (char& c : lower) c = static_cast<char>(plat::AnsiLower(static_cast<BYTE>(c)));
    // The lock is named by a hash of the lower-cased path. Two files whose hashes are equal merely
    // share a lock and wait for each other.
    std::string path = plat::MachineFolder("locks") + "/ini-" + std::to_string(std::hash<std::string>{}(lower));
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd >= 0) {
      while (flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~WriteLock() {
    // Closing the descriptor releases the lock, as it would be if the process died.
    if (m_fd >= 0) close(m_fd);
  }

 private:
  int m_fd = -1;
};

// "." name "." pid "." thread ".tmp": the file a writer fills before renaming it onto the INI file.
std::string TempName(const std::string& name, pid_t pid, size_t thread) {
  // The pid and thread keep writers apart, and RemoveStaleTemps reads the pid back out, so both
  // must agree on this form.
  return "." + name + "." + std::to_string(pid) + "." + std::to_string(thread) + ".tmp";
}

// Removes what writers of this file that died mid-write left beside it: temp files of a
// process that is gone. Called under the file's write lock.
void RemoveStaleTemps(const std::string& host) {
  size_t slash = host.rfind('/');
  std::string folder = host.substr(0, slash), prefix = "." + host.substr(slash + 1) + ".";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  // Names are gathered first and removed after the scan, so the folder does not change while it is
  // being read.
  std::vector<std::string> stale;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.substr(name.size() - 4) != ".tmp")
      continue;
    // For a.ini and ".a.ini.123.77.tmp" the prefix is ".a.ini.", the rest is "123.77" and the pid
    // is 123.
    std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    size_t dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0) continue;
    std::string pidText(rest.substr(0, dot));
    // At most 9 digits keeps the number within a 32-bit pid and stol from throwing.
    if (pidText.find_first_not_of("0123456789") != std::string::npos || pidText.size() > 9) continue;
    pid_t pid = static_cast<pid_t>(std::stol(pidText));
    // Only ESRCH proves that the process is gone; a refusal for lack of rights means it still
    // runs.
    if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) stale.emplace_back(name);
  }
  closedir(dir);
  for (const std::string& name : stale) unlink((folder + "/" + name).c_str());
}

// Fills a temp file beside the target and renames it over, so a reader sees the old file or the
// new one, not a half-written one.
bool Store(const std::string& host, const Ini& ini) {
  std::string data = ini.bom ? kBom : "";
  const char* eol = ini.crlf ? "\r\n" : "\n";
  // A line end follows each line, so a last line that had none gains one.
  for (const Line& line : ini.lines) {
    data += line.text;
    data += eol;
  }
  size_t slash = host.rfind('/');
  std::string folder = host.substr(0, slash);
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  mode_t mode = 0666;
  if (stat(host.c_str(), &st) == 0) {
    // Renaming needs rights on the folder, not on the file, so without this check a read-only file
    // would be replaced.
    if ((st.st_mode & S_IWUSR) == 0 || S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
    mode = st.st_mode & 07777;
  }
  // The same folder keeps the rename within one file system, where it can replace the target in
  // one step.
  std::string tmp = folder + "/" + TempName(host.substr(slash + 1), getpid(),
                                           std::hash<std::thread::id>{}(std::this_thread::get_id()));
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetLastError(PlatErrnoToWin32(errno));
    return false;
  }
  // The mode given to open is cut by the process umask; this sets the old file's mode in full.
  fchmod(fd, mode);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, as close and unlink may change errno.
      int err = errno;
      close(fd);
      unlink(tmp.c_str());
      SetLastError(PlatErrnoToWin32(err));
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The data goes to disk before the rename, so a crash does not leave the INI name on a file with
  // missing content.
  fsync(fd);
  close(fd);
  if (rename(tmp.c_str(), host.c_str()) != 0) {
    int err = errno;
    unlink(tmp.c_str());
    SetLastError(PlatErrnoToWin32(err));
    return false;
  }
  return true;
}

Line MakeLine(const std::string& text) {
  Line line;
  line.text = text;
  Classify(line);
  return line;
}

// The file a read call names, with the caller's buffer checked; false (the buffer emptied
// when there is one) when there is nothing to read into or no such path.
std::shared_ptr<const Ini> LoadForRead(LPCSTR file, LPSTR buf, DWORD size) {
  if (buf == nullptr || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string host;
  if (!IniHost(file, host)) {
    buf[0] = 0;
    return nullptr;
  }
  std::shared_ptr<const Ini> ini = Cache().Get(host);
  // An unreadable file is treated as a missing one: the caller gets its default or an empty list,
  // with the error set below.
  if (!ini) {
    static const auto missing = std::make_shared<const Ini>();
    ini = missing;
  }
  if (!ini->exists) SetLastError(ERROR_FILE_NOT_FOUND);
  return ini;
}

}  // namespace

// A null section lists the sections and a null key lists the keys; otherwise one value is
// returned. A missing file takes the same path with no lines, so it ends at the default.
DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize, LPCSTR lpFileName) {
  std::shared_ptr<const Ini> loaded = LoadForRead(lpFileName, lpReturnedString, nSize);
  if (!loaded) return 0;
  const Ini& ini = *loaded;
  if (lpAppName == nullptr) return CopyList(ini.sectionNames, lpReturnedString, nSize);
  if (lpKeyName == nullptr) {
    std::vector<std::string> keys;
    std::unordered_set<std::string> seen;
    for (auto [b, e] : SectionsNamed(ini, lpAppName))
      for (size_t i = b + 1; i < e; ++i)
        if (ini.lines[i].kind == Kind::Entry) AddUnique(keys, seen, ini.lines[i].name);
    return CopyList(keys, lpReturnedString, nSize);
  }
  if (const Line* entry = FindEntry(ini, lpAppName, lpKeyName))
    return CopyString(Unquoted(entry->value), lpReturnedString, nSize);
  // Trailing spaces of the default are dropped: "abc  " is returned as "abc". A null default
  // counts as empty.
  std::string def = lpDefault ? lpDefault : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();
  return CopyString(def, lpReturnedString, nSize);
}

// The default stands in for a missing or empty value, not for text that is no number: "abc" gives
// 0. Reading stops at the first non-digit, so "-12ab" gives -12, which is 4294967284 as a UINT.
UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (lpAppName == nullptr || lpKeyName == nullptr) return static_cast<UINT>(nDefault);
  std::string host;
  if (!IniHost(lpFileName, host)) return static_cast<UINT>(nDefault);
  std::shared_ptr<const Ini> ini = Cache().Get(host);
  const Line* entry = ini ? FindEntry(*ini, lpAppName, lpKeyName) : nullptr;
  if (!entry) return static_cast<UINT>(nDefault);
  std::string v = Unquoted(entry->value);
  if (v.empty()) return static_cast<UINT>(nDefault);
  size_t i = 0;
  while (i < v.size() && IsBlank(v[i])) ++i;
  bool negative = false;
  // Steps past either sign, but only '-' sets the flag.
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  UINT n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) n = n * 10u + static_cast<UINT>(v[i] - '0');
  return negative ? 0u - n : n;
}

DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  std::shared_ptr<const Ini> loaded = LoadForRead(lpFileName, lpReturnedString, nSize);
  if (!loaded) return 0;
  const Ini& ini = *loaded;
  if (lpAppName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    lpReturnedString[0] = 0;
    return 0;
  }
  std::vector<std::string> lines;
  for (auto [b, e] : SectionsNamed(ini, lpAppName))
    for (size_t i = b + 1; i < e; ++i) {
      const Line& line = ini.lines[i];
      if (line.kind != Kind::Entry) continue;
      // "k" and "k=" both have an empty value, so the text has to show whether '=' was there.
      // Quotes are kept in this listing, unlike in single values.
      bool hasValue = Trim(line.text).find('=') != std::string::npos;
      lines.push_back(hasValue ? line.name + "=" + line.value : line.name);
    }
  return CopyList(lines, lpReturnedString, nSize);
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  if (lpAppName == nullptr) {
    if (lpKeyName == nullptr && lpString == nullptr) return TRUE;  // a flush: nothing is cached
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string host;
  if (!IniHost(lpFileName, host)) return FALSE;
  // Taken before the file is loaded, so no other writer using this lock can change it between the
  // load and the store.
  WriteLock lock(host);
  std::shared_ptr<const Ini> loaded = Cache().Get(host);
  if (!loaded) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A copy, because the cached one is shared with readers. The section ranges are copied too, and
  // describe the lines as they were before editing.
  Ini ini = *loaded;
  auto sections = SectionsNamed(ini, lpAppName);
  bool changed = false;
  if (lpKeyName == nullptr) {
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
      ini.lines.erase(ini.lines.begin() + static_cast<long>(it->first), ini.lines.begin() + static_cast<long>(it->second));
      changed = true;
    }
  } else if (lpString == nullptr) {
    // Removes repeated keys as well, going backwards for the same reason.
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
      for (size_t i = it->second; i-- > it->first + 1;)
        if (ini.lines[i].kind == Kind::Entry && Same(ini.lines[i].name, lpKeyName)) {
          ini.lines.erase(ini.lines.begin() + static_cast<long>(i));
          changed = true;
        }
  } else {
    // Parsed names are trimmed, so an untrimmed key would not match its own entry and would be
    // added again.
    std::string key = Trim(lpKeyName);
    Line* entry = nullptr;
    for (auto [b, e] : sections) {
      for (size_t i = b + 1; i < e && !entry; ++i)
        if (ini.lines[i].kind == Kind::Entry && Same(ini.lines[i].name, key.c_str())) entry = &ini.lines[i];
      if (entry) break;
    }
    // The replaced line keeps the key's existing spelling, but not the spacing around '='.
    if (entry) {
      *entry = MakeLine(entry->name + "=" + lpString);
    } else if (!sections.empty()) {
      // After the section's last entry (or its header), before trailing blanks and comments.
      auto [b, e] = sections.front();
      // With the header at 3, entries at 4 and 6 and a comment at 7, the new line goes in at 7 and
      // the comment moves to 8. Without entries it follows the header.
      size_t at = b + 1;
      for (size_t i = b + 1; i < e; ++i)
        if (ini.lines[i].kind == Kind::Entry) at = i + 1;
      ini.lines.insert(ini.lines.begin() + static_cast<long>(at), MakeLine(key + "=" + lpString));
    } else {
      // A blank line sets the new section apart, unless the file is empty or already ends with
      // one.
      if (!ini.lines.empty() && !Trim(ini.lines.back().text).empty()) ini.lines.push_back(MakeLine(""));
      ini.lines.push_back(MakeLine(std::string("[") + Trim(lpAppName) + "]"));
      ini.lines.push_back(MakeLine(key + "=" + lpString));
    }
    changed = true;
  }
  // Removing something that is not there succeeds without touching the file.
  if (!changed) return TRUE;
  RemoveStaleTemps(host);
  bool stored = Store(host, ini);
  // Done whether or not the store succeeded, so the next call parses the file again.
  Cache().Forget(host);
  return stored ? TRUE : FALSE;
}
