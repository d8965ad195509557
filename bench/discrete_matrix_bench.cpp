// Cost of the 64 x 64 discrete matrix per block at 48 kHz, block 64: the scan of its 4096 cells
// with no cell on, and with two cells on per input and one event on every input (128 routed
// copies a block). The module is made by its class and processed offline once per block, the
// events set into its inputs once.

#include <benchmark/benchmark.h>

#include "bench/offline_module_run.h"
#include "modules/utility/discrete_matrix.h"

namespace korvane {
namespace {

constexpr uint32_t kDiscreteMatrixBenchSize = 64;

void routeAndFeed(Zimble& z) {
  auto& m = static_cast<DiscreteMatrix&>(z);
  for (uint32_t i = 0; i < kDiscreteMatrixBenchSize; ++i) {
    for (uint32_t j : {i, (i + 1) % kDiscreteMatrixBenchSize}) {
      Parameter* cell = m.getParameter(m.cellId(i, j));
      m.setParameterBool(cell, true);
      m.parameterChanged(m.cellId(i, j), cell);
    }
    m.discreteInput(i).push_back(DiscreteEvent::makeReal(int32_t(i % 64), double(i)));
  }
}

void BM_DiscreteMatrix64Idle(benchmark::State& state) {
  bench::runModuleOffline(state, new DiscreteMatrix(64), 64);
}

void BM_DiscreteMatrix64Routing(benchmark::State& state) {
  bench::runModuleOffline(state, new DiscreteMatrix(64), 64, routeAndFeed);
}

BENCHMARK(BM_DiscreteMatrix64Idle);
BENCHMARK(BM_DiscreteMatrix64Routing);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
