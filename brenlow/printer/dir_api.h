#pragma once

#include "../engine/bindings.h"

// The router-sockets library's entry points, bound by name from the loaded module. Each call
// reports its failure to the front end (message 1005 with the code) and returns it.
class DIR_API {
 public:
  enum Entry {
    GetDefaultSystemEx, ConnectSystemEx, SignonToServer, Send, Receive, GetStatus, Disconnect, Cleanup, Startup,
    GetXlateTable, Xlate, kEntries
  };
  static constexpr WORD kUnbound = 15;  // a call while the binding is missing

  DIR_API();
  ~DIR_API();
  DIR_API(const DIR_API&) = delete;
  DIR_API& operator=(const DIR_API&) = delete;
  // 0, kStsLibraryNotLoaded when no router-sockets module is loaded, kStsEntryMissing when an
  // entry point is missing.
  WORD Init(HMODULE language);
  void Free();
  bool Bound() const { return m_hLib != nullptr; }
  static const char* const kNames[kEntries];

  WORD CallSignonToServer(const char* system, HANDLE receiveSemaphore, BYTE server, DWORD* connection);
  WORD CallSend(DWORD connection, const BYTE* message, DWORD length);
  WORD CallReceive(DWORD connection, BYTE* buffer, DWORD capacity, DWORD* received);
  WORD CallGetStatus(DWORD connection, BYTE* status);
  WORD CallDisconnect(DWORD connection);
  WORD CallCleanup();
  WORD CallGetDefaultSystemEx(char* system);  // 16 characters
  WORD CallXlate(int direction, const BYTE* source, BYTE* target, WORD length);
  WORD CallXlate2(int direction, const BYTE* source, BYTE* target, DWORD length);

 private:
  template <class F>
  F Entry(int entry) const;
  WORD Unbound();
  WORD Result(int code);

  FARPROC m_Entries[kEntries] = {};
  HMODULE m_hLangLib = nullptr;
  HMODULE m_hLib = nullptr;
};
