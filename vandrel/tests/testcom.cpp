// A library with the self-registration entry points, for the installer's tests: each call
// counts itself in HKEY_LOCAL_MACHINE\Software\VandrelTest.
#include "plat/win32.h"

namespace {

void Count(const char* value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\VandrelTest", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return;
  }
  DWORD count = 0, type = 0, size = sizeof count;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&count), &size) != ERROR_SUCCESS) count = 0;
  ++count;
  RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof count);
  RegCloseKey(key);
}

}  // namespace

EXTERN_C DLLEXPORT LONG WINAPI DllRegisterServer() {
  Count("Registered");
  return 0;
}

EXTERN_C DLLEXPORT LONG WINAPI SetInstrumCLSID() {
  Count("Instrumented");
  return 0;
}
