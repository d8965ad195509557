// The on/off, push and transport buttons: values written and sent for clicks, wheel and keys, the
// edit gestures around them, refusals while disabled, and what they draw.

#include <gtest/gtest.h>

#include <vector>

#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;

// Records the value of every change and the gestures around them.
struct Listener : CControlListener {
  // The value is read during the callback, so a push button that falls back to 0 right after
  // sending still leaves its 1.0 in the list.
  void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
  void controlBeginEdit(CControl*) override { ++begins; }
  void controlEndEdit(CControl*) override { ++ends; }
  std::vector<double> values;
  int begins = 0, ends = 0;
};

// A 40 x 20 face at (10, 10). The click point (20, 20) and the sampled pixel (30, 20) both lie
// inside it, so moving the rectangle means moving those too.
OnOffButtonDesc buttonDesc() {
  OnOffButtonDesc d;
  d.viewRect = CRect(10, 10, 50, 30);
  d.shapeRect = CRect(0, 0, 40, 20);
  d.onColor = CColor(0, 200, 0, 255);
  d.offColor = CColor(0, 0, 200, 255);
  d.roundRatio = 0;
  return d;
}

int32_t left = kLButton;
int32_t right = kRButton;

TEST(OnOffButton, StateAndToggleFollowTheNearerValueAndOnlyExactOffTurnsOn) {
  struct Case {
    double start;
    bool on;
    double afterClick;
  };
  // Two different rules meet here. The state follows the nearer end, with the tie at 0.5 reading
  // as off, but a click turns on only from exactly 0.0. So 0.2 reads as off and a click still
  // sends 0.0, not 1.0.
  for (const Case& c : {Case{0.0, false, 1.0}, Case{1.0, true, 0.0}, Case{0.5, false, 0.0},
                        Case{0.7, true, 0.0}, Case{0.2, false, 0.0}}) {
    SCOPED_TRACE(c.start);
    Listener l;
    OnOffButtonDesc d = buttonDesc();
    d.initialValue = float(c.start);
    auto* b = new CZ01OnOffButton(d, &l, 1);
    // The record carries the start only as a float, and 0.7 is not exact there. This sets the full
    // double, without a notification, so the list is still empty when the press is checked.
    b->setValueSilently(c.start);
    EXPECT_EQ(b->isOn(), c.on);
    CPoint p(20, 20);
    b->onMouseDown(p, left);
    EXPECT_TRUE(l.values.empty());  // acts on release
    CPoint outside(500, 500);
    b->onMouseUp(outside, left);    // wherever released
    ASSERT_EQ(l.values.size(), 1u);
    EXPECT_DOUBLE_EQ(l.values[0], c.afterClick);
    EXPECT_EQ(l.begins, 1);
    EXPECT_EQ(l.ends, 1);
    b->forget();
  }
  // The toggled value is rounded to a 32-bit float.
  Listener l;
  OnOffButtonDesc d = buttonDesc();
  // 0.1 has no exact binary form, and its float widened back to double is about 0.1000000015. The
  // exact comparison below would therefore fail if the button kept the double 0.1.
  d.onValue = 0.1;
  auto* b = new CZ01OnOffButton(d, &l, 1);
  CPoint p(20, 20);
  b->onMouseDown(p, left);
  b->onMouseUp(p, left);
  EXPECT_EQ(b->getValue(), double(0.1f));
  b->forget();
}

TEST(OnOffButton, MomentaryPressSendsOnAndReleaseSendsOffInTwoGestures) {
  Listener l;
  OnOffButtonDesc d = buttonDesc();
  d.actOnPress = true;
  d.momentary = true;
  d.showPressed = true;
  auto* b = new CZ01OnOffButton(d, &l, 1);
  CPoint p(20, 20);
  b->onMouseDown(p, left);
  EXPECT_TRUE(b->isPressed());
  EXPECT_EQ(l.values, std::vector<double>{1.0});
  EXPECT_EQ(l.ends, 0);  // the press leaves its gesture open
  // Leaving the button clears only the pressed look. The release that follows must still send 0.0,
  // or a momentary button would stay on after the pointer was dragged off it.
  b->onMouseExited(p, 0);
  EXPECT_FALSE(b->isPressed());
  b->onMouseUp(p, left);
  EXPECT_EQ(l.values, (std::vector<double>{1.0, 0.0}));
  // The counts add up over both halves: press gives begin, 1.0, end left open; release closes that
  // gesture and wraps its 0.0 in a second one, making two begins and two ends.
  EXPECT_EQ(l.begins, 2);
  EXPECT_EQ(l.ends, 2);
  // Momentary buttons ignore the wheel and keys.
  EXPECT_FALSE(b->onWheel(p, 1, 1.0f, 0));
  KeyCode up;
  up.virt = VKEY_UP;
  EXPECT_EQ(b->onKeyDown(up), -1);
  b->forget();
}

TEST(OnOffButton, RightButtonDisabledButtonsAndUnlistedKeysChangeNothing) {
  Listener l;
  auto* b = new CZ01OnOffButton(buttonDesc(), &l, 1);
  CPoint p(20, 20);
  // The right button is consumed without effect, whereas the disabled button further down reports
  // the event as not handled.
  EXPECT_EQ(b->onMouseDown(p, right), kMouseEventHandled);
  EXPECT_EQ(b->onMouseUp(p, right), kMouseEventHandled);
  KeyCode key;
  key.virt = VKEY_SPACE;
  // -1 reports the key as not taken and 1 as taken.
  EXPECT_EQ(b->onKeyDown(key), -1);
  EXPECT_TRUE(l.values.empty());
  key.virt = VKEY_LEFT;
  EXPECT_EQ(b->onKeyDown(key), 1);
  // A distance of 3.0 still toggles once. The left key has just sent 1.0, so this event sends 0.0;
  // three toggles would have left three more entries. Axis 0 is refused on the next line.
  EXPECT_TRUE(b->onWheel(p, 1, 3.0f, 0));  // one toggle per wheel event
  EXPECT_FALSE(b->onWheel(p, 0, 1.0f, 0));
  EXPECT_EQ(l.values, (std::vector<double>{1.0, 0.0}));
  b->forget();

  OnOffButtonDesc d = buttonDesc();
  d.enabled = false;
  // This button shares the listener of the first one, so the list must stay at the two values
  // already recorded.
  auto* off = new CZ01OnOffButton(d, &l, 2);
  EXPECT_EQ(off->onMouseDown(p, left), kMouseEventNotHandled);
  EXPECT_EQ(off->onMouseUp(p, left), kMouseEventNotHandled);
  EXPECT_FALSE(off->onWheel(p, 1, 1.0f, 0));
  key.virt = VKEY_UP;
  EXPECT_EQ(off->onKeyDown(key), -1);
  EXPECT_EQ(l.values.size(), 2u);
  off->forget();
}

TEST(OnOffButton, DrawsItsStateAndTakesNewColoursOnlyWhenTheyDiffer) {
  OffscreenFrame f(CRect(0, 0, 100, 60));
  Listener l;
  auto* b = new CZ01OnOffButton(buttonDesc(), &l, 1);
  // The frame takes over the reference, which is why this test has no forget() for the button.
  f.frame->addView(b);
  f.paintAll();
  EXPECT_EQ(f.pixel(30, 20), toolkit_test::argb(CColor(0, 0, 200, 255)));
  b->setValueSilently(1.0);
  f.paintAll();
  EXPECT_EQ(f.pixel(30, 20), toolkit_test::argb(CColor(0, 200, 0, 255)));

  // The flag is cleared first so that the next two checks see only what colorsChanged() does.
  // Passing the colour already in use must not ask for a redraw.
  b->setDirty(false);
  b->colorsChanged({{"onColor", CColor(0, 200, 0, 255)}});
  EXPECT_FALSE(b->isDirty());
  b->colorsChanged({{"onColor", CColor(200, 0, 0, 255)}});
  EXPECT_TRUE(b->isDirty());
  // A new "onColor" also replaces the hover variant, so the button does not fall back to the old
  // colour under the pointer.
  EXPECT_EQ(b->getDesc().onColorHover, CColor(200, 0, 0, 255));
}

ButtonStyle textStyle() {
  ButtonStyle s;
  s.viewRect = CRect(10, 10, 50, 30);
  s.roundRatio = 0;
  s.offColor = CColor(0, 0, 200, 255);
  // Yellow on a blue face: a title pixel drawn by mistake cannot pass for the face in the symbol
  // test.
  s.fontColor = CColor(255, 255, 0, 255);
  return s;
}

TEST(TextButton, ClicksSendOneAndTheReleaseOnlyWhenAsked) {
  for (bool notifyRelease : {false, true}) {
    SCOPED_TRACE(notifyRelease);
    Listener l;
    ButtonStyle s = textStyle();
    s.notifyRelease = notifyRelease;
    // With the pressed look turned off, isPressed() stays false even between press and release.
    s.showPressed = false;
    auto* b = new CZ01TextButton(s, &l, 1);
    CPoint p(20, 20);
    EXPECT_EQ(b->onMouseDown(p, right), kMouseEventHandled);
    EXPECT_TRUE(l.values.empty());
    b->onMouseDown(p, left);
    EXPECT_FALSE(b->isPressed());
    b->onMouseUp(p, left);
    const std::vector<double> expected = notifyRelease ? std::vector<double>{1.0, 0.0}
                                                     : std::vector<double>{1.0};
    EXPECT_EQ(l.values, expected);
    // The value returns to 0 in both rounds. Without notifyRelease that happens silently, so a
    // listener must not wait for a 0.0.
    EXPECT_EQ(b->getValue(), 0.0);
    b->forget();
  }
  // Return clicks a key-enabled button whatever its activation key.
  Listener l;
  ButtonStyle s = textStyle();
  s.keyEnabled = true;
  auto* b = new CZ01TextButton(s, &l, 1);
  KeyCode key;
  key.virt = VKEY_RETURN;
  EXPECT_EQ(b->onKeyDown(key), 1);
  key.virt = VKEY_SPACE;
  EXPECT_EQ(b->onKeyDown(key), -1);
  EXPECT_EQ(l.values, std::vector<double>{1.0});
  b->forget();
}

TEST(TextButton, SymbolModeDrawsOnlyTheFaceForOtherTitlesAndFlashesOncePerSecondValue) {
  OffscreenFrame f(CRect(0, 0, 100, 60));
  ButtonStyle s = textStyle();
  // "OK" names no symbol, so in this mode neither a symbol nor the text appears.
  s.drawSymbols = 1;
  s.title = "OK";
  s.secondaryColorHigh = CColor(255, 0, 0, 255);
  auto* ok = new CZ01TextButton(s, nullptr, 1);
  f.frame->addView(ok);
  f.paintAll();
  const uint32_t face = toolkit_test::argb(s.offColor);
  // Nine samples from x = 12 to 44 along the middle row, where the title would otherwise be drawn.
  for (int x = 12; x < 48; x += 4) EXPECT_EQ(f.pixel(x, 20), face) << x;

  ok->setSecondaryValueShown(true);
  // Painting uses up the flash: the first paint after a new second value shows the high colour,
  // the next one the plain face. An extra paintAll() before the first pixel check would break it.
  ok->setSecondaryValue(0.9);
  f.paintAll();
  EXPECT_EQ(f.pixel(30, 20), toolkit_test::argb(CColor(255, 0, 0, 255)));
  f.paintAll();  // the same second value again: the plain face
  EXPECT_EQ(f.pixel(30, 20), face);
}

TEST(TransportButton, LoopTogglesOthersSendOneAndUnknownKindsDrawNothing) {
  struct Case {
    int kind;
    double start;
    std::vector<double> sent;
    double after;
  };
  // Kind 7 keeps its state: 0.5 goes to 0.0, and only from 0.0 does it go to 1.0. Kinds 0 and 12
  // send 1.0 and are back at 0.0 afterwards, with no second notification.
  for (const Case& c : {Case{7, 0.5, {0.0}, 0.0}, Case{7, 0.0, {1.0}, 1.0},
                        Case{0, 0.0, {1.0}, 0.0}, Case{12, 0.0, {1.0}, 0.0}}) {
    SCOPED_TRACE(c.kind);
    Listener l;
    TransportButtonDesc d;
    d.viewRect = CRect(0, 0, 20, 20);
    d.kind = c.kind;
    auto* b = new CZ01TransportButton(d, &l, 1);
    b->setValueSilently(c.start);
    CPoint p(5, 5);
    b->onMouseDown(p, left);
    // The toggling kind never reports itself as pressed during the click, unlike the two push
    // kinds.
    EXPECT_EQ(b->isPressed(), c.kind != 7);
    b->onMouseUp(p, left);
    EXPECT_FALSE(b->isPressed());
    EXPECT_EQ(l.values, c.sent);
    EXPECT_EQ(b->getValue(), c.after);
    b->forget();
  }
  OffscreenFrame f(CRect(0, 0, 60, 30));
  TransportButtonDesc d;
  d.color = CColor(0, 200, 0, 255);
  d.viewRect = CRect(0, 0, 20, 20);
  d.kind = kTransportPlay;
  f.frame->addView(new CZ01TransportButton(d, nullptr, 1));
  // The record is reused before anything is painted, so the play button must have kept its own
  // copy; otherwise it would be drawn as kind 9 at the new place.
  d.viewRect = CRect(30, 0, 50, 20);
  d.kind = 9;
  f.frame->addView(new CZ01TransportButton(d, nullptr, 2));
  f.paintAll();
  EXPECT_EQ(f.pixel(5, 10), toolkit_test::argb(d.color));    // inside the play triangle
  EXPECT_NE(f.pixel(18, 2), toolkit_test::argb(d.color));    // outside it
  EXPECT_NE(f.pixel(40, 10), toolkit_test::argb(d.color));   // kind 9: nothing
}

}  // namespace
}  // namespace VSTGUI
