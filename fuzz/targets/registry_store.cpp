// The registry store's files as a crash may leave them: an arbitrary journal (or snapshot),
// with or without a control page. A reader must refuse or recover the damage, and the store
// must then take a write that a later reader sees.
#include <cstring>
#include <string>

#include "fuzz_machine.h"
#include "plat/machine.h"
#include "plat/registry.h"
#include "plat/testing.h"
#include "plat/winerror.h"

namespace {

constexpr size_t kControlBytes = 24;  // magic, version, changes, epoch, length, base

std::string Folder() { return fuzz::RootPath() + "/registry/PLATFORMPC"; }

// Reads the whole tree as a reader would.
void ReadEverything() {
  std::string text;
  plat::ExportRegText("", &text);
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char name[256];
    for (DWORD i = 0; i < 64; ++i) {
      DWORD length = sizeof name;
      if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    }
    for (DWORD i = 0; i < 64; ++i) {
      DWORD length = sizeof name, type = 0, bytes = 16;
      BYTE value[16];
      LONG rc = RegEnumValueA(key, i, name, &length, nullptr, &type, value, &bytes);
      if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) break;
    }
    RegCloseKey(key);
  }
}

std::string Probe() {
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "FuzzProbe", 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char value[32] = {};
  DWORD size = sizeof value - 1, type = 0;
  LONG rc = RegQueryValueExA(key, "Written", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_SZ ? std::string(value) : "<no value>";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  return 0;
}

// The first byte chooses the files: bit 0 a control page (the next 24 bytes), bit 1 the
// journal under the compaction's temporary name as well. The rest is the journal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  plat::ResetMachineForTests();
  fuzz::RemoveHostTree(fuzz::RootPath() + "/registry");
  uint8_t flags = data[0];
  ++data, --size;
  if (flags & 1) {
    size_t n = size < kControlBytes ? size : kControlBytes;
    fuzz::WriteHostFile(Folder() + "/control", data, n);
    data += n, size -= n;
  }
  fuzz::WriteHostFile(Folder() + "/journal", data, size);
  if (flags & 2) fuzz::WriteHostFile(Folder() + "/journal.tmp", data, size);

  ReadEverything();
  HKEY key;
  DWORD disposition = 0;
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, "FuzzProbe", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition);
  FUZZ_CHECK(rc == ERROR_SUCCESS);
  static const char kText[] = "after the crash";
  FUZZ_CHECK(RegSetValueExA(key, "Written", 0, REG_SZ, reinterpret_cast<const BYTE*>(kText), sizeof kText) ==
             ERROR_SUCCESS);
  RegCloseKey(key);
  FUZZ_CHECK(Probe() == kText);

  // Another process's view: the store read again from the files alone.
  plat::ResetMachineForTests();
  FUZZ_CHECK(Probe() == kText);
  ReadEverything();
  return 0;
}
