// The first-generation knob in a real window on a private X server, driven with xdotool: a
// double-click opens its number field, typed decibels set the value on Return, Escape leaves it.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/cz01_knob.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "tests/toolkit/xvfb_session.h"
#include "toolkit/native_window.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {
namespace {

using toolkit_test::XvfbSession;

bool knobWindowHasTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

struct KnobWindowListener : CControlListener {
  void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
  void controlBeginEdit(CControl*) override { ++begins; }
  void controlEndEdit(CControl*) override { ++ends; }
  std::vector<double> values;
  int begins = 0, ends = 0;
};

class CZ01KnobWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    session = XvfbSession::get();
    if (!session) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << XvfbSession::reason();
    if (!knobWindowHasTool("xdotool")) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    top = new wxFrame(nullptr, wxID_ANY, "knob test", wxPoint(0, 0), wxSize(300, 300));
    panel = new wxPanel(top, wxID_ANY, wxPoint(0, 0), wxSize(300, 300));
    top->Show();
    top->Raise();
    session->pump(100);
    WxParent parent(panel);
    frame = new CFrame(CRect(0, 0, 300, 300), &parent);
    frame->setBackgroundColor(colorWhite);
    CZ01KnobDesc d;
    d.viewRect = CRect(50, 50, 150, 150);
    d.minValue = 0.0;
    d.maxValue = 2.0;
    d.defaultValue = 0.5;
    d.textKind = kTextKindGainDb;
    d.editFontColor = colorBlack;
    d.editBackColor = colorWhite;
    knob = new CZ01Knob(d, &listener, 1);
    frame->addView(knob);
    frame->invalid();
    session->pumpUntil([&] { return frame->getPaintCount() >= 1; });
  }
  void TearDown() override {
    if (frame) frame->forget();
    if (top) top->Destroy();
    if (session) session->pump(50);
  }
  void xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()), 0) << args;
  }
  // Double-clicks the knob's centre and waits for its number field; the field's wx control.
  wxTextCtrl* openField() {
    const wxPoint p = wxWindowOf(frame)->GetScreenPosition();
    xdotool("mousemove " + std::to_string(p.x + 100) + " " + std::to_string(p.y + 100));
    session->pump(100);
    xdotool("click --repeat 2 --delay 60 1");
    if (!session->pumpUntil([&] { return knob->openNumberField() != nullptr; })) return nullptr;
    wxTextCtrl* ctrl = nullptr;
    session->pumpUntil([&] {
      for (wxWindow* child : wxWindowOf(frame)->GetChildren())
        if (auto* t = dynamic_cast<wxTextCtrl*>(child)) ctrl = t;
      return ctrl != nullptr;
    });
    if (ctrl) {
      ctrl->SetFocus();
      session->pump(50);
    }
    return ctrl;
  }
  bool waitClosed() {
    return session->pumpUntil([&] { return knob->openNumberField() == nullptr; });
  }

  XvfbSession* session = nullptr;
  wxFrame* top = nullptr;
  wxPanel* panel = nullptr;
  CFrame* frame = nullptr;
  CZ01Knob* knob = nullptr;
  KnobWindowListener listener;
};

TEST_F(CZ01KnobWindow, TypedDecibelsSetTheValueOnReturnAndEscapeLeavesIt) {
  wxTextCtrl* field = openField();
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->GetValue(), "-6.02");  // 20 log10 0.5 with "%.2f"
  EXPECT_TRUE(listener.values.empty());   // the double-click changed nothing
  // The commit is one gesture of its own (the double-click's first press made an empty one).
  const int beginsBefore = listener.begins, endsBefore = listener.ends;
  xdotool("key --clearmodifiers ctrl+a minus 6 Return");
  ASSERT_TRUE(waitClosed());
  EXPECT_NEAR(knob->getValue(), std::pow(10.0, -6.0 / 20.0), 1e-9);
  EXPECT_EQ(listener.begins - beginsBefore, 1);
  EXPECT_EQ(listener.values.size(), 1u);
  EXPECT_EQ(listener.ends - endsBefore, 1);

  const double typed = knob->getValue();
  session->pump(500);  // past the double-click time, so the next press starts a new pair
  field = openField();
  ASSERT_NE(field, nullptr);
  const int beginsAtEscape = listener.begins;
  xdotool("key --clearmodifiers ctrl+a minus 1 2 Escape");
  ASSERT_TRUE(waitClosed());
  EXPECT_DOUBLE_EQ(knob->getValue(), typed);
  EXPECT_EQ(listener.values.size(), 1u);
  EXPECT_EQ(listener.begins, beginsAtEscape);
}

}  // namespace
}  // namespace VSTGUI
