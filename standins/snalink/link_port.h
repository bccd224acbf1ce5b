// One open link: the stream to the SNA host, the frames received from it, and the link and
// host-session state that the status entry reports.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "link_records.h"
#include "link_settings.h"
#include "link_stream.h"
#include "plat/wintypes.h"

namespace snalink {

typedef WORD(WINAPI* LINK_CALLBACK)(DWORD dwUnused, WORD wEvent, WORD wLength, char* pszText);

class LINK_PORT {
 public:
  LINK_PORT(const LINK_SETTINGS& settings, const LINK_ADDRESS& address, LINK_CALLBACK callback);
  ~LINK_PORT();
  LINK_PORT(const LINK_PORT&) = delete;
  LINK_PORT& operator=(const LINK_PORT&) = delete;

  // Connects, waiting up to the settings' time-out; false leaves the link down (the status
  // polls try again).
  bool Connect(DWORD dwTimeout);
  void FillStatus(LINK_STATUS& status);
  void Reset();
  WORD Receive(BYTE* pIoBuffer);
  WORD Send(const BYTE* pIoBuffer);
  bool LinkUp() const { return m_fd >= 0; }
  void SetLuOpen(DWORD dwSlot, bool bOpen);
  void FillDump(LINK_DUMP_BLOCK& block);

 private:
  void Pump();
  void Drop(const char* why);
  void Flush();
  void HandleRecord(const LINK_RECORD& record);
  void Tell(const std::string& text);

  LINK_SETTINGS m_settings;
  LINK_ADDRESS m_address;
  LINK_CALLBACK m_callback;
  int m_fd = -1;
  RECORD_READER m_reader;
  std::vector<uint8_t> m_out;
  std::deque<std::vector<uint8_t>> m_received;
  bool m_bHostSession = false;
  bool m_bBusy = false;
  bool m_bLinkError = false;
  int8_t m_cMapFlags = 0;
  uint8_t m_aMap[LINK_SLOTS];
  DWORD m_dwLastAttempt = 0;
  bool m_bNeedReset = false;  // dropped: no new connection before the engine's reset
  LINK_DUMP_DATA m_dump = {};
  uint8_t m_aLastFrame[LINK_MAX_FRAME] = {};
};

}  // namespace snalink
