// MIDI learn and the Sync choice of both plug-in windows (the editor window of a plug-in with an
// editor, the generic window of one without), under a private X server where xdotool clicks
// "MIDI Learn". A "CC To Params" module is the MIDI input; its controllers arrive through its own
// conversion of MIDI events. Learning links a controller to the plug-in parameter touched in the
// window (a slider of the generic window, the plug-in's own automation in the editor window), in
// either order; refused links, a deleted learn source, no MIDI input and the source choice of the
// dialogs. The Sync choice lists the board's transports and follows their additions, removals
// and renames.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/slider.h>
#include <wx/statusbr.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/vst2/vst2_editor_gui.h"
#include "hosts/vst2/vst2_generic_gui.h"
#include "model/parameter_pool.h"
#include "modules/audio/sync_transport.h"
#include "modules/midi/midi_to_parameter.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/editors/fake_editor_dialogs.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/hosts/windows/plugin_window_bars_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"
#include "widgets/k_buttons.h"

namespace korvane::testing {
namespace {

std::vector<std::string> shownMessages;

void recordMessage(wxWindow*, const std::string& text, EditorMessageKind, int) {
  shownMessages.push_back(text);
}

struct WindowKind {
  const char* fixture;
  bool editor;
};

class VSTWindowLearnTest : public VSTModuleFixture,
                           public ::testing::WithParamInterface<WindowKind> {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    VSTModuleFixture::SetUp();
    shownMessages.clear();
    poolMessages.clear();
    setEditorMessageProvider(recordMessage);
    setEditorDialogs(&dialogs);
    ParameterPool::setMessageHandler([this](const std::string& m) { poolMessages.push_back(m); });
    module = place(GetParam().fixture, kModuleGainId, 2, 2);
    ASSERT_NE(module, nullptr);
  }
  void TearDown() override {
    if (module != nullptr) module->closeGUI();
    if (auto* s = toolkit_test::XvfbSession::get()) s->pump(20);
    setEditorDialogs(nullptr);
    setEditorMessageProvider(nullptr);
    ParameterPool::setMessageHandler(nullptr);
    writeRegistryInt(settingsRoot, MIDICCSources_advancedCCTypes, 0);
    VSTModuleFixture::TearDown();
  }
  wxFrame* open() {
    module->openGUI(nullptr);
    wxFrame* frame = GetParam().editor ? static_cast<wxFrame*>(module->getEditorWindow())
                                       : static_cast<wxFrame*>(module->getGenericWindow());
    EXPECT_NE(frame, nullptr);
    return frame;
  }
  bool learning() {
    return GetParam().editor ? module->getEditorWindow()->isLearning()
                             : module->getGenericWindow()->isLearning();
  }
  void idle() {
    module->onGuiIdle(30.0);
    if (GetParam().editor) {
      module->getEditorWindow()->onGuiIdle(30.0);
    } else {
      module->getGenericWindow()->onGuiIdle(30.0);
    }
  }
  // xdotool clicks "MIDI Learn"; done when learning changed or a message or dialog came up.
  KToggleButton* pressLearn(wxFrame* frame) {
    auto* toggle = dynamic_cast<KToggleButton*>(frame->FindWindow(10003));
    EXPECT_NE(toggle, nullptr);
    if (toggle == nullptr) return nullptr;
    auto* session = toolkit_test::XvfbSession::get();
    frame->Raise();
    session->pump(100);
    const bool wasLearning = learning();
    const size_t messages = shownMessages.size(), choices = dialogs.learnChoices.size();
    EXPECT_TRUE(clickCentreOf(toggle));
    EXPECT_TRUE(session->pumpUntil([&] {
      return learning() != wasLearning || shownMessages.size() != messages ||
             dialogs.learnChoices.size() != choices;
    }))
        << "the click on \"MIDI Learn\" did not arrive";
    return toggle;
  }
  // The plug-in parameter moved as the user moves it: the generic window's slider, or the
  // plug-in's own editor (audioMasterAutomate).
  void touchPluginParameter(wxFrame* frame, int32_t index, double normalized) {
    if (GetParam().editor) {
      auto automate = fixtureFunction<void (*)(vst2::AEffect*, vst2::VstInt32, float)>(
          moduleFixture(GetParam().fixture), "fixtureAutomate");
      ASSERT_NE(automate, nullptr);
      automate(module->getEffect(), index, static_cast<float>(normalized));
      module->onGuiIdle(30.0);  // the module hands the touch to the window
    } else {
      const int id = 11000 + 3 * index;
      auto* slider = dynamic_cast<wxSlider*>(frame->FindWindow(id));
      ASSERT_NE(slider, nullptr);
      slider->SetValue(static_cast<int>(normalized * 255));
      wxCommandEvent moved(wxEVT_SLIDER, id);
      moved.SetInt(slider->GetValue());
      moved.SetEventObject(slider);
      slider->GetEventHandler()->ProcessEvent(moved);
    }
  }
  std::string status(wxFrame* frame) {
    return frame->GetStatusBar() != nullptr ? frame->GetStatusBar()->GetStatusText().utf8_string()
                                            : std::string();
  }
  static bool linked(Parameter* start, Parameter* follower) { return linkedInPool(start, follower); }

  FakeEditorDialogs dialogs;
  std::vector<std::string> poolMessages;
  ZimbleVST* module = nullptr;
};

TEST_P(VSTWindowLearnTest, WithoutAMIDIInputTheMessageShowsAndTheToggleSpringsBack) {
  wxFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  KToggleButton* toggle = pressLearn(frame);
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->isDown());
  EXPECT_FALSE(learning());
  ASSERT_EQ(shownMessages.size(), 1u);
  EXPECT_EQ(shownMessages[0], kNoMIDIInputMessage);
}

TEST_P(VSTWindowLearnTest, ParameterAndControllerLinkInEitherOrderAndLearningGoesOn) {
  MIDICCToParams& input = member<MIDICCToParams>(*root);
  wxFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  pressLearn(frame);
  ASSERT_TRUE(learning());
  EXPECT_TRUE(dialogs.learnChoices.empty()) << "one source needs no choice";

  // Plug-in parameter first, then the controller: the next idle tick links them.
  touchPluginParameter(frame, 0, 0.5);
  idle();
  EXPECT_EQ(status(frame).rfind("Gain", 0), 0u) << status(frame);
  moveController(input, 7, 100);
  idle();
  Parameter* volume = input.getParameter(7);
  ASSERT_NE(volume, nullptr);
  EXPECT_TRUE(linked(volume, module->getParameter(0)));
  EXPECT_EQ(status(frame), "Gain: " + volume->getName());
  EXPECT_TRUE(learning());

  // The controller first (the source armed by an earlier touch), then the parameter.
  touchPluginParameter(frame, 1, 0.25);
  moveController(input, 8, 90);
  touchPluginParameter(frame, 2, 0.75);
  idle();
  EXPECT_TRUE(linked(input.getParameter(8), module->getParameter(2)));
  EXPECT_FALSE(linked(input.getParameter(8), module->getParameter(1)));
  EXPECT_TRUE(learning());

  // The same pair again is refused: learning goes on; only the generic window asks the pool
  // for its message.
  touchPluginParameter(frame, 0, 0.1);
  idle();
  moveController(input, 7, 20);
  idle();
  EXPECT_TRUE(learning());
  EXPECT_EQ(poolMessages.size(), GetParam().editor ? 0u : 1u);

  // The toggle again ends learning; the editor window empties the status bar, the generic one
  // leaves it.
  const std::string before = status(frame);
  KToggleButton* toggle = pressLearn(frame);
  idle();
  EXPECT_FALSE(learning());
  EXPECT_FALSE(toggle->isDown());
  EXPECT_EQ(status(frame), GetParam().editor ? "" : before);
  EXPECT_EQ(module->getParameterUpdateCallback(), nullptr);
}

TEST_P(VSTWindowLearnTest, DeletingTheLearnSourceEndsLearning) {
  auto* input = &member<MIDICCToParams>(*root);
  wxFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  KToggleButton* toggle = pressLearn(frame);
  ASSERT_TRUE(learning());
  touchPluginParameter(frame, 0, 0.5);
  idle();
  delete root->removeZimble(input->getUID(), true, true, false);
  EXPECT_FALSE(learning());
  EXPECT_FALSE(toggle->isDown());
  EXPECT_EQ(status(frame), "");
  EXPECT_EQ(module->getParameterUpdateCallback(), nullptr);
  // The plug-in moving its parameter in its editor now reaches nobody.
  if (GetParam().editor) {
    touchPluginParameter(frame, 1, 0.5);
    idle();
    EXPECT_EQ(status(frame), "");
  }
}

TEST_P(VSTWindowLearnTest, TwoSourcesAskTheDialogsWhichOneLearns) {
  MIDICCToParams& first = member<MIDICCToParams>(*root);
  MIDICCToParams& second = member<MIDICCToParams>(*root);
  first.setName("Keys In");
  second.setName("Pads In");
  dialogs.offered.insert(EditorDialogKind::LearnSourceChoice);
  wxFrame* frame = open();
  ASSERT_NE(frame, nullptr);

  // Cancelled: the toggle springs back.
  KToggleButton* toggle = pressLearn(frame);
  EXPECT_FALSE(learning());
  EXPECT_FALSE(toggle->isDown());
  ASSERT_EQ(dialogs.learnChoices.size(), 1u);
  EXPECT_EQ(dialogs.learnChoices[0], (std::vector<std::string>{"Keys In", "Pads In"}));
  EXPECT_FALSE(dialogs.learnWithCCType[0]);

  // With the advanced CC types the choice also gives the type: the second source learns.
  writeRegistryInt(settingsRoot, MIDICCSources_advancedCCTypes, 1);
  dialogs.learnAnswer = LearnSourceChoice{true, 1, 2};
  pressLearn(frame);
  ASSERT_TRUE(learning());
  EXPECT_TRUE(dialogs.learnWithCCType[1]);
  touchPluginParameter(frame, 0, 0.5);
  idle();
  EXPECT_EQ(second.getLearnCCType(), 2);
  moveController(first, 7, 100);
  idle();
  EXPECT_FALSE(linked(first.getParameter(7), module->getParameter(0)));
  moveController(second, 7, 65);
  idle();
  EXPECT_TRUE(linked(second.getParameter(7), module->getParameter(0)));
}

TEST_P(VSTWindowLearnTest, OneSourceWithTheAdvancedTypesAsksForTheCCTypeOnly) {
  MIDICCToParams& input = member<MIDICCToParams>(*root);
  input.setName("Keys In");
  writeRegistryInt(settingsRoot, MIDICCSources_advancedCCTypes, 1);
  dialogs.offered.insert(EditorDialogKind::CCTypeChoice);
  wxFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  struct Case {
    std::optional<int32_t> answer;
    int32_t type;
  };
  // A cancelled type dialog keeps type 0 and learning goes on.
  for (const Case& c : {Case{3, 3}, Case{std::nullopt, 0}}) {
    dialogs.ccTypeAnswer = c.answer;
    pressLearn(frame);
    ASSERT_TRUE(learning());
    EXPECT_EQ(dialogs.ccTypeAsked.back(), "Keys In");
    EXPECT_TRUE(dialogs.learnChoices.empty());
    touchPluginParameter(frame, 0, c.type == 0 ? 0.2 : 0.4);
    idle();
    EXPECT_EQ(input.getLearnCCType(), c.type);
    pressLearn(frame);  // ends learning
    ASSERT_FALSE(learning());
  }
}

TEST_P(VSTWindowLearnTest, SyncChoiceListsTheTransportsAndFollowsTheirChanges) {
  module->getTimeInfo();  // the plug-in asks for time information: it may follow a source
  ASSERT_TRUE(module->hasFlags(kFlagSyncFollower));
  SyncTransport& first = member<SyncTransport>(*root);
  SyncTransport& second = member<SyncTransport>(*root);
  first.setName("Transport A");
  second.setName("Transport B");
  wxFrame* frame = open();
  ASSERT_NE(frame, nullptr);
  auto* sync = dynamic_cast<wxChoice*>(frame->FindWindow(205));
  ASSERT_NE(sync, nullptr);
  EXPECT_TRUE(sync->IsShown());
  auto entries = [&] { return syncEntries(sync); };
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Transport A", "Transport B"}));
  EXPECT_EQ(sync->GetSelection(), 0);

  const int b = sync->FindString("Transport B");
  chooseSyncEntry(sync, b);
  EXPECT_EQ(module->getSyncSource(), static_cast<SyncSource*>(&second));

  second.setName("Renamed B");
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Transport A", "Renamed B"}));
  EXPECT_EQ(sync->GetSelection(), b);

  SyncSourceManager* manager = instance->getSyncSourceManager();
  manager->removeSource(&second);
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Transport A"}));
  EXPECT_EQ(sync->GetSelection(), 0);
  manager->addSource(&second);
  EXPECT_EQ(entries(), (std::vector<std::string>{"None", "Transport A", "Renamed B"}));
  module->setSyncSource(nullptr);
}

INSTANTIATE_TEST_SUITE_P(BothWindows, VSTWindowLearnTest,
                         ::testing::Values(WindowKind{"module_gain", false},
                                           WindowKind{"module_gain_editor", true}),
                         [](const ::testing::TestParamInfo<WindowKind>& info) {
                           return std::string(info.param.editor ? "Editor" : "Generic");
                         });

}  // namespace
}  // namespace korvane::testing
