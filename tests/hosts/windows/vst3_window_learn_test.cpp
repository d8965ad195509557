// MIDI learn from the edits of a VST3 plug-in's own view under a private X server: xdotool
// presses "MIDI Learn" on the window's bar, then clicks in the view fixture's view, whose click
// is the plug-in's edit of its gain (performEdit); a "CC To Params" module is the MIDI input and
// the next controller moved is linked to that gain. The Sync choice of the same window lists the
// board's transports, attaches the module to the one chosen and follows their removal. Its
// program choice lists the programs, then the preset files of a private home's preset folder.
// "Random" and "Mutate", clicked on the bar, move the parameters the plug-in's MIDI mapping
// leaves free and only those.

#include <gtest/gtest.h>

#include <wx/choice.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "hosts/vst3/window/vst3_gui.h"
#include "hosts/vst3/zimble_vst3.h"
#include "tests/hosts/windows/plugin_window_learn_fixture.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

const std::string kGainView = "{5A474E33-0000-0000-5A69-6D626C654733}";
const std::string kGainMapped = "{5A474E35-0000-0000-5A69-6D626C654735}";

class VST3WindowLearnTest : public PluginWindowLearnFixture {
 protected:
  void SetUp() override {
    PluginWindowLearnFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    env.set("HOME", home.str());  // the preset folders the module lists
  }
  void TearDown() override {
    if (module != nullptr) module->closeGUI();
    PluginWindowLearnFixture::TearDown();
  }
  void place(const std::string& classId = kGainView,
             const std::string& relative = "view/GainView.vst3") {
    const std::string bundle = std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/" + relative;
    module = new ZimbleVST3(classId, "Fixture", "Zimble Tests", bundle, classId);
    module->setContext(instance.get());
    module->setName("VST3 view");
    ASSERT_TRUE(module->init(instance.get(), dsp()));
    root->addZimble(module);
  }
  // The window, once the view has taken the size its first timer tick asks for (the mapped
  // bundle's view is 900 wide).
  VST3GUI* open(int width = 400) {
    if (module == nullptr) place();
    if (module == nullptr) return nullptr;
    module->openGUI(nullptr);
    VST3GUI* window = module->getEditorWindow();
    EXPECT_NE(window, nullptr);
    if (window == nullptr) return nullptr;
    EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
        [&] { return window->viewHost()->GetSize() == wxSize(width, 300); }, 10000));
    return window;
  }
  double gain() { return value(1); }
  double value(int32_t id) {
    double v = -1;
    if (Parameter* p = module->getParameter(id)) p->getValue(v);
    return v;
  }

  testenv::TempDir home;
  testenv::ScopedEnv env;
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
  place();
  ASSERT_NE(module, nullptr);
  checkSyncChoiceFollowsTransports(*module, [&] { return open(); });
}

// The program choice lists the plug-in's programs, then the preset files of the user's preset
// folder; a damaged file is listed, and choosing it gives an error line and leaves the gain.
TEST_F(VST3WindowLearnTest, TheProgramChoiceListsProgramsThenPresetFilesAndADamagedOneLoadsNothing) {
  struct Case {
    const char* file;  // written into the plug-in's preset folder; null for none
    std::vector<std::string> entries;
  };
  const std::string folder = home.str() + "/.vst3/presets/Zimble Tests/Fixture";
  for (const Case& c : {Case{nullptr, {"Soft", "Half", "Full"}},
                        Case{"Broken.vstpreset", {"Soft", "Half", "Full", "Broken"}}}) {
    SCOPED_TRACE(c.file ? c.file : "no preset files");
    if (c.file != nullptr) {
      std::filesystem::create_directories(folder);
      std::ofstream(folder + "/" + c.file, std::ios::binary) << "VST3 damaged";
    }
    VST3GUI* window = open();
    ASSERT_NE(window, nullptr);
    auto* programs = dynamic_cast<wxChoice*>(window->FindWindow(9999));
    ASSERT_NE(programs, nullptr);
    EXPECT_TRUE(programs->IsEnabled());
    std::vector<std::string> entries;
    for (unsigned i = 0; i < programs->GetCount(); ++i)
      entries.push_back(programs->GetString(i).utf8_string());
    EXPECT_EQ(entries, c.entries);

    if (c.file != nullptr) {
      testenv::CapturedLog log;
      const double before = gain();
      chooseSyncEntry(programs, 3);  // a choice made as a user makes it
      const std::string line = "VST3: " + folder + "/" + c.file + " is no preset of Fixture";
      EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
          [&] { return log.text().find(line) != std::string::npos; }, 10000))
          << log.text();
      EXPECT_EQ(gain(), before);
    }
    // The board keeps this module; the next case places a new one.
    module->closeGUI();
    module = nullptr;
  }
}

// The mapped bundle's MIDI mapping drives "Bend" (4), "Pressure" (5) and "Width" (7, controller
// 1 of channel 0); the gain (1), "Tone" (3) and "Mix" (6) are free.
TEST_F(VST3WindowLearnTest, RandomAndMutateMoveTheUnmappedParametersAndLeaveTheMappedOnes) {
  place(kGainMapped, "mapped/GainMapped.vst3");
  VST3GUI* window = open(900);
  ASSERT_NE(window, nullptr);
  const std::vector<int32_t> freeIds{1, 3, 6}, mappedIds{4, 5, 7};
  for (int button : {200, 204}) {
    SCOPED_TRACE(button == 200 ? "Random" : "Mutate");
    std::map<int32_t, double> before;
    for (int32_t id : freeIds) before[id] = value(id);
    click(window, button, [&] {
      for (int32_t id : freeIds)
        if (value(id) == before[id]) return false;
      return true;
    });
    for (int32_t id : freeIds) EXPECT_NE(value(id), before[id]) << id;
    for (int32_t id : mappedIds) EXPECT_EQ(value(id), 0.5) << id;
  }
}

}  // namespace
}  // namespace korvane::testing
