// Build-time generator of a language library's resource file: its message texts followed by
// one "CODEPAGE" resource per host code page, each a 512-byte table (host to PC, then PC to
// host) made with glibc's iconv.
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "../../platform/tools/iconv_byte.h"

// cpgen <messages.rc> <output folder> <output.rc> <code page>...
// A code page is "037" (host IBM037, PC ISO-8859-1) or "290" (the single-byte half of IBM930,
// whose katakana iconv maps to the half-width forms, PC Shift-JIS).
int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: cpgen <messages.rc> <folder> <output.rc> <code page>...\n");
    return 2;
  }
  std::ifstream messages(argv[1], std::ios::binary);
  if (!messages) {
    perror(argv[1]);
    return 1;
  }
  std::stringstream rc;
  rc << messages.rdbuf();
  std::string folder = argv[2];
  for (int i = 4; i < argc; ++i) {
    std::string page = argv[i];
    std::string host = page == "290" ? "IBM930" : "IBM" + page;
    const char* pc = page == "290" ? "SHIFT_JIS" : "ISO-8859-1";
    const unsigned char pcSub = '?';   // shown for a host byte the PC set lacks
    const unsigned char hostSub = 0x3F; // sent for a PC byte the host set lacks (EBCDIC SUB)
    iconv_t h2p = iconv_open(pc, host.c_str());
    iconv_t p2h = iconv_open(host.c_str(), pc);
    if (h2p == reinterpret_cast<iconv_t>(-1) || p2h == reinterpret_cast<iconv_t>(-1)) {
      fprintf(stderr, "cpgen: iconv has no %s or %s\n", host.c_str(), pc);
      return 1;
    }
    unsigned char table[512];
    for (int b = 0; b < 256; ++b) {
      int v = IconvOneByte(h2p, static_cast<unsigned char>(b));
      table[b] = v < 0 ? pcSub : static_cast<unsigned char>(v);
      int w = IconvOneByte(p2h, static_cast<unsigned char>(b));
      table[256 + b] = w < 0 ? hostSub : static_cast<unsigned char>(w);
    }
    iconv_close(h2p);
    iconv_close(p2h);
    std::string file = "cp" + page + ".bin";
    FILE* out = fopen((folder + "/" + file).c_str(), "wb");
    if (!out || fwrite(table, 1, sizeof table, out) != sizeof table || fclose(out) != 0) {
      perror(file.c_str());
      return 1;
    }
    rc << "resource CODEPAGE CP" << page << " file \"" << file << "\"\n";
  }
  std::ofstream result(argv[3], std::ios::binary);
  result << rc.str();
  return result ? 0 : 1;
}
