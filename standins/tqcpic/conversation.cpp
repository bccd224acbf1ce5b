/*
 * Carries one side of a CPI-C conversation over a Unix socket. Allocate connects, settles the
 * allocation with the partner and then starts a reader thread, which checks incoming frames and
 * turns them into queue items, flags and posted events. The program's calls write their frames
 * directly and take what came in from the queue. The state is touched by the calling thread alone;
 * the queue, the turn and the flags are shared under m_data. Failures and normal ends both go
 * through End, which joins the reader and so must run without that lock.
 */
#include "conversation.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "appc/wire.h"
#include "plat/win32.h"

namespace tqcpic {

using namespace cpic;
using namespace appcwire;

namespace {

// Limits the farewell frame in End, so that a partner which no longer reads cannot hold up the end
// for long.
constexpr int kAbendWriteMs = 500;

// The codes that Allocate passes on when a partner refuses with them; any other refusal becomes
// CM_ALLOCATE_FAILURE_NO_RETRY.
bool IsAllocationFailure(CM_INT32 rc) {
  switch (rc) {
    case CM_ALLOCATE_FAILURE_NO_RETRY: case CM_ALLOCATE_FAILURE_RETRY: case CM_CONVERSATION_TYPE_MISMATCH:
    case CM_PIP_NOT_SPECIFIED_CORRECTLY: case CM_SECURITY_NOT_VALID: case CM_SYNC_LVL_NOT_SUPPORTED_LU:
    case CM_SYNC_LVL_NOT_SUPPORTED_PGM: case CM_TPN_NOT_RECOGNIZED: case CM_TP_NOT_AVAILABLE_NO_RETRY:
    case CM_TP_NOT_AVAILABLE_RETRY:
      return true;
    default:
      return false;
  }
}

// SendPending is the send state reached when the turn came together with data. It permits the same
// calls, and the next Send turns it into plain Send.
bool Sending(STATE s) { return s == STATE::Send || s == STATE::SendPending; }

}  // namespace

void Report(const char* call, const std::string& text) {
  std::string line = std::string("tqcpic: ") + call + ": " + text + "\n";
  OutputDebugStringA(line.c_str());
}

// A std::thread destroyed while joinable ends the process, so the reader is joined here. The
// partner gets no abend frame.
CONVERSATION::~CONVERSATION() { End(false); }

// ---- the partner's side --------------------------------------------------------------------

void CONVERSATION::ReadLoop() {
  for (;;) {
    FRAME_HEADER header;
    std::vector<BYTE> body;
    // Read without a time limit and before the lock is taken, so an idle partner does not block
    // the program's calls. End breaks the wait by shutting the socket down.
    IoResult r = ReadFrame(m_fd, header, body, -1);
    std::lock_guard<std::mutex> guard(m_data);
    if (r != IO_OK) {
      Fail(r == IO_ERROR ? "sent a malformed frame" : "ended the connection without deallocating");
      return;
    }
    if (!Accept(header.bType, header.bFlags, body)) return;
  }
}

// Runs on the reader thread with m_data held. False stops the reading, after a frame that ends the
// partner's part or after a violation, which is queued as a failure.
bool CONVERSATION::Accept(uint8_t type, uint8_t flags, std::vector<BYTE>& body) {
  auto violation = [&](const char* why) {
    Fail(std::string("sent ") + FrameName(type, flags) + " " + why);
    return false;
  };
  // These frames belong to the side that holds the turn. An abnormal end, a confirmation and a
  // request to send may come without it.
  bool turnNeeded = type == FRAME_RECORD || type == FRAME_TURN || type == FRAME_CONFIRM ||
                    type == FRAME_CONFIRM_TURN || type == FRAME_CONFIRM_DEALLOC ||
                    (type == FRAME_DEALLOCATE && !(flags & kDeallocAbend));
  if (turnNeeded && !m_bPartnerHasTurn) return violation("without the turn");
  if ((type == FRAME_CONFIRM || type == FRAME_CONFIRM_TURN || type == FRAME_CONFIRM_DEALLOC) &&
      m_lSyncLevel != CM_CONFIRM)
    return violation("on a conversation without confirmation");
  // The reader stops after these; of the frames that end a conversation, only an abnormal
  // end answers a request for confirmation.
  if (m_bAwaitingConfirmed &&
      (type == FRAME_CONFIRM_DEALLOC || (type == FRAME_DEALLOCATE && !(flags & kDeallocAbend))))
    return violation("while a confirmation was awaited");
  switch (type) {
    case FRAME_RECORD:
      if (body.empty() || body.size() > kMaxRecord) return violation("of a length outside 1 to 32767");
      Push({ITEM::Record, 0, std::move(body)});
      return true;
    case FRAME_TURN:
      // The turn is back as soon as the frame arrives, not when the program receives the status; a
      // record sent after it is already a violation.
      m_bPartnerHasTurn = false;
      Push({ITEM::Status, CM_SEND_RECEIVED, {}});
      return true;
    case FRAME_CONFIRM:
      Push({ITEM::Status, CM_CONFIRM_RECEIVED, {}});
      return true;
    case FRAME_CONFIRM_TURN:
      m_bPartnerHasTurn = false;
      Push({ITEM::Status, CM_CONFIRM_SEND_RECEIVED, {}});
      return true;
    case FRAME_CONFIRM_DEALLOC:
      m_bPartnerHasTurn = false;
      Push({ITEM::Status, CM_CONFIRM_DEALLOC_RECEIVED, {}});
      return false;  // the partner says nothing more
    case FRAME_CONFIRMED:
      if (!m_bAwaitingConfirmed) return violation("when nothing was to be confirmed");
      m_bAwaitingConfirmed = false;
      // Confirmations are flagged and not queued, because AwaitConfirmed waits for them and
      // Receive must not see them.
      m_bConfirmed = true;
      m_changed.notify_all();
      return true;
    case FRAME_REQUEST_TO_SEND:
      m_bRtsReceived = true;
      Fire(m_postRts);
      return true;
    case FRAME_DEALLOCATE:
      // Queued behind the records that came earlier, so that Receive hands those out before it
      // reports the end.
      Push({(flags & kDeallocAbend) ? ITEM::DeallocAbend : ITEM::DeallocNormal, 0, {}});
      return false;
    default:
      return violation("(a frame this conversation does not use)");
  }
}

void CONVERSATION::Fail(const std::string& reason) {
  // End sets this before it shuts the socket down, so the read error it causes itself is not
  // blamed on the partner.
  if (m_bClosing) return;
  Report("conversation", "the partner of system " + m_strSystem + " " + reason);
  Push({ITEM::Failure, CM_RESOURCE_FAILURE_NO_RETRY, {}});
}

// The caller holds m_data. The notification serves Receive, which waits for an item, and
// AwaitConfirmed, which waits for an end.
void CONVERSATION::Push(INCOMING item) {
  m_queue.push_back(std::move(item));
  Fire(m_postReceive);
  m_changed.notify_all();
}

void CONVERSATION::Fire(POST& post) {
  // A post works once: its event is set, the handle closed and the entry cleared, so the program
  // has to post again for the next arrival.
  if (!post.hEvent) return;
  SetEvent(post.hEvent);
  CloseHandle(post.hEvent);
  post = POST();
}

// Needs m_data held. It searches the whole queue, so an abend behind two unread records is found
// at once. A normal deallocation does not count and is left for Receive.
CM_INT32 CONVERSATION::TerminalQueued() const {
  for (const INCOMING& item : m_queue) {
    if (item.kind == ITEM::DeallocAbend) return CM_DEALLOCATED_ABEND;
    if (item.kind == ITEM::Failure) return item.lValue;
  }
  return CM_OK;
}

CM_INT32 CONVERSATION::EndIfTerminal() {
  CM_INT32 rc;
  {
    std::lock_guard<std::mutex> guard(m_data);
    rc = TerminalQueued();
  }
  // The lock is released by now: End takes it and joins the reader, which may be waiting for it.
  // Records still unread can no longer be received, because the state becomes Reset.
  if (rc != CM_OK) End(false);
  return rc;
}

// Needs m_data held. Reading clears the flag, so each request is reported to the program once.
CM_INT32 CONVERSATION::TakeRts() {
  CM_INT32 rts = m_bRtsReceived ? 1 : 0;
  m_bRtsReceived = false;
  return rts;
}

// ---- our side ------------------------------------------------------------------------------

CM_INT32 CONVERSATION::Write(uint8_t type, uint8_t flags, const void* body, size_t length) {
  IoResult r = WriteFrame(m_fd, type, flags, body, length, m_timeoutMs);
  if (r == IO_OK) return CM_OK;
  // The partner may have said why it is leaving before the connection broke, and a queued abend or
  // failure is then the better answer.
  CM_INT32 rc = EndIfTerminal();
  if (rc != CM_OK) return rc;
  Report("conversation", r == IO_TIMEOUT ? "the partner of system " + m_strSystem + " takes nothing more"
                                         : "the connection to the partner of system " + m_strSystem + " broke");
  // Every failing return from here leaves the conversation in Reset, so callers set a new state
  // only after CM_OK.
  End(false);
  return r == IO_TIMEOUT ? CM_RESOURCE_FAILURE_RETRY : CM_RESOURCE_FAILURE_NO_RETRY;
}

CM_INT32 CONVERSATION::AwaitConfirmed(uint8_t type) {
  {
    std::lock_guard<std::mutex> guard(m_data);
    // Set before the frame goes out: the reader may see the reply before Write returns, and would
    // treat a confirmation nobody awaits as a violation.
    m_bAwaitingConfirmed = true;
    m_bConfirmed = false;
    // This frame passes the turn as well, so the partner's records may follow its confirmation
    // immediately.
    if (type == FRAME_CONFIRM_TURN) m_bPartnerHasTurn = true;
  }
  CM_INT32 rc = Write(type, 0, nullptr, 0);
  if (rc != CM_OK) return rc;
  std::unique_lock<std::mutex> lock(m_data);
  m_changed.wait_for(lock, std::chrono::milliseconds(m_timeoutMs),
                     [&] { return m_bConfirmed || TerminalQueued() != CM_OK; });
  // A confirmation wins over an end that arrived right behind it; that end stays queued for the
  // next call.
  if (m_bConfirmed) {
    m_bConfirmed = false;
    return CM_OK;
  }
  rc = TerminalQueued();
  lock.unlock();
  if (rc == CM_OK) {
    Report("conversation", "the partner of system " + m_strSystem + " did not confirm within " +
                               std::to_string(m_timeoutMs) + " ms");
    End(true);
    return CM_RESOURCE_FAILURE_RETRY;
  }
  End(false);
  return rc;
}

// Type 0 leaves the choice to the sync level: with CM_CONFIRM it asks for confirmation, otherwise
// it does not.
bool CONVERSATION::ConfirmWanted(CM_INT32 type, CM_INT32 confirmValue) const {
  return type == confirmValue || (type == 0 && m_lSyncLevel == CM_CONFIRM);
}

// The order matters: the abend frame goes out while the socket works, shutdown wakes the reader,
// and the descriptor is closed after the join, so its number cannot be reused under a running
// read. Call it without m_data and never on the reader thread. A second call finds nothing left to
// close.
void CONVERSATION::End(bool abend) {
  if (m_fd >= 0 && abend && m_state != STATE::Initialize && m_state != STATE::Reset)
    WriteFrame(m_fd, FRAME_DEALLOCATE, kDeallocAbend, nullptr, 0, kAbendWriteMs);
  m_state = STATE::Reset;
  {
    std::lock_guard<std::mutex> guard(m_data);
    m_bClosing = true;
  }
  if (m_fd >= 0) shutdown(m_fd, SHUT_RDWR);
  if (m_reader.joinable()) m_reader.join();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
  std::lock_guard<std::mutex> guard(m_data);
  // Pending posts are dropped without setting their events.
  for (POST* post : {&m_postReceive, &m_postRts})
    if (post->hEvent) {
      CloseHandle(post->hEvent);
      *post = POST();
    }
}

CM_INT32 CONVERSATION::Allocate(const SIDE_INFO& info, const std::string& journal) {
  if (m_state != STATE::Initialize) return CM_PROGRAM_STATE_CHECK;
  // This check and the next leave the state at Initialize, so the program can supply the value and
  // allocate again. From the system lookup on, a failure ends the conversation.
  if (m_strTpName.empty() || m_strPartnerLuName.empty()) {
    Report("cmallc", "the TP name and the partner LU name must be set first");
    return CM_PROGRAM_PARAMETER_CHECK;
  }
  if (m_lSecurityType == CM_SECURITY_PROGRAM && m_strUserId.empty()) {
    Report("cmallc", "program security needs a user identifier");
    return CM_PROGRAM_PARAMETER_CHECK;
  }
  m_timeoutMs = int(info.dwTimeoutMs);
  const SYSTEM_INFO* system = info.Find(m_strPartnerLuName);
  if (!system) {
    Report("cmallc", "no system \"" + m_strPartnerLuName + "\" in the side-information file");
    End(false);
    return CM_PARAMETER_ERROR;
  }
  m_strSystem = system->strName;
  std::string host;
  sockaddr_un address;
  int dirFd = -1;
  if (!plat::ToHostPath(system->strPartner.c_str(), host) || !UnixAddress(host, address, dirFd)) {
    Report("cmallc", "system " + m_strSystem + ": the partner \"" + system->strPartner + "\" is no usable socket path");
    End(false);
    return CM_ALLOCATE_FAILURE_NO_RETRY;
  }
  m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int connected = m_fd < 0 ? -1 : connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  // Saved at once, because the close below may overwrite errno.
  int error = errno;
  if (dirFd >= 0) close(dirFd);
  if (connected != 0) {
    Report("cmallc", "system " + m_strSystem + ": no partner answers at " + host + " (" + strerror(error) + ")");
    End(false);
    return CM_ALLOCATE_FAILURE_RETRY;
  }
  uint8_t flags = m_lConversationType == CM_MAPPED_CONVERSATION ? kAllocMapped : 0;
  FRAME_HEADER header;
  std::vector<BYTE> body;
  IoResult r = WriteFrame(m_fd, FRAME_ALLOCATE, flags, journal.data(), journal.size(), m_timeoutMs);
  // The reply is read here on the calling thread; the reader does not run yet and cannot take it
  // first.
  if (r == IO_OK) r = ReadFrame(m_fd, header, body, m_timeoutMs);
  if (r != IO_OK) {
    Report("cmallc", "system " + m_strSystem + ": the partner " +
                         (r == IO_TIMEOUT ? "did not answer within " + std::to_string(m_timeoutMs) + " ms"
                                          : std::string("hung up before answering")));
    End(false);
    return r == IO_ERROR ? CM_ALLOCATE_FAILURE_NO_RETRY : CM_ALLOCATE_FAILURE_RETRY;
  }
  if (header.bType != FRAME_ALLOC_REPLY || body.size() != 4) {
    Report("cmallc", "system " + m_strSystem + ": the partner answered the allocation with " +
                         FrameName(header.bType, header.bFlags));
    End(false);
    return CM_ALLOCATE_FAILURE_NO_RETRY;
  }
  // The reply body is a four-byte return code, high byte first, with CM_OK for acceptance.
  CM_INT32 rc = CM_INT32(GetBig32(body.data()));
  if (rc != CM_OK) {
    Report("cmallc", "system " + m_strSystem + ": the partner refused the allocation (" + std::to_string(rc) + ")");
    End(false);
    return IsAllocationFailure(rc) ? rc : CM_ALLOCATE_FAILURE_NO_RETRY;
  }
  m_state = STATE::Send;
  m_reader = std::thread([this] { ReadLoop(); });
  return CM_OK;
}

CM_INT32 CONVERSATION::Send(const BYTE* buffer, CM_INT32 length, CM_INT32* rtsReceived) {
  *rtsReceived = 0;
  if (!Sending(m_state)) return CM_PROGRAM_STATE_CHECK;
  if (length < 0 || length > CM_INT32(kMaxRecord) || (length > 0 && !buffer)) return CM_PROGRAM_PARAMETER_CHECK;
  // After these no record may be left half sent. An abnormal deallocation is not among them, since
  // it breaks off wherever the data stands.
  bool ending = m_lSendType == CM_SEND_AND_CONFIRM || m_lSendType == CM_SEND_AND_PREP_TO_RECEIVE ||
                (m_lSendType == CM_SEND_AND_DEALLOCATE && m_lDeallocateType != CM_DEALLOCATE_ABEND);
  bool confirm = (m_lSendType == CM_SEND_AND_CONFIRM) ||
                 (m_lSendType == CM_SEND_AND_PREP_TO_RECEIVE && ConfirmWanted(m_lPrepareToReceiveType, CM_PREP_TO_RECEIVE_CONFIRM)) ||
                 (m_lSendType == CM_SEND_AND_DEALLOCATE && ConfirmWanted(m_lDeallocateType, CM_DEALLOCATE_CONFIRM));
  if (confirm && m_lSyncLevel != CM_CONFIRM) return CM_PROGRAM_STATE_CHECK;

  // Split what is to go into whole logical records before anything is sent.
  std::vector<std::pair<size_t, size_t>> records;
  // Works on a copy, so a call refused below leaves the kept bytes unchanged.
  std::vector<BYTE> data = m_partial;
  if (length > 0) data.insert(data.end(), buffer, buffer + length);
  size_t pos = 0;
  if (m_lConversationType == CM_MAPPED_CONVERSATION) {
    records.emplace_back(0, data.size());
    pos = data.size();
  } else {
    while (data.size() - pos >= 2) {
      // The length counts its own two bytes. From 00 05 61 62 63 00 04 64 the first five bytes go
      // out as a record; the second needs 4 bytes and has 3, so these wait in m_partial for the
      // next call.
      size_t ll = (size_t(data[pos]) << 8) | data[pos + 1];
      // Less than 2 could not cover the length field itself; with the top bit refused, a record is
      // at most 32767 bytes.
      if (ll < 2 || (ll & 0x8000)) {
        Report("cmsend", "invalid logical record length " + std::to_string(ll));
        return CM_PROGRAM_PARAMETER_CHECK;
      }
      if (data.size() - pos < ll) break;
      records.emplace_back(pos, ll);
      pos += ll;
    }
    if (ending && pos != data.size()) return CM_PROGRAM_STATE_CHECK;
  }
  CM_INT32 rc = EndIfTerminal();
  if (rc != CM_OK) return rc;
  for (auto [at, n] : records) {
    rc = Write(FRAME_RECORD, 0, data.data() + at, n);
    if (rc != CM_OK) return rc;
  }
  // Has to come before the switch, because PrepareToReceive and DeallocateSending refuse while
  // part of a record is kept.
  m_partial.assign(data.begin() + long(pos), data.end());
  m_state = STATE::Send;
  switch (m_lSendType) {
    case CM_SEND_AND_CONFIRM: rc = AwaitConfirmed(FRAME_CONFIRM); break;
    case CM_SEND_AND_PREP_TO_RECEIVE: rc = PrepareToReceive(); break;
    case CM_SEND_AND_DEALLOCATE: rc = Deallocate(); break;
    default: break;
  }
  std::lock_guard<std::mutex> guard(m_data);
  *rtsReceived = TakeRts();
  return rc;
}

CM_INT32 CONVERSATION::GiveTurn() {
  {
    std::lock_guard<std::mutex> guard(m_data);
    // Set before the write: the partner may send a record before Write returns, and the reader
    // would reject it as sent without the turn.
    m_bPartnerHasTurn = true;
  }
  CM_INT32 rc = Write(FRAME_TURN, 0, nullptr, 0);
  if (rc == CM_OK) m_state = STATE::Receive;
  return rc;
}

CM_INT32 CONVERSATION::PrepareToReceive() {
  if (!Sending(m_state) || !m_partial.empty()) return CM_PROGRAM_STATE_CHECK;
  bool confirm = ConfirmWanted(m_lPrepareToReceiveType, CM_PREP_TO_RECEIVE_CONFIRM);
  if (confirm && m_lSyncLevel != CM_CONFIRM) return CM_PROGRAM_STATE_CHECK;
  CM_INT32 rc = EndIfTerminal();
  if (rc != CM_OK) return rc;
  if (!confirm) return GiveTurn();
  rc = AwaitConfirmed(FRAME_CONFIRM_TURN);
  if (rc == CM_OK) m_state = STATE::Receive;
  return rc;
}

// Needs m_data held and a status at the front of the queue. The new state follows from the status:
// a turn that came with data gives SendPending, one that came alone gives Send.
void CONVERSATION::TakeStatus(CM_INT32* statusReceived, bool withData) {
  CM_INT32 status = m_queue.front().lValue;
  m_queue.pop_front();
  *statusReceived = status;
  switch (status) {
    case CM_SEND_RECEIVED: m_state = withData ? STATE::SendPending : STATE::Send; break;
    case CM_CONFIRM_RECEIVED: m_state = STATE::Confirm; break;
    case CM_CONFIRM_SEND_RECEIVED: m_state = STATE::ConfirmSend; break;
    case CM_CONFIRM_DEALLOC_RECEIVED: m_state = STATE::ConfirmDeallocate; break;
    default: break;
  }
}

// The four results are set first, so even a refused call leaves them defined. A waiting receive in
// a send state hands the turn over first; an immediate one does not and gets a state check.
CM_INT32 CONVERSATION::Receive(BYTE* buffer, CM_INT32 requested, CM_INT32* dataReceived, CM_INT32* receivedLength,
                               CM_INT32* statusReceived, CM_INT32* rtsReceived) {
  *dataReceived = CM_NO_DATA_RECEIVED;
  *receivedLength = 0;
  *statusReceived = CM_NO_STATUS_RECEIVED;
  *rtsReceived = 0;
  if (requested < 0 || requested > kMaxReceive || (requested > 0 && !buffer)) return CM_PROGRAM_PARAMETER_CHECK;
  bool immediate = m_lReceiveType == CM_RECEIVE_IMMEDIATE;
  if (Sending(m_state) && !immediate) {
    if (!m_partial.empty()) return CM_PROGRAM_STATE_CHECK;
    CM_INT32 rc = EndIfTerminal();
    if (rc == CM_OK) rc = GiveTurn();
    if (rc != CM_OK) return rc;
  }
  if (m_state != STATE::Receive) return CM_PROGRAM_STATE_CHECK;

  std::unique_lock<std::mutex> lock(m_data);
  if (m_queue.empty()) {
    if (immediate) {
      *rtsReceived = TakeRts();
      return CM_UNSUCCESSFUL;
    }
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(m_timeoutMs), [&] { return !m_queue.empty(); })) {
      lock.unlock();
      Report("cmrcv", "the partner of system " + m_strSystem + " sent nothing within " +
                          std::to_string(m_timeoutMs) + " ms");
      End(true);
      return CM_RESOURCE_FAILURE_RETRY;
    }
  }
  INCOMING& front = m_queue.front();
  switch (front.kind) {
    case ITEM::Record: {
      // A logical record (basic, fill LL) or a data record (mapped) at most requested bytes at a
      // time; with fill buffer, as many bytes of consecutive records as fit.
      size_t total = 0;
      bool whole = m_lConversationType == CM_MAPPED_CONVERSATION || m_lFill == CM_FILL_LL;
      bool complete = false;
      // With fill buffer, 10 bytes requested and records of 6 and 8 queued, the loop takes 6 and
      // then 4, leaving the second record at offset 4 for the next call. Otherwise it stops after
      // one record.
      do {
        INCOMING& item = m_queue.front();
        size_t n = std::min(size_t(requested) - total, item.data.size() - item.offset);
        if (n) memcpy(buffer + total, item.data.data() + item.offset, n);
        item.offset += n;
        total += n;
        complete = item.offset == item.data.size();
        if (!complete) break;
        m_queue.pop_front();
      } while (!whole && total < size_t(requested) && !m_queue.empty() && m_queue.front().kind == ITEM::Record);
      *receivedLength = CM_INT32(total);
      *dataReceived = !whole ? CM_DATA_RECEIVED : complete ? CM_COMPLETE_DATA_RECEIVED : CM_INCOMPLETE_DATA_RECEIVED;
      // A status rides along only when the record was finished; after a partial one it waits for a
      // later call.
      if (complete && m_lReturnStatus && !m_queue.empty() && m_queue.front().kind == ITEM::Status)
        TakeStatus(statusReceived, true);
      break;
    }
    case ITEM::Status:
      TakeStatus(statusReceived, false);
      break;
    default: {
      // Read while the lock is held, as front refers into the queue; the lock is then dropped
      // because End needs it.
      CM_INT32 rc = front.kind == ITEM::DeallocNormal  ? CM_DEALLOCATED_NORMAL
                    : front.kind == ITEM::DeallocAbend ? CM_DEALLOCATED_ABEND
                                                       : front.lValue;
      lock.unlock();
      End(false);
      return rc;
    }
  }
  *rtsReceived = TakeRts();
  return CM_OK;
}

CM_INT32 CONVERSATION::Confirmed() {
  STATE next;
  switch (m_state) {
    case STATE::Confirm: next = STATE::Receive; break;
    case STATE::ConfirmSend: next = STATE::Send; break;
    case STATE::ConfirmDeallocate: next = STATE::Reset; break;
    default: return CM_PROGRAM_STATE_CHECK;
  }
  CM_INT32 rc = Write(FRAME_CONFIRMED, 0, nullptr, 0);
  if (rc != CM_OK) return rc;
  // After a confirmed deallocation both sides are done, so the conversation closes without an
  // abend frame.
  if (next == STATE::Reset) End(false);
  else m_state = next;
  return CM_OK;
}

// Asks for the turn without taking it: the state stays as it is, and this is a frame that Accept
// lets through without the turn.
CM_INT32 CONVERSATION::RequestToSend() {
  if (m_state == STATE::Initialize) return CM_PROGRAM_STATE_CHECK;
  return Write(FRAME_REQUEST_TO_SEND, 0, nullptr, 0);
}

CM_INT32 CONVERSATION::DeallocateSending() {
  if (!m_partial.empty()) return CM_PROGRAM_STATE_CHECK;
  bool confirm = ConfirmWanted(m_lDeallocateType, CM_DEALLOCATE_CONFIRM);
  if (confirm && m_lSyncLevel != CM_CONFIRM) return CM_PROGRAM_STATE_CHECK;
  CM_INT32 rc = EndIfTerminal();
  if (rc != CM_OK) return rc;
  rc = confirm ? AwaitConfirmed(FRAME_CONFIRM_DEALLOC) : Write(FRAME_DEALLOCATE, 0, nullptr, 0);
  // On failure Write or AwaitConfirmed has already ended the conversation.
  if (rc == CM_OK) End(false);
  return rc;
}

CM_INT32 CONVERSATION::Deallocate() {
  // An abnormal deallocation works in any state and reports success. Before an allocation there is
  // no partner, and End sends nothing.
  if (m_state == STATE::Initialize || m_lDeallocateType == CM_DEALLOCATE_ABEND) {
    End(true);
    return CM_OK;
  }
  if (!Sending(m_state)) return CM_PROGRAM_STATE_CHECK;
  return DeallocateSending();
}

CM_INT32 CONVERSATION::Post(POST_KIND kind, const char* eventName) {
  if (m_state == STATE::Initialize) return CM_PROGRAM_STATE_CHECK;
  if (!eventName || !*eventName || strlen(eventName) >= MAX_PATH) return CM_PROGRAM_PARAMETER_CHECK;
  HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, eventName);
  if (!event) {
    Report(kind == POST_KIND::Receive ? "tq_postrcv" : "tq_postrtsrcv",
           std::string("no event named \"") + eventName + "\"");
    return CM_PROGRAM_PARAMETER_CHECK;
  }
  std::lock_guard<std::mutex> guard(m_data);
  POST& post = kind == POST_KIND::Receive ? m_postReceive : m_postRts;
  // One post of each kind is kept, and a new one replaces the old. The handle belongs to the post
  // until it fires, is cancelled or the conversation ends.
  if (post.hEvent) CloseHandle(post.hEvent);
  post.hEvent = event;
  post.strName = eventName;
  // What arrived before the post fires it immediately. Check and store share one lock, so nothing
  // can arrive unnoticed between them.
  if (kind == POST_KIND::Receive ? !m_queue.empty() : m_bRtsReceived) Fire(post);
  return CM_OK;
}

CM_INT32 CONVERSATION::CancelPost(const char* eventName) {
  if (!eventName) return CM_PROGRAM_PARAMETER_CHECK;
  std::lock_guard<std::mutex> guard(m_data);
  // Both kinds may name the same event, so both are checked, ignoring case. A name that matches
  // neither is no error.
  for (POST* post : {&m_postReceive, &m_postRts})
    if (post->hEvent && lstrcmpiA(post->strName.c_str(), eventName) == 0) {
      CloseHandle(post->hEvent);
      *post = POST();
    }
  return CM_OK;
}

}  // namespace tqcpic
