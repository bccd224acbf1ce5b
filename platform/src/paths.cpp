/*
 * Maps Win32 paths onto host folders and back, and answers the Win32 directory calls from that
 * mapping. A path goes through Normalise, which picks the drive, starts from the current directory
 * if the path is relative, and leaves a stack of names; FullWinPath writes the stack as Win32
 * text, and ToHostPath follows it on the host disk. The current directory is text shared by the
 * whole process under gCwdLock: it is taken from the host on first use, changed by
 * SetCurrentDirectoryA and cleared by the machine reset hook.
 */
#include "plat/paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "plat/machine.h"
#include "plat/strings.h"
#include "plat/winerror.h"
#include "folder_index.h"

namespace plat {
namespace {

constexpr const char* kWindowsDir = "C:\\WINDOWS";
constexpr const char* kSystemDir = "C:\\WINDOWS\\SYSTEM";
constexpr const char* kTempDir = "C:\\WINDOWS\\TEMP";

// Guards gCwd, where an empty string means not yet known. The mutex is not recursive, so
// CurrentDir must not be called with it held.
std::mutex gCwdLock;
std::string gCwd;  // Win32 form, no trailing backslash except on a drive root

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Bytes of the character at p: two for a double-byte lead followed by its trail byte. Path
// routines step by characters, so a trail byte of 0x5C is never taken for a separator.
size_t CharLen(const char* p) { return IsDBCSLeadByte(static_cast<BYTE>(p[0])) && p[1] != 0 ? 2 : 1; }

// Where the last character of s starts (s not empty).
size_t LastChar(const std::string& s) {
  // Walks from the front, because a byte seen from the end cannot be told apart as trail byte or
  // character. With 0x83 a lead byte, the text 0x83 0x5C gives 0, so EndsWithSep finds no
  // separator there.
  size_t at = 0;
  for (size_t i = 0; i < s.size(); i += CharLen(s.c_str() + i)) at = i;
  return at;
}

bool EndsWithSep(const std::string& s) { return !s.empty() && IsSep(s[LastChar(s)]); }

bool IsDriveSpec(const char* p) {
  return isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

bool BadNameChar(unsigned char c) {
  // The parameter is unsigned so that bytes of 0x80 and up do not turn negative and pass for
  // control characters.
  return c < 32 || strchr("<>:\"|?*", c) != nullptr;
}

// A name Win32 refuses: a single-byte character below 32 or one of <>:"|?* (trail bytes of
// double-byte characters are not characters of their own).
bool BadName(const std::string& name) {
  for (size_t i = 0; i < name.size(); i += CharLen(name.c_str() + i))
    if (CharLen(name.c_str() + i) == 1 && BadNameChar(static_cast<unsigned char>(name[i]))) return true;
  return false;
}


std::string DriveFolder(char letter) {
  letter = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
  // Drive Z is the host's root: the empty prefix makes "/" plus a name an absolute host path, and
  // ToHostPath turns a result that stays empty into "/".
  if (letter == 'Z') return "";
  std::string folder = MachineRoot() + "/drive_" + static_cast<char>(tolower(letter));
  if (letter == 'C') {
    // Made once per machine root by each thread.
    static thread_local std::string made;
    // Comparing with the last folder made saves a mkdir on each call, yet a changed machine root
    // still gets its own drive C.
    if (made != folder) {
      mkdir(folder.c_str(), 0777);
      made = folder;
    }
  }
  return folder;
}

bool DriveExists(char letter) {
  letter = static_cast<char>(toupper(static_cast<unsigned char>(letter)));
  // C is made on demand by DriveFolder and Z is the host root, so neither needs a look at the
  // disk; another letter exists only while its drive folder does.
  if (letter == 'Z' || letter == 'C') return true;
  struct stat st;
  return stat(DriveFolder(letter).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ResetCwd() {
  std::lock_guard<std::mutex> guard(gCwdLock);
  gCwd.clear();
}

std::string CurrentDir() {
  std::lock_guard<std::mutex> guard(gCwdLock);
  if (gCwd.empty()) {
    // The static initialiser registers the hook once, on the first use. ResetCwd then empties
    // gCwd, and the next call reads the host's directory again.
    static bool hooked = (AddMachineResetHook(&ResetCwd), true);
    (void)hooked;
    char cwd[PATH_MAX];
    gCwd = getcwd(cwd, sizeof cwd) ? ToWinPath(cwd) : std::string("C:\\");
  }
  return gCwd;
}

// Splits "X:\a\b" into drive letter and components.
void SplitComponents(const char* p, std::vector<std::string>& parts) {
  std::string cur;
  for (size_t n; *p; p += n) {
    n = CharLen(p);
    // Separators only end a name, and empty names are dropped, so "\a\\b\" gives "a" and "b".
    if (n == 1 && IsSep(*p)) {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.append(p, n);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
}

// Applies components to a stack, dropping "." and clamping ".." at the drive root.
bool Apply(std::vector<std::string>& stack, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." on an empty stack is ignored, so "C:\..\A" becomes "C:\A".
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    if (BadName(part)) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
    stack.push_back(part);
  }
  return true;
}

// Expects an empty stack and fills it with the names below the drive root. On failure the last
// error is set and the stack may be partly filled.
bool Normalise(const char* winPath, char& drive, std::vector<std::string>& stack) {
  if (winPath == nullptr || *winPath == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (IsSep(winPath[0]) && IsSep(winPath[1])) {
    SetLastError(ERROR_BAD_NETPATH);
    return false;
  }
  std::string cwd = CurrentDir();
  std::vector<std::string> parts;
  const char* rest = winPath;
  if (IsDriveSpec(winPath)) {
    drive = static_cast<char>(toupper(static_cast<unsigned char>(winPath[0])));
    rest = winPath + 2;
    // There is one current directory, not one per drive. With "C:\WORK" current, "C:A" means
    // "C:\WORK\A" but "D:A" means "D:\A". The + 2 skips the drive letter and colon of cwd.
    if (!IsSep(*rest) && toupper(static_cast<unsigned char>(cwd[0])) == drive) SplitComponents(cwd.c_str() + 2, stack);
  } else {
    drive = static_cast<char>(toupper(static_cast<unsigned char>(cwd[0])));
    if (!IsSep(*rest)) SplitComponents(cwd.c_str() + 2, stack);
  }
  if (!DriveExists(drive)) {
    SetLastError(ERROR_INVALID_DRIVE);
    return false;
  }
  SplitComponents(rest, parts);
  return Apply(stack, parts);
}

}  // namespace

size_t LastComponent(const std::string& winPath) {
  // Gives 5 for "C:\A\B.TXT", and the length of the text when it ends in a separator.
  size_t start = 0;
  for (size_t i = 0; i < winPath.size(); i += CharLen(winPath.c_str() + i))
    if (IsSep(winPath[i])) start = i + 1;
  return start;
}

bool FullWinPath(const char* winPath, std::string& full) {
  char drive;
  std::vector<std::string> stack;
  if (!Normalise(winPath, drive, stack)) return false;
  // The root keeps its backslash and other results have none at the end, which is the form gCwd
  // relies on. The output is untouched when Normalise fails.
  full.assign(1, drive);
  full += ":\\";
  for (size_t i = 0; i < stack.size(); ++i) {
    if (i) full += '\\';
    full += stack[i];
  }
  return true;
}

bool ToHostPath(const char* winPath, std::string& host) {
  char drive;
  std::vector<std::string> stack;
  if (!Normalise(winPath, drive, stack)) return false;
  host = DriveFolder(drive);
  bool missing = false;
  for (const std::string& part : stack) {
    std::string exact = host + "/" + part;
    struct stat st;
    // The exact spelling wins, and only when it is absent is the folder searched without regard to
    // case. After the first name that is not found, the rest is appended as written, so a path
    // still to be created converts successfully too.
    if (!missing && lstat(exact.c_str(), &st) != 0) {
      std::string found;
      if (folders::FindCaseless(host, part, found)) {
        host += "/" + found;
        continue;
      }
      missing = true;
    }
    host = exact;
  }
  if (host.empty()) host = "/";
  return true;
}

std::string ToWinPath(const std::string& hostPath) {
  std::string path = hostPath;
  char resolved[PATH_MAX];
  // A path that cannot be resolved, such as one that does not exist, is converted as given.
  if (realpath(hostPath.c_str(), resolved)) path = resolved;
  std::string root = MachineRoot() + "/drive_";
  char drive = 'Z';
  std::string rest = path;
  // The drive letter must be followed by the end or a slash. With machine root "/m",
  // "/m/drive_c/A" becomes "C:\A", while "/m/drive_cx" stays on Z as "Z:\m\drive_cx".
  if (path.compare(0, root.size(), root) == 0 && path.size() > root.size() &&
      isalpha(static_cast<unsigned char>(path[root.size()])) &&
      (path.size() == root.size() + 1 || path[root.size() + 1] == '/')) {
    drive = static_cast<char>(toupper(static_cast<unsigned char>(path[root.size()])));
    rest = path.substr(root.size() + 1);
  }
  std::string win(1, drive);
  win += ":";
  for (char c : rest) win += (c == '/') ? '\\' : c;
  if (win.size() == 2) win += '\\';
  return win;
}

bool JoinUnder(const std::string& winBase, const char* untrusted, std::string& full) {
  if (untrusted == nullptr || *untrusted == 0) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  if (IsSep(untrusted[0]) || strchr(untrusted, ':') != nullptr) {
    SetLastError(ERROR_BAD_PATHNAME);
    return false;
  }
  std::vector<std::string> parts;
  SplitComponents(untrusted, parts);
  if (parts.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return false;
  }
  for (const std::string& part : parts) {
    // Refused here because Normalise would clamp ".." at the drive root, not at winBase.
    if (part == "..") {
      SetLastError(ERROR_BAD_PATHNAME);
      return false;
    }
    if (BadName(part)) {
      SetLastError(ERROR_INVALID_NAME);
      return false;
    }
  }
  std::string base;
  if (!FullWinPath(winBase.c_str(), base)) return false;
  if (!EndsWithSep(base)) base += '\\';
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == ".") continue;
    base += parts[i];
    if (i + 1 < parts.size()) base += '\\';
  }
  // A final "." leaves the separator of the name before it, as in "A\.", and this drops it; the
  // length test keeps the backslash of a bare "C:\".
  if (EndsWithSep(base) && base.size() > 3) base.pop_back();
  full = base;
  return true;
}

}  // namespace plat

namespace {

// Win32 string-result convention: the length without the NUL when it fits, else the size
// the caller needs, NUL included (the buffer is left as it was).
DWORD CopyOut(const std::string& text, LPSTR buffer, DWORD size) {
  // "C:\WINDOWS" has 10 characters: a size of 11 copies it and returns 10, a size of 10 returns
  // 11.
  if (buffer == nullptr || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

std::string EnsureFolder(const char* winPath) {
  std::string host;
  if (plat::ToHostPath(winPath, host)) {
    std::string partial;
    for (size_t i = 0; i < host.size(); ++i) {
      partial += host[i];
      // Makes each parent in turn, from the top down. The result of mkdir is ignored since most
      // folders exist already, and the Win32 path is returned either way.
      if ((host[i] == '/' && i > 0) || i + 1 == host.size()) mkdir(partial.c_str(), 0777);
    }
  }
  return winPath;
}

}  // namespace

DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer) {
  return CopyOut(plat::CurrentDir(), lpBuffer, nBufferLength);
}

BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName) {
  std::string full, host;
  if (!plat::FullWinPath(lpPathName, full) || !plat::ToHostPath(full.c_str(), host)) return FALSE;
  struct stat st;
  if (stat(host.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  if (!S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return FALSE;
  }
  // Called for its side effect of registering the reset hook, even if nobody has read the
  // directory yet. It takes gCwdLock itself, so it has to come before the guard.
  plat::CurrentDir();
  std::lock_guard<std::mutex> guard(plat::gCwdLock);
  plat::gCwd = full;
  return TRUE;
}

DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart) {
  std::string full;
  if (!plat::FullWinPath(lpFileName, full)) return 0;
  DWORD result = CopyOut(full, lpBuffer, nBufferLength);
  if (lpFilePart != nullptr && result < nBufferLength) {
    // For a drive root such as "C:\" the start equals the length, so there is no file part and the
    // pointer is null.
    size_t start = plat::LastComponent(full);
    *lpFilePart = start < full.size() ? lpBuffer + start : nullptr;
  }
  return result;
}

UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return CopyOut(EnsureFolder(plat::kWindowsDir), lpBuffer, uSize);
}

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  return CopyOut(EnsureFolder(plat::kSystemDir), lpBuffer, uSize);
}

DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
  return CopyOut(EnsureFolder(plat::kTempDir) + "\\", lpBuffer, nBufferLength);
}
