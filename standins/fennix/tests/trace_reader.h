// Reads a link trace file back: its section texts, every packet with its direction and the
// SNA frame inside it, and the count of frames left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fennixtest {

struct PACKET {
  uint32_t dwFlags = 0;        // epb_flags: 1 inbound, 2 outbound
  std::vector<uint8_t> frame;  // the SNA frame, without the token ring and LLC header
};

struct TRACE {
  std::string strApplication, strComment, strInterface, strStatsComment;
  std::vector<PACKET> packets;
  uint64_t qwDropped = 0;
  bool bStatistics = false;
};

// False, with the reason, when the file is not a well-formed trace.
bool ReadTrace(const std::vector<uint8_t>& file, TRACE& trace, std::string& error);

// The frames of a classic capture file (the SNA host's), each with its direction.
struct HOST_FRAME {
  bool bFromHost = false;
  std::vector<uint8_t> frame;
};
bool ReadHostCapture(const std::vector<uint8_t>& file, std::vector<HOST_FRAME>& frames, std::string& error);

}  // namespace fennixtest
