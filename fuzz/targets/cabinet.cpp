// The cabinet kit (FDI over libmspack) as Vandrel drives it: an arbitrary cabinet through
// the installer's own file callbacks, every member accepted and written out.
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "vandrel.h"

namespace {

vandrel::FileEntry gEntry;
unsigned gAnnounced = 0;

int WINAPI AcceptEvery(const char* fileName, DWORD, HWND, vandrel::PackageModel*, vandrel::FileEntry** entry) {
  FUZZ_CHECK(fileName != nullptr);
  ++gAnnounced;
  gEntry.closeMatch = 0;
  *entry = &gEntry;
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  gEntry.targetDir = "C:\\FUZZOUT";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::RemoveHostTree(fuzz::HostOnC("fuzzout"));
  fuzz::WriteHostFile(fuzz::HostOnC("fuzzout/.keep"), "");
  fuzz::WriteHostFile(fuzz::HostOnC("fuzzcab/fuzz1.cab"), data, size);
  vandrel::PackageModel model;
  std::string reason;
  gAnnounced = 0;
  bool ok = vandrel::ExtractCabinets("C:\\FUZZCAB\\fuzz1.cab", nullptr, &model, AcceptEvery, {}, &reason);
  FUZZ_CHECK(ok || !reason.empty());
  fuzz::ForgetUi();
  return 0;
}
