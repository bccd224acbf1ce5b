/*
 * Opens and closes the process's single session, whose handles, object and flags all live in the
 * shared FE_STATE. An open first clears what a failed start left, then lets the display or printer
 * route load its libraries, and on kRouteChosen creates and starts the session object. A close
 * stops and frees that object before unloading the library beneath it, unless the intercept is on,
 * in which case it only posts a notice. Most of the cleanup helpers return at once when their
 * handle or pointer is null and clear it when done, so they can be called repeatedly.
 */
#include "open_session.h"

#include <cstring>
#include <new>

#include "automation/fe_ole.h"
#include "callback.h"
#include "codes.h"
#include "debuglog.h"
#include "open_session_route.h"
#include "session.h"

namespace open_session {

HMODULE LoadByPath(const char* path) {
  if (path == nullptr || path[0] == 0) return nullptr;
  HMODULE module = LoadLibraryA(path);
  if (reinterpret_cast<ULONG_PTR>(module) < 32) return nullptr;
  return module;
}

// Pass false when tq_startup was not called or failed, so that cleanup is not run on a library
// that never started. The cleanup status is ignored here and the library is unloaded regardless,
// whereas CloseAndUnload keeps it loaded on a bad status.
void UnloadCpic(bool started) {
  FE_STATE& s = FeState();
  if (s.hCpic == nullptr) return;
  if (started) {
    auto cleanup = ProcAs<TQ_CALL0>(GetProcAddress(s.hCpic, "tq_cleanup"));
    CM_RETCODE status = 0;
    if (cleanup != nullptr) cleanup(&status);
  }
  FreeLibrary(s.hCpic);
  s.hCpic = nullptr;
}

void UnloadTelnet() {
  FE_STATE& s = FeState();
  if (s.hTelnet == nullptr) return;
  auto shutdown = ProcAs<TL_SHUTDOWN>(GetProcAddress(s.hTelnet, "TL_Shutdown"));
  if (shutdown != nullptr) shutdown();
  FreeLibrary(s.hTelnet);
  s.hTelnet = nullptr;
}

int SystemNameLength(const SESSION_CONFIG* config) {
  int n = 0;
  while (n < static_cast<int>(sizeof config->szSystem) && config->szSystem[n] != ' ' && config->szSystem[n] != 0) ++n;
  return n;
}

const char* TerminalType(const SESSION_CONFIG* config) {
  bool model6 = config->ucModel == 6;
  if (config->ucColour != 0) return model6 ? "IBM-5555-C01" : "IBM-3477-FC";
  return model6 ? "IBM-5555-B01" : "IBM-3180-2";
}

void BuildSessionBlock(const SESSION_CONFIG* config, BYTE (&block)[kSessionBlockSize]) {
  memset(block, 0, sizeof block);
  block[0] = 1;
  // The type text starts at block[3]. "IBM-5555-C01" takes 13 bytes with its zero, so it fits well
  // inside the 47-byte terminal record; the bytes after it stay zero.
  BYTE* terminal = block + 1;  // the terminal record
  terminal[0] = 0xFF;
  terminal[1] = 1;
  const char* type = TerminalType(config);
  memcpy(terminal + 2, type, strlen(type) + 1);
}

bool BindTelnetOpen(HMODULE telnet, TELNET_OPEN* out) {
  out->pfnInitStack = ProcAs<TL_INITSTACK>(GetProcAddress(telnet, "TL_InitStack"));
  out->pfnInitSession = ProcAs<TL_INITSESSION>(GetProcAddress(telnet, "TL_InitSession"));
  out->pfnGetDeviceTypeName = ProcAs<TL_GETDEVICETYPENAME>(GetProcAddress(telnet, "TL_GetDeviceTypeName"));
  return out->pfnInitStack != nullptr && out->pfnInitSession != nullptr && out->pfnGetDeviceTypeName != nullptr;
}

int StartTelnetSession(const TELNET_OPEN& tl, const SESSION_CONFIG* config, const char* host, WORD port) {
  BYTE block[kSessionBlockSize];
  BuildSessionBlock(config, block);
  BYTE options[kOptionCount] = {0, 25, 24};  // binary, end of record, terminal type
  int rc = tl.pfnInitSession(host, port, block, options, static_cast<int>(kOptionCount), 0, 0, 4096,
                             FeState().hOwnModule);
  if (rc != 0) return rc;
  // The session and port are recorded only once TL_InitSession has succeeded, so a refused attempt
  // leaves the earlier values untouched.
  FeState().nTelnetSession = 0;
  FeState().wTelnetPort = port;
  BYTE terminal[kTerminalRecordSize];
  memcpy(terminal, block + 1, sizeof terminal);
  tl.pfnGetDeviceTypeName(0, terminal);
  return 0;
}

int CreateAndStart(FE_CALLBACK callback, FE_VIEW* view) {
  FE_STATE& s = FeState();
  SESSION_CONFIG* config = ConfigOf(s.pConfig);
  BYTE kind = config->ucKind;
  SESSION* session = nullptr;
  if (kind == kKindDisplay && s.ucTransport == kTransportTn5250)
    session = new (std::nothrow) TN_DSP_SESSION;
  else if (kind == kKindDisplay)
    session = new (std::nothrow) APPC_DSP_SESSION;
  else if (kind == kKindPrinter)
    session = new (std::nothrow) PRT_SESSION;
  else
    return kOpenRefused;
  if (session == nullptr) return kOpenNoMemory;

  FE_SetCallback(callback);
  // Direct printing reserved its number with the device; every other route reserves it here.
  if (s.nSessionNumber == 0 && FeClaimSessionNumber() == 0) {
    delete session;
    return kOpenNoSystem;
  }
  config->ucSessionNumber = static_cast<BYTE>(s.nSessionNumber);
  // Published before Start, so a close arriving while Start is still running can find the session
  // and its kind.
  s.pSession = session;
  s.ucSessionKind = kind;

  SESSION_PARAMS params{FeMessageModule(), 0, s.pConfig, view};
  WORD status = session->Start(&params);
  // A failed start gives back the number, and for a printer also the instance name and event, but
  // keeps the object in pSession with bSessionOpen still 0. The next OpenSession, CloseSession or
  // FeCloseForTerminate discards it.
  if (status != 0) {
    FeReleaseSessionNumber();
    if (kind == kKindPrinter) {
      FeReleaseInstanceName();
      if (s.hDirectDataEvent != nullptr) CloseHandle(s.hDirectDataEvent);
      s.hDirectDataEvent = nullptr;
    }
    return status;
  }
  s.bSessionOpen = 1;
  if (kind == kKindDisplay) FeShowConfiguredNames(view->pOia, config);
  SetReconnectArmed(1);
  return 0;
}

void DiscardSession() {
  FE_STATE& s = FeState();
  if (s.pSession == nullptr) return;
  s.pSession->Stop();
  // A close on the direct-printing worker's thread leaves the session to that worker.
  bool byWorker = s.ucSessionKind == kKindPrinter && static_cast<PRT_SESSION*>(s.pSession)->DeletedByWorker();
  if (!byWorker) delete s.pSession;
  s.pSession = nullptr;
  s.bSessionOpen = 0;
}

void ReleaseAutomationLink() {
  FE_STATE& s = FeState();
  if (s.pOle == nullptr) return;
  s.pOle->Release();
  delete s.pOle;
  s.pOle = nullptr;
}

int LoadTelnetStack(TELNET_OPEN* tl, int entryMissing) {
  FE_STATE& s = FeState();
  s.hTelnet = LoadByPath(s.szTelnetPath);
  if (s.hTelnet == nullptr) return kOpenLoadFailed;
  int rc = 0;
  if (!BindTelnetOpen(s.hTelnet, tl))
    rc = entryMissing;
  else if (tl->pfnInitStack(s.szMirrantPath) != 0)
    rc = kOpenRouterFailed;
  // TL_Shutdown is not called on this path, because the stack never came up.
  if (rc != 0) {
    FreeLibrary(s.hTelnet);
    s.hTelnet = nullptr;
  }
  return rc;
}

}  // namespace open_session

using namespace open_session;

namespace {

// Stops and frees the session and, for a display session, shuts its transport library down.
int CloseAndUnload(BYTE kind) {
  FE_STATE& s = FeState();
  if (CurrentTraceFile() != nullptr) DeleteTraceFile();
  if (s.pSession != nullptr) {
    DiscardSession();
    FeReleaseInstanceName();
    FeReleaseSessionNumber();
    OutputDebugStringA("3\n");
  }
  if (s.hDirectDataEvent != nullptr) CloseHandle(s.hDirectDataEvent);
  s.hDirectDataEvent = nullptr;
  ReleaseAutomationLink();
  // A printer close ends here and leaves the CPI-C library loaded; a later display open reuses
  // that handle.
  if (kind != kKindDisplay) {
    OutputDebugStringA("6\n");
    return kCloseOk;
  }
  if (s.hTelnet != nullptr) {
    if (s.ucTransport == kTransportTn5250) {
      auto sendBreak = ProcAs<TL_SESSIONCALL>(GetProcAddress(s.hTelnet, "TL_SendTelnetBreak"));
      // An early return leaves the handle set although the session is already gone. A further
      // CloseSession for a display then still sees a loaded library and tries the shutdown again.
      if (sendBreak == nullptr) return kCloseShutdownFailed;
      sendBreak(s.nTelnetSession);
      Sleep(200);
    }
    auto shutdown = ProcAs<TL_SHUTDOWN>(GetProcAddress(s.hTelnet, "TL_Shutdown"));
    if (shutdown == nullptr) return kCloseShutdownFailed;
    OutputDebugStringA("4\n");
    shutdown();
    OutputDebugStringA("4 + \n");
    OutputDebugStringA("5\n");
    FreeLibrary(s.hTelnet);
    s.hTelnet = nullptr;
  }
  if (s.hCpic != nullptr) {
    auto cleanup = ProcAs<TQ_CALL0>(GetProcAddress(s.hCpic, "tq_cleanup"));
    if (cleanup == nullptr) return kCloseShutdownFailed;
    CM_RETCODE status = 0;
    cleanup(&status);
    if (status != 0) return kCloseShutdownFailed;
    OutputDebugStringA("5\n");
    FreeLibrary(s.hCpic);
    s.hCpic = nullptr;
  }
  OutputDebugStringA("6\n");
  return kCloseOk;
}

BYTE CloseKind() {
  FE_STATE& s = FeState();
  // The kind recorded at creation wins over the configuration. With neither a session nor a
  // configuration the result is 0, which callers treat like a printer.
  if (s.pSession != nullptr) return s.ucSessionKind;
  return s.pConfig != nullptr ? ConfigOf(s.pConfig)->ucKind : 0;
}

}  // namespace

void FeShowConfiguredNames(OIA_INDICATORS* oia, const SESSION_CONFIG* config) {
  if (oia == nullptr) return;
  // Only the first character decides whether a name is given; the copy then takes the full field
  // with its padding, not a terminated string.
  auto given = [](const char* field) { return field[0] != ' ' && field[0] != 0; };
  if (given(config->szDevice)) memcpy(oia->szDevice, config->szDevice, sizeof config->szDevice);
  if (given(config->szSystem)) memcpy(oia->szSystem, config->szSystem, sizeof config->szSystem);
}

int CDECL OpenSession(FE_CALLBACK callback, FE_VIEW* view) {
  FE_STATE& s = FeState();
  if (s.bSessionOpen) return kOpenAlreadyOpen;
  s.pView = view;
  if (callback == nullptr || view == nullptr) return kOpenRefused;
  if (!s.bInitialized || s.pConfig == nullptr) return kOpenRefused;
  // What an earlier open whose start failed left behind goes first.
  if (s.pSession != nullptr) CloseAndUnload(s.ucSessionKind);
  FeReleaseSessionNumber();
  s.ucTransport = 0;
  s.bDirectPrinting = 0;
  int rc;
  switch (ConfigOf(s.pConfig)->ucKind) {
    case kKindDisplay:
      rc = ChooseDisplayRoute(callback, view);
      break;
    case kKindPrinter:
      rc = ChoosePrinterRoute(callback);
      break;
    default:
      return kOpenRefused;
  }
  // kRouteChosen is -1, distinct from 0, which means that a route has already opened the session
  // itself. Returning 0 here keeps a second session from being created.
  if (rc != kRouteChosen) return rc;
  return CreateAndStart(callback, view);
}

int CDECL CloseSession(void) {
  FE_STATE& s = FeState();
  DebugPrint("[FE_API] CloseSession(void)\n");
  OutputDebugStringA("1\n");
  BYTE kind = CloseKind();
  if (kind == kKindDisplay) {
    if (s.bSessionOpen) {
      // The automation link goes even when the intercept then holds the session open.
      ReleaseAutomationLink();
      OutputDebugStringA("2\n");
      if (!s.pSession->IsCloseInterceptOff()) {
        s.pSession->PostCloseNotice();
        return kCloseIntercepted;
      }
    } else if (s.hCpic == nullptr && s.hTelnet == nullptr && s.pSession == nullptr) {
      return kCloseNotOpen;
    }
  } else {
    if (!s.bSessionOpen) {
      // The direct-printing worker asking while OpenSession still runs: the open goes on and
      // the session stays until a close after it.
      if (s.pSession != nullptr && static_cast<PRT_SESSION*>(s.pSession)->OnDirectPrintingWorker())
        return kCloseNotOpen;
      // A printer session whose start failed: nothing of it stays.
      if (s.pSession != nullptr) CloseAndUnload(kind);
      return kCloseNotOpen;
    }
    if (!s.pSession->IsCloseInterceptOff()) {
      s.pSession->PostCloseNotice();
      return kCloseIntercepted;
    }
  }
  return CloseAndUnload(kind);
}

void FeCloseForTerminate() {
  FE_STATE& s = FeState();
  if (s.pSession != nullptr || s.hTelnet != nullptr) CloseAndUnload(CloseKind());
  // Catches a telnet library that CloseAndUnload left loaded, either because the kind was not
  // display or because an entry point was missing.
  UnloadTelnet();
  ReleaseAutomationLink();
}
