#pragma once
// The board window on the root group of a running instance, in a shown frame
// on the tests' private X server, for the tests of the selection menu's
// per-module settings: modules placed on the root, bodies selected as the
// menus see them, and the installed dialogs and OSC client cleared after
// each test.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <string>
#include <utility>
#include <vector>

#include "board/board_dialogs.h"
#include "board/module_settings.h"
#include "board/patchbay.h"
#include "board_test_support.h"
#include "support/board_test_instance.h"
#include "tests/support/expected_peer.h"
#include "xvfb_session.h"

namespace korvane::boardtest {

class SettingsBoardTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    BoardCommandTest::SetUp();
    session = toolkit_test::XvfbSession::get();
    if (session == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    korvane::testing::useShippedSkin();
    // The Scene window of the fixture gives way to the real board window.
    editor->setWindow(nullptr);
    window.reset();
  }
  void TearDown() override {
    setBoardDialogs(nullptr);
    setOSCClientExports(nullptr);
    if (frame != nullptr) {
      frame->Destroy();
      session->pump(50);
    }
    BoardCommandTest::TearDown();
  }

  // The board window on the root group with one frame rendered, so that its Scene holds the
  // bodies: painted in a shown frame, or (shown false) rendered straight into its frame surface
  // with the frame never mapped.
  Patchbay& open(bool shown = true) {
    frame = new wxFrame(nullptr, wxID_ANY, "board", wxPoint(0, 0), wxSize(800, 600));
    board = new Patchbay(instance.get(), root, frame, wxID_ANY, wxPoint(0, 0), wxSize(800, 600));
    if (shown) {
      frame->Show();
      session->pumpUntil([&] { return board->getFrameCount() > 0; });
    } else {
      board->renderIfAsked();
    }
    return *board;
  }
  // Selects the bodies of the modules: every drawing, or only the first (as a click does).
  void select(std::initializer_list<Zimble*> modules, bool everyDrawing = true) {
    Scene* s = board->getScene();
    s->unselectAll();
    for (Zimble* m : modules) {
      std::vector<Body*> bodies;
      s->bodiesOf(m, bodies);
      ASSERT_FALSE(bodies.empty()) << m->getName();
      for (Body* b : bodies) {
        b->setSelected(true);
        if (!everyDrawing) break;
      }
    }
  }
  // A module made with the arguments, initialised and placed on the root at (x, 0).
  template <class M, class... Args>
  M& onRoot(const std::string& name, float x, Args&&... args) {
    auto* m = new M(std::forward<Args>(args)...);
    m->setName(name);
    EXPECT_TRUE(m->init(instance.get(), root->getDSPInfo()));
    m->setViewRect(0, WindowRect{x, 0.0f, 0.0f, 0.0f});
    root->addZimble(m);
    return *m;
  }

  toolkit_test::XvfbSession* session = nullptr;
  wxFrame* frame = nullptr;
  Patchbay* board = nullptr;
};

}  // namespace korvane::boardtest
