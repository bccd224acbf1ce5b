// The 5250 records a display session interprets: the first byte chooses the session's screen
// (bit 0: 27 x 132), the second the record's operation code, the third the header's flag
// byte; the rest is the record's data, played into a fresh interpreter, screen, keyboard and
// indicator block.
#include <cstring>
#include <vector>

#include "../../brenlow/display/coh.h"
#include "../../brenlow/display/keyboard.h"
#include "../../brenlow/display/oia.h"
#include "../../brenlow/display/screen.h"
#include "fuzz_machine.h"
#include "plat/win32.h"
#include "session.h"

namespace {

class FUZZ_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override {
    TakeDisplayParams(params);
    return 0;
  }
  void Stop() override {}
};

HMODULE g_hLanguage = nullptr;
FUZZ_SESSION* g_pSession = nullptr;
std::vector<BYTE> g_Config[2];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseFreshMachine();
  g_hLanguage = LoadLibraryA("Brenlow.DUS");
  FUZZ_CHECK(g_hLanguage != nullptr);
  for (int wide = 0; wide < 2; ++wide) {
    g_Config[wide].assign(kSessionConfigCopy, 0);
    SESSION_CONFIG* config = ConfigOf(g_Config[wide].data());
    config->ucKind = kKindDisplay;
    config->ucModel = wide ? 2 : 6;
    memcpy(config->szHostCodePage, "037", 3);
  }
  static FUZZ_SESSION session;
  FE_VIEW view = {};
  SESSION_PARAMS params{g_hLanguage, 0, g_Config[0].data(), &view};
  session.Start(&params);
  g_pSession = &session;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size - 3 > 0xFFFF) return 0;
  int wide = data[0] & 1;
  BYTE opcode = data[1];
  size_t length = size - 3;
  BYTE header[10] = {static_cast<BYTE>((length + 10) >> 8), static_cast<BYTE>(length + 10), 0x12, 0xA0, 0, 0, 4,
                     data[2], 0, opcode};
  // The data in a buffer of its own size, so a read past the record is a fault.
  std::vector<BYTE> record(data + 3, data + size);
  std::vector<BYTE> reply(kReplyBufferSize, 0);
  FE_VIEW view = {};
  SESSION_PARAMS params{g_hLanguage, 0, g_Config[wide].data(), &view};
  SESSION_OBJS objs = {};
  COH coh;
  Keyboard keyboard;
  OIA oia;
  SCREEN screen;
  objs.pSession = g_pSession;
  objs.pCoh = &coh;
  objs.pKeyboard = &keyboard;
  objs.pOia = &oia;
  objs.pScreen = &screen;
  objs.pReplyBuf = reply.data();
  coh.Init(&objs, &params);
  keyboard.Init(&objs, &params);
  oia.Init(&objs, &params);
  FUZZ_CHECK(screen.Init(&objs, &params) == 0);
  // Twice: the second record meets the state the first one left.
  for (int pass = 0; pass < 2; ++pass) {
    WORD r = coh.Process_RX(record.empty() ? nullptr : record.data(), static_cast<WORD>(length), header, opcode);
    FUZZ_CHECK(r == 0 || r == 31);
    FUZZ_CHECK(screen.GetBufferAddress() <= screen.Cells());
    FUZZ_CHECK(screen.GetCursor() < screen.Cells());
    FUZZ_CHECK(objs.dwReplyLen <= kReplyBufferSize);
  }
  screen.FreeBuffers();
  return 0;
}
