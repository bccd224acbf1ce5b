// Win32 path names on the simulated machine.
//
// Drive letters C: to Y: are folders of the machine root (<root>/drive_c, ...; C: always exists,
// another letter exists when its folder does); Z: is the host's own file system, where the
// programs and libraries themselves live. Both slash forms separate names. ".." never climbs
// above a drive's root. Existing names are found case-insensitively; new names keep their case.
// Under a double-byte code page (932) paths are walked by characters, as IsDBCSLeadByte tells
// them: a trail byte of 0x5C is part of its character, never a separator.
#pragma once

#include <string>

#include "plat/wintypes.h"

namespace plat {

// The full, normalised Win32 form of a path ("C:\DIR\FILE.TXT" style, backslashes), resolved
// against the current directory. False with the last error set (ERROR_INVALID_NAME,
// ERROR_BAD_NETPATH for \\server\share names, ERROR_INVALID_DRIVE) when it has none.
DLLEXPORT bool FullWinPath(const char* winPath, std::string& full);

// The host path for a Win32 path, existing components matched case-insensitively.
DLLEXPORT bool ToHostPath(const char* winPath, std::string& host);

// Where the last name of a path starts: just after its last separator (0 when it has none).
DLLEXPORT size_t LastComponent(const std::string& winPath);

// The Win32 form of a host path: inside a drive folder its drive, else Z:.
DLLEXPORT std::string ToWinPath(const std::string& hostPath);

// Joins a name from outside data (a file name in a package, a host's record) under a trusted
// base folder. Refuses (false, ERROR_INVALID_NAME or ERROR_BAD_PATHNAME) a name that is empty,
// absolute, drive-qualified, a network name, holds a component that is ".." or that Win32 would
// refuse, so the result always lies inside the base.
DLLEXPORT bool JoinUnder(const std::string& winBase, const char* untrusted, std::string& full);

}  // namespace plat

EXTERN_C DLLEXPORT DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
EXTERN_C DLLEXPORT BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName);
EXTERN_C DLLEXPORT DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer,
                                                 LPSTR* lpFilePart);
EXTERN_C DLLEXPORT UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
EXTERN_C DLLEXPORT UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
EXTERN_C DLLEXPORT DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);

#define GetCurrentDirectory GetCurrentDirectoryA
#define SetCurrentDirectory SetCurrentDirectoryA
#define GetFullPathName GetFullPathNameA
#define GetWindowsDirectory GetWindowsDirectoryA
#define GetSystemDirectory GetSystemDirectoryA
#define GetTempPath GetTempPathA
