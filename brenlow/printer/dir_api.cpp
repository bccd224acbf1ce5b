/*
 * Binds the router-sockets library's entry points by name into one table and makes the calls
 * through it. Init takes the module handle from the shared front-end state and has to succeed
 * first. Each verb then fetches its pointer through Entry, which gives null while nothing is
 * bound, and Unbound answers instead. Codes pass through Result, so a nonzero one is reported once
 * and still reaches the caller. Free runs the library's cleanup and empties the table.
 */
#include "dir_api.h"

#include "../engine/callback.h"
#include "../engine/codes.h"
#include "../engine/engine_state.h"
#include "../engine/transport/bind_library.h"

// The order must match enum Entry, whose values index both this list and m_Entries: Send is 3 in
// each.
const char* const DIR_API::kNames[DIR_API::kEntries] = {
    "GetDefaultSystemEx", "ConnectSystemEx", "SignonToServer", "Send", "Receive", "GetStatus",
    "Disconnect", "Cleanup", "Startup", "GetXlateTable", "Xlate",
};

DIR_API::DIR_API() = default;
DIR_API::~DIR_API() = default;

WORD DIR_API::Init(HMODULE language) {
  m_hLangLib = language;
  m_hLib = FeState().hDoblin;
  WORD rc = BindLibrary(m_hLangLib, m_hLib, kNames, kEntries, m_Entries);
  if (rc != 0) {
    // Undoes a partial binding, so Bound() is false afterwards. The library's cleanup is called
    // even here if its slot was filled.
    Free();
    m_hLib = nullptr;
  }
  return rc;
}

void DIR_API::Free() {
  if (m_hLib == nullptr) return;
  // Must come before m_hLib is cleared, since Entry gives null without it.
  if (m_Entries[Cleanup] != nullptr) CallCleanup();
  m_hLib = nullptr;
  for (FARPROC& entry : m_Entries) entry = nullptr;
}

template <class F>
F DIR_API::Entry(int entry) const {
  return m_hLib ? ProcAs<F>(m_Entries[entry]) : nullptr;
}

WORD DIR_API::Unbound() {
  ReportNumberedMessage(m_hLangLib, kMsgLibraryMissing, kLibraryUnbound);
  return kUnbound;
}

WORD DIR_API::Result(int code) {
  if (code != 0) ReportNumberedMessage(m_hLangLib, kMsgRouterCallFailed, code);
  return static_cast<WORD>(code);
}

WORD DIR_API::CallSignonToServer(const char* system, HANDLE receiveSemaphore, BYTE server, DWORD* connection) {
  auto f = Entry<DOBLIN_SIGNONTOSERVER>(SignonToServer);
  if (f == nullptr) return Unbound();
  // Preset to failure: if the library writes no result, the caller gets 65535 and not 0.
  LONG result = -1;
  f(system, receiveSemaphore, server, connection, &result);
  return Result(static_cast<WORD>(result));
}

WORD DIR_API::CallSend(DWORD connection, const BYTE* message, DWORD length) {
  auto f = Entry<DOBLIN_SEND>(Send);
  return f ? Result(f(connection, message, length)) : Unbound();
}

WORD DIR_API::CallReceive(DWORD connection, BYTE* buffer, DWORD capacity, DWORD* received) {
  auto f = Entry<DOBLIN_RECEIVE>(Receive);
  if (f == nullptr) return Unbound();
  *received = 0;
  WORD rc = Result(f(connection, buffer, capacity, received));
  if (*received > capacity) *received = capacity;  // never trust a count past the buffer
  return rc;
}

WORD DIR_API::CallGetStatus(DWORD connection, BYTE* status) {
  auto f = Entry<DOBLIN_GETSTATUS>(GetStatus);
  return f ? Result(f(connection, status)) : Unbound();
}

WORD DIR_API::CallDisconnect(DWORD connection) {
  auto f = Entry<DOBLIN_DISCONNECT>(Disconnect);
  return f ? Result(f(connection)) : Unbound();
}

WORD DIR_API::CallCleanup() {
  auto f = Entry<DOBLIN_CLEANUP>(Cleanup);
  return f ? Result(f()) : Unbound();
}

WORD DIR_API::CallGetDefaultSystemEx(char* system) {
  auto f = Entry<DOBLIN_GET_DEFAULT_SYSTEM>(GetDefaultSystemEx);
  if (f == nullptr) return Unbound();
  LONG result = -1;
  f(system, &result);
  return Result(static_cast<WORD>(result));
}

WORD DIR_API::CallXlate(int direction, const BYTE* source, BYTE* target, WORD length) {
  return CallXlate2(direction, source, target, length);
}

WORD DIR_API::CallXlate2(int direction, const BYTE* source, BYTE* target, DWORD length) {
  auto f = Entry<DOBLIN_XLATE>(Xlate);
  return f ? Result(f(direction, source, target, length)) : Unbound();
}
