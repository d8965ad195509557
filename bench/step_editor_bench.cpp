// The step editor with 128 steps at the MIDI graph panel's size (486 x 150) on an offscreen
// frame: one step of a mouse drag across the bars (the values written, the gap filled and the
// surface redrawn), and a full redraw of the editor. Target: the drag step under 2 ms.

#include <benchmark/benchmark.h>

#include <vector>

#include "controls/cz01_step_editor.h"
#include "toolkit/frame.h"
#include "toolkit/offscreen_window.h"
#include "toolkit/text_label.h"

namespace {

using namespace VSTGUI;

// 128 steps in 0..127 held in memory.
class BenchSteps : public CZ01StepData {
 public:
  uint16_t getNumSteps() override { return 128; }
  int32_t getValueRange(int16_t& min, int16_t& max) override {
    min = 0;
    max = 127;
    return 127;
  }
  void setStepValue(uint64_t index, int16_t value) override { values[index] = value; }
  bool getStepValue(uint64_t index, int16_t& value) override {
    value = values[index];
    return true;
  }
  void incrementStepValue(uint64_t index, int32_t delta) override {
    values[index] = int16_t(values[index] + delta);
  }
  void resetSteps() override {
    for (int i = 0; i < 128; ++i) values[i] = int16_t(i);
  }
  bool addStepDataListener(CZ01StepDataListener*) override { return true; }
  bool removeStepDataListener(CZ01StepDataListener*) override { return true; }
  int16_t values[128] = {};
};

struct StepEditorScene {
  StepEditorScene() {
    data.resetSteps();
    frame = new CFrame(CRect(0, 0, 486, 150), &parent);
    window = parent.lastWindow;
    StepContainerDesc c;
    c.rect = CRect(0, 0, 486, 150);
    c.frameStyle = 2;
    editor = new CZ01StepEditor(c, nullptr);
    editor->setStepData(&data);
    auto* label = new CTextLabel(CRect(0, 0, 386, 12), "");
    editor->addView(label);
    editor->addRoleView("displayUser", label);
    StepEditorDesc d;
    d.viewRect = CRect(0, 12, 386, 150);
    d.drawRect = CRect(8, 12, 378, 140);
    d.numSteps = 128;
    d.maxValue = 127;
    d.backgroundColor = CColor(0x7A, 0x7A, 0x7A, 0xF4);
    d.stepFillColor = CColor(0x2E, 0x4F, 0x6E, 0xFF);
    d.cursorColor = CColor(0x4E, 0x6F, 0x8E, 0xFF);
    d.baselineColor = colorBlack;
    d.keyboardEditing = true;
    d.showIndex = true;
    editor->createEditor(d);
    frame->addView(editor);
    window->paintPending();
  }
  ~StepEditorScene() { frame->forget(); }
  OffscreenParent parent;
  OffscreenWindow* window = nullptr;
  CFrame* frame = nullptr;
  CZ01StepEditor* editor = nullptr;
  BenchSteps data;
};

// One pointer move of a drag that sweeps back and forth across all 128 steps, four steps at a
// time, and the repaint it causes.
void BM_StepEditorDragStep(benchmark::State& state) {
  StepEditorScene scene;
  scene.frame->handleMouseDown(CPoint(10, 80), kLButton);
  int step = 0, direction = 4;
  for (auto _ : state) {
    step += direction;
    if (step >= 127 || step <= 0) direction = -direction;
    const double x = 8 + (step + 0.5) * (370.0 / 128.0);
    const double y = 20 + (step * 7) % 110;
    scene.frame->handleMouseMoved(CPoint(x, y), kLButton);
    scene.window->paintPending();
  }
  scene.frame->handleMouseUp(CPoint(10, 80), kLButton);
}
BENCHMARK(BM_StepEditorDragStep)->Unit(benchmark::kMillisecond);

void BM_StepEditorFullRedraw(benchmark::State& state) {
  StepEditorScene scene;
  for (auto _ : state) {
    scene.frame->invalid();
    scene.window->paintPending();
  }
}
BENCHMARK(BM_StepEditorFullRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
