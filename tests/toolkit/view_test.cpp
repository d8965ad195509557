// Value types, reference-counted objects and the base view.

#include "toolkit/view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "toolkit/bitmap.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// Checks the geometry helpers first and then the base view's own state: hit area, zoom,
// backgrounds, attributes, attachment, visibility and type names. Most views here live on the
// stack and are called directly, without a tree; a frame is brought in where attachment, pending
// rectangles or the frame's own type matter. Bitmaps are reference counted, so each test that
// creates one gives up its own reference at the end.
TEST(ToolkitRect, OperationsFollowTheirEdgeRules) {
  const CRect r(10, 20, 30, 40);
  // pointInside is half-open; views hit inclusively.
  EXPECT_TRUE(r.pointInside(CPoint(10, 20)));
  // The left and top edges belong to the rectangle, the right and bottom ones do not, so two
  // rectangles sharing an edge never both claim a point.
  EXPECT_FALSE(r.pointInside(CPoint(30, 25)));
  EXPECT_FALSE(r.pointInside(CPoint(15, 40)));
  EXPECT_TRUE(r.pointInsideInclusive(CPoint(30, 40)));

  CRect apart = r;
  // Taking the larger left and the smaller right of disjoint rectangles would give 50 and 30, a
  // width of -20. The result must be empty with zero size instead.
  apart.bound(CRect(50, 60, 70, 80));
  EXPECT_TRUE(apart.isEmpty());
  EXPECT_EQ(apart.getWidth(), 0);
  EXPECT_EQ(apart.getHeight(), 0);

  CRect both = r;
  both.unite(CRect(0, 25, 15, 50));
  EXPECT_EQ(both, CRect(0, 20, 30, 50));
  // The argument is the rectangle that has to fit, the receiver the one that encloses it.
  EXPECT_TRUE(both.rectInside(r));
  EXPECT_FALSE(r.rectInside(both));
  // Touching rectangles overlap for redraw purposes.
  EXPECT_TRUE(rectsOverlap(r, CRect(30, 40, 50, 60)));
  EXPECT_FALSE(rectsOverlap(r, CRect(31, 40, 50, 60)));
}

TEST(ToolkitTransform, InverseUndoesTheMatrixAndSingularGivesIdentity) {
  const float m[6] = {2, 1, -1, 3, 5, -7};
  float inv[6];
  invertTransform(inv, m);
  // Apply m then inv to a point.
  const float x = 3, y = -2;
  // The first four entries are the matrix by columns and the last two the offset. The point (3,
  // -2) maps to 6 + 2 + 5 = 13 and 3 - 6 - 7 = -10, and the inverse must bring it back.
  const float mx = m[0] * x + m[2] * y + m[4], my = m[1] * x + m[3] * y + m[5];
  EXPECT_NEAR(inv[0] * mx + inv[2] * my + inv[4], x, 1e-5);
  EXPECT_NEAR(inv[1] * mx + inv[3] * my + inv[5], y, 1e-5);

  // The determinant is 1 * 4 - 2 * 2 = 0. The array still holds the earlier inverse, so all six
  // entries have to be written, and the offset of 9 must not carry over.
  const float singular[6] = {1, 2, 2, 4, 9, 9};
  invertTransform(inv, singular);
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(inv[i], identity[i]);
}

TEST(ToolkitView, HitTestIsInclusiveAndFollowsTheHitPolygon) {
  CView view(CRect(0, 0, 100, 100));
  EXPECT_TRUE(view.hitTest(CPoint(100, 100)));
  EXPECT_FALSE(view.hitTest(CPoint(100.5, 50)));

  // A triangle over the lower-left half.
  view.setHitPolygon({CPoint(0, 0), CPoint(0, 100), CPoint(100, 100)});
  EXPECT_TRUE(view.hitTest(CPoint(10, 90)));
  // Once a polygon is set, being inside the rectangle is no longer enough for a hit.
  EXPECT_FALSE(view.hitTest(CPoint(90, 10)));  // inside the rectangle, outside the triangle
}

TEST(ToolkitView, ZoomAlwaysStartsFromTheUnzoomedGeometry) {
  CView view(CRect(10, 20, 30, 60));
  view.setHitPolygon({CPoint(10, 20), CPoint(30, 20), CPoint(20, 60)});
  // Zoom scales the view, its mouseable area and its hit polygon together, so the point (40, 50)
  // is tested against a triangle that is twice as large.
  view.setZoom(2);
  EXPECT_EQ(view.getViewSize(), CRect(20, 40, 60, 120));
  EXPECT_EQ(view.getMouseableArea(), CRect(20, 40, 60, 120));
  EXPECT_TRUE(view.hitTest(CPoint(40, 50)));
  view.setZoom(1);
  EXPECT_EQ(view.getViewSize(), CRect(10, 20, 30, 60));
  EXPECT_TRUE(view.hitTest(CPoint(20, 30)));
  // Near its lower tip the triangle is about one unit wide around x = 20, so this point is within
  // the rectangle but misses. The polygon therefore went back to its original size as well.
  EXPECT_FALSE(view.hitTest(CPoint(12, 58)));

  // Moving with keepUnzoomedInSync keeps the next zoom right.
  view.setKeepUnzoomedInSync(true);
  view.setViewSize(CRect(0, 0, 20, 40));
  view.setKeepUnzoomedInSync(false);
  view.setZoom(3);
  EXPECT_EQ(view.getViewSize(), CRect(0, 0, 60, 120));
}

TEST(ToolkitView, BackgroundFollowsTheState) {
  auto* normal = new CBitmap("");
  auto* inactive = new CBitmap("");
  auto* hover = new CBitmap("");
  CView view(CRect(0, 0, 10, 10));
  view.setBackground(normal);
  view.setHoverEnabled(true);

  view.setActive(false);
  EXPECT_EQ(view.getDrawBackground(), normal);  // no inactive one: the normal one
  view.setInactiveBackground(inactive);
  EXPECT_EQ(view.getDrawBackground(), inactive);

  // Highlighting is refused while inactive.
  view.setHighlighted(true);
  EXPECT_FALSE(view.isHighlighted());
  view.setActive(true);
  // Asked for again because the refused call left no highlight. Hover also has to be enabled, as
  // the plain view below shows.
  view.setHighlighted(true);
  EXPECT_EQ(view.getDrawBackground(), normal);  // no hover one: the normal one
  view.setHoverBackground(hover);
  EXPECT_EQ(view.getDrawBackground(), hover);

  CView plain(CRect(0, 0, 10, 10));
  plain.setHighlighted(true);  // hover not enabled
  EXPECT_FALSE(plain.isHighlighted());

  // The view still exists here and holds references of its own, so these calls give up only the
  // creator's.
  normal->forget();
  inactive->forget();
  hover->forget();
}

TEST(ToolkitView, SettingTheSameBackgroundAgainKeepsItAlive) {
  auto* bitmap = new CBitmap("");
  {
    // The inner scope destroys the view before the final count is read.
    CView view(CRect(0, 0, 10, 10));
    view.setBackground(bitmap);
    EXPECT_EQ(bitmap->getNbReference(), 2);
    view.setBackground(bitmap);
    EXPECT_EQ(bitmap->getNbReference(), 2);
    view.setInactiveBackground(bitmap);
    view.setInactiveBackground(bitmap);
    // Each background slot counts separately: one reference for the creator, one for the normal
    // slot and one for the inactive slot, although all are the same bitmap.
    EXPECT_EQ(bitmap->getNbReference(), 3);
  }
  EXPECT_EQ(bitmap->getNbReference(), 1);
  bitmap->forget();
}

TEST(ToolkitView, AttributesKeepTheirLargestSize) {
  CView view(CRect(0, 0, 10, 10));
  const char first[4] = {1, 2, 3, 4};
  const char second[4] = {5, 6, 7, 8};
  ASSERT_TRUE(view.setAttribute(7, 4, first));
  ASSERT_TRUE(view.setAttribute(7, 4, second));
  char out[8] = {};
  int32_t outSize = 0;
  ASSERT_TRUE(view.getAttribute(7, 8, out, outSize));
  EXPECT_EQ(outSize, 4);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[3], 8);
  // Too small a buffer fails without copying.
  char tiny[2] = {42, 42};
  EXPECT_FALSE(view.getAttribute(7, 2, tiny, outSize));
  EXPECT_EQ(tiny[0], 42);
  // A smaller value overwrites the first bytes only.
  const char shorter[1] = {9};
  // The stored bytes become 9, 6, 7, 8 and the size stays 4, so a reader cannot tell from the size
  // that a shorter value was written last.
  view.setAttribute(7, 1, shorter);
  EXPECT_TRUE(view.getAttributeSize(7, outSize));
  EXPECT_EQ(outSize, 4);
  view.getAttribute(7, 8, out, outSize);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(out[1], 6);
  EXPECT_TRUE(view.removeAttribute(7));
  EXPECT_FALSE(view.removeAttribute(7));
  EXPECT_FALSE(view.getAttributeSize(7, outSize));
}

TEST(ToolkitView, AttachAndRemoveAnswerOnlyOnce) {
  OffscreenFrame f;
  CView view(CRect(0, 0, 10, 10));
  // The steps addView would otherwise hide are called by hand. Preparing records the parent as
  // pending, attaching turns it into the real parent and clears the pending one, and repeating
  // either step is refused until the view is removed.
  EXPECT_TRUE(view.prepareAttach(f.frame));
  EXPECT_EQ(view.getPendingParent(), f.frame);
  EXPECT_TRUE(view.attached(f.frame));
  EXPECT_EQ(view.getPendingParent(), nullptr);
  EXPECT_EQ(view.getFrame(), f.frame);
  EXPECT_FALSE(view.attached(f.frame));
  EXPECT_FALSE(view.prepareAttach(f.frame));
  EXPECT_TRUE(view.removed(f.frame));
  EXPECT_EQ(view.getParentView(), nullptr);
  EXPECT_EQ(view.getFrame(), nullptr);
  EXPECT_FALSE(view.removed(f.frame));
}

TEST(ToolkitView, HidingInvalidatesTheOldAreaOnce) {
  OffscreenFrame f;
  auto* view = new CView(CRect(20, 10, 60, 30));
  f.frame->addView(view);
  // Drops whatever adding the view queued, so the count below is the work of hiding alone.
  f.window->clearPending();
  view->setVisible(false);
  ASSERT_EQ(f.window->pendingRects().size(), 1u);
  EXPECT_EQ(f.window->pendingRects()[0], CRect(20, 10, 60, 30));
  f.window->clearPending();
  // No change of state, so no second rectangle is queued.
  view->setVisible(false);
  EXPECT_TRUE(f.window->pendingRects().empty());
  // Hidden views invalidate nothing.
  view->invalid();
  EXPECT_TRUE(f.window->pendingRects().empty());
  view->setVisible(true);
  EXPECT_EQ(f.window->pendingRects().size(), 1u);
}

TEST(ToolkitView, TypeNamesIncludeTheBases) {
  OffscreenFrame f;
  // An empty rectangle is enough, since only the type name is asked for. A name matches the
  // object's own class or one of its bases, but not a class on another branch, as the control
  // shows.
  CView view{CRect()};
  CViewContainer container{CRect()};
  ColorControl control(CRect(), colorRed);
  EXPECT_TRUE(view.isTypeOf("CView"));
  EXPECT_FALSE(view.isTypeOf("CViewContainer"));
  EXPECT_TRUE(container.isTypeOf("CViewContainer"));
  EXPECT_TRUE(container.isTypeOf("CView"));
  EXPECT_TRUE(f.frame->isTypeOf("CFrame"));
  EXPECT_TRUE(f.frame->isTypeOf("CViewContainer"));
  EXPECT_TRUE(control.isTypeOf("CControl"));
  EXPECT_TRUE(control.isTypeOf("CView"));
  EXPECT_FALSE(control.isTypeOf("CViewContainer"));
}

}  // namespace
