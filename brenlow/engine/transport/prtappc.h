// The printer conversation over APPC: the start-up record, the conversation's state machine
// on one worker thread, and the records it hands to the printer (job start and end, SCS data).
#pragma once

#include <atomic>

#include "../records.h"
#include "critsec.h"
#include "thread_mgr.h"

class SessionTraceFile;
class DspDumpTarget;
class PU_API;

class PRTAPPC {
 public:
  enum : BYTE {
    kReset = 1, kAllocate, kPost, kReceive, kSend, kPrepToRecv, kConfirm, kConfirmDealloc, kConfirmSend, kTerminate
  };
  static constexpr size_t kRxBufSize = 6144;
  static constexpr WORD kStartupLength = 93;
  static constexpr WORD kNoWorker = 8;
  static constexpr WORD kRecordError = 9;
  static constexpr WORD kDisconnectFailed = 11;
  static constexpr WORD kBadConfig = 13;
  static constexpr WORD kUnexpected = 16;
  static constexpr WORD kTooLong = 21;
  static constexpr WORD kUnknownStatus = 23;
  static constexpr WORD kMalformed = 24;

  PRTAPPC();
  ~PRTAPPC();
  PRTAPPC(const PRTAPPC&) = delete;
  PRTAPPC& operator=(const PRTAPPC&) = delete;

  WORD Init(SESSION_OBJS* objs, SESSION_PARAMS* params);
  WORD Connect();
  WORD Disconnect();
  void SetTrace(int on, SessionTraceFile* traceFile);
  void Dump(DspDumpTarget* target);
  SessionTraceFile* TraceFile() const { return m_pTrace; }
  WORD GetStateName(char* buffer, size_t size) const;
  // The 93-byte start-up record; 13 for a printer model above 3 or a session number outside 1 to 36.
  WORD BuildStartupRecord(BYTE* buffer, WORD* length);
  BYTE State() const { return m_ucState; }
  int Connected() const { return m_nConnected; }

 private:
  static int CDECL ThreadCallback(void* user, DWORD waitResult, int repeat);
  int Schedule();
  // One step under the lock; a failure is reported with its message and ends the pass.
  bool Step(WORD (PRTAPPC::*step)(), UINT messageId, const char* fallback, bool quiet = false);
  WORD Post();
  WORD Receive();
  WORD Send();
  WORD PrepToRecv();
  WORD Confirmed();
  WORD ConfirmedDealloc();
  WORD ConfirmedSend();
  bool Terminate();
  WORD ProcessStartupReply(WORD length);
  WORD ProcessDataRecord(WORD length);
  WORD CheckStartupResponse();
  void ResetConversation();
  void Trace(const char* command, const char* data, const char* status, const char* rts, WORD length);
  void CopyName(BYTE* out, const char* name, size_t width, const char* fallback);

  SESSION_OBJS* m_pObjs = nullptr;
  BYTE* m_pConfig = nullptr;
  std::atomic<BYTE> m_ucState{kReset};  // read by the front end's thread too
  BYTE m_ucLastOpcode = 0;
  BYTE m_RxBuf[kRxBufSize] = {};
  BYTE* m_pWrite = nullptr;
  WORD m_wLastDataLength = 0;
  BYTE m_Reply[14] = {};
  PU_API* m_pConv = nullptr;
  THREAD_MGR m_ThreadMgr;
  CRITSEC m_Lock;
  THREAD_REC* m_pWorker = nullptr;
  DWORD m_bStartupAccepted = 0;
  SessionTraceFile* m_pTrace = nullptr;
  char m_szDataEvent[64] = {};
  char m_szStopEvent[64] = {};
  std::atomic<int> m_bTermReceived{0};
  DWORD m_bJobStartFailed = 0;
  DWORD m_bDropReported = 0;  // the front end was told that a refused job's data is dropped
  HMODULE m_hLangLib = nullptr;
  char m_szMessage[512] = {};
  DWORD m_bStartupJustProcessed = 0;
  std::atomic<int> m_nConnected{0};
  LONG m_lStatus = 0;  // status received by the last receive
};
