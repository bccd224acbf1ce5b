// The display transport over APPC.
#pragma once

#include "../records.h"
#include "critsec.h"
#include "thread_mgr.h"

class PU_API;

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
  // The read command the host's last read asked for; 0 for none.
  void SetReadCommand(BYTE command) { m_ucReadCommand = command; }
  BYTE GetReadCommand() const { return m_ucReadCommand; }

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
  BYTE m_ucReadCommand = 0;
};
