#pragma once
// The view fixture's VST3 module on a board under a private X server, its preset folders in a
// private home: placed, and its window opened once the view has taken the size its first timer
// tick asks for.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hosts/vst3/window/vst3_gui.h"
#include "hosts/vst3/zimble_vst3.h"
#include "tests/hosts/windows/plugin_window_learn_fixture.h"
#include "tests/support/test_env.h"

namespace korvane::testing {

inline const std::string kGainViewClass = "{5A474E33-0000-0000-5A69-6D626C654733}";
// The mapped bundle: a MIDI mapping drives some of its parameters; its view is 900 wide.
inline const std::string kGainMappedClass = "{5A474E35-0000-0000-5A69-6D626C654735}";

class VST3WindowFixture : public PluginWindowLearnFixture {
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
  void place(const std::string& classId = kGainViewClass,
             const std::string& relative = "view/GainView.vst3") {
    const std::string bundle = std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/" + relative;
    module = new ZimbleVST3(classId, "Fixture", "Zimble Tests", bundle, classId);
    module->setContext(instance.get());
    module->setName("VST3 view");
    ASSERT_TRUE(module->init(instance.get(), dsp()));
    root->addZimble(module);
  }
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
  // The window goes; the board keeps the module, and the next open() places a new one.
  void closeAndForget() {
    module->closeGUI();
    module = nullptr;
  }
  double gain() { return value(1); }
  double value(int32_t id) {
    double v = -1;
    if (Parameter* p = module->getParameter(id)) p->getValue(v);
    return v;
  }
  // The user's preset folder of the fixture's class.
  std::string presetFolder() const { return home.str() + "/.vst3/presets/Zimble Tests/Fixture"; }

  testenv::TempDir home;
  testenv::ScopedEnv env;
  ZimbleVST3* module = nullptr;
};

}  // namespace korvane::testing
