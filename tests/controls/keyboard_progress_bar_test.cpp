// The keyboard (which key a point hits, black keys over white ones, at zoom 1 and 2; pressed
// keys queued for redraw; the mouse answers; one key drawn per state) and the progress bar (its
// value, text and the empty-maximum case; the full part drawn from the bitmap's right half).

#include <gtest/gtest.h>

#include <string>

#include "controls/cz01_keyboard.h"
#include "controls/progress_bar.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/render_target.h"

namespace VSTGUI {
namespace {

using toolkit_test::argb;
using toolkit_test::OffscreenFrame;

// Default keys (white 12 x 60, black 8 x 36, notes 24..108) from (10, 20).
CZ01Keyboard* newTestKeyboard(const KeyboardDesc& desc = KeyboardDesc()) {
  // The 600 x 60 area holds the range exactly: notes 24 to 108 are seven octaves and a C, so 7 * 7
  // + 1 = 50 white keys of width 12. The caller owns the reference.
  return new CZ01Keyboard(CRect(10, 20, 610, 80), desc, nullptr, 3);
}

TEST(KeyboardKeys, APointHitsTheBlackKeyOverItElseTheWhiteKeyBelow) {
  struct Case {
    double x, y;  // relative to the keyboard
    double zoom;
    int note;     // 255: none
  };
  // Black key 25 covers x 8 to 16 down to y 36, over the border of white keys 24 and 26 at x 12.
  // So x 13 gives 25 at y 10 but 26 at y 50. At zoom 2 a point counts as half its distance: (26,
  // 100) is (13, 50), again 26.
  const Case cases[] = {
      {1, 50, 1, 24},      {9, 10, 1, 25},    {13, 10, 1, 25},  {13, 50, 1, 26},
      {17, 10, 1, 26},     {21, 10, 1, 27},   {45, 10, 1, 30},  {83, 50, 1, 35},
      {85, 50, 1, 36},     {93, 10, 1, 37},   {599, 50, 1, 108}, {601, 50, 1, 255},
      {5, 61, 1, 255},     {-1, 50, 1, 255},
      {18, 20, 2, 25},     {26, 100, 2, 26},  {170, 100, 2, 36}, {5, 119, 2, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " zoom " << c.zoom);
    CZ01Keyboard* keyboard = newTestKeyboard();
    keyboard->setZoom(c.zoom);
    const CRect& at = keyboard->getViewSize();
    EXPECT_EQ(int(keyboard->getNoteAt(CPoint(at.left + c.x, at.top + c.y))), c.note);
    keyboard->forget();
  }
}

TEST(KeyboardKeys, KeyRectanglesFollowTheOffsetsAndTheRange) {
  KeyboardDesc desc;
  desc.lowNote = 61;  // C#4: its octave's C lies left of the keyboard
  desc.highNote = 64;
  // Note 62 is the first white key in the range and sits at x 0. Black key 61 lies across its left
  // edge, from -4 to 4, so half of it is outside the keyboard.
  CZ01Keyboard keyboard(CRect(0, 0, 100, 60), desc, nullptr, 0);
  EXPECT_EQ(keyboard.getKeyRect(62), CRect(0, 0, 12, 60));
  EXPECT_EQ(keyboard.getKeyRect(61), CRect(-4, 0, 4, 36));
  EXPECT_EQ(keyboard.getKeyRect(63), CRect(8, 0, 16, 36));
  EXPECT_TRUE(keyboard.isBlackKey(63));
  EXPECT_FALSE(keyboard.hasKey(60));
  EXPECT_EQ(keyboard.getKeyRect(65), CRect());
  // At y 50 the point is below the black keys, which end at 36. White keys 62 and 64 take x 0 to
  // 24, so 20 is in 64 and 25 is past the end.
  EXPECT_EQ(int(keyboard.getNoteAt(CPoint(20, 50))), 64);
  EXPECT_EQ(int(keyboard.getNoteAt(CPoint(25, 50))), 255) << "beyond the highest key";
}

TEST(KeyboardKeys, PressedKeysQueueTheirRectanglesUntilTheNextInvalidation) {
  OffscreenFrame f(CRect(0, 0, 700, 100));
  CZ01Keyboard* keyboard = newTestKeyboard();
  f.frame->addView(keyboard);
  keyboard->setKeyPressed(25, true);
  keyboard->setKeyPressed(25, true);  // no change
  keyboard->setKeyPressed(36, true);
  keyboard->setKeyPressed(36, false);
  keyboard->setKeyPressed(7, true);  // below the range
  EXPECT_TRUE(keyboard->isKeyPressed(25));
  EXPECT_FALSE(keyboard->isKeyPressed(36));
  EXPECT_FALSE(keyboard->isKeyPressed(7));
  // Three changes count: 25 pressed, 36 pressed and 36 released. The release queues a rectangle of
  // its own though the same key is already waiting; the repeated press and the note out of range
  // queue none.
  EXPECT_EQ(keyboard->getQueuedRectCount(), 3u);
  EXPECT_TRUE(keyboard->isDirty());
  keyboard->invalid();
  EXPECT_EQ(keyboard->getQueuedRectCount(), 0u);
  EXPECT_FALSE(keyboard->isDirty());
}

TEST(KeyboardKeys, TheMouseAnswersByButtonAndLeavesTheKeysAlone) {
  CZ01Keyboard* keyboard = newTestKeyboard();
  struct Case {
    int32_t buttons;
    CMouseEventResult down, moved;
  };
  // The left button is followed while it moves; the right one is taken on the press but not on
  // moves, and the middle one on neither. The release is handled for all three.
  const Case cases[] = {
      {kLButton, kMouseEventHandled, kMouseEventHandled},
      {kRButton, kMouseEventHandled, kMouseEventNotHandled},
      {kMButton, kMouseEventNotHandled, kMouseEventNotHandled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons);
    CPoint where(20, 30);
    EXPECT_EQ(keyboard->onMouseDown(where, c.buttons), c.down);
    EXPECT_EQ(keyboard->onMouseMoved(where, c.buttons), c.moved);
    EXPECT_EQ(keyboard->onMouseUp(where, c.buttons), kMouseEventHandled);
    EXPECT_EQ(keyboard->getMouseNote(), CZ01Keyboard::kNoNote);
    EXPECT_FALSE(keyboard->isKeyPressed(24));
  }
  EXPECT_EQ(keyboard->getKeyboardFlag(), 1);
  EXPECT_TRUE(keyboard->isTypeOf("CZ01Keyboard"));
  EXPECT_TRUE(keyboard->isTypeOf("CControl"));
  EXPECT_TRUE(keyboard->isTypeOf("CView"));
  EXPECT_FALSE(keyboard->isTypeOf("CParamDisplay"));
  keyboard->forget();
}

TEST(KeyboardKeys, AKeyIsDrawnInTheLookOfItsState) {
  // The looks differ in fill colour or draw style, so a single pixel tells which one was used.
  KeyboardDesc desc;
  desc.looks[kKeyWhite].fillColor = CColor(200, 0, 0, 255);
  desc.looks[kKeyWhitePressed].fillColor = CColor(0, 0, 200, 255);
  desc.looks[kKeyBlack].fillColor = CColor(0, 200, 0, 255);
  desc.looks[kKeyBlackPressed].drawStyle = kDrawStroked;
  desc.looks[kKeyBlackPressed].frameColor = CColor(0, 0, 0, 255);
  desc.looks[kKeyBlackPressed].lineWidth = 2;
  CZ01Keyboard keyboard(CRect(0, 0, 600, 60), desc, nullptr, 0);
  // Paints one key on a new target and reads two pixels: (5, 50) is in the lower part of white key
  // 24, and (12, 18) is the middle of black key 25, which spans x 8 to 16 and y 0 to 36.
  auto paint = [&](int note) {
    RenderTarget target(100, 70, 1.0);
    target.beginDraw();
    auto* context = new CDrawContext(&target);
    keyboard.drawKey(context, note);
    context->forget();
    target.endDraw();
    return std::pair(target.pixelAt(5, 50), target.pixelAt(12, 18));
  };
  EXPECT_EQ(paint(24).first, argb(desc.looks[kKeyWhite].fillColor));
  keyboard.setKeyPressed(24, true);
  EXPECT_EQ(paint(24).first, argb(desc.looks[kKeyWhitePressed].fillColor));
  EXPECT_EQ(paint(25).second, argb(desc.looks[kKeyBlack].fillColor));
  keyboard.setKeyPressed(25, true);
  // A line of width 2 along the edge stays clear of this pixel, which is four in from either side.
  EXPECT_EQ(paint(25).second, 0u) << "a stroked key leaves its inside empty";
  EXPECT_EQ(paint(25).first, 0u) << "a black key does not reach the white key's lower part";
}

// A 200 x 20 bitmap: green empty bar on the left half, blue full bar on the right.
std::string writeBarImage(const toolkit_test::TempFolder& dir) {
  return dir.write("bar.svg",
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"20\">"
                   "<rect x=\"0\" y=\"0\" width=\"100\" height=\"20\" fill=\"#00ff00\"/>"
                   "<rect x=\"100\" y=\"0\" width=\"100\" height=\"20\" fill=\"#0000ff\"/>"
                   "</svg>");
}

TEST(ProgressBar, TheValueIsTheShareOfTheMaximumAndZeroWithoutOne) {
  CProgressBar bar(CRect(0, 0, 100, 20), nullptr, 0, nullptr, false);
  struct Case {
    int64_t maximum, count;
    double value;
  };
  // A maximum of 0 or less gives the value 0. The share has single precision, so 1 of 3 is
  // compared with 1.0f / 3.0f widened to double; 1.0 / 3.0 would not be equal.
  const Case cases[] = {{0, 5, 0.0}, {0, 0, 0.0}, {-3, 2, 0.0}, {10, 5, 0.5}, {3, 1, double(1.0f / 3.0f)}, {4, 4, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " of " << c.maximum);
    bar.setMaximum(c.maximum);
    bar.setProgress(c.count, "step");
    EXPECT_EQ(bar.getValue(), c.value);
    EXPECT_EQ(bar.getCurrent(), c.count);
  }
  const std::string longText(600, 'x');
  bar.setProgress(1, longText.c_str());
  // Text beyond the limit is cut, and the null text below clears it.
  EXPECT_EQ(bar.getText().size(), CProgressBar::kMaxTextLength);
  bar.setProgress(2, nullptr);
  EXPECT_TRUE(bar.getText().empty());
  bar.setMaximum(8);
  bar.setProgress(2, "two");
  bar.finish();
  // finish() sets the count to the maximum, yet returns the value to 0 and drops the text.
  EXPECT_EQ(bar.getCurrent(), 8);
  EXPECT_EQ(bar.getValue(), 0.0);
  EXPECT_TRUE(bar.getText().empty());
  EXPECT_TRUE(bar.isTypeOf("CProgressBar"));
  EXPECT_TRUE(bar.isTypeOf("CControl"));
  EXPECT_FALSE(bar.isTypeOf("CParamDisplay"));
}

TEST(ProgressBar, TheFullPartComesFromTheBitmapsRightHalfAndTheMaximumShowsTheEmptyBar) {
  toolkit_test::TempFolder dir;
  auto* image = new CBitmap(writeBarImage(dir).c_str());
  ASSERT_TRUE(image->isLoaded());
  const uint32_t green = 0xFF00FF00u, blue = 0xFF0000FFu;
  struct Case {
    int64_t maximum, count;
    uint32_t at10, at40, at60;
  };
  // 5 of 10 fills x 0 to 50 from the blue half, so 10 and 40 are blue and 60 is green. 10 of 10
  // goes back to the empty bar rather than a full blue one.
  const Case cases[] = {
      {10, 5, blue, blue, green},
      {10, 0, green, green, green},
      {0, 7, green, green, green},  // no maximum: value 0
      {10, 10, green, green, green},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " of " << c.maximum);
    // A new frame and bar are made for each case; the image is shared and released after the loop.
    OffscreenFrame f(CRect(0, 0, 100, 20));
    auto* bar = new CProgressBar(CRect(0, 0, 100, 20), nullptr, 0, image, true);
    f.frame->addView(bar);
    bar->setMaximum(c.maximum);
    bar->setProgress(c.count, nullptr);
    EXPECT_EQ(bar->getRememberedWindow(), f.frame->getSystemWindow());
    f.paintAll();
    EXPECT_EQ(f.pixel(10, 10), c.at10);
    EXPECT_EQ(f.pixel(40, 10), c.at40);
    EXPECT_EQ(f.pixel(60, 10), c.at60);
  }
  image->forget();
}

}  // namespace
}  // namespace VSTGUI
