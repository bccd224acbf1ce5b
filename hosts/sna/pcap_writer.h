// Frames in a capture file that tshark dissects as SNA: token ring frames (link type 6)
// carrying LLC with the SNA path control SAP 0x04.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace snahost {

class PCAP_WRITER {
 public:
  ~PCAP_WRITER();
  bool Open(const std::string& path);
  // fromHost: the frame goes from the host to the link station (else the other way).
  void Write(const std::vector<uint8_t>& frame, bool fromHost);
  void Close();

 private:
  FILE* m_file = nullptr;
};

}  // namespace snahost
