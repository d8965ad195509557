#pragma once
// A main window over a running instance (tests/app/main_window_fixture.h) with the shell's
// editor and panel installers, and the panel of a module's editor frame found by its type; a
// module placed on the board and its body double-clicked with xdotool.

#include <wx/app.h>

#include <string>
#include <utility>
#include <vector>

#include "app/program_window_parts.h"
#include "board/body.h"
#include "board/board_menus.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "editors/editor_setup.h"
#include "editors/gui_container_frame.h"
#include "editors/module_panels.h"
#include "main_window_fixture.h"
#include "model/zimble.h"
#include "tests/support/test_env.h"
#include "tests/support/x_user.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"

namespace apptest {

// One double click with xdotool on the module's body in the window's board, then events until
// the module's editor frame is on the screen; whether it is. No --sync on the move: the pointer
// may already be there.
inline bool doubleClickBody(toolkit_test::XvfbSession* x, korvane::ZimbleMainWindow* window,
                            korvane::Zimble* m) {
  korvane::Patchbay* board = window->getBoardWindow();
  std::vector<korvane::Body*> bodies;
  board->getScene()->bodiesOf(m, bodies);
  EXPECT_FALSE(bodies.empty());
  if (bodies.empty()) return false;
  board->refresh();
  EXPECT_TRUE(x->pumpUntil([&] { return bodies.front()->getScreenRect().width > 0; }, 3000));
  const korvane::ScreenRect r = bodies.front()->getScreenRect();
  const wxPoint origin = board->GetScreenPosition();
  shell("xdotool mousemove " + std::to_string(origin.x + int(r.x + 12)) + " " +
        std::to_string(origin.y + int(r.y + 8)) + " click --repeat 2 --delay 80 1");
  auto shown = [m] {
    auto* frame = dynamic_cast<korvane::GUIContainerFrame*>(m->getEditorFrame());
    return frame != nullptr && frame->IsShownOnScreen();
  };
  return x->pumpUntil(shown, 4000);
}

class ModulePanelsWindowFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    // The program's parts turn on board menu features for the whole process: given back after.
    previousFeatures = korvane::boardMenuFeatures();
    korvane::installProgramWindowParts();
    korvane::installModuleEditors();
    korvane::installModulePanels();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    if (!x) return;
    korvane::clearModulePanels();
    korvane::clearModuleEditors();
    korvane::setBoardMenuFeatures(previousFeatures);
  }
  // The module's editor frame opened as a double click opens it, and the panel of type Panel in
  // it other than `except`; null when none shows.
  template <class Panel>
  Panel* openPanelOf(korvane::Zimble* module, Panel* except = nullptr) {
    module->openGUI(window);
    Panel* panel = nullptr;
    x->pumpUntil(
        [&] {
          for (wxWindow* top : wxTopLevelWindows)
            for (wxWindow* child : top->GetChildren())
              if (auto* found = dynamic_cast<Panel*>(child); found != nullptr && found != except) {
                panel = found;
                return true;
              }
          return false;
        },
        3000);
    return panel;
  }

  // The editor frame titled `name` raised over the main window and the panel's toolkit frame
  // drawn on the X server (the container's grey across it): the pointer's events reach the panel
  // only then.
  ::testing::AssertionResult panelFrameShown(const std::string& name, VSTGUI::CFrame* frame) {
    const std::string png = shots / "screen.png";
    wxWindow* canvas = VSTGUI::wxWindowOf(frame);
    if (canvas == nullptr) return ::testing::AssertionFailure() << "the panel has no window";
    const bool shown = x->pumpUntil(
        [&] {
          const std::string id = testenv::xWindowShown("^" + name + "$", 0);
          if (id.empty()) return false;
          shell("xdotool windowraise " + id);
          const wxPoint at = canvas->GetScreenPosition();
          const wxSize size = canvas->GetSize();
          const testenv::XGeometry g{at.x, at.y, size.x, size.y};
          return testenv::xScreenshot(png) &&
                 testenv::xBoxOfColour(png, g, "#a0a0a0").width >= size.x * 9 / 10;
        },
        10000);
    if (shown) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << " was not drawn; windows: " << testenv::xVisibleTitles();
  }
  // A left click of the X server's pointer on the middle of a view of a panel's toolkit frame.
  static void clickView(VSTGUI::CFrame* frame, const VSTGUI::CView* view) {
    const VSTGUI::CRect r = view->getViewSize();
    VSTGUI::CPoint p((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    view->localToFrame(p);
    const double s = frame->getPixelScale();
    const wxPoint at = VSTGUI::wxWindowOf(frame)->GetScreenPosition() + wxPoint(int(p.x * s), int(p.y * s));
    shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
  }

  korvane::BoardMenuFeatures previousFeatures;
  testenv::TempDir shots;
};

}  // namespace apptest
