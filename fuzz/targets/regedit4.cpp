// REGEDIT4 import: arbitrary text merged into an empty registry. Text that imports must
// export as text that imports again to the same registry.
#include <string>
#include <string_view>

#include "fuzz_machine.h"
#include "plat/machine.h"
#include "plat/registry.h"
#include "plat/testing.h"
#include "plat/winerror.h"

namespace {

void EmptyRegistry() {
  plat::ResetMachineForTests();
  fuzz::RemoveHostTree(fuzz::RootPath() + "/registry");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EmptyRegistry();
  plat::RegFileError error;
  LONG result = plat::ImportRegText(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (result == ERROR_BAD_FORMAT) FUZZ_CHECK(error.line >= 1 && !error.message.empty());
  if (result != ERROR_SUCCESS) return 0;

  std::string first;
  FUZZ_CHECK(plat::ExportRegText("", &first) == ERROR_SUCCESS);
  EmptyRegistry();
  FUZZ_CHECK(plat::ImportRegText(first, &error) == ERROR_SUCCESS);
  std::string second;
  FUZZ_CHECK(plat::ExportRegText("", &second) == ERROR_SUCCESS);
  FUZZ_CHECK(first == second);
  return 0;
}
