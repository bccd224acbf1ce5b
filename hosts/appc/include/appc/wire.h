// The framing between the CPI-C library (tqcpic.dll) and its partner program (appc_host) over
// a local stream socket. Every frame is an 8-byte header and a body:
//
//   byte 0    frame type (FRAME_*)
//   byte 1    flags (per type, below)
//   bytes 2-3 zero
//   bytes 4-7 body length, big-endian, at most kMaxFrameBody
//
// A conversation opens with FRAME_ALLOCATE from the library (body: the set-up calls made for
// it, one a line; flags: kAllocMapped for a mapped conversation)
// and FRAME_ALLOC_REPLY from the partner (body: a 4-byte big-endian return code, 0 accepts).
// From then on either side sends records and control frames; a record is one logical record
// (for a basic conversation its 2-byte length prefix included). The side that allocated has
// the turn first; FRAME_TURN, FRAME_CONFIRM_TURN hand it over. The conversation ends with
// FRAME_DEALLOCATE (flags kDeallocAbend for an abnormal end) or when a side hangs up.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace appcwire {

enum FrameType : uint8_t {
  FRAME_ALLOCATE = 1,
  FRAME_ALLOC_REPLY = 2,
  FRAME_RECORD = 3,
  FRAME_TURN = 4,             // status "send": the receiver now has the turn
  FRAME_CONFIRM = 5,          // asks for confirmation
  FRAME_CONFIRM_TURN = 6,     // asks for confirmation and hands over the turn
  FRAME_CONFIRM_DEALLOC = 7,  // asks for confirmation, then the conversation ends
  FRAME_CONFIRMED = 8,        // the answer to any of the three
  FRAME_REQUEST_TO_SEND = 9,
  FRAME_DEALLOCATE = 10,
};

constexpr uint8_t kAllocMapped = 0x01;
constexpr uint8_t kDeallocAbend = 0x01;

constexpr uint32_t kMaxFrameBody = 65536;
constexpr size_t kMaxRecord = 32767;  // the longest logical record (its length prefix included)

struct FRAME_HEADER {
  uint8_t bType;
  uint8_t bFlags;
  uint8_t abReserved[2];
  uint8_t abLength[4];
};
static_assert(sizeof(FRAME_HEADER) == 8);

inline const char* FrameName(uint8_t type, uint8_t flags) {
  switch (type) {
    case FRAME_ALLOCATE: return "allocate";
    case FRAME_ALLOC_REPLY: return "allocate-reply";
    case FRAME_RECORD: return "record";
    case FRAME_TURN: return "turn";
    case FRAME_CONFIRM: return "confirm";
    case FRAME_CONFIRM_TURN: return "confirm-send";
    case FRAME_CONFIRM_DEALLOC: return "confirm-deallocate";
    case FRAME_CONFIRMED: return "confirmed";
    case FRAME_REQUEST_TO_SEND: return "rts";
    case FRAME_DEALLOCATE: return (flags & kDeallocAbend) ? "deallocate abend" : "deallocate normal";
    default: return "unknown";
  }
}

// Bytes as a log value: "text" when every byte is printable ASCII other than '"' and '\',
// else X'hex'.
inline std::string FormatBytes(const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  bool text = true;
  for (size_t i = 0; i < length; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E || p[i] == '"' || p[i] == '\\') text = false;
  std::string out;
  if (text) {
    out = "\"";
    out.append(reinterpret_cast<const char*>(p), length);
    return out + "\"";
  }
  static const char kHex[] = "0123456789ABCDEF";
  out = "X'";
  for (size_t i = 0; i < length; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 15];
  }
  return out + "'";
}

inline uint32_t GetBig32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline void PutBig32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// ---- socket I/O with time limits ----------------------------------------------------------

enum IoResult { IO_OK, IO_CLOSED, IO_TIMEOUT, IO_ERROR };

inline int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until fd is ready for events; timeoutMs < 0 waits without limit.
inline IoResult WaitReady(int fd, short events, int64_t deadline) {
  for (;;) {
    int wait = -1;
    if (deadline >= 0) {
      int64_t left = deadline - NowMs();
      if (left <= 0) return IO_TIMEOUT;
      wait = left > 0x7FFFFFFF ? 0x7FFFFFFF : int(left);
    }
    pollfd p{fd, events, 0};
    int n = poll(&p, 1, wait);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return IO_ERROR;
    if (n > 0) return IO_OK;
  }
}

inline int64_t DeadlineAfter(int timeoutMs) { return timeoutMs < 0 ? -1 : NowMs() + timeoutMs; }

inline IoResult ReadExact(int fd, void* buffer, size_t length, int64_t deadline) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    IoResult ready = WaitReady(fd, POLLIN, deadline);
    if (ready != IO_OK) return ready;
    ssize_t n = recv(fd, p, length, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return errno == ECONNRESET ? IO_CLOSED : IO_ERROR;
    if (n == 0) return IO_CLOSED;
    p += n;
    length -= size_t(n);
  }
  return IO_OK;
}

inline IoResult WriteAll(int fd, const void* data, size_t length, int64_t deadline) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    IoResult ready = WaitReady(fd, POLLOUT, deadline);
    if (ready != IO_OK) return ready;
    ssize_t n = send(fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return (errno == EPIPE || errno == ECONNRESET) ? IO_CLOSED : IO_ERROR;
    p += n;
    length -= size_t(n);
  }
  return IO_OK;
}

inline IoResult WriteFrame(int fd, uint8_t type, uint8_t flags, const void* body, size_t length, int timeoutMs) {
  if (length > kMaxFrameBody) return IO_ERROR;
  std::vector<uint8_t> frame(sizeof(FRAME_HEADER) + length);
  frame[0] = type;
  frame[1] = flags;
  PutBig32(&frame[4], uint32_t(length));
  if (length) memcpy(&frame[sizeof(FRAME_HEADER)], body, length);
  return WriteAll(fd, frame.data(), frame.size(), DeadlineAfter(timeoutMs));
}

// Reads one frame. A body longer than kMaxFrameBody or nonzero reserved bytes answer
// IO_ERROR (the stream cannot be trusted after that).
inline IoResult ReadFrame(int fd, FRAME_HEADER& header, std::vector<uint8_t>& body, int timeoutMs) {
  int64_t deadline = DeadlineAfter(timeoutMs);
  IoResult r = ReadExact(fd, &header, sizeof header, deadline);
  if (r != IO_OK) return r;
  uint32_t length = GetBig32(header.abLength);
  if (length > kMaxFrameBody || header.abReserved[0] || header.abReserved[1]) return IO_ERROR;
  body.resize(length);
  return length ? ReadExact(fd, body.data(), length, deadline) : IO_OK;
}

// The address of a Unix socket path. A path longer than sun_path is reached through a
// descriptor of its folder (dirFd, to be closed by the caller after bind or connect).
inline bool UnixAddress(const std::string& path, sockaddr_un& address, int& dirFd) {
  dirFd = -1;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::string name = path;
  if (name.size() >= sizeof address.sun_path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    dirFd = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return false;
    name = "/proc/self/fd/" + std::to_string(dirFd) + path.substr(slash);
    if (name.size() >= sizeof address.sun_path) {
      close(dirFd);
      dirFd = -1;
      return false;
    }
  }
  memcpy(address.sun_path, name.c_str(), name.size());
  return true;
}

}  // namespace appcwire
