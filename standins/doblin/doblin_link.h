// One connection to a network print server: whole datastream messages (each begins with its
// 32-bit big-endian total length) are read by a thread of the link and queued; the receive
// semaphore is released whenever a message is waiting. A server that leaves a request
// unanswered for the reply time-out, or sends a message that cannot be one, ends the link.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plat/win32.h"

namespace doblin {

// Results of the entry points besides 0.
enum : int {
  kErrNotStarted = 1,
  kErrUnknownSystem = 2,
  kErrBadSelector = 3,
  kErrNoServer = 4,
  kErrConnectFailed = 5,
  kErrBadConnection = 6,
  kErrBadArgument = 7,
  kErrLinkLost = 8,
  kErrReplyTimeout = 9,
  kErrBadMessage = 10,
  kErrNoSystem = 11,
};

constexpr DWORD kMaxMessage = 16 * 1024 * 1024;  // a longer length cannot be a message
constexpr DWORD kMinMessage = 20;                // its header at least

class LINK {
 public:
  LINK(HANDLE semaphore, DWORD replyTimeoutMs) : m_hSemaphore(semaphore), m_dwReplyTimeout(replyTimeoutMs) {}
  ~LINK();
  LINK(const LINK&) = delete;
  LINK& operator=(const LINK&) = delete;

  // "ADDRESS:PORT" (IPv4); 0 or kErrConnectFailed.
  int Open(const std::string& server, DWORD timeoutMs);
  int Send(const BYTE* message, DWORD length);
  // Whole waiting messages that fit, or the next part of one that does not; never the start
  // of a message behind a part of another.
  int Receive(BYTE* buffer, DWORD capacity, DWORD* received);
  // 0 while the link is usable or something is waiting; the link's end otherwise.
  int Status(bool* ready);
  void Close();

 private:
  void ReaderLoop();
  void Ended(int why);  // under the lock
  void Signal();

  int m_fd = -1;
  HANDLE m_hSemaphore;
  DWORD m_dwReplyTimeout;
  std::thread m_Reader;
  std::atomic<bool> m_bStop{false};
  std::mutex m_Lock;
  std::deque<std::vector<BYTE>> m_Messages;
  size_t m_uFrontOffset = 0;  // bytes of the first message already received
  int m_nEnd = 0;             // why the link ended
  bool m_bAwaiting = false;   // a request is unanswered
  ULONGLONG m_ullLastActivity = 0;
};

}  // namespace doblin
