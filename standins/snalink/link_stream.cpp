/*
 * Turns address texts into stream sockets, and a byte stream into records and back. A connecting
 * side parses its address, connects, feeds each received piece to a RECORD_READER and calls Next
 * until it returns false. EncodeRecord produces the matching bytes for the other direction.
 */
#include "link_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace snalink {

bool EncodeRecord(uint8_t kind, const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
  if (length > LINK_RECORD_MAX_PAYLOAD) return false;
  out.push_back(kind);
  // High byte first: a payload of 2057 bytes, 0x0809, gives 0x08 and then 0x09.
  out.push_back(static_cast<uint8_t>(length >> 8));
  out.push_back(static_cast<uint8_t>(length));
  if (length) out.insert(out.end(), data, data + length);
  return true;
}

void RECORD_READER::Feed(const uint8_t* data, size_t length) {
  if (m_bBroken || length == 0) return;
  // Once everything has been consumed the buffer can be emptied without moving any bytes.
  if (m_nStart > 0 && m_nStart == m_buffer.size()) {
    m_buffer.clear();
    m_nStart = 0;
  }
  m_buffer.insert(m_buffer.end(), data, data + length);
}

bool RECORD_READER::Next(LINK_RECORD& record) {
  if (m_bBroken) return false;
  size_t avail = m_buffer.size() - m_nStart;
  if (avail < LINK_RECORD_HEADER) return false;
  const uint8_t* p = m_buffer.data() + m_nStart;
  size_t length = (static_cast<size_t>(p[1]) << 8) | p[2];
  // Two length bytes can state up to 65535, far past the limit. The check comes before the wait
  // for the payload, so a bad length is noticed from the header alone.
  if (length > LINK_RECORD_MAX_PAYLOAD) {
    m_bBroken = true;
    return false;
  }
  // Nothing is consumed until the whole payload is there, so a later call starts again at the same
  // header.
  if (avail < LINK_RECORD_HEADER + length) return false;
  record.kind = p[0];
  record.payload.assign(p + LINK_RECORD_HEADER, p + LINK_RECORD_HEADER + length);
  m_nStart += LINK_RECORD_HEADER + length;
  // Consumed bytes are cut off only past 64 KiB, so the rest is not moved for each small record.
  if (m_nStart > 65536) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_nStart));
    m_nStart = 0;
  }
  return true;
}

bool ParseAddress(const std::string& text, LINK_ADDRESS& address, std::string& error) {
  if (text.rfind("unix:", 0) == 0) {
    address.bUnix = true;
    address.strPath = text.substr(5);
    if (address.strPath.empty()) {
      error = "empty socket path";
      return false;
    }
    // sun_path must also hold the terminating zero, so a path as long as the array is refused.
    // FillSockaddr relies on this when it copies the size plus one byte.
    if (address.strPath.size() >= sizeof(sockaddr_un::sun_path)) {
      error = "socket path too long";
      return false;
    }
    return true;
  }
  if (text.rfind("tcp:", 0) == 0) {
    std::string rest = text.substr(4);
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos || rest.substr(0, colon) != "127.0.0.1") {
      error = "a TCP address must be tcp:127.0.0.1:PORT";
      return false;
    }
    std::string port = rest.substr(colon + 1);
    char* end = nullptr;
    // strtoul reports overflow through errno but does not clear it on success.
    errno = 0;
    unsigned long value = port.empty() ? 0 : strtoul(port.c_str(), &end, 10);
    if (port.empty() || errno || *end || value == 0 || value > 65535) {
      error = "bad TCP port";
      return false;
    }
    address.bUnix = false;
    address.wPort = static_cast<uint16_t>(value);
    return true;
  }
  error = "address must start with unix: or tcp:";
  return false;
}

namespace {

socklen_t FillSockaddr(const LINK_ADDRESS& address, sockaddr_storage& storage) {
  memset(&storage, 0, sizeof storage);
  if (address.bUnix) {
    auto* un = reinterpret_cast<sockaddr_un*>(&storage);
    un->sun_family = AF_UNIX;
    memcpy(un->sun_path, address.strPath.c_str(), address.strPath.size() + 1);
    return sizeof(sockaddr_un);
  }
  auto* in = reinterpret_cast<sockaddr_in*>(&storage);
  in->sin_family = AF_INET;
  in->sin_port = htons(address.wPort);
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sizeof(sockaddr_in);
}

}  // namespace

int ConnectStream(const LINK_ADDRESS& address) {
  sockaddr_storage storage;
  socklen_t len = FillSockaddr(address, storage);
  int fd = socket(address.bUnix ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&storage), len) != 0) {
    // close may overwrite errno, and the caller is to see the error from connect.
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  // Set only after connect, which therefore blocks until it succeeds or fails.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

int ListenStream(const LINK_ADDRESS& address) {
  // A Unix socket is bound under a temporary name and renamed once it listens, so a peer
  // that sees the path never finds it refusing connections.
  LINK_ADDRESS bound = address;
  if (address.bUnix) {
    bound.strPath += ".listening";
    // The suffix adds ten characters, so a path that passed ParseAddress can still be too long
    // here and has to be measured again.
    if (bound.strPath.size() >= sizeof(sockaddr_un::sun_path)) {
      errno = ENAMETOOLONG;
      return -1;
    }
  }
  sockaddr_storage storage;
  socklen_t len = FillSockaddr(bound, storage);
  int fd = socket(address.bUnix ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (address.bUnix) {
    // bind fails on a name that already exists, so a leftover temporary name goes first; the final
    // path is replaced by the rename.
    unlink(bound.strPath.c_str());
  } else {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&storage), len) != 0 || listen(fd, 1) != 0 ||
      (address.bUnix && rename(bound.strPath.c_str(), address.strPath.c_str()) != 0)) {
    int saved = errno;
    close(fd);
    if (address.bUnix) unlink(bound.strPath.c_str());
    errno = saved;
    return -1;
  }
  return fd;
}

}  // namespace snalink
