// What OpenSession reads from outside the process to reach a host: the router program's
// mapping (read under its mutex) and a host entry from the front end's automation server.
// Every address taken is zero-terminated, at most 63 characters and the one the input holds;
// a refused input gives no address; nothing is read past the input.
//
// Input: byte 0 chooses (even: the mapping, its size the rest; odd: a host entry's bytes).
#include <cstring>
#include <vector>

#include "automation/host_entry.h"
#include "fuzz_machine.h"
#include "open_session.h"
#include "open_session_route.h"

namespace {

void RouterMapping(const uint8_t* data, size_t size) {
  if (size == 0) return;
  HANDLE mutex = CreateMutexA(nullptr, FALSE, "TQROUTER-M-F1");
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, static_cast<DWORD>(size),
                                      "TQROUTER-F-F1");
  FUZZ_CHECK(mutex != nullptr && mapping != nullptr);
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
  FUZZ_CHECK(view != nullptr);
  memcpy(view, data, size);
  char host[open_session::kHostAddressMax + 1];
  WORD port = 0;
  int rc = open_session::ReadRouterAddress("F1", 2, host, &port);
  if (rc == 0) {
    size_t n = strlen(host);
    FUZZ_CHECK(size >= open_session::kRouterMappingMin && n > 0 && n <= open_session::kHostAddressMax);
    FUZZ_CHECK(memcmp(host, data + open_session::kRouterAddressOffset, n) == 0);
    FUZZ_CHECK(port == (data[open_session::kRouterPortOffset] | data[open_session::kRouterPortOffset + 1] << 8));
  } else {
    FUZZ_CHECK(host[0] == 0);
  }
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(mutex);
}

void HostEntry(const uint8_t* data, size_t size) {
  std::vector<BYTE> bytes(data, data + size);  // exactly the entry: a read past it is seen
  HOST_ENTRY entry;
  memset(&entry, 0x5A, sizeof entry);
  if (!ParseHostEntry(bytes.data(), bytes.size(), &entry)) return;
  size_t n = strnlen(entry.szHost, sizeof entry.szHost);
  FUZZ_CHECK(n > 0 && n < sizeof entry.szHost);
  FUZZ_CHECK(memcmp(entry.szHost, data + kHostEntryAddressOffset, n + 1) == 0);
  FUZZ_CHECK(entry.wPort == (data[kHostEntryPortOffset] | data[kHostEntryPortOffset + 1] << 8));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] % 2 == 0)
    RouterMapping(data + 1, size - 1);
  else
    HostEntry(data + 1, size - 1);
  return 0;
}
