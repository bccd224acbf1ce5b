// The code-page map files a 5250 session reads (<install>\ui\DSPCPnnn.MAP, PRTCPnnn.MAP):
// an arbitrary file for the display and the printer slot of a session's code pages, then
// translations through them.
#include <cstring>

#include "code_pages.h"
#include "engine_state.h"
#include "fuzz_machine.h"
#include "plat/registry.h"
#include "plat/winerror.h"

namespace {

void UseTables(const CODE_PAGES& pages, BYTE kind) {
  unsigned sum = 0;
  for (int c = 0; c < 256; ++c) {
    sum += pages.TranslateHostChar(static_cast<BYTE>(c), kind);
    sum += pages.Xlate(static_cast<BYTE>(c), kind);
  }
  (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  // The product's key names its install folder, whose "ui" folder holds the map files.
  static const char kRoot[] = "Software\\FuzzVendor\\Brenlow";
  static const char kInstall[] = "C:\\BRENLOW";
  memcpy(FeState().szRegistryRoot, kRoot, sizeof kRoot);
  HKEY key;
  FUZZ_CHECK(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRoot, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
             ERROR_SUCCESS);
  FUZZ_CHECK(RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(kInstall), sizeof kInstall) ==
             ERROR_SUCCESS);
  RegCloseKey(key);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteHostFile(fuzz::HostOnC("brenlow/ui/FUZZCP.MAP"), data, size);
  CODE_PAGES pages;
  for (BYTE kind : {BYTE{0}, BYTE{2}}) {
    BYTE rc = pages.ReadMapFile("FUZZCP.MAP", kind);
    FUZZ_CHECK(rc <= 3);
    FUZZ_CHECK(rc != 1);  // the file is there
    FUZZ_CHECK((rc == 0) == (pages.Table(kind) != nullptr));
    UseTables(pages, kind);
  }
  return 0;
}
