// The printer conversation over APPC.
#pragma once

#include "../records.h"
#include "critsec.h"
#include "thread_mgr.h"

class SessionTraceFile;
class DspDumpTarget;
class PU_API;

class PRTAPPC {
 public:
  PRTAPPC();
  ~PRTAPPC();
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  WORD Connect();
  WORD Disconnect();
  void SetTrace(int on, SessionTraceFile* traceFile);
  void Dump(DspDumpTarget* target);
  SessionTraceFile* TraceFile() const { return m_pTrace; }

 private:
  THREAD_MGR m_ThreadMgr;
  CRITSEC m_Lock;
  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  HMODULE m_hLangLib = nullptr;
  PU_API* m_pConv = nullptr;
  int m_nState = 1;
  SessionTraceFile* m_pTrace = nullptr;
};
