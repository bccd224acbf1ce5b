// Registry records of installed files and the actions that run after a file is written.
#include "plat/module.h"
#include "plat/process.h"
#include "vandrel.h"

namespace vandrel {
namespace {

void SetText(HKEY key, const char* value, const std::string& text) {
  RegSetValueExA(key, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>(text.size() + 1));
}

std::string LastComponent(const std::string& path) {
  size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Extension(const std::string& path) {
  std::string last = LastComponent(path);
  size_t dot = last.find_last_of('.');
  return dot == std::string::npos ? std::string() : last.substr(dot);
}

typedef LONG(WINAPI* EntryPoint)();

}  // namespace

void FileEntry::WriteRegistry(HKEY setKey) {
  if (!setKey) return;
  HKEY fileKey = nullptr;
  if (RegCreateKeyExA(setKey, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &fileKey, nullptr) !=
      ERROR_SUCCESS) {
    return;
  }
  SetText(fileKey, "Version", versionText);
  if (!win95Version.empty()) SetText(fileKey, "Win95Version", win95Version);
  if (!winNTVersion.empty()) SetText(fileKey, "WinNTVersion", winNTVersion);
  // An older copy only passes through the temporary folder: the installed file stays where
  // its record says.
  if (!targetDir.empty() && !keepsLocation) SetText(fileKey, "FileLocation", targetDir);
  RegCloseKey(fileKey);
}

void ComServerEntry::Register(bool instrumented) {
  std::string path = DiskPath();
  if (path.empty()) return;
  HMODULE library = LoadLibraryA(path.c_str());
  if (!library) return;
  if (auto reg = reinterpret_cast<EntryPoint>(GetProcAddress(library, "DllRegisterServer"))) reg();
  if (instrumented) {
    if (auto set = reinterpret_cast<EntryPoint>(GetProcAddress(library, "SetInstrumCLSID"))) set();
  }
  FreeLibrary(library);
}

void ComServerEntry::PostInstall() { Register(false); }

void InstrumentedComEntry::PostInstall() { Register(true); }

void ScriptEntry::PostInstall() {
  // The file as it was written: the target directory (the temporary directory) and the name.
  std::string path = DiskPath();
  if (path.empty()) return;
  std::string ext = Extension(path);
  bool companion = EqualNoCase(LastComponent(path), "Wendrel.exe");
  if (EqualNoCase(ext, ".reg")) {
    // The registry editor's silent merge.
    std::string host;
    LONG rc = plat::ToHostPath(path.c_str(), host) ? plat::ImportRegFile(host) : ERROR_PATH_NOT_FOUND;
    if (rc != ERROR_SUCCESS) MessageBeep(MB_ICONEXCLAMATION);
    DeleteFileA(path.c_str());
    return;
  }
  std::vector<std::string> command;
  if (EqualNoCase(ext, ".inf")) {
    command = {"rundll.exe", "setupx.dll,InstallHinfSection", "DefaultInstall", "132", path};
  } else if (EqualNoCase(ext, ".exe")) {
    command = {path};
  } else {
    return;
  }
  if (companion) {
    // The companion program runs on its own and keeps its file.
    if (!plat::RunProgram(command, false, nullptr)) MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  DWORD exitCode = 0;
  if (!plat::RunProgram(command, true, &exitCode) || exitCode != 0) MessageBeep(MB_ICONEXCLAMATION);
  DeleteFileA(path.c_str());
}

}  // namespace vandrel
