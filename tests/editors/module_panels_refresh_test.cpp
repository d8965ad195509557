// Panels opened as a double click on the board opens them (the instance's own editor opening),
// refreshed by the frame on the instance's GUI idle ticks: a parameter set elsewhere (as a link,
// OSC or a preset recall sets it) shows in the panel's control at the next tick.

#include <gtest/gtest.h>

#include <set>

#include "containers/cz01_text_display.h"
#include "controls/cz03_knob.h"
#include "editors/bounds_panels.h"
#include "editors/matrix_panels.h"
#include "editors/mixer_panel.h"
#include "editors/module_panels.h"
#include "editors/sequencer_rows_panels.h"
#include "modules/audio/matrix_mixer.h"
#include "modules/audio/mixer_stereo_out.h"
#include "modules/control/lfsr.h"
#include "modules/control/operators.h"
#include "tests/editors/editor_frame_support.h"
#include "tests/editors/module_panel_support.h"

namespace korvane::testing {
namespace {

class ModulePanelsRefreshTest : public EditorFrameTest {
 protected:
  void SetUp() override {
    EditorFrameTest::SetUp();
    if (IsSkipped()) return;
    installModulePanels();
  }
  void TearDown() override {
    EditorFrameTest::TearDown();
    clearModulePanels();
  }
  // GUI idle ticks of the instance until done holds (at most two seconds).
  template <typename Done>
  bool ticksUntil(Done done) {
    for (int attempt = 0; attempt < 1000 && !done(); ++attempt) {
      instance->dispatchGuiIdle();
      pump(2);
    }
    return done();
  }
};

TEST_F(ModulePanelsRefreshTest, ParametersSetElsewhereShowAtTheNextIdleTick) {
  auto& mixer = member<MixerStereoOut>(*root, 4u, 1u);
  auto& matrix = member<MatrixMixer>(*root, 4u, false);
  auto& lfsr = member<LFSR>(*root);
  auto& clip = member<Clip>(*root, 0);
  MixerGUI* mixerPanel = panelInWindow<MixerGUI>(&openEditor(mixer));
  MatrixMixerGUI* matrixPanel = panelInWindow<MatrixMixerGUI>(&openEditor(matrix));
  LFSRGUI* lfsrPanel = panelInWindow<LFSRGUI>(&openEditor(lfsr));
  ClipGUI* clipPanel = panelInWindow<ClipGUI>(&openEditor(clip));
  ASSERT_TRUE(mixerPanel && matrixPanel && lfsrPanel && clipPanel) << "a frame without its panel";

  mixer.setParameterBool(mixer.getParameter(5), true);  // strip 2's mute
  mixer.setParameterDouble(mixer.getParameter(3), 0.5);
  matrix.setParameterDouble(matrix.getParameter(6), 0.25);
  lfsr.setParameterBool(lfsr.getParameter(7), true);
  clip.setParameterDouble(clip.getParameter(0), -0.5);
  EXPECT_TRUE(ticksUntil([&] { return mixerPanel->controlOfParameter(5)->getValue() == 1.0; }));
  EXPECT_DOUBLE_EQ(mixerPanel->controlOfParameter(3)->getValue(),
                   mixer.getParameter(3)->getNormalized());
  EXPECT_TRUE(ticksUntil([&] {
    return matrixPanel->knobOf(6)->getValue() == matrix.getParameter(6)->getNormalized();
  }));
  EXPECT_TRUE(ticksUntil([&] { return lfsrPanel->rowView()->step(7); }));
  EXPECT_TRUE(ticksUntil([&] { return clipPanel->box(0)->getValue() == -0.5; }));
}

}  // namespace
}  // namespace korvane::testing
