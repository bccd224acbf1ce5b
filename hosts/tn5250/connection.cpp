/*
 * Moves bytes between one client's socket and the telnet side, which answers negotiation and
 * collects whole records. Negotiate and Read both loop over Pump, which does a single read, and
 * then ask m_telnet whether what they wait for has come. Negotiate is meant to come before records
 * are exchanged. A call that ends the connection closes the socket and sets m_fd to -1, so nothing
 * can be sent afterwards.
 */
#include "connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace h5250 {

// Takes over the descriptor. Nagle's algorithm is turned off so that small writes leave at once,
// which sending in pieces relies on.
CONNECTION::CONNECTION(int fd) : m_fd(fd) {
  int one = 1;
  setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

CONNECTION::~CONNECTION() {
  if (m_fd >= 0) ::close(m_fd);
}

bool CONNECTION::SendRaw(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client
    // into an error instead of a SIGPIPE that would end the process.
    ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      m_why = "the client went away";
      return false;
    }
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads once, waiting at most the time given, and feeds the telnet side.
CONNECTION::RESULT CONNECTION::Pump(int milliseconds) {
  pollfd p = {m_fd, POLLIN, 0};
  int n = ::poll(&p, 1, milliseconds);
  if (n == 0) return TIMED_OUT;
  // An interrupted poll counts as a time-out because the callers work out the time left and try
  // again.
  if (n < 0) return errno == EINTR ? TIMED_OUT : FAILED;
  uint8_t chunk[4096];
  ssize_t got = ::recv(m_fd, chunk, sizeof chunk, 0);
  if (got == 0) {
    m_why = "the client closed the connection";
    return CLOSED;
  }
  if (got < 0) {
    m_why = "the connection failed";
    return FAILED;
  }
  std::vector<uint8_t> replies;
  bool ok = m_telnet.Feed(chunk, static_cast<size_t>(got), replies);
  // Replies go out even when Feed failed, before the failure is reported.
  if (!replies.empty() && !SendRaw(replies)) return FAILED;
  if (!ok) {
    m_why = m_telnet.Why();
    return FAILED;
  }
  return RECORD;  // something was read; the caller looks at what
}

bool CONNECTION::Negotiate(int milliseconds) {
  std::vector<uint8_t> opening;
  m_telnet.Start(opening);
  if (!SendRaw(opening)) return false;
  // The deadline is fixed once, so a client that trickles bytes cannot extend it.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!m_telnet.Negotiated()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      m_why = "the client did not finish the negotiation";
      return false;
    }
    RESULT r = Pump(static_cast<int>(left.count()));
    if (r == CLOSED || r == FAILED) return false;
  }
  return true;
}

CONNECTION::RESULT CONNECTION::Read(int milliseconds, std::vector<uint8_t>& record) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // Records already queued are handed out first, without touching the socket, since one read may
  // bring several.
  while (!m_telnet.HasRecord()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return TIMED_OUT;
    RESULT r = Pump(static_cast<int>(left.count()));
    if (r == CLOSED || r == FAILED) return r;
  }
  record = m_telnet.TakeRecord();
  return RECORD;
}

bool CONNECTION::Send(const std::vector<uint8_t>& record, int pieces) {
  std::vector<uint8_t> wire;
  SERVER_TELNET::Frame(record, wire);
  if (pieces <= 1) return SendRaw(wire);
  // Rounded up so that no tail is left over: 10 bytes in 4 pieces go as 3, 3, 3 and 1. A very
  // short record can take fewer pieces; 5 bytes go as 2, 2 and 1.
  size_t size = (wire.size() + static_cast<size_t>(pieces) - 1) / static_cast<size_t>(pieces);
  for (size_t at = 0; at < wire.size(); at += size) {
    size_t n = std::min(size, wire.size() - at);
    if (!SendRaw(std::vector<uint8_t>(wire.begin() + static_cast<std::ptrdiff_t>(at),
                                      wire.begin() + static_cast<std::ptrdiff_t>(at + n))))
      return false;
    // A pause makes each piece a segment of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Halves the record before framing it, then drops the end mark, so the client is left waiting for
// the rest.
bool CONNECTION::SendHalf(const std::vector<uint8_t>& record) {
  std::vector<uint8_t> wire;
  SERVER_TELNET::Frame(std::vector<uint8_t>(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(record.size() / 2)),
                       wire);
  wire.resize(wire.size() - 2);  // without its IAC EOR
  return SendRaw(wire);
}

void CONNECTION::Flood() {
  // The filler is not 0xFF, so telnet sees plain data and no command in it.
  std::vector<uint8_t> block(65536, 0x40);
  for (int i = 0; i < 1024; ++i) {
    if (!SendRaw(block)) return;
  }
}

void CONNECTION::Abort() {
  // Lingering for zero seconds makes close drop unsent data and send a reset.
  linger l = {1, 0};
  setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  ::close(m_fd);
  m_fd = -1;
}

void CONNECTION::Finish() {
  ::shutdown(m_fd, SHUT_WR);
  // Wait a little for the client to close its side, so the end is an orderly one.
  pollfd p = {m_fd, POLLIN, 0};
  // Reads and discards what still arrives, because closing with unread data can turn the end into
  // a reset. The loop stops at the first 100 ms of silence, or after 20 reads.
  for (int i = 0; i < 20 && ::poll(&p, 1, 100) > 0; ++i) {
    uint8_t chunk[4096];
    if (::recv(m_fd, chunk, sizeof chunk, 0) <= 0) break;
  }
  ::close(m_fd);
  m_fd = -1;
}

}  // namespace h5250
