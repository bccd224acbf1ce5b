// The configuration records VORIN copies from config.dll: LINK_CONFIG over arbitrary record
// bytes and lengths (given by a config.dll double in a folder of its own), then every
// reading of them the engine offers.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "link_config.h"
#include "plat/module.h"

namespace {

typedef void(WINAPI* FeedFn)(const BYTE*, size_t);
HMODULE gDouble = nullptr;
FeedFn gFeed = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  gDouble = LoadLibraryA(fuzz::BesideProgram("fuzzcfg/config.dll").c_str());
  if (gDouble) gFeed = plat::ProcAs<FeedFn>(GetProcAddress(gDouble, "FuzzConfigFeed"));
  FUZZ_CHECK(gDouble && gFeed);
  return 0;
}

// Input: the link's name (up to the first NUL, at most 100 bytes), then the double's input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t nameLength = strnlen(reinterpret_cast<const char*>(data), size < 100 ? size : 100);
  std::string name(reinterpret_cast<const char*>(data), nameLength);
  size_t skip = nameLength < size ? nameLength + 1 : nameLength;
  gFeed(data + skip, size - skip);

  auto config = std::make_unique<LINK_CONFIG>();
  UINT loaded = config->Load(gDouble, name.c_str());
  WORD linkLen = 0xFFFF, sessLen = 0xFFFF;
  UINT sized = config->GetRecordSizes(0, &linkLen, &sessLen);
  FUZZ_CHECK((loaded == 0) == (sized == 0));
  if (loaded != 0) return 0;
  FUZZ_CHECK(strnlen(config->DriverPath(), MAX_PATH) < MAX_PATH);

  // The front end's buffers are exactly as long as the sizes it was told.
  std::vector<BYTE> link(linkLen), sess(sessLen);
  FUZZ_CHECK(config->CopyRecords(0, linkLen ? link.data() : nullptr, sessLen ? sess.data() : nullptr) == 0);
  auto descriptor = std::make_unique<LU_DESCRIPTOR>();
  for (int i : {-1, 0, 1, CFG_LU_COUNT / 2, CFG_LU_COUNT - 1, CFG_LU_COUNT}) {
    UINT rc = config->GetLUDescriptor(0, i, descriptor.get());
    FUZZ_CHECK((rc == 0) == (i >= 0 && i < CFG_LU_COUNT));
    if (rc == 0) {
      FUZZ_CHECK(strnlen(descriptor->szOemCodePage, sizeof descriptor->szOemCodePage) < sizeof descriptor->szOemCodePage);
      FUZZ_CHECK(strnlen(descriptor->szInitFile, sizeof descriptor->szInitFile) < sizeof descriptor->szInitFile);
      FUZZ_CHECK(strnlen(descriptor->szTermFile, sizeof descriptor->szTermFile) < sizeof descriptor->szTermFile);
    }
  }
  LINK_OPEN_BLOCK block;
  memset(&block, 0, sizeof block);
  if (config->GetLinkOpenParms(0, &block) == 0)
    FUZZ_CHECK(strnlen(block.szDriverPath, sizeof block.szDriverPath) < sizeof block.szDriverPath);
  return 0;
}
