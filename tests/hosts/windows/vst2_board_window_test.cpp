// The plug-in windows opened from the real board window: a VST 2.x plug-in on a shown board on
// the private X server; xdotool double-clicks its body and the generic parameter window (no
// editor) or the editor window appears, titled with the module's name; the generic window's
// title-bar close hides it again and turns "Open UI" off.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "board/body.h"
#include "hosts/vst2/vst2_editor_gui.h"
#include "hosts/vst2/vst2_generic_gui.h"
#include "tests/board/support/board_test_instance.h"
#include "tests/board/patchbay_window_fixture.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/x_window_close.h"

namespace korvane::boardtest {
namespace {

using korvane::testing::kModuleGainId;
using korvane::testing::moduleFixture;
using korvane::testing::vstTypeId;

class VSTBoardWindowTest : public PatchbayWindowTest<BoardCommandTest> {
 protected:
  void SetUp() override {
    PatchbayWindowTest::SetUp();
    if (IsSkipped()) return;
    if (!haveTool("xdotool")) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
  }
  void TearDown() override {
    if (module != nullptr) module->closeGUI();
    ZimbleVST::clearPendingPlugin();
    PatchbayWindowTest::TearDown();
  }
  // The fixture plug-in on the board, painted once.
  void placeOnBoard(const std::string& fixture, const std::string& name) {
    module = new ZimbleVST(vstTypeId(kModuleGainId, 2, 2), fixture, "Zimble Fixtures",
                           moduleFixture(fixture));
    module->setContext(instance.get());
    module->setName(name);
    ASSERT_TRUE(module->init(instance.get(), root->getDSPInfo()));
    root->addZimble(module);
    module->setViewRect(0, WindowRect{60.0f, 60.0f, 0.0f, 0.0f});
    open();
    const uint64_t painted = board->getFrameCount();
    board->refresh();
    session->pumpUntil([&] { return board->getFrameCount() > painted; });
  }
  void doubleClickBody() {
    std::vector<Body*> bodies;
    board->getScene()->bodiesOf(module, bodies);
    ASSERT_EQ(bodies.size(), 1u);
    const wxPoint origin = board->GetScreenPosition();
    const ScreenRect& r = bodies[0]->getScreenRect();
    const int x = origin.x + int(r.x + r.width / 2), y = origin.y + int(r.y + r.height / 2);
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                           " click --repeat 2 --delay 80 1")
                              .c_str()),
              0);
  }
  ZimbleVST* module = nullptr;
};

TEST_F(VSTBoardWindowTest, DoubleClickOnAPluginWithoutEditorOpensItsGenericWindow) {
  placeOnBoard("module_gain", "Gain plug-in");
  doubleClickBody();
  ASSERT_TRUE(session->pumpUntil(
      [&] { return module->getGenericWindow() != nullptr && module->getGenericWindow()->IsShown(); },
      10000))
      << "no generic window";
  VSTGUIGeneric* window = module->getGenericWindow();
  EXPECT_EQ(window->GetTitle().utf8_string(), "Gain plug-in");
  EXPECT_NE(window->FindWindow(11008), nullptr);
  EXPECT_EQ(module->getEditorFrame(), nullptr) << "the module base's editor frame opened too";

  // The title bar's close: "Open UI" goes off and the window goes from the screen.
  session->pump(300);
  ASSERT_TRUE(testenv::closeWindowTitled("Gain plug-in"));
  EXPECT_TRUE(session->pumpUntil(
      [&] {
        return module->getGenericWindow() == nullptr || !module->getGenericWindow()->IsShown();
      },
      10000));
  bool open = true;
  module->getParameter(kParamOpenUI)->getValue(open);
  EXPECT_FALSE(open);
}

TEST_F(VSTBoardWindowTest, DoubleClickOnAPluginWithAnEditorOpensItsEditorWindow) {
  placeOnBoard("module_gain_editor", "Editor plug-in");
  doubleClickBody();
  ASSERT_TRUE(session->pumpUntil(
      [&] { return module->getEditorWindow() != nullptr && module->getEditorWindow()->IsShown(); },
      10000))
      << "no editor window";
  EXPECT_EQ(module->getEditorWindow()->GetTitle().utf8_string(), "Editor plug-in");
  EXPECT_EQ(module->getGenericWindow(), nullptr);
  EXPECT_EQ(module->getEditorFrame(), nullptr) << "the module base's editor frame opened too";
}

}  // namespace
}  // namespace korvane::boardtest
