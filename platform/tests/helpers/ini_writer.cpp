// Test helper: writes keys <prefix>0 .. <prefix>N-1 of section [shared] into an INI file,
// one WritePrivateProfileString call each. Exit code 0 when every write succeeded.
//   plat_ini_writer <win path of the INI file> <prefix> <count>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/win32.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s <ini file> <prefix> <count>\n", argv[0]);
    return 2;
  }
  int count = atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    std::string key = std::string(argv[2]) + std::to_string(i);
    std::string value = std::to_string(i * 7);
    if (!WritePrivateProfileStringA("shared", key.c_str(), value.c_str(), argv[1])) {
      fprintf(stderr, "write %s failed: %u\n", key.c_str(), static_cast<unsigned>(GetLastError()));
      return 1;
    }
  }
  return 0;
}
