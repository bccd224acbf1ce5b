/*
 * Reads the driver's settings from the registry into a fresh LINK_SETTINGS; it fails only when the
 * key cannot be opened or the host address is not usable text, while the other values fall back to
 * defaults.
 */
#include "link_settings.h"

#include "plat/registry.h"
#include "plat/winerror.h"

namespace snalink {

namespace {

bool ReadText(HKEY key, const char* name, std::string& out) {
  char buf[1024];
  DWORD type = 0;
  DWORD size = sizeof buf;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS) return false;
  if (type != REG_SZ || size == 0) return false;
  size_t n = size;
  // A value may fill all 1024 bytes without a terminator; the cut to 1023 leaves room for the zero
  // written next.
  if (n > sizeof buf - 1) n = sizeof buf - 1;
  buf[n] = 0;
  out = buf;
  return !out.empty();
}

}  // namespace

bool ReadLinkSettings(LINK_SETTINGS& settings) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, LINK_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  settings = LINK_SETTINGS{};
  bool ok = ReadText(key, "HostAddress", settings.strAddress);
  ReadText(key, "HostProgram", settings.strProgram);
  ReadText(key, "HostScript", settings.strScript);
  settings.dwConnectTimeout = settings.strProgram.empty() ? 0 : 3000;
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, "ConnectTimeout", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value) {
    settings.dwConnectTimeout = value;
  }
  RegCloseKey(key);
  return ok;
}

}  // namespace snalink
