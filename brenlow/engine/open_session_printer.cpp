// A printer session's route: the router-sockets library tells APPC printing from direct
// printing; direct printing claims its device across processes.
#include <cstdio>
#include <cstring>

#include "callback.h"
#include "open_session.h"
#include "open_session_route.h"

namespace open_session {

namespace {

// The text up to its first "*", blank or zero byte, at most size - 1 characters.
void CutName(const char* from, size_t width, char* to, size_t size) {
  size_t n = 0;
  while (n < width && n + 1 < size && from[n] != 0 && from[n] != ' ' && from[n] != '*') ++n;
  memcpy(to, from, n);
  to[n] = 0;
}

// Loads and starts the router-sockets library once, and settles the printer sessions' system.
int PrepareRouter() {
  FE_STATE& s = FeState();
  if (s.hDoblin == nullptr) {
    s.hDoblin = LoadByPath(s.szDoblinPath);
    if (s.hDoblin == nullptr) return kOpenAlreadyOpen;
    s.szRouterSystem[0] = 0;
  }
  if (s.szRouterSystem[0] != 0) return 0;
  auto startup = ProcAs<DOBLIN_STARTUP>(GetProcAddress(s.hDoblin, "Startup"));
  if (startup == nullptr || startup() != 0) return kOpenPrinterRouteFailed;
  SESSION_CONFIG* config = ConfigOf(s.pConfig);
  char system[sizeof s.szRouterSystem];
  CutName(config->szSystem, sizeof config->szSystem, system, sizeof system);
  if (system[0] == 0) {
    auto getDefault = ProcAs<DOBLIN_GET_DEFAULT_SYSTEM>(GetProcAddress(s.hDoblin, "GetDefaultSystemEx"));
    if (getDefault == nullptr) return kOpenPrinterRouteFailed;
    char name[kDoblinSystemBuffer + 1] = {};
    LONG result = 0;
    if (getDefault(name, &result) != 0 || result != 0) return kOpenPrinterRouteFailed;
    // A name without its terminator in the buffer, or longer than a system name, is refused.
    size_t n = strnlen(name, kDoblinSystemBuffer);
    if (n == 0 || n == kDoblinSystemBuffer || n > kSystemNameChars) return kOpenPrinterRouteFailed;
    memcpy(system, name, n + 1);
  }
  memcpy(s.szRouterSystem, system, sizeof system);
  return 0;
}

// Direct printing: the device claimed, then the session number and the data event.
int ClaimDirectDevice(FE_CALLBACK callback) {
  FE_STATE& s = FeState();
  SESSION_CONFIG* config = ConfigOf(s.pConfig);
  CutName(config->szDevice, sizeof config->szDevice, s.szDirectDevice, sizeof s.szDirectDevice);
  if (s.szDirectDevice[0] == 0) return kOpenNoDevice;
  if (FeClaimInstanceName(s.szRouterSystem, s.szDirectDevice) != 0) {
    FE_SetCallback(callback);
    char text[256];
    snprintf(text, sizeof text,
             "Error - There already is a session connected to system %s with device name %s.\n\n"
             "Click OK to Exit the session.",
             s.szRouterSystem, s.szDirectDevice);
    FE_MessageBox(0x30, text);
    return kOpenDeviceTaken;
  }
  int number = FeClaimSessionNumber();
  if (number == 0) {
    FeReleaseInstanceName();
    return kOpenNoSystem;
  }
  config->ucSessionNumber = static_cast<BYTE>(number);
  char name[32];
  snprintf(name, sizeof name, "Session5P%d", number);
  if (s.hDirectDataEvent != nullptr) CloseHandle(s.hDirectDataEvent);
  s.hDirectDataEvent = CreateEventA(nullptr, FALSE, FALSE, name);
  if (s.hDirectDataEvent == nullptr) {
    FeReleaseSessionNumber();
    FeReleaseInstanceName();
    return kOpenNoMemory;
  }
  return kRouteChosen;
}

}  // namespace

int ChoosePrinterRoute(FE_CALLBACK callback) {
  FE_STATE& s = FeState();
  int rc = PrepareRouter();
  if (rc != 0) return rc;
  auto connect = ProcAs<DOBLIN_CONNECT_SYSTEM>(GetProcAddress(s.hDoblin, "ConnectSystemEx"));
  if (connect == nullptr) return kOpenPrinterRouteFailed;
  DWORD kind = kRouterNoConnection;
  LONG result = 0;
  if (connect(s.szRouterSystem, &kind, &result) != 0 || result != 0) return kOpenPrinterRouteFailed;
  if (kind == kRouterNoConnection) return kOpenNoConnection;
  s.dwRouterKind = kind;
  s.bDirectPrinting = kind == kRouterDirectA || kind == kRouterDirectB;
  if (s.bDirectPrinting) return ClaimDirectDevice(callback);
  if (s.hCpic == nullptr) {
    s.hCpic = LoadByPath(s.szCpicPath);
    if (s.hCpic == nullptr) return kOpenAlreadyOpen;
    auto startup = ProcAs<TQ_CALL0>(GetProcAddress(s.hCpic, "tq_startup"));
    if (startup == nullptr) return kOpenCpicFailed;
    CM_RETCODE status = 0;
    startup(&status);
    if (status != 0) return kOpenCpicFailed;
  }
  return kRouteChosen;
}

}  // namespace open_session
