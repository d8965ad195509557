// MIDI learn from the edits of a VST3 plug-in's own view under a private X server: xdotool
// presses "MIDI Learn" on the window's bar, then clicks in the view fixture's view, whose click
// is the plug-in's edit of its gain (performEdit); a "CC To Params" module is the MIDI input and
// the next controller moved is linked to that gain. The Sync choice of the same window lists the
// board's transports, attaches the module to the one chosen and follows their removal.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "hosts/vst3/window/vst3_gui.h"
#include "hosts/vst3/zimble_vst3.h"
#include "tests/hosts/windows/plugin_window_learn_fixture.h"

namespace korvane::testing {
namespace {

const std::string kGainView = "{5A474E33-0000-0000-5A69-6D626C654733}";

class VST3WindowLearnTest : public PluginWindowLearnFixture {
 protected:
  void SetUp() override {
    PluginWindowLearnFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string bundle = std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/view/GainView.vst3";
    module = new ZimbleVST3(kGainView, "Fixture", "Zimble Tests", bundle, kGainView);
    module->setContext(instance.get());
    module->setName("VST3 view");
    ASSERT_TRUE(module->init(instance.get(), dsp()));
    root->addZimble(module);
  }
  void TearDown() override {
    if (module != nullptr) module->closeGUI();
    PluginWindowLearnFixture::TearDown();
  }
  // The window, once the view has taken the size its first timer tick asks for.
  VST3GUI* open() {
    module->openGUI(nullptr);
    VST3GUI* window = module->getEditorWindow();
    EXPECT_NE(window, nullptr);
    if (window == nullptr) return nullptr;
    EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
        [&] { return window->viewHost()->GetSize() == wxSize(400, 300); }, 10000));
    return window;
  }
  double gain() {
    double value = -1;
    module->getParameter(1)->getValue(value);
    return value;
  }

  ZimbleVST3* module = nullptr;
};

TEST_F(VST3WindowLearnTest, AnEditInTheViewWhileLearningIsLinkedToTheNextControllerMoved) {
  MIDICCToParams& input = member<MIDICCToParams>(*root);
  VST3GUI* window = open();
  ASSERT_NE(window, nullptr);
  click(window, 10003, [&] { return window->isLearning(); });
  ASSERT_TRUE(window->isLearning());
  EXPECT_TRUE(dialogs.learnChoices.empty()) << "one source needs no choice";

  // A left click in the view is the plug-in's edit of its gain.
  const std::string press = "xdotool mousemove --window " +
                            std::to_string(window->viewHostHandle()) + " 100 150 click 1";
  ASSERT_EQ(std::system(press.c_str()), 0);
  ASSERT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil([&] { return gain() == 0.25; }, 10000))
      << gain();
  moveController(input, 7, 100);
  window->onGuiIdle(30.0);
  Parameter* controller = input.getParameter(7);
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(linkedInPool(controller, module->getParameter(1)));
  EXPECT_TRUE(window->isLearning()) << "learning goes on until the toggle is released";

  click(window, 10003, [&] { return !window->isLearning(); });
  EXPECT_FALSE(window->isLearning());
}

TEST_F(VST3WindowLearnTest, SyncChoiceAttachesTheModuleAndFollowsTheTransports) {
  checkSyncChoiceFollowsTransports(*module, [&] { return open(); });
}

}  // namespace
}  // namespace korvane::testing
