// Only this file sees unixODBC's declarations.
#include "odbc_host.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <odbcinst.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace odbchost {
namespace {

constexpr size_t kMaxWordBuffer = 65535;  // sizes unixODBC takes as a WORD
constexpr size_t kMaxSectionList = 1u << 20;
// unixODBC's lists leave out the names that do not fit whole, without telling: a list whose
// room left is smaller than a long name may be cut short.
constexpr size_t kLongestName = 256;

// Splits a list of NUL-terminated texts that ends with an empty one.
std::vector<std::string> SplitList(const char* buffer, size_t size) {
  std::vector<std::string> items;
  size_t at = 0;
  while (at < size && buffer[at]) {
    size_t len = strnlen(buffer + at, size - at);
    items.emplace_back(buffer + at, len);
    at += len + 1;
  }
  return items;
}

std::string LastInstallerError() {
  DWORD code = 0;
  char message[SQL_MAX_MESSAGE_LENGTH] = {};
  WORD length = 0;
  SQLRETURN rc = SQLInstallerError(1, &code, message, sizeof message, &length);
  if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) return "unknown installer error";
  return std::string(message) + " (" + std::to_string(code) + ")";
}

// unixODBC's own object, kept loaded for the life of the process: it holds caches that point
// into its own memory, and its cached folder (below) must not be lost.
void* HostLibrary() {
  static void* lib = [] {
    Dl_info info = {};
    if (!dladdr(reinterpret_cast<void*>(&SQLInstallDriverEx), &info) || !info.dli_fname)
      return static_cast<void*>(nullptr);
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }();
  return lib;
}

// The ODBC stand-in exports a function of this name itself, so unixODBC's is taken from
// unixODBC's own object, never by the name alone.
using ConfigDataSourceFn = BOOL (*)(HWND, WORD, LPCSTR, LPCSTR);
ConfigDataSourceFn HostConfigDataSource() {
  void* lib = HostLibrary();
  return lib ? reinterpret_cast<ConfigDataSourceFn>(dlsym(lib, "SQLConfigDataSource")) : nullptr;
}

}  // namespace

// unixODBC reads ODBCSYSINI once per process and keeps it. So that it follows the machine
// when that changes (tests give each case a machine of its own), it is given
// "/proc/self/fd/<n>": a descriptor of the machine's folder, replaced at every call. The
// descriptor's number is kept in the environment, with the process id, for every copy of this
// library that the process loads.
void UseFolder(const std::string& folder) {
  HostLibrary();
  setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
  int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    setenv("ODBCSYSINI", folder.c_str(), 1);
    return;
  }
  constexpr const char* kKept = "PLATFORM_ODBCSYSINI_FD";  // "<pid>:<fd>"
  int slot = -1;
  long pid = 0;
  struct stat st;
  if (const char* kept = getenv(kKept); kept && sscanf(kept, "%ld:%d", &pid, &slot) == 2 && pid == getpid() &&
                                        slot != fd && fstat(slot, &st) == 0 && S_ISDIR(st.st_mode) &&
                                        dup3(fd, slot, O_CLOEXEC) == slot) {
    close(fd);
  } else {
    slot = fd;
    setenv(kKept, (std::to_string(getpid()) + ":" + std::to_string(slot)).c_str(), 1);
  }
  setenv("ODBCSYSINI", ("/proc/self/fd/" + std::to_string(slot)).c_str(), 1);
}

bool InstallDriver(const std::string& name, const Attributes& attributes, std::string& error) {
  // "name\0key=value\0...\0\0"
  std::string entry = name;
  entry.push_back('\0');
  for (const auto& [key, value] : attributes) {
    entry += key + "=" + value;
    entry.push_back('\0');
  }
  entry.push_back('\0');
  char pathOut[1024] = {};
  WORD pathLength = 0;
  DWORD usage = 0;
  if (!SQLInstallDriverEx(entry.data(), nullptr, pathOut, sizeof pathOut, &pathLength, ODBC_INSTALL_COMPLETE, &usage)) {
    error = LastInstallerError();
    return false;
  }
  return true;
}

std::vector<std::string> InstalledDrivers() {
  std::vector<char> buffer(4096);
  for (;;) {
    WORD used = 0;
    if (!SQLGetInstalledDrivers(buffer.data(), static_cast<WORD>(buffer.size()), &used)) return {};
    if (used + kLongestName < buffer.size() || buffer.size() >= kMaxWordBuffer) break;
    buffer.resize(std::min(buffer.size() * 2, kMaxWordBuffer));
  }
  return SplitList(buffer.data(), buffer.size());
}

std::string DriverValue(const std::string& driver, const std::string& key) {
  char value[1024] = {};
  SQLGetPrivateProfileString(driver.c_str(), key.c_str(), "", value, sizeof value, "ODBCINST.INI");
  return std::string(value, strnlen(value, sizeof value));
}

std::vector<std::pair<std::string, std::string>> DataSources() {
  std::vector<char> names(8192);
  int used = 0;
  for (;;) {
    used = SQLGetPrivateProfileString(nullptr, nullptr, "", names.data(), static_cast<int>(names.size()), "ODBC.INI");
    if (used <= 0 || static_cast<size_t>(used) + kLongestName < names.size() || names.size() >= kMaxSectionList) break;
    names.resize(names.size() * 2);
  }
  std::vector<std::pair<std::string, std::string>> sources;
  if (used <= 0) return sources;
  for (const std::string& name : SplitList(names.data(), std::min(static_cast<size_t>(used) + 1, names.size()))) {
    if (name == "ODBC Data Sources" || name == "ODBC") continue;
    char driver[1024] = {};
    SQLGetPrivateProfileString(name.c_str(), "Driver", "", driver, sizeof driver, "ODBC.INI");
    sources.emplace_back(name, std::string(driver, strnlen(driver, sizeof driver)));
  }
  return sources;
}

bool ConfigDataSource(void* window, unsigned short request, const char* driver, const char* attributes,
                      std::string& error) {
  ConfigDataSourceFn fn = HostConfigDataSource();
  if (!fn) {
    error = "the host's ODBC installer has no SQLConfigDataSource";
    return false;
  }
  if (!fn(window, request, driver, attributes)) {
    error = LastInstallerError();
    return false;
  }
  return true;
}

}  // namespace odbchost
