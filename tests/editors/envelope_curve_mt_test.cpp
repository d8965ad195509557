// The curve editor of a playing envelope while the timer driver runs the board: a trigger source
// restarts the envelope now and then on the driver's thread while the GUI thread ticks the curve
// view, which polls the play position and redraws, and edits points through the envelope's lock.
// The polls see the envelope run; the position passes between the threads only through the
// envelope's atomics and the points only under its lock (the thread sanitizer's part).

#include <gtest/gtest.h>

#include <atomic>

#include "editors/envelope_panel.h"
#include "model/dsp_info.h"
#include "modules/audio/dummy_modules.h"
#include "modules/envelopes/graphical_envelope.h"
#include "tests/editors/editor_frame_support.h"

namespace korvane::testing {
namespace {

// One audio output: 1.0 at the first sample of every 64th block (a trigger), else 0.
class TriggerSource : public Zimble {
 public:
  TriggerSource() {
    setTypeId("test.EnvelopeTrigger");
    setName("Trigger");
    setPortCounts(PortKind::Sample, 0, 1);
  }
  void process() override {
    double* out = sampleOutput(0);
    for (uint32_t k = 0; k < getDSPInfo()->bufferSize; ++k) out[k] = 0.0;
    if (blocks_++ % 64 == 0) out[0] = 1.0;
  }

 private:
  uint64_t blocks_ = 0;
};

class EnvelopeCurveThreadsTest : public EditorFrameTest {
 protected:
  void SetUp() override {
    EditorFrameTest::SetUp();
    if (IsSkipped()) return;
    installEnvelopePanels();
  }
  void TearDown() override {
    if (instance && dm().isPlaying(instance.get(), true)) dm().playStopRequest(instance.get(), false);
    EditorFrameTest::TearDown();
    clearEnvelopePanels();
  }
};

TEST_F(EnvelopeCurveThreadsTest, PlayPositionsArePolledAndPointsEditedWhileTheDriverProcesses) {
  auto& trigger = member<TriggerSource>(*root);
  auto& envelope = member<Envelope>(*root, 0);
  auto& sink = member<AudioDummy>(*root, 2u, true);
  envelope.addPoint(0.0, 0.0);
  envelope.addPoint(100.0, 1.0);
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(trigger.getUID(), 0, envelope.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(envelope.getUID(), 0, sink.getUID(), 0), true));
  GUIContainerFrame& frame = openEditor(envelope);
  auto* panel = dynamic_cast<EnvelopeGUI*>(frame.getPanel());
  ASSERT_NE(panel, nullptr);
  panel->openCurveEditor();
  ASSERT_NE(panel->curveFrame(), nullptr);
  CurveView* view = panel->curveFrame()->curveView();
  TLLayerGraph* layer = view->curveLayer();

  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  int moves = 0;
  double last = layer->playPosition();
  for (int poll = 0; poll < 2000 && moves < 20; ++poll) {
    view->onGuiIdle(60.0);  // more than 50 ms: every tick polls
    if (layer->playPosition() != last) {
      last = layer->playPosition();
      ++moves;
      // An edit through the view while processing reads the points.
      view->addPoint(50.0 + moves, 0.5);
      if (moves % 2 == 0) view->deletePoint(50.0 + moves - 1);
    }
    pump(2);
  }
  dm().playStopRequest(instance.get(), false);
  EXPECT_GE(moves, 20) << "the polls did not see the envelope run";
  EXPECT_GT(envelope.pointsCopy().size(), 2u);
}

}  // namespace
}  // namespace korvane::testing
