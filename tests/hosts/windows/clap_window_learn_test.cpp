// MIDI learn and the Sync choice from the bars of a CLAP plug-in's window under a private X
// server, where xdotool clicks "MIDI Learn" and "Random". A "CC To Params" module is the MIDI
// input; its controllers arrive through its own conversion of MIDI events. With learning on,
// "Random" randomises the plug-in's parameters and touches "Randomize", and the next controller
// moved is linked to it; without a MIDI
// input the message shows and the toggle springs back. The Sync choice lists the board's
// transports, attaches the module to the one chosen and follows their removal.

#include <gtest/gtest.h>
#include <wx/choice.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hosts/clap/window/clap_gui.h"
#include "hosts/clap/zimble_clap.h"
#include "modules/audio/sync_transport.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/hosts/windows/plugin_window_learn_fixture.h"
#include "widgets/k_buttons.h"

namespace korvane::testing {
namespace {

std::vector<std::string> clapShownMessages;
void recordCLAPMessage(wxWindow*, const std::string& text, EditorMessageKind, int) {
  clapShownMessages.push_back(text);
}

class CLAPWindowLearnTest : public PluginWindowLearnFixture {
 protected:
  void SetUp() override {
    PluginWindowLearnFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    clapShownMessages.clear();
    setEditorMessageProvider(recordCLAPMessage);
    probe = std::make_unique<claptest::HeldProbe>(claptest::fixture("editor/Editor.clap"));
    module = new ZimbleCLAP(claptest::kEditor, "Editor", "Zimble Tests",
                            claptest::fixture("editor/Editor.clap"), claptest::kEditor);
    module->setContext(instance.get());
    module->setName("CLAP editor");
    ASSERT_TRUE(module->init(instance.get(), dsp()));
    root->addZimble(module);
  }
  void TearDown() override {
    if (module != nullptr) module->closeGUI();
    setEditorMessageProvider(nullptr);
    PluginWindowLearnFixture::TearDown();
    probe.reset();
  }
  CLAPGUI* open() {
    module->openGUI(nullptr);
    CLAPGUI* window = module->window();
    EXPECT_NE(window, nullptr);
    return window;
  }

  std::unique_ptr<claptest::HeldProbe> probe;
  ZimbleCLAP* module = nullptr;
};

TEST_F(CLAPWindowLearnTest, WithoutAMIDIInputTheMessageShowsAndTheToggleSpringsBack) {
  CLAPGUI* window = open();
  ASSERT_NE(window, nullptr);
  click(window, 10003, [] { return !clapShownMessages.empty(); });
  auto* toggle = dynamic_cast<KToggleButton*>(window->FindWindow(10003));
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isDown());
  EXPECT_FALSE(window->isLearning());
  ASSERT_EQ(clapShownMessages.size(), 1u);
  EXPECT_EQ(clapShownMessages[0], kNoMIDIInputMessage);
}

TEST_F(CLAPWindowLearnTest, WithLearningOnRandomIsLinkedToTheNextControllerMoved) {
  MIDICCToParams& input = member<MIDICCToParams>(*root);
  CLAPGUI* window = open();
  ASSERT_NE(window, nullptr);
  click(window, 10003, [&] { return window->isLearning(); });
  ASSERT_TRUE(window->isLearning());
  EXPECT_TRUE(dialogs.learnChoices.empty()) << "one source needs no choice";

  Parameter* randomize = module->getParameter(kParamRandomize);
  ASSERT_NE(randomize, nullptr);
  // The click randomises the plug-in's parameters.
  Parameter* gain = module->getParameter(0);
  ASSERT_NE(gain, nullptr);
  double before = 0.0;
  gain->getValue(before);
  click(window, 200, [&] {
    double now = before;
    return gain->getValue(now) && now != before;
  });
  moveController(input, 7, 100);
  window->onGuiIdle(30.0);
  Parameter* controller = input.getParameter(7);
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(linkedInPool(controller, randomize));
  EXPECT_TRUE(window->isLearning()) << "learning goes on until the toggle is released";

  click(window, 10003, [&] { return !window->isLearning(); });
  EXPECT_FALSE(window->isLearning());
}

TEST_F(CLAPWindowLearnTest, SyncChoiceAttachesTheModuleAndFollowsTheTransports) {
  checkSyncChoiceFollowsTransports(*module, [&] { return open(); });
}

}  // namespace
}  // namespace korvane::testing
