/*
 * Derives the identity of a simulated machine from the environment: a root folder on the host, a
 * token hashed from its path, a computer name and a boot stamp. The root, token and name are
 * worked out on first use and cached under one lock, with an empty string meaning not yet
 * computed. The boot stamp is read from disk on each call, so processes that share a root also
 * share it.
 */
#include "plat/machine.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <vector>

#include "plat/testing.h"
#include "plat/winerror.h"

namespace plat {
namespace {

std::mutex gLock;
std::string gRoot;
std::string gToken;
std::string gComputer;

// Tries mkdir at each slash and at the end: "/a/b" gives "/a/" and then "/a/b". Results are
// ignored because the leading folders usually exist already, so a real failure shows only when the
// folder is used.
void MakeDirs(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i < path.size(); ++i) {
    partial += path[i];
    if ((path[i] == '/' && i > 0) || i + 1 == path.size()) mkdir(partial.c_str(), 0777);
  }
}

std::string ReadEnv(const char* name) {
  const char* value = getenv(name);
  return value ? std::string(value) : std::string();
}

// The caller must hold gLock. The root and the token are set together, so a filled gRoot means
// gToken is valid too.
const std::string& RootLocked() {
  if (gRoot.empty()) {
    std::string root = ReadEnv("PLATFORM_ROOT");
    if (root.empty()) {
      std::string home = ReadEnv("HOME");
      if (home.empty()) home = "/tmp";
      root = home + "/.local/share/platform-root";
    }
    if (root[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) root = std::string(cwd) + "/" + root;
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    // The folder must exist before realpath can resolve it. Resolving links gives two spellings of
    // one folder the same root and therefore the same token.
    MakeDirs(root);
    char resolved[PATH_MAX];
    if (realpath(root.c_str(), resolved)) root = resolved;
    gRoot = root;
    gToken = std::to_string(std::hash<std::string>{}(gRoot) & 0xFFFFFFFFu);
  }
  return gRoot;
}

}  // namespace

const std::string& MachineRoot() {
  std::lock_guard<std::mutex> guard(gLock);
  return RootLocked();
}

// Must be called without gLock, since MachineRoot takes it and the mutex is not recursive.
std::string MachineFolder(const char* name) {
  std::string path = MachineRoot() + "/" + name;
  MakeDirs(path);
  return path;
}

const std::string& MachineToken() {
  std::lock_guard<std::mutex> guard(gLock);
  RootLocked();
  return gToken;
}

const std::string& ComputerName() {
  std::lock_guard<std::mutex> guard(gLock);
  if (gComputer.empty()) {
    std::string name = ReadEnv("PLATFORM_COMPUTERNAME");
    if (name.empty()) name = "PLATFORMPC";
    for (char& c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    gComputer = name;
  }
  return gComputer;
}

// The boot id lives in <root>/boot-id; a real restart of the host also starts a new boot.
std::string BootId() {
  std::string hostBoot;
  {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::getline(in, hostBoot);
  }
  std::string file = MachineRoot() + "/boot-id";
  std::string stamp;
  {
    std::ifstream in(file);
    std::getline(in, stamp);
  }
  // The stamp is "<host boot>:<counter>"; a stamp from another host boot is stale.
  if (stamp.compare(0, hostBoot.size() + 1, hostBoot + ":") != 0) {
    stamp = hostBoot + ":0";
    // The pid keeps the temporary files of different processes apart, and rename swaps in the
    // finished file so a reader does not meet a half-written stamp.
    std::string tmp = file + ".tmp" + std::to_string(getpid());
    {
      std::ofstream out(tmp);
      out << stamp << "\n";
    }
    rename(tmp.c_str(), file.c_str());
  }
  return stamp;
}

void ApplyStartupRenames();

// Pending renames are applied before the boot count moves on. A stamp of "abc:0" then becomes
// "abc:1", which BootId accepts because the part before the colon still matches the host.
void SimulateRestart() {
  ApplyStartupRenames();
  std::string current = BootId();
  size_t colon = current.rfind(':');
  unsigned long counter = strtoul(current.c_str() + colon + 1, nullptr, 10);
  std::string file = MachineRoot() + "/boot-id";
  std::string tmp = file + ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(tmp);
    out << current.substr(0, colon) << ":" << (counter + 1) << "\n";
  }
  rename(tmp.c_str(), file.c_str());
}

namespace {
std::vector<void (*)()>& Hooks() {
  static std::vector<void (*)()>* hooks = new std::vector<void (*)()>;
  return *hooks;
}
}  // namespace

void AddMachineResetHook(void (*hook)()) {
  std::lock_guard<std::mutex> guard(gLock);
  Hooks().push_back(hook);
}

void ResetMachineForTests() {
  std::vector<void (*)()> hooks;
  {
    std::lock_guard<std::mutex> guard(gLock);
    gRoot.clear();
    gToken.clear();
    gComputer.clear();
    hooks = Hooks();
  }
  // The hooks run from a copy after gLock is released, so a hook may call MachineRoot or add
  // another hook without deadlock.
  for (auto hook : hooks) hook();
}

}  // namespace plat

BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  if (lpBuffer == nullptr || nSize == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string& name = plat::ComputerName();
  // The size needed includes the terminator but the size returned on success does not:
  // "PLATFORMPC" needs 11 and reports 10.
  if (*nSize < name.size() + 1) {
    *nSize = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  memcpy(lpBuffer, name.c_str(), name.size() + 1);
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}
