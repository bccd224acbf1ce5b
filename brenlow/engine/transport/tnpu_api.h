// The conversation object over the telnet transport. A telnet link has no conversation turn:
// the object keeps a link state of its own and answers the questions the display state
// machine asks (data, status, request to send) from it, and a poll thread wakes the
// scheduler's session event when the host sends.
#pragma once

#include "pu_api.h"

class THREAD_MGR;
struct THREAD_REC;
class CRITSEC;

// Link states.
enum TN_LINK_STATE : LONG {
  LS_NO_LINK = 0,
  LS_FAILED = 1,
  LS_HOST_TIMEOUT = 2,
  LS_OPENING = 3,
  LS_OPEN = 4,
  LS_OPEN_TIMED_OUT = 5,
  LS_READY_TO_RECEIVE = 6,
  LS_RECEIVING = 7,
  LS_RECORD_RECEIVED = 8,
  LS_PART_RECEIVED = 9,
  LS_MAY_SEND = 10,
  LS_SENDING = 11,
  LS_SENT = 12,
  LS_CLOSING = 13,
  LS_CLOSE_PENDING = 15,
};

class TNPU_API : public PU_API {
 public:
  TNPU_API();
  ~TNPU_API() override;

  WORD Init(HMODULE language, const BYTE* config) override;
  void Reset() override;
  WORD Allocate(const char* tpName, LONG* tpNameLength, const char* modeName, LONG* modeNameLength,
                const BYTE* initData, LONG* initDataLength, char* systemName, LONG* systemNameLength,
                CM_RETCODE* rc) override;
  WORD Deallocate(CM_RETCODE* rc) override;
  WORD Confirmed(CM_RETCODE* rc) override;
  WORD PrepareToReceive(CM_RETCODE* rc) override;
  WORD ReceiveImmediate(BYTE* buffer, LONG* requestedLength, LONG* dataReceived, LONG* receivedLength,
                        LONG* statusReceived, LONG* rtsReceived, CM_RETCODE* rc) override;
  WORD RequestToSend(CM_RETCODE* rc) override;
  WORD SendData(const BYTE* buffer, LONG* length, LONG* rtsReceived, CM_RETCODE* rc) override;
  WORD PostOnReceive(const char* eventName, CM_RETCODE* rc) override;
  WORD PostOnRtsReceive(const char* eventName, CM_RETCODE* rc) override;
  WORD CancelPost(const char* eventName, CM_RETCODE* rc) override;
  WORD GetUserID(char* userId, const char* systemName, CM_RETCODE* rc) override;

  // One pass of the poll thread.
  virtual void PollLink();
  virtual WORD DoConnect(CM_RETCODE* rc);
  virtual WORD CloseLink(CM_RETCODE* rc);
  virtual WORD CheckReceive(CM_RETCODE* rc);
  virtual WORD CheckRTS(CM_RETCODE* rc);
  virtual void SetState(LONG state);
  virtual void SetPostEvent(HANDLE event);
  virtual void ResetPostEvent();
  virtual void SignalPostEvent();

  FARPROC TlEntry(int index) const { return m_TlEntries[index]; }
  LONG State() const { return m_lState; }
  bool HasPostedEvent() const { return m_hPosted != nullptr; }
  THREAD_REC* PollThread() const { return m_pPollThread; }
  // How many status polls the connection may take, and the pause between them.
  void SetConnectLimit(int polls, DWORD pauseMs) {
    m_nConnectPolls = polls;
    m_dwConnectPauseMs = pauseMs;
  }

 private:
  static int CDECL PollCallback(void* self, DWORD waitResult, int repeat);
  bool NoLibrary(int number, CM_RETCODE* rc);
  // The error behind a failed call: the value itself when it is -2, else the library's last error.
  int ErrorOf(int value);
  int StatusCheck();
  // Reports message id formatted with the code once the link lock is released.
  void Defer(UINT id, int code, bool toFrontEnd = true);
  void Flush();
  // A verb's failure under the link lock: the failed state, code in *rc and message deferred.
  WORD Fail(UINT message, CM_RETCODE code, WORD status, CM_RETCODE* rc);
  // A verb refused outside the link lock: code in *rc and message reported now.
  WORD Refuse(UINT message, CM_RETCODE code, WORD status, CM_RETCODE* rc);
  // The reconnect notice a failure owes the front end, sent once by whichever thread sees it
  // first after the failure: the poll thread, or the deallocation that stopped it.
  void SendReconnectIfDue();
  void Lock();
  void Unlock();
  template <class F>
  F Tl(int entry) const {
    return ProcAs<F>(m_TlEntries[entry]);
  }

  LONG m_lState = LS_NO_LINK;
  THREAD_MGR* m_pThreadMgr = nullptr;
  THREAD_REC* m_pPollThread = nullptr;
  CRITSEC* m_pLinkLock = nullptr;
  HANDLE m_hPosted = nullptr;
  DWORD m_dwLink = 0;
  FARPROC m_TlEntries[TL_ENTRY_COUNT] = {};
  char m_szTnMessage[512] = {};

  int m_nConnectPolls = 300;
  DWORD m_dwConnectPauseMs = 100;
  // The report waiting for the link lock to be released.
  UINT m_uDeferred = 0;
  int m_nDeferredCode = 0;
  bool m_bDeferredToFrontEnd = false;
  bool m_bTimeoutText = false;
  bool m_bReconnectDue = false;
};
