// The host address the router program publishes for a system.
#include <cstdio>
#include <cstring>

#include "open_session.h"
#include "open_session_route.h"

namespace open_session {

int ReadRouterAddress(const char* system, int length, char (&host)[kHostAddressMax + 1], WORD* port) {
  host[0] = 0;
  char name[32];
  snprintf(name, sizeof name, "TQROUTER-M-%.*s", length, system);
  HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
  if (mutex == nullptr) return kOpenRouterFailed;
  DWORD wait = WaitForSingleObject(mutex, kRouterWaitMs);
  if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return kOpenRouterFailed;
  }
  snprintf(name, sizeof name, "TQROUTER-F-%.*s", length, system);
  HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, name);
  // A mapping too short for the fields does not map.
  const BYTE* view = mapping != nullptr
                         ? static_cast<const BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, kRouterMappingMin))
                         : nullptr;
  int rc = kOpenRouterFailed;
  if (view != nullptr) {
    *port = static_cast<WORD>(view[kRouterPortOffset] | (view[kRouterPortOffset + 1] << 8));
    const BYTE* text = view + kRouterAddressOffset;
    size_t n = 0;
    while (n < kRouterAddressField && text[n] != 0 && text[n] != ' ') ++n;
    // An empty address, or one longer than the engine keeps, is refused rather than cut.
    if (n > 0 && n <= kHostAddressMax) {
      memcpy(host, text, n);
      host[n] = 0;
      rc = 0;
    }
  }
  ReleaseMutex(mutex);
  if (view != nullptr) UnmapViewOfFile(view);
  if (mapping != nullptr) CloseHandle(mapping);
  CloseHandle(mutex);
  return rc;
}

}  // namespace open_session
