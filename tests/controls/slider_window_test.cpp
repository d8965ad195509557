// The slider in a real window on the tests' private X server, driven with xdotool: a double-click
// opens the numeric entry, typed text commits on Return as one edit gesture, and Escape leaves the
// value as it was.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdlib>
#include <string>

#include "controls/cz03_slider.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "tests/toolkit/xvfb_session.h"
#include "toolkit/native_window.h"

namespace VSTGUI {
namespace {

using toolkit_test::RecordingListener;
using toolkit_test::XvfbSession;

bool sliderWindowHasXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

class SliderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = XvfbSession::get();
    if (!session) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << XvfbSession::reason();
    if (!sliderWindowHasXdotool()) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    top = new wxFrame(nullptr, wxID_ANY, "slider test", wxPoint(0, 0), wxSize(320, 160));
    panel = new wxPanel(top, wxID_ANY, wxPoint(0, 0), wxSize(320, 160));
    top->Show();
    top->Raise();
    session->pump(100);
    WxParent parent(panel);
    frame = new CFrame(CRect(0, 0, 320, 160), &parent);
    frame->setBackgroundColor(colorWhite);
    SliderDesc d;
    d.isVertical = false;
    d.viewRect = CRect(20, 40, 260, 64);
    d.trackRect = CRect(0, 0, 240, 24);
    d.handleRect = CRect(0, 0, 12, 24);
    d.labelRect = CRect(0, 0, 240, 24);
    d.label = "Level";
    d.handleShape = 1;
    d.handleColor = CColor(0, 0, 200, 255);
    d.trackColor = CColor(200, 200, 200, 255);
    d.entryFont = kFontNormal;
    d.entryBackColor = colorWhite;
    d.entryFontColor = colorBlack;
    slider = new CZ03Slider(d, &listener, 5);
    frame->addView(slider);
    frame->invalid();
    session->pumpUntil([&] { return frame->getPaintCount() > 0; });
  }
  void TearDown() override {
    if (frame) frame->forget();
    if (top) top->Destroy();
    if (session) session->pump(50);
  }
  void xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    session->pump(60);
  }
  // Double-clicks the track left of the handle, where a single press does nothing.
  bool openEntry() {
    const wxPoint origin = wxWindowOf(frame)->GetScreenPosition();
    xdotool("mousemove " + std::to_string(origin.x + 40) + " " + std::to_string(origin.y + 52));
    session->pump(600);  // longer than a double-click: no earlier click joins these two
    xdotool("click --repeat 2 --delay 60 1");
    return session->pumpUntil([&] { return slider->isTextEntryOpen(); });
  }

  XvfbSession* session = nullptr;
  wxFrame* top = nullptr;
  wxPanel* panel = nullptr;
  CFrame* frame = nullptr;
  CZ03Slider* slider = nullptr;
  RecordingListener listener;
};

TEST_F(SliderWindowTest, TypedNumberCommitsOnReturnAndEscapeLeavesTheValue) {
  ASSERT_TRUE(openEntry());
  EXPECT_EQ(listener.begins, 0);  // the presses on the track did nothing
  xdotool("type --delay 30 0.25");
  xdotool("key Return");
  ASSERT_TRUE(session->pumpUntil([&] { return !slider->isTextEntryOpen(); }));
  EXPECT_DOUBLE_EQ(slider->getValue(), 0.25);
  EXPECT_EQ(listener.begins, 1);
  EXPECT_EQ(listener.changes, 1);
  EXPECT_EQ(listener.ends, 1);

  ASSERT_TRUE(openEntry());
  xdotool("type --delay 30 0.9");
  xdotool("key Escape");
  ASSERT_TRUE(session->pumpUntil([&] { return !slider->isTextEntryOpen(); }));
  EXPECT_DOUBLE_EQ(slider->getValue(), 0.25);
  EXPECT_EQ(listener.begins, 1);
  EXPECT_EQ(listener.changes, 1);
  EXPECT_EQ(listener.ends, 1);
}

}  // namespace
}  // namespace VSTGUI
