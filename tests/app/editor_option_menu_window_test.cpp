// An editor's option menu as a user meets it on a real main window under the private X server
// (no window manager): a double-click on the oscillator opens its editor, a click on the "Wave
// Type" menu opens the menu, and the entry chosen there becomes the parameter's value.

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "editors/editor_setup.h"
#include "editors/gui_container_frame.h"
#include "engine/zimble_group.h"
#include "main_window_fixture.h"
#include "model/parameter.h"
#include "modules/audio/bind_generators.h"
#include "registry/factory.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/option_menu2.h"
#include "widgets/gui_generic.h"

namespace korvane {
namespace {

// Drives one editor's option menu from end to end with real pointer and key events sent by
// xdotool, while the test pumps the event loop so the program can react. SetUp needs xdotool,
// binds the generator kinds and installs the module editors before a test creates a module;
// TearDown closes the editors before the base fixture goes down and clears the installed editors
// after it. The test follows one parameter from its value, through the drawn menu and its popup,
// back to the changed value.
class EditorOptionMenuWindowTest : public apptest::MainWindowFixture {
 protected:
  void SetUp() override {
    apptest::MainWindowFixture::SetUp();
    // A skip in the base SetUp returns only from that call, so it has to be checked again here.
    if (IsSkipped()) return;
    if (apptest::shell("command -v xdotool >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    // A static local is initialised once per process, so the kinds are not bound again for a later
    // test.
    static const int bound = bindGeneratorKinds();
    (void)bound;
    installModuleEditors();
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, when there may be no display and no editors to
    // close.
    if (x) {
      std::vector<Zimble*> closed;
      group->closeAllEditors(closed);
    }
    apptest::MainWindowFixture::TearDown();
    clearModuleEditors();
  }
  static void xdo(const std::string& arguments) {
    ASSERT_EQ(apptest::shell("xdotool " + arguments + " >/dev/null 2>&1"), 0) << arguments;
  }
  static std::string at(const wxPoint& p) {
    return std::to_string(p.x) + " " + std::to_string(p.y);
  }
};

TEST_F(EditorOptionMenuWindowTest, AClickOpensTheWaveTypeMenuAndItsChosenEntrySetsTheParameter) {
  Zimble* osc = Factory::instance()->newInstance(instance.get(), "com.korvane.Oscillator", "");
  ASSERT_NE(osc, nullptr);
  ASSERT_TRUE(osc->init(instance.get(), group->getDSPInfo()));
  osc->setViewRect(0, WindowRect(120, 80, 0, 0));
  group->addZimble(osc);
  Parameter* waveType = osc->getParameter(0);
  ASSERT_NE(waveType, nullptr);
  ASSERT_EQ(waveType->getName(), "Wave Type");
  double before = -1;
  waveType->getValue(before);
  // Starting at 0 makes the later choice of the last entry a visible change.
  ASSERT_EQ(before, 0.0);

  open();
  window->SetSize(0, 0, 800, 600);
  Patchbay* board = window->getBoardWindow();
  board->refresh();
  std::vector<Body*> bodies;
  board->getScene()->bodiesOf(osc, bodies);
  ASSERT_FALSE(bodies.empty());
  // Drawn on the screen before the click.
  ASSERT_TRUE(x->pumpUntil(
      [&] {
        return window->IsShownOnScreen() && board->getFrameCount() > 0 &&
               bodies.front()->getScreenRect().width > 0;
      },
      3000));

  // An assertion that fails inside the helper ends only the helper; this macro ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(focusFrame());
  // The double-click on the module's body opens its editor.
  const ScreenRect body = bodies.front()->getScreenRect();
  // The body's rectangle is added to the board's screen position; the 12 and 8 pixels move the
  // pointer in from the body's corner.
  const wxPoint onBody = board->GetScreenPosition() + wxPoint(int(body.x + 12), int(body.y + 8));
  xdo("mousemove --sync " + at(onBody) + " click --repeat 2 --delay 80 1");
  ASSERT_TRUE(x->pumpUntil([&] { return osc->getEditorFrame() != nullptr; }, 3000))
      << "the double-click opened no editor";
  auto* editorWindow = dynamic_cast<GUIContainerFrame*>(osc->getEditorFrame());
  ASSERT_NE(editorWindow, nullptr);
  auto* editor = dynamic_cast<GUIGeneric*>(editorWindow->getPanel());
  ASSERT_NE(editor, nullptr);
  VSTGUI::CFrame* frame = editor->getFrame();
  ASSERT_TRUE(x->pumpUntil(
      [&] { return editorWindow->IsShownOnScreen() && frame->getPaintCount() > 0; }, 3000))
      << "the editor was not drawn";
  // No window manager stacks the windows: the editor above the main window.
  xdo("search --name '^" + editorWindow->GetTitle().utf8_string() + "$' windowraise");
  x->pump(100);

  // Key 0 is the same index that getParameter(0) took above.
  const auto entry = editor->controls().find(0);
  ASSERT_NE(entry, editor->controls().end());
  auto* menu = dynamic_cast<VSTGUI::COptionMenu2*>(entry->second.control);
  ASSERT_NE(menu, nullptr) << "Wave Type is no option menu";
  const int entries = menu->getNbEntries();
  // With more than two entries the last index is at least 2, so neither the starting entry nor the
  // one after it can pass for the last.
  ASSERT_GT(entries, 2);

  // The menu's popup: once it is on the screen, End and Return choose its last entry.
  wxWindow* canvas = VSTGUI::wxWindowOf(frame);
  ASSERT_NE(canvas, nullptr);
  int opened = 0;
  std::vector<std::string> shownTitles;
  // Bound before the click so that the opening is not missed. It captures locals by reference, and
  // it has a name so that Unbind can be given the same object.
  auto onOpen = [&](wxMenuEvent& e) {
    e.Skip();
    wxMenu* shown = e.GetMenu();
    // Menus opened from a menu bar raise this event too; only popups count.
    if (shown == nullptr || e.IsPopup() == false) return;
    ++opened;
    for (const wxMenuItem* item : shown->GetMenuItems())
      shownTitles.push_back(item->GetItemLabelText().utf8_string());
    // Sent from inside the handler, so the keys are not typed before the popup reports that it
    // opens.
    apptest::shell("xdotool key End Return >/dev/null 2>&1");
  };
  canvas->Bind(wxEVT_MENU_OPEN, onOpen);

  VSTGUI::CPoint centre((menu->getViewSize().left + menu->getViewSize().right) / 2,
                        (menu->getViewSize().top + menu->getViewSize().bottom) / 2);
  menu->localToFrame(centre);
  // Frame coordinates become canvas pixels: at zoom 1.5 and pixel scale 2, a centre at x = 50 lies
  // 150 pixels from the canvas's left edge.
  const double scale = frame->getZoom() * frame->getPixelScale();
  const wxPoint onMenu = canvas->GetScreenPosition() +
                         wxPoint(int(std::lround(centre.x * scale)), int(std::lround(centre.y * scale)));
  xdo("mousemove --sync " + at(onMenu) + " click 1");
  double after = before;
  // With four entries this waits for 3.0. It is an EXPECT so that a timeout still reaches the
  // Unbind below.
  EXPECT_TRUE(x->pumpUntil(
      [&] {
        waveType->getValue(after);
        return after == double(entries - 1);
      },
      5000))
      << "Wave Type is " << after << " after the click; popups opened: " << opened;
  canvas->Unbind(wxEVT_MENU_OPEN, onOpen);
  EXPECT_EQ(opened, 1);
  // Fatal, because front() on an empty list would be undefined.
  ASSERT_EQ(shownTitles.size(), size_t(entries));
  EXPECT_EQ(shownTitles.front(), menu->getEntry(0)->getTitle());
  EXPECT_EQ(menu->getCurrentIndex(), entries - 1);
}

}  // namespace
}  // namespace korvane
