// The kick button through the frame's mouse entry points: the values its
// listener hears for a press and release, inside and outside, with and
// without staying pressed, and the face it draws (pressed frame of the
// bitmap, the second image, the hover background).

#include "toolkit/kick_button.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/bitmap.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// Each value is read inside the callback, so a 1.0 stays on record after the button falls back to
// 0.0. Begin and end calls share one string, which checks their order as well as their number.
struct KickValueLog : CControlListener {
  void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
  void controlBeginEdit(CControl*) override { calls += "b"; }
  void controlEndEdit(CControl*) override { calls += "e"; }
  std::vector<double> values;
  std::string calls;
};

// A 20 x 20 button at (10, 10) in a 60 x 40 frame.
struct KickButtonFixture {
  KickButtonFixture() : f(CRect(0, 0, 60, 40)) {
    // The button spans 10 to 30 on both axes, so (15, 15) and (20, 20) hit it, while (50, 35)
    // misses it but is still inside the frame.
    button = new CKickButton(CRect(10, 10, 30, 30), &log, 7);
    f.frame->addView(button);
  }
  OffscreenFrame f;
  KickValueLog log;
  CKickButton* button = nullptr;
};

TEST(ToolkitKickButton, ReleaseReportsThePressedValueAndTheReturnToZero) {
  struct Case {
    const char* name;
    bool stayPressedOutside;
    CPoint releaseAt;
    std::vector<double> heard;
  };
  // The last two cases release at the same point outside. Only the flag differs, and it decides
  // whether the listener hears 1.0 before the closing 0.0.
  const Case cases[] = {
      {"released inside", false, CPoint(20, 20), {1.0, 0.0}},
      {"dragged out", false, CPoint(50, 35), {0.0}},
      {"dragged out, stays pressed", true, CPoint(50, 35), {1.0, 0.0}},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each case starts with an empty log, so the exact comparisons below see
    // one press only.
    KickButtonFixture t;
    t.button->setStayPressedOutside(c.stayPressedOutside);
    EXPECT_EQ(t.f.frame->handleMouseDown(CPoint(15, 15), kLButton), kMouseEventHandled) << c.name;
    EXPECT_EQ(t.button->getValue(), 1.0) << c.name;
    EXPECT_TRUE(t.log.values.empty()) << c.name;  // nothing before the release
    // The move comes before the release with the left button still held, so a drag out leaves the
    // button while it is pressed.
    t.f.frame->handleMouseMoved(c.releaseAt, kLButton);
    t.f.frame->handleMouseUp(c.releaseAt, kLButton);
    EXPECT_EQ(t.log.values, c.heard) << c.name;
    // Exactly one begin and one end, in that order, even when the drag out keeps the 1.0 from
    // being reported.
    EXPECT_EQ(t.log.calls, "be") << c.name;
    EXPECT_EQ(t.button->getValue(), 0.0) << c.name;
  }
}

TEST(ToolkitKickButton, OnlyAnActiveButtonTakesALeftPress) {
  KickButtonFixture t;
  // The right press is tried while the button is still active, so its refusal can only come from
  // the mouse button used.
  EXPECT_EQ(t.f.frame->handleMouseDown(CPoint(15, 15), kRButton), kMouseEventNotHandled);
  t.button->setActive(false);
  EXPECT_EQ(t.f.frame->handleMouseDown(CPoint(15, 15), kLButton), kMouseEventNotHandled);
  EXPECT_TRUE(t.log.values.empty());
  EXPECT_TRUE(t.button->isTypeOf("CKickButton"));
  EXPECT_TRUE(t.button->isTypeOf("CControl"));
}

TEST(ToolkitKickButton, DrawsTheBitmapFrameForItsStateOrTheSecondAndHoverImages) {
  TempFolder temp;
  // The height is a parameter because the two-frame image is 40 high and the single ones 20.
  auto svg = [&](const std::string& name, const std::string& body, int h) {
    return temp.write(name, "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='" +
                                std::to_string(h) + "'>" + body + "</svg>");
  };
  // Upper frame green, lower frame red.
  auto* faces = new CBitmap(svg("faces.svg",
                                "<rect width='20' height='20' fill='#00ff00'/>"
                                "<rect y='20' width='20' height='20' fill='#ff0000'/>",
                                40)
                                .c_str());
  auto* second = new CBitmap(svg("second.svg", "<rect width='20' height='20' fill='#0000ff'/>", 20).c_str());
  auto* hover =
      new CBitmap(svg("hover.svg", "<rect width='20' height='20' fill='#ffff00'/>", 20).c_str());
  struct Case {
    const char* name;
    bool withSecond;
    bool pressed;
    bool hovered;
    CColor expected;
  };
  const Case cases[] = {
      {"released", false, false, false, CColor(0, 255, 0, 255)},
      {"pressed", false, true, false, CColor(255, 0, 0, 255)},
      {"pressed with second image", true, true, false, CColor(0, 0, 255, 255)},
      {"hovered", false, false, true, CColor(255, 255, 0, 255)},
  };
  for (const Case& c : cases) {
    OffscreenFrame f(CRect(0, 0, 40, 40));
    auto* button = new CKickButton(CRect(0, 0, 20, 20), nullptr, 1, faces);
    if (c.withSecond) button->setSecondBitmap(second);
    // Set in every case, so the released and pressed cases also show that the hover image stays
    // away when no pointer move came first.
    button->setHoverImage(hover);
    f.frame->addView(button);
    if (c.hovered) f.frame->handleMouseMoved(CPoint(10, 10), 0);
    if (c.pressed) f.frame->handleMouseDown(CPoint(10, 10), kLButton);
    f.paintAll();
    // The inner 12 by 12 area holds 144 pixels, so at most 13 may miss the expected colour.
    EXPECT_GT(pixelsNear(f, CRect(4, 4, 16, 16), c.expected), 130) << c.name;
    if (c.pressed) f.frame->handleMouseUp(CPoint(10, 10), kLButton);
  }
  // The loop's buttons all share these bitmaps, so the test gives up its own references only after
  // the last one.
  faces->forget();
  second->forget();
  hover->forget();
}

}  // namespace
