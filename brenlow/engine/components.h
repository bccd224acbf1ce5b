// The engine's own components that the session objects hold: the transports' worker-thread
// manager, the session lock, the conversation objects and the display and printer transports.
// Here they are built as far as the sessions construct, start and stop them; the protocol
// work behind Connect and the verbs is added by their own changes.
#pragma once

#include "bindings.h"
#include "codes.h"
#include "plat/threads.h"
#include "records.h"

class SessionTraceFile;
class DspDumpTarget;
struct THREAD_REC;

// Worker threads of one transport: six slots.
class THREAD_MGR {
 public:
  static constexpr int kSlots = 6;
  THREAD_MGR();
  ~THREAD_MGR();
  int UsedSlots() const;

 private:
  THREAD_REC* m_pRecs[kSlots];
};

// One critical section.
class CRITSEC {
 public:
  CRITSEC();
  ~CRITSEC();
  CRITSEC(const CRITSEC&) = delete;
  CRITSEC& operator=(const CRITSEC&) = delete;
  void Enter();
  void Leave();

 private:
  CRITICAL_SECTION m_cs;
};


// The conversation object over CPI-C.
class PU_API {
 public:
  PU_API();
  virtual ~PU_API();
  virtual WORD Init(HMODULE language, const BYTE* config);
  virtual void Reset();

  bool Bound() const { return m_hCpic != nullptr; }
  FARPROC Entry(int index) const { return m_Entries[index]; }

 protected:
  WORD Bind(HMODULE language, const BYTE* config, HMODULE library, const char* const* names, int count,
            FARPROC* table);

  HMODULE m_hLangLib = nullptr;
  HMODULE m_hCpic = nullptr;
  BYTE m_ucKind = 0;
  char m_szMessage[512] = {};
  BYTE m_ConvId[8] = {};
  FARPROC m_Entries[CPIC_ENTRY_COUNT] = {};
};

// The conversation object over the telnet transport.
class TNPU_API : public PU_API {
 public:
  WORD Init(HMODULE language, const BYTE* config) override;
  void Reset() override;
  FARPROC TlEntry(int index) const { return m_TlEntries[index]; }

 private:
  FARPROC m_TlEntries[TL_ENTRY_COUNT] = {};
};

// The display transport over APPC.
class DSPAPPC {
 public:
  DSPAPPC();
  virtual ~DSPAPPC();
  virtual WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  virtual WORD Connect();
  virtual WORD Terminate();
  // Sends the reply that the caller left in the reply buffer (the AID path of the protocol).
  WORD SendAid();
  int SendAidRequests() const { return m_nSendAid; }

 protected:
  WORD Publish(SESSION_OBJS* objs, SESSION_PARAMS* params, PU_API* conv);
  void ResetFields();

  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  HMODULE m_hLangLib = nullptr;
  PU_API* m_pConv = nullptr;
  THREAD_MGR m_ThreadMgr;
  CRITSEC m_SessLock;
  CRITSEC m_OwnLock;
  int m_nState = 0;
  int m_bStarted = 0;
  int m_nSendAid = 0;
};

// The display transport over TN5250.
class DSPTN : public DSPAPPC {
 public:
  ~DSPTN() override;
  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params) override;
  WORD Connect() override;
  WORD Terminate() override;
};

// The printer conversation over APPC.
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
