// The window of a VST 2.x plug-in with its own editor, under a private X server: the test
// plug-in's X11 editor draws red into the editor area and green from its fifth idle tick (seen
// in screenshots of the area), the rectangle rules, the title-bar close sending effEditClose
// once and turning "Open UI" off.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/vst2/vst2_editor_gui.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/hosts/windows/editor_area_colour.h"
#include "tests/support/command_output.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/support/x_window_close.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {
namespace {

TEST(VSTEditorAreaSize, NoneZeroAndHugeRectanglesGive400PixelsInThatDimension) {
  struct Case {
    vst2::ERect rect;
    bool given;
    int width, height;
  };
  for (const Case& c : {Case{{0, 0, 150, 200}, true, 200, 150},
                        Case{{0, 0, 300, 0}, true, 400, 300},
                        Case{{0, 0, 300, 6000}, true, 400, 300},
                        Case{{10, 20, 10, 5300}, true, 5280, 400},
                        Case{{}, false, 400, 400}}) {
    const wxSize size = editorAreaSize(c.given ? &c.rect : nullptr);
    EXPECT_EQ(size.GetWidth(), c.width) << c.rect.right << "x" << c.rect.bottom;
    EXPECT_EQ(size.GetHeight(), c.height) << c.rect.right << "x" << c.rect.bottom;
  }
}

class VSTEditorWindowTest : public VSTModuleFixture {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    if (std::system("command -v import >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("imagemagick");
    VSTModuleFixture::SetUp();
    module = place("module_gain_editor", kModuleGainId, 2, 2);
    ASSERT_NE(module, nullptr);
    module->setName("Editor plug-in");
  }
  void TearDown() override {
    if (module != nullptr) module->closeGUI();
    if (auto* s = toolkit_test::XvfbSession::get()) s->pump(20);
    VSTModuleFixture::TearDown();
  }
  // The colour at the middle of the editor area, as a screenshot of the area shows it.
  std::string areaColour(VSTGui* window) {
    return editorAreaColour(window->editorAreaWindowId(), "vst2_editor_area.png");
  }
  int fixtureCount(const char* name) {
    auto f = fixtureFunction<int (*)()>(moduleFixture("module_gain_editor"), name);
    return f != nullptr ? f() : -1;
  }
  ZimbleVST* module = nullptr;
};

TEST_F(VSTEditorWindowTest, ThePluginDrawsIntoTheEditorAreaAndRedrawsOnIdleTicks) {
  module->openGUI(nullptr);
  VSTGui* window = module->getEditorWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(module->getGenericWindow(), nullptr);
  EXPECT_EQ(module->getGUI(), static_cast<ZimbleGUI*>(window));
  EXPECT_NE(window->editorAreaWindowId(), 0ul);
  EXPECT_GE(window->getEditorArea()->GetSize().GetWidth(), 200);
  EXPECT_EQ(window->getEditorArea()->GetSize().GetHeight(), 150);
  const std::string before = areaColour(window);
  EXPECT_TRUE(before == "red" || before == "srgb(255,0,0)") << before;
  for (int tick = 0; tick < 6; ++tick) module->onGuiIdle(30.0);
  EXPECT_GE(fixtureCount("fixtureEditorIdles"), 5);
  const std::string after = areaColour(window);
  EXPECT_TRUE(after == "lime" || after == "srgb(0,255,0)") << after;
  // Hidden, the editor gets no idle ticks.
  module->hideGUI();
  const int idles = fixtureCount("fixtureEditorIdles");
  module->onGuiIdle(30.0);
  EXPECT_EQ(fixtureCount("fixtureEditorIdles"), idles);
}

TEST_F(VSTEditorWindowTest, TitleBarCloseSendsEditCloseOnceAndTurnsOpenUIOff) {
  module->openGUI(nullptr);
  ASSERT_NE(module->getEditorWindow(), nullptr);
  toolkit_test::XvfbSession::get()->pump(200);
  const int closes = fixtureCount("fixtureEditorCloses");
  ASSERT_TRUE(testenv::closeWindowTitled("Editor plug-in"));
  EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
      [&] { return module->getEditorWindow() == nullptr; }, 10000));
  EXPECT_EQ(fixtureCount("fixtureEditorCloses"), closes + 1);
  bool open = true;
  module->getParameter(kParamOpenUI)->getValue(open);
  EXPECT_FALSE(open);
  module->closeGUI();
  EXPECT_EQ(fixtureCount("fixtureEditorCloses"), closes + 1);
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

TEST(VSTEditorKeys, GuiKeyCodesMapToThePluginsKeysCharactersAndOneModifier) {
  struct Case {
    int code;
    int32_t key, character;
  };
  for (const Case& c : {Case{WXK_BACK, 1, 8}, Case{WXK_NUMPAD_TAB, 2, 0}, Case{WXK_RETURN, 4, 13},
                        Case{WXK_NUMPAD_ENTER, 4, 0}, Case{WXK_ESCAPE, 6, 27},
                        Case{WXK_SPACE, 7, 32}, Case{WXK_NUMPAD_LEFT, 11, 0},
                        Case{WXK_DOWN, 14, 0}, Case{WXK_SNAPSHOT, 20, 0},
                        Case{WXK_DELETE, 22, 127}, Case{WXK_NUMPAD_DELETE, 22, 0},
                        Case{WXK_NUMPAD7, 31, 0}, Case{WXK_NUMPAD_DIVIDE, 39, 0},
                        Case{WXK_NUMPAD_F2, 41, 0}, Case{WXK_F5, 44, 0}, Case{WXK_F12, 51, 0},
                        Case{WXK_F13, 0, 0}, Case{WXK_NUMPAD_EQUAL, 57, 0},
                        Case{WXK_CONTROL, 55, 0}, Case{'A', 0, 'a'}, Case{'z', 0, 'z'},
                        Case{'7', 0, '7'}, Case{'%', 0, '%'}}) {
    EXPECT_EQ(toPluginKeyCode(c.code), c.key) << c.code;
    EXPECT_EQ(toPluginKeyCharacter(c.code), c.character) << c.code;
  }
  EXPECT_EQ(toPluginModifiers(true, true, true), 8);
  EXPECT_EQ(toPluginModifiers(false, true, true), 1);
  EXPECT_EQ(toPluginModifiers(false, false, true), 2);
  EXPECT_EQ(toPluginModifiers(false, false, false), 0);
}

class VSTEditorKeysWindowTest : public VSTEditorWindowTest {};

// Shift+Control+A, F5 and keypad 7 typed into the editor area reach the plug-in.
TEST_F(VSTEditorKeysWindowTest, KeysTypedIntoTheEditorAreaReachThePlugin) {
  module->openGUI(nullptr);
  VSTGui* window = module->getEditorWindow();
  ASSERT_NE(window, nullptr);
  auto lastKey = fixtureFunction<const int* (*)()>(moduleFixture("module_gain_editor"),
                                                  "fixtureLastKey");
  ASSERT_NE(lastKey, nullptr);
  struct Case {
    const char* keys;
    int character, key, modifiers;
  };
  for (const Case& c : {Case{"shift+ctrl+a", 'a', 0, 8}, Case{"F5", 0, 44, 0},
                        Case{"KP_7", 0, 31, 0}}) {
    window->getEditorArea()->SetFocus();
    toolkit_test::XvfbSession::get()->pump(100);
    ASSERT_EQ(std::system((std::string("xdotool key --clearmodifiers ") + c.keys).c_str()), 0);
    EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
        [&] { return lastKey()[2] == c.key && lastKey()[1] == c.character; }, 3000))
        << c.keys << ": " << lastKey()[1] << " " << lastKey()[2];
    EXPECT_EQ(lastKey()[0], vst2::effEditKeyDown) << c.keys;
    EXPECT_EQ(lastKey()[3], c.modifiers) << c.keys;
  }
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

class VSTEditorResizeTest : public VSTModuleFixture {};

// An editor that grows while it opens: the frame takes the new size plus 10 by 100 pixels;
// one that asks for a size later gets it.
TEST_F(VSTEditorResizeTest, AnEditorResizedWhileOpeningResizesTheFrame) {
  if (toolkit_test::XvfbSession::get() == nullptr)
    SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  ZimbleVST* module = place("module_gain_editor_resize", kModuleGainId, 2, 2);
  ASSERT_NE(module, nullptr);
  module->openGUI(nullptr);
  ASSERT_NE(module->getEditorWindow(), nullptr);
  EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
      [&] { return module->getEditorWindow()->GetSize() == wxSize(310, 300); }, 3000))
      << module->getEditorWindow()->GetSize().GetWidth() << "x"
      << module->getEditorWindow()->GetSize().GetHeight();
  // The editor area takes the plug-in's new height (and at least its width: the bars may be
  // wider), not its old size centred in the frame.
  EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
      [&] {
        const wxWindow* area = module->getEditorWindow()->getEditorArea();
        return area->GetSize().GetHeight() == 200 && area->GetSize().GetWidth() >= 300 &&
               area->GetPosition().y <= 100;
      },
      3000))
      << module->getEditorWindow()->getEditorArea()->GetSize().GetWidth() << "x"
      << module->getEditorWindow()->getEditorArea()->GetSize().GetHeight();
  // A size asked for later: the editor area takes it, the frame 57 pixels more in height.
  for (int tick = 0; tick < 3; ++tick) module->onGuiIdle(30.0);
  EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
      [&] {
        return module->getEditorWindow()->getEditorArea()->GetClientSize() == wxSize(320, 240);
      },
      3000));
  EXPECT_EQ(module->getEditorWindow()->GetClientSize(), wxSize(320, 297));
  module->closeGUI();
}

// The editor grows on every opening; the module logs it the first time only.
TEST_F(VSTEditorResizeTest, TheResizeWhileOpeningIsLoggedOnce) {
  if (toolkit_test::XvfbSession::get() == nullptr)
    SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  ZimbleVST* module = place("module_gain_editor_resize", kModuleGainId, 2, 2);
  ASSERT_NE(module, nullptr);
  ::testing::internal::CaptureStdout();
  for (int round = 0; round < 2; ++round) {
    module->openGUI(nullptr);
    ASSERT_NE(module->getEditorWindow(), nullptr);
    EXPECT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
        [&] { return module->getEditorWindow()->GetSize() == wxSize(310, 300); }, 3000))
        << round;
    module->closeGUI();
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string line =
      "mysteriously resized from (l:0 r:200 t:0 b:150) to (l:0 r:300 t:0 b:200)";
  const size_t first = out.find(line);
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find(line, first + 1), std::string::npos) << out;
}

}  // namespace
}  // namespace korvane::testing
