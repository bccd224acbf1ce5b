#include "plat/sysversion.h"

#include <stdlib.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "plat/winerror.h"

BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA info) {
  if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const char* kind = std::getenv("PLATFORM_WINVER");
  std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, sizeof(OSVERSIONINFOA) - sizeof(DWORD));
  if (kind && strcasecmp(kind, "NT") == 0) {
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 1381;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  } else if (kind && strcasecmp(kind, "WIN32S") == 0) {
    info->dwMajorVersion = 3;
    info->dwMinorVersion = 10;
    info->dwBuildNumber = 0;
    info->dwPlatformId = VER_PLATFORM_WIN32s;
  } else {
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 0x040003B6;  // 4.0.950
    info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  }
  return TRUE;
}

DWORD WINAPI GetVersion(void) {
  OSVERSIONINFOA info;
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExA(&info);
  DWORD version = info.dwMajorVersion | (info.dwMinorVersion << 8);
  if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) return version | ((info.dwBuildNumber & 0xFFFF) << 16);
  return version | 0x80000000u | (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS ? 0x40000000u : 0);
}
