/*
 * Returns a Windows version word chosen by PLATFORM_WINVER, ignoring case; an unset or unknown
 * value gets the last one.
 */
#include "plat/sysversion.h"

#include <stdlib.h>
#include <strings.h>

DWORD WINAPI GetVersion(void) {
  const char* kind = getenv("PLATFORM_WINVER");
  if (kind && strcasecmp(kind, "NT") == 0) return (1381u << 16) | 0x0004u;
  if (kind && strcasecmp(kind, "WIN32S") == 0) return 0x80000000u | 0x0A03u;
  return 0xC0000004u;
}
