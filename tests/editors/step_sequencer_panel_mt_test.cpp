// The step sequencer's panel edited while the timer driver plays the module: notes drawn,
// lengthened, revoiced and erased on the piano roll and play-list cells, lengths and defaults
// changed in the play-list window, on the GUI thread, while playback reads the grid and the
// list on the driver's thread. The cells and entries pass between the threads only as the
// module's relaxed words (the thread sanitizer's part); playback keeps playing notes.

#include <gtest/gtest.h>

#include <string>

#include "editors/step_sequencer_canvas.h"
#include "editors/step_sequencer_panel.h"
#include "model/parameter.h"
#include "modules/midigen/midi_step_sequencer.h"
#include "tests/editors/editor_frame_support.h"
#include "widgets/parameter_widgets.h"

namespace korvane::testing {
namespace {

using Seq = MIDIStepSequencer;

class StepSequencerPanelThreadsTest : public EditorFrameTest {
 protected:
  void SetUp() override {
    EditorFrameTest::SetUp();
    if (IsSkipped()) return;
    installStepSequencerPanels();
  }
  void TearDown() override {
    if (instance && dm().isPlaying(instance.get(), true)) dm().playStopRequest(instance.get(), false);
    EditorFrameTest::TearDown();
    clearStepSequencerPanels();
  }
};

TEST_F(StepSequencerPanelThreadsTest, GridAndPlayListEditsWhilePlaying) {
  auto& m = member<Seq>(*root);
  GUIContainerFrame& frame = openEditor(m);
  auto* panel = dynamic_cast<MIDIStepSequencerGUI*>(frame.getPanel());
  ASSERT_NE(panel, nullptr);
  SequencerCanvas* c = panel->getCanvas();
  wxCommandEvent edit(wxEVT_MENU, panel->controlId(7));
  panel->OnControl(edit);
  PlayListGridFrame* window = panel->getPlayList();
  ASSERT_NE(window, nullptr);
  wxGridTableBase* table = window->getGrid()->GetTable();
  for (int col = 0; col < 16; ++col) {
    table->SetValue(0, col, std::to_string(1 + col % 4));
    table->SetValueAsLong(17, col, 1 + col % 3);
  }
  m.setStepValue(0, 0, 60, 100);
  Parameter* mode = m.getParameter(Seq::kPlaylistMode);
  m.setParameterBool(mode, true);
  m.fireParameterUpdate(mode, true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  wxCommandEvent play(wxEVT_MENU, panel->controlId(10));
  panel->OnTransport(play);
  ASSERT_TRUE(m.playState());

  const int h = c->rowHeight();
  auto point = [&](int step, int note) {
    return wxPoint(SequencerCanvas::kLeftMargin + 16 * step + 8,
                   SequencerCanvas::kTopMargin + (127 - note) * h + h / 2);
  };
  double lastPosition = -1;
  int moves = 0;
  for (int round = 0; round < 400; ++round) {
    const int note = 40 + round % 30, step = round % 24;
    const wxPoint p = point(step, note);
    c->pressLeft(p, p.y, false);
    c->moveTo(point(step + 1 + round % 6, note), p.y);
    c->release();
    c->pressRight(p, p.y);
    c->moveTo(wxPoint(p.x, p.y + 20), p.y + 20);
    c->release();
    if (round % 3 == 0) {
      c->pressMiddle(p, p.y);
      c->release();
    }
    table->SetValue(round % 16, round % 16, round % 5 == 0 ? "none" : std::to_string(1 + round % 64));
    table->SetValue(16, round % 16, std::to_string(60 + round % 200));
    table->SetValueAsLong(17, round % 16, 1 + round % 32);
    if (round % 50 == 0) {
      window->field(PlayListGridFrame::kLengthId)->ChangeValue(std::to_string(8 + round % 40));
      wxCommandEvent length(wxEVT_TEXT_ENTER, PlayListGridFrame::kLengthId);
      window->OnCommand(length);
    }
    c->onGuiIdle(100.0);
    if (c->shownPosition() != lastPosition) {
      lastPosition = c->shownPosition();
      ++moves;
    }
    pump(2);
  }
  panel->OnTransport(play);
  dm().playStopRequest(instance.get(), false);
  EXPECT_GT(moves, 1) << "playback did not move while the panel edited";
  EXPECT_LE(m.currentEntry(), uint32_t(m.playList().size()));
}

}  // namespace
}  // namespace korvane::testing
