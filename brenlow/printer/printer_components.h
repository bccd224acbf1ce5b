// The printer session's components as far as the printer session holds, starts and stops
// them: the SCS interpreter, the page composer, direct printing and its router binding.
#pragma once

#include "../engine/bindings.h"
#include "../engine/records.h"

class DspDumpTarget;

class SCS {
 public:
  SCS();
  ~SCS();
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  void Dump(DspDumpTarget* target);

 private:
  SESSION_OBJS* m_pObjs = nullptr;
};

class PRINTER {
 public:
  PRINTER();
  ~PRINTER();
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  // Keeps its own copy of a printer configuration record (size in its first word).
  WORD SetConfig(const BYTE* record);
  WORD PrintEnd();
  void Dump(DspDumpTarget* target);
  const BYTE* ConfigCopy() const { return m_pConfigCopy; }
  int JobOpen() const { return m_bJobOpen; }

 private:
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfigCopy = nullptr;
  int m_bJobOpen = 0;
};

// The router-sockets library's entry points, bound by name from the loaded module.
class DIR_API {
 public:
  enum Entry {
    GetDefaultSystemEx, ConnectSystemEx, SignonToServer, Send, Receive, GetStatus, Disconnect, Cleanup, Startup,
    GetXlateTable, Xlate, kEntries
  };
  DIR_API();
  ~DIR_API();
  // 0, 0x68 when no router-sockets module is loaded, 0x69 when an entry point is missing.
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

class PRTDIR {
 public:
  PRTDIR();
  ~PRTDIR();
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  WORD Connect();
  WORD Disconnect();
  DIR_API& DirApi() { return m_DirApi; }

 private:
  DIR_API m_DirApi;
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  BYTE m_ucState = 2;
  WORD m_wReceived = 0;
};
