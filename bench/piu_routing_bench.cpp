// PIUs routed from the link driver through the SNA node to an LU session: the link driver
// test double holds the frames, the node's idle task receives and routes them, a counting
// session takes them. Goal: well over 100,000 PIUs a second, so the node is never what
// holds a printer back.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "dispatcher.h"
#include "fake_link_driver.h"
#include "idle_session.h"
#include "lu/node_session.h"
#include "plat/testing.h"
#include "bench_machine.h"
#include "plat/win32.h"
#include "sna/sna_frame.h"
#include "sna/sna_piu.h"
#include "sna_node.h"

namespace {

// Takes every PIU and counts it.
class COUNTING_SESSION : public IDLE_SESSION {
 public:
  COUNTING_SESSION() : IDLE_SESSION(LU_STATE_BOUND) {}
  void Receive(SNA_PIU* p) override {
    nBytes += static_cast<size_t>(p->GetRULength());
    ++nReceived;
    delete p;
  }
  size_t nReceived = 0, nBytes = 0;
};

COUNTING_SESSION* gSession = nullptr;
NODE_LU_SESSION* MakeSession(BYTE) { return gSession = new COUNTING_SESSION(); }

void BM_RouteToLu(benchmark::State& state) {
  BenchMachine machine;
  CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE);
  DispatcherInit(nullptr);
  SetLuSessionFactory(&MakeSession);
  std::string driver = plat::ToWinPath(BenchFolder() + "/DRVTEST.DLL");
  HMODULE hFake = LoadLibraryA(driver.c_str());
  if (hFake == nullptr || driver.size() >= 80) {
    state.SkipWithError("the link driver test double is missing");
    return;
  }
  fakelink::STATE* fake = plat::ProcAs<fakelink::STATE_FN>(GetProcAddress(hFake, "FakeLinkState"))();
  *fake = fakelink::STATE{};
  fake->status.ucLinkUp = fake->status.ucHostSessionUp = 1;
  {
    LINK_OPEN_BLOCK block{};
    block.ucLinkType = 0x51;
    block.wMaxFrame = 521;
    strcpy(block.szDriverPath, driver.c_str());
    SNA_NODE node(nullptr, nullptr);
    node.Open(block, nullptr, nullptr, nullptr);
    LU_DESCRIPTOR desc{};
    desc.ucLocalAddr = 2;
    desc.ucLuType = 3;
    desc.ucLuNumber = 1;
    node.OpenLU(0, &desc, 0);
    fake->rx.push_back({{0x2D, 0, 0, 0, 0, 1, 0x6B, 0x80, 0, 0x11, 0x01, 0x05}});  // ACTPU
    DispatcherIdle();
    // A frame of data for the LU, of the size the benchmark names.
    fakelink::RX_FRAME frame{{0x2C, 0, 2, 1, 0, 1, 0x03, 0x80, 0}};
    frame.frame.resize(9 + static_cast<size_t>(state.range(0)), 0x40);
    constexpr int kBatch = 64;
    for (auto _ : state) {
      state.PauseTiming();
      for (int i = 0; i < kBatch; ++i) fake->rx.push_back(frame);
      state.ResumeTiming();
      // One frame for a session ends a poll: one idle pass per PIU.
      for (int i = 0; i < kBatch; ++i) DispatcherIdle();
    }
    state.SetItemsProcessed(static_cast<int64_t>(gSession->nReceived));
    state.SetBytesProcessed(static_cast<int64_t>(gSession->nBytes));
    if (!fake->rx.empty()) state.SkipWithError("frames were left unrouted");
    node.CloseLU(1);
  }
  FreeLibrary(hFake);
  SetLuSessionFactory(nullptr);
  DispatcherTerm();
  DeleteFramePool();
}
BENCHMARK(BM_RouteToLu)->Arg(1)->Arg(256)->Arg(512);

}  // namespace
