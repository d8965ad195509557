#pragma once
// One module processed offline once per iteration at 48 kHz, without a board: its inputs left
// unconnected (the silent buffer), and the cost per output sample reported as "ns_per_sample".

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "model/dsp_info.h"
#include "model/sync.h"
#include "model/zimble.h"

namespace korvane::bench {

class OfflineModuleContext : public NullZimbleContext {
 public:
  SyncSourceManager* getSyncSourceManager() override { return &sources; }
  SyncSourceManager sources;
};

// Processes `module` (owned from here on) once per iteration at the given block size, after
// setUp.
inline void runModuleOffline(benchmark::State& state, Zimble* module, uint32_t block,
                             const std::function<void(Zimble&)>& setUp = {}) {
  DSPInfo dsp(48000, block, 1024, 4, 0, false);
  OfflineModuleContext context;
  std::unique_ptr<Zimble> owned(module);
  module->init(&context, &dsp);
  if (setUp) setUp(*module);
  module->start();
  for (auto _ : state) {
    module->process();
    benchmark::DoNotOptimize(module->sampleOutput(0));
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_sample"] = benchmark::Counter(
      double(block), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

inline void setModuleParameter(Zimble& m, int32_t id, double v) {
  m.setParameterDouble(m.getParameter(id), v);
  m.parameterChanged(id, m.getParameter(id));
}

}  // namespace korvane::bench
