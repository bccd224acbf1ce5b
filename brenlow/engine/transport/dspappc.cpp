/*
 * Opens and closes a session's conversation with the host and runs the worker thread that serves
 * it. Init publishes the shared objects, resets the fields and calls Connect, which sends the
 * startup record along with the allocation and then starts the scheduler thread. That thread
 * enters through ThSchedCallback and works under m_OwnLock, while Terminate takes the session lock
 * around its conversation calls. Terminate cancels the pending receive, obtains the turn to send
 * if needed, sends the termination record and waits for m_bEnding before stopping the thread.
 */
#include "dspappc.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "../callback.h"
#include "../code_pages.h"
#include "../codes.h"
#include "../engine_state.h"
#include "../trace.h"
#include "../../display/oia.h"
#include "pu_api.h"

namespace {

// For fields that may fill their whole width without a terminator: eight characters in a width of
// 8 give 8.
LONG FieldLength(const char* field, LONG width) {
  LONG n = 0;
  while (n < width && field[n] != 0) ++n;
  return n;
}

// The format must hold exactly one conversion, and it must take a long.
void Debug(const char* format, long value) {
  char line[128];
  snprintf(line, sizeof line, format, value);
  OutputDebugStringA(line);
}

}  // namespace

DSPAPPC::DSPAPPC() { TRACE_DEBUG("DSPAPPC::DSPAPPC( void )\r\n"); }

DSPAPPC::~DSPAPPC() {
  TRACE_DEBUG("DSPAPPC::~DSPAPPC( void )\r\n");
  // The worker's callback runs on this object, so it is stopped before the conversation is
  // deleted.
  StopScheduler();
  delete m_pConv;
}

// Takes ownership of conv even when its Init fails; the next Init or the destructor then deletes
// it. The pointers placed in objs refer to members of this object and must not outlive it.
WORD DSPAPPC::Publish(SESSION_OBJS* objs, SESSION_PARAMS* params, PU_API* conv) {
  m_pConv = conv;
  objs->pConv = conv;
  objs->pThreadMgr = &m_ThreadMgr;
  objs->pSessLock = &m_SessLock;
  m_pObjs = objs;
  m_pConfig = params->pConfig;
  m_hLangLib = params->hMsgModule;
  return conv->Init(m_hLangLib, m_pConfig);
}

// The two startup flags are not reset here; Connect clears them just before it starts the thread.
void DSPAPPC::ResetFields() {
  m_uRecvPos = 0;
  m_ucRtsSeen = 0;
  m_bSysReqKey = 0;
  m_nSysReqState = 0;
  m_bAttnKey = 0;
  m_ucAttnPending = 0;
  m_ucReplyPending = 0;
  m_bDataSeen = 0;
  m_nRefused = 0;
  m_bDropping = false;
  m_ucState = ST_IDLE;
}

bool DSPAPPC::IsTn5250() const { return FeState().ucTransport == kTransportTn5250; }
void DSPAPPC::LockSession() { m_SessLock.Enter(); }
void DSPAPPC::UnlockSession() { m_SessLock.Leave(); }

void DSPAPPC::SetQualifiedLuName(const char* name) {
  memset(m_szLuName, 0, sizeof m_szLuName);
  // strncpy adds no terminator to a name that reaches the limit, so the zeroed array must be
  // longer than kQualifiedLuNameMax. A null name leaves it empty.
  if (name != nullptr) strncpy(m_szLuName, name, kQualifiedLuNameMax);
}

WORD DSPAPPC::Init(SESSION_OBJS* objs, SESSION_PARAMS* params) {
  TRACE_DEBUG("DSPAPPC::Init( SESSION_OBJS*, SESSION_PARAMS* )\r\n");
  if (objs == nullptr || params == nullptr) return kStsTransportNullArg;
  // Allocated before the old conversation is touched, so running out of memory leaves an existing
  // session as it was.
  PU_API* conv = new (std::nothrow) PU_API;
  if (conv == nullptr) return kStsTransportNoMemory;
  StopScheduler();
  delete m_pConv;
  WORD rc = Publish(objs, params, conv);
  if (rc != 0) return rc;
  ResetFields();
  return Connect();
}

WORD DSPAPPC::BuildStartupRecord(BYTE* buffer, size_t* length) {
  SESSION_CONFIG* c = ConfigOf(m_pConfig);
  // Session numbers run from 1 to 36.
  if (c->ucSessionNumber == 0 || c->ucSessionNumber > 36) return kStsBadSessionNumber;
  if (c->ucAutoSignOn) {
    char user[11] = {};
    char system[9] = {};
    memcpy(system, c->szSystem, 8);
    CM_RETCODE rc = 0;
    // Both buffers are one byte longer than their fields, which keeps them terminated. If the
    // lookup fails, the configured sign-on value stays in place and the startup goes on.
    if (m_pConv->GetUserID(user, system, &rc) == 0) {
      memset(c->szSignOn[0], 0, 10);
      memcpy(c->szSignOn[0], user, strnlen(user, 10));
    } else {
      OutputDebugStringA("[sess]ERROR in AutoLogon GetUserID\n");
      Debug("[sess]ERROR: RetCode=%ld\n", rc);
    }
  }
  STARTUP_INPUT in{m_pConfig, m_pCodePages, m_szLuName};
  return BuildStartupRecordBytes(in, buffer, length);
}

WORD DSPAPPC::Connect() {
  TRACE_DEBUG("DSPAPPC::Connect( void )\r\n");
  SESSION_CONFIG* c = ConfigOf(m_pConfig);
  LONG tpLength = 4;
  LONG modeLength = FieldLength(c->szMode, 8);
  char mode[9] = {};
  memcpy(mode, c->szMode, 8);
  char system[9] = {};
  memcpy(system, c->szSystem, 8);
  LONG systemLength = FieldLength(system, 8);
  FE_SystemInfo(3, 2);
  BYTE record[kStartupRecordMax];
  size_t length = 0;
  // The record is an argument of Allocate, so it has to be complete before the conversation is
  // opened.
  WORD result = BuildStartupRecord(record, &length);
  if (result != 0) {
    FE_SystemInfo(3, 1);
    return result;
  }
  FE_SystemInfo(3, 3);
  LONG initLength = static_cast<LONG>(length);
  CM_RETCODE rc = 0;
  result = m_pConv->Allocate("0005", &tpLength, mode, &modeLength, record, &initLength, system, &systemLength, &rc);
  TRACE_DEBUG("DSPAPPC::Connect  Allocate\r\n");
  if (result == 0) result = m_pConv->PrepareToReceive(&rc);
  FE_SystemInfo(3, 4);
  if (result != 0) return result;
  int session = c->ucSessionNumber;
  // The number keeps the event names of different sessions apart: session 3 uses Session5D3,
  // Term5D3 and Keyboard5D3.
  snprintf(m_szSessionEvent, sizeof m_szSessionEvent, "Session5D%d", session);
  snprintf(m_szStopEvent, sizeof m_szStopEvent, "Term5D%d", session);
  snprintf(m_szKeyboardEvent, sizeof m_szKeyboardEvent, "Keyboard5D%d", session);
  const char* const names[] = {m_szStopEvent, m_szSessionEvent};
  m_pSchedThread = m_ThreadMgr.Register(ThSchedCallback, this, 2, names, kThreadNoTimeout);
  if (m_pSchedThread == nullptr) return kStsThreadNotCreated;
  // Cleared once for the start-up: a response accepted before its confirmation keeps them
  // while the receive is posted again.
  m_bStartupNotice = 0;
  m_bStarted = 0;
  // Set before Start, because the callback can run as soon as the thread does.
  m_ucState = ST_POST_FOR_STARTUP_RESPONSE;
  m_ThreadMgr.Start(m_pSchedThread);
  return 0;
}

// Ends only the conversation; the worker thread and the PU_API object remain. Without a
// conversation both progress codes are still sent and kStsNoConversation is returned.
WORD DSPAPPC::Disconnect() {
  FE_SystemInfo(3, 5);
  CM_RETCODE rc = 0;
  WORD result = m_pConv ? m_pConv->Deallocate(&rc) : kStsNoConversation;
  TRACE_DEBUG("DSPAPPC::Disconnect DeAllocate\r\n");
  FE_SystemInfo(3, 6);
  return result;
}

// A repeated call does nothing, so Init, Terminate and the destructor call it without checking
// first.
void DSPAPPC::StopScheduler() {
  if (m_pSchedThread == nullptr) return;
  m_ThreadMgr.Unregister(m_pSchedThread);
  m_pSchedThread = nullptr;
  OutputDebugStringA("[Term]Unregistred\n");
}

// A timed-out termination still stops the worker: the session frees this object next.
WORD DSPAPPC::Terminate() {
  TRACE_DEBUG("DSPAPPC::Terminate( void )\r\n");
  OutputDebugStringA("[Term]Enter\n");
  // A session not marked as started has no termination exchange; only the worker is stopped.
  if (!m_bStarted || m_pConv == nullptr) {
    StopScheduler();
    m_ucState = ST_IDLE;
    OutputDebugStringA("[Term]Leave\n");
    return 0;
  }
  CM_RETCODE rc = 0;
  LockSession();
  m_pConv->CancelPost(m_szSessionEvent, &rc);
  UnlockSession();
  // The lock is free during this pause, so another thread can get in; the second cancel also
  // covers a receive it posts meanwhile.
  Sleep(100);
  LockSession();
  m_pConv->CancelPost(m_szSessionEvent, &rc);
  UnlockSession();
  OutputDebugStringA("[Term]CancelPost Done\n");
  WORD result = 0;
  // In this state the partner holds the turn to send, so it must be requested before the
  // termination record can go out.
  if (m_ucState == ST_WAIT_FOR_DATA) {
    LockSession();
    m_pConv->RequestToSend(&rc);
    UnlockSession();
    OutputDebugStringA("[Term]RequestToSend sent\n");
    for (int polls = 0;;) {
      LONG requested = kDspReceiveBufferSize, data = 0, received = 0, status = 0, rts = 0;
      LockSession();
      // Data that arrives while waiting for the turn is discarded; only the status matters.
      WORD r = m_pConv->ReceiveImmediate(m_RecvBuf, &requested, &data, &received, &status, &rts, &rc);
      UnlockSession();
      char line[96];
      snprintf(line, sizeof line, "[Term]DataRec=%ld, Status=%ld, RecvLen=%ld, RTSrecv=%ld\n", long(data),
               long(status), long(received), long(rts));
      OutputDebugStringA(line);
      // The partner passed the turn but waits for a confirmation, which must be given before
      // sending.
      if (r == 0 && status == CM_CONFIRM_SEND_RECEIVED) {
        LockSession();
        WORD confirmed = m_pConv->Confirmed(&rc);
        UnlockSession();
        if (confirmed != 0) result = kStsTerminateFailed;
        else OutputDebugStringA("[Term]Confirmed\n");
        break;
      }
      // The turn has come, or the receive failed; either way result stays 0 and SendData is tried.
      // CM_UNSUCCESSFUL only means that nothing has arrived yet, so polling continues.
      if (status == CM_SEND_RECEIVED || r != 0 || (rc != CM_OK && rc != CM_UNSUCCESSFUL)) break;
      // With m_nTermPolls at 3 there are three pauses, and a fourth receive without the turn is
      // the timeout.
      if (++polls > m_nTermPolls) {
        OutputDebugStringA("[Term] timeout after RequestToSend\n");
        result = kStsTerminateFailed;
        break;
      }
      Sleep(m_dwTermPauseMs);
    }
  }
  if (result == 0) {
    LONG length = sizeof kTerminationRecord, rts = 0;
    LockSession();
    WORD sent = m_pConv->SendData(kTerminationRecord, &length, &rts, &rc);
    UnlockSession();
    if (sent != 0) result = kStsTerminateFailed;
    else OutputDebugStringA("[Term]Send Data done\n");
  }
  if (result == 0) {
    LockSession();
    m_pConv->PrepareToReceive(&rc);
    OutputDebugStringA("[Term]PrepareToReceive sent\n");
    // State and flag are set before the receive is posted, so an immediate answer finds ST_ENDING
    // and its m_bEnding is not cleared afterwards.
    m_ucState = ST_ENDING;
    m_bEnding = 0;
    m_pConv->PostOnReceive(m_szSessionEvent, &rc);
    UnlockSession();
    OutputDebugStringA("[Term]POST_ON_Receive sent\n");
    // Another thread has to set m_bEnding, so the session lock is released before this wait.
    int checks = 0;
    while (!m_bEnding && ++checks <= m_nTermPolls) Sleep(m_dwTermPauseMs);
    if (!m_bEnding) {
      OutputDebugStringA("[Term] timeout waiting for termination record\n");
      result = kStsTerminateFailed;
    }
    m_bEnding = 0;
  }
  StopScheduler();
  m_ucState = ST_IDLE;
  m_bStarted = 0;
  OutputDebugStringA("[Term]Leave\n");
  return result;
}

// Returns 0 for an accepted startup and 0xFFFF otherwise. The record must reach past the system,
// device and code fields, as no length is passed.
WORD DSPAPPC::CheckStartupResponse(const BYTE* record) {
  OIA* oia = m_pObjs ? m_pObjs->pOia : nullptr;
  char system[9] = {};
  char device[11] = {};
  for (int i = 0; i < 8; ++i) {
    BYTE b = record[kOffResponseSystem + i];
    // Without code pages the host bytes are taken over untranslated.
    system[i] = static_cast<char>(m_pCodePages ? m_pCodePages->TranslateHostChar(b, 0) : b);
  }
  for (int i = 0; i < 10; ++i) {
    BYTE b = record[kOffResponseDevice + i];
    device[i] = static_cast<char>(m_pCodePages ? m_pCodePages->TranslateHostChar(b, 0) : b);
  }
  if (oia != nullptr) {
    oia->SetSystemName(system);
    oia->SetDeviceName(device);
  }
  STARTUP_ANSWER answer = LookUpStartupResponse(record + kOffResponseCode);
  // A message that cannot be loaded suppresses only the status report, not the result.
  if (LoadStringA(m_hLangLib, answer.uMessage, m_szMessage, sizeof m_szMessage) > 0)
    SendSessionStatus(answer.nStatusType, m_szMessage);
  return answer.bAccepted ? 0 : 0xFFFF;
}

// self is the object pointer that Connect gave to Register.
int CDECL DSPAPPC::ThSchedCallback(void* self, DWORD waitResult, int repeat) {
  return static_cast<DSPAPPC*>(self)->ThSched(waitResult, repeat);
}

int DSPAPPC::ThSched(DWORD waitResult, int repeat) {
  OutputDebugStringA("[ThSched]enterCritical\n");
  // Held for the whole of Schedule, so callbacks on this object run one at a time.
  m_OwnLock.Enter();
  OutputDebugStringA("[ThSched]in\n");
  int result = Schedule(waitResult, repeat, 1);
  OutputDebugStringA("[ThSched]out\n");
  m_OwnLock.Leave();
  OutputDebugStringA("[ThSched]LeaveCritical\n");
  return result;
}

void DSPAPPC::ErrorCleanup(int fromScheduler) {
  if (!fromScheduler) return;
  if (m_pObjs->pOia != nullptr) m_pObjs->pOia->SetSystemAvailable(0);
  if (m_pStation != nullptr) m_pStation->SetScreenSize(0);
  // Starts as a failure value, so a Deallocate that leaves it unset is not mistaken for CM_OK,
  // which is 0.
  CM_RETCODE rc = -1;
  m_pConv->Deallocate(&rc);
  // A telnet link reports its closing as a normal deallocation: the session is over too.
  if (rc == CM_OK || rc == CM_DEALLOCATED_NORMAL) FE_SessionState(0);
  else FE_ScreenSize(0, m_pStation ? m_pStation->GetCellCount() : 0);
}
