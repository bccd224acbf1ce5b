/*
 * Runs the engine's lifecycle, from process attach through Initialize, SetConfig and Terminate to
 * detach, on the shared FE_STATE. SetLanguage has to precede Initialize, which checks the front
 * end's level, loads the language library and settles the library paths; SetConfig is refused
 * until that has succeeded. SetConfig keeps a private copy of the session record, or passes it to
 * a running printer session. Terminate closes the session before it unloads libraries, and process
 * detach does similar work for whatever was left open.
 */
#include "feapi.h"

#include <cstring>
#include <new>
#include <vector>

#include "../display/hllapi/hllapi.h"
#include "../display/hllapi/server.h"
#include "callback.h"
#include "codes.h"
#include "debuglog.h"
#include "lumvex.h"
#include "open_session.h"
#include "open_session_route.h"
#include "plat/ini.h"
#include "plat/registry.h"
#include "plat/strings.h"
#include "session.h"
#include "trace.h"
#include "traceformat.h"

namespace {

// Takes 16 bytes with its NUL, which the caller's engineVersionOut must hold. Indexes 13 and 14
// carry the level, here "00".
constexpr const char* kEngineVersion = "VASKOXXX.100.00";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Copies a registry string value of up to size bytes into out (size bytes), always
// terminated; empty on failure. A value of exactly size bytes holds its NUL in its last one.
void ReadText(HKEY key, const char* name, char* out, DWORD size) {
  out[0] = 0;
  // The extra zero byte keeps the buffer terminated even when the stored value fills all size
  // bytes without a NUL.
  std::vector<char> value(size + 1, 0);
  DWORD got = size;
  if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value.data()), &got) != ERROR_SUCCESS)
    return;
  size_t n = strnlen(value.data(), got);
  if (n >= size) return;  // no room for the text and its NUL: as if missing
  memcpy(out, value.data(), n);
  out[n] = 0;
}

// The engine's own folder, up to and including the last backslash.
void OwnFolder(char* out, size_t size) {
  char self[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(FeState().hOwnModule, self, sizeof self);
  // A returned length equal to the buffer size means the path was cut, so it is not used.
  if (n == 0 || n >= sizeof self) {
    out[0] = 0;
    return;
  }
  char* slash = strrchr(self, '\\');
  // Keeps the backslash, so DefaultPath can append a file name directly.
  if (slash) slash[1] = 0;
  lstrcpynA(out, self, static_cast<int>(size));
}

void DefaultPath(char* path, const char* folder, const char* file) {
  // A path already read from the registry wins over the default.
  if (path[0] != 0) return;
  TraceFormat(path, MAX_PATH, "%s%s", folder, file);
}

// Pointer and size are reset together, because SetConfig measures a new record against
// dwConfigBlock.
void FreeConfigCopy() {
  delete[] FeState().pConfig;
  FeState().pConfig = nullptr;
  FeState().dwConfigBlock = 0;
}

}  // namespace

void FeProcessAttach(HMODULE self) { FeStateAttach(self); }

void FeProcessDetach() {
  FE_STATE& s = FeState();
  // A session the front end left open is closed and its libraries unloaded as Terminate does.
  // The platform runs this under its loader lock, for which a worker asking for a message
  // text or an entry point waits, so the waits for workers are bounded here.
  if (s.pSession != nullptr || s.hTelnet != nullptr || s.hCpic != nullptr) {
    s.bDetaching = 1;
    FeCloseForTerminate();
    open_session::UnloadCpic(true);
    s.bDetaching = 0;
  }
  // The HLLAPI server that SetConfig started runs in this module too.
  if (HllapiServerRuns()) HLLAPI::Stop();
  FeStateDetach();
  DeleteTraceFile();
  DebugLogLockDelete();
  TraceProcessDetach();
  // Must stay last: FeStateDetach still reads the state, and a call to FeState after this would
  // create a fresh one.
  FeStateFree();
}

int CDECL SetLanguage(const char* letters) {
  FE_STATE& s = FeState();
  if (s.bInitialized || letters == nullptr || letters[0] == 0) return kFeWrongState;
  // Three bytes hold two letters and the NUL, so "DEU" is kept as "DE".
  lstrcpynA(s.szLanguage, letters, sizeof s.szLanguage);
  return kFeOk;
}

int CDECL Initialize(const char* frontEndVersion, char* engineVersionOut, const char* registryRoot) {
  InitTraces();
  FE_STATE& s = FeState();
  if (s.bInitialized || frontEndVersion == nullptr || engineVersionOut == nullptr || registryRoot == nullptr)
    return kFeRefused;
  // Written before the level check, so a front end refused for its level still learns the engine's
  // version.
  memcpy(engineVersionOut, kEngineVersion, strlen(kEngineVersion) + 1);

  // The level: two digits at positions 13 and 14 (a shorter text has none).
  if (strnlen(frontEndVersion, 15) < 15 || !IsDigit(frontEndVersion[13]) || !IsDigit(frontEndVersion[14]))
    return kFeWrongState;
  int level = (frontEndVersion[13] - '0') * 10 + (frontEndVersion[14] - '0');
  int ownLevel = (kEngineVersion[13] - '0') * 10 + (kEngineVersion[14] - '0');
  // An equal or higher level is accepted: "07" gives 0 * 10 + 7 = 7 against the engine's 0.
  if (level < ownLevel) return kFeWrongState;

  // The language library: the engine's own path with its extension replaced by "D" and the
  // two language letters ("Brenlow.DUS").
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(s.hOwnModule, path, sizeof path);
  // A library still loaded from an earlier attempt is kept, not loaded a second time.
  if (s.hLangDll == nullptr && n > 0 && n < sizeof path) {
    char* dot = strrchr(path, '.');
    char* slash = strrchr(path, '\\');
    // The dot must follow the last backslash; otherwise a dot in a folder name would be taken for
    // the extension.
    if (dot != nullptr && (slash == nullptr || dot > slash)) {
      TraceFormat(dot + 1, sizeof path - static_cast<size_t>(dot + 1 - path), "D%s", s.szLanguage);
      // A failed load is not an error: the handle stays null and FeMessageModule falls back to the
      // engine.
      s.hLangDll = LoadLibraryA(path);
    }
  }

  lstrcpynA(s.szRegistryRoot, registryRoot, sizeof s.szRegistryRoot);
  // Emptied first, since DefaultPath would otherwise keep a path from an earlier Initialize.
  s.szCpicPath[0] = s.szTelnetPath[0] = s.szMirrantPath[0] = s.szDoblinPath[0] = 0;
  char keyPath[sizeof s.szRegistryRoot + 64];
  HKEY key;
  TraceFormat(keyPath, sizeof keyPath, "%s\\Sessions\\5250\\modules", s.szRegistryRoot);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    ReadText(key, "TQCPIC", s.szCpicPath, sizeof s.szCpicPath);
    ReadText(key, "TQTELNET", s.szTelnetPath, sizeof s.szTelnetPath);
    ReadText(key, "MIRRANT", s.szMirrantPath, sizeof s.szMirrantPath);
    ReadText(key, "DOBLIN", s.szDoblinPath, sizeof s.szDoblinPath);
    RegCloseKey(key);
  }
  char folder[MAX_PATH];
  OwnFolder(folder, sizeof folder);
  DefaultPath(s.szCpicPath, folder, "tqcpic.dll");
  DefaultPath(s.szTelnetPath, folder, "tqteln32.dll");
  DefaultPath(s.szMirrantPath, folder, "mirrant.dll");
  DefaultPath(s.szDoblinPath, folder, "doblin.dll");

  TraceFormat(keyPath, sizeof keyPath, "%s\\RV\\Sessions\\AS/400 Printer\\DefaultData", s.szRegistryRoot);
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExA(key, "LipiTimer", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        size == sizeof value)
      s.dwListInterval = value;
    RegCloseKey(key);
  }

  s.bReconnectArmed.store(0);
  char reconnect[4] = {};
  GetPrivateProfileStringA("TN5250", "reconnect", "No", reconnect, sizeof reconnect, "TN5250.INI");
  if (reconnect[0] == 'Y' || reconnect[0] == 'y') s.bReconnectOption = 1;

  s.bInitialized = 1;
  DebugLogLockCreate();

  char windows[MAX_PATH + 2] = {};
  UINT len = GetWindowsDirectoryA(windows, MAX_PATH);
  if (len > 0 && len < MAX_PATH && windows[len - 1] != '\\') {
    // For "C:\WINDOWS" len is 10, so the backslash goes to index 10 and the NUL to 11; the two
    // spare bytes cover the longest path.
    windows[len] = '\\';
    windows[len + 1] = 0;
  }
  if (bLoadDBCSTables(windows) != 0) {
    // Withdrawn so that a later Initialize is not refused as a repeat.
    s.bInitialized = 0;
    return kFeRefused;
  }
  return kFeOk;
}

int CDECL SetConfig(BYTE* config) {
  FE_STATE& s = FeState();
  if (!s.bInitialized) return kFeWrongState;
  if (config == nullptr) return kFeBadConfig;
  SESSION_CONFIG* record = ConfigOf(config);
  BYTE kind = record->ucKind;
  // The record states its own size, and that many bytes are copied below, so the caller must
  // supply them all.
  DWORD size = record->dwSize;
  DWORD need = kind == kKindDisplay ? kDisplayConfigMin : kPrinterConfigMin;
  if (size < need) return kFeBadConfig;

  bool printerOpen = s.bSessionOpen && s.pSession != nullptr && s.pConfig != nullptr &&
                     ConfigOf(s.pConfig)->ucKind == kKindPrinter;
  if (printerOpen && kind == kKindPrinter) {
    SESSION_OBJS* objs = GetComponentBlock(s.pSession);
    // A running printer session takes the record itself; the engine's copy stays as it was.
    if (objs && objs->pPrinter) objs->pPrinter->SetConfig(config);
    return kFeOk;
  }

  if (s.pSession == nullptr) {
    // Allocated before the old copy is freed, so a failed allocation leaves the previous
    // configuration in place.
    BYTE* copy = new (std::nothrow) BYTE[size];
    if (copy == nullptr) return kFeBadConfig;
    FreeConfigCopy();
    s.pConfig = copy;
    s.dwConfigBlock = size;
  } else {
    // The open session keeps the block's address: the record must fit it and be of its kind.
    if (s.pConfig == nullptr || size > s.dwConfigBlock || kind != ConfigOf(s.pConfig)->ucKind) return kFeBadConfig;
  }
  memcpy(s.pConfig, config, size);

  SESSION_CONFIG* copy = ConfigOf(s.pConfig);
  // These fields are fixed by the engine whatever the caller sent. Eight bytes include the NUL
  // here; the 3-byte and 2-byte copies below write no NUL and leave the rest of their fields
  // alone.
  memcpy(copy->szMode, "QPCSUPP", 8);
  memcpy(copy->szKeyboardId, "JKB", 3);
  // Host code page "290" selects character set "332"; other code pages get "697".
  memcpy(copy->szCharSet, memcmp(copy->szHostCodePage, "290", 3) == 0 ? "332" : "697", 3);
  memcpy(copy->szLanguage, "US", 2);
  copy->szMsgQueueLib[0] = 0;

  if (s.pSession != nullptr && kind == kKindDisplay && s.pView != nullptr) FeShowConfiguredNames(s.pView->pOia, copy);

  if (kind == kKindDisplay) {
    s.hFrontEndWindow = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(copy->dwFrontEndWindow));
    char codePage[4] = {};
    // Three characters into a zeroed 4-byte buffer give HLLAPI::Init a terminated text.
    memcpy(codePage, copy->szHostCodePage, 3);
    if (HLLAPI::Init(&copy->cHllapiName, kind, codePage) != 0) return kFeRefused;
    // Init was given the address of the name in the copy, so the caller's record receives whatever
    // name stands there afterwards.
    record->cHllapiName = copy->cHllapiName;
  }
  return kFeOk;
}

void CDECL SetInstName(const char* name) {
  FE_STATE& s = FeState();
  // A null name clears the stored one, after which IsInstanceName finds no match.
  if (name == nullptr) {
    s.szInstName[0] = 0;
    return;
  }
  lstrcpynA(s.szInstName, name, sizeof s.szInstName);
}

int CDECL SetTypeAhead(int on) {
  FeState().bTypeAhead = on;
  return kFeOk;
}

int CDECL Terminate(void) {
  FE_STATE& s = FeState();
  TRACE_DEBUG("FE_API::Terminate - ENTER\r\n");
  int rc = kFeOk;
  DebugLogLockDelete();
  if (!s.bInitialized) {
    rc = kFeWrongState;
  } else {
    // A session still open is closed first, so none of its threads runs into a library
    // unloaded below.
    FeCloseForTerminate();
    // A cleanup that fails breaks out with its library still loaded and bInitialized still set, so
    // Terminate can be called again. The handles freed before that are null by then and their
    // steps are skipped.
    do {
      if (s.hLangDll != nullptr) {
        if (!FreeLibrary(s.hLangDll))
          TRACE_ERROR("FEAPI - FreeLibrary m_hLangDll FAILED ERROR CODE %d\r\n", static_cast<int>(GetLastError()));
        s.hLangDll = nullptr;
      }
      HLLAPI::Stop();
      if (s.hDoblin != nullptr) {
        auto cleanup = ProcAs<DOBLIN_CLEANUP>(GetProcAddress(s.hDoblin, "Cleanup"));
        // A missing entry point is just logged and the library is unloaded anyway; a cleanup that
        // reports failure keeps it loaded.
        if (cleanup != nullptr) {
          if (cleanup() != 0) {
            rc = kFeCleanupFailed;
            break;
          }
        } else {
          TRACE_ERROR("FEAPI - GetProcAddress hTQDOBLINLibInstance Cleanup FAILED ERROR CODE %d\r\n",
                      static_cast<int>(GetLastError()));
        }
        if (!FreeLibrary(s.hDoblin))
          TRACE_ERROR("FEAPI - FreeLibrary hTQDOBLINLibInstance FAILED ERROR CODE %d\r\n",
                      static_cast<int>(GetLastError()));
        s.hDoblin = nullptr;
        // The name belongs to the library just unloaded, so it is cleared along with it.
        s.szRouterSystem[0] = 0;
        TRACE_DEBUG("FE_API::Free DOBLIN\r\n");
      }
      if (s.hCpic != nullptr) {
        auto cleanup = ProcAs<TQ_CALL0>(GetProcAddress(s.hCpic, "tq_cleanup"));
        if (cleanup != nullptr) {
          CM_RETCODE status = 0;
          cleanup(&status);
          if (status != 0) {
            rc = kFeCleanupFailed;
            break;
          }
        } else {
          TRACE_ERROR("FEAPI - GetProcAddress hTQTransportLibInstance Cleanup FAILED ERROR CODE %d\r\n",
                      static_cast<int>(GetLastError()));
        }
        if (!FreeLibrary(s.hCpic))
          TRACE_ERROR("FEAPI - FreeLibrary hTQTransportLibInstance FAILED ERROR CODE %d\r\n",
                      static_cast<int>(GetLastError()));
        s.hCpic = nullptr;
        TRACE_DEBUG("FE_API::Free TQCPIC\r\n");
      }
      s.bInitialized = 0;
      FreeConfigCopy();
      FeReleaseSessionNumber();
    } while (false);
  }
  TRACE_DEBUG("FE_API::Terminate - EXIT rc %d\r\n", rc);
  // Comes after the exit line, which would otherwise miss the traces.
  StopAllTraces();
  return rc;
}
