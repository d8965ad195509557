// The multi-state button: the state it shows for a value, the states its clicks, keys and wheel
// step to with one edit gesture each, the default-value click, a record without states, and a
// click in a real window.

#include "controls/cz01_multi_state_button.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gesture_recorder.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/native_window.h"
#include "xvfb_session.h"

namespace VSTGUI {
namespace {

using controls_test::GestureRecorder;
using toolkit_test::argb;
using toolkit_test::OffscreenFrame;

// Indexed by state, so a description can have at most three states. The colours all differ, which
// lets one pixel tell which state is shown.
const CColor multiStateColours[] = {CColor(200, 0, 0, 255), CColor(0, 200, 0, 255),
                                    CColor(0, 0, 200, 255)};

// A button at (20, 10)-(80, 40) whose states fill the face in their own colour.
MultiStateButtonDesc multiStateDesc(const std::vector<double>& values) {
  MultiStateButtonDesc d;
  d.viewRect = CRect(20, 10, 80, 40);
  // Square corners, so a pixel close to the corner of the face already has the fill colour.
  d.roundRatio = 0;
  for (size_t i = 0; i < values.size(); ++i) {
    ButtonStateDesc s;
    s.value = values[i];
    // Relative to the button's own corner and as large as its 60 by 30 face.
    s.rect = CRect(0, 0, 60, 30);
    // The hover shade is the same as the normal one, so the expected colour does not depend on
    // where the pointer is.
    s.fillColor = s.fillColorHover = multiStateColours[i];
    s.text = "S" + std::to_string(i);
    d.states.push_back(s);
  }
  return d;
}

// The nearest state wins, so values outside the states show the first or last one: -3 shows 0 and
// 2 shows 1. At equal distance the lower state is taken: 0.25 shows 0 and 0.75 shows 0.5.
TEST(MultiStateButton, ShowsTheStateNearestItsValueWithTiesToTheLowerState) {
  struct Case {
    std::vector<double> states;
    double value;
    int shown;
  };
  const Case cases[] = {
      {{0, 1}, 0.5, 0},      {{0, 1}, 0.7, 1},    {{0, 1}, 0.3, 0},   {{0, 1}, 2.0, 1},
      {{0, 1}, -3.0, 0},     {{0, 1}, 1.0, 1},    {{0, 0.5, 1}, 0.25, 0},
      {{0, 0.5, 1}, 0.26, 1}, {{0, 0.5, 1}, 0.75, 1}, {{0, 0.5, 1}, 0.9, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "value " << c.value << " of " << c.states.size());
    OffscreenFrame frame;
    auto* button = new CZ01MultiStateButton(multiStateDesc(c.states), nullptr, 1);
    frame.frame->addView(button);
    button->setValue(c.value);
    EXPECT_EQ(button->currentState(), c.shown);
    frame.paintAll();
    // A corner of the face, clear of the centred text.
    EXPECT_EQ(frame.pixel(23, 13), argb(multiStateColours[c.shown]));
  }
}

TEST(MultiStateButton, ClicksAndKeysStepTheStatesInOneGestureEachAndWrap) {
  GestureRecorder recorder;
  OffscreenFrame frame;
  auto* button = new CZ01MultiStateButton(multiStateDesc({0, 0.5, 1}), &recorder, 7);
  frame.frame->addView(button);
  // A value between states: the first click has to step from the shown state 0.5 to 1.0, not from
  // 0.6.
  button->setValue(0.6);  // shows 0.5
  struct Step {
    const char* how;
    double value;
  };
  // Clicks go through the frame as a window's would; keys reach the button under the pointer.
  const Step steps[] = {{"click", 1.0},  {"click", 0.0},  {"right", 0.5}, {"down", 1.0},
                        {"down", 0.0},   {"left", 1.0},   {"up", 0.5},    {"click", 1.0}};
  // Puts the pointer over the button before the steps, so that the frame knows where to send the
  // keys.
  frame.frame->handleMouseMoved(CPoint(50, 25), 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(s.how);
    // Cleared before each step, so the recorded calls belong to that step alone.
    recorder.clear();
    const std::string how = s.how;
    if (how == "click") {
      frame.frame->handleMouseDown(CPoint(50, 25), kLButton);
      frame.frame->handleMouseUp(CPoint(50, 25), kLButton);
    } else {
      const int32_t key = how == "right" ? VKEY_RIGHT
                          : how == "down" ? VKEY_DOWN
                          : how == "left" ? VKEY_LEFT
                                          : VKEY_UP;
      EXPECT_EQ(frame.frame->handleKey(true, key, 0, false), 1);
      // A key step keeps the focus, so the next key goes to the button too.
      EXPECT_EQ(frame.frame->getFocusView(), button);
    }
    // The letters stand for begin, value and end in that order, so the string checks the order as
    // well as the count.
    EXPECT_EQ(recorder.calls, "bve");
    ASSERT_EQ(recorder.values.size(), 1u);
    EXPECT_EQ(recorder.values[0], s.value);
  }
  // A click's gesture releases the focus; other keys are not the button's.
  EXPECT_EQ(frame.frame->getFocusView(), nullptr);
  KeyCode other;
  other.virt = VKEY_SPACE;
  // Called on the button directly, which shows that the refusal is its own and does not come from
  // the frame's choice of a target.
  EXPECT_EQ(button->onKeyDown(other), -1);
}

// 0.1 has no exact binary form, and its single-precision neighbour is about 0.1000000015. The
// comparison is exact on purpose, and the state found for that value must still be the second one.
TEST(MultiStateButton, StepsWriteExactStateValuesRoundedToSinglePrecision) {
  GestureRecorder recorder;
  auto* button = new CZ01MultiStateButton(multiStateDesc({0, 0.1}), &recorder, 1);
  CPoint p(50, 25);
  button->onMouseDown(p, kLButton);
  button->onMouseUp(p, kLButton);
  EXPECT_EQ(button->getValue(), double(0.1f));
  EXPECT_EQ(button->currentState(), 1);
  // This button was never added to a frame, so the test gives up its reference itself.
  button->forget();
}

// The default is the last state, so a step on release would wrap to 0 and record a second gesture;
// the checks on calls and value would both catch it.
TEST(MultiStateButton, ControlClickSetsTheDefaultWithoutAStepOnRelease) {
  GestureRecorder recorder;
  OffscreenFrame frame;
  MultiStateButtonDesc d = multiStateDesc({0, 1});
  d.initialValue = 1.0;
  auto* button = new CZ01MultiStateButton(d, &recorder, 1);
  frame.frame->addView(button);
  // Moves the button away from its default, so that the click has a change to make.
  button->setValue(0.0);
  EXPECT_EQ(button->getDefaultValue(), 1.0);
  frame.frame->handleMouseDown(CPoint(50, 25), kLButton | kControl);
  frame.frame->handleMouseUp(CPoint(50, 25), kLButton | kControl);
  EXPECT_EQ(recorder.calls, "bve");
  EXPECT_EQ(button->getValue(), 1.0);
}

// The wheel is taken and reported as a full gesture, but it does not step: the listener is told
// 0.5 again.
TEST(MultiStateButton, WheelTellsTheUnchangedValueInOneGesture) {
  GestureRecorder recorder;
  OffscreenFrame frame;
  auto* button = new CZ01MultiStateButton(multiStateDesc({0, 0.5, 1}), &recorder, 1);
  frame.frame->addView(button);
  button->setValue(0.5);
  EXPECT_TRUE(frame.frame->handleWheel(CPoint(50, 25), 1.0f, 0));
  EXPECT_EQ(recorder.calls, "bve");
  EXPECT_EQ(recorder.values, std::vector<double>{0.5});
  // The second argument is the axis: 0 is refused here, while the vertical axis, 1, is the one the
  // button takes when it is active.
  EXPECT_FALSE(button->onWheel(CPoint(50, 25), 0, 1.0f, 0));  // horizontal
  // Inactive, it takes nothing.
  button->setActive(false);
  recorder.clear();
  CPoint p(50, 25);
  // Inactive, the button reports the press as not handled and opens no gesture, which the empty
  // record below confirms.
  EXPECT_EQ(button->onMouseDown(p, kLButton), kMouseEventNotHandled);
  EXPECT_FALSE(button->onWheel(p, 1, 1.0f, 0));
  EXPECT_EQ(recorder.calls, "");
}

// With no states there is no index to step from or wrap around, so the index is -1 and every input
// has to be turned down before it reaches the state list.
TEST(MultiStateButton, WithoutStatesItDrawsItsFaceAndIgnoresInput) {
  GestureRecorder recorder;
  OffscreenFrame frame;
  // An unusual background, so that finding it at the button's centre proves the face was left
  // clear.
  frame.frame->setBackgroundColor(CColor(10, 20, 30, 255));
  MultiStateButtonDesc d = multiStateDesc({});
  d.initialValue = 0.5;
  auto* button = new CZ01MultiStateButton(d, &recorder, 1);
  frame.frame->addView(button);
  EXPECT_EQ(button->currentState(), -1);
  frame.paintAll();
  EXPECT_EQ(frame.pixel(50, 25), argb(CColor(10, 20, 30, 255)));  // a clear face
  CPoint p(50, 25);
  EXPECT_EQ(button->onMouseDown(p, kLButton), kMouseEventNotHandled);
  // A control-click is refused as well, although a default value exists that it could have set.
  EXPECT_EQ(button->onMouseDown(p, kLButton | kControl), kMouseEventNotHandled);
  EXPECT_EQ(button->onMouseUp(p, kLButton), kMouseEventNotHandled);
  EXPECT_FALSE(button->onWheel(p, 1, 1.0f, 0));
  for (int32_t virt : {VKEY_LEFT, VKEY_RIGHT, VKEY_UP, VKEY_DOWN}) {
    KeyCode key;
    key.virt = virt;
    EXPECT_EQ(button->onKeyDown(key), -1);
  }
  EXPECT_EQ(recorder.calls, "");
  // The initial value stays as it was given, since there is no state to snap it to.
  EXPECT_EQ(button->getValue(), 0.5);
}

// At zoom 2 the button covers (40, 20) to (160, 80). The first state's area then ends at x = 80,
// so its colour at x = 155 shows that the fill covers the whole face and not just that area.
TEST(MultiStateButton, ZoomScalesTheFaceAndStateAreas) {
  OffscreenFrame frame(CRect(0, 0, 200, 100));
  MultiStateButtonDesc d = multiStateDesc({0, 1});
  d.states[0].rect = CRect(0, 0, 20, 30);  // the text area only; the face stays whole
  auto* button = new CZ01MultiStateButton(d, nullptr, 1);
  frame.frame->addView(button);
  frame.frame->setZoom(2.0);
  frame.paintAll();
  EXPECT_EQ(frame.pixel(155, 75), argb(multiStateColours[0]));
  // 5 px outside the zoomed corner at (160, 80), where the frame's own black must remain.
  EXPECT_EQ(frame.pixel(165, 85), argb(CColor(0, 0, 0, 255)));
  EXPECT_TRUE(button->isTypeOf("CZ01MultiStateButton"));
  EXPECT_TRUE(button->isTypeOf("CControl"));
  EXPECT_TRUE(button->isTypeOf("CView"));
}

// ---- A real window ----

bool multiStateHaveTool(const char* name) {
  // The shell's lookup exits with 0 when the tool is on the path; its output is discarded.
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(MultiStateButtonWindow, AClickWithTheRealPointerStepsToTheNextState) {
  toolkit_test::XvfbSession* session = toolkit_test::XvfbSession::get();
  // Both requirements are checked before any window is made, so leaving here has nothing to clean
  // up.
  if (session == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  if (!multiStateHaveTool("xdotool")) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
  auto* top = new wxFrame(nullptr, wxID_ANY, "multi-state", wxPoint(0, 0), wxSize(240, 120));
  auto* panel = new wxPanel(top, wxID_ANY, wxPoint(0, 0), wxSize(240, 120));
  top->Show();
  top->Raise();
  session->pump(100);
  GestureRecorder recorder;
  WxParent parent(panel);
  auto* frame = new CFrame(CRect(0, 0, 200, 100), &parent);
  auto* button = new CZ01MultiStateButton(multiStateDesc({0, 1, 2}), &recorder, 3);
  frame->addView(button);
  frame->invalid();
  // Waits for the first paint, since the pixel below is read from what has been drawn.
  ASSERT_TRUE(session->pumpUntil([&] { return frame->getPaintCount() > 0; }));
  EXPECT_EQ(frame->getRenderTarget()->pixelAt(23, 13), argb(multiStateColours[0]));

  // The tool moves the pointer in screen coordinates, so the window's position is added to the
  // button's centre at (50, 25).
  const wxPoint origin = wxWindowOf(frame)->GetScreenPosition();
  const std::string at = std::to_string(origin.x + 50) + " " + std::to_string(origin.y + 25);
  ASSERT_EQ(std::system(("xdotool mousemove " + at + " click 1").c_str()), 0);
  EXPECT_TRUE(session->pumpUntil([&] { return !recorder.calls.empty(); }, 5000));
  EXPECT_EQ(recorder.calls, "bve");
  EXPECT_EQ(recorder.values, std::vector<double>{1.0});
  const int paints = frame->getPaintCount();
  // The result is not checked: the repaint may already have happened before the count was taken,
  // in which case the wait just runs out and the pixel below decides.
  session->pumpUntil([&] { return frame->getPaintCount() > paints; }, 2000);
  EXPECT_EQ(frame->getRenderTarget()->pixelAt(23, 13), argb(multiStateColours[1]));

  // The frame goes before the window that hosts it. wxWidgets puts off destroying a top-level
  // window, so the last pump gives it time to finish.
  frame->forget();
  top->Destroy();
  session->pump(50);
}

}  // namespace
}  // namespace VSTGUI
