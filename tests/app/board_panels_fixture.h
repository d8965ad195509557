#pragma once
// A main window over a running instance (main_window_fixture.h) with the shell's editor and panel
// installers, modules placed on its board, and a module's editor opened as the user opens it:
// one double click on its body, waited for until the frame shows.

#include <gtest/gtest.h>
#include <wx/app.h>

#include <string>
#include <utility>
#include <vector>

#include "app/program_window_parts.h"
#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "editors/editor_setup.h"
#include "editors/gui_container_frame.h"
#include "editors/module_panels.h"
#include "main_window_fixture.h"
#include "model/records.h"
#include "model/zimble.h"

namespace apptest {

inline korvane::GUIContainerFrame* editorFrameOf(korvane::Zimble* m) {
  return dynamic_cast<korvane::GUIContainerFrame*>(m->getEditorFrame());
}

template <class Panel>
Panel* editorPanelOf(korvane::Zimble* m) {
  korvane::GUIContainerFrame* f = editorFrameOf(m);
  return f != nullptr ? dynamic_cast<Panel*>(f->getPanel()) : nullptr;
}

class BoardPanelsFixture : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (shell("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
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
  }

  // The module on the board at (left, top).
  template <class T, class... A>
  T* place(int left, int top, A&&... args) {
    auto* m = new T(std::forward<A>(args)...);
    EXPECT_TRUE(m->init(instance.get(), instance->getDSPInfo()));
    m->setViewRect(0, korvane::WindowRect(left, top, 0, 0));
    group->addZimble(m);
    placed.push_back(m);
    return m;
  }

  // One double-click on the module's body, then the frame's panel of that kind.
  template <class Panel>
  Panel* doubleClickOpens(korvane::Zimble* m) {
    korvane::Patchbay* board = window->getBoardWindow();
    std::vector<korvane::Body*> bodies;
    board->getScene()->bodiesOf(m, bodies);
    EXPECT_FALSE(bodies.empty());
    if (bodies.empty()) return nullptr;
    board->refresh();
    EXPECT_TRUE(x->pumpUntil([&] { return bodies.front()->getScreenRect().width > 0; }, 3000));
    const korvane::ScreenRect r = bodies.front()->getScreenRect();
    const wxPoint origin = board->GetScreenPosition();
    // Away first: a --sync move to where the pointer already is waits for a motion that never
    // comes (an earlier test may have left it on the same body place).
    shell("xdotool mousemove 0 0 mousemove --sync " + std::to_string(origin.x + int(r.x + 12)) +
          " " + std::to_string(origin.y + int(r.y + 8)) + " click --repeat 2 --delay 80 1");
    x->pumpUntil(
        [&] { return m->getEditorFrame() != nullptr && editorFrameOf(m)->IsShownOnScreen(); },
        4000);
    return editorPanelOf<Panel>(m);
  }

  std::vector<korvane::Zimble*> placed;
};

}  // namespace apptest
