// The version of the system: Windows 95 (4.0).
#pragma once

#include "plat/wintypes.h"

// Low byte the major version, next byte the minor version; the top bit set on the Windows 95
// family (and on Win32s, whose major version is 3 or less).
EXTERN_C DLLEXPORT DWORD WINAPI GetVersion(void);
