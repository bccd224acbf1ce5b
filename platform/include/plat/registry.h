// The registry: one store per computer of the machine, shared by every process on the root.
//
// Keys and value names are case-insensitive and keep the case they were created with.
// Subkeys enumerate in name order (case-insensitive), values in the order they were first set.
// Value data is kept exactly as set: a REG_SZ set with its NUL is read back with it.
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes and HKEY_CURRENT_USER is
// HKEY_USERS\.DEFAULT. Access rights asked for when a key is opened are enforced.
// RegDeleteKey removes the key with all of its subkeys ("" names the key itself).
// A buffer too short for a value's data gets ERROR_MORE_DATA and the size needed, and is left
// alone; so is a name buffer of RegEnumKeyEx or RegEnumValue, whose size out is then the
// characters needed with the NUL (RegQueryInfoKey's class: without it, as on the target).
// Key names are at most 255 characters, keys at most 512 levels deep, value names at most
// 16,383 characters, value data at most 64 MiB less 4 KiB (longer: ERROR_INVALID_PARAMETER).
// A write answered 0 survives any process being killed, a compaction of the files included.
//
// A computer other than this one is reached with RegConnectRegistry; it is known to the
// network when a process running under that computer name has used its registry on this
// root (its store exists), else the connection fails with ERROR_BAD_NETPATH.
#pragma once

#include <string>
#include <string_view>

#include "plat/wintypes.h"

typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_READ 0x00020019u
#define KEY_EXECUTE 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_ALL_ACCESS 0x000F003Fu

EXTERN_C DLLEXPORT LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
EXTERN_C DLLEXPORT LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired,
                                             PHKEY phkResult);
EXTERN_C DLLEXPORT LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
EXTERN_C DLLEXPORT LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass,
                                               DWORD dwOptions, REGSAM samDesired,
                                               LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                               LPDWORD lpdwDisposition);
EXTERN_C DLLEXPORT LONG WINAPI RegCloseKey(HKEY hKey);
EXTERN_C DLLEXPORT LONG WINAPI RegFlushKey(HKEY hKey);
EXTERN_C DLLEXPORT LONG WINAPI RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult);

EXTERN_C DLLEXPORT LONG WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, PLONG lpcbData);
EXTERN_C DLLEXPORT LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved,
                                                LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
EXTERN_C DLLEXPORT LONG WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData,
                                            DWORD cbData);
EXTERN_C DLLEXPORT LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType,
                                              const BYTE* lpData, DWORD cbData);
EXTERN_C DLLEXPORT LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
EXTERN_C DLLEXPORT LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);

EXTERN_C DLLEXPORT LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
EXTERN_C DLLEXPORT LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName,
                                             LPDWORD lpReserved, LPSTR lpClass, LPDWORD lpcchClass,
                                             PFILETIME lpftLastWriteTime);
EXTERN_C DLLEXPORT LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                             LPDWORD lpcbData);
EXTERN_C DLLEXPORT LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen,
                                                LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime);

#define RegOpenKey RegOpenKeyA
#define RegOpenKeyEx RegOpenKeyExA
#define RegCreateKey RegCreateKeyA
#define RegCreateKeyEx RegCreateKeyExA
#define RegConnectRegistry RegConnectRegistryA
#define RegQueryValue RegQueryValueA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValue RegSetValueA
#define RegSetValueEx RegSetValueExA
#define RegDeleteValue RegDeleteValueA
#define RegDeleteKey RegDeleteKeyA
#define RegEnumKey RegEnumKeyA
#define RegEnumKeyEx RegEnumKeyExA
#define RegEnumValue RegEnumValueA
#define RegQueryInfoKey RegQueryInfoKeyA

namespace plat {

// Where a registry file (REGEDIT4 text) could not be read: the 1-based line and what is wrong.
struct RegFileError {
  DWORD line = 0;
  std::string message;
};

// Merges REGEDIT4 text into this computer's registry, as the registry editor does:
// "[key]" creates a key, "[-key]" deletes it with its subkeys, "name"=data and @=data set
// values ("string", dword:, hex:, hex(type):), "name"=- deletes a value. In a value name \r and
// \n stand for CR and LF; a key name holding them is written ["HKEY_...\\path"], escaped the
// same way. The whole text is checked first: malformed text, a NUL inside a name and names or
// data over the limits change nothing and give ERROR_BAD_FORMAT with the line. A key that
// cannot be made or written (a non-volatile key below a volatile one) gives that call's error,
// with the line.
DLLEXPORT LONG ImportRegText(std::string_view text, RegFileError* error = nullptr);
DLLEXPORT LONG ImportRegFile(const std::string& hostPath, RegFileError* error = nullptr);

// REGEDIT4 text of one key and its subkeys ("HKEY_LOCAL_MACHINE\Software\..."), or of the
// whole registry when the key is empty; lines end in CR LF. Every name and value imports back
// as it was. ERROR_FILE_NOT_FOUND when the key
// does not exist. ExportRegFile writes the text to a host file.
DLLEXPORT LONG ExportRegText(const std::string& key, std::string* text);
DLLEXPORT LONG ExportRegFile(const std::string& hostPath, const std::string& key);

}  // namespace plat
