/*
 * Drives a terminal session through library entry points bound at run time, behind verbs that
 * answer with a status word and a CM_RETCODE. m_lState decides which verb is accepted next; the
 * conversation verbs test it, call the library and move it on under the link lock. A poll thread
 * watches the same state and signals the event a caller has posted, so that the caller knows when
 * to act. Message texts are noted first and sent after the lock is released. Init has to succeed
 * before Allocate, and Deallocate or Reset stops the poll thread.
 */
#include "tnpu_api.h"

#include <cstdio>
#include <new>

#include "../callback.h"
#include "../codes.h"
#include "../debuglog.h"
#include "../engine_state.h"
#include "../trace.h"
#include "critsec.h"
#include "plat/sync.h"
#include "thread_mgr.h"

namespace {

// Return codes of the verbs beyond those of CPI-C.
constexpr CM_RETCODE kRcOpenFailed = 10;
constexpr CM_RETCODE kRcOpenRefused = 11;
constexpr CM_RETCODE kRcClosed = 17;
constexpr CM_RETCODE kRcNotDisplay = 19;
constexpr CM_RETCODE kRcNoBuffer = 24;
constexpr CM_RETCODE kRcWrongState = 25;
constexpr CM_RETCODE kRcConnectFailed = 1;
constexpr CM_RETCODE kRcConnectTimedOut = 2;

constexpr WORD kStsWrongState = 0xFFFF;
constexpr WORD kStsNotDisplay = 13;

// PollLink loops by itself while the link lives, so this period matters after it has returned: the
// worker then enters it again about every 100 ms until it is unregistered.
constexpr DWORD kPollPeriodMs = 100;
// At 25 ms a posted event costs at most about 40 status checks a second.
constexpr DWORD kPollDataPauseMs = 25;
constexpr DWORD kPollTransitionPauseMs = 200;

constexpr char kHostTimeoutText[] = "TN5250 Session has been time out by the Host system";

void Debug(const char* text) { OutputDebugStringA(text); }

}  // namespace

TNPU_API::TNPU_API() = default;
TNPU_API::~TNPU_API() { Reset(); }

// ---- the link lock and the reports made outside it ----

void TNPU_API::Lock() {
  // Before Init and after Reset there is no lock and both calls do nothing. Calls nest, as when a
  // verb holding the lock uses SetState, so the same thread must be able to enter again.
  if (m_pLinkLock != nullptr) m_pLinkLock->Enter();
}

void TNPU_API::Unlock() {
  if (m_pLinkLock != nullptr) m_pLinkLock->Leave();
}

void TNPU_API::Defer(UINT id, int code, bool toFrontEnd) {
  // There is room for one message: a second one noted before Flush replaces the first. With
  // toFrontEnd false the text goes to the debug output alone.
  Lock();
  m_uDeferred = id;
  m_nDeferredCode = code;
  m_bDeferredToFrontEnd = toFrontEnd;
  Unlock();
}

// A front end that answers a status text by calling into the session must not find the link
// lock held by the thread that reported it: the text goes once the verb has let go.
void TNPU_API::Flush() {
  Lock();
  // Taken and cleared in one locked step, so that the poll thread and a verb flushing at the same
  // time do not both send the same message.
  UINT id = m_uDeferred;
  int code = m_nDeferredCode;
  bool toFrontEnd = m_bDeferredToFrontEnd;
  bool timeout = m_bTimeoutText;
  m_uDeferred = 0;
  m_bTimeoutText = false;
  Unlock();
  if (timeout) {
    snprintf(m_szTnMessage, sizeof m_szTnMessage, "%s", kHostTimeoutText);
    OutputDebugStringA(m_szTnMessage);
    SendSessionStatus(kStatusError, m_szTnMessage);
  }
  // An id of 0 means that no message is waiting.
  if (id == 0) return;
  if (FeFormatMessage(m_hLangLib, id, m_szTnMessage, sizeof m_szTnMessage, code) == 0) return;
  OutputDebugStringA(m_szTnMessage);
  if (toFrontEnd) SendSessionStatus(id == kMsgConnected ? kStatusInfo : kStatusError, m_szTnMessage);
}

// For callers that hold the link lock: the message is just noted, and they call Flush after
// Unlock. Setting LS_FAILED also makes a reconnect due.
WORD TNPU_API::Fail(UINT message, CM_RETCODE code, WORD status, CM_RETCODE* rc) {
  SetState(LS_FAILED);
  *rc = code;
  Defer(message, code);
  return status;
}

// The counterpart of Fail for callers without the lock: it sends the message at once and leaves
// the state as it was.
WORD TNPU_API::Refuse(UINT message, CM_RETCODE code, WORD status, CM_RETCODE* rc) {
  *rc = code;
  Defer(message, code);
  Flush();
  return status;
}

// ---- life ----

WORD TNPU_API::Init(HMODULE language, const BYTE* config) {
  TRACE_DEBUG("TNPU_API::Init( HINSTANCE, void* )\r\n");
  // Clears whatever an earlier Init left, so the same object can be initialised again.
  Reset();
  m_lState = LS_NO_LINK;
  // A failed Bind returns before the manager and the lock are made.
  WORD rc = Bind(language, config, FeState().hTelnet, kTelnetEntryNames, TL_ENTRY_COUNT, m_TlEntries);
  if (rc != 0) return rc;
  m_pThreadMgr = new (std::nothrow) THREAD_MGR;
  m_pLinkLock = new (std::nothrow) CRITSEC;
  // If one of the two allocations succeeded, Reset frees it.
  if (m_pThreadMgr == nullptr || m_pLinkLock == nullptr) {
    Reset();
    return kStsTransportNoMemory;
  }
  m_hPosted = nullptr;
  return 0;
}

void TNPU_API::Reset() {
  // The state has to change first: PollLink leaves its loop on LS_NO_LINK, and without that
  // Unregister would wait for a loop that goes on.
  if (m_pLinkLock != nullptr) SetState(LS_NO_LINK);
  if (m_pThreadMgr != nullptr) {
    if (m_pPollThread != nullptr) m_pThreadMgr->Unregister(m_pPollThread);
    delete m_pThreadMgr;
  }
  m_pPollThread = nullptr;
  m_pThreadMgr = nullptr;
  if (m_hPosted != nullptr) CloseHandle(m_hPosted);
  m_hPosted = nullptr;
  // PollLink takes this lock on every pass, so it is deleted after Unregister has waited for the
  // poll thread.
  delete m_pLinkLock;
  m_pLinkLock = nullptr;
  m_lState = LS_NO_LINK;
  m_bReconnectDue = false;
  // The library belongs to OpenSession: only the copy of its handle goes.
  m_hCpic = nullptr;
  for (FARPROC& entry : m_TlEntries) entry = nullptr;
  m_dwLink = 0;
}

// True means the verb must stop, with rc already set. The number goes into the message and differs
// by verb: 20 for Allocate and Deallocate, 50 for ReceiveImmediate, 80 for PostOnReceive. Callers
// replace a null rc before they come here.
bool TNPU_API::NoLibrary(int number, CM_RETCODE* rc) {
  if (m_hCpic != nullptr && m_TlEntries[TL_E_OpenLink] != nullptr) return false;
  ReportNumberedMessage(m_hLangLib, kMsgLibraryMissing, number);
  *rc = CM_UNSUCCESSFUL;
  return true;
}

int TNPU_API::ErrorOf(int value) {
  // This value also marks faults found here without a failed library call, such as a null send
  // buffer or an impossible receive length. The library's last error would then describe something
  // else, so the value is returned as it is.
  if (value == TL_ERR_NO_FURTHER) return value;
  return Tl<TL_SESSIONCALL>(TL_E_GetLastError)(static_cast<int>(m_dwLink));
}

// The callers read three outcomes: above 0 the host has something waiting, 0 means nothing yet,
// and below 0 the reason comes from ErrorOf.
int TNPU_API::StatusCheck() { return Tl<TL_SESSIONCALL>(TL_E_StatusCheck)(static_cast<int>(m_dwLink)); }

// ---- the state and the posted event ----

void TNPU_API::SetState(LONG state) {
  Lock();
  m_lState = state;
  // Kept in a flag of its own, because the state may move on to LS_CLOSING before anyone has sent
  // the reconnect.
  if (state == LS_FAILED || state == LS_HOST_TIMEOUT) m_bReconnectDue = true;
  Unlock();
}

void TNPU_API::SendReconnectIfDue() {
  // The flag is taken under the lock but the front end is called after its release, so a front end
  // that calls back into the session does not meet a held lock.
  Lock();
  bool due = m_bReconnectDue;
  m_bReconnectDue = false;
  Unlock();
  // The arming is taken in one step: a second failure on another thread finds it gone.
  if (due && FeState().bReconnectArmed.exchange(0) != 0) FE_API::SendReconnect();
}

// Takes over the handle. Both posting verbs call this only while m_hPosted is null; otherwise the
// earlier handle would be lost unclosed.
void TNPU_API::SetPostEvent(HANDLE event) {
  Lock();
  m_hPosted = event;
  Unlock();
}

void TNPU_API::ResetPostEvent() {
  Lock();
  // Clears a signal the caller has not yet consumed, then drops the handle, so a cancelled post
  // cannot wake a later wait.
  if (m_hPosted != nullptr) {
    ::ResetEvent(m_hPosted);
    CloseHandle(m_hPosted);
    m_hPosted = nullptr;
  }
  Unlock();
}

void TNPU_API::SignalPostEvent() {
  Lock();
  // A post works once: after a successful signal the handle is closed and the caller must post
  // again. If the signal fails, the handle stays for a later attempt.
  if (m_hPosted != nullptr && ::SetEvent(m_hPosted)) {
    CloseHandle(m_hPosted);
    m_hPosted = nullptr;
  }
  Unlock();
}

// ---- opening and closing ----

WORD TNPU_API::Allocate(const char*, LONG*, const char*, LONG*, const BYTE*, LONG*, char*, LONG*, CM_RETCODE* rc) {
  TRACE_DEBUG("TNPU_API::Allocate\r\n");
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  if (NoLibrary(20, rc)) return kStsLibraryNotLoaded;
  if (m_lState != LS_NO_LINK) return Refuse(kMsgAllocateFailed, kRcWrongState, kStsWrongState, rc);
  if (m_ucKind != kKindDisplay) return Refuse(kMsgAllocateFailed, kRcNotDisplay, kStsNotDisplay, rc);
  m_dwLink = static_cast<DWORD>(FeState().nTelnetSession);
  *rc = CM_OK;
  // 0 means the connection is under way and above 0 that it is open at once. Below 0 the error
  // decides: pending counts as opening, while others leave LS_NO_LINK, which the test further down
  // turns into a refusal.
  int r = Tl<TL_SESSIONCALL>(TL_E_OpenLink)(static_cast<int>(m_dwLink));
  if (r == 0) {
    SetState(LS_OPENING);
  } else if (r > 0) {
    SetState(LS_OPEN);
  } else {
    int error = ErrorOf(r);
    if (error == TL_ERR_PENDING) SetState(LS_OPENING);
    else *rc = TlIsOpenFailure11(error) ? kRcOpenRefused : kRcOpenFailed;
  }
  if (m_lState == LS_NO_LINK) {
    m_dwLink = 0;
    return Refuse(kMsgAllocateFailed, *rc, kStsAllocateFailed, rc);
  }
  WORD result = DoConnect(rc);
  if (result != 0 || *rc != CM_OK) {
    Defer(kMsgAllocateFailed, *rc);
    Flush();
    // A separate code takes the result of the close, so that rc keeps the reason the connection
    // failed.
    CM_RETCODE closed = CM_OK;
    CloseLink(&closed);
    return result;
  }
  // The worker has no events and is stopped through the state and its run flag. It is still
  // suspended here, so m_pPollThread is set before PollLink first runs.
  m_pPollThread = m_pThreadMgr->Register(PollCallback, this, 0, nullptr, kPollPeriodMs);
  if (m_pPollThread == nullptr) {
    CM_RETCODE closed = CM_OK;
    CloseLink(&closed);
    return Refuse(kMsgAllocateFailed, kRcConnectTimedOut, kStsThreadNotCreated, rc);
  }
  m_pThreadMgr->Start(m_pPollThread);
  Defer(kMsgConnected, 0);
  Flush();
  return 0;
}

WORD TNPU_API::DoConnect(CM_RETCODE* rc) {
  // Inconclusive answers alone use up polls. With 50 polls and a pause of 100 ms, for example, a
  // silent host is given up after about 5 seconds. A link that opened at once skips the loop.
  for (int polls = 0; m_lState == LS_OPENING && polls < m_nConnectPolls;) {
    int r = StatusCheck();
    if (r > 0) {
      SetState(LS_OPEN);
    } else if (r == 0) {
      Sleep(m_dwConnectPauseMs);
      ++polls;
    } else {
      int error = ErrorOf(r);
      // These two errors say that the connection already exists, which is success here.
      if (error == TL_ERR_CONNECTED_A || error == TL_ERR_CONNECTED_B) {
        SetState(LS_OPEN);
      } else if (error == TL_ERR_PENDING) {
        Sleep(m_dwConnectPauseMs);
        ++polls;
      } else {
        Debug("TNPU_API::DoConnect ERROR < StatusCheck\n");
        SetState(LS_FAILED);
      }
    }
  }
  if (m_lState == LS_OPEN) {
    // LS_OPEN is just a step on the way: the engine has the first turn, so the link goes straight
    // on to LS_MAY_SEND.
    SetState(LS_MAY_SEND);
    *rc = CM_OK;
    return 0;
  }
  if (m_lState == LS_FAILED) {
    *rc = kRcConnectFailed;
    return kStsAllocateFailed;
  }
  // Reached when the polls ran out with the link still opening. Unlike LS_FAILED, this state does
  // not make a reconnect due.
  SetState(LS_OPEN_TIMED_OUT);
  *rc = kRcConnectTimedOut;
  return kStsAllocateFailed;
}

WORD TNPU_API::CloseLink(CM_RETCODE* rc) {
  SetState(LS_CLOSING);
  DspTrace("TNPUAPI:: Close Link\r\n");
  int r = Tl<TL_SESSIONCALL>(TL_E_CloseLink)(static_cast<int>(m_dwLink));
  // ErrorOf passes m_dwLink to the library, so it has to run before the number is cleared. A
  // pending close keeps the number and returns 0 with CM_UNSUCCESSFUL in rc; Allocate refuses
  // until the state is LS_NO_LINK again.
  if (r != 0 && ErrorOf(r) == TL_ERR_CLOSE_PENDING) {
    SetState(LS_CLOSE_PENDING);
    *rc = CM_UNSUCCESSFUL;
    return 0;
  }
  m_dwLink = 0;
  SetState(LS_NO_LINK);
  // A clean close is reported as CM_DEALLOCATED_NORMAL, not CM_OK.
  if (r == 0) {
    *rc = CM_DEALLOCATED_NORMAL;
    return 0;
  }
  *rc = kRcClosed;
  return kStsConversationFailed;
}

WORD TNPU_API::Deallocate(CM_RETCODE* rc) {
  TRACE_DEBUG("TNPU_API::Deallocate\r\n");
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  if (NoLibrary(20, rc)) return kStsLibraryNotLoaded;
  if (m_lState == LS_NO_LINK) {
    *rc = kRcWrongState;
    Defer(kMsgDeallocateFailed, *rc, false);
    Flush();
    return kStsWrongState;
  }
  // The poll thread returns once it sees the closing state, so it can be joined.
  SetState(LS_CLOSING);
  // Waits for the poll thread, so the link lock must not be held here: PollLink needs it to see
  // the closing state. Doing this before CloseLink also keeps status checks off a link being
  // closed.
  if (m_pPollThread != nullptr) m_pThreadMgr->Unregister(m_pPollThread);
  m_pPollThread = nullptr;
  // Covers a failure the poll thread had not yet acted on. If it already sent the reconnect, the
  // flag is clear and nothing happens.
  SendReconnectIfDue();
  Lock();
  // The handle is closed without resetting the event, unlike in ResetPostEvent, so a signal
  // already given stays visible to its waiter.
  if (m_hPosted != nullptr) CloseHandle(m_hPosted);
  m_hPosted = nullptr;
  Unlock();
  WORD result = CloseLink(rc);
  if (result != 0) {
    Defer(kMsgDeallocateFailed, *rc, false);
    Flush();
  }
  return result;
}

// ---- the verbs of the conversation ----

WORD TNPU_API::Confirmed(CM_RETCODE* rc) {
  if (rc != nullptr) *rc = CM_OK;
  return 0;
}

WORD TNPU_API::PrepareToReceive(CM_RETCODE* rc) {
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  WORD result = 0;
  Lock();
  if (m_lState == LS_MAY_SEND || m_lState == LS_SENDING || m_lState == LS_SENT) {
    Debug("TNPU_API::PrepareToReceive --> TLStatusCheck\n");
    int r = StatusCheck();
    // Data already waiting is as good as none: the check asks whether the link still works before
    // the turn passes to the host.
    if (r >= 0) {
      *rc = CM_OK;
      SetState(LS_READY_TO_RECEIVE);
    } else {
      ErrorOf(r);
      result = Fail(kMsgPrepareToReceiveFailed, CM_UNSUCCESSFUL, kStsPrepareToReceiveFailed, rc);
    }
  } else {
    result = Fail(kMsgSendFailed, kRcWrongState, kStsWrongState, rc);
  }
  Unlock();
  Flush();
  return result;
}

WORD TNPU_API::ReceiveImmediate(BYTE* buffer, LONG* requestedLength, LONG* dataReceived, LONG* receivedLength,
                                LONG* statusReceived, LONG* rtsReceived, CM_RETCODE* rc) {
  Debug("-> TNPU_API::ReceiveImmediate\n");
  CM_RETCODE localRc = CM_OK;
  LONG localData = 0, localLength = 0, localStatus = 0, localRts = 0;
  if (rc == nullptr) rc = &localRc;
  if (dataReceived == nullptr) dataReceived = &localData;
  if (receivedLength == nullptr) receivedLength = &localLength;
  if (statusReceived == nullptr) statusReceived = &localStatus;
  if (rtsReceived == nullptr) rtsReceived = &localRts;
  if (NoLibrary(50, rc)) return kStsNoConversation;
  if (buffer == nullptr || requestedLength == nullptr || *requestedLength <= 0) {
    SetState(LS_FAILED);
    return Refuse(kMsgReceiveFailed, kRcNoBuffer, kStsNullOrNoMemory, rc);
  }
  *receivedLength = 0;
  *dataReceived = CM_NO_DATA_RECEIVED;
  *rtsReceived = 0;
  *statusReceived = CM_NO_STATUS_RECEIVED;
  WORD result = 0;
  Lock();
  // A complete record takes two calls: the first returns the data and leaves LS_RECORD_RECEIVED,
  // the second brings no data but reports CM_SEND_RECEIVED and moves to LS_MAY_SEND.
  switch (m_lState) {
    case LS_RECORD_RECEIVED:
      Debug("TNPU_API::ReceiveImmediate OK > [WAIT TO SEND]\n");
      [[fallthrough]];
    case LS_NO_LINK:
    case LS_FAILED:
    case LS_MAY_SEND:
    case LS_SENDING:
      // The record is complete: the engine has the turn.
      *statusReceived = CM_SEND_RECEIVED;
      *rc = CM_OK;
      SetState(LS_MAY_SEND);
      break;
    case LS_READY_TO_RECEIVE:
    case LS_RECEIVING:
    case LS_PART_RECEIVED: {
      if (m_lState == LS_READY_TO_RECEIVE) SetState(LS_RECEIVING);
      int got = 0;
      int r = Tl<TL_RECEIVE>(TL_E_Receive)(static_cast<int>(m_dwLink), buffer, static_cast<int>(*requestedLength),
                                           &got);
      // A length the buffer cannot hold is the library's fault; nothing past it is read.
      if (got < 0 || got > *requestedLength) {
        got = 0;
        r = TL_ERR_NO_FURTHER;
      }
      *receivedLength = got;
      if (r == 0) {
        Debug("TNPU_API::ReceiveImmediate E_TELNET_OK\n");
        *dataReceived = CM_COMPLETE_DATA_RECEIVED;
        SetState(LS_RECORD_RECEIVED);
        *rc = CM_OK;
        break;
      }
      Debug("TNPU_API::ReceiveImmediate E_TELNET_ERR\n");
      int error = ErrorOf(r);
      // Not a failure: the bytes stay in the buffer with their count, and the next call goes on
      // from LS_PART_RECEIVED. A record of 5000 bytes delivered as 4096 and 904 is reported first
      // as incomplete, then as complete.
      if (error == TL_ERR_PARTIAL_RECORD) {
        Debug("TNPU_API::ReceiveImmediate INCOMPLETE \n");
        *dataReceived = CM_INCOMPLETE_DATA_RECEIVED;
        SetState(LS_PART_RECEIVED);
        *rc = CM_OK;
        break;
      }
      *receivedLength = 0;
      result = Fail(kMsgReceiveFailed, CM_UNSUCCESSFUL, kStsConversationFailed, rc);
      break;
    }
    // LS_SENT ends up here too, so PrepareToReceive has to come between a send and the first
    // receive.
    default:
      Debug("TNPU_API::ReceiveImmediate PU_Error\n");
      result = Fail(kMsgReceiveFailed, kRcWrongState, kStsWrongState, rc);
      break;
  }
  Unlock();
  Flush();
  return result;
}

WORD TNPU_API::RequestToSend(CM_RETCODE* rc) {
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  WORD result = 0;
  Lock();
  if (m_lState == LS_READY_TO_RECEIVE || m_lState == LS_RECEIVING || m_lState == LS_RECORD_RECEIVED ||
      m_lState == LS_MAY_SEND) {
    Debug("TNPU_API::RequestToSend -->StatusCheck\n");
    int r = StatusCheck();
    // Only a quiet link gives the engine the turn. When data is waiting, the state and the
    // returned word of 0 stay as they are, and rc alone tells the caller to receive first.
    if (r == 0) {
      *rc = CM_OK;
      SetState(LS_SENDING);
    } else if (r > 0) {
      *rc = CM_UNSUCCESSFUL;  // the host has data waiting: it keeps the turn
    } else {
      ErrorOf(r);
      result = Fail(kMsgRequestToSendFailed, CM_UNSUCCESSFUL, kStsConversationFailed, rc);
    }
  } else {
    result = Fail(kMsgRequestToSendFailed, kRcWrongState, kStsWrongState, rc);
  }
  Unlock();
  Flush();
  return result;
}

WORD TNPU_API::SendData(const BYTE* buffer, LONG* length, LONG* rtsReceived, CM_RETCODE* rc) {
  CM_RETCODE local = CM_OK;
  LONG localRts = 0;
  if (rc == nullptr) rc = &local;
  if (rtsReceived == nullptr) rtsReceived = &localRts;
  WORD result = 0;
  Lock();
  if (m_lState == LS_MAY_SEND || m_lState == LS_SENDING) {
    int error = 0;
    // A null or zero length sends nothing and keeps the state; the call then serves as a status
    // check.
    if (length != nullptr && *length > 0) {
      SetState(LS_SENDING);
      DspTrace("TNPUAPI:: Send Data\r\n");
      // A null buffer with a positive length fails without reaching the library.
      int r = buffer == nullptr ? TL_ERR_NO_FURTHER
                                : Tl<TL_SEND>(TL_E_Send)(static_cast<int>(m_dwLink), buffer, static_cast<int>(*length), 0);
      if (r == 0) {
        // Another SendData in this state is refused and fails the link; PrepareToReceive is the
        // verb that leads on.
        SetState(LS_SENT);
      } else {
        error = r;
        SetState(LS_FAILED);
      }
    }
    if (m_lState != LS_FAILED) {
      // Runs after a good send as well, to tell the caller through rtsReceived whether the host
      // already has something to say.
      int r = StatusCheck();
      if (r == 0) {
        *rtsReceived = 0;
      } else if (r > 0) {
        *rtsReceived = 1;
      } else {
        error = r;
        SetState(LS_FAILED);
      }
    }
    if (m_lState == LS_FAILED) {
      ErrorOf(error);
      *rtsReceived = 0;
      *rc = CM_UNSUCCESSFUL;
      Defer(kMsgSendFailed, *rc);
      result = kStsConversationFailed;
    } else {
      *rc = CM_OK;
    }
  } else {
    result = Fail(kMsgSendFailed, kRcWrongState, kStsWrongState, rc);
  }
  Unlock();
  Flush();
  return result;
}

WORD TNPU_API::PostOnReceive(const char* eventName, CM_RETCODE* rc) {
  Debug("-> TNPU_API::PostOnReceive\n");
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  if (NoLibrary(80, rc)) return kStsNoConversation;
  DspTrace("TNPUAPI:: Post On Receive\r\n");
  WORD result = 0;
  Lock();
  if (m_lState == LS_READY_TO_RECEIVE || m_lState == LS_PART_RECEIVED) {
    // An event already posted is kept and the new name is not looked at. Otherwise the event must
    // already exist under that name, since it is opened and not created.
    if (m_hPosted == nullptr) {
      HANDLE event = eventName ? OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName) : nullptr;
      if (event == nullptr) {
        SetState(LS_FAILED);
        *rc = CM_UNSUCCESSFUL;
        Debug("<- TNPU_API::PostOnReceive ERROR < OpenEvent\n");
        result = kStsWrongState;
      } else {
        SetPostEvent(event);
      }
    }
    if (result == 0) *rc = CM_OK;
  } else {
    SetState(LS_FAILED);
    *rc = kRcWrongState;
    Debug("<- TNPU_API::PostOnReceive ERROR STATE CHECK\n");
    result = kStsWrongState;
  }
  // No Flush follows, because the failures of this verb note no message and go to the debug output
  // alone.
  Unlock();
  return result;
}

WORD TNPU_API::PostOnRtsReceive(const char* eventName, CM_RETCODE* rc) {
  CM_RETCODE local = CM_OK;
  if (rc == nullptr) rc = &local;
  DspTrace("TNPUAPI:: Post On RTS Receive\r\n");
  WORD result = 0;
  Lock();
  if (m_lState == LS_MAY_SEND) {
    // Shares its single handle with PostOnReceive. The state decides how the poll thread serves
    // it: CheckRTS in LS_MAY_SEND, CheckReceive while a record is awaited.
    if (m_hPosted == nullptr) {
      HANDLE event = eventName ? OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName) : nullptr;
      if (event == nullptr) {
        result = Fail(kMsgPostOnRtsFailed, CM_UNSUCCESSFUL, kStsWrongState, rc);
      } else {
        SetPostEvent(event);
      }
    }
    if (result == 0) *rc = CM_OK;
  } else {
    result = Fail(kMsgPostOnRtsFailed, kRcWrongState, kStsWrongState, rc);
  }
  Unlock();
  Flush();
  return result;
}

WORD TNPU_API::CancelPost(const char*, CM_RETCODE* rc) {
  DspTrace("TNPUAPI:: Cancel Post\r\n");
  Lock();
  // In other states the post is left in place, and the caller still gets CM_OK.
  if (m_lState == LS_READY_TO_RECEIVE || m_lState == LS_MAY_SEND) ResetPostEvent();
  Unlock();
  if (rc != nullptr) *rc = CM_OK;
  return 0;
}

WORD TNPU_API::GetUserID(char*, const char*, CM_RETCODE* rc) {
  DspTrace("TNPUAPI:: GetUserID\r\n");
  if (rc != nullptr) *rc = CM_OK;
  return 0;
}

// ---- the poll thread ----

int CDECL TNPU_API::PollCallback(void* self, DWORD, int) {
  static_cast<TNPU_API*>(self)->PollLink();
  return 0;
}

void TNPU_API::PollLink() {
  for (;;) {
    // The state is read afresh on each pass, and each branch releases the lock before it sleeps or
    // sends a text, so that verbs on other threads can get in between.
    Lock();
    LONG state = m_lState;
    switch (state) {
      case LS_NO_LINK:
      case LS_CLOSING:
      case LS_FAILED:
      case LS_HOST_TIMEOUT:
        Unlock();
        SendReconnectIfDue();
        return;
      case LS_READY_TO_RECEIVE:
      case LS_PART_RECEIVED: {
        CM_RETCODE rc = CM_OK;
        CheckReceive(&rc);
        Unlock();
        Flush();
        Sleep(kPollDataPauseMs);
        break;
      }
      case LS_MAY_SEND: {
        CM_RETCODE rc = CM_OK;
        CheckRTS(&rc);
        Unlock();
        Flush();
        // No pause after a signal: once the post is used up, the next pass gets CM_UNSUCCESSFUL
        // and pauses then. After a host time-out the next pass leaves the loop.
        if (rc == CM_UNSUCCESSFUL) Sleep(kPollDataPauseMs);
        break;
      }
      // States such as opening, sending or receiving are moved on by the verbs, so the poll thread
      // just looks again later.
      default:
        Unlock();
        Sleep(kPollTransitionPauseMs);
        break;
    }
  }
}

WORD TNPU_API::CheckReceive(CM_RETCODE* rc) {
  *rc = CM_OK;
  // With nobody to wake, the library is not asked at all.
  if (m_hPosted == nullptr) return 0;
  Debug("TNPU_API::CheckReceive-->StatusCheck");
  int r = StatusCheck();
  if (r == 0) {
    Debug(" <0> - No Data\n");
    *rc = CM_UNSUCCESSFUL;
    return 0;
  }
  if (r > 0) {
    Debug(" >>> Data to Receive\n");
    SignalPostEvent();
    return 0;
  }
  int error = ErrorOf(r);
  *rc = CM_UNSUCCESSFUL;
  // Pending means the link is merely busy, so the post stays for the next pass.
  if (error == TL_ERR_PENDING) return 0;
  // The scheduler's receive meets the same error and ends the session.
  Debug("TNPU_API::CheckReceive ERROR < StatusCheck\n");
  SignalPostEvent();
  return kStsConversationFailed;
}

WORD TNPU_API::CheckRTS(CM_RETCODE* rc) {
  // CM_UNSUCCESSFUL makes PollLink pause; with CM_OK it would loop without rest while nothing is
  // posted.
  if (m_hPosted == nullptr) {
    *rc = CM_UNSUCCESSFUL;
    return 0;
  }
  int r = StatusCheck();
  char line[96];
  snprintf(line, sizeof line, "TNPU_API::CheckRTS -->::StatusCheck = %x\n", r);
  Debug(line);
  if (r == 0) {
    *rc = CM_UNSUCCESSFUL;
    return 0;
  }
  if (r > 0) {
    // The host sends: it wants the turn.
    *rc = CM_OK;
    SignalPostEvent();
    return 0;
  }
  int error = ErrorOf(r);
  snprintf(line, sizeof line, "TNPU_API::TELENET::Status = %x\n", error);
  Debug(line);
  if (error == TL_ERR_HOST_TIMEOUT) {
    // Makes a reconnect due, and the next pass of PollLink sends it and returns.
    SetState(LS_HOST_TIMEOUT);
    *rc = kRcClosed;
    SignalPostEvent();
    // The lock is held here, so the text is left to the Flush that PollLink calls after Unlock.
    m_bTimeoutText = true;
    return kStsWrongState;
  }
  *rc = CM_UNSUCCESSFUL;
  if (error == TL_ERR_PENDING) return 0;
  // The state stays LS_MAY_SEND: the signal ends the caller's wait, and its next verb that checks
  // the link deals with the error.
  SignalPostEvent();
  return kStsConversationFailed;
}
