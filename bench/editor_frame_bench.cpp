// The editor frame's parameterChanged as processing threads call it (one, then four threads at
// once on a frame of a module with 200 parameters): cost per call, and the heap allocations per
// call, which must be zero. Needs an X display (DISPLAY) for the frame window.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocation_counter.h"
#include "bench/gui_bench_support.h"
#include "editors/gui_container_frame.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/zimble.h"

namespace korvane {
namespace {

class FrameBenchModule : public Zimble {
 public:
  FrameBenchModule() {
    setName("Bench");
    for (int i = 0; i < 200; ++i) {
      insertParameter(new Parameter(this, i, "Parameter " + std::to_string(i), 0.5, 1, true, "", 2,
                                    0.0, 1.0, 0.01, kScalingLinear, ""));
    }
  }
  void process() override {}
};

GUIContainerFrame* benchFrame() {
  static FrameBenchModule module;
  static GUIContainerFrame* frame = new GUIContainerFrame(&module, WindowRect(), nullptr);
  return frame;
}

void BM_ParameterChanged(benchmark::State& state) {
  GUIContainerFrame* frame = benchFrame();
  const uint64_t before = bench::countedAllocations();
  int32_t id = int32_t(state.thread_index());
  for (auto _ : state) {
    frame->parameterChanged(id);
    id = id == 199 ? 0 : id + 1;
  }
  state.counters["allocations_per_call"] = benchmark::Counter(
      double(bench::countedAllocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ParameterChanged)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  if (!korvane::bench::startWxOnDisplay("editor_frame_bench")) {
    fprintf(stderr, "editor_frame_bench needs an X display (DISPLAY)\n");
    return 1;
  }
  korvane::bench::useDefaultSkin();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
