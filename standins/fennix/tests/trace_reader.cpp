/*
 * Reads captures back for the tests and checks their structure on the way. ReadTrace walks the
 * blocks of a pcapng file, gathering texts, packets and statistics, while ReadHostCapture walks
 * the records of a classic pcap file. Both remove the token ring and LLC headers through StripLlc.
 * At the first flaw they return false with a message in error, and the output may then hold what
 * was read so far.
 */
#include "trace_reader.h"

#include <cstring>

namespace fennixtest {

namespace {

constexpr size_t LLC_HEADER = 2 + 6 + 6 + 3;
constexpr uint8_t HOST_MAC_LAST = 0x01;

// The top byte is widened to unsigned before the shift, so that a value of 0x80 or more does not
// run into the sign bit of an int.
uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Walks options from p to end; calls fn(code, value, length). False when they overrun.
template <class FN>
bool Options(const uint8_t* p, const uint8_t* end, FN fn) {
  while (p + 4 <= end) {
    uint16_t code = Get16(p), length = Get16(p + 2);
    p += 4;
    if (code == 0) return true;
    // Values are padded to four bytes but the length is not: 5 bytes are passed on as 5 and
    // stepped over as 8.
    size_t padded = (length + 3u) & ~3u;
    if (static_cast<size_t>(end - p) < padded) return false;
    fn(code, p, length);
    p += padded;
  }
  // Having no options, or options without an end marker, is accepted if they end exactly at the
  // block's end; 1 to 3 stray bytes are not.
  return p == end;
}

bool StripLlc(const uint8_t* p, size_t n, std::vector<uint8_t>& frame, bool* fromHost) {
  if (n < LLC_HEADER || p[14] != 0x04 || p[15] != 0x04 || p[16] != 0x03) return false;
  // Byte 13 is the last byte of the source address, so a match means the host sent the frame.
  // Callers that do not need the direction pass null.
  if (fromHost) *fromHost = p[2 + 6 + 5] == HOST_MAC_LAST;
  frame.assign(p + LLC_HEADER, p + n);
  return true;
}

}  // namespace

bool ReadTrace(const std::vector<uint8_t>& file, TRACE& trace, std::string& error) {
  trace = TRACE{};
  size_t at = 0;
  bool first = true;
  while (at < file.size()) {
    if (file.size() - at < 12) return error = "a block is cut short at " + std::to_string(at), false;
    const uint8_t* b = file.data() + at;
    uint32_t type = Get32(b), total = Get32(b + 4);
    // The length is checked against the remaining bytes before it is used to find its second copy
    // at the end of the block.
    if (total < 12 || total % 4 || total > file.size() - at || Get32(b + total - 4) != total)
      return error = "a block's length is wrong at " + std::to_string(at), false;
    const uint8_t* body = b + 8;
    const uint8_t* end = b + total - 4;
    auto text = [](const uint8_t* v, uint16_t n) { return std::string(reinterpret_cast<const char*>(v), n); };
    // Fails both ways: when the first block is not a section header, and when a later one is.
    if (first != (type == 0x0A0D0D0A)) return error = "the file does not begin with one section header", false;
    first = false;
    bool ok = true;
    switch (type) {
      case 0x0A0D0D0A:
        if (Get32(body) != 0x1A2B3C4D || Get16(body + 4) != 1) return error = "not a little-endian section", false;
        // The options follow 16 bytes of fixed fields: byte order mark, version and the 8-byte
        // section length.
        ok = Options(body + 16, end, [&](uint16_t c, const uint8_t* v, uint16_t n) {
          if (c == 4) trace.strApplication = text(v, n);
          if (c == 1) trace.strComment = text(v, n);
        });
        break;
      case 1:
        if (Get16(body) != 6) return error = "the interface is not token ring", false;
        ok = Options(body + 8, end, [&](uint16_t c, const uint8_t* v, uint16_t n) {
          if (c == 2) trace.strInterface = text(v, n);
        });
        break;
      case 6: {
        uint32_t captured = Get32(body + 12);
        size_t padded = (captured + 3u) & ~3u;
        if (static_cast<size_t>(end - (body + 20)) < padded) return error = "a packet overruns its block", false;
        PACKET packet;
        // Gets the captured length without the padding, so the frame compares equal byte for byte
        // with what was sent.
        if (!StripLlc(body + 20, captured, packet.frame, nullptr)) return error = "a packet holds no LLC frame", false;
        ok = Options(body + 20 + padded, end, [&](uint16_t c, const uint8_t* v, uint16_t n) {
          // A packet without this option keeps the default flags of PACKET.
          if (c == 2 && n == 4) packet.dwFlags = Get32(v);
        });
        trace.packets.push_back(std::move(packet));
        break;
      }
      case 5:
        trace.bStatistics = true;
        ok = Options(body + 12, end, [&](uint16_t c, const uint8_t* v, uint16_t n) {
          if (c == 5 && n == 8) trace.qwDropped = Get32(v) | (static_cast<uint64_t>(Get32(v + 4)) << 32);
          if (c == 1) trace.strStatsComment = text(v, n);
        });
        break;
      default:
        return error = "an unexpected block type " + std::to_string(type), false;
    }
    if (!ok) return error = "options overrun a block at " + std::to_string(at), false;
    at += total;
  }
  // Still set only if the loop never ran.
  if (first) return error = "the file is empty", false;
  return true;
}

bool ReadHostCapture(const std::vector<uint8_t>& file, std::vector<HOST_FRAME>& frames, std::string& error) {
  frames.clear();
  // The magic number is read as little-endian, so a capture in the other byte order is refused.
  // The first record follows this 24-byte header.
  if (file.size() < 24 || Get32(file.data()) != 0xA1B2C3D4) return error = "not a capture file", false;
  size_t at = 24;
  while (at < file.size()) {
    if (file.size() - at < 16) return error = "a record is cut short", false;
    // Skips the two time fields of the 16-byte record header.
    uint32_t captured = Get32(file.data() + at + 8);
    if (captured > file.size() - at - 16) return error = "a record overruns the file", false;
    HOST_FRAME f;
    if (!StripLlc(file.data() + at + 16, captured, f.frame, &f.bFromHost)) return error = "a record holds no LLC frame", false;
    frames.push_back(std::move(f));
    // Records are not padded, unlike pcapng blocks: with 30 captured bytes the next one starts 46
    // further on.
    at += 16 + captured;
  }
  return true;
}

}  // namespace fennixtest
