// The set-up both Brenlow benchmarks share: a machine root of its own and a session that holds the
// language library's code-page 037 tables, as a display session has them.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../brenlow/engine/session.h"
#include "bench_machine.h"
#include "plat/win32.h"

class BENCH_SESSION : public SESSION {
 public:
  WORD Start(SESSION_PARAMS* params) override {
    TakeDisplayParams(params);
    return 0;
  }
  void Stop() override {}
};

class BENCH_STATION {
 public:
  // model 6: 24 x 80, any other: 27 x 132. Ok() is false (and the state skipped) without
  // the language library.
  BENCH_STATION(benchmark::State& state, BYTE model) : m_Config(kSessionConfigCopy, 0) {
    m_hLanguage = LoadLibraryA("Brenlow.DUS");
    if (m_hLanguage == nullptr) {
      state.SkipWithError("Brenlow.DUS is not beside the benchmark");
      return;
    }
    SESSION_CONFIG* config = ConfigOf(m_Config.data());
    config->ucKind = kKindDisplay;
    config->ucModel = model;
    memcpy(config->szHostCodePage, "037", 3);
    SESSION_PARAMS params{m_hLanguage, 0, m_Config.data(), &m_View};
    m_Session.Start(&params);
    m_bOk = true;
  }
  ~BENCH_STATION() {
    if (m_hLanguage != nullptr) FreeLibrary(m_hLanguage);
  }
  bool Ok() const { return m_bOk; }
  SESSION_PARAMS Params() { return SESSION_PARAMS{m_hLanguage, 0, m_Config.data(), &m_View}; }
  BENCH_SESSION& Session() { return m_Session; }

 private:
  BenchMachine m_Machine;
  HMODULE m_hLanguage = nullptr;
  std::vector<BYTE> m_Config;
  FE_VIEW m_View = {};
  BENCH_SESSION m_Session;
  bool m_bOk = false;
};
