// The value-as-text control on the offscreen frame: the texts its formats give (and the formats
// it refuses), alignment and colours for each state, and typed entry through its number field:
// where the field opens, what a commit stores and reports, and what leaves the value alone.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "containers/cz01_text_display.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/draw_context.h"
#include "toolkit/num_edit.h"

namespace VSTGUI {
namespace {

using toolkit_test::argb;
using toolkit_test::OffscreenFrame;
using toolkit_test::pixelsNear;
using toolkit_test::RecordingListener;

// The colours are far apart, so a probe that finds one of them tells which state the display was
// drawn in.
const CColor kDisplayFont{255, 255, 255, 255};
const CColor kDisplayFontHover{255, 160, 0, 255};
const CColor kDisplayFontInactive{0, 200, 255, 255};
const CColor kDisplayBack{0, 0, 160, 255};
const CColor kDisplayBackHover{0, 120, 0, 255};

TextDisplayDesc displayDesc() {
  TextDisplayDesc d;
  // The view is 140 wide and 30 high at (10, 10). The pixel areas, click points and alignment sums
  // in the tests repeat these numbers.
  d.viewRect = CRect(10, 10, 150, 40);
  d.fontColor = kDisplayFont;
  d.fontColorHover = kDisplayFontHover;
  d.fontColorInactive = kDisplayFontInactive;
  d.backColor = kDisplayBack;
  d.backColorHover = kDisplayBackHover;
  d.format = "%.2f";
  d.editFontColor = colorBlack;
  d.editBackColor = colorWhite;
  return d;
}

// Formats into a buffer filled with 'x', so that a text without an ending zero would show. The
// last byte must be 0 after a short text as well, not just after one that fills the buffer.
std::string shown(const TextDisplayDesc& d, double value) {
  TextDisplayText text;
  std::memset(text, 'x', sizeof text);
  formatTextDisplayValue(d, value, text);
  EXPECT_EQ(text[sizeof text - 1], 0);
  return text;
}

TEST(TextDisplay, FormatsTheValueOrShowsNothingForFormatsThatDoNotFit) {
  struct Case {
    const char* format;
    bool integer;
    double value;
    const char* text;
  };
  // A format counts only when it holds exactly one conversion and its type fits the integer flag;
  // otherwise the text is empty, since a mismatched argument is undefined behaviour in printf
  // formatting. "%%" is no conversion, so "%5.1f%%" is accepted. Integers are cut towards zero:
  // 2.9 gives "2" and -2.9 gives "-2".
  const Case cases[] = {
      {"%.2f", false, 0.5, "0.50"},
      {"%g Hz", false, 440.0, "440 Hz"},
      {"%5.1f%%", false, 12.34, " 12.3%"},
      {"%d", true, 2.9, "2"},
      {"%d", true, -2.9, "-2"},
      {"%03d", true, 7.0, "007"},
      {"%x", true, 255.0, "ff"},
      {"%d", true, 1e12, "2147483647"},  // beyond 32 bits: the largest
      {"%d", true, -1e12, "-2147483648"},
      {"", false, 1.0, ""},       // the default record shows nothing
      {"plain", false, 1.0, ""},  // no conversion
      {"%d", false, 1.0, ""},     // an integer conversion for a double
      {"%f", true, 1.0, ""},      // a double conversion for an integer
      {"%s", false, 1.0, ""},     // an unknown kind of text
      {"%n", true, 1.0, ""},
      {"%f %f", false, 1.0, ""},  // two values asked for
      {"%ld", true, 1.0, ""},     // a length the int does not have
      {"%", false, 1.0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TextDisplayDesc d;
    d.format = c.format;
    d.integerDisplay = c.integer;
    EXPECT_EQ(shown(d, c.value), c.text);
  }
  // A text longer than the buffer is cut at 255 characters.
  TextDisplayDesc wide;
  // The zero-padded width of 400 makes the text too long for the buffer whatever the value is.
  wide.format = "%0400.1f";
  EXPECT_EQ(shown(wide, 1.0).size(), 255u);
}

TEST(TextDisplay, ConstructionTakesRangeAndValueFromTheRecord) {
  TextDisplayDesc d = displayDesc();
  d.minValue = -5;
  d.maxValue = 5;
  d.initialValue = 0.1;
  d.format = "changed later";
  CZ01TextDisplay display(d, nullptr, 3);
  // Changing the caller's record after construction must not reach the display, which keeps a copy
  // of its own.
  d.format = "%d";
  EXPECT_EQ(display.getDesc().format, "changed later");
  EXPECT_EQ(display.getMin(), -5);
  EXPECT_EQ(display.getMax(), 5);
  // The initial value passes through a float, so it comes back as 0.1f widened to double, which is
  // not equal to the double 0.1.
  EXPECT_EQ(display.getValue(), double(0.1f));
  EXPECT_EQ(display.getDefaultValue(), double(0.1f));
  EXPECT_EQ(display.getTag(), 3);
  EXPECT_TRUE(display.getHoverEnabled());
  for (const char* name : {"CZ01TextDisplay", "CControl", "CView"})
    EXPECT_TRUE(display.isTypeOf(name)) << name;
  EXPECT_FALSE(display.isTypeOf("CParamDisplay"));
  // The display never clamps its value.
  display.setValue(9);
  // 9 lies above the maximum of 5 and is kept; in typed entry it is the number field that clamps.
  EXPECT_EQ(display.getValue(), 9);
}

// Leftmost and rightmost columns of r holding ink of colour c (-1 when none).
std::pair<int, int> inkColumns(const OffscreenFrame& f, const CRect& r, const CColor& c) {
  // Each column is probed one pixel wide over the full height, so a single pixel of ink anywhere
  // in it counts. Both results stay -1 when there is no ink, which callers must check before using
  // them.
  int first = -1, last = -1;
  for (int x = int(r.left); x < int(r.right); ++x)
    if (pixelsNear(f, CRect(x, r.top, x + 1, r.bottom), c) > 0) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

struct DisplayFrame {
  // The black frame shows through wherever the display draws no background, and the colour tests
  // expect exactly that.
  DisplayFrame() : f(CRect(0, 0, 300, 120)) { f.frame->setBackgroundColor(colorBlack); }
  CZ01TextDisplay* add(const TextDisplayDesc& d, CControlListener* l = nullptr) {
    auto* display = new CZ01TextDisplay(d, l, 4);
    // Without this, takeFocus() would not highlight the display.
    display->setWantsFocus(true);
    f.frame->addView(display);
    return display;
  }
  OffscreenFrame f;
};

TEST(TextDisplay, TextSitsWhereTheAlignmentPutsIt) {
  double width = 0, height = 0;
  // Measures the very text the display shows for 0.5 with "%.2f". If it were 24 wide, centred text
  // would start at column 10 + (140 - 24) / 2 = 68 and right-aligned text at 126.
  defaultFont->getTextExtent("0.50", width, height);
  struct Case {
    int32_t align;
    double start;  // expected first ink column
  };
  // The view spans columns 10 to 150; left text is indented by 1.
  const Case cases[] = {
      {kLeftText, 11.0},
      {kCenterText, 10 + (140 - width) / 2},
      {kRightText, 150 - width},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.align);
    DisplayFrame t;
    TextDisplayDesc d = displayDesc();
    d.textAlign = c.align;
    d.initialValue = 0.5;
    t.add(d);
    t.f.paintAll();
    auto [first, last] = inkColumns(t.f, CRect(10, 10, 150, 40), kDisplayFont);
    ASSERT_GE(first, 0);
    // Ink rarely begins exactly at the text's origin, because glyphs have blank space at their
    // sides and soft edges; hence the tolerances.
    EXPECT_NEAR(first, c.start, 3);
    EXPECT_NEAR(last - first, width, 4);
  }
}

TEST(TextDisplay, ColoursFollowTheStateAndTheBackgroundStyle) {
  struct Case {
    const char* name;
    int32_t backStyle;
    bool highlighted;
    bool active;
    CColor back;  // colour of a corner pixel
    CColor text;
  };
  // Being inactive outranks the highlight: such a display keeps the inactive text colour and draws
  // no background, whatever the style says.
  const Case cases[] = {
      {"no background", 0, false, true, colorBlack, kDisplayFont},
      {"filled", 1, false, true, kDisplayBack, kDisplayFont},
      {"filled and stroked", 2, false, true, kDisplayBack, kDisplayFont},
      {"highlighted", 1, true, true, kDisplayBackHover, kDisplayFontHover},
      {"inactive draws no background", 1, false, false, colorBlack, kDisplayFontInactive},
      {"inactive and highlighted", 1, true, false, colorBlack, kDisplayFontInactive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisplayFrame t;
    TextDisplayDesc d = displayDesc();
    d.backDrawStyle = c.backStyle;
    d.initialValue = 0.25;
    CZ01TextDisplay* display = t.add(d);
    // The focus is taken before the display is made inactive, so the last case has both states at
    // once.
    if (c.highlighted) display->takeFocus();
    display->setActive(c.active);
    t.f.paintAll();
    // The two probes lie a few pixels inside opposite corners, clear of the outline that style 2
    // strokes.
    EXPECT_EQ(t.f.pixel(13, 13), argb(c.back));
    EXPECT_EQ(t.f.pixel(146, 37), argb(c.back));
    EXPECT_GT(pixelsNear(t.f, CRect(10, 10, 150, 40), c.text), 10);
    // Painting must clear the dirty mark in every state, also when no background is drawn.
    EXPECT_FALSE(display->isDirty());
  }
}

TEST(TextDisplay, AFormatThatDoesNotFitDrawsOnlyTheBackground) {
  for (const char* format : {"", "%s", "%d"}) {
    SCOPED_TRACE(format);
    DisplayFrame t;
    TextDisplayDesc d = displayDesc();
    d.format = format;
    d.backDrawStyle = 1;
    t.add(d);
    t.f.paintAll();
    // All 4200 pixels of the view have the background colour, so not a single pixel of text was
    // drawn over it.
    EXPECT_EQ(pixelsNear(t.f, CRect(10, 10, 150, 40), kDisplayBack), 140 * 30);
  }
}

TEST(TextDisplay, ValueChangesRedrawOnTheNextUpdate) {
  DisplayFrame t;
  CZ01TextDisplay* display = t.add(displayDesc());
  t.f.paintAll();
  EXPECT_FALSE(display->isDirty());
  // A silent change must still mark the display for redrawing. 0.75 is exact in binary, so the
  // comparison with the last drawn value can be exact too.
  display->setValueSilently(0.75);
  EXPECT_TRUE(display->isDirty());
  t.f.paintAll();
  EXPECT_FALSE(display->isDirty());
  EXPECT_EQ(display->getLastDrawnValue(), 0.75);
}

// A display inside a container at (20, 30), with a recording listener.
struct EntryFrame {
  // Takes the record by value and sets its range to -10 to 10, whatever the caller put there. The
  // container's offset makes frame and container coordinates differ, so a missing conversion shows
  // up in the field's place.
  explicit EntryFrame(TextDisplayDesc d = displayDesc()) : f(CRect(0, 0, 300, 150)) {
    box = new CViewContainer(CRect(20, 30, 280, 140));
    f.frame->addView(box);
    d.minValue = -10;
    d.maxValue = 10;
    display = new CZ01TextDisplay(d, &listener, 4);
    box->addView(display);
  }
  // A left click routed by the frame (container coordinates x, y).
  void click(int32_t buttons = kLButton) {
    // Container point (60, 20) plus the container's offset (20, 30) gives frame point (80, 50),
    // inside the display.
    CPoint p(60 + 20, 20 + 30);
    f.frame->onMouseDown(p, buttons);
  }
  // Null when no field is open, so it also serves as the check for whether one is.
  OffscreenTextEdit* native() const { return f.window->openTextEdit(); }
  // The assertion leaves this helper only; the calling test goes on.
  void typeAndReturn(const std::string& typed) {
    ASSERT_NE(native(), nullptr);
    native()->type(typed);
    native()->pressKey(VKEY_RETURN);
  }

  OffscreenFrame f;
  CViewContainer* box;
  RecordingListener listener;
  CZ01TextDisplay* display;
};

TEST(TextDisplay, ClickOpensANumberFieldOverTheDisplay) {
  EntryFrame t;
  t.display->setValueSilently(1.25);
  t.click();
  CNumEdit* field = t.display->getEditField();
  ASSERT_NE(field, nullptr);
  ASSERT_NE(t.native(), nullptr);
  // Frame rectangle of the view (30, 40) - (170, 70), its top moved to the middle less half
  // the edit font's size, plus one.
  const double top = 40 + 15 - defaultFont->getSize() / 2 + 1;
  // With a font size of 12 the top is 40 + 15 - 6 + 1 = 50. The other three edges are those of the
  // display in frame coordinates.
  EXPECT_EQ(field->getViewSize(), CRect(30, top, 170, 70));
  EXPECT_EQ(field->getFormat(), "%.2f");
  EXPECT_EQ(t.native()->setup.text, "1.25");
  EXPECT_EQ(t.native()->setup.fontColor, colorBlack);
  EXPECT_EQ(t.native()->setup.backColor, colorWhite);
  EXPECT_EQ(field->getMin(), -10);
  EXPECT_EQ(field->getMax(), 10);
  // The owner is how the display recognises its field when the field reports that it lost the
  // focus.
  EXPECT_EQ(numEditOwner(field), t.display);
  EXPECT_EQ(t.f.frame->getFocusView(), field);
  EXPECT_TRUE(t.f.frame->isChild(field));
}

TEST(TextDisplay, TypedValuesAreStoredClampedAndReportedInOneGesture) {
  struct Case {
    const char* typed;
    bool integer;
    double value;
  };
  const Case cases[] = {
      {"3.5", false, 3.5}, {"-2.25", false, -2.25}, {"99", false, 10},  // clamped by the field
      {"-99", false, -10}, {"7.6", true, 7},                            // integer mode truncates
      {"-7.6", true, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    TextDisplayDesc d = displayDesc();
    d.integerDisplay = c.integer;
    d.format = c.integer ? "%d" : "%.2f";
    EntryFrame t(d);
    t.click();
    if (c.integer) {
      // The field holds a double, which "%d" cannot format, so in integer mode it gets a format of
      // its own without decimals.
      EXPECT_EQ(t.display->getEditField()->getFormat(), "%.0f");
    }
    t.typeAndReturn(c.typed);
    // Typing 99 is clamped to 10 by the field. In integer mode 7.6 becomes 7 and -7.6 becomes -7,
    // where rounding would give 8 and -8.
    EXPECT_EQ(t.display->getValue(), c.value);
    // Listeners must see one complete gesture, a begin, a change and an end, for each commit.
    EXPECT_EQ(t.listener.begins, 1);
    EXPECT_EQ(t.listener.changes, 1);
    EXPECT_EQ(t.listener.ends, 1);
    EXPECT_EQ(t.listener.lastControl, t.display);
    // The field left the frame; the display keeps it until the next edit.
    EXPECT_FALSE(t.f.frame->isChild(t.display->getEditField()));
    // The frame has given up its reference, and the one left is the display's.
    EXPECT_EQ(t.display->getEditField()->getNbReference(), 1);
  }
}

TEST(TextDisplay, ClosingWithoutANewNumberKeepsTheValueAndTellsNobody) {
  struct Case {
    const char* name;
    const char* typed;  // null: closed untouched
    int32_t key;
  };
  const Case cases[] = {
      {"untouched", nullptr, VKEY_RETURN},
      {"not a number", "abc", VKEY_RETURN},
      {"escape", "5", VKEY_ESCAPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryFrame t;
    // Outside the field's range: still not clamped by opening and closing.
    t.display->setValueSilently(12.345);
    // The field shows two decimals and is limited to 10, so storing its content on closing would
    // lose 12.345. The value has to survive because no new number was entered.
    t.click();
    ASSERT_NE(t.native(), nullptr);
    if (c.typed) t.native()->type(c.typed);
    t.native()->pressKey(c.key);
    EXPECT_EQ(t.native(), nullptr);
    EXPECT_EQ(t.display->getValue(), 12.345);
    EXPECT_EQ(t.listener.changes, 0);
    EXPECT_EQ(t.listener.begins, 0);
    EXPECT_FALSE(t.f.frame->isChild(t.display->getEditField()));
  }
}

TEST(TextDisplay, OnlyALeftClickOrReturnOnAnActiveDisplayOpensTheField) {
  struct Case {
    const char* name;
    int32_t buttons;
    bool active;
    CMouseEventResult result;
    bool opens;
  };
  // The buttons must be the left one alone: left and right together contain the left bit, yet open
  // nothing. A right click on an active display is still handled, while a middle click is left to
  // others.
  const Case cases[] = {
      {"left", kLButton, true, kMouseDownEventHandledButDontNeedMovedOrUpEvents, true},
      {"right", kRButton, true, kMouseEventHandled, false},
      {"left and right", kLButton | kRButton, true, kMouseEventHandled, false},
      {"middle", kMButton, true, kMouseEventNotHandled, false},
      {"inactive left", kLButton, false, kMouseEventNotHandled, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryFrame t;
    t.display->setActive(c.active);
    CPoint p(60, 20);
    // Called on the display directly, so the point is in container coordinates and the frame takes
    // no part in the result.
    EXPECT_EQ(t.display->onMouseDown(p, c.buttons), c.result);
    EXPECT_EQ(t.native() != nullptr, c.opens);
    EXPECT_EQ(t.display->onMouseUp(p, c.buttons),
              c.active ? kMouseEventHandled : kMouseEventNotHandled);
    EXPECT_EQ(t.display->onMouseMoved(p, c.buttons),
              c.active ? kMouseEventHandled : kMouseEventNotHandled);
    KeyCode ret;
    ret.virt = VKEY_RETURN;
    // Return is tried only where the click opened nothing, so that a field seen afterwards must
    // come from the key. An inactive display refuses the key with -1.
    if (!c.opens) {
      EXPECT_EQ(t.display->onKeyDown(ret), c.active ? 1 : -1);
      EXPECT_EQ(t.native() != nullptr, c.active);
    }
    KeyCode down;
    down.virt = VKEY_DOWN;
    EXPECT_EQ(t.display->onKeyDown(down), -1);
  }
}

TEST(TextDisplay, VerticalWheelIsTakenAndChangesNothing) {
  EntryFrame t;
  t.display->setValueSilently(0.5);
  CPoint p(60, 20);
  EXPECT_TRUE(t.display->onWheel(p, 1, 1.0f, 0));
  // Axis 0 is refused, so a horizontal wheel step is not reported as taken.
  EXPECT_FALSE(t.display->onWheel(p, 0, 1.0f, 0));
  EXPECT_EQ(t.display->getValue(), 0.5);
  EXPECT_EQ(t.listener.changes, 0);
}

TEST(TextDisplay, FocusHighlightsOnlyADisplayThatWantsIt) {
  EntryFrame t;
  t.display->takeFocus();
  EXPECT_FALSE(t.display->isHighlighted());
  t.display->setWantsFocus(true);
  // Activity and focus are separate: an inactive display can still be highlighted by focus,
  // although it is drawn in its inactive colours.
  t.display->setActive(false);
  t.display->takeFocus();  // also while inactive
  EXPECT_TRUE(t.display->isHighlighted());
  t.display->looseFocus();
  EXPECT_FALSE(t.display->isHighlighted());
  // Leaving with the mouse clears the hover highlight.
  t.display->setActive(true);
  CPoint p(60, 20);
  t.display->onMouseEntered(p, 0);
  EXPECT_TRUE(t.display->isHighlighted());
  EXPECT_EQ(t.display->onMouseExited(p, 0), kMouseEventHandled);
  EXPECT_FALSE(t.display->isHighlighted());
}

TEST(TextDisplay, OpeningAgainReleasesTheFirstField) {
  EntryFrame t;
  t.click();
  t.typeAndReturn("1");
  CNumEdit* first = t.display->getEditField();
  // The extra reference keeps the first field alive after the display lets go of it, so its count
  // can still be read below.
  first->remember();
  t.click();
  EXPECT_NE(t.display->getEditField(), first);
  // The one reference left is the test's own, which proves that the display released the old field
  // when it opened the new one.
  EXPECT_EQ(first->getNbReference(), 1);
  first->forget();
  t.typeAndReturn("2");
  EXPECT_EQ(t.display->getValue(), 2);
  EXPECT_EQ(t.listener.changes, 2);
}

TEST(TextDisplay, LooseFocusFromAnyOtherViewIsNotTaken) {
  EntryFrame t;
  t.display->setValueSilently(1);
  auto* stranger = new CNumEdit(CRect(0, 0, 10, 10), nullptr, 0, "%.2f");
  // 5 differs from the display's 1, so a value wrongly taken over would show.
  stranger->setValue(5);
  EXPECT_EQ(t.display->notify(stranger, kMsgLooseFocus), kMessageUnknown);
  // Even one that names the display as its owner, unless it is a number field.
  auto* plain = new CTextEdit(CRect(0, 0, 10, 10), nullptr, 0, "5");
  CView* owner = t.display;
  // The attribute stores the bytes of the pointer itself, hence its size and its address. The
  // owner is right here but the sender is no number field, so the display must check both.
  plain->setAttribute(kNumEditOwnerAttribute, int32_t(sizeof owner), &owner);
  EXPECT_EQ(t.display->notify(plain, kMsgLooseFocus), kMessageUnknown);
  // Neither edit was added to a frame, so the test has to release them itself.
  stranger->forget();
  plain->forget();
  EXPECT_EQ(t.display->getValue(), 1);
  EXPECT_EQ(t.listener.changes, 0);
}

TEST(TextDisplay, WithoutAListenerTheValueIsStillTaken) {
  OffscreenFrame f(CRect(0, 0, 200, 60));
  TextDisplayDesc d = displayDesc();
  // The field clamps to the record's range, so the maximum must lie above the 4.5 typed below.
  d.maxValue = 10;
  auto* display = new CZ01TextDisplay(d, nullptr, 1);
  f.frame->addView(display);
  CPoint p(20, 20);
  f.frame->onMouseDown(p, kLButton);
  ASSERT_NE(f.window->openTextEdit(), nullptr);
  f.window->openTextEdit()->type("4.5");
  f.window->openTextEdit()->pressKey(VKEY_RETURN);
  EXPECT_EQ(display->getValue(), 4.5);
}

}  // namespace
}  // namespace VSTGUI
