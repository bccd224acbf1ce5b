/*
 * Converts text through two 256-entry tables, one for each direction, that iconv fills on first
 * use. After that a conversion is a lookup per character, with UTF-8 packed and unpacked by hand
 * around Latin-1.
 */
#include "ebcdic.h"

#include <iconv.h>

#include <stdexcept>

namespace h5250 {

namespace {

struct TABLES {
  uint8_t toEbcdic[256];
  uint8_t fromEbcdic[256];
  TABLES() {
    // iconv_open takes the target first, so this converts from 037 to Latin-1.
    iconv_t cd = iconv_open("ISO-8859-1", "IBM037");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no IBM037");
    for (int e = 0; e < 256; ++e) {
      char in = static_cast<char>(e);
      char out = 0;
      char* pin = &in;
      char* pout = &out;
      size_t inLeft = 1, outLeft = 1;
      if (iconv(cd, &pin, &inLeft, &pout, &outLeft) == static_cast<size_t>(-1)) {
        // Closed by hand, since no destructor runs for an object whose constructor throws.
        iconv_close(cd);
        throw std::runtime_error("IBM037 byte without a Latin-1 character");
      }
      fromEbcdic[e] = static_cast<uint8_t>(out);
      // The reverse table has no other initialization; it is filled completely because no two
      // EBCDIC bytes share a character. For 0xC1, which is A, entry 0x41 becomes 0xC1.
      toEbcdic[static_cast<uint8_t>(out)] = static_cast<uint8_t>(e);
    }
    iconv_close(cd);
  }
};

const TABLES& Tables() {
  // Built once, even with several threads; if the constructor throws, the next call tries again.
  static const TABLES tables;
  return tables;
}

}  // namespace

std::vector<uint8_t> ToEbcdic(const std::string& utf8) {
  const TABLES& t = Tables();
  std::vector<uint8_t> out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    uint8_t c = static_cast<uint8_t>(utf8[i]);
    unsigned code = '?';
    size_t step = 1;
    if (c < 0x80) {
      code = c;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // C3 A9 gives 3 << 6 | 0x29, which is 0xE9.
      code = ((c & 0x1Fu) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
      step = 2;
    } else {
      // Longer sequences lie outside Latin-1.
      while (i + step < utf8.size() && (static_cast<uint8_t>(utf8[i + step]) & 0xC0) == 0x80) ++step;
    }
    // Two bytes can encode up to 0x7FF: C5 81 gives 0x141, beyond the table.
    if (code > 0xFF) code = '?';
    out.push_back(t.toEbcdic[code]);
    // Steps over the whole sequence, so a three-byte character yields one question mark, not
    // three.
    i += step;
  }
  return out;
}

std::string FromEbcdic(const uint8_t* bytes, size_t length) {
  const TABLES& t = Tables();
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; ++i) {
    uint8_t latin = t.fromEbcdic[bytes[i]];
    if (latin < 0x80) {
      out.push_back(static_cast<char>(latin));
    } else {
      // Latin-1 above 0x7F needs two UTF-8 bytes: 0xE9 becomes C3 A9.
      out.push_back(static_cast<char>(0xC0 | (latin >> 6)));
      out.push_back(static_cast<char>(0x80 | (latin & 0x3F)));
    }
  }
  return out;
}

}  // namespace h5250
