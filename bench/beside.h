// Runs an operation and its baseline in alternating batches within one benchmark, so both meet
// the same machine load, and reports each one's cost per call and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

template <class Op, class Base>
void RunBeside(benchmark::State& state, Op op, Base base, int batch = 1000) {
  using Clock = std::chrono::steady_clock;
  double opNs = 0, baseNs = 0;
  double calls = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < batch; ++i) op();
    auto t1 = Clock::now();
    for (int i = 0; i < batch; ++i) base();
    auto t2 = Clock::now();
    opNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    baseNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    calls += batch;
  }
  state.counters["op_ns"] = opNs / calls;
  state.counters["base_ns"] = baseNs / calls;
  state.counters["ratio"] = baseNs > 0 ? opNs / baseNs : 0;
}
