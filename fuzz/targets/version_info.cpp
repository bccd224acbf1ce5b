// GetFileVersionInfoA and VerQueryValueA over arbitrary files, with buffers of the size
// asked for and smaller ones.
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "plat/version.h"
#include "plat/winerror.h"

namespace {

constexpr const char* kFile = "C:\\FUZZ\\FILE.DLL";

// Accepts a failed root query, since an arbitrary file may hold no fixed information; on success
// the returned range must have the structure's size and lie wholly inside the block.
void Query(const std::vector<BYTE>& block) {
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", &fixed, &length)) return;
  const BYTE* at = static_cast<const BYTE*>(fixed);
  FUZZ_CHECK(length == sizeof(VS_FIXEDFILEINFO));
  FUZZ_CHECK(at >= block.data() && at + length <= block.data() + block.size());
  VS_FIXEDFILEINFO info;
  // Copying touches every byte of the result and needs no alignment of the pointer.
  memcpy(&info, at, sizeof info);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteHostFile(fuzz::HostOnC("fuzz/file.dll"), data, size);
  // Starts nonzero so that the check below shows the call cleared it.
  DWORD handle = 1;
  DWORD need = GetFileVersionInfoSizeA(kFile, &handle);
  FUZZ_CHECK(handle == 0);
  if (need == 0) {
    std::vector<BYTE> none(64);
    FUZZ_CHECK(!GetFileVersionInfoA(kFile, 0, static_cast<DWORD>(none.size()), none.data()));
    return 0;
  }
  FUZZ_CHECK(need <= size);
  std::vector<BYTE> block(need);
  FUZZ_CHECK(GetFileVersionInfoA(kFile, 0, need, block.data()));
  Query(block);
  // A short buffer may be refused, but whatever it yields must still stay in bounds. A need of 10
  // tries 5, 9 and 1; a need of 1 tries nothing.
  for (DWORD smaller : {need / 2, need - 1, DWORD{1}}) {
    if (smaller == 0 || smaller >= need) continue;
    std::vector<BYTE> part(smaller);
    if (GetFileVersionInfoA(kFile, 0, smaller, part.data())) Query(part);
  }
  return 0;
}
