// Build-time generator of the engine's "CODEPAGE" resources: one 512-byte table per code page
// (host to PC, then PC to host) made with glibc's iconv, and the resource file naming them.
// EBCDIC tables ("CPnnn") go to and from Windows code page 1252; the "PCnnn" tables pair code
// page 037 with that PC code page.
#include <iconv.h>

#include <cstdio>
#include <string>

#include "../../platform/tools/iconv_byte.h"

namespace {

bool MakeTable(const std::string& name, unsigned char* table) {
  const bool pc = name.compare(0, 2, "PC") == 0;
  const std::string host = pc ? "IBM037" : "IBM" + name.substr(2);
  const std::string local = pc ? "IBM" + name.substr(2) : "WINDOWS-1252";
  iconv_t h2p = iconv_open(local.c_str(), host.c_str());
  iconv_t p2h = iconv_open(host.c_str(), local.c_str());
  if (h2p == reinterpret_cast<iconv_t>(-1) || p2h == reinterpret_cast<iconv_t>(-1)) {
    fprintf(stderr, "codepages: iconv has no %s or %s\n", host.c_str(), local.c_str());
    return false;
  }
  for (int b = 0; b < 256; ++b) {
    int v = IconvOneByte(h2p, static_cast<unsigned char>(b));
    table[b] = v < 0 ? 0x3F : static_cast<unsigned char>(v);
    int w = IconvOneByte(p2h, static_cast<unsigned char>(b));
    table[256 + b] = w < 0 ? 0x3F : static_cast<unsigned char>(w);
  }
  iconv_close(h2p);
  iconv_close(p2h);
  // The engine's own choices for the host controls it passes on.
  table[0x04] = 0x13;
  table[0x14] = 0x11;
  table[0x24] = 0x12;
  table[0x15] = 0x15;
  table[0xFF] = 0x00;
  if (name == "CP037" || name == "CP500") {
    table[0x8E] = 0xDE;
    table[0xAE] = 0xFE;
  }
  return true;
}

}  // namespace

// codepages <output folder> <output.rc> <name>...
int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: codepages <folder> <output.rc> <name>...\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string rc = "# The engine's code page tables.\n";
  for (int i = 3; i < argc; ++i) {
    const std::string name = argv[i];
    unsigned char table[512];
    if (!MakeTable(name, table)) return 1;
    const std::string file = name + ".bin";
    FILE* out = fopen((folder + "/" + file).c_str(), "wb");
    if (!out || fwrite(table, 1, sizeof table, out) != sizeof table || fclose(out) != 0) {
      perror(file.c_str());
      return 1;
    }
    rc += "resource CODEPAGE " + name + " file \"" + file + "\"\n";
  }
  FILE* out = fopen(argv[2], "wb");
  if (!out || fwrite(rc.data(), 1, rc.size(), out) != rc.size() || fclose(out) != 0) {
    perror(argv[2]);
    return 1;
  }
  return 0;
}
