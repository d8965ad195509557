// The scroll-view page controller over real scroll views, pressed through
// the frame: pages 0..2 of a 600-unit area in a 200-unit view, stopping in
// mode 0 and wrapping in mode 1, the scroll position of each page, the
// buttons' states, the page-name display and the one-page case.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/cz01_scroll_view_page_controller.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/bitmap.h"
#include "toolkit/kick_button.h"
#include "toolkit/option_menu2.h"
#include "toolkit/scroll_view.h"
#include "toolkit/text_label.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;

// Keeps, in order, the value of each report the controller passes to the listener it was built
// with. The sender is not stored, so a test can tell presses apart only by their order.
struct PageOutsideLog : CControlListener {
  void valueChanged(CControl* c) override { values.push_back(c->getValue()); }
  std::vector<double> values;
};

// A 300 x 20 controller at (0, 0) above a 200 x 100 scroll view at (0, 30).
struct PageControllerFixture {
  // The page count follows from scrollWidth over the 200-unit view: 600 gives three pages and a
  // last page of 2, 200 gives one page and a last page of 0. The tests read the page name from a
  // label with displayKind 1 and from a menu with 2.
  PageControllerFixture(int32_t mode, double scrollWidth, int32_t displayKind = 1)
      : f(CRect(0, 0, 300, 140)) {
    face = new CBitmap("");
    face->width = 20;
    face->height = 20;
    PageControllerDesc desc;
    desc.frame = f.frame;
    desc.rect = CRect(0, 0, 300, 20);
    desc.mode = mode;
    // Both buttons share one 20 x 20 image, which is why the next button is expected at 280 to
    // 300, against the right edge of the 300-unit controller.
    desc.previousImage = desc.nextImage = face;
    desc.pageNames = {"One", "Two", "Three"};
    desc.showDisplay = true;
    desc.displayKind = displayKind;
    controller = new CZ01ScrollViewPageController(desc, &outside);
    f.frame->addView(controller);
    view = new CScrollView(CRect(0, 30, 200, 130), CRect(0, 0, scrollWidth, 100), f.frame,
                           kHorizontalScrollbar | kDontDrawFrame);
    f.frame->addView(view);
    controller->addScrollView(view);
  }
  // Drops the fixture's own reference to the bitmap. The destructor body runs before the members
  // are destroyed, so the frame and its views still exist at this point.
  ~PageControllerFixture() { face->forget(); }
  // Clicks the middle of the button through the frame, so routing and the active state count as
  // they do for a user. The next button at (280, 0, 300, 20) is pressed at (290, 10). The button's
  // rectangle serves directly as frame coordinates because the controller sits at the origin.
  void press(CKickButton* button) {
    const CRect r = button->getViewSize();
    const CPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    f.frame->handleMouseDown(at, kLButton);
    f.frame->handleMouseUp(at, kLButton);
  }
  // Returns the raw offset with its sign. The tests compare its absolute value wherever the page
  // is not 0, so they hold for either sign convention.
  double scrollX() const { return view->getScrollOffset().x; }

  OffscreenFrame f;
  PageOutsideLog outside;
  CBitmap* face;
  CZ01ScrollViewPageController* controller;
  CScrollView* view;
};

TEST(ControlsPageController, ModeZeroStepsThroughThreePagesAndStopsAtTheEnds) {
  PageControllerFixture t(0, 600);
  EXPECT_EQ(t.controller->getLastPage(), 2u);
  CKickButton* prev = t.controller->getPreviousButton();
  CKickButton* next = t.controller->getNextButton();
  ASSERT_TRUE(prev && next);
  EXPECT_EQ(next->getViewSize(), CRect(280, 0, 300, 20));
  EXPECT_FALSE(prev->isActive());
  struct Step {
    CKickButton* button;
    uint64_t page;
    bool prevActive, nextActive;
    const char* shown;
  };
  // Rows three and six press a button that the row before left inactive: page, states and name
  // must all stay as they were.
  const Step steps[] = {
      {next, 1, true, true, "Two"},     {next, 2, true, false, "Three"},
      {next, 2, true, false, "Three"},  {prev, 1, true, true, "Two"},
      {prev, 0, false, true, "One"},    {prev, 0, false, true, "One"},
  };
  for (const Step& s : steps) {
    t.press(s.button);
    EXPECT_EQ(t.controller->currentPage(), s.page);
    EXPECT_EQ(prev->isActive(), s.prevActive) << s.page;
    EXPECT_EQ(next->isActive(), s.nextActive) << s.page;
    EXPECT_STREQ(t.controller->getDisplayLabel()->getText(), s.shown);
    // The last page ends flush with the content: page 2 lies at 400, which is 600 less the
    // 200-unit view.
    EXPECT_EQ(std::abs(t.scrollX()), 200.0 * double(s.page)) << s.page;
  }
  // Only live buttons report; each press reports its value and its return to 0.
  EXPECT_EQ(t.outside.values, (std::vector<double>{1, 0, 1, 0, 1, 0, 1, 0}));
}

TEST(ControlsPageController, ModeOneWrapsFromTheLastPageToTheFirst) {
  PageControllerFixture t(1, 600);
  EXPECT_EQ(t.controller->getPreviousButton(), nullptr);
  CKickButton* next = t.controller->getNextButton();
  ASSERT_NE(next, nullptr);
  // With no previous button to make room for, the next button starts at the left edge.
  EXPECT_EQ(next->getViewSize().left, 0);
  std::vector<uint64_t> pages;
  for (int i = 0; i < 4; ++i) {
    t.press(next);
    pages.push_back(t.controller->currentPage());
    EXPECT_EQ(std::abs(t.scrollX()), 200.0 * double(pages.back()));
  }
  // The third press wraps from page 2 to 0, and the fourth shows that paging goes on normally
  // afterwards.
  EXPECT_EQ(pages, (std::vector<uint64_t>{1, 2, 0, 1}));
}

TEST(ControlsPageController, OnePageNeverPagesOrScrolls) {
  for (int32_t mode : {0, 1}) {
    PageControllerFixture t(mode, 200);
    EXPECT_EQ(t.controller->getLastPage(), 0u) << mode;
    for (int i = 0; i < 3; ++i) t.press(t.controller->getNextButton());
    EXPECT_EQ(t.controller->currentPage(), 0u) << mode;
    EXPECT_EQ(t.scrollX(), 0.0) << mode;
    // A direct request is clamped like a press: 5 becomes the last page, here 0, and the view
    // stays put.
    t.controller->setPage(5);
    EXPECT_EQ(t.controller->currentPage(), 0u) << mode;
    EXPECT_EQ(t.scrollX(), 0.0) << mode;
  }
}

TEST(ControlsPageController, AZeroValueNeverPagesAndSetPageClampsToTheLastPage) {
  PageControllerFixture t(0, 600, 2);
  CKickButton* next = t.controller->getNextButton();
  // Imitates the report a button sends when it springs back to 0. If that turned a page too, one
  // click would move two pages.
  next->setValueSilently(0);
  t.controller->valueChanged(next);
  EXPECT_EQ(t.controller->currentPage(), 0u);
  t.controller->setPage(9);
  EXPECT_EQ(t.controller->currentPage(), 2u);
  EXPECT_FALSE(next->isActive());
  EXPECT_EQ(t.controller->getDisplayMenu()->getCurrentIndex(), 2);
  // Going back to page 0 first makes the menu choice below a real change.
  t.controller->setPage(0);
  EXPECT_FALSE(t.controller->getPreviousButton()->isActive());
  EXPECT_TRUE(next->isActive());
  EXPECT_EQ(t.scrollX(), 0.0);
  // A menu choice pages.
  t.f.window->popupHandler = [](const PopupMenuModel&, int32_t, int32_t, bool) { return 1; };
  COptionMenu2* menu = t.controller->getDisplayMenu();
  const CRect r = menu->getViewSize();
  // The press alone is enough: the popup handler answers 1 at once, and that zero-based index
  // becomes page 1 at offset 200.
  t.f.frame->handleMouseDown(CPoint(r.left + 5, r.top + 5), kLButton);
  EXPECT_EQ(t.controller->currentPage(), 1u);
  EXPECT_EQ(std::abs(t.scrollX()), 200.0);
  EXPECT_TRUE(t.controller->isTypeOf("CZ01ScrollViewPageController"));
  EXPECT_TRUE(t.controller->isTypeOf("CViewContainer"));
}

}  // namespace
}  // namespace VSTGUI
