// Build-time generator of the double-byte conversion tables (LUMVEX.TBL): the host double-byte
// codes of code pages 930 and 939 against the PC's Shift-JIS, as glibc's iconv converts them.
#include <iconv.h>

#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Converts bytes with one iconv descriptor; false when the input is not converted whole.
bool Convert(iconv_t cd, const unsigned char* in, size_t inLen, unsigned char* out, size_t* outLen) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = reinterpret_cast<char*>(const_cast<unsigned char*>(in));
  char* dst = reinterpret_cast<char*>(out);
  size_t left = inLen;
  size_t room = *outLen;
  if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0) return false;
  if (iconv(cd, nullptr, nullptr, &dst, &room) == static_cast<size_t>(-1)) return false;
  *outLen = *outLen - room;
  return true;
}

// A host code to Shift-JIS: the code between shift-out and shift-in.
uint16_t HostToPc(iconv_t cd, unsigned hostCode) {
  unsigned char in[4] = {0x0E, static_cast<unsigned char>(hostCode >> 8), static_cast<unsigned char>(hostCode), 0x0F};
  unsigned char out[16];
  size_t n = sizeof out;
  if (!Convert(cd, in, sizeof in, out, &n) || n != 2 || out[0] < 0x81) return 0;
  return static_cast<uint16_t>(out[0] << 8 | out[1]);
}

// Shift-JIS to a host code: the two bytes after the shift-out.
uint16_t PcToHost(iconv_t cd, unsigned pcCode) {
  unsigned char in[2] = {static_cast<unsigned char>(pcCode >> 8), static_cast<unsigned char>(pcCode)};
  unsigned char out[16];
  size_t n = sizeof out;
  if (!Convert(cd, in, sizeof in, out, &n)) return 0;
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i < n; ++i)
    if (out[i] != 0x0E && out[i] != 0x0F) bytes.push_back(out[i]);
  if (bytes.size() != 2) return 0;
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: lumvex_gen <output file>\n");
    return 2;
  }
  const char* hostSets[] = {"IBM930", "IBM939"};
  std::vector<uint16_t> toPc(65536, 0), toHost(65536, 0);
  for (const char* host : hostSets) {
    iconv_t h2p = iconv_open("SHIFT_JIS", host);
    iconv_t p2h = iconv_open(host, "SHIFT_JIS");
    if (h2p == reinterpret_cast<iconv_t>(-1) || p2h == reinterpret_cast<iconv_t>(-1)) {
      fprintf(stderr, "lumvex_gen: iconv has no %s or SHIFT_JIS\n", host);
      return 1;
    }
    for (unsigned hi = 0x40; hi <= 0xFE; ++hi)
      for (unsigned lo = 0x40; lo <= 0xFE; ++lo) {
        unsigned code = hi << 8 | lo;
        if (toPc[code] == 0) toPc[code] = HostToPc(h2p, code);
      }
    for (unsigned hi = 0x81; hi <= 0xFC; ++hi) {
      if (hi > 0x9F && hi < 0xE0) continue;
      for (unsigned lo = 0x40; lo <= 0xFC; ++lo) {
        if (lo == 0x7F) continue;
        unsigned code = hi << 8 | lo;
        if (toHost[code] == 0) toHost[code] = PcToHost(p2h, code);
      }
    }
    iconv_close(h2p);
    iconv_close(p2h);
  }
  FILE* out = fopen(argv[1], "wb");
  if (!out) {
    perror(argv[1]);
    return 1;
  }
  fwrite("LUMVEX1", 1, 8, out);
  for (uint16_t v : toPc) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    fwrite(b, 1, 2, out);
  }
  for (uint16_t v : toHost) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    fwrite(b, 1, 2, out);
  }
  return fclose(out) == 0 ? 0 : 1;
}
