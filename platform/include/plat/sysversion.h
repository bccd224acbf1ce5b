// The version of the system: Windows 95 (4.0.950), unless $PLATFORM_WINVER says "NT" (4.0
// build 1381) or "WIN32S" (3.10).
#pragma once

#include "plat/wintypes.h"

// Low byte the major version, next byte the minor version; on NT the high word is the build
// number, on the Windows 95 family and Win32s the top bit is set.
EXTERN_C DLLEXPORT DWORD WINAPI GetVersion(void);

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;
static_assert(sizeof(OSVERSIONINFOA) == 148);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

EXTERN_C DLLEXPORT BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
#define GetVersionEx GetVersionExA
