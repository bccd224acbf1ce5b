// Full 24 x 80 screens through VORIN's 3270 data stream handler into a display's
// presentation space, the video words recomputed and the front end told after each. Goal:
// well above 100,000 screens a second for the interpreter alone (open emulators manage
// about 6,000 a second with the network included).
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_machine.h"
#include "display/coh.h"
#include "display/ds3270_codes.h"
#include "display/keyboard.h"
#include "display/oia.h"
#include "display/screen.h"
#include "frontend.h"
#include "print/printer.h"
#include "sna/sna_frame.h"
#include "sna/sna_piu.h"
#include "sna/tests/request_image.h"

namespace {

using namespace ds3270;

class BENCH_SESSION : public LU_SERVICES {
 public:
  BYTE ToPC(BYTE b) override { return b >= 0xC1 && b <= 0xE9 ? static_cast<BYTE>('A' + (b & 0x0F)) : ' '; }
  BYTE ToHost(BYTE b) const override { return b; }
  void Unbind() override {}
  void SendPositiveResponse() override { ++nResponses; }
  void SendNegativeResponse(DWORD) override { ++nRefused; }
  void SetPrintWait(DWORD) override {}
  DWORD GetNotifyTarget() const override { return 1; }
  bool LoadText(UINT, char*, int) override { return false; }
  size_t nResponses = 0, nRefused = 0;
};

LRESULT WINAPI NullFrontEnd(DWORD, DWORD, DWORD, DWORD) { return 0; }

// Erase/Write of a full screen: every row a protected label, an unprotected input field
// with colour and data to the end of the row.
std::vector<BYTE> FullScreen() {
  std::vector<BYTE> s = {CMD_ERASE_WRITE, WCC_RESET | WCC_KEYBOARD_RESTORE};
  for (DWORD row = 0; row < 24; ++row) {
    BYTE b1, b2;
    SCREEN::EncodeAddress(row * 80, &b1, &b2);
    s.insert(s.end(), {ORDER_SBA, b1, b2, ORDER_SF, 0x60});
    for (int i = 0; i < 19; ++i) s.push_back(static_cast<BYTE>(0xC1 + i % 9));
    s.insert(s.end(), {ORDER_SFE, 2, XA_FIELD, 0x40, XA_COLOR, 0xF4});
    for (int i = 0; i < 59; ++i) s.push_back(static_cast<BYTE>(0xD1 + i % 9));
  }
  s.push_back(ORDER_IC);
  return s;
}

void BM_FullScreens(benchmark::State& state) {
  BenchMachine machine;
  CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE);
  SetFrontEndCallback(NullFrontEnd);
  {
    BENCH_SESSION session;
    OIA oia;
    KEYBOARD keyboard;
    PRINTER printer;
    SCREEN screen;
    COH coh;
    LU_COMPONENTS c{};
    c.pSession = &session;
    c.pOia = &oia;
    c.pKeyboard = &keyboard;
    c.pPrinter = &printer;
    c.pScreen = &screen;
    c.pHandler = &coh;
    oia.Init(&session);
    keyboard.Init(c);
    screen.Init(c, 2, scr::kKindDisplay, 0, nullptr);
    coh.Init(c, 2, 0, 0);
    const std::vector<BYTE> ru = FullScreen();
    std::vector<BYTE> image = RequestImage(ru.data(), ru.size());
    SNA_PIU piu(image.data(), static_cast<DWORD>(image.size()));
    for (auto _ : state) {
      piu.Rewind();
      coh.Process(&piu);
      benchmark::DoNotOptimize(screen.Video(1919));
    }
    if (session.nRefused || session.nResponses != state.iterations() || screen.Char(1919) == ' ')
      state.SkipWithError("the screen was not written whole");
    state.counters["screens/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ru.size()));
  }
  SetFrontEndCallback(nullptr);
  DeleteFramePool();
}
BENCHMARK(BM_FullScreens)->Unit(benchmark::kMicrosecond);

}  // namespace
