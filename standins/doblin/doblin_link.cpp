/*
 * Carries length-prefixed messages over a non-blocking TCP socket. Open connects and starts
 * ReaderLoop, which cuts the byte stream into messages, queues them in m_Messages and releases the
 * semaphore; Receive drains that queue on the caller's thread. m_Lock guards the queue, the end
 * reason and the reply timer, which Send starts and arriving data renews. Once m_nEnd is set the
 * reader stops and Send is refused, but queued messages can still be received.
 */
#include "doblin_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plat/sync.h"
#include <chrono>

namespace doblin {

namespace {

// Also bounds how long an idle reader takes to notice m_bStop, and so how long Close waits for it.
constexpr int kPollMs = 50;
constexpr size_t kFlagsOffset = 22;        // the template's flags word
constexpr DWORD kMoreFollows = 0x80000000;  // another reply follows this one

// Uses the steady clock, so changes to the system time cannot trigger or delay a reply time-out.
ULONGLONG GetTickCount64() {
  return static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
}

// Bytes 00 00 01 2C give 300.
DWORD Be32(const BYTE* p) {
  return (static_cast<DWORD>(p[0]) << 24) | (static_cast<DWORD>(p[1]) << 16) | (static_cast<DWORD>(p[2]) << 8) | p[3];
}

}  // namespace

LINK::~LINK() { Close(); }

int LINK::Open(const std::string& server, DWORD timeoutMs) {
  size_t colon = server.rfind(':');
  if (colon == std::string::npos) return kErrConnectFailed;
  std::string host = server.substr(0, colon);
  int port = atoi(server.c_str() + colon + 1);
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // inet_pton takes numeric addresses only; a host name fails here without a lookup.
  if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return kErrConnectFailed;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return kErrConnectFailed;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    pollfd p = {fd, POLLOUT, 0};
    int err = 0;
    socklen_t len = sizeof err;
    // A non-blocking connect normally reports EINPROGRESS. The socket turns writable on success
    // and on failure alike, so SO_ERROR decides which it was.
    if (errno != EINPROGRESS || poll(&p, 1, static_cast<int>(timeoutMs)) != 1 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      close(fd);
      return kErrConnectFailed;
    }
  }
  m_fd = fd;
  m_ullLastActivity = GetTickCount64();
  // Started last, because the reader uses the descriptor and the activity time at once.
  m_Reader = std::thread(&LINK::ReaderLoop, this);
  return 0;
}

void LINK::Close() {
  m_bStop = true;
  // The reader is joined before the descriptor is closed; otherwise it could poll a number already
  // reused by another file. A second Close finds nothing to join or close.
  if (m_Reader.joinable()) m_Reader.join();
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

void LINK::Signal() {
  if (m_hSemaphore != nullptr) ReleaseSemaphore(m_hSemaphore, 1, nullptr);
}

void LINK::Ended(int why) {
  // The first reason is kept; later ones do not replace it.
  if (m_nEnd == 0) m_nEnd = why;
  m_bAwaiting = false;
}

int LINK::Send(const BYTE* message, DWORD length) {
  {
    std::lock_guard<std::mutex> hold(m_Lock);
    if (m_nEnd != 0) return m_nEnd;
    // Set before the bytes go out, so a very quick reply cannot clear the flag before it is set.
    m_bAwaiting = true;
    m_ullLastActivity = GetTickCount64();
  }
  DWORD sent = 0;
  while (sent < length) {
    ssize_t n = send(m_fd, message + sent, length - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p = {m_fd, POLLOUT, 0};
      if (poll(&p, 1, static_cast<int>(m_dwReplyTimeout)) == 1) continue;
    }
    std::lock_guard<std::mutex> hold(m_Lock);
    Ended(kErrLinkLost);
    return m_nEnd;
  }
  return 0;
}

int LINK::Receive(BYTE* buffer, DWORD capacity, DWORD* received) {
  std::lock_guard<std::mutex> hold(m_Lock);
  *received = 0;
  DWORD used = 0;
  while (!m_Messages.empty() && used < capacity) {
    std::vector<BYTE>& front = m_Messages.front();
    size_t left = front.size() - m_uFrontOffset;
    // With capacity 100 and messages of 60 and 50 bytes, the first is copied and the second waits
    // whole. A 250-byte message alone comes out as 100, 100 and 50.
    if (m_uFrontOffset == 0 && used > 0 && left > capacity - used) break;  // whole messages only
    size_t n = left < capacity - used ? left : capacity - used;
    memcpy(buffer + used, front.data() + m_uFrontOffset, n);
    used += static_cast<DWORD>(n);
    bool partStarted = m_uFrontOffset != 0;
    m_uFrontOffset += n;
    if (m_uFrontOffset < front.size()) break;
    m_Messages.pop_front();
    m_uFrontOffset = 0;
    if (partStarted) break;  // the end of a part; the next message starts the next receive
  }
  *received = used;
  // One release may stand for several queued messages, so the semaphore is released again while
  // any remain, or to let the caller learn that the link has ended.
  if (!m_Messages.empty() || m_nEnd != 0) Signal();
  return 0;
}

int LINK::Status(bool* ready) {
  std::lock_guard<std::mutex> hold(m_Lock);
  *ready = !m_Messages.empty();
  return *ready ? 0 : m_nEnd;
}

void LINK::ReaderLoop() {
  std::vector<BYTE> partial;
  BYTE chunk[16384];
  while (!m_bStop) {
    pollfd p = {m_fd, POLLIN, 0};
    int r = poll(&p, 1, kPollMs);
    std::unique_lock<std::mutex> hold(m_Lock);
    if (m_nEnd != 0) return;
    ULONGLONG now = GetTickCount64();
    if (r == 0) {
      // Silence counts only while a request is unanswered; an idle link stays open.
      if (m_bAwaiting && now - m_ullLastActivity > m_dwReplyTimeout) {
        Ended(kErrReplyTimeout);
        hold.unlock();
        Signal();
        return;
      }
      continue;
    }
    hold.unlock();
    ssize_t n = r > 0 ? recv(m_fd, chunk, sizeof chunk, 0) : -1;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    hold.lock();
    // Zero bytes means the server closed the connection.
    if (n <= 0) {
      Ended(kErrLinkLost);
      hold.unlock();
      Signal();
      return;
    }
    m_ullLastActivity = now;
    partial.insert(partial.end(), chunk, chunk + n);
    bool queued = false;
    size_t at = 0;
    // A chunk may end inside a message: if 50 bytes hold a 30-byte message and the start of a
    // 40-byte one, the first is queued and 20 bytes stay in partial.
    while (partial.size() - at >= 4) {
      DWORD total = Be32(partial.data() + at);
      // Checked before waiting for the body, so a bad length cannot make partial grow without
      // limit. The minimum also ensures that the loop advances.
      if (total < kMinMessage || total > kMaxMessage) {
        Ended(kErrBadMessage);
        break;
      }
      if (partial.size() - at < total) break;
      std::vector<BYTE> message(partial.begin() + at, partial.begin() + at + total);
      // The flags word spans bytes 22 to 25, so a message under 26 bytes cannot announce another.
      // When more follows, the reply timer keeps running.
      bool more = total >= kFlagsOffset + 4 && Be32(message.data() + kFlagsOffset) == kMoreFollows;
      m_Messages.push_back(std::move(message));
      m_bAwaiting = more;
      at += total;
      queued = true;
    }
    partial.erase(partial.begin(), partial.begin() + at);
    bool ended = m_nEnd != 0;
    hold.unlock();
    // Signals once per chunk, after unlocking. Messages queued ahead of a bad one remain
    // receivable.
    if (queued || ended) Signal();
    if (ended) return;
  }
}

}  // namespace doblin
