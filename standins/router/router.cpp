// tqrouter: the router program as the engine sees it. For one host system it publishes the
// named mutex "TQROUTER-M-<system>" and the named mapping "TQROUTER-F-<system>", holding the
// host address (at 28, ending at a zero byte) and the TCP port (at 296, little-endian), written
// under the mutex. It prints "ready" once published, then takes commands on standard input
// until it ends: "lock" (takes the mutex, prints "locked"), "unlock" ("unlocked").
//
//   tqrouter --system S2 --address 127.0.0.1 --port 2323 [--size 512]
//
// --size makes the mapping that many bytes (a size too small for the fields stores only what
// fits). Exit code 0, or 2 for a bad command line, 3 when the objects could not be made.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "plat/win32.h"

namespace {

constexpr DWORD kAddressOffset = 28;
constexpr DWORD kAddressField = 268;
constexpr DWORD kPortOffset = 296;
constexpr DWORD kDefaultSize = 512;

int Usage() {
  std::cerr << "usage: tqrouter --system NAME --address HOST --port N [--size BYTES]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string system, address;
  long port = -1;
  long size = kDefaultSize;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--system")
      system = argv[i + 1];
    else if (option == "--address")
      address = argv[i + 1];
    else if (option == "--port")
      port = strtol(argv[i + 1], nullptr, 10);
    else if (option == "--size")
      size = strtol(argv[i + 1], nullptr, 10);
    else
      return Usage();
  }
  if (argc % 2 == 0 || system.empty() || system.size() > 8 || port < 0 || port > 65535 || size <= 0 ||
      address.size() >= kAddressField)
    return Usage();

  HANDLE mutex = CreateMutexA(nullptr, TRUE, ("TQROUTER-M-" + system).c_str());
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size),
                                      ("TQROUTER-F-" + system).c_str());
  BYTE* view = mapping ? static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
  if (mutex == nullptr || view == nullptr) {
    std::cerr << "tqrouter: the mutex or the mapping could not be made\n";
    return 3;
  }
  BYTE record[kPortOffset + 2] = {};
  memcpy(record + kAddressOffset, address.data(), address.size());
  record[kPortOffset] = static_cast<BYTE>(port & 0xFF);
  record[kPortOffset + 1] = static_cast<BYTE>(port >> 8);
  memcpy(view, record, std::min<size_t>(sizeof record, static_cast<size_t>(size)));
  ReleaseMutex(mutex);
  std::cout << "ready" << std::endl;

  for (std::string line; std::getline(std::cin, line);) {
    if (line == "lock") {
      WaitForSingleObject(mutex, INFINITE);
      std::cout << "locked" << std::endl;
    } else if (line == "unlock") {
      ReleaseMutex(mutex);
      std::cout << "unlocked" << std::endl;
    }
  }
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(mutex);
  return 0;
}
