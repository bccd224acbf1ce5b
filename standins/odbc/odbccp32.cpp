// ODBCCP32.DLL: the ODBC installer's driver installation from a setup information file, its
// data-source administrator, and data-source configuration. Driver and data-source entries
// live in the machine's ODBCINST.INI and ODBC.INI (in the Windows folder), which the host's
// unixODBC installer library keeps.
//
// The setup information file is an INI file:
//
//   [ODBC Drivers]
//   TQ/ODBC R/W=Installed          ; one key per driver
//
//   [TQ/ODBC R/W]
//   Driver=TQODBC32.DLL            ; required: the driver's file
//   Setup=TQODBCST.DLL             ; optional: its setup library's file
//   APILevel=1                     ; any other key goes to ODBCINST.INI as it is
//
// The files named by Driver and Setup are copied from the source folder into the system
// folder, and the driver's entry names the copies.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "odbc_host.h"
#include "odbcint_texts.h"
#include "plat/dialogs.h"
#include "plat/files.h"
#include "plat/ini.h"
#include "plat/module.h"
#include "plat/resources.h"
#include "plat/strings.h"
#include "plat/win32.h"

#define ODBC_ADD_DSN 1
#define ODBC_REMOVE_DEFAULT_DSN 7

#define IDD_ADMIN 100
#define IDC_ADMIN_DRIVERS 101
#define IDC_ADMIN_SOURCES 102

namespace {

HMODULE gTexts;  // ODBCINT.DLL

constexpr DWORD kMaxSection = 1u << 20;
constexpr size_t kMaxDriverList = 1u << 16;

std::string Text(UINT id, std::initializer_list<std::string> args = {}) {
  char buffer[1024];
  int length = gTexts ? LoadStringA(gTexts, id, buffer, sizeof buffer) : 0;
  std::string pattern =
      length > 0 ? std::string(buffer, static_cast<size_t>(length)) : "ODBC installer text " + std::to_string(id);
  std::string text;
  for (size_t at = 0; at < pattern.size(); ++at) {
    char next = at + 1 < pattern.size() ? pattern[at + 1] : 0;
    if (pattern[at] == '%' && next >= '1' && next <= '9') {
      size_t index = static_cast<size_t>(next - '1');
      if (index < args.size()) text += *(args.begin() + index);
      ++at;
    } else {
      text += pattern[at];
    }
  }
  return text;
}

void Complain(HWND owner, const std::string& text) {
  MessageBoxA(owner, text.c_str(), Text(IDS_CAPTION).c_str(), MB_OK | MB_ICONSTOP);
}

// unixODBC keeps the files of this machine's Windows folder.
void UseMachineFiles() {
  char windows[MAX_PATH];
  UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  std::string host;
  if (length == 0 || length >= sizeof windows || !plat::ToHostPath(windows, host)) return;
  odbchost::UseFolder(host);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

enum class SectionRead { Ok, Missing, TooLarge };

// The key=value lines of an INI section; a line without "=" is a key with an empty value.
SectionRead ReadSection(const std::string& file, const char* section, Entries& entries) {
  std::vector<char> buffer(4096);
  DWORD used = 0;
  for (;;) {
    used = GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    if (used + 2 < buffer.size()) break;
    if (buffer.size() >= kMaxSection) return SectionRead::TooLarge;
    buffer.resize(buffer.size() * 2);
  }
  entries.clear();
  size_t at = 0;
  while (at < used && buffer[at]) {
    std::string line(buffer.data() + at);
    at += line.size() + 1;
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      entries.emplace_back(line, "");
    else
      entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return entries.empty() ? SectionRead::Missing : SectionRead::Ok;
}

bool SameText(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// Copies one file of a driver into the system folder and gives the copy's host path.
bool InstallFile(HWND owner, const std::string& inf, const std::string& driver, const std::string& name,
                 const std::string& source, std::string& installedHost) {
  std::string from, to;
  char system[MAX_PATH];
  UINT length = GetSystemDirectoryA(system, sizeof system);
  if (!plat::JoinUnder(source, name.c_str(), from) || length == 0 || length >= sizeof system ||
      !plat::JoinUnder(system, name.c_str(), to)) {
    Complain(owner, Text(IDS_BAD_FILE_NAME, {inf, name, driver}));
    return false;
  }
  if (GetFileAttributesA(from.c_str()) == INVALID_FILE_ATTRIBUTES) {
    Complain(owner, Text(IDS_FILE_MISSING, {from, driver}));
    return false;
  }
  if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
    Complain(owner, Text(IDS_COPY_FAILED, {from, to, std::to_string(GetLastError())}));
    return false;
  }
  if (!plat::ToHostPath(to.c_str(), installedHost)) {
    Complain(owner, Text(IDS_COPY_FAILED, {from, to, std::to_string(GetLastError())}));
    return false;
  }
  return true;
}

bool InstallDriver(HWND owner, const std::string& inf, const std::string& source, const std::string& driver) {
  Entries section;
  SectionRead read = ReadSection(inf, driver.c_str(), section);
  if (read == SectionRead::TooLarge) {
    Complain(owner, Text(IDS_INF_UNREADABLE, {inf}));
    return false;
  }
  if (read == SectionRead::Missing) {
    Complain(owner, Text(IDS_NO_SECTION, {inf, driver}));
    return false;
  }
  bool hasDriverFile = false;
  odbchost::Attributes attributes;
  for (auto& [key, value] : section) {
    if (SameText(key, "Driver") || SameText(key, "Setup")) {
      if (value.empty()) continue;
      std::string installed;
      if (!InstallFile(owner, inf, driver, value, source, installed)) return false;
      hasDriverFile |= SameText(key, "Driver");
      attributes.emplace_back(key, installed);
    } else {
      attributes.emplace_back(key, value);
    }
  }
  if (!hasDriverFile) {
    Complain(owner, Text(IDS_NO_DRIVER_FILE, {inf, driver}));
    return false;
  }
  std::string error;
  UseMachineFiles();
  if (!odbchost::InstallDriver(driver, attributes, error)) {
    Complain(owner, Text(IDS_REGISTER_FAILED, {driver, error}));
    return false;
  }
  return true;
}

// A caller's list of NUL-terminated names that ends with an empty one.
bool ReadDriverList(LPCSTR list, std::vector<std::string>& names) {
  size_t at = 0;
  while (list[at]) {
    size_t start = at;
    while (list[at]) {
      if (++at >= kMaxDriverList) return false;
    }
    names.emplace_back(list + start, at - start);
    if (++at >= kMaxDriverList) return false;
  }
  return true;
}

std::string JoinOrNone(const std::vector<std::string>& items) {
  if (items.empty()) return Text(IDS_ADMIN_NONE);
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

INT_PTR CALLBACK AdminProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  // The texts' library is loaded first, as an import would be.
  if (reason == DLL_PROCESS_ATTACH) {
    gTexts = GetModuleHandleA("ODBCINT.DLL");
    if (!gTexts) return FALSE;
  }
  return TRUE;
}

// Installs the drivers of a setup information file: those of lpszDrivers (a list of names,
// each ending with a NUL, the list with an empty name), or every driver the file lists when
// lpszDrivers is null or empty. The driver files are taken from lpszSrcPath, or from the
// file's own folder when that is null or empty. Every failure is told to the user.
EXTERN_C DLLEXPORT BOOL WINAPI SQLInstallODBC(HWND hwndParent, LPCSTR lpszInfFile, LPCSTR lpszSrcPath,
                                              LPCSTR lpszDrivers) {
  if (!IsWindow(hwndParent) || !lpszInfFile || !*lpszInfFile) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  char full[MAX_PATH];
  LPSTR namePart = nullptr;
  DWORD length = GetFullPathNameA(lpszInfFile, sizeof full, full, &namePart);
  if (length == 0 || length >= sizeof full || !namePart) {
    Complain(hwndParent, Text(IDS_INF_MISSING, {lpszInfFile}));
    return FALSE;
  }
  std::string inf = full;
  DWORD attributes = GetFileAttributesA(full);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    Complain(hwndParent, Text(IDS_INF_MISSING, {inf}));
    return FALSE;
  }
  std::string source =
      lpszSrcPath && *lpszSrcPath ? std::string(lpszSrcPath) : std::string(full, static_cast<size_t>(namePart - full));

  Entries listed;
  SectionRead read = ReadSection(inf, "ODBC Drivers", listed);
  if (read == SectionRead::TooLarge) {
    Complain(hwndParent, Text(IDS_INF_UNREADABLE, {inf}));
    return FALSE;
  }
  std::vector<std::string> drivers;
  if (lpszDrivers && *lpszDrivers) {
    if (!ReadDriverList(lpszDrivers, drivers)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    for (const std::string& wanted : drivers) {
      bool known =
          std::any_of(listed.begin(), listed.end(), [&](const auto& entry) { return SameText(entry.first, wanted); });
      if (!known) {
        Complain(hwndParent, Text(IDS_UNKNOWN_DRIVER, {inf, wanted}));
        return FALSE;
      }
    }
  } else {
    for (const auto& entry : listed) drivers.push_back(entry.first);
  }
  if (drivers.empty()) {
    Complain(hwndParent, Text(IDS_NO_DRIVERS, {inf}));
    return FALSE;
  }
  for (const std::string& driver : drivers) {
    if (!InstallDriver(hwndParent, inf, source, driver)) return FALSE;
  }
  return TRUE;
}

// The data-source administrator: a modal dialog that shows the installed drivers and the
// data sources until the user closes it.
EXTERN_C DLLEXPORT BOOL WINAPI SQLManageDataSources(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  UseMachineFiles();
  std::vector<std::string> sources;
  for (const auto& [name, driver] : odbchost::DataSources())
    sources.push_back(driver.empty() ? name : name + " (" + driver + ")");

  plat::DialogTemplate admin;
  admin.title = Text(IDS_ADMIN_TITLE);
  admin.x = 20, admin.y = 20, admin.cx = 260, admin.cy = 110;
  admin.controls.push_back({IDC_ADMIN_DRIVERS, "STATIC",
                            Text(IDS_ADMIN_DRIVERS, {JoinOrNone(odbchost::InstalledDrivers())}),
                            WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 10, 240, 30});
  admin.controls.push_back({IDC_ADMIN_SOURCES, "STATIC", Text(IDS_ADMIN_SOURCES, {JoinOrNone(sources)}),
                            WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 45, 240, 30});
  admin.controls.push_back(
      {IDOK, "BUTTON", Text(IDS_ADMIN_CLOSE), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 104, 88, 52, 14});
  HMODULE self = plat::ThisModule();
  plat::RegisterDialogTemplate(self, IDD_ADMIN, admin);
  return DialogBoxParamA(self, MAKEINTRESOURCE(IDD_ADMIN), hwnd, AdminProc, 0) == -1 ? FALSE : TRUE;
}

// Hands a data-source request (ODBC_ADD_DSN to ODBC_REMOVE_DEFAULT_DSN) for a driver to the
// driver's setup library, through the host's installer.
EXTERN_C DLLEXPORT BOOL WINAPI SQLConfigDataSource(HWND hwndParent, WORD fRequest, LPCSTR lpszDriver,
                                                   LPCSTR lpszAttributes) {
  if (fRequest < ODBC_ADD_DSN || fRequest > ODBC_REMOVE_DEFAULT_DSN || !lpszDriver) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  UseMachineFiles();
  std::string error;
  return odbchost::ConfigDataSource(hwndParent, fRequest, lpszDriver, lpszAttributes ? lpszAttributes : "", error)
             ? TRUE
             : FALSE;
}
