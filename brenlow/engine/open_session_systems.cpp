// The per-system entries the front end keeps in the registry, tried by position: APPC through
// a named instance of the CPI-C library, or TN5250 to an address from the front end's
// automation server.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "automation/fe_ole.h"
#include "automation/host_entry.h"
#include "open_session.h"
#include "open_session_route.h"

namespace open_session {

namespace {

constexpr DWORD kMaxValues = 128;
constexpr DWORD kValueNameSize = 260;  // 259 characters and the terminator
constexpr DWORD kEntryData = 9;
constexpr BYTE kIgnore = 0xFF;
constexpr int kPositions = 254;
constexpr size_t kInstanceNameMax = 319;
// Entry kinds.
constexpr BYTE kKindSkipA = 6;
constexpr BYTE kKindSkipB = 16;
constexpr BYTE kKindAutomation = 15;
// What a tried entry gives besides a result of OpenSession.
constexpr int kEntryNext = -2;

struct ENTRY {
  bool bFiled = false;
  BYTE ucKind = 0;
  std::string strName;
};

// The instance name of an entry: the engine's instance name up to and including its first
// dot, then the value's name (a name without a dot is taken whole).
std::string InstanceName(const std::string& valueName) {
  std::string own = FeState().szInstName;
  size_t dot = own.find('.');
  if (dot == std::string::npos) return own;
  return own.substr(0, dot + 1) + valueName;
}

// Files the key's values under their positions; a value of the wrong length (or with a name
// too long) is refused and the next one read.
void FileEntries(HKEY key, ENTRY (&entries)[kPositions + 1]) {
  for (DWORD index = 0; index < kMaxValues; ++index) {
    char name[kValueNameSize];
    DWORD nameLength = sizeof name;
    BYTE data[kEntryData];
    DWORD dataLength = sizeof data;
    LONG err = RegEnumValueA(key, index, name, &nameLength, nullptr, nullptr, data, &dataLength);
    if (err == ERROR_MORE_DATA) continue;
    if (err != ERROR_SUCCESS) break;
    if (dataLength != kEntryData || data[0] == kIgnore) continue;
    ENTRY& e = entries[data[0]];
    e.bFiled = true;
    e.ucKind = data[4];
    e.strName.assign(name, strnlen(name, sizeof name));
  }
}

// TN5250 to the address the front end's automation server gives for the instance: 0 (the
// session is open), kEntryNext, or kOpenRefused.
int TryAutomation(const std::string& instance, const TELNET_OPEN& tl, FE_CALLBACK callback, FE_VIEW* view) {
  FE_STATE& s = FeState();
  SESSION_CONFIG* config = ConfigOf(s.pConfig);
  if (instance.size() >= FE_OLE::kNameSize) return kEntryNext;
  ReleaseAutomationLink();
  s.pOle = new (std::nothrow) FE_OLE(nullptr, instance.c_str());
  if (s.pOle == nullptr) return kOpenRefused;
  SAFEARRAY* array = nullptr;
  if (!s.pOle->StartWatch() || s.pOle->CreateApplication() == nullptr || !s.pOle->GetFirstHostEntry(&array)) {
    ReleaseAutomationLink();
    return kOpenRefused;
  }
  HOST_ENTRY entry;
  for (;;) {
    bool found = ReadHostEntry(array, &entry) && memcmp(entry.szSystem, config->szSystem, kSystemNameChars) == 0;
    SafeArrayDestroy(array);
    array = nullptr;
    if (found) break;
    if (!s.pOle->GetNextHostEntry(&array)) {
      ReleaseAutomationLink();
      return kOpenRefused;
    }
  }
  if (StartTelnetSession(tl, config, entry.szHost, entry.wPort) != 0) return kEntryNext;
  s.ucTransport = kTransportTn5250;
  if (CreateAndStart(callback, view) != 0) {
    DiscardSession();
    return kEntryNext;
  }
  UnloadCpic(true);
  return 0;
}

// APPC through the named instance: kRouteChosen, kEntryNext, or kOpenCpicFailed.
int TryInstance(const std::string& instance) {
  FE_STATE& s = FeState();
  auto start = ProcAs<TQ_START_SYSTEM_VIA_INSTANCE>(GetProcAddress(s.hCpic, "tq_startsystemviainstance"));
  char system[kSystemNameChars + 1] = {};
  memcpy(system, ConfigOf(s.pConfig)->szSystem, kSystemNameChars);
  CM_RETCODE status = 0;
  start(system, instance.c_str(), &status);
  if (status != 0) return kEntryNext;
  s.ucTransport = kTransportAppc;
  auto shutdown = ProcAs<TL_SHUTDOWN>(GetProcAddress(s.hTelnet, "TL_Shutdown"));
  if (shutdown == nullptr) return kOpenCpicFailed;
  shutdown();
  FreeLibrary(s.hTelnet);
  s.hTelnet = nullptr;
  return kRouteChosen;
}

// No entry succeeded: the libraries go, and the open ends with 101 (16 when one lacks its
// shutdown entry).
int NoEntrySucceeded() {
  FE_STATE& s = FeState();
  ReleaseAutomationLink();
  bool missing = GetProcAddress(s.hTelnet, "TL_Shutdown") == nullptr ||
                 GetProcAddress(s.hCpic, "tq_cleanup") == nullptr;
  UnloadTelnet();
  UnloadCpic(true);
  return missing ? kOpenCpicFailed : kOpenNoSystem;
}

}  // namespace

int TrySystemEntries(FE_CALLBACK callback, FE_VIEW* view) {
  FE_STATE& s = FeState();
  SESSION_CONFIG* config = ConfigOf(s.pConfig);
  char path[sizeof s.szRegistryRoot + 64];
  snprintf(path, sizeof path, "%s\\GlobalData\\Systems\\%.*s", s.szRegistryRoot, SystemNameLength(config),
           config->szSystem);
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return kOpenCpicFailed;
  struct KEY_CLOSER {
    HKEY key;
    ~KEY_CLOSER() { RegCloseKey(key); }
  } closer{key};

  TELNET_OPEN tl;
  int loaded = LoadTelnetStack(&tl, kOpenTelnetEntryMissing);
  if (loaded != 0) return loaded;

  ENTRY entries[kPositions + 1];
  FileEntries(key, entries);
  for (int position = 1; position <= kPositions; ++position) {
    const ENTRY& e = entries[position];
    if (!e.bFiled || e.ucKind == kKindSkipA || e.ucKind == kKindSkipB) continue;
    std::string instance = InstanceName(e.strName);
    if (instance.size() > kInstanceNameMax) continue;
    int rc = e.ucKind == kKindAutomation ? TryAutomation(instance, tl, callback, view) : TryInstance(instance);
    if (rc != kEntryNext) return rc;
  }
  return NoEntrySucceeded();
}

}  // namespace open_session
