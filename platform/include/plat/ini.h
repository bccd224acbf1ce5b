// Private profile (INI) files. A file name without a folder lives in the Windows folder.
// Sections and keys are matched without regard to case; blanks around names and values are
// dropped; lines starting with ';' are comments. Writers keep every other line of the file,
// lock it against writers in other processes and replace it in one step (through a temp file
// beside it; those of writers that died are removed by the next write). A process keeps each
// file it read parsed and reuses it while the file's identity, size and time are unchanged, so
// a write by any process is seen at the next read.
#pragma once

#include "plat/wintypes.h"

EXTERN_C DLLEXPORT DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                                         LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
EXTERN_C DLLEXPORT UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                                     LPCSTR lpFileName);
EXTERN_C DLLEXPORT DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                                          LPCSTR lpFileName);
EXTERN_C DLLEXPORT BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                                          LPCSTR lpFileName);

#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define GetPrivateProfileSection GetPrivateProfileSectionA
#define WritePrivateProfileString WritePrivateProfileStringA
