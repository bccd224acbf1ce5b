// mirrant.dll over POSIX sockets: a handle is a non-blocking stream socket.
#include "mirrant.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

#include "plat/module.h"

namespace {

// Set only by failing calls and kept per thread; a later success does not reset it.
thread_local int tLastError = MR_OK;
std::mutex gLock;
// Handles are the socket descriptors themselves. This set keeps calls away from descriptors that
// MR_Connect did not create.
std::set<int> gHandles;

int Failed(int error) {
  tLastError = error;
  return -1;
}

// Folds errno values into the library's own; a connection still being made counts as
// MR_WOULD_BLOCK, like an empty or full buffer.
int FromErrno(int e) {
  switch (e) {
    case EAGAIN:
    case EINPROGRESS:
    case EALREADY:
      return MR_WOULD_BLOCK;
    case ECONNREFUSED: return MR_REFUSED;
    case ENETUNREACH:
    case ENETDOWN: return MR_NET_UNREACHABLE;
    case EHOSTUNREACH:
    case EHOSTDOWN: return MR_HOST_UNREACHABLE;
    case ETIMEDOUT: return MR_TIMED_OUT;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED: return MR_RESET;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return MR_NO_SOCKET;
    default: return MR_FAILED;
  }
}

bool Known(int handle) {
  std::lock_guard<std::mutex> guard(gLock);
  return gHandles.count(handle) != 0;
}

}  // namespace

EXTERN_C DLLEXPORT int CDECL MR_Startup(void) { return 0; }

EXTERN_C DLLEXPORT int CDECL MR_Cleanup(void) {
  std::lock_guard<std::mutex> guard(gLock);
  for (int fd : gHandles) ::close(fd);
  gHandles.clear();
  return 0;
}

EXTERN_C DLLEXPORT int CDECL MR_Connect(const char* host, WORD port) {
  if (!host || !*host) return Failed(MR_NO_HOST);
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return Failed(MR_NO_HOST);
  // Only the first IPv4 address found is tried. It is copied out because the list is freed next.
  sockaddr_in address = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  address.sin_port = htons(port);

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return Failed(FromErrno(errno));
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // EINPROGRESS is the usual answer of a non-blocking connect. The handle is returned at once, and
  // MR_Connected tells how the attempt ended.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    // Taken before the close, which may change errno.
    int error = FromErrno(errno);
    ::close(fd);
    return Failed(error);
  }
  std::lock_guard<std::mutex> guard(gLock);
  gHandles.insert(fd);
  return fd;
}

EXTERN_C DLLEXPORT int CDECL MR_Connected(int handle) {
  if (!Known(handle)) return Failed(MR_BAD_HANDLE);
  pollfd p = {handle, POLLOUT, 0};
  int n = ::poll(&p, 1, 0);
  if (n < 0) return Failed(FromErrno(errno));
  if (n == 0) return 0;
  // A socket becomes writable when the connect fails as well as when it succeeds; SO_ERROR tells
  // the two apart.
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Failed(FromErrno(errno));
  if (error != 0) return Failed(FromErrno(error));
  return 1;
}

EXTERN_C DLLEXPORT int CDECL MR_Send(int handle, const void* data, int length) {
  if (!Known(handle)) return Failed(MR_BAD_HANDLE);
  if (length <= 0) return 0;
  // MSG_NOSIGNAL turns a broken connection into EPIPE, reported as MR_RESET, instead of a SIGPIPE
  // that could end the process. Fewer bytes than asked may be taken, and the caller sends the
  // rest.
  ssize_t n = ::send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0) return Failed(FromErrno(errno));
  return static_cast<int>(n);
}

EXTERN_C DLLEXPORT int CDECL MR_Recv(int handle, void* buffer, int size) {
  if (!Known(handle)) return Failed(MR_BAD_HANDLE);
  // A result of 0 would read as the peer's end, so an empty buffer is an error.
  if (size <= 0) return Failed(MR_FAILED);
  ssize_t n = ::recv(handle, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
  if (n < 0) return Failed(FromErrno(errno));
  return static_cast<int>(n);
}

EXTERN_C DLLEXPORT int CDECL MR_Wait(int handle, int bits, int milliseconds) {
  if (!Known(handle)) return Failed(MR_BAD_HANDLE);
  pollfd p = {handle, 0, 0};
  if (bits & MR_READABLE) p.events |= POLLIN;
  if (bits & MR_WRITABLE) p.events |= POLLOUT;
  // A negative time would make poll wait without end, so it becomes 0.
  int n = ::poll(&p, 1, milliseconds < 0 ? 0 : milliseconds);
  if (n < 0) return errno == EINTR ? 0 : Failed(FromErrno(errno));
  int ready = 0;
  // A hang-up counts as readable, so that the caller goes on to MR_Recv and finds the end. poll
  // reports hang-ups and errors unasked, so the result can hold bits that were not in the request.
  if (p.revents & (POLLIN | POLLHUP)) ready |= MR_READABLE;
  if (p.revents & POLLOUT) ready |= MR_WRITABLE;
  if (p.revents & (POLLERR | POLLNVAL)) ready |= MR_BROKEN;
  return ready;
}

EXTERN_C DLLEXPORT int CDECL MR_Close(int handle) {
  {
    std::lock_guard<std::mutex> guard(gLock);
    // The handle leaves the set before the descriptor is closed. In the other order, another
    // thread's MR_Connect could get the same number and have its new entry erased. A second close
    // of a handle gives MR_BAD_HANDLE.
    if (!gHandles.erase(handle)) return Failed(MR_BAD_HANDLE);
  }
  ::close(handle);
  return 0;
}

EXTERN_C DLLEXPORT int CDECL MR_LastError(void) { return tLastError; }

EXTERN_C DLLEXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
