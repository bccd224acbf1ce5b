/*
 * Builds the blocks of a capture as byte vectors in memory and leaves writing them to the caller.
 * Each block function fills a body with its fixed fields, appends any options and passes it to
 * Block, which adds the framing. Numbers are put out low byte first whatever the host's order, and
 * bodies are kept to multiples of four bytes. LlcFrame makes the data meant for PacketBlock. In a
 * file the section header comes first, and the interface before the packets that refer to it as
 * interface 0.
 */
#include "pcapng.h"

namespace fennix {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Pads by the size of the whole vector, which is right only because everything before the last
// item is already aligned: 21 bytes become 24, and 24 stay.
void Pad(std::vector<uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

// The length field holds the unpadded size. A 3-byte value takes 4 bytes of header, 3 of data and
// 1 of padding, and still says 3.
void Option(std::vector<uint8_t>& out, uint16_t code, const uint8_t* value, size_t length) {
  Put16(out, code);
  Put16(out, static_cast<uint16_t>(length));
  out.insert(out.end(), value, value + length);
  Pad(out);
}

// An empty text leaves the option out altogether. The cut at OPTION_TEXT_MAX is what keeps
// StatisticsBlock within STATISTICS_BLOCK_MAX.
void TextOption(std::vector<uint8_t>& out, uint16_t code, const std::string& text) {
  if (text.empty()) return;
  size_t n = text.size() < OPTION_TEXT_MAX ? text.size() : OPTION_TEXT_MAX;
  Option(out, code, reinterpret_cast<const uint8_t*>(text.data()), n);
}

void EndOptions(std::vector<uint8_t>& out) {
  Put16(out, OPT_END);
  Put16(out, 0);
}

// The block type, its total length before and after the body.
std::vector<uint8_t> Block(uint32_t type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  // The 12 bytes are the type and the two copies of the length. The body must already be a
  // multiple of four, as nothing is padded here.
  const uint32_t total = static_cast<uint32_t>(body.size() + 12);
  Put32(out, type);
  Put32(out, total);
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, total);
  return out;
}

// The high half goes first, although each half is little-endian in itself; pcapng defines
// timestamps this way.
void PutTime(std::vector<uint8_t>& out, uint64_t microseconds) {
  Put32(out, static_cast<uint32_t>(microseconds >> 32));
  Put32(out, static_cast<uint32_t>(microseconds));
}

// The two addresses differ only in the last byte, which is enough to tell the direction of a
// frame.
constexpr uint8_t HOST_MAC[6] = {0x40, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr uint8_t STATION_MAC[6] = {0x40, 0x00, 0x00, 0x00, 0x00, 0x02};
constexpr uint8_t SAP_SNA_PATH_CONTROL = 0x04;
constexpr uint8_t LLC_UI = 0x03;
constexpr uint8_t TR_ACCESS_CONTROL = 0x10;
constexpr uint8_t TR_FRAME_CONTROL_LLC = 0x40;

}  // namespace

std::vector<uint8_t> SectionHeaderBlock(const std::string& application, const std::string& comment) {
  std::vector<uint8_t> body;
  Put32(body, PCAPNG_BYTE_ORDER);
  Put16(body, 1);
  Put16(body, 0);
  Put32(body, 0xFFFFFFFF);  // section length not known
  Put32(body, 0xFFFFFFFF);
  TextOption(body, OPT_SHB_USERAPPL, application);
  TextOption(body, OPT_COMMENT, comment);
  EndOptions(body);
  return Block(PCAPNG_SECTION_HEADER, body);
}

std::vector<uint8_t> InterfaceBlock(const std::string& name) {
  std::vector<uint8_t> body;
  Put16(body, LINKTYPE_IEEE802_5);
  Put16(body, 0);
  Put32(body, 0);  // no snapshot length
  TextOption(body, OPT_IF_NAME, name);
  EndOptions(body);
  return Block(PCAPNG_INTERFACE, body);
}

std::vector<uint8_t> PacketBlock(uint64_t microseconds, uint32_t flags, const uint8_t* data, size_t length) {
  std::vector<uint8_t> body;
  Put32(body, 0);  // interface 0
  PutTime(body, microseconds);
  Put32(body, static_cast<uint32_t>(length));
  // Captured and original length are equal, since frames are not cut.
  Put32(body, static_cast<uint32_t>(length));
  body.insert(body.end(), data, data + length);
  Pad(body);
  // Flags of 0 write no options, not even the end marker; otherwise the option and the marker add
  // 8 + 4 bytes.
  if (flags) {
    std::vector<uint8_t> value;
    Put32(value, flags);
    Option(body, OPT_EPB_FLAGS, value.data(), value.size());
    EndOptions(body);
  }
  return Block(PCAPNG_PACKET, body);
}

std::vector<uint8_t> StatisticsBlock(uint64_t microseconds, uint64_t dropped, const std::string& comment) {
  std::vector<uint8_t> body;
  Put32(body, 0);
  PutTime(body, microseconds);
  std::vector<uint8_t> value;
  // Unlike the timestamp, this 64-bit count goes low half first.
  Put32(value, static_cast<uint32_t>(dropped));
  Put32(value, static_cast<uint32_t>(dropped >> 32));
  Option(body, OPT_ISB_IFDROP, value.data(), value.size());
  TextOption(body, OPT_COMMENT, comment);
  EndOptions(body);
  return Block(PCAPNG_STATISTICS, body);
}

// Puts 17 bytes in front of the frame: 2 of control, two addresses of 6 with the destination
// first, and 3 of LLC.
std::vector<uint8_t> LlcFrame(const uint8_t* frame, size_t length, bool fromHost) {
  std::vector<uint8_t> out = {TR_ACCESS_CONTROL, TR_FRAME_CONTROL_LLC};
  const uint8_t* dst = fromHost ? STATION_MAC : HOST_MAC;
  const uint8_t* src = fromHost ? HOST_MAC : STATION_MAC;
  out.insert(out.end(), dst, dst + 6);
  out.insert(out.end(), src, src + 6);
  out.push_back(SAP_SNA_PATH_CONTROL);
  out.push_back(SAP_SNA_PATH_CONTROL);
  out.push_back(LLC_UI);
  out.insert(out.end(), frame, frame + length);
  return out;
}

}  // namespace fennix
