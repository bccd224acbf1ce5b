// The CPI-C library's side-information file TQCPIC.INI, read through the calls that list and
// start its systems. Each answer fits its caller's buffer exactly; the calls agree on whether
// the file is usable; every system listed can be started by the name the list gave.
#include <cstring>
#include <string>
#include <vector>

#include "cpic_library.h"
#include "fuzz_machine.h"

namespace {

using cpic::CM_INT32;
using cpic::CM_OK;

constexpr size_t kListEntries = 32, kListEntry = 44, kListExBytes = 72, kNameBytes = 8;

fuzz::CPIC_LIBRARY gCpic;

// A blank-padded field of the list as a zero-ended name.
std::string Field(const BYTE* p, size_t width) {
  std::string s(reinterpret_cast<const char*>(p), width);
  while (!s.empty() && (s.back() == ' ' || s.back() == 0)) s.pop_back();
  return s;
}

CM_INT32 Start(const std::string& name) {
  CM_INT32 rc = -1;
  gCpic.tq_startsystem(name.c_str(), &rc);
  return rc;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  gCpic.Load();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteHostFile(fuzz::HostOnC("WINDOWS/TQCPIC.INI"), data, size);
  CM_INT32 startup = -1, list = -1, listEx = -1, dflt = -1, count = -1;
  gCpic.tq_startup(&startup);
  // Buffers exactly as long as the calls fill, on the heap so that a byte past them is seen.
  std::vector<BYTE> systems(kListEntries * kListEntry), router(kListExBytes);
  std::vector<char> name(kNameBytes);
  gCpic.tq_getsystemlist(systems.data(), &list);
  gCpic.tq_getsystemlistex(router.data(), &count, &listEx);
  gCpic.tq_getdefaultsystemex(name.data(), &dflt);
  FUZZ_CHECK(startup == CM_OK || startup == cpic::CM_PRODUCT_SPECIFIC_ERROR);
  FUZZ_CHECK(list == startup && listEx == startup && dflt == startup);
  if (startup != CM_OK) return 0;
  FUZZ_CHECK(count >= 0 && size_t(count) * kNameBytes <= kListExBytes);

  for (size_t i = 0; i < kListEntries; ++i) {
    const BYTE* entry = systems.data() + i * kListEntry;
    std::string system = Field(entry, 8);
    if (system.empty()) {
      FUZZ_CHECK(Field(entry, kListEntry).empty());  // an unused entry is all zero
      continue;
    }
    FUZZ_CHECK(Start(system) == CM_OK);
    std::string luName = Field(entry + 16, 8);
    if (!luName.empty()) FUZZ_CHECK(Start(luName) == CM_OK);
    CM_INT32 rc = -1;
    gCpic.tq_startsystemviainstance(system.c_str(), "MAIN", &rc);
    FUZZ_CHECK(rc == CM_OK || rc == cpic::CM_PARAMETER_ERROR);
  }
  std::string defaultSystem(name.data(), strnlen(name.data(), kNameBytes));
  if (!defaultSystem.empty()) Start(defaultSystem);
  FUZZ_CHECK(Start("") != CM_OK);
  CM_INT32 rc = -1;
  gCpic.tq_cleanup(&rc);
  return 0;
}
