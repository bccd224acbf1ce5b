/*
 * Loads the library-wide values and the entry of one host system from the registry. Both readers
 * open their key first, reset the caller's struct to its defaults and then overwrite just the
 * values found with the expected type, so a missing value is no failure. When the key cannot be
 * opened, the struct keeps what it held.
 */
#include "doblin_settings.h"

#include "plat/registry.h"
#include "plat/winerror.h"

namespace doblin {

namespace {

bool ReadText(HKEY key, const char* name, std::string& out) {
  char buf[512];
  DWORD type = 0;
  // One byte is held back for the terminator, as REG_SZ data may be stored without one. A value
  // longer than 511 bytes fails the query and leaves out unchanged.
  DWORD size = sizeof buf - 1;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  buf[size < sizeof buf ? size : sizeof buf - 1] = 0;
  out = buf;
  return true;
}

bool ReadDword(HKEY key, const char* name, DWORD& out) {
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return false;
  out = value;
  return true;
}

}  // namespace

bool ReadSettings(SETTINGS& settings) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  settings = SETTINGS{};
  ReadText(key, "DefaultSystem", settings.strDefaultSystem);
  std::string page;
  if (ReadText(key, "HostCodePage", page) && !page.empty()) settings.strHostCodePage = page;
  ReadDword(key, "ConnectTimeout", settings.dwConnectTimeout);
  ReadDword(key, "ReplyTimeout", settings.dwReplyTimeout);
  RegCloseKey(key);
  return true;
}

bool ReadSystem(const char* system, SYSTEM_ENTRY& entry) {
  if (system == nullptr || system[0] == 0) return false;
  std::string path = std::string(kSettingsKey) + "\\Systems\\" + system;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  entry = SYSTEM_ENTRY{};
  ReadText(key, "PrintServer", entry.strServer);
  ReadDword(key, "Kind", entry.dwKind);
  RegCloseKey(key);
  return true;
}

}  // namespace doblin
