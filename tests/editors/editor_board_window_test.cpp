// Editors opened from the real board window: a board with an oscillator, a stereo mixer and a
// constant (a control module) in a shown window on the private X server; xdotool double-clicks
// each body and the module's editor window appears, titled with its name, with the generic
// editor the shell installs inside.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "board/body.h"
#include "editors/editor_setup.h"
#include "editors/gui_container_frame.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "modules/control/bind_control.h"
#include "registry/factory.h"
#include "tests/board/patchbay_window_fixture.h"
#include "tests/board/support/board_test_instance.h"
#include "widgets/contained_gui.h"

namespace korvane::boardtest {
namespace {

class EditorBoardWindowTest : public PatchbayWindowTest<BoardCommandTest> {
 protected:
  void SetUp() override {
    PatchbayWindowTest::SetUp();
    if (IsSkipped()) return;
    if (!haveTool("xdotool")) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    static const int bound = bindGeneratorKinds() + bindMixerKinds() + bindControlKinds();
    (void)bound;
    installModuleEditors();
  }
  void TearDown() override {
    if (root != nullptr) {
      std::vector<Zimble*> closed;
      root->closeAllEditors(closed);
    }
    PatchbayWindowTest::TearDown();
    clearModuleEditors();
  }
  // A module of the catalogue on the board at a place, as the palette puts it there.
  Zimble& placed(const std::string& typeId, const std::string& name, float x, float y) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(m, nullptr) << typeId;
    m->setName(name);
    EXPECT_TRUE(m->init(instance.get(), root->getDSPInfo()));
    root->addZimble(m);
    m->setViewRect(0, WindowRect{x, y, 0.0f, 0.0f});
    return *m;
  }
  void paintNow() {
    const uint64_t before = board->getFrameCount();
    board->refresh();
    session->pumpUntil([&] { return board->getFrameCount() > before; });
  }
};

TEST_F(EditorBoardWindowTest, DoubleClickOnEachBodyOpensItsEditorTitledWithItsName) {
  Zimble& oscillator = placed("com.korvane.Oscillator", "Osc", -250, 150);
  Zimble& mixer = placed("com.korvane.StereoMixer4", "Mix", 0, 150);
  Zimble& constant = placed("com.korvane.Constant", "Const", 200, -100);
  open();
  paintNow();
  const wxPoint origin = board->GetScreenPosition();
  for (Zimble* m : {&oscillator, &mixer, &constant}) {
    SCOPED_TRACE(m->getName());
    std::vector<Body*> bodies;
    board->getScene()->bodiesOf(m, bodies);
    ASSERT_EQ(bodies.size(), 1u);
    const ScreenRect& r = bodies[0]->getScreenRect();
    const int x = origin.x + int(r.x + r.width / 2), y = origin.y + int(r.y + r.height / 2);
    ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                           " click --repeat 2 --delay 80 1")
                              .c_str()),
              0);
    ASSERT_TRUE(session->pumpUntil(
        [&] { return m->getEditorFrame() != nullptr && m->getEditorFrame()->isShown(); }, 10000))
        << "no editor";
    auto* frame = dynamic_cast<GUIContainerFrame*>(m->getEditorFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle().utf8_string(), m->getName());
    EXPECT_TRUE(frame->IsShown());
    // The generic editor is the panel of a module without its own.
    EXPECT_NE(dynamic_cast<wxWindow*>(frame->getPanel()), nullptr);
    // The X server has the window under that name.
    session->pump(100);
    const std::string search =
        "xdotool search --onlyvisible --name '^" + m->getName() + "$' >/dev/null 2>&1";
    EXPECT_EQ(std::system(search.c_str()), 0);
    // Closed (hidden) again, so that it covers no body of the next double click.
    frame->Close();
    session->pumpUntil([&] { return !frame->IsShown(); });
    session->pump(1000);  // a user's pause before the next body
  }
}

}  // namespace
}  // namespace korvane::boardtest
