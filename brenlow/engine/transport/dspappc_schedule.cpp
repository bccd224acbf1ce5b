// The conversation's state machine, the replies and the keys.
#include <cstdio>
#include <cstring>

#include "../../display/oia.h"
#include "../callback.h"
#include "../trace.h"
#include "dspappc.h"
#include "pu_api.h"

namespace {

// The format must take exactly one long; text beyond 127 characters is cut off.
void DebugLine(const char* format, long a) {
  char line[128];
  snprintf(line, sizeof line, format, a);
  OutputDebugStringA(line);
}

void DebugReceive(const char* prefix, LONG data, LONG status, LONG received, LONG rts) {
  char line[128];
  snprintf(line, sizeof line, "%sDataRec=%ld, Status=%ld, RecvLen=%ld, RTSrecv=%ld\n", prefix, long(data),
           long(status), long(received), long(rts));
  OutputDebugStringA(line);
}

// Must differ from 0 and 1, the values with which a pass ends the call to Schedule.
constexpr int kNext = -1;
// The flags sit at this offset both in a received record and in a reply.
constexpr size_t kFlagByte = 7;

}  // namespace

// A failed conversation call: logged, and on the scheduler thread the clean-up runs.
bool DSPAPPC::Failed(WORD result, CM_RETCODE rc, int fromScheduler, const char* what) {
  // Only the call's own result counts as a failure. A return code such as CM_UNSUCCESSFUL comes
  // with result 0 and is left to the caller. Callers holding the session lock release it before
  // they come here, so the clean-up starts without it.
  if (result == 0) return false;
  OutputDebugStringA(what);
  DebugLine("ERROR: RetCode=%ld\n", rc);
  ErrorCleanup(fromScheduler);
  return true;
}

LONG DSPAPPC::ReceiveRequest() const {
  size_t space = kDspReceiveBufferSize - m_uRecvPos;
  // With 14000 bytes already held, 336 are left: a chunk of 1000 asks for 336, a chunk of 100 asks
  // for 100.
  return static_cast<LONG>(m_uReceiveChunk != 0 && m_uReceiveChunk < space ? m_uReceiveChunk : space);
}

// Runs state after state until a pass returns something other than kNext. The key functions pass 0
// for fromScheduler, and that decides who may use the turn in ST_SEND_COMPETITION. The send-now
// mark is a local, so it lasts only for this call.
int DSPAPPC::Schedule(DWORD, int, int fromScheduler) {
  int lastResult = 0;
  int sendNow = 0;
  if (m_pConv == nullptr || m_pObjs == nullptr) return 0;
  for (;;) {
    CM_RETCODE rc = 0;
    int r = kNext;
    switch (m_ucState) {
      case ST_POST_FOR_STARTUP_RESPONSE:
        OutputDebugStringA("ST_POST_FOR_STARTUP_RESPONSE\n");
        TRACE_DEBUG("DSPAPPC::Schedule Startup PostOnReceive\r\n");
        if (Failed(m_pConv->PostOnReceive(m_szSessionEvent, &rc), rc, fromScheduler, "PostOnReceive\n")) return 0;
        m_ucState = ST_WAIT_FOR_STARTUP_RESPONSE;
        // The state is already the waiting one, so the next call goes straight to the receive.
        return 1;
      case ST_WAIT_FOR_STARTUP_RESPONSE:
        OutputDebugStringA("ST_WAIT_FOR_STARTUP_RESPONSE\n");
        r = PassWaitForStartupResponse(fromScheduler);
        break;
      case ST_CONFIRM:
        OutputDebugStringA("ST_CONFIRM\n");
        TRACE_DEBUG("DSPAPPC::Schedule Confirmed\r\n");
        if (Failed(m_pConv->Confirmed(&rc), rc, fromScheduler, "Confirmed\n")) return 0;
        // Set when the start-up response was accepted. The front end hears that the session is up
        // only after the host's confirm is answered, and clearing the flag keeps later confirms
        // from repeating the notice.
        if (m_bStartupNotice) {
          if (m_pObjs->pOia != nullptr) m_pObjs->pOia->SetSystemAvailable(1);
          FE_SessionState(1);
          m_bStartupNotice = 0;
        }
        m_ucState = ST_POST_FOR_DATA;
        // If the turn now arrives without new data, PassHaveTurn sees this and gives the turn
        // back.
        m_bDataSeen = 0;
        break;
      case ST_CONFIRM_SEND:
        OutputDebugStringA("ST_CONFIRM_SEND\n");
        TRACE_DEBUG("DSPAPPC::Confiremed Send\r\n");
        if (Failed(m_pConv->Confirmed(&rc), rc, fromScheduler, "Confirmed\n")) return 0;
        m_ucState = ST_SEND_COMPETITION;
        break;
      case ST_POST_FOR_DATA: {
        OutputDebugStringA("ST_POST_FOR_DATA\n");
        LockSession();
        TRACE_DEBUG("DSPAPPC::Schedule PostForData PostOnReceive\r\n");
        WORD posted = m_pConv->PostOnReceive(m_szSessionEvent, &rc);
        // The post and the state change share one hold of the lock, so another holder of the lock
        // does not find a posted receive with the old state.
        if (posted == 0) m_ucState = ST_WAIT_FOR_DATA;
        UnlockSession();
        if (Failed(posted, rc, fromScheduler, "PostOnReceive\n")) return 0;
        return 1;
      }
      case ST_WAIT_FOR_DATA:
        OutputDebugStringA("ST_WAIT_FOR_DATA\n");
        r = PassWaitForData(fromScheduler, &lastResult, &sendNow);
        break;
      case ST_SEND_COMPETITION:
        OutputDebugStringA("ST_SEND_COMPETITION\n");
        // Both threads can arrive here while the engine has the turn. The scheduler gives the turn
        // back to the host; a key withdraws the outstanding post and sends its reply.
        if (fromScheduler) {
          m_ucState = ST_SEND_WITH_PREP_TO_RECV;
        } else {
          if (m_pConv->CancelPost(m_szSessionEvent, &rc) != 0) DebugLine("CancelPost ERROR: RetCode=%ld\n", rc);
          TRACE_DEBUG("DSPAPPC::Schedule CancelPost\r\n");
          m_ucState = ST_SEND_RESPONSE;
        }
        break;
      case ST_SEND_RESPONSE:
        OutputDebugStringA("ST_SEND_RESPONSE\n");
        r = PassSendResponse(fromScheduler, &sendNow);
        break;
      case ST_SEND_WITH_PREP_TO_RECV: {
        OutputDebugStringA("ST_SEND_WITH_PREP_TO_RECV\n");
        LockSession();
        TRACE_DEBUG("DSPAPPC::Schedule SendWith PrepareToReceive\r\n");
        // PrepareToReceive passes the turn to the host, so the state may go back to receiving only
        // if it succeeded.
        WORD prepared = m_pConv->PrepareToReceive(&rc);
        if (prepared == 0) {
          m_bDataSeen = 0;
          m_ucState = ST_POST_FOR_DATA;
        }
        UnlockSession();
        if (Failed(prepared, rc, fromScheduler, "PrepareToReceive\n")) return 0;
        break;
      }
      case ST_ENDING:
        OutputDebugStringA("ST_ENDING\n");
        return PassEnding();
      case ST_ERROR:
        OutputDebugStringA("ST_ERROR\n");
        ErrorCleanup(fromScheduler);
        TRACE_DEBUG("DSPAPPC::Schedule Error State\r\n");
        return 0;
      default:
        // ST_IDLE, and a value with no case above, ends the call without touching the
        // conversation.
        return 0;
    }
    if (r != kNext) return r;
  }
}

// Collects the start-up response, which may arrive in several parts, has CheckStartupResponse
// judge it, and then turns the status that came with it into the next state.
int DSPAPPC::PassWaitForStartupResponse(int fromScheduler) {
  LONG requested = ReceiveRequest();
  LONG data = 0, received = 0, status = 0, rts = 0;
  CM_RETCODE rc = 0;
  WORD result = m_pConv->ReceiveImmediate(m_RecvBuf + m_uRecvPos, &requested, &data, &received, &status, &rts, &rc);
  TRACE_DEBUG("DSPAPPC::Schedule Startup Response ReceiveImediate\r\n");
  if (Failed(result, rc, fromScheduler, "ReceiveImmediate\n")) return 0;
  if (rc != CM_OK) {
    // Nothing yet, or the conversation ended: wait for the posted receive again.
    m_ucState = ST_POST_FOR_STARTUP_RESPONSE;
    // With nothing received yet, Schedule goes round again and renews the post; another return
    // code ends this call.
    return rc == CM_UNSUCCESSFUL ? kNext : 0;
  }
  // Remembered in a field because the host's request may come with one receive and the turn with a
  // later one.
  if (rts) m_ucRtsSeen = 1;
  size_t got = static_cast<size_t>(received);
  if (data == CM_INCOMPLETE_DATA_RECEIVED) {
    m_uRecvPos += got;
    if (m_uRecvPos >= kDspReceiveBufferSize) m_uRecvPos = 0;  // larger than any record: dropped
    m_ucState = ST_POST_FOR_STARTUP_RESPONSE;
    return kNext;
  }
  if (data == CM_COMPLETE_DATA_RECEIVED) {
    // After this the position is the length of the whole response: parts of 20 and 18 bytes make
    // 38, just enough to be checked.
    m_uRecvPos += got;
    if (m_uRecvPos < kStartupResponseMin) {
      OutputDebugStringA("[sess]start-up response too short\n");
      if (LoadStringA(m_hLangLib, kMsgStartupUnknown, m_szMessage, sizeof m_szMessage) > 0)
        SendSessionStatus(kStatusError, m_szMessage);
      m_uRecvPos = 0;
      ++m_nRefused;
      FE_SessionState(0);
      return 1;
    }
    if (CheckStartupResponse(m_RecvBuf) != 0) {
      m_uRecvPos = 0;
      LONG all = kDspReceiveBufferSize;
      // Takes in whatever else has arrived after a refused response; neither the data nor the
      // outcome is looked at.
      m_pConv->ReceiveImmediate(m_RecvBuf, &all, &data, &received, &status, &rts, &rc);
      FE_SessionState(0);
      return 1;
    }
    // Only noted here; ST_CONFIRM passes it to the front end.
    m_bStartupNotice = 1;
    m_bStarted = 1;
    if (m_pObjs->pOia != nullptr) m_pObjs->pOia->SetSystemAvailable(1);
  }
  switch (status) {
    case CM_CONFIRM_RECEIVED:
      m_ucState = ST_CONFIRM;
      m_uRecvPos = 0;
      m_ucRtsSeen = 0;
      break;
    case CM_SEND_RECEIVED:
      if (m_ucRtsSeen) {
        m_ucState = ST_SEND_WITH_PREP_TO_RECV;
        m_uRecvPos = 0;
        m_ucRtsSeen = 0;
      }
      break;
    case CM_CONFIRM_SEND_RECEIVED:
      m_ucState = ST_CONFIRM_SEND;
      m_uRecvPos = 0;
      m_ucRtsSeen = 0;
      break;
    default:
      break;
  }
  return kNext;
}

// Takes the session lock and receives once. The paths that return from here release the lock; when
// the turn has come, the lock goes still held to PassHaveTurn, which releases it.
int DSPAPPC::PassWaitForData(int fromScheduler, int* lastResult, int* sendNow) {
  LockSession();
  // State 1 means the operator has pressed SysReq and has not sent yet. Nothing is received until
  // SendAid moves the state on or ResetSYSREQ takes it back.
  if (m_nSysReqState == 1) {
    UnlockSession();
    return 1;
  }
  LONG requested = ReceiveRequest();
  LONG data = 0, received = 0, status = 0, rts = 0;
  CM_RETCODE rc = 0;
  WORD result = m_pConv->ReceiveImmediate(m_RecvBuf + m_uRecvPos, &requested, &data, &received, &status, &rts, &rc);
  TRACE_DEBUG("DSPAPPC::Schedule WaitForData ReceiveImmediate\r\n");
  DebugReceive("Data Received: ", data, status, received, rts);
  if (result != 0) {
    UnlockSession();
    Failed(result, rc, fromScheduler, "ReceiveImmediate\n");
    return 0;
  }
  if (rts) m_ucRtsSeen = 1;
  if (rc == CM_UNSUCCESSFUL) {
    m_bDataSeen = 1;
    // Nothing was waiting, so the receive has to be posted again before this call can end.
    m_ucState = ST_POST_FOR_DATA;
    UnlockSession();
    OutputDebugStringA("Try Again: m_ucState = ST_POST_FOR_DATA\n");
    return kNext;
  }
  if (rc != CM_OK) {
    // The host ended the conversation (a part record is dropped).
    m_uRecvPos = 0;
    UnlockSession();
    OutputDebugStringA(" Not CM_OK\n");
    return 0;
  }
  size_t got = static_cast<size_t>(received);
  if (data == CM_INCOMPLETE_DATA_RECEIVED) {
    m_bDataSeen = 1;
    m_ucState = ST_POST_FOR_DATA;
    m_uRecvPos += got;
    // A record of 20000 bytes read with full-size requests fills the buffer with 14336, is counted
    // as refused and starts the dropping. The last 5664 bytes arrive as complete data, end the
    // dropping and never reach ProcessData.
    if (m_bDropping) {
      m_uRecvPos = 0;
    } else if (m_uRecvPos >= kDspReceiveBufferSize) {
      // The rest of it is let through unread: a part from the middle is no record.
      OutputDebugStringA("[sess]record larger than the receive buffer dropped\n");
      ++m_nRefused;
      m_uRecvPos = 0;
      m_bDropping = true;
    }
    UnlockSession();
    return kNext;
  }
  // Only the data are thrown away: the status that came with the last part is still acted on
  // below.
  if (data == CM_COMPLETE_DATA_RECEIVED && m_bDropping) {
    m_bDropping = false;
    m_bDataSeen = 1;
    m_uRecvPos = 0;
  } else if (data == CM_COMPLETE_DATA_RECEIVED) {
    m_bDataSeen = 1;
    // A complete record from the host cancels a key still waiting for the turn, so PassHaveTurn
    // will not send it in answer to the new record.
    m_ucAidPending = 0;
    m_ucAttnPending = 0;
    m_uRecvPos += got;
    // The flags are later compared as whole values, so this bit has to go first: 0x30 becomes 0x10
    // and is recognised. The length test keeps the change inside the bytes received.
    if (m_uRecvPos > kFlagByte) m_RecvBuf[kFlagByte] &= static_cast<BYTE>(~0x20);
    TRACE_DEBUG("DSPAPPC::Schedule ProcessData\r\n");
    *lastResult = ProcessData(CM_COMPLETE_DATA_RECEIVED, m_uRecvPos, status, rts, rc);
    m_uRecvPos = 0;  // handed over: the next record starts at the buffer's start
  }
  // Without the turn or a confirm request the state stays ST_WAIT_FOR_DATA. Schedule then receives
  // again, until CM_UNSUCCESSFUL leads to a new post.
  if (status != CM_SEND_RECEIVED) {
    if (status == CM_CONFIRM_RECEIVED || status == CM_CONFIRM_SEND_RECEIVED) {
      m_ucState = status == CM_CONFIRM_RECEIVED ? ST_CONFIRM : ST_CONFIRM_SEND;
      m_ucRtsSeen = 0;
    }
    m_uRecvPos = 0;
    UnlockSession();
    return kNext;
  }
  return PassHaveTurn(fromScheduler, *lastResult, sendNow);
}

// The wait for the operator: the engine keeps the turn until a key or the host's request.
void DSPAPPC::WaitForOperator() {
  CM_RETCODE rc = 0;
  if (m_pConv->PostOnRtsReceive(m_szSessionEvent, &rc) != 0) DebugLine("PostOnRtsReceive ERROR: RetCode=%ld\n", rc);
  if (m_pObjs->pOia != nullptr) m_pObjs->pOia->ClearTransportBusy();
  m_ucState = ST_SEND_COMPETITION;
  m_ucRtsSeen = 0;
  m_uRecvPos = 0;
  UnlockSession();
  if (m_pStation != nullptr && m_pStation->TypeAheadCount() != 0) FE_KeyQueueReady();
}

// Prepares a reply of just the 10-byte header. For attention, AID 4 then leads PassSendResponse
// through AfterReceive to BuildResponse, which changes the flag to 0x40 and leaves the length at
// 10.
void DSPAPPC::AttentionHeader(BYTE aid) {
  BYTE* reply = m_pObjs->pReplyBuf;
  reply[0] = 0;
  reply[1] = 10;
  reply[kFlagByte] = 0x10;
  m_pObjs->dwReplyLen = 10;
  if (m_pStation != nullptr) m_pStation->SetAid(aid);
}

// Entered with the session lock held and the turn with the engine.
int DSPAPPC::PassHaveTurn(int fromScheduler, int lastResult, int* sendNow) {
  // The reply buffer goes out as it stands: the mark makes PassSendResponse skip AfterReceive,
  // which could otherwise build over it.
  if (lastResult == kSendNow) {
    UnlockSession();
    m_ucState = ST_SEND_RESPONSE;
    *sendNow = kSendNow;
    return kNext;
  }
  // The operator's waiting keys are served before the host's own request for the turn, which is
  // looked at further down.
  if (m_ucAidPending) {
    m_ucAidPending = 0;
    m_ucState = ST_SEND_RESPONSE;
    UnlockSession();
    return kNext;
  }
  if (m_ucAttnPending) {
    m_ucAttnPending = 0;
    if (m_pStation != nullptr) m_pStation->PopTypeAhead();
    AttentionHeader(4);
    m_ucOpcode = c5250::kOpPutGet;
    m_ucState = ST_SEND_RESPONSE;
    UnlockSession();
    return kNext;
  }
  // SendAid set this state when it asked for the turn; now that the turn is here, the SysReq goes
  // out once.
  if (m_nSysReqState == 2) {
    m_nSysReqState = 0;
    AttentionHeader(0);
    if (!IsTn5250()) m_ucOpcode = c5250::kOpPutGet;
    m_ucState = ST_SEND_RESPONSE;
    if (m_pStation != nullptr) m_pStation->SetLocked(1);
    TRACE_DEBUG("DSPAPPC::Schedule SYSREQ II Lock keyboard\r\n");
    UnlockSession();
    m_uRecvPos = 0;
    return kNext;
  }
  BYTE op = m_ucOpcode;
  // The host wants the turn back. Opcodes 1, 2, 3 and 5 still go through the steps below first.
  if (m_ucRtsSeen && op != 1 && op != 2 && op != 3 && op != 5) {
    m_ucState = ST_SEND_WITH_PREP_TO_RECV;
    UnlockSession();
    m_uRecvPos = 0;
    m_ucRtsSeen = 0;
    return kNext;
  }
  // The turn came with nothing to answer since the last send or confirm, so it goes straight back.
  if (!m_bDataSeen) {
    CM_RETCODE rc = 0;
    TRACE_DEBUG("DSPAPPC::Schedule PrepareToReceive\r\n");
    WORD prepared = m_pConv->PrepareToReceive(&rc);
    if (prepared != 0) {
      UnlockSession();
      Failed(prepared, rc, fromScheduler, "PrepareToReceive\n");
      return 0;
    }
    m_ucState = ST_POST_FOR_DATA;
    UnlockSession();
    return kNext;
  }
  // Only the local copy changes; AfterReceive still sees the opcode the host sent.
  if (IsTn5250() && (op == 2 || op == 5)) op = 12;
  // These are still the last record's flags: resetting the position left its bytes in the buffer.
  BYTE flags = m_RecvBuf[kFlagByte];
  switch (op) {
    case c5250::kOpPutGet:
    case c5250::kOpInvite:
      if (m_pStation != nullptr) {
        m_pStation->ClearKeyHold();
        m_pStation->ClearSysReqAidPending();
        m_pStation->ClearReadRequest();
        m_pStation->ClearWtdCursorFlag();
      }
      if (op == c5250::kOpPutGet) {
        // A reply is already owed, so it is sent now instead of waiting for a key.
        if (flags == 0 && m_pStation != nullptr && m_pStation->IsReplyPending()) {
          m_ucState = ST_SEND_RESPONSE;
          m_uRecvPos = 0;
          m_ucRtsSeen = 0;
          UnlockSession();
          return kNext;
        }
        if ((flags == 0x10 || flags == 0x08 || flags == 0x18) && m_pStation != nullptr &&
            m_pStation->GetErrorCode() == 0) {
          m_pStation->SetLocked(0);
          TRACE_DEBUG("DSPAPPC::Schedule DSHDR UnLock keyboard\r\n");
        }
      }
      WaitForOperator();
      return 1;
    case c5250::kOpMessageLightOn:
    case c5250::kOpMessageLightOff:
      WaitForOperator();
      return 1;
    default:
      // The remaining opcodes do not wait for the operator; AfterReceive picks the reply by
      // opcode.
      m_ucState = ST_SEND_RESPONSE;
      m_uRecvPos = 0;
      m_ucRtsSeen = 0;
      UnlockSession();
      return kNext;
  }
}

// Builds the reply unless it is marked send-now, sends it and passes the turn to the host. The
// session lock is held throughout and released before Failed is called.
int DSPAPPC::PassSendResponse(int fromScheduler, int* sendNow) {
  LockSession();
  BYTE aid = m_pStation ? m_pStation->GetAid() : 0xFE;
  BYTE* reply = m_pObjs->pReplyBuf;
  if (*sendNow != kSendNow) {
    if (m_pStation != nullptr && m_pStation->IsTextAssistActive()) {
      // While text assist is active the reply is rebuilt only in these cases; otherwise the buffer
      // goes out as it is.
      if (aid == 3 || aid == 4 || reply[9] == 8) AfterReceive();
    } else {
      AfterReceive();
      if (m_pStation != nullptr) m_pStation->ClearReplyPending();
    }
  }
  TRACE_DEBUG("DSPAPPC::Schedule SendResponse\r\n");
  DWORD length = m_pObjs->dwReplyLen;
  if (length > kReplyBufferSize) length = kReplyBufferSize;
  LONG sendLength = static_cast<LONG>(length), rts = 0;
  CM_RETCODE rc = 0;
  WORD sent = m_pConv->SendData(reply, &sendLength, &rts, &rc);
  // Replies with these flags stand outside the normal exchange. The header and opcode of the
  // host's last saved record are put back, undoing the opcode PassHaveTurn set for attention, so
  // that record can still be answered.
  if (reply[kFlagByte] == 0x40 || reply[kFlagByte] == 0x04) {
    memcpy(reply, m_SavedHeader, sizeof m_SavedHeader);
    reply[0] = 0x00;
    reply[1] = 0x0A;
    m_ucOpcode = m_SavedHeader[9];
  } else if (m_pObjs->pOia != nullptr) {
    m_pObjs->pOia->SetTransportBusy();
  }
  DebugLine("[PUAPI] SendData len=%ld\n", long(length));
  if (sent != 0) {
    UnlockSession();
    Failed(sent, rc, fromScheduler, "SendData\n");
    return 0;
  }
  if (m_pConv->PrepareToReceive(&rc) == 0 && rc == CM_OK) {
    if (m_pStation != nullptr) m_pStation->ResetAid();
    m_bDataSeen = 0;
    if (*sendNow == kSendNow) {
      m_uRecvPos = 0;
      // Receives at once without a post; if nothing is there, PassWaitForData moves on to posting.
      m_ucState = ST_WAIT_FOR_DATA;
      *sendNow = 0;
    } else {
      m_ucState = ST_POST_FOR_DATA;
    }
  } else {
    // The clean-up is left to the next pass, which runs after the lock is released.
    m_ucState = ST_ERROR;
  }
  m_pObjs->dwReplyLen = 0;
  UnlockSession();
  return kNext;
}

// Takes the last step with the host: the data received are ignored, and only the status and return
// code decide whether to confirm, wait again or deallocate.
int DSPAPPC::PassEnding() {
  LONG requested = kDspReceiveBufferSize, data = 0, received = 0, status = 0, rts = 0;
  CM_RETCODE rc = 0;
  LockSession();
  WORD result = m_pConv->ReceiveImmediate(m_RecvBuf, &requested, &data, &received, &status, &rts, &rc);
  UnlockSession();
  DebugReceive("[schedule]", data, status, received, rts);
  if (result == 0 && (status == CM_CONFIRM_RECEIVED || status == CM_CONFIRM_DEALLOC_RECEIVED)) {
    OutputDebugStringA("CM_CONFIRM_RECEIVED\n");
    LockSession();
    WORD confirmed = m_pConv->Confirmed(&rc);
    UnlockSession();
    if (confirmed != 0 || rc != CM_OK) return 0;
  }
  if (result == 0 && rc == CM_UNSUCCESSFUL) {
    // The host has not answered yet: wait for it again.
    LockSession();
    m_pConv->PostOnReceive(m_szSessionEvent, &rc);
    UnlockSession();
    // The state stays ST_ENDING, so the next wake-up tries the receive again.
    return 1;
  }
  // When the host deallocated, or its deallocation was just confirmed, the conversation is already
  // gone and must not be deallocated a second time. After a plain confirm it still has to be.
  bool deallocated = result == 0 && (rc == CM_DEALLOCATED_NORMAL || status == CM_CONFIRM_DEALLOC_RECEIVED);
  if (!deallocated) {
    OutputDebugStringA("[PUAPI] Deallocate \n");
    m_pConv->Deallocate(&rc);
  }
  m_bEnding = 1;
  return 0;
}

// Called with the session lock held and the complete record at the start of m_RecvBuf. Returns 255
// for a bad return code, kSendNow when the station wants its reply sent at once, and otherwise 0.
int DSPAPPC::ProcessData(LONG dataReceived, size_t totalLength, LONG, LONG, CM_RETCODE rc) {
  if (rc != CM_OK) return 255;
  if (dataReceived == CM_NO_DATA_RECEIVED) return 0;
  RECEIVED_RECORD record;
  WORD checked = ParseReceivedRecord(m_RecvBuf, totalLength, &record);
  // A refused record leaves the opcode and the saved header as they were and does not reach the
  // station; the conversation goes on.
  if (checked != kStsRecordOk) {
    DebugLine("[sess]record refused, header fault %ld\n", checked);
    ++m_nRefused;
    return 0;
  }
  m_ucPrevOpcode = m_ucOpcode;
  m_ucOpcode = record.ucOpcode;
  // Done after the parse, which needs the flag to find the data, and before the copy, so a header
  // put back into the reply does not announce a prefix.
  if (m_RecvBuf[8] == 0x80) m_RecvBuf[8] = 0;
  const BYTE* data = record.uDataOffset == record.uLength ? nullptr : m_RecvBuf + record.uDataOffset;
  if (m_ucOpcode == c5250::kOpCursorReply) return 0;
  // Message-light records do not replace the saved header, so a later reply still answers the
  // record before them.
  if (m_ucOpcode != c5250::kOpMessageLightOn && m_ucOpcode != c5250::kOpMessageLightOff) {
    memcpy(m_SavedHeader, m_RecvBuf, sizeof m_SavedHeader);
    m_SavedHeader[0] = 0x00;
    m_SavedHeader[1] = 0x0A;
  }
  if (m_pStation == nullptr) return 0;
  int result = m_pStation->Process_RX(data, static_cast<UINT>(record.uLength - record.uDataOffset), m_RecvBuf,
                                      m_ucOpcode);
  if (result == 8) m_ucOpcode = c5250::kOpReadScreen;
  return result == kSendNow ? kSendNow : 0;
}

// Chooses the reply from the host's opcode, except that AID 0xFF or 4 goes to BuildResponse
// whatever the opcode.
void DSPAPPC::AfterReceive() {
  if (m_pStation == nullptr) return;
  BYTE aid = m_pStation->GetAid();
  if (aid == 0xFF || aid == 4) {
    BuildResponse();
    return;
  }
  BYTE* reply = m_pObjs->pReplyBuf;
  // Answers only these flag values, read from the reply buffer. With flags of 0 the write is
  // marked first, and a reply still pending afterwards holds the response back.
  auto invite = [&] {
    BYTE flags = reply[kFlagByte];
    if (flags == 0x10 || flags == 0x08 || flags == 0x18 || flags == 0) {
      if (flags == 0) m_pStation->MarkWritePending();
      if (!m_pStation->IsReplyPending()) BuildResponse();
    }
  };
  switch (m_ucOpcode) {
    case 1:
    case 3:
      invite();
      break;
    case 4:
      m_pStation->SaveScreen();
      break;
    case 6:
      m_pStation->ReadImmediate();
      break;
    case 7:
      // The cursor request only interrupts, so the opcode before it takes effect again.
      m_ucOpcode = m_ucPrevOpcode;
      m_pStation->BuildCursorReply();
      break;
    case 8:
      m_pStation->ReadScreen();
      break;
    case 11:
    case 12:
      // A light record does not end an invite: opcode 3 followed by 11 is still answered as 3
      // would be.
      if (m_ucPrevOpcode == 1 || m_ucPrevOpcode == 3) invite();
      break;
    case 13:
      m_pStation->BuildTrimmedScreenReply();
      break;
    case 14:
      m_pStation->BuildFullScreenReply();
      break;
    default:
      break;
  }
}

// Needs a station, which BuildResponse has checked. TN5250 gets the row, column and AID right
// after the header, 10 + 3 = 13 bytes. Otherwise a 6-byte prefix comes first and the three bytes
// are repeated as data, 10 + 6 + 3 = 19.
void DSPAPPC::CursorReply(BYTE aidByte) {
  BYTE row = 0, column = 0;
  m_pStation->GetCursorRowCol(&row, &column);
  BYTE* reply = m_pObjs->pReplyBuf;
  reply[kFlagByte] = 0;
  if (IsTn5250()) {
    reply[10] = row;
    reply[11] = column;
    reply[12] = aidByte;
    reply[1] = 13;
    m_pObjs->dwReplyLen = 13;
    return;
  }
  reply[8] = 0x80;
  const BYTE prefix[9] = {6, row, column, aidByte, 0, 0, row, column, aidByte};
  memcpy(reply + 10, prefix, sizeof prefix);
  reply[1] = 19;
  m_pObjs->dwReplyLen = 19;
}

void DSPAPPC::BuildResponse() {
  if (m_pStation == nullptr) return;
  BYTE aid = m_pStation->GetAid();
  BYTE* reply = m_pObjs->pReplyBuf;
  // Leaves dwReplyLen alone; for attention it is the 10 set by AttentionHeader.
  auto flagOnly = [&](BYTE flag) {
    reply[kFlagByte] = flag;
    reply[8] = reply[9] = 0;
  };
  // The code follows the header with its high byte first: 0x0005 goes out as 00 05 in a 12-byte
  // reply.
  auto help = [&](WORD code) {
    flagOnly(0x01);
    reply[10] = static_cast<BYTE>(code >> 8);
    reply[11] = static_cast<BYTE>(code);
    reply[1] = 12;
    m_pObjs->dwReplyLen = 12;
  };
  // These AIDs are the engine's own numbers, not the bytes sent: 39 goes out as 0xF6 and 40 as
  // 0xF3.
  if (aid == 0 || aid == 2 || (aid >= 11 && aid <= 37) || (aid >= 41 && aid <= 44) || aid == 58) {
    m_pStation->BuildAidReply();
  } else if (aid == 4) {
    flagOnly(0x40);
  } else if (aid == 38) {
    flagOnly(0x02);
  } else if (aid == 39) {
    CursorReply(0xF6);
  } else if (aid == 40) {
    // Help explains an error first. With no error, an open help state sends the operator error
    // code, and only without either is the key itself sent to the host.
    WORD error = m_pStation->GetErrorCode();
    if (error != 0) {
      help(error);
      m_pStation->SetErrorCode(0);
      m_pStation->SetHelpState(1);
    } else if (m_pStation->GetHelpState()) {
      help(m_pStation->GetOperatorErrorCode());
      m_pStation->SetErrorCode(0);
      m_pStation->SetHelpState(1);
    } else {
      CursorReply(0xF3);
    }
  } else if (aid == 0xFE) {
    m_pStation->BuildReadReply(0, 10);
  } else {
    // An AID outside the ranges above, such as 3 or 45, is reported as a key error and no reply is
    // built.
    m_pStation->ErrorKey(2);
  }
}

WORD DSPAPPC::SendAid() {
  TRACE_DEBUG("DSPAPPC::SendAid( void )\r\n");
  ++m_nSendAid;
  if (m_pConv == nullptr || m_pObjs == nullptr) return 0;
  // Schedule's passes take the session lock themselves, and m_OwnLock is taken before it, here and
  // in SysReqAttnKey. Keeping that order prevents a deadlock between the two; the lock is taken
  // again before each return.
  UnlockSession();
  if (m_pStation != nullptr && m_pStation->IsReadRequest()) {
    LockSession();
    return 0;
  }
  CM_RETCODE rc = 0;
  if (m_nSysReqState == 1) {
    m_OwnLock.Enter();
    // Looked at again because another key call may have finished the SysReq while this one waited
    // for the lock.
    if (m_nSysReqState == 0) {
      OutputDebugStringA("[SendAid]enter KB (AID)\n");
      LockSession();
      m_OwnLock.Leave();
      return 0;
    }
    LockSession();
    if (m_pConv->CancelPost(m_szSessionEvent, &rc) != 0) OutputDebugStringA("[SendAid]CancelPost ERROR\n");
    WORD rtsFailed = m_pConv->RequestToSend(&rc);
    if (rtsFailed != 0) OutputDebugStringA("[SendAid]RequestToSend ERROR\n");
    if (m_pStation != nullptr && !m_pStation->IsSysReq()) {
      m_pStation->SetLocked(1);
      TRACE_DEBUG("DSPAPPC::SendAid SysReq Lock keyboard\r\n");
    }
    // State 2 lets PassWaitForData receive again, where state 1 would return at once, and tells
    // PassHaveTurn to send the SysReq when the turn comes.
    if (m_ucState == ST_WAIT_FOR_DATA) m_nSysReqState = 2;
    UnlockSession();
    Schedule(0, 0, 0);
    if (rtsFailed != 0) m_nSysReqState = 0;
    LockSession();
    m_OwnLock.Leave();
    return rtsFailed != 0 ? 1 : 0;
  }
  m_OwnLock.Enter();
  // In this state the host has the turn, so it must be asked for and the key left pending. In
  // ST_SEND_COMPETITION the engine has it, and Schedule sends right away.
  if (m_ucState == ST_WAIT_FOR_DATA) {
    LockSession();
    if (m_pConv->CancelPost(m_szSessionEvent, &rc) != 0) {
      OutputDebugStringA("[sess]CancelPost Error\n");
      m_OwnLock.Leave();
      return 0;
    }
    if (m_pConv->RequestToSend(&rc) != 0) {
      OutputDebugStringA("[sess]RequestToSend Error\n");
      m_OwnLock.Leave();
      return 0;
    }
    UnlockSession();
    m_ucAidPending = 1;
  } else {
    m_ucAidPending = 0;
  }
  // If the turn has not come yet, Schedule posts again and returns 1, so this call reports 0; the
  // scheduler sends the pending key later.
  int r = Schedule(0, 0, 0);
  LockSession();
  m_OwnLock.Leave();
  return r == 0 ? 1 : 0;
}

void DSPAPPC::SysReqAttnKey(DWORD key) {
  OutputDebugStringA("[sess]EnterCritical\n");
  m_OwnLock.Enter();
  // In other states the key is ignored; TN5250 also takes it while the engine has the turn.
  if (m_pConv != nullptr && (m_ucState == ST_WAIT_FOR_DATA || (IsTn5250() && m_ucState == ST_SEND_COMPETITION))) {
    if (key == kKeySysReq) m_bSysReqKey = 1;
    if (key == kKeyAttention) m_bAttnKey = 1;
    // Attention asks for the turn immediately and goes out from PassHaveTurn once the turn is
    // granted.
    if (m_bAttnKey) {
      CM_RETCODE rc = 0;
      LockSession();
      m_pConv->CancelPost(m_szSessionEvent, &rc);
      WORD failed = m_pConv->RequestToSend(&rc);
      m_bAttnKey = 0;
      m_ucAttnPending = 1;
      UnlockSession();
      Schedule(0, 0, 0);
      if (failed != 0) {
        OutputDebugStringA("[sess]Leave-ERROR RTS\n");
        DebugLine("[sess]ERROR: RetCode=%ld\n", rc);
      }
    } else if (m_bSysReqKey) {
      if (m_pStation != nullptr) {
        m_pStation->SetSysReq(1);
        m_pStation->SetLocked(0);
      }
      TRACE_DEBUG("DSPAPPC::Schedule SYSRQwait UnLock keyboard\r\n");
      m_bSysReqKey = 0;
      // Nothing is sent yet: the keyboard is unlocked for the operator, and the next SendAid asks
      // the host for the turn.
      m_nSysReqState = 1;
      if (m_pStation != nullptr) m_pStation->PopTypeAhead();
    }
  }
  m_OwnLock.Leave();
  OutputDebugStringA("[sess]LeaveCritical\n");
}

void DSPAPPC::ResetSYSREQ() {
  // Only a SysReq not yet sent can be taken back; in state 2 the turn has already been requested.
  if (m_nSysReqState != 1) return;
  m_nSysReqState = 0;
  if (m_pStation != nullptr) m_pStation->SetLocked(1);
  TRACE_DEBUG("DSPAPPC::ResetSYSREQ II Lock keyboard\r\n");
}
