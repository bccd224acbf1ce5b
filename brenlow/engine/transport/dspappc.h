// The display transport over APPC: the start-up exchange, the conversation's state machine
// run on the scheduler worker and on the front end's thread for keys, and the termination.
#pragma once

#include "../bindings.h"
#include "../records.h"
#include "critsec.h"
#include "dspappc_records.h"
#include "dspappc_station.h"
#include "thread_mgr.h"

class PU_API;
class CODE_PAGES;

// The conversation's states.
enum DSP_STATE : BYTE {
  ST_IDLE = 1,
  ST_POST_FOR_STARTUP_RESPONSE = 2,
  ST_WAIT_FOR_STARTUP_RESPONSE = 3,
  ST_CONFIRM = 4,
  ST_CONFIRM_SEND = 5,
  ST_POST_FOR_DATA = 6,
  ST_WAIT_FOR_DATA = 7,
  ST_SEND_COMPETITION = 8,
  ST_SEND_RESPONSE = 9,
  ST_SEND_WITH_PREP_TO_RECV = 16,
  ST_ENDING = 17,
  ST_ERROR = 255,
};

constexpr DWORD kKeySysReq = 0x80000003u;
constexpr DWORD kKeyAttention = 0x80000004u;
constexpr int kSendNow = 31;

class DSPAPPC {
 public:
  DSPAPPC();
  virtual ~DSPAPPC();
  DSPAPPC(const DSPAPPC&) = delete;
  DSPAPPC& operator=(const DSPAPPC&) = delete;
  virtual WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  virtual WORD Connect();
  virtual WORD Terminate();
  virtual int Schedule(DWORD waitResult, int repeat, int fromScheduler);
  virtual int ProcessData(LONG dataReceived, size_t totalLength, LONG status, LONG rts, CM_RETCODE rc);
  virtual void BuildResponse();
  virtual void AfterReceive();

  WORD Disconnect();
  // The keyboard's entry points. SendAid is entered and left with the session lock held.
  WORD SendAid();
  void SysReqAttnKey(DWORD key);
  void ResetSYSREQ();
  void ErrorCleanup(int fromScheduler);
  static int CDECL ThSchedCallback(void* self, DWORD waitResult, int repeat);
  int ThSched(DWORD waitResult, int repeat);

  WORD BuildStartupRecord(BYTE* buffer, size_t* length);
  WORD CheckStartupResponse(const BYTE* record);

  void SetReadCommand(BYTE command) { m_ucReadCommand = command; }
  BYTE GetReadCommand() const { return m_ucReadCommand; }
  void SetReplyPending(BYTE on) { m_ucReplyPending = on; }
  BYTE GetReplyPending() const { return m_ucReplyPending; }
  void SetInvited() { m_ucInvited = 1; }
  void ClearInvited() { m_ucInvited = 0; }

  // The station the scheduler drives, and the tables its text is translated with; the
  // session sets both.
  void SetStation(DSP_STATION* station) { m_pStation = station; }
  void SetCodePages(const CODE_PAGES* pages) { m_pCodePages = pages; }
  // The network-qualified LU name the start-up record carries (at most 17 characters).
  void SetQualifiedLuName(const char* name);
  // How long the termination waits for the turn and for the host's answer: polls and pause.
  void SetTerminationLimits(int polls, DWORD pauseMs) {
    m_nTermPolls = polls;
    m_dwTermPauseMs = pauseMs;
  }

  // The most one receive asks for; 0 (the default) for all the space left in the buffer.
  void SetReceiveChunk(size_t bytes) { m_uReceiveChunk = bytes; }

  BYTE State() const { return m_ucState; }
  int Started() const { return m_bStarted; }
  BYTE Opcode() const { return m_ucOpcode; }
  int SendAidRequests() const { return m_nSendAid; }
  THREAD_REC* SchedulerThread() const { return m_pSchedThread; }
  // Records refused for their header since Init.
  int RefusedRecords() const { return m_nRefused; }

 protected:
  WORD Publish(SESSION_OBJS* objs, SESSION_PARAMS* params, PU_API* conv);
  void ResetFields();
  bool IsTn5250() const;
  void LockSession();
  void UnlockSession();
  void StopScheduler();

  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  BYTE m_ucState = ST_IDLE;
  BYTE m_ucOpcode = 0;
  BYTE m_ucPrevOpcode = 0;
  BYTE m_ucInvited = 0;
  BYTE m_ucReadCommand = 0;
  BYTE m_ucReplyPending = 0;
  BYTE m_RecvBuf[kDspReceiveBufferSize] = {};
  size_t m_uRecvPos = 0;
  int m_bEnding = 0;
  PU_API* m_pConv = nullptr;
  THREAD_MGR m_ThreadMgr;
  CRITSEC m_SessLock;
  THREAD_REC* m_pSchedThread = nullptr;
  BYTE m_ucRtsSeen = 0;
  char m_szSessionEvent[64] = {};
  char m_szStopEvent[64] = {};
  char m_szKeyboardEvent[64] = {};
  int m_bStarted = 0;
  HMODULE m_hLangLib = nullptr;
  char m_szMessage[512] = {};
  int m_bSysReqKey = 0;
  int m_bAttnKey = 0;
  BYTE m_ucAttnPending = 0;
  int m_nSysReqState = 0;
  CRITSEC m_OwnLock;
  BYTE m_ucAidPending = 0;
  BYTE m_SavedHeader[10] = {};
  int m_bDataSeen = 0;
  int m_bStartupNotice = 0;

  DSP_STATION* m_pStation = nullptr;
  const CODE_PAGES* m_pCodePages = nullptr;
  char m_szLuName[kQualifiedLuNameMax + 1] = {};
  int m_nTermPolls = 30;
  DWORD m_dwTermPauseMs = 500;
  size_t m_uReceiveChunk = 0;
  int m_nSendAid = 0;
  int m_nRefused = 0;
  // A record larger than the receive buffer is being let through to its end, unread.
  bool m_bDropping = false;

 private:
  // The passes of the state machine; each returns -1 to run the next state, else the result.
  int PassWaitForStartupResponse(int fromScheduler);
  int PassWaitForData(int fromScheduler, int* lastResult, int* sendNow);
  int PassHaveTurn(int fromScheduler, int lastResult, int* sendNow);
  int PassSendResponse(int fromScheduler, int* sendNow);
  int PassEnding();
  bool Failed(WORD result, CM_RETCODE rc, int fromScheduler, const char* what);
  void WaitForOperator();
  void AttentionHeader(BYTE aid);
  void CursorReply(BYTE aid);
  LONG ReceiveRequest() const;
};
