/*
 * Carries records between the host and one connected peer over a stream socket. Listen, Accept,
 * then SendRecord and ReceiveFrame is the order of use; without a connection the last two report
 * failure or CLOSED. Received bytes pass through m_reader, which keeps partial records between
 * calls.
 */
#include "host_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace snahost {

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

HOST_LINK::~HOST_LINK() {
  Close();
  if (m_listen >= 0) {
    close(m_listen);
    // Closing a Unix socket leaves its path in the file system, so it is removed here.
    if (m_address.bUnix) unlink(m_address.strPath.c_str());
  }
}

bool HOST_LINK::Listen(const snalink::LINK_ADDRESS& address, std::string& error) {
  m_address = address;
  m_listen = snalink::ListenStream(address);
  if (m_listen < 0) {
    error = std::string("cannot listen: ") + strerror(errno);
    return false;
  }
  return true;
}

bool HOST_LINK::Accept(int nTimeoutMs) {
  pollfd p{m_listen, POLLIN, 0};
  int r;
  do {
    r = poll(&p, 1, nTimeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) return false;
  m_fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
  // Bytes left from an earlier connection must not run into the new stream.
  m_reader = snalink::RECORD_READER{};
  return m_fd >= 0;
}

bool HOST_LINK::SendRecord(uint8_t kind, const std::vector<uint8_t>& payload) {
  if (m_fd < 0) return false;
  std::vector<uint8_t> out;
  if (!snalink::EncodeRecord(kind, payload.data(), payload.size(), out)) return false;
  size_t done = 0;
  while (done < out.size()) {
    // MSG_NOSIGNAL turns a lost peer into an error return instead of a SIGPIPE that would end the
    // process. send may take only part, hence the loop.
    ssize_t n = send(m_fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

LINK_EVENT HOST_LINK::ReceiveFrame(std::vector<uint8_t>& frame, int nTimeoutMs) {
  if (m_fd < 0) return LINK_EVENT::CLOSED;
  // One deadline for the whole call, so dropped records and interrupted waits do not extend it.
  int64_t deadline = NowMs() + nTimeoutMs;
  for (;;) {
    snalink::LINK_RECORD record;
    // Buffered records come first, since one recv can bring several.
    while (m_reader.Next(record)) {
      if (record.kind == snalink::RECORD_FRAME) {
        frame = std::move(record.payload);
        return LINK_EVENT::FRAME;
      }
    }
    if (m_reader.Broken()) return LINK_EVENT::BROKEN;
    int64_t left = deadline - NowMs();
    if (left <= 0) return LINK_EVENT::TIMEOUT;
    pollfd p{m_fd, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) return LINK_EVENT::TIMEOUT;
    uint8_t buf[4096];
    ssize_t n = recv(m_fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return LINK_EVENT::CLOSED;
    m_reader.Feed(buf, static_cast<size_t>(n));
  }
}

void HOST_LINK::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

}  // namespace snahost
