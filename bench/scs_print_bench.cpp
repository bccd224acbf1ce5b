// A dense 66-line SCS report (132 characters a line) through the SCS interpreter and the
// page composer to a front end that takes every buffer and does nothing. Goal: far more
// pages a second than any printer prints (thousands), so the engine never holds one back.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_machine.h"
#include "frontend.h"
#include "scs_report.h"
#include "lu_descriptor.h"
#include "print/printer.h"
#include "print/scs.h"
#include "sna/sna_frame.h"
#include "sna/sna_piu.h"
#include "sna/tests/request_image.h"

namespace {

using scsbench::BytesPrinted;
using scsbench::kRuSize;

class BENCH_SESSION : public LU_SERVICES {
 public:
  BYTE ToPC(BYTE b) override { return b >= 0xC1 && b <= 0xC9 ? static_cast<BYTE>('A' + b - 0xC1) : ' '; }
  BYTE ToHost(BYTE b) const override { return b >= 'A' && b <= 'I' ? static_cast<BYTE>(0xC1 + b - 'A') : 0x40; }
  void Unbind() override {}
  void SendPositiveResponse() override { ++nResponses; }
  void SendNegativeResponse(DWORD) override {}
  void SetPrintWait(DWORD) override {}
  DWORD GetNotifyTarget() const override { return 1; }
  bool LoadText(UINT, char*, int) override { return false; }
  size_t nResponses = 0;
};

// One page of the report cut into RUs, each a PIU.
std::vector<SNA_PIU*> ReportPage() {
  const std::vector<BYTE> page = scsbench::ReportPage();
  std::vector<SNA_PIU*> rus;
  for (size_t at = 0; at < page.size(); at += kRuSize) {
    std::vector<BYTE> image = RequestImage(page.data() + at, std::min(page.size() - at, kRuSize));
    rus.push_back(new SNA_PIU(image.data(), static_cast<DWORD>(image.size())));
  }
  return rus;
}

void BM_ScsReportPages(benchmark::State& state) {
  BenchMachine machine;
  CreateFramePool(FRAME_POOL_COUNT, FRAME_DATA_SIZE);
  SetFrontEndCallback(scsbench::NullFrontEnd);
  {
    LU_DESCRIPTOR settings;
    memset(&settings, 0, sizeof settings);
    settings.ucTopMargin = 1;
    settings.ucBottomMargin = 66;
    settings.ucLeftMargin = 1;
    settings.ucRightMargin = 132;
    settings.ucCrLfScs = 1;
    BENCH_SESSION session;
    PRINTER printer;
    SCS scs;
    LU_COMPONENTS c{};
    c.pSession = &session;
    c.pPrinter = &printer;
    c.pHandler = &scs;
    printer.Open(c, &settings, 1);
    printer.SetLuType(prt::kLuTypeScs);
    scs.Init(c, 1, 0, 0);
    std::vector<SNA_PIU*> rus = ReportPage();
    printer.StartJob();
    BytesPrinted() = 0;
    for (auto _ : state) {
      for (SNA_PIU* p : rus) {
        p->Rewind();
        scs.Process(p);
      }
    }
    printer.EndJob();
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(BytesPrinted()));
    for (SNA_PIU* p : rus) delete p;
  }
  SetFrontEndCallback(nullptr);
  DeleteFramePool();
}
BENCHMARK(BM_ScsReportPages)->Unit(benchmark::kMicrosecond);

}  // namespace
