// What the steps of OpenSession share: the libraries it loads by path, the telnet session
// records, and the routes to a display or printer host.
#pragma once

#include "bindings.h"
#include "engine_state.h"

namespace open_session {

// A module from a path; null for a handle below 32.
HMODULE LoadByPath(const char* path);
// Unloads the CPI-C library (cleaned up first when started) and forgets it.
void UnloadCpic(bool started);
// Shuts the telnet library down (when it has the entry) and unloads it.
void UnloadTelnet();

// The system name of the configuration copy up to its first blank (at most 8 characters).
int SystemNameLength(const SESSION_CONFIG* config);

// The telnet records OpenSession hands to TL_InitSession.
constexpr size_t kTerminalRecordSize = 47;
constexpr size_t kSessionBlockSize = 236;
constexpr size_t kOptionCount = 3;
void BuildSessionBlock(const SESSION_CONFIG* config, BYTE (&block)[kSessionBlockSize]);
// The terminal type the colour flag and the model choose.
const char* TerminalType(const SESSION_CONFIG* config);

// The telnet entry points the open path calls.
struct TELNET_OPEN {
  TL_INITSTACK pfnInitStack;
  TL_INITSESSION pfnInitSession;
  TL_GETDEVICETYPENAME pfnGetDeviceTypeName;
};
bool BindTelnetOpen(HMODULE telnet, TELNET_OPEN* out);
// Loads the telnet library, binds it and starts its stack with the sockets library: 0;
// kOpenLoadFailed, entryMissing, or kOpenRouterFailed when the stack refuses (unloaded then).
int LoadTelnetStack(TELNET_OPEN* tl, int entryMissing);
// TL_InitSession with the session records, then TL_GetDeviceTypeName; 0 when the session exists.
int StartTelnetSession(const TELNET_OPEN& tl, const SESSION_CONFIG* config, const char* host, WORD port);

// Longest host address the engine keeps.
constexpr size_t kHostAddressMax = 63;
constexpr size_t kSystemNameChars = 8;

// What the engine reads of the router program's mapping "TQROUTER-F-<system>", under its
// mutex "TQROUTER-M-<system>": the host address (ending at a zero byte or blank) and the port.
constexpr DWORD kRouterAddressOffset = 28;
constexpr DWORD kRouterAddressField = 268;
constexpr DWORD kRouterPortOffset = 296;
constexpr DWORD kRouterMappingMin = 298;
// How long the router program may hold its mutex before the open gives up.
constexpr DWORD kRouterWaitMs = 10000;

// Result of a route that leaves the session to be created by the common steps.
constexpr int kRouteChosen = -1;

// The display routes (CPI-C system list, router program, per-system entries). kRouteChosen
// with the transport kind set, or a result of OpenSession (0 when an entry's route opened the
// session itself).
int ChooseDisplayRoute(FE_CALLBACK callback, FE_VIEW* view);
// The router program's address of a system: 0, or kOpenRouterFailed.
int ReadRouterAddress(const char* system, int length, char (&host)[kHostAddressMax + 1], WORD* port);
// The per-system entries of the registry (the CPI-C library loaded and started).
int TrySystemEntries(FE_CALLBACK callback, FE_VIEW* view);
// The printer route (router-sockets library, direct-printing claim, CPI-C library).
int ChoosePrinterRoute(FE_CALLBACK callback);

// Creates the session of the configured kind and transport, claims the session number unless
// held, and starts it (the common steps of every route). 0, or the start's status.
int CreateAndStart(FE_CALLBACK callback, FE_VIEW* view);
// Stops and deletes the session object.
void DiscardSession();
// Releases and deletes the automation link.
void ReleaseAutomationLink();

}  // namespace open_session
