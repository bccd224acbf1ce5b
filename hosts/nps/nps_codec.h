// The print server's side of the datastream: a bounded big-endian reader, the message
// builder of replies, and EBCDIC (code page 037) text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nps {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kServerId = 0xE003;
constexpr size_t kPrefix = 32;
constexpr size_t kListReply = 283;
constexpr uint32_t kMoreFollows = 0x80000000;
constexpr uint32_t kLastData = 0x40000000;

enum : uint16_t {
  kOpen = 2, kRead = 3, kClose = 5, kHold = 6, kDelete = 10, kAttrib = 15, kList = 22, kSeek = 23
};
const char* ActionName(uint16_t action);

// Reads that fail, once and for all, when the bytes run out.
class READER {
 public:
  READER(const uint8_t* data, size_t length) : m_p(data), m_n(length) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  Bytes Take(size_t count);
  size_t Offset() const { return m_at; }
  size_t Left() const { return m_n - m_at; }
  bool Failed() const { return m_bFailed; }

 private:
  bool Need(size_t count);
  const uint8_t* m_p;
  size_t m_n;
  size_t m_at = 0;
  bool m_bFailed = false;
};

void Put16(Bytes& out, uint16_t v);
void Put32(Bytes& out, uint32_t v);
uint32_t Get32(const uint8_t* p);

// A reply: header (total, 0, server, 0, 0, 12, 1), template (action, flags, return code, 0)
// and the body.
Bytes Reply(uint16_t action, uint32_t flags, uint16_t rc, const Bytes& body);

// One attribute value of a values code point.
struct VALUE {
  uint16_t wId;
  uint16_t wType;
  Bytes value;
};
// A code point with entries of 12 bytes and their values behind them.
Bytes ValuesCodePoint(uint16_t id, const std::vector<VALUE>& values);
// A code point of id and bytes.
Bytes CodePoint(uint16_t id, const Bytes& data);

Bytes ToEbcdic(const std::string& text);
std::string FromEbcdic(const Bytes& data);
// Text in EBCDIC with a terminating 0x00.
Bytes EbcdicZ(const std::string& text);
// A number as ten packed decimal digits (five bytes).
Bytes Packed(unsigned value);
Bytes Binary4(uint32_t value);
std::string HexOf(const uint8_t* data, size_t length);
bool ParseHex(const std::string& text, Bytes& out);

}  // namespace nps
