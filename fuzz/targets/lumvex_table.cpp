// The double-byte conversion tables (LUMVEX.TBL) as Brenlow has them loaded: an arbitrary
// file, then conversions through whatever was loaded.
#include "fuzz_machine.h"
#include "lumvex.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteHostFile(fuzz::HostOnC("lumvex/LUMVEX.TBL"), data, size);
  int rc = bLoadDBCSTables("C:\\LUMVEX\\");
  FUZZ_CHECK(rc == 0 || rc == 3);
  WORD seen = 0;
  for (unsigned code : {0x0000u, 0x4040u, 0x4141u, 0x7FFFu, 0xFFFFu}) {
    seen ^= wNHCToDBCS(static_cast<WORD>(code));
    seen ^= wDBCSToNHC(static_cast<WORD>(code));
  }
  (void)seen;
  return 0;
}
