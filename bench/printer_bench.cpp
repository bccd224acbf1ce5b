// Pages per second of a dense report through the SCS interpreter and the page composer to a
// front end that accepts every message.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_machine.h"
#include "engine/callback.h"
#include "printer/printer.h"
#include "printer/scs.h"

namespace {

// Builds a printer configuration and one dense page in memory, then feeds that page again and
// again to the SCS interpreter, with a stub standing in for the front end. The stub answers pitch
// requests with 1440 divided by the value asked for, so 15 gives 96 and 6 gives 240; a zero value
// skips the division. The callback is installed before the printer is set up, and the whole run is
// one print job, opened before the loop and closed after it.
LRESULT CALLBACK NullFrontEnd(HWND, UINT code, WPARAM wParam, LPARAM) {
  if ((code == WC_SETCPI || code == WC_SETLPI) && wParam != 0) return static_cast<LRESULT>(1440 / wParam);
  return 0;
}

std::vector<BYTE> PrinterRecord() {
  std::vector<BYTE> record(7572, 0);
  SESSION_CONFIG* c = ConfigOf(record.data());
  c->dwSize = 7572;
  c->ucKind = kKindPrinter;
  c->ucPrinterModel = kModel5219;
  c->ucTrayCount = 1;
  c->wPrinterPartOffset = 600;
  c->wTrayLocate[0] = 400;
  // The tray record is a view into the same byte buffer, so these assignments change the vector
  // that is returned.
  TRAY_RECORD* t = reinterpret_cast<TRAY_RECORD*>(record.data() + 600);
  t->wPageWidth = 20160;
  // At 6 lines an inch a line takes 240 units, and 66 lines fill exactly 15,840.
  t->wPageLength = 15840;
  t->wLeftMargin = 360;
  t->ucCpiMode = kCpiHost;
  t->ucCpi = 15;
  t->ucLpi = 6;
  t->ucHostOrientation = 1;
  return record;
}

// One page: 66 lines of 132 characters at 15 characters per inch, then a form feed.
std::vector<BYTE> DensePage() {
  std::vector<BYTE> page = {0x2B, 0xD2, 0x04, 0x29, 0x00, 0x0F};
  for (int line = 0; line < 66; ++line) {
    // Each tenth column is an EBCDIC blank, 13 in a line; the others cycle through the nine codes
    // 0xC1 to 0xC9, starting one code further on each line.
    for (int col = 0; col < 132; ++col) page.push_back(static_cast<BYTE>(col % 10 == 9 ? 0x40 : 0xC1 + (line + col) % 9));
    page.push_back(0x15);
  }
  page.push_back(0x0C);
  return page;
}

void BM_DenseReportPages(benchmark::State& state) {
  BenchMachine machine;
  FE_SetCallback(NullFrontEnd);
  std::vector<BYTE> config = PrinterRecord();
  // The parameters point into config, which must therefore outlive the interpreter's and printer's
  // use of it.
  SESSION_PARAMS params = {nullptr, 0, config.data(), nullptr};
  SESSION_OBJS objs = {};
  SCS scs;
  PRINTER printer;
  if (scs.Init(&objs, &params) != 0 || printer.Init(&objs, &params) != 0) {
    state.SkipWithError("set-up failed");
    return;
  }
  printer.PrintStart();
  std::vector<BYTE> page = DensePage();
  const size_t kRecord = 2048;  // the page arrives in records of this size
  for (auto _ : state) {
    for (size_t at = 0; at < page.size(); at += kRecord) {
      // The page is 6 + 66 * 133 + 1 = 8,785 bytes, so it goes out as four full records and a last
      // one of 593.
      size_t n = page.size() - at < kRecord ? page.size() - at : kRecord;
      scs.ProcessRxBuf(page.data() + at, static_cast<WORD>(n), 1);
    }
  }
  // The job is ended while the callback is still installed, so its closing messages have a
  // receiver.
  printer.PrintEnd();
  FE_SetCallback(nullptr);
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DenseReportPages);

}  // namespace
