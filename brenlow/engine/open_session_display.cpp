// A display session's route to its host: the CPI-C library's system list (APPC), the router
// program's published address (TN5250), or else the per-system registry entries.
#include <cstring>
#include <new>

#include "open_session.h"
#include "open_session_route.h"

namespace open_session {

namespace {

struct CPIC_OPEN {
  TQ_CALL0 pfnStartup;
  TQ_GET_DEFAULT_SYSTEM pfnGetDefaultSystem;
  TQ_GET_SYSTEM_LIST pfnGetSystemList;
  TQ_GET_SYSTEM_LIST_EX pfnGetSystemListEx;
  TQ_START_SYSTEM_VIA_INSTANCE pfnStartViaInstance;
};

bool BindCpicOpen(HMODULE cpic, CPIC_OPEN* out) {
  out->pfnStartup = ProcAs<TQ_CALL0>(GetProcAddress(cpic, "tq_startup"));
  out->pfnGetDefaultSystem = ProcAs<TQ_GET_DEFAULT_SYSTEM>(GetProcAddress(cpic, "tq_getdefaultsystemex"));
  out->pfnGetSystemList = ProcAs<TQ_GET_SYSTEM_LIST>(GetProcAddress(cpic, "tq_getsystemlist"));
  out->pfnGetSystemListEx = ProcAs<TQ_GET_SYSTEM_LIST_EX>(GetProcAddress(cpic, "tq_getsystemlistex"));
  out->pfnStartViaInstance =
      ProcAs<TQ_START_SYSTEM_VIA_INSTANCE>(GetProcAddress(cpic, "tq_startsystemviainstance"));
  return out->pfnStartup && out->pfnGetDefaultSystem && out->pfnGetSystemList && out->pfnGetSystemListEx &&
         out->pfnStartViaInstance;
}

bool IsDefaultSystem(char first) { return first == 0 || first == ' ' || first == '*'; }

// The CPI-C library's default system into the configuration copy, blank-padded.
int TakeDefaultSystem(const CPIC_OPEN& cpic, SESSION_CONFIG* config) {
  char* name = new (std::nothrow) char[kSystemNameChars]();
  if (name == nullptr) return kOpenNoNameMemory;
  CM_RETCODE status = 0;
  cpic.pfnGetDefaultSystem(name, &status);
  if (status != 0) {
    delete[] name;
    UnloadCpic(true);
    return kOpenPrinterRouteFailed;
  }
  size_t n = strnlen(name, kSystemNameChars);
  if (n == 0 || name[0] == ' ') {
    delete[] name;
    UnloadCpic(true);
    return kOpenNoSystem;
  }
  memset(config->szSystem, ' ', sizeof config->szSystem);
  memcpy(config->szSystem, name, n);
  delete[] name;
  return 0;
}

// Some entry of the system list begins with the first n characters of the system name.
bool InSystemList(const BYTE* list, const SESSION_CONFIG* config, int n) {
  for (int i = 0; i < kSystemListEntries; ++i)
    if (memcmp(list + i * sizeof(CPIC_SYSTEM_ENTRY), config->szSystem, static_cast<size_t>(n)) == 0) return true;
  return false;
}

// TN5250 to the address the router program publishes for the system.
int RouterRoute(SESSION_CONFIG* config, int n) {
  FeState().ucTransport = kTransportTn5250;
  UnloadCpic(true);
  char host[kHostAddressMax + 1];
  WORD port = 0;
  if (ReadRouterAddress(config->szSystem, n, host, &port) != 0) return kOpenRouterFailed;
  TELNET_OPEN tl;
  int rc = LoadTelnetStack(&tl, kOpenRouterFailed);
  if (rc != 0) return rc;
  if (StartTelnetSession(tl, config, host, port) != 0) {
    UnloadTelnet();
    return kOpenRouterFailed;
  }
  return kRouteChosen;
}

}  // namespace

int ChooseDisplayRoute(FE_CALLBACK callback, FE_VIEW* view) {
  FE_STATE& s = FeState();
  SESSION_CONFIG* config = ConfigOf(s.pConfig);
  // A printer session may have left the library loaded: that one is used.
  if (s.hCpic == nullptr) s.hCpic = LoadByPath(s.szCpicPath);
  if (s.hCpic == nullptr) return kOpenLoadFailed;
  CPIC_OPEN cpic;
  if (!BindCpicOpen(s.hCpic, &cpic)) {
    UnloadCpic(false);
    return kOpenCpicEntryMissing;
  }
  CM_RETCODE status = 0;
  cpic.pfnStartup(&status);
  if (status != 0) {
    UnloadCpic(false);
    return kOpenCpicFailed;
  }
  if (IsDefaultSystem(config->szSystem[0])) {
    int rc = TakeDefaultSystem(cpic, config);
    if (rc != 0) return rc;
  }

  BYTE list[kSystemListEntries * sizeof(CPIC_SYSTEM_ENTRY)] = {};
  cpic.pfnGetSystemList(list, &status);
  if (status != 0) {
    UnloadCpic(true);
    return kOpenCpicFailed;
  }
  int n = SystemNameLength(config);
  if (n > 0 && InSystemList(list, config, n)) {
    s.ucTransport = kTransportAppc;
    return kRouteChosen;
  }

  BYTE listEx[kSystemListExBytes] = {};
  LONG count = 0;
  cpic.pfnGetSystemListEx(listEx, &count, &status);
  // A count the buffer cannot hold is refused, never read past.
  if (status != 0 || count < 0 || count > kSystemListExBytes / kSystemListExEntry) {
    UnloadCpic(true);
    return kOpenCpicFailed;
  }
  for (LONG i = 0; n > 0 && i < count; ++i)
    if (memcmp(listEx + i * kSystemListExEntry, config->szSystem, static_cast<size_t>(n)) == 0)
      return RouterRoute(config, n);
  return TrySystemEntries(callback, view);
}

}  // namespace open_session
