// A dense 66-line SCS report (132 characters a line) through the printer LU session: every
// page one bracket of RUs of 256 bytes, handed to the session as the node would (queued, then
// taken one an idle pass), answered through its half-session, composed and sent as print
// buffers to a front end that acknowledges each at once. Goal: thousands of pages a second,
// far more than any printer prints.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "frontend.h"
#include "scs_report.h"
#include "lu/tests/prt_rig.h"
#include "sna/sna_frame.h"

namespace {

using scsbench::BytesPrinted;
using scsbench::kRuSize;

std::string EnginePath() { return plat::ToWinPath(BenchFolder() + "/VORIN.dll"); }

void BM_PrinterLuReportPages(benchmark::State& state) {
  BenchMachine machine;
  CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE);
  DispatcherInit(nullptr);
  SetFrontEndCallback(scsbench::NullFrontEnd);
  {
    prtrig::RIG rig;
    rig.node.bKeep = false;
    if (rig.Open(prtrig::EngineModule(EnginePath()), prtrig::Settings()) != 0) {
      state.SkipWithError("VORIN.dll and its code page tables are not beside the benchmark");
    } else {
      rig.Start();
      const std::vector<BYTE> page = scsbench::ReportPage();
      const size_t count = (page.size() + kRuSize - 1) / kRuSize;
      BytesPrinted() = 0;
      for (auto _ : state) {
        // One bracket, one chain: BB and EB on its first RU, the last asks for a response.
        for (size_t i = 0; i < count; ++i) {
          std::vector<BYTE> ru(page.begin() + i * kRuSize, page.begin() + std::min(page.size(), (i + 1) * kRuSize));
          const BYTE rh0 = static_cast<BYTE>((i == 0 ? 0x02 : 0) | (i + 1 == count ? 0x01 : 0));
          const BYTE rh1 = static_cast<BYTE>(i + 1 == count ? 0x80 : 0x90);
          rig.Deliver(rig.Data(rh0, rh1, i == 0 ? 0xC0 : 0x00, ru));
          rig.pSession->PrintDone();
          rig.Pump();
        }
      }
      state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
      state.SetBytesProcessed(static_cast<int64_t>(BytesPrinted()));
    }
    rig.Close();
  }
  SetFrontEndCallback(nullptr);
  DispatcherTerm();
  DeleteFramePool();
}
BENCHMARK(BM_PrinterLuReportPages)->Unit(benchmark::kMicrosecond);

}  // namespace
