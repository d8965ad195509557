#pragma once
// The real board window in a test frame on the tests' private X server, over any of the board
// command fixtures: the fixture's Scene window gives way to it, open() shows it painted once,
// and TearDown destroys the frame before the base fixture tears down the board.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cstdlib>
#include <string>

#include "board/patchbay.h"
#include "board_test_support.h"
#include "tests/support/expected_peer.h"
#include "xvfb_session.h"

namespace korvane::boardtest {

// Whether a program is on the PATH.
inline bool haveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Base: a fixture derived from BoardCommandTest. A fixture that extends SetUp returns at once
// when the test is skipped (no X server).
template <class Base>
class PatchbayWindowTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped()) return;
    session = toolkit_test::XvfbSession::get();
    if (session == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    korvane::testing::useShippedSkin();
    // The Scene window of the fixture gives way to the real board window.
    this->editor->setWindow(nullptr);
    this->window.reset();
  }
  void TearDown() override {
    closeFrame();
    Base::TearDown();
  }
  // Destroys the frame and lets the X server's events for it through.
  void closeFrame() {
    if (frame == nullptr) return;
    frame->Destroy();
    frame = nullptr;
    session->pump(50);
  }
  // The board window in a shown frame whose client area is 800 by 600, painted once.
  Patchbay& open() {
    frame = new wxFrame(nullptr, wxID_ANY, "board", wxPoint(0, 0), wxSize(800, 600));
    frame->SetClientSize(800, 600);
    board = new Patchbay(this->instance.get(), this->root, frame, wxID_ANY, wxPoint(0, 0),
                         wxSize(800, 600));
    beforeShow();
    frame->Show();
    session->pumpUntil([&] { return board->getFrameCount() > 0; });
    return *board;
  }
  // Between making the board window and showing the frame.
  virtual void beforeShow() {}

  toolkit_test::XvfbSession* session = nullptr;
  wxFrame* frame = nullptr;
  Patchbay* board = nullptr;
};

}  // namespace korvane::boardtest
