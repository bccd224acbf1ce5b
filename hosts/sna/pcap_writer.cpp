/*
 * Writes frames to a pcap file, each wrapped in a made-up token ring and LLC header so that a
 * dissector recognises SNA. Open writes the file header, Write appends one record per frame, and
 * Close may be called repeatedly. Without an open file Write does nothing.
 */
#include "pcap_writer.h"

#include <chrono>

namespace snahost {

namespace {

// Lowest byte first whatever the machine: the magic goes out as D4 C3 B2 A1, from which readers
// learn the byte order.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

constexpr uint32_t PCAP_MAGIC = 0xA1B2C3D4;
constexpr uint32_t LINKTYPE_IEEE802_5 = 6;
constexpr uint8_t HOST_MAC[6] = {0x40, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr uint8_t STATION_MAC[6] = {0x40, 0x00, 0x00, 0x00, 0x00, 0x02};
constexpr uint8_t SAP_SNA_PATH_CONTROL = 0x04;
constexpr uint8_t LLC_UI = 0x03;

}  // namespace

PCAP_WRITER::~PCAP_WRITER() { Close(); }

bool PCAP_WRITER::Open(const std::string& path) {
  Close();
  m_file = fopen(path.c_str(), "wb");
  if (!m_file) return false;
  std::vector<uint8_t> h;
  Put32(h, PCAP_MAGIC);
  // Format version 2.4.
  Put16(h, 2);
  Put16(h, 4);
  Put32(h, 0);
  Put32(h, 0);
  Put32(h, 65535);
  Put32(h, LINKTYPE_IEEE802_5);
  fwrite(h.data(), 1, h.size(), m_file);
  return true;
}

void PCAP_WRITER::Write(const std::vector<uint8_t>& frame, bool fromHost) {
  if (!m_file) return;
  std::vector<uint8_t> packet = {0x10, 0x40};  // access control, frame control: an LLC frame
  const uint8_t* dst = fromHost ? STATION_MAC : HOST_MAC;
  const uint8_t* src = fromHost ? HOST_MAC : STATION_MAC;
  packet.insert(packet.end(), dst, dst + 6);
  packet.insert(packet.end(), src, src + 6);
  // Destination SAP, then source SAP; both ends use the same one.
  packet.push_back(SAP_SNA_PATH_CONTROL);
  packet.push_back(SAP_SNA_PATH_CONTROL);
  packet.push_back(LLC_UI);
  packet.insert(packet.end(), frame.begin(), frame.end());
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  std::vector<uint8_t> rec;
  Put32(rec, static_cast<uint32_t>(us / 1000000));
  Put32(rec, static_cast<uint32_t>(us % 1000000));
  // Captured and original length are equal because nothing is cut. Both include the 17 bytes put
  // in front, so a 9-byte frame gives 26.
  Put32(rec, static_cast<uint32_t>(packet.size()));
  Put32(rec, static_cast<uint32_t>(packet.size()));
  rec.insert(rec.end(), packet.begin(), packet.end());
  fwrite(rec.data(), 1, rec.size(), m_file);
  // Keeps the capture readable up to the last frame even if the process dies.
  fflush(m_file);
}

void PCAP_WRITER::Close() {
  if (m_file) fclose(m_file);
  m_file = nullptr;
}

}  // namespace snahost
