/*
 * Keeps the one STATE that the editing calls share, and wraps the registry access that they and
 * the record reader use. OpenMachine follows szTarget to the local or a remote machine, while
 * ReadValue and ReadText read from this computer whatever the target is. Reads pass through
 * QueryText, which returns text terminated or fails, and a value that cannot be read is replaced
 * with the caller's default by CopyDefault. CreateKey serves the writing side.
 */
#include "config_state.h"

#include <cstdlib>
#include <cstring>

namespace cfg {

STATE& State() {
  static STATE state{};
  return state;
}

// "LU12" skips two characters and gives 12, while "LU254" gives -1, so flag 254 is reached only
// through "CurrentVersion".
int FlagOfKey(LPCSTR pszKey) {
  if (pszKey == nullptr) return -1;
  if (strcmp(pszKey, CFG_CURRENT_VERSION) == 0) return CFG_FLAG_CURRENT_VERSION;
  if (strlen(pszKey) < 2) return -1;
  int lu = atoi(pszKey + 2);
  return (lu >= 0 && lu < CFG_FLAG_COUNT - 1) ? lu : -1;
}

bool TargetIsLocal() { return State().szTarget[0] == '.'; }

LONG OpenMachine(HKEY* phkMachine) {
  if (TargetIsLocal()) {
    *phkMachine = HKEY_LOCAL_MACHINE;
    return ERROR_SUCCESS;
  }
  return RegConnectRegistryA(State().szTarget, HKEY_LOCAL_MACHINE, phkMachine);
}

void CloseMachine(HKEY hkMachine) {
  // For the local machine OpenMachine hands out the predefined key without opening it, so only a
  // handle from RegConnectRegistryA is closed.
  if (hkMachine != HKEY_LOCAL_MACHINE) RegCloseKey(hkMachine);
}

namespace {
std::string Join(LPCSTR pszBase, LPCSTR pszKey) {
  std::string path = pszBase ? pszBase : "";
  if (pszKey && *pszKey) {
    if (!path.empty()) path += '\\';
    path += pszKey;
  }
  return path;
}
}  // namespace

LONG CreateKey(HKEY hkMachine, LPCSTR pszBase, LPCSTR pszKey, DWORD dwOptions, LPCSTR pszClass, HKEY* phk) {
  std::string path = Join(pszBase, pszKey);
  if (path.compare(0, strlen(CFG_PARENT_KEY "\\"), CFG_PARENT_KEY "\\") == 0) {
    HKEY hkParent;
    DWORD disposition;
    if (RegCreateKeyExA(hkMachine, CFG_PARENT_KEY, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &hkParent, &disposition) == ERROR_SUCCESS)
      RegCloseKey(hkParent);
  }
  DWORD disposition;
  return RegCreateKeyExA(hkMachine, path.c_str(), 0, const_cast<LPSTR>(pszClass), dwOptions, KEY_ALL_ACCESS, nullptr,
                         phk, &disposition);
}

void CopyDefault(LPCSTR pszDefault, LPBYTE pData, DWORD dwSize) {
  if (pData == nullptr || dwSize == 0) return;
  const char* text = pszDefault ? pszDefault : "";
  size_t n = strnlen(text, dwSize - 1);
  memcpy(pData, text, n);
  pData[n] = 0;
}

bool QueryText(HKEY hk, LPCSTR pszValue, LPBYTE pData, DWORD* pdwLength, DWORD* pdwType) {
  // RegQueryValueExA overwrites *pdwLength with the data's size, so the buffer's size is kept for
  // the check below.
  DWORD size = *pdwLength;
  DWORD type = 0;
  if (RegQueryValueExA(hk, pszValue, nullptr, &type, pData, pdwLength) != ERROR_SUCCESS) return false;
  if (pdwType) *pdwType = type;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    // Text stored without its NUL, or with none at all, still comes back terminated.
    DWORD text = static_cast<DWORD>(strnlen(reinterpret_cast<const char*>(pData), *pdwLength));
    // A 4-byte buffer filled by "ABCD" has no room for a NUL and fails; an unterminated "ABC" is
    // terminated and reported as 4.
    if (text == size) return false;
    pData[text] = 0;
    *pdwLength = text + 1;
  }
  return true;
}

UINT ReadValue(LPCSTR pszBase, LPCSTR pszKey, LPCSTR pszValue, LPCSTR pszDefault, LPBYTE pData, DWORD* pdwLength,
               DWORD* pdwType) {
  if (pData == nullptr || pdwLength == nullptr) return 1;
  DWORD size = *pdwLength;
  HKEY hk;
  std::string path = Join(pszBase, pszKey);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &hk) != ERROR_SUCCESS) {
    CopyDefault(pszDefault, pData, size);
    return 1;
  }
  DWORD type = 0;
  if (!QueryText(hk, pszValue, pData, pdwLength, &type)) {
    CopyDefault(pszDefault, pData, size);
  } else {
    // The NUL that QueryText counted is taken off for REG_SZ: "Yes" goes from 4 to 3.
    if (type == REG_SZ) --*pdwLength;
    if (pdwType) *pdwType = type;
  }
  RegCloseKey(hk);
  return 0;
}

std::string ReadText(LPCSTR pszBase, LPCSTR pszKey, LPCSTR pszValue, LPCSTR pszDefault, DWORD dwSize) {
  std::string buffer(dwSize, '\0');
  DWORD length = dwSize;
  DWORD type = REG_SZ;
  ReadValue(pszBase, pszKey, pszValue, pszDefault, reinterpret_cast<LPBYTE>(buffer.data()), &length, &type);
  // Cuts at the NUL and not at length, which does not describe a delivered default.
  buffer.resize(strnlen(buffer.c_str(), dwSize));
  return buffer;
}

}  // namespace cfg
