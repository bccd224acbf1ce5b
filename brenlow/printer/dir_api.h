#pragma once

#include "../engine/bindings.h"

// The router-sockets library's entry points, bound by name from the loaded module.
class DIR_API {
 public:
  enum Entry {
    GetDefaultSystemEx, ConnectSystemEx, SignonToServer, Send, Receive, GetStatus, Disconnect, Cleanup, Startup,
    GetXlateTable, Xlate, kEntries
  };
  DIR_API();
  ~DIR_API();
  // 0, kStsLibraryNotLoaded when no router-sockets module is loaded, kStsEntryMissing when an
  // entry point is missing.
  WORD Init(HMODULE language);
  void Free();
  bool Bound() const { return m_hLib != nullptr; }
  static const char* const kNames[kEntries];

 private:
  FARPROC m_Entries[kEntries] = {};
  HMODULE m_hLangLib = nullptr;
  HMODULE m_hLib = nullptr;
  char m_szMessage[512] = {};
};
