/*
 * Drives one polled telnet session: bytes read from the socket go through the protocol client, and
 * its replies share one output queue with the caller's framed records, so they leave in the order
 * queued. The session calls take m_lock, which is not recursive, and the private helpers expect it
 * held. When the host side ends, the handle becomes -1 but the state stays OPEN, so records
 * already received can be fetched before the end error is reported.
 */
#include "link.h"

#include <algorithm>
#include <cstdio>

#include "tl_errors.h"

namespace {

int OpenError(int mirrantError) {
  switch (mirrantError) {
    case MR_NO_HOST: return TL_E_BAD_ADDRESS;
    case MR_REFUSED: return TL_E_REFUSED;
    case MR_NET_UNREACHABLE: return TL_E_NET_UNREACHABLE;
    case MR_HOST_UNREACHABLE: return TL_E_HOST_UNREACHABLE;
    case MR_TIMED_OUT: return TL_E_CONNECT_TIMEOUT;
    case MR_NO_SOCKET: return TL_E_NO_SOCKET;
    default: return TL_E_STACK_FAILED;
  }
}

// Faults other than an overlong record, a bad command in the middle of data included, are reported
// as negotiation errors.
int FaultError(telnet::FAULT fault) {
  return fault == telnet::FAULT::RECORD_TOO_LONG ? TL_E_RECORD_TOO_LONG : TL_E_NEGOTIATION;
}

}  // namespace

LINK::LINK(const SOCKETS& sockets, std::string host, WORD port, std::string terminalType,
           std::vector<uint8_t> options, size_t readSize)
    : m_sockets(sockets),
      m_host(std::move(host)),
      m_port(port),
      m_terminalType(std::move(terminalType)),
      m_options(std::move(options)),
      m_readSize(readSize) {}

// Takes no lock, so no other thread may still be inside a call; queued output is dropped, not
// drained as in Close.
LINK::~LINK() { Disconnect(); }

// A later success does not clear the error, so LastError tells about a call only when that call
// returned TL_FAILED.
int LINK::Fail(int error) {
  m_lastError = error;
  return TL_FAILED;
}

// True here does not mean Open will succeed: Open wants IDLE, which a CLOSING link reaches through
// StatusCheck or a second Close.
bool LINK::Idle() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_state == STATE::IDLE || m_state == STATE::CLOSING;
}

int LINK::LastError() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_lastError;
}

// Call it straight after the failing socket call, before another one can change the library's last
// error.
int LINK::SocketError(int fallback) {
  int error = m_sockets.LastError();
  if (error == MR_RESET) return TL_E_CONNECTION_LOST;
  return fallback;
}

// Clears m_endError too, so a caller that still needs the reason must read it first; m_lastError
// is kept.
void LINK::Disconnect() {
  if (m_handle >= 0) m_sockets.Close(m_handle);
  m_handle = -1;
  m_state = STATE::IDLE;
  m_client.reset();
  m_out.clear();
  m_outSent = 0;
  m_delivering.clear();
  m_delivered = 0;
  m_cutShort = false;
  m_delivery = false;
  m_endError = 0;
}

// The host side is gone: no more reading or writing, but the records received stay to be
// delivered.
void LINK::End(int error) {
  // The first cause wins; a later failure must not hide why the link ended.
  if (m_endError == 0) m_endError = error;
  if (m_handle >= 0) m_sockets.Close(m_handle);
  m_handle = -1;
  m_out.clear();
  m_outSent = 0;
}

int LINK::Open() {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_state != STATE::IDLE) return Fail(TL_E_ALREADY_OPEN);
  Disconnect();
  int handle = m_sockets.Connect(m_host.c_str(), m_port);
  if (handle < 0) return Fail(OpenError(m_sockets.LastError()));
  m_handle = handle;
  m_state = STATE::CONNECTING;
  m_connectStart = std::chrono::steady_clock::now();
  // The connection may already be made, so Open can return 1 at once.
  return Connected();
}

// While connecting: 1 when the connection is made, 0 while it is still being made.
int LINK::Connected() {
  int r = m_sockets.Connected(m_handle);
  if (r < 0) {
    int error = OpenError(m_sockets.LastError());
    Disconnect();
    return Fail(error);
  }
  if (r == 0) {
    // The limit is checked only when polled, and a connection found complete after it is still
    // accepted.
    if (std::chrono::steady_clock::now() - m_connectStart > kConnectTimeout) {
      Disconnect();
      return Fail(TL_E_CONNECT_TIMEOUT);
    }
    return 0;
  }
  m_state = STATE::OPEN;
  // The client must exist before Pump, which returns at once without one.
  m_client = std::make_unique<telnet::CLIENT>(m_options, m_terminalType, kRecordLimit);
  // If the link ends during this first read, the result is still 1 and the next call reports the
  // end.
  Pump();
  return 1;
}

// False means output is left over or the link has just ended; callers tell the two apart by
// m_handle. With 100 bytes queued and 60 taken before the socket blocks, the last 40 move to the
// front and m_outSent returns to 0.
bool LINK::Flush() {
  while (m_handle >= 0 && m_outSent < m_out.size()) {
    int n = m_sockets.Send(m_handle, m_out.data() + m_outSent, static_cast<int>(m_out.size() - m_outSent));
    if (n < 0) {
      if (m_sockets.LastError() != MR_WOULD_BLOCK) {
        End(SocketError(TL_E_SEND_FAILED));
        return false;
      }
      // Only what is still to go stays queued.
      m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_outSent));
      m_outSent = 0;
      return false;
    }
    m_outSent += static_cast<size_t>(n);
  }
  m_out.clear();
  m_outSent = 0;
  return true;
}

bool LINK::Drain(int milliseconds) {
  // The deadline is fixed once, so a host that takes a few bytes at a time cannot stretch the
  // wait.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!Flush()) {
    if (m_handle < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The result is not needed: the loop tries Flush again and checks the clock either way.
    m_sockets.Wait(m_handle, MR_WRITABLE, static_cast<int>(left.count()));
  }
  return true;
}

// Reads what the host has sent, as long as the complete records waiting hold less than one
// record limit, and answers its negotiation. The open record is not counted: the protocol
// bounds it, and a read must follow to find out whether it ends or overflows.
void LINK::Pump() {
  if (!m_client || m_handle < 0) return;
  std::vector<uint8_t> chunk(m_readSize);
  std::vector<uint8_t> replies;
  // The test comes before each read, so the waiting bytes can pass the limit by what one chunk
  // completes. Past it, unread bytes stay with the socket until Receive takes records.
  while (m_handle >= 0 && m_client->BytesWaiting() < kRecordLimit) {
    int n = m_sockets.Recv(m_handle, chunk.data(), static_cast<int>(chunk.size()));
    if (n == 0) {
      End(TL_E_HOST_ENDED);
      break;
    }
    if (n < 0) {
      if (m_sockets.LastError() != MR_WOULD_BLOCK) End(SocketError(TL_E_CONNECTION_LOST));
      break;
    }
    replies.clear();
    if (!m_client->Feed(chunk.data(), static_cast<size_t>(n), replies)) {
      // The records completed before the fault are still delivered; the rest is dropped.
      End(FaultError(m_client->Fault()));
      // Left in place, the broken remainder would look to StatusCheck and Receive like a record
      // the host cut short.
      m_client->TakeOpenRecord();
      break;
    }
    if (!replies.empty() && !QueueOutput(replies.data(), replies.size())) {
      End(TL_E_OUTPUT_FULL);
      break;
    }
  }
  Flush();
}

bool LINK::QueueOutput(const uint8_t* bytes, size_t length) {
  // Only unsent bytes count, and the block goes in whole or not at all, so a refused record leaves
  // no half frame. With 262000 bytes unsent, 144 more fit and 145 do not.
  if (m_out.size() - m_outSent + length > kOutputLimit) return false;
  m_out.insert(m_out.end(), bytes, bytes + length);
  return true;
}

// Once open, the result is the number of records to fetch, and the end error comes only after the
// last of them. While connecting, 1 means connected, not one record.
int LINK::StatusCheck() {
  std::lock_guard<std::mutex> guard(m_lock);
  switch (m_state) {
    case STATE::IDLE:
      return Fail(TL_E_NOT_CONNECTED);
    case STATE::CONNECTING:
      return Connected();
    case STATE::CLOSING:
      // Each poll carries on the drain that Close left unfinished; a link that breaks meanwhile is
      // simply released.
      if (Flush() || m_handle < 0) Disconnect();
      return 0;
    case STATE::OPEN:
      break;
  }
  Pump();
  // A record partly handed over counts as 1, however many wait behind it.
  if (m_delivery) return 1;
  if (m_client && m_client->RecordsWaiting() > 0) return static_cast<int>(m_client->RecordsWaiting());
  if (m_endError != 0) {
    if (m_client && !m_client->OpenRecord().empty()) return 1;  // a record the host cut short
    return Fail(m_endError);
  }
  return 0;
}

// Hands out one record over as many calls as the buffer needs. A 10-byte record read with a 4-byte
// buffer gives 4 and 4 with TL_E_PARTIAL_RECORD, then 2 with TL_OK.
int LINK::Receive(uint8_t* buffer, int size, int* received) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!buffer || !received || size <= 0) return Fail(TL_E_BAD_ARGUMENT);
  *received = 0;
  if (m_state != STATE::OPEN) return Fail(TL_E_NOT_CONNECTED);
  if (!m_delivery) {
    Pump();
    if (m_client && m_client->RecordsWaiting() > 0) {
      m_delivering = m_client->TakeRecord();
      m_cutShort = false;
    } else if (m_endError != 0 && m_client && !m_client->OpenRecord().empty()) {
      m_delivering = m_client->TakeOpenRecord();
      m_cutShort = true;
    } else {
      return Fail(m_endError != 0 ? m_endError : TL_E_PENDING);
    }
    m_delivered = 0;
    m_delivery = true;
  }
  size_t count = std::min(static_cast<size_t>(size), m_delivering.size() - m_delivered);
  std::copy_n(m_delivering.begin() + static_cast<std::ptrdiff_t>(m_delivered), count, buffer);
  m_delivered += count;
  *received = static_cast<int>(count);
  if (m_delivered < m_delivering.size()) return Fail(TL_E_PARTIAL_RECORD);
  m_delivery = false;
  m_delivering.clear();
  // The last piece of a cut-short record also reports partial, so the caller never takes it for a
  // whole one; the next call gives the end error.
  if (m_cutShort) return Fail(TL_E_PARTIAL_RECORD);
  return TL_OK;
}

int LINK::Send(const uint8_t* record, int length) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (!record || length <= 0) return Fail(TL_E_BAD_ARGUMENT);
  if (m_state != STATE::OPEN) return Fail(TL_E_NOT_CONNECTED);
  // An open state without a handle means End has run, so m_endError holds the reason.
  if (m_handle < 0) return Fail(m_endError);
  std::vector<uint8_t> framed;
  telnet::FrameRecord(record, static_cast<size_t>(length), framed);
  // What the system takes now makes room; a host that takes nothing fills the queue, and
  // the record is refused while the link stays.
  Flush();
  if (m_handle < 0) return Fail(m_endError);
  if (!QueueOutput(framed.data(), framed.size())) return Fail(TL_E_OUTPUT_FULL);
  Flush();
  if (m_handle < 0) return Fail(m_endError);
  // Success means queued; bytes the socket would not take go out with a later Flush.
  return TL_OK;
}

int LINK::SendCommand(uint8_t command) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_state != STATE::OPEN) return Fail(TL_E_NOT_CONNECTED);
  if (m_handle < 0) return Fail(m_endError);
  const uint8_t bytes[] = {telnet::IAC, command};
  // The pair goes behind whole frames already queued, so it cannot split a record.
  if (!QueueOutput(bytes, sizeof bytes)) return Fail(TL_E_OUTPUT_FULL);
  Flush();
  return TL_OK;
}

int LINK::Close() {
  std::lock_guard<std::mutex> guard(m_lock);
  // The handle is tested again because Drain also fails when the link breaks, and then there is
  // nothing left to wait for.
  if (m_state == STATE::OPEN && m_handle >= 0 && !Drain(kDrainMilliseconds) && m_handle >= 0) {
    m_state = STATE::CLOSING;
    return Fail(TL_E_CLOSE_PENDING);
  }
  Disconnect();
  return TL_OK;
}

std::string LINK::Describe() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Indexed by STATE, so the order must match the enum.
  static const char* const kStates[] = {"idle", "connecting", "open", "closing"};
  char text[256];
  // Text beyond 255 characters is cut off.
  snprintf(text, sizeof text, "%s:%u %s, terminal %s, %zu records waiting, %zu bytes queued out, last error %d\n",
           m_host.c_str(), m_port, kStates[static_cast<int>(m_state)], m_terminalType.c_str(),
           m_client ? m_client->RecordsWaiting() : 0, m_out.size() - m_outSent, m_lastError);
  return text;
}
