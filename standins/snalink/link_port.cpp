/*
 * Runs one link that moves only when the engine calls in; no thread works in the background.
 * Status polls, sends on a live link and receives with an empty queue call Pump, which reconnects,
 * flushes pending output and cuts incoming bytes into records that update the state or join the
 * frame queue. After a drop the link stays down until Reset, and only then does Pump try to
 * connect again. Link errors and address map flags are held until a status poll hands them over.
 */
#include "link_port.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "plat/timefn.h"

namespace snalink {

namespace {

// Frames read ahead of the engine; past this the driver stops reading and the stream
// holds the host back.
constexpr size_t MAX_RECEIVED_FRAMES = 64;
constexpr DWORD RECONNECT_INTERVAL_MS = 200;

}  // namespace

LINK_PORT::LINK_PORT(const LINK_SETTINGS& settings, const LINK_ADDRESS& address, LINK_CALLBACK callback)
    : m_settings(settings), m_address(address), m_callback(callback) {
  memset(m_aMap, 0xFF, sizeof m_aMap);
  memcpy(m_dump.szTag, "SNALINK", 8);
}

LINK_PORT::~LINK_PORT() {
  if (m_fd >= 0) close(m_fd);
}

bool LINK_PORT::Connect(DWORD dwTimeout) {
  DWORD start = GetTickCount();
  for (;;) {
    m_dwLastAttempt = GetTickCount();
    int fd = ConnectStream(m_address);
    if (fd >= 0) {
      m_fd = fd;
      // A fresh reader, since a half-read record or a broken state from the old stream must not
      // carry over into the new one.
      m_reader = RECORD_READER{};
      m_out.clear();
      Tell("SNA link up: " + (m_address.bUnix ? m_address.strPath : "tcp " + std::to_string(m_address.wPort)));
      return true;
    }
    // Unsigned subtraction stays right when the tick count wraps. A time-out of 0, as Pump passes,
    // gives one attempt without a sleep.
    if (GetTickCount() - start >= dwTimeout) return false;
    Sleep(20);
  }
}

void LINK_PORT::Tell(const std::string& text) {
  if (!m_callback) return;
  char line[81];
  size_t n = text.size() < 80 ? text.size() : 80;
  memcpy(line, text.data(), n);
  line[n] = 0;
  m_callback(0, 3, static_cast<WORD>(n), line);
}

// Frames already received stay queued, so the engine can still read them while the link is down;
// Reset is what discards them.
void LINK_PORT::Drop(const char* why) {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
  m_bHostSession = false;
  m_bBusy = false;
  m_out.clear();
  m_bNeedReset = true;
  m_dump.dwDrops++;
  Tell(std::string("SNA link down: ") + why);
}

void LINK_PORT::Flush() {
  while (m_fd >= 0 && !m_out.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that could end
    // the process.
    ssize_t n = send(m_fd, m_out.data(), m_out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      m_out.erase(m_out.begin(), m_out.begin() + n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    Drop("host gone");
  }
}

void LINK_PORT::HandleRecord(const LINK_RECORD& record) {
  const auto& p = record.payload;
  switch (record.kind) {
    case RECORD_FRAME:
      if (p.empty()) {
        m_bLinkError = true;
        return;
      }
      m_received.push_back(p);
      return;
    case RECORD_HOST_SESSION:
      if (p.size() != 1) break;
      m_bHostSession = p[0] != 0;
      return;
    case RECORD_FLOW:
      if (p.size() != 1) break;
      m_bBusy = p[0] != 0;
      return;
    case RECORD_ADDRESS_MAP:
      // The flags are signed and 0 means no map in the status, so 0 and bytes from 0x80 up are
      // refused: 0x80 would read as -128.
      if (p.size() != LINK_ADDRESS_MAP_PAYLOAD || static_cast<int8_t>(p[0]) <= 0) break;
      m_cMapFlags = static_cast<int8_t>(p[0]);
      memcpy(m_aMap, p.data() + 1, LINK_SLOTS);
      return;
    default:
      break;
  }
  m_bLinkError = true;
}

void LINK_PORT::Pump() {
  if (m_fd < 0) {
    if (!m_bNeedReset && GetTickCount() - m_dwLastAttempt >= RECONNECT_INTERVAL_MS) Connect(0);
    if (m_fd < 0) return;
  }
  Flush();
  while (m_fd >= 0 && m_received.size() < MAX_RECEIVED_FRAMES) {
    LINK_RECORD record;
    if (m_reader.Next(record)) {
      HandleRecord(record);
      continue;
    }
    if (m_reader.Broken()) {
      m_bLinkError = true;
      Drop("bad record from the host");
      return;
    }
    uint8_t buf[4096];
    ssize_t n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      m_reader.Feed(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 && m_reader.Pending()) m_bLinkError = true;
    Drop(n == 0 ? "host closed the link" : "host gone");
  }
}

void LINK_PORT::FillStatus(LINK_STATUS& status) {
  Pump();
  memset(&status, 0, sizeof status);
  status.ucLinkUp = m_fd >= 0 ? 1 : 0;
  status.ucHostSessionUp = m_fd >= 0 && m_bHostSession ? 1 : 0;
  status.ucFrameWaiting = m_received.empty() ? 0 : 1;
  status.ucLinkError = m_bLinkError ? 1 : 0;
  // Reported once: the error here and the map flags below are cleared after copying, so a second
  // poll without news shows neither. The map bytes themselves are kept.
  m_bLinkError = false;
  status.cMapFlags = m_cMapFlags;
  memcpy(status.aucMap, m_aMap, sizeof status.aucMap);
  m_cMapFlags = 0;
  m_dump.ucLinkUp = status.ucLinkUp;
  m_dump.ucHostSessionUp = status.ucHostSessionUp;
  m_dump.ucBusy = m_bBusy ? 1 : 0;
}

void LINK_PORT::Reset() {
  Drop("reset");
  // Must follow Drop, which sets this flag when it closes a live link; in the other order Pump
  // would not reconnect.
  m_bNeedReset = false;
  m_received.clear();
  m_bLinkError = false;
  m_cMapFlags = 0;
}

WORD LINK_PORT::Receive(BYTE* pIoBuffer) {
  if (m_received.empty()) Pump();
  if (m_received.empty()) return RECEIVE_NONE;
  const std::vector<uint8_t>& frame = m_received.front();
  // The length field counts 2 more than the frame, so 2057 bytes are announced as 2059.
  WORD field = static_cast<WORD>(frame.size() + 2);
  memcpy(pIoBuffer + IO_LENGTH_OFFSET, &field, sizeof field);
  memcpy(pIoBuffer + IO_FRAME_OFFSET, frame.data(), frame.size());
  memcpy(m_aLastFrame, frame.data(), frame.size());
  m_dump.dwLastFrameLength = static_cast<DWORD>(frame.size());
  m_dump.dwFramesReceived++;
  m_received.pop_front();
  return 0;
}

WORD LINK_PORT::Send(const BYTE* pIoBuffer) {
  WORD field = 0;
  memcpy(&field, pIoBuffer + IO_LENGTH_OFFSET, sizeof field);
  if (field <= 2 || field - 2u > LINK_MAX_FRAME) return SEND_BAD_FRAME;
  if (m_fd < 0) return SEND_LINK_DOWN;
  Pump();
  if (m_fd < 0) return SEND_LINK_DOWN;
  // Unsent bytes count as busy too, so at most one frame waits in m_out, and a partly sent record
  // is finished before another is added.
  if (m_bBusy || !m_out.empty()) {
    m_dump.dwBusyAnswers++;
    return SEND_BUSY;
  }
  size_t length = field - 2u;
  EncodeRecord(RECORD_FRAME, pIoBuffer + IO_FRAME_OFFSET, length, m_out);
  memcpy(m_aLastFrame, pIoBuffer + IO_FRAME_OFFSET, length);
  m_dump.dwLastFrameLength = static_cast<DWORD>(length);
  m_dump.dwFramesSent++;
  Flush();
  return m_fd >= 0 ? 0 : SEND_LINK_DOWN;
}

void LINK_PORT::SetLuOpen(DWORD dwSlot, bool bOpen) {
  if (dwSlot >= LINK_SLOTS) return;
  // Slot 10, for example, is bit 2 of byte 1, mask 0x04.
  BYTE bit = static_cast<BYTE>(1u << (dwSlot % 8));
  if (bOpen) {
    m_dump.aucLuOpen[dwSlot / 8] |= bit;
  } else {
    m_dump.aucLuOpen[dwSlot / 8] &= static_cast<BYTE>(~bit);
  }
}

void LINK_PORT::FillDump(LINK_DUMP_BLOCK& block) {
  memset(&block, 0, sizeof block);
  block.wLevels = 1;
  block.wDataLength = sizeof m_dump;
  // The block points into this port, so its pointers end with the port and what they show changes
  // with later traffic.
  block.pData = &m_dump;
  block.dwBufferLength = m_dump.dwLastFrameLength;
  block.pBuffer = m_aLastFrame;
}

}  // namespace snalink
