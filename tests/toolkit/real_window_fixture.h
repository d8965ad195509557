#pragma once
// A toolkit frame in a real wx window on the tests' private X server, driven
// with xdotool as a user would: pointer moves, clicks, wheel turns and keys.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdlib>
#include <string>

#include "tests/support/expected_peer.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "xvfb_session.h"

namespace toolkit_test {

class RealWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = XvfbSession::get();
    if (!session) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << XvfbSession::reason();
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    top = new wxFrame(nullptr, wxID_ANY, "toolkit test", wxPoint(0, 0), wxSize(400, 240));
    panel = new wxPanel(top, wxID_ANY, wxPoint(0, 0), wxSize(400, 240));
    top->Show();
    top->Raise();
    session->pump(100);
    VSTGUI::WxParent parent(panel);
    frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 400, 240), &parent);
    frame->setBackgroundColor(VSTGUI::colorWhite);
  }
  void TearDown() override {
    if (frame) frame->forget();
    if (top) top->Destroy();
    if (session) session->pump(50);
  }
  // Paints once and gives the frame's window the keyboard.
  void show() {
    frame->invalid();
    session->pumpUntil([&] { return frame->getPaintCount() > 0; });
    VSTGUI::wxWindowOf(frame)->SetFocus();
    session->pump(50);
  }
  // Runs xdotool with arguments; with inBackground it starts after delayS
  // seconds and the test goes on (for keys into a popup's modal loop).
  bool xdotool(const std::string& arguments, bool inBackground = false, double delayS = 0) {
    const std::string command =
        inBackground ? "(sleep " + std::to_string(delayS) + "; xdotool " + arguments + ") &"
                     : "xdotool " + arguments;
    return std::system(command.c_str()) == 0;
  }
  // Moves the pointer to frame point (x, y).
  bool pointAt(double x, double y) {
    const wxPoint p = VSTGUI::wxWindowOf(frame)->GetScreenPosition();
    const bool moved =
        xdotool("mousemove " + std::to_string(p.x + int(x)) + " " + std::to_string(p.y + int(y)));
    session->pump(80);
    return moved;
  }
  // Keys or clicks, then lets the events arrive.
  void send(const std::string& arguments) {
    ASSERT_TRUE(xdotool(arguments));
    session->pump(150);
  }

  XvfbSession* session = nullptr;
  wxFrame* top = nullptr;
  wxPanel* panel = nullptr;
  VSTGUI::CFrame* frame = nullptr;
};

}  // namespace toolkit_test
