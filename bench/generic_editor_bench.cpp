// Construction of the generic module editor for a module with 200 parameters (sliders, knobs,
// menus, switches and numeric fields in turn): the whole panel, toolkit frame and rows included,
// inside a real window. Target: under 100 ms per editor. Needs an X display (DISPLAY).

#include <benchmark/benchmark.h>
#include <wx/frame.h>

#include <string>

#include "bench/gui_bench_support.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/zimble.h"
#include "widgets/gui_generic.h"

namespace korvane {
namespace {

class GenericBenchModule : public Zimble {
 public:
  explicit GenericBenchModule(int count) {
    setName("Bench");
    for (int i = 0; i < count; ++i) {
      const std::string name = "Parameter " + std::to_string(i);
      switch (i % 5) {
        case 0:
          insertParameter(new Parameter(this, i, name, 0.5, 1, true, "", 2, 0.0, 1.0, 0.01,
                                        kScalingLinear, ""));
          break;
        case 1:
          insertParameter(new Parameter(this, i, name, 0.5, 13, true, "", 2, 0.0, 1.0, 0.01,
                                        kScalingLinear, "0.5"));
          break;
        case 2: {
          Parameter* p = insertParameter(
              new Parameter(this, i, name, 0.0, 3, true, "", 0, 0.0, 2.0, 1.0, kScalingLinear, ""));
          p->addChoices({"Sine", "Square", "Saw"});
          break;
        }
        case 3:
          insertParameter(new Parameter(this, i, name, false, 2, true, kScalingLinear));
          break;
        default:
          insertParameter(new Parameter(this, i, name, 10.0, 4, true, "", 2, 0.0, 100.0, 0.01,
                                        kScalingLinear, ""));
          break;
      }
    }
  }
  void process() override {}
};

void BM_GenericEditorConstruction200(benchmark::State& state) {
  if (!bench::startWxOnDisplay("generic_editor_bench")) {
    state.SkipWithError("no X display (set DISPLAY)");
    return;
  }
  GenericBenchModule module(200);
  auto* top = new wxFrame(nullptr, wxID_ANY, "generic editor bench");
  for (auto _ : state) {
    auto* editor = new GUIGeneric(&module, nullptr, top);
    benchmark::DoNotOptimize(editor);
    state.PauseTiming();
    editor->Destroy();
    wxTheApp->ProcessIdle();
    state.ResumeTiming();
  }
  top->Destroy();
  wxTheApp->ProcessIdle();
}
BENCHMARK(BM_GenericEditorConstruction200)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
