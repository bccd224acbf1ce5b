// The version of the system: Windows 95 (4.0), unless $PLATFORM_WINVER says "NT" (4.0 build
// 1381) or "WIN32S" (3.10).
#pragma once

#include "plat/wintypes.h"

// Low byte the major version, next byte the minor version; on NT the high word is the build
// number, on the Windows 95 family and Win32s the top bit is set.
EXTERN_C DLLEXPORT DWORD WINAPI GetVersion(void);
