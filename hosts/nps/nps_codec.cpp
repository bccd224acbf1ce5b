/*
 * Builds and takes apart the big-endian messages of the print server and converts their text. The
 * reply builders append to a byte vector through Put16 and Put32; code points are made first and
 * then handed to Reply as its body, because the total length at the front needs the finished size.
 * READER goes the other way, over bytes it does not own and which must outlive it. The text
 * conversions share two 256-entry tables that are filled on first use.
 */
#include "nps_codec.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace nps {

// The script parser finds an action by comparing with these names, so changing one changes what a
// fault statement must say.
const char* ActionName(uint16_t action) {
  switch (action) {
    case kOpen: return "open";
    case kRead: return "read";
    case kClose: return "close";
    case kHold: return "hold";
    case kDelete: return "delete";
    case kAttrib: return "attributes";
    case kList: return "list";
    case kSeek: return "seek";
    default: return "unknown";
  }
}

bool READER::Need(size_t count) {
  // Subtracting keeps the test free of overflow for a huge count, as m_at never exceeds m_n. After
  // one failure even a read that would fit fails, so a caller can do several reads and check
  // Failed() once.
  if (!m_bFailed && count <= m_n - m_at) return true;
  m_bFailed = true;
  return false;
}

uint8_t READER::U8() { return Need(1) ? m_p[m_at++] : 0; }

uint16_t READER::U16() {
  if (!Need(2)) return 0;
  uint16_t v = static_cast<uint16_t>((m_p[m_at] << 8) | m_p[m_at + 1]);
  m_at += 2;
  return v;
}

uint32_t READER::U32() {
  if (!Need(4)) return 0;
  uint32_t v = Get32(m_p + m_at);
  m_at += 4;
  return v;
}

Bytes READER::Take(size_t count) {
  // A failed read moves nothing, so Offset() still tells where the bytes ran out.
  if (!Need(count)) return {};
  Bytes out(m_p + m_at, m_p + m_at + count);
  m_at += count;
  return out;
}

void Put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void Put32(Bytes& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v >> 16));
  Put16(out, static_cast<uint16_t>(v));
}

// Needs four readable bytes at p and does not check. The casts come before the shifts because a
// first byte of 80 or more would overflow a signed int.
uint32_t Get32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

Bytes Reply(uint16_t action, uint32_t flags, uint16_t rc, const Bytes& body) {
  Bytes out;
  // The fixed fields below add up to kPrefix, 32 bytes, so a reply with an empty body has a total
  // of 32. Adding or resizing a field means changing that constant too.
  Put32(out, static_cast<uint32_t>(kPrefix + body.size()));
  Put16(out, 0);
  Put16(out, kServerId);
  Put32(out, 0);
  Put32(out, 0);
  Put16(out, 12);
  Put16(out, 1);
  Put16(out, action);
  Put32(out, flags);
  Put16(out, rc);
  Put32(out, 0);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes ValuesCodePoint(uint16_t id, const std::vector<VALUE>& values) {
  size_t valueBytes = 0;
  for (const VALUE& v : values) valueBytes += v.value.size();
  Bytes out;
  Put32(out, static_cast<uint32_t>(10 + 12 * values.size() + valueBytes));
  Put16(out, id);
  Put16(out, static_cast<uint16_t>(values.size()));
  Put16(out, 12);
  // Offsets count from the start of this code point, its own length field included. With two
  // values of 5 and 4 bytes the values begin at 10 + 24 = 34 and 39, and the length is 43.
  uint32_t offset = static_cast<uint32_t>(10 + 12 * values.size());
  for (const VALUE& v : values) {
    Put16(out, v.wId);
    Put16(out, v.wType);
    Put32(out, static_cast<uint32_t>(v.value.size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(v.value.size());
  }
  // Same order as the entries, since the offsets were summed in that order.
  for (const VALUE& v : values) out.insert(out.end(), v.value.begin(), v.value.end());
  return out;
}

Bytes CodePoint(uint16_t id, const Bytes& data) {
  Bytes out;
  Put32(out, static_cast<uint32_t>(6 + data.size()));
  Put16(out, id);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

namespace {

std::once_flag g_once;
uint8_t g_toHost[256], g_toPc[256];

void Fill(const char* to, const char* from, uint8_t* table, uint8_t sub) {
  iconv_t cd = iconv_open(to, from);
  for (int b = 0; b < 256; ++b) {
    // Set first, so a byte that cannot be converted, or a whole table when iconv has no such
    // conversion, keeps the substitute.
    table[b] = sub;
    if (cd == reinterpret_cast<iconv_t>(-1)) continue;
    char in = static_cast<char>(b), out[8];
    char *pin = &in, *pout = out;
    size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Exactly one output byte is required, because the tables map byte to byte and text must keep
    // its length.
    if (iconv(cd, &pin, &inLeft, &pout, &outLeft) != static_cast<size_t>(-1) && outLeft == sizeof out - 1)
      table[b] = static_cast<uint8_t>(out[0]);
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

void Tables() {
  std::call_once(g_once, [] {
    Fill("IBM037", "CP1252", g_toHost, 0x3F);
    Fill("CP1252", "IBM037", g_toPc, '?');
  });
}

}  // namespace

Bytes ToEbcdic(const std::string& text) {
  Tables();
  Bytes out;
  // The unsigned loop variable matters: a plain char may be negative from 80 up and would index
  // before the table.
  for (unsigned char c : text) out.push_back(g_toHost[c]);
  return out;
}

std::string FromEbcdic(const Bytes& data) {
  Tables();
  std::string out;
  for (uint8_t b : data) out.push_back(static_cast<char>(g_toPc[b]));
  return out;
}

Bytes EbcdicZ(const std::string& text) {
  Bytes out = ToEbcdic(text);
  out.push_back(0);
  return out;
}

// Fills from the last byte backwards, two digits at a time: 132 gives 00 00 00 01 32. Ten digits
// hold the largest 32-bit value.
Bytes Packed(unsigned value) {
  Bytes out(5, 0);
  for (int i = 4; i >= 0; --i) {
    uint8_t low = value % 10;
    value /= 10;
    uint8_t high = value % 10;
    value /= 10;
    out[static_cast<size_t>(i)] = static_cast<uint8_t>((high << 4) | low);
  }
  return out;
}

Bytes Binary4(uint32_t value) {
  Bytes out;
  Put32(out, value);
  return out;
}

std::string HexOf(const uint8_t* data, size_t length) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < length; ++i) {
    snprintf(buf, sizeof buf, "%02X", data[i]);
    out += buf;
  }
  return out;
}

bool ParseHex(const std::string& text, Bytes& out) {
  out.clear();
  // -1 means no half byte is pending. Blanks are skipped even inside a pair, so "1 2A0" gives 12
  // A0; an odd digit left at the end makes the result false, while empty text is valid and gives
  // no bytes.
  int high = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (c == ' ') continue;
    if (v < 0) return false;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>((high << 4) | v));
      high = -1;
    }
  }
  return high < 0;
}

}  // namespace nps
