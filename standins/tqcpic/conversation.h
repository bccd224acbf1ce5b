// One conversation: its characteristics, its state, and the local stream socket to its
// partner. A reader thread queues what the partner sends and signals the posted events.
//
// The caller serialises calls on one conversation with CallLock(); the reader shares only
// the incoming queue and the posts (m_data).
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cpic_defs.h"
#include "sideinfo.h"

namespace tqcpic {

using cpic::CM_INT32;
using cpic::STATE;

// Writes "tqcpic: <call>: <text>" to the debugger output.
void Report(const char* call, const std::string& text);

class CONVERSATION {
 public:
  CONVERSATION() = default;
  ~CONVERSATION();
  CONVERSATION(const CONVERSATION&) = delete;
  CONVERSATION& operator=(const CONVERSATION&) = delete;

  std::mutex& CallLock() { return m_call; }
  STATE State() const { return m_state; }
  bool Ended() const { return m_state == STATE::Reset; }

  // Characteristics, set by the set calls before (or, some, after) the allocation.
  CM_INT32 m_lSyncLevel = cpic::CM_NONE;
  CM_INT32 m_lConversationType = cpic::CM_MAPPED_CONVERSATION;
  CM_INT32 m_lReceiveType = cpic::CM_RECEIVE_AND_WAIT;
  CM_INT32 m_lFill = cpic::CM_FILL_LL;
  CM_INT32 m_lPrepareToReceiveType = cpic::CM_PREP_TO_RECEIVE_SYNC_LEVEL;
  CM_INT32 m_lProcessingMode = cpic::CM_BLOCKING;
  CM_INT32 m_lReturnControl = cpic::CM_WHEN_SESSION_ALLOCATED;
  CM_INT32 m_lSendType = cpic::CM_BUFFER_DATA;
  CM_INT32 m_lDeallocateType = cpic::CM_DEALLOCATE_SYNC_LEVEL;
  CM_INT32 m_lSecurityType = cpic::CM_SECURITY_SAME;
  CM_INT32 m_lReturnStatus = 0;  // 1: a status that follows a record is returned with it
  std::string m_strTpName, m_strModeName, m_strPartnerLuName, m_strUserId, m_strPassword;
  std::vector<BYTE> m_pipData;

  // The verbs; each returns the CPI-C return code.
  CM_INT32 Allocate(const SIDE_INFO& info, const std::string& journal);
  CM_INT32 Send(const BYTE* buffer, CM_INT32 length, CM_INT32* rtsReceived);
  CM_INT32 PrepareToReceive();
  CM_INT32 Receive(BYTE* buffer, CM_INT32 requested, CM_INT32* dataReceived, CM_INT32* receivedLength,
                   CM_INT32* statusReceived, CM_INT32* rtsReceived);
  CM_INT32 Confirmed();
  CM_INT32 RequestToSend();
  CM_INT32 Deallocate();
  enum class POST_KIND { Receive, RequestToSend };
  CM_INT32 Post(POST_KIND kind, const char* eventName);
  CM_INT32 CancelPost(const char* eventName);
  // Ends the conversation at once (abnormally, when the partner is still there).
  void Abandon() { End(true); }

 private:
  enum class ITEM { Record, Status, DeallocNormal, DeallocAbend, Failure };
  struct INCOMING {
    ITEM kind;
    CM_INT32 lValue = 0;  // the status, or the failure's return code
    std::vector<BYTE> data;
    size_t offset = 0;
  };
  struct POST {
    HANDLE hEvent = nullptr;
    std::string strName;
  };

  void ReadLoop();
  bool Accept(uint8_t type, uint8_t flags, std::vector<BYTE>& body);  // under m_data
  void Fail(const std::string& reason);                                // under m_data
  void Push(INCOMING item);                                            // under m_data
  static void Fire(POST& post);
  CM_INT32 TerminalQueued() const;  // under m_data: 17 or a failure's code queued, else 0
  CM_INT32 EndIfTerminal();
  CM_INT32 Write(uint8_t type, uint8_t flags, const void* body, size_t length);
  CM_INT32 AwaitConfirmed(uint8_t type);
  CM_INT32 GiveTurn();
  CM_INT32 DeallocateSending();
  void TakeStatus(CM_INT32* statusReceived, bool withData);  // under m_data
  CM_INT32 TakeRts();                                         // under m_data
  bool ConfirmWanted(CM_INT32 type, CM_INT32 confirmValue) const;
  void End(bool abend);

  std::mutex m_call;
  STATE m_state = STATE::Initialize;
  std::string m_strSystem;
  int m_fd = -1;
  int m_timeoutMs = int(kDefaultTimeoutMs);
  std::thread m_reader;
  std::vector<BYTE> m_partial;  // the start of a logical record not yet complete

  std::mutex m_data;
  std::condition_variable m_changed;
  std::deque<INCOMING> m_queue;
  bool m_bPartnerHasTurn = false;
  bool m_bAwaitingConfirmed = false;
  bool m_bConfirmed = false;
  bool m_bRtsReceived = false;
  bool m_bClosing = false;
  POST m_postReceive, m_postRts;
};

}  // namespace tqcpic
