// Process-wide state of the configuration library and the registry access it is built on.
#pragma once

#include <string>

#include "plat/win32.h"

#define CFG_REAL_KEY "Software\\Tarvex\\TQPrintServer"
#define CFG_SCRATCH_KEY "Software\\Tarvex\\TQPSTmpReg"
#define CFG_PARENT_KEY "Software\\Tarvex"
#define CFG_CURRENT_VERSION "CurrentVersion"
#define CFG_FLAG_CURRENT_VERSION 254
#define CFG_FLAG_COUNT 255

namespace cfg {

struct STATE {
  char szRealKey[256];
  char szWorkingKey[256];
  char szTarget[256];
  WORD awChanged[CFG_FLAG_COUNT];
  bool abSelected[CFG_FLAG_COUNT - 1];  // LUs copied into the scratch key by this process
};

STATE& State();

// The changed flag a key name marks: 254 for "CurrentVersion", else the number after "LU";
// -1 when it lies outside 0 to 253.
int FlagOfKey(LPCSTR pszKey);

// True when the target computer is this one.
bool TargetIsLocal();

// Opens HKEY_LOCAL_MACHINE of the target computer; the handle is closed with CloseMachine.
LONG OpenMachine(HKEY* phkMachine);
void CloseMachine(HKEY hkMachine);

// Creates or opens base\key under the local or a remote HKEY_LOCAL_MACHINE. Missing keys
// above the print server's own keys are made ordinary keys, so that a volatile scratch key
// never becomes the parent of the real key.
LONG CreateKey(HKEY hkMachine, LPCSTR pszBase, LPCSTR pszKey, DWORD dwOptions, LPCSTR pszClass, HKEY* phk);

// Reads a value of base\key on the local computer as GetIniString does; returns 0, or 1 when
// the key cannot be opened. The default is delivered whenever no value could be read.
UINT ReadValue(LPCSTR pszBase, LPCSTR pszKey, LPCSTR pszValue, LPCSTR pszDefault, LPBYTE pData,
               DWORD* pdwLength, DWORD* pdwType);

// Copies a default text into a caller's buffer of the given size, cut to fit, terminated.
void CopyDefault(LPCSTR pszDefault, LPBYTE pData, DWORD dwSize);

// Queries an open key's value into a buffer. REG_SZ data always comes back terminated, with
// the length of the text without its NUL; false when it is missing or does not fit.
bool QueryText(HKEY hk, LPCSTR pszValue, LPBYTE pData, DWORD* pdwLength, DWORD* pdwType);

// Reads a text value into a buffer of the given size (default on any failure).
std::string ReadText(LPCSTR pszBase, LPCSTR pszKey, LPCSTR pszValue, LPCSTR pszDefault, DWORD dwSize);

}  // namespace cfg
