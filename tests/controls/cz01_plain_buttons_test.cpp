// The buttons no editor creates: radio buttons (select on a matching press and release, grid
// keys with wrapping, hover and context text), check buttons (bit sets with exclusive items),
// the plain button, the close button (cross and shape drawing modes) and the modulation-source
// text button (key only).

#include "controls/cz01_plain_buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gesture_recorder.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace VSTGUI {
namespace {

using controls_test::GestureRecorder;
using toolkit_test::argb;
using toolkit_test::OffscreenFrame;

struct ContextTextRecorder : CContextTextDisplay {
  void showContextText(const char* text) override { shown.push_back(text ? text : "<none>"); }
  std::vector<std::string> shown;
};

// A 3 x 2 grid of 20 x 10 cells at (0, 0) with values 0..4; cell (2, 1) is empty.
RadioButtonsDesc radioGrid() {
  RadioButtonsDesc d;
  d.viewRect = CRect(0, 0, 60, 20);
  d.maxValue = 4;
  for (int i = 0; i < 5; ++i) {
    ButtonStateDesc s;
    s.rect = CRect((i % 3) * 20, (i / 3) * 10, (i % 3) * 20 + 20, (i / 3) * 10 + 10);
    s.value = i;
    s.text = std::to_string(i);
    s.contextText = "choice " + std::to_string(i);
    d.states.push_back(s);
  }
  return d;
}

TEST(RadioButtons, APressAndReleaseOnOneStateSelectsIt) {
  struct Case {
    CPoint press, release;
    double value;  // -1: unchanged
  };
  const Case cases[] = {
      {{25, 5}, {30, 8}, 1},
      {{25, 5}, {45, 5}, -1},   // released on another state
      {{5, 15}, {5, 15}, 3},
      {{45, 15}, {45, 15}, 1},  // the empty cell: states 1, 2 and 4 are 10 away, the first wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press.x);
    GestureRecorder recorder;
    auto* radio = new CZ01RadioButtons(radioGrid(), &recorder, 1);
    CPoint press = c.press, release = c.release;
    EXPECT_EQ(radio->onMouseDown(press, kLButton), kMouseEventHandled);
    EXPECT_EQ(radio->onMouseUp(release, kLButton), kMouseEventHandled);
    EXPECT_EQ(recorder.calls, c.value < 0 ? "" : "bve");
    EXPECT_EQ(radio->getValue(), c.value < 0 ? 0 : c.value);
    radio->forget();
  }
}

TEST(RadioButtons, ArrowKeysMoveInTheGridWrappingAndAnEmptyCellRefusesTheKey) {
  struct Case {
    double from;
    int32_t key;
    double to;  // -1: not handled
  };
  const Case cases[] = {
      {0, VKEY_RIGHT, 1}, {2, VKEY_RIGHT, 0}, {0, VKEY_LEFT, 2}, {0, VKEY_DOWN, 3},
      {3, VKEY_DOWN, 0},  {4, VKEY_UP, 1},    {4, VKEY_RIGHT, -1}, {2, VKEY_DOWN, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " key " << c.key);
    GestureRecorder recorder;
    auto* radio = new CZ01RadioButtons(radioGrid(), &recorder, 1);
    radio->setValue(c.from);
    KeyCode key;
    key.virt = c.key;
    EXPECT_EQ(radio->onKeyDown(key), c.to < 0 ? -1 : 1);
    EXPECT_EQ(radio->getValue(), c.to < 0 ? c.from : c.to);
    EXPECT_EQ(recorder.calls, c.to < 0 ? "" : "bve");
    radio->forget();
  }
}

TEST(RadioButtons, HoverShowsContextTextAndTheSelectedStateDrawsItsText) {
  ContextTextRecorder context;
  GestureRecorder recorder;
  OffscreenFrame frame;
  RadioButtonsDesc d = radioGrid();
  d.states[1].image = nullptr;
  auto* radio = new CZ01RadioButtons(d, &recorder, 1);
  radio->setContextDisplay(&context);
  frame.frame->addView(radio);
  CPoint p(25, 5);
  radio->onMouseMoved(p, 0);
  EXPECT_EQ(radio->hoveredState(), 1);
  radio->onMouseMoved(p, 0);  // same state: told once
  radio->onMouseExited(p, 0);
  EXPECT_EQ(radio->hoveredState(), -1);
  EXPECT_EQ(context.shown, (std::vector<std::string>{"choice 1", "<none>"}));
  // The wheel tells the unchanged value; control + left resets to the default.
  radio->setValue(2);
  EXPECT_TRUE(radio->onWheel(p, 1, 1.0f, 0));
  EXPECT_EQ(recorder.values, std::vector<double>{2});
  EXPECT_EQ(radio->onMouseDown(p, kLButton | kControl),
            kMouseDownEventHandledButDontNeedMovedOrUpEvents);
  EXPECT_EQ(radio->getValue(), 0);
  frame.paintAll();  // draws every state's text without a fault
  EXPECT_TRUE(radio->isTypeOf("CZ01RadioButtons"));
}

// Items: 1 (bit 0), 2 (bit 1), and an exclusive "none of them" item with bit 2.
CheckButtonsDesc checkItems() {
  CheckButtonsDesc d;
  d.viewRect = CRect(0, 0, 60, 10);
  d.maxValue = 7;
  const int masks[] = {4, 1, 2};
  for (int i = 0; i < 3; ++i) {
    CheckButtonItem item;
    item.rect = CRect(i * 20, 0, i * 20 + 20, 10);
    item.mask = masks[i];
    item.exclusive = i == 0;
    item.fillColorChecked = CColor(0, 200, 0, 255);
    item.fillColorUnchecked = CColor(200, 0, 0, 255);
    d.items.push_back(item);
  }
  return d;
}

TEST(CheckButtons, ClicksToggleBitsAndTheExclusiveItemStandsAlone) {
  struct Case {
    int from;
    double x;  // item 0 (exclusive, bit 4) at 10, bit 1 at 30, bit 2 at 50
    int to;
  };
  const Case cases[] = {
      {0, 30, 1}, {1, 50, 3}, {3, 30, 2}, {3, 10, 4},
      {4, 10, 0},  // an exclusive item that is set clears only its bits
      {5, 10, 1},
      {4, 30, 1},  // a normal item while the exclusive one is set starts from 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from << " at " << c.x);
    GestureRecorder recorder;
    auto* check = new CZ01CheckButtons(checkItems(), &recorder, 1);
    check->setValue(c.from);
    CPoint p(c.x, 5);
    check->onMouseDown(p, kLButton);
    check->onMouseUp(p, kLButton);
    EXPECT_EQ(int(check->getValue()), c.to);
    EXPECT_EQ(recorder.calls, "bve");
    check->forget();
  }
  // A right press, a release on another item, the wheel and keys change nothing.
  GestureRecorder recorder;
  auto* check = new CZ01CheckButtons(checkItems(), &recorder, 1);
  CPoint a(30, 5), b(50, 5);
  EXPECT_EQ(check->onMouseDown(a, kRButton), kMouseEventHandled);
  check->onMouseDown(a, kLButton);
  check->onMouseUp(b, kLButton);
  EXPECT_FALSE(check->onWheel(a, 1, 1.0f, 0));
  KeyCode key;
  key.virt = VKEY_RIGHT;
  EXPECT_EQ(check->onKeyDown(key), -1);
  EXPECT_EQ(recorder.calls, "");
  check->forget();
}

TEST(CheckButtons, EachItemDrawsTheLookOfItsBits) {
  OffscreenFrame frame;
  auto* check = new CZ01CheckButtons(checkItems(), nullptr, 1);
  frame.frame->addView(check);
  check->setValue(2);
  frame.paintAll();
  EXPECT_EQ(frame.pixel(10, 5), argb(CColor(200, 0, 0, 255)));
  EXPECT_EQ(frame.pixel(30, 5), argb(CColor(200, 0, 0, 255)));
  EXPECT_EQ(frame.pixel(50, 5), argb(CColor(0, 200, 0, 255)));
  EXPECT_TRUE(check->isChecked(2));
}

TEST(PlainButton, AClickSendsOneThenZeroOnlyWithNotifyRelease) {
  for (bool notifyRelease : {false, true}) {
    SCOPED_TRACE(notifyRelease);
    GestureRecorder recorder;
    OffscreenFrame frame;
    CZ01ButtonDesc d;
    d.viewRect = CRect(10, 10, 50, 30);
    d.roundRatio = 0;
    d.notifyRelease = notifyRelease;
    auto* button = new CZ01Button(d, &recorder, 1);
    frame.frame->addView(button);
    frame.frame->handleMouseDown(CPoint(20, 20), kLButton);
    frame.paintAll();
    EXPECT_EQ(frame.pixel(12, 12), argb(d.onColor));  // pressed face
    frame.frame->handleMouseUp(CPoint(20, 20), kLButton);
    EXPECT_EQ(recorder.calls, notifyRelease ? "bvebve" : "bve");
    const std::vector<double> sent = notifyRelease ? std::vector<double>{1, 0} : std::vector<double>{1};
    EXPECT_EQ(recorder.values, sent);
    EXPECT_EQ(button->getValue(), 0);
    frame.paintAll();
    EXPECT_EQ(frame.pixel(12, 12), argb(d.offColor));
    EXPECT_TRUE(button->isTypeOf("CZ01Button"));
  }
}

TEST(CloseButton, ShapeModeFollowsWhichColoursArePresentAndAClickSendsOne) {
  struct Case {
    CColor fill, frame;
    bool filledInside;
  };
  const CColor green(0, 200, 0, 255), blue(0, 0, 200, 255);
  const Case cases[] = {{green, blue, true}, {green, colorTransparent, true},
                        {colorTransparent, blue, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filledInside);
    OffscreenFrame frame;
    CloseButtonDesc d;
    d.viewRect = CRect(10, 10, 50, 50);
    d.crossRect = CRect(10, 10, 30, 30);
    d.shape = kCloseShapeRect;
    d.fillColor = c.fill;
    d.frameColor = c.frame;
    d.crossColor = CColor(250, 250, 250, 255);
    d.lineWidth = 3;
    GestureRecorder recorder;
    auto* button = new CZ01CloseButton(d, &recorder, 1);
    frame.frame->addView(button);
    frame.paintAll();
    // Inside the shape, off the cross: the fill only when the fill colour is present.
    EXPECT_EQ(frame.pixel(30, 15), c.filledInside ? argb(c.fill) : argb(colorBlack));
    EXPECT_EQ(frame.pixel(30, 30), argb(d.crossColor));  // where the lines cross
    frame.frame->handleMouseDown(CPoint(30, 30), kLButton);
    frame.frame->handleMouseUp(CPoint(30, 30), kLButton);
    EXPECT_EQ(recorder.values, std::vector<double>{1});
    EXPECT_EQ(button->getValue(), 0);
    EXPECT_TRUE(button->isTypeOf("CZ01Button"));
  }
}

TEST(ModSourceTextButton, OnlyItsActivationKeyClicksIt) {
  GestureRecorder recorder;
  ButtonStyle style;
  style.viewRect = CRect(0, 0, 40, 20);
  style.keyEnabled = true;
  style.activationKey = VKEY_SPACE;
  auto* button = new CZ01ModSourceTextButton(style, &recorder, 1);
  CPoint p(10, 10);
  button->onMouseDown(p, kLButton);
  EXPECT_TRUE(button->isPressed());
  button->onMouseUp(p, kLButton);
  EXPECT_FALSE(button->isPressed());
  EXPECT_EQ(recorder.calls, "");  // a release sends nothing
  KeyCode key;
  key.virt = VKEY_RETURN;
  EXPECT_EQ(button->onKeyDown(key), -1);
  key.virt = VKEY_SPACE;
  EXPECT_EQ(button->onKeyDown(key), 1);
  EXPECT_EQ(recorder.calls, "bve");
  EXPECT_EQ(recorder.values, std::vector<double>{1});
  EXPECT_TRUE(button->isTypeOf("CZ01TextButton"));
  EXPECT_FALSE(button->isTypeOf("CZ01ModSourceTextButton"));
  button->forget();
}

TEST(ButtonHitTest, NearestAreaForOneColumnAndForAGrid) {
  const std::vector<CRect> column = {CRect(0, 0, 10, 10), CRect(0, 20, 10, 30)};
  EXPECT_EQ(hitButtonArea(column, CPoint(50, 25), false), 1);  // one column: the span decides
  EXPECT_EQ(hitButtonArea(column, CPoint(5, 14), false), -1);
  EXPECT_EQ(hitButtonArea(column, CPoint(5, 14), true), 0);
  EXPECT_EQ(hitButtonArea(column, CPoint(5, 17), true), 1);
  const std::vector<CRect> grid = {CRect(0, 0, 10, 10), CRect(20, 0, 30, 10)};
  EXPECT_EQ(hitButtonArea(grid, CPoint(14, 5), false), -1);
  EXPECT_EQ(hitButtonArea(grid, CPoint(14, 5), true), 0);
  EXPECT_EQ(hitButtonArea(grid, CPoint(17, 5), true), 1);
  EXPECT_EQ(hitButtonArea({}, CPoint(0, 0), true), -1);
}

}  // namespace
}  // namespace VSTGUI
