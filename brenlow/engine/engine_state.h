// The engine's process-wide state and the message services every layer above reaches it by.
#pragma once

#include <atomic>

#include "plat/win32.h"
#include "records.h"

class FE_OLE;

typedef LRESULT(CALLBACK* FE_CALLBACK)(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

// Transport kinds of the open session.
constexpr BYTE kTransportAppc = 1;
constexpr BYTE kTransportTn5250 = 2;

struct FE_STATE {
  HMODULE hOwnModule = nullptr;
  int bInitialized = 0;
  int bSessionOpen = 0;
  char szLanguage[3] = {'U', 'S', 0};
  HMODULE hLangDll = nullptr;
  char szRegistryRoot[264] = {};
  char szCpicPath[MAX_PATH] = {};
  char szTelnetPath[MAX_PATH] = {};
  char szMirrantPath[MAX_PATH] = {};
  char szDoblinPath[MAX_PATH] = {};
  DWORD dwListInterval = 0;
  int bReconnectOption = 0;
  std::atomic<int> bReconnectArmed{0};
  BYTE* pConfig = nullptr;        // the engine's SESSION_CONFIG copy
  DWORD dwConfigBlock = 0;        // bytes allocated for it
  HWND hFrontEndWindow = nullptr;
  int bTypeAhead = 0;
  char szInstName[256] = {};

  // Process-wide locks: two made at process attach, the debug-log lock by Initialize.
  CRITICAL_SECTION csSessionNumber;
  CRITICAL_SECTION csInstanceName;
  bool bProcessLocks = false;

  // The session of the process (opening and closing it belongs to OpenSession/CloseSession).
  SESSION* pSession = nullptr;
  FE_CALLBACK pfnCallback = nullptr;
  FE_VIEW* pView = nullptr;
  HMODULE hCpic = nullptr;        // the CPI-C library of an APPC session
  HMODULE hTelnet = nullptr;      // the telnet library of a TN5250 session, until it closes
  HMODULE hDoblin = nullptr;      // the router-sockets library, kept until Terminate
  FE_OLE* pOle = nullptr;         // the automation link of a session opened through it
  BYTE ucTransport = 0;
  BYTE ucSessionKind = 0;         // the kind the session object was made for
  int nTelnetSession = 0;         // the telnet library's name of the session
  WORD wTelnetPort = 0;
  char szRouterSystem[9] = {};    // the printer sessions' host system, set once per process
  int bDirectPrinting = 0;
  DWORD dwRouterKind = 0;         // the router's connection kind of the printer session
  char szDirectDevice[11] = {};
  HANDLE hDirectDataEvent = nullptr;  // "Session5P%d" of direct printing
  HANDLE hSessionNumber = nullptr;  // the reserved "5250SessionNum%d" semaphore
  int nSessionNumber = 0;
  HANDLE hInstanceName = nullptr;   // the system-and-device semaphore of direct printing
  // Set while process detach closes a session left open: the waits for workers are bounded.
  int bDetaching = 0;
};

// How long process detach waits for one worker to end.
constexpr DWORD kDetachWaitMs = 5000;

FE_STATE& FeState();

// Process attach: the module and the two process locks. Detach: the claims and locks go;
// then FeStateFree frees the language library and the configuration copy and deletes the state.
void FeStateAttach(HMODULE self);
void FeStateDetach();
void FeStateFree();

// The module that holds message texts and code-page resources.
HMODULE FeMessageModule();

// Session numbers: "5250SessionNum<n>" held for n = 1 to 36 across processes. The claim gives
// the number, or 0 when none could be reserved (every number taken, or a creation failed).
constexpr int kSessionNumberMax = 36;
int FeClaimSessionNumber();
void FeReleaseSessionNumber();
// A direct-printing device: the semaphore named system followed by device. 0 when claimed; 1
// when another process holds it (or it could not be made).
int FeClaimInstanceName(const char* system, const char* device);
void FeReleaseInstanceName();

int IsSessionOpen();
void SetReconnectArmed(int value);
int IsReconnectArmed();

namespace FEAPI {
int IsInstanceName(const char* name);
}

// Loads message <id> from the message module, formats it with the arguments into out
// (at most size bytes, always terminated). Returns the length, 0 when the text is missing.
int FeFormatMessage(HMODULE module, UINT id, char* out, int size, ...);
