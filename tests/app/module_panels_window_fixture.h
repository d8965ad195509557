#pragma once
// A main window over a running instance (tests/app/main_window_fixture.h) with the shell's
// editor and panel installers, modules placed on its board, and a module's editor opened as the
// user opens it: one double click with xdotool on its body, waited for until the frame shows.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/scrolwin.h>

#include <cstring>
#include <initializer_list>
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
#include "model/records.h"
#include "model/zimble.h"
#include "tests/support/test_env.h"
#include "tests/support/x_user.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"

namespace apptest {

inline korvane::GUIContainerFrame* editorFrameOf(korvane::Zimble* m) {
  return dynamic_cast<korvane::GUIContainerFrame*>(m->getEditorFrame());
}

// The panel of kind Panel in the module's editor frame; null without one.
template <class Panel>
Panel* editorPanelOf(korvane::Zimble* m) {
  korvane::GUIContainerFrame* f = editorFrameOf(m);
  return f != nullptr ? dynamic_cast<Panel*>(f->getPanel()) : nullptr;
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
    for (korvane::Zimble* m : placed)
      if (m->getEditorFrame() != nullptr) m->getEditorFrame()->show(false);
    placed.clear();
    MainWindowFixture::TearDown();
    if (!x) return;
    korvane::clearModulePanels();
    korvane::clearModuleEditors();
    korvane::setBoardMenuFeatures(previousFeatures);
  }

  // Each tool the test drives the window with (xdotool, ImageMagick's import, ...) on the path:
  // the test is skipped, or fails where peers are required, at the first one missing; the PNG
  // reader for screenshots installed. Whether all are there.
  bool toolsPresent(std::initializer_list<const char*> tools) {
    for (const char* tool : tools)
      if (shell(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0) {
        [&] { SKIP_OR_FAIL_WITHOUT_PEER(tool); }();
        return false;
      }
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    return true;
  }

  // A module of kind T made, initialised and placed on the board at (left, top).
  template <class T, class... A>
  T* place(int left, int top, A&&... args) {
    auto* m = new T(std::forward<A>(args)...);
    EXPECT_TRUE(m->init(instance.get(), instance->getDSPInfo()));
    m->setViewRect(0, korvane::WindowRect(left, top, 0, 0));
    group->addZimble(m);
    placed.push_back(m);
    return m;
  }

  // One double click with xdotool on the module's body in the window's board, once the body is
  // drawn; whether the board holds one.
  bool sendDoubleClick(korvane::Zimble* m) {
    korvane::Patchbay* board = window->getBoardWindow();
    std::vector<korvane::Body*> bodies;
    board->getScene()->bodiesOf(m, bodies);
    EXPECT_FALSE(bodies.empty());
    if (bodies.empty()) return false;
    board->refresh();
    EXPECT_TRUE(x->pumpUntil([&] { return bodies.front()->getScreenRect().width > 0; }, 3000));
    const korvane::ScreenRect r = bodies.front()->getScreenRect();
    const wxPoint origin = board->GetScreenPosition();
    // Away first: a --sync move to where the pointer already is waits for a motion that never
    // comes (an earlier test may have left it on the same body place).
    shell("xdotool mousemove 0 0 mousemove --sync " + std::to_string(origin.x + int(r.x + 12)) +
          " " + std::to_string(origin.y + int(r.y + 8)) + " click --repeat 2 --delay 80 1");
    return true;
  }

  // The double click on the module's body, then events until the module's editor frame is on
  // the screen; whether it is.
  bool doubleClickBody(korvane::Zimble* m) {
    if (!sendDoubleClick(m)) return false;
    return x->pumpUntil(
        [m] { return editorFrameOf(m) != nullptr && editorFrameOf(m)->IsShownOnScreen(); }, 4000);
  }

  // Hides the module's editor frame and waits until the X server has unmapped it: a click sent
  // before then may land on the frame (centred over the board) instead of what it covered.
  void hideEditorOf(korvane::Zimble* m) {
    korvane::GUIContainerFrame* frame = editorFrameOf(m);
    ASSERT_NE(frame, nullptr);
    std::string pattern = "^";
    for (const char c : frame->GetTitle().ToStdString()) {
      if (std::strchr(".[]()*+?{}|^$\\", c) != nullptr) pattern += '\\';
      pattern += c;
    }
    pattern += '$';
    frame->show(false);
    EXPECT_TRUE(x->pumpUntil([&] { return testenv::xVisibleWindows(pattern).empty(); }, 30000))
        << "the editor frame " << pattern << " stays on the screen";
  }

  // One double click on the module's body, then the frame's panel of that kind.
  template <class Panel>
  Panel* doubleClickOpens(korvane::Zimble* m) {
    doubleClickBody(m);
    return editorPanelOf<Panel>(m);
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

  testenv::TempDir shots;
  // The window painted now, then the screen, saved as name in the test's temporary folder.
  wxImage shootScreen(wxWindow* w, const std::string& name) {
    w->Refresh();
    w->Update();
    x->pumpUntil([] { return !wxTheApp->Pending(); }, 500);
    // A folder of its own: another test program's shot of the same name would be read
    // half-written, and a failed load must fail the test, not open wxWidgets' log dialog.
    testenv::TempDir shots;
    const std::string path = shots / name;
    EXPECT_EQ(shell("import -window root " + path), 0);
    wxImage image;
    wxLogNull quiet;
    EXPECT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));
    return image;
  }

  // The screen point of an unscrolled point of a scrolled canvas.
  static wxPoint screenOf(wxScrolledWindow* canvas, int ux, int uy) {
    return canvas->ClientToScreen(canvas->CalcScrolledPosition(wxPoint(ux, uy)));
  }

  korvane::BoardMenuFeatures previousFeatures;
  // The modules place() put on the board, whose editors are hidden before the window goes.
  std::vector<korvane::Zimble*> placed;
};

}  // namespace apptest
