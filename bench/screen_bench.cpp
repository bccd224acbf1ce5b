// Writing a full 27 x 132 screen of fields into the presentation space: every row holds nine
// input fields of 13 cells, each with its data, and a closing run of output text (243 fields).
#include "../brenlow/display/coh.h"
#include "../brenlow/display/keyboard.h"
#include "../brenlow/display/oia.h"
#include "../brenlow/display/screen.h"
#include "../brenlow/protocol/codes5250.h"
#include "brenlow_bench_station.h"

namespace {

constexpr BYTE kRows = 27;
constexpr BYTE kColumns = 132;
constexpr int kFieldsPerRow = 9;
constexpr WORD kFieldLength = 13;

void BM_WriteFullScreenOfFields(benchmark::State& state) {
  BENCH_STATION station(state, 2);
  if (!station.Ok()) return;
  SESSION_PARAMS params = station.Params();
  SESSION_OBJS objs = {};
  COH coh;
  Keyboard keyboard;
  OIA oia;
  SCREEN screen;
  objs.pSession = &station.Session();
  objs.pCoh = &coh;
  objs.pKeyboard = &keyboard;
  objs.pOia = &oia;
  objs.pScreen = &screen;
  coh.Init(&objs, &params);
  keyboard.Init(&objs, &params);
  oia.Init(&objs, &params);
  if (screen.Init(&objs, &params) != 0) {
    state.SkipWithError("no planes");
    return;
  }
  // One Start of Field with its data, then the order that ends it.
  std::vector<BYTE> record = {c5250::kOrderStartOfField, 0x40, 0x00, 0x80, 0x05, 0x24, 0x00, kFieldLength};
  const size_t orderLength = record.size();
  for (WORD i = 0; i < kFieldLength; ++i) record.push_back(static_cast<BYTE>(0xC1 + i % 9));
  record.push_back(c5250::kOrderSetBufferAddress);
  const BYTE text[] = {0xE3, 0xC5, 0xE7, 0xE3, 0x40, 0x40};  // "TEXT  "
  for (auto _ : state) {
    screen.ClearFormatTable();
    screen.SetScreenSize(0);
    for (BYTE row = 1; row <= kRows; ++row) {
      for (int f = 0; f < kFieldsPerRow; ++f) {
        screen.SetBufferAddress(row, static_cast<BYTE>(1 + f * (kFieldLength + 1)));
        UINT bytes = static_cast<UINT>(record.size());
        screen.SetField(record.data(), static_cast<UINT>(orderLength), &bytes);
      }
      screen.SetBufferAddress(row, kColumns - sizeof text + 1);
      for (BYTE b : text) screen.WriteDataByte(b);
    }
    benchmark::DoNotOptimize(screen.DisplayPlane());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows * kFieldsPerRow);
  state.counters["fields"] = screen.Fields().wCount;
}
BENCHMARK(BM_WriteFullScreenOfFields)->Unit(benchmark::kMicrosecond);

}  // namespace
