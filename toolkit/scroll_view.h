/*
 * Carries a scroll position in two forms: as a value from 0 to 1 in each bar and as an offset in
 * content units in the container, with CScrollView converting the first into the second. The
 * content size is held by the view, the container and the bars alike, and
 * CScrollView::setContainerSize updates them together, so a change belongs there and not on one of
 * the parts. The inner container exists from construction on, while either bar can be null.
 */
#pragma once
// A view container that shows a window onto a larger scrollable area with
// up to two scroll bars. Users' views live in an inner container that moves
// all of its children when the scroll offset changes; the bars report to
// the scroll view as their listener. A pressed track repeats its step
// through the toolkit timer (250 ms, then every 80 ms).

#include <cstdint>

#include "toolkit/control.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class CVSTGUITimer;

// Style bits of scroll views.
inline constexpr int32_t kHorizontalScrollbar = 0x2;
// The two scroll bar bits permit a bar rather than guarantee one: setContainerSize removes it when
// it finds the content no longer needs it.
inline constexpr int32_t kVerticalScrollbar = 0x4;
// Without this bit a border one unit wide is drawn, and the first layout leaves room for it.
inline constexpr int32_t kDontDrawFrame = 0x8;

// Lines and characters one wheel notch scrolls (3 and 3 unless set).
void setWheelScrollSettings(int32_t lines, int32_t characters);

class CScrollbar : public CControl {
 public:
  enum Direction : int32_t { kHorizontal = 0, kVertical = 1 };

  CScrollbar(const CRect& size, CControlListener* listener, int64_t tag, int32_t direction,
             const CRect& scrollSize, const CColor& scrollerColor, int32_t margin);
  ~CScrollbar() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  void setViewSize(const CRect& rect, bool invalidate = true) override;
  bool isTypeOf(const char* name) const override;

  // Only the height counts for a vertical bar and only the width for a horizontal one; the thumb's
  // length is worked out again from it.
  virtual void setScrollSize(const CRect& rect);
  virtual void setFrameColor(const CColor& color) { frameColor = color; }
  virtual void setScrollerColor(const CColor& color) { scrollerColor = color; }
  virtual void setBackgroundColor(const CColor& color) { backgroundColor = color; }

  CRect getScrollerRect() const;
  const CRect& getScrollSize() const { return scrollSize; }
  const CRect& getScrollerArea() const { return scrollerArea; }
  double getScrollerLength() const { return scrollerLength; }
  int32_t getDirection() const { return direction; }
  CVSTGUITimer* getTimer() const { return timer; }
  bool isScrolling() const { return scrolling; }

 private:
  void calculateScrollerLength();
  void doStepping();
  void startRepeat();
  void deleteTimer();

  int32_t direction;
  CRect scrollSize;
  CRect scrollerArea;
  // 0 when there is nothing to scroll; no thumb is drawn then and presses start nothing.
  double scrollerLength = 0;
  CColor frameColor{0, 0, 0, 255};
  CColor scrollerColor;
  CColor backgroundColor{255, 255, 255, 200};
  // Set from a press on the track until the button is released; null during a thumb drag.
  CVSTGUITimer* timer = nullptr;
  // The press point during a drag; while paging, the latest pointer position.
  CPoint startPoint;
  // The thumb as it was at the press, the fixed reference for drags and for the paging direction.
  CRect pressScrollerRect;
  bool scrolling = false;
  int32_t margin;
};

class CScrollContainer : public CViewContainer {
 public:
  CScrollContainer(const CRect& size, const CRect& containerSize, CFrame* frame);

  // Clamps p to the scrollable range (p receives the result) and moves
  // every child by the change.
  void setScrollOffset(CPoint& p, bool redraw = true);
  // For content that starts at 0, 0, x runs negative and y positive as the view scrolls right and
  // down.
  const CPoint& getScrollOffset() const { return offset; }
  CPoint& getScrollOffset() { return offset; }
  // Moves nothing by itself; setScrollOffset has to follow to bring the offset within the new
  // size.
  void setContainerSize(const CRect& cs) { containerSize = cs; }
  const CRect& getContainerSize() const { return containerSize; }

  bool isDirty() const override;
  void setZoom(double factor) override;
  bool isTypeOf(const char* name) const override;

 private:
  CRect unzoomedContainerSize;
  CRect containerSize;
  CPoint offset;
  // The zoom that offset is expressed in, needed to convert it at the next change.
  double offsetZoom = 1.0;
};

class CScrollView : public CViewContainer, public CControlListener {
 public:
  CScrollView(const CRect& size, const CRect& containerSize, CFrame* frame, int32_t style,
              double scrollbarWidth = 16, CBitmap* background = nullptr, int32_t margin = 0);

  virtual void setContainerSize(const CRect& cs, bool keepVisibleArea = false,
                                bool invalidate = true);
  virtual void makeRectVisible(const CRect& rect);

  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  void setViewSize(const CRect& rect, bool invalidate = true) override;
  void setZoom(double factor) override;
  void drawBackgroundRect(CDrawContext* context, const CRect& localUpdate) override;
  void setMouseableArea(const CRect& rect) override;
  void setTransparency(bool state) override;
  void setBackgroundColor(const CColor& color) override;
  bool addView(CView* view) override;
  bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true) override;
  // Adds to the scroll view itself, unlike the other two overloads, so such a view does not scroll
  // with the content.
  bool addView(CView* view, CView* before) override {
    return CViewContainer::addView(view, before);
  }
  bool removeView(CView* view, bool withForget = true, bool invalidate = false) override;
  bool removeAll(bool withForget = true) override;
  bool isChild(CView* view) const override;
  // Counts the views in the inner container; the bars and that container are not among them.
  int32_t getNbViews() const override;
  CView* getView(int32_t index) const override;
  bool isTypeOf(const char* name) const override;
  void valueChanged(CControl* control) override;

  void setScrollerColor(const CColor& color);
  void setScrollbarBackgroundColor(const CColor& color);
  void setScrollbarFrameColor(const CColor& color);
  void setContainerTransparency(bool state);
  const CRect& getContainerSize() const { return containerSize; }
  const CPoint& getScrollOffset() const { return scrollContainer->getScrollOffset(); }
  const CRect& getVisibleArea() const { return scrollContainer->getViewSize(); }
  void setHorizontalScrollPosition(float fraction);
  // With this set, scrolling moves the children without invalidating the container, and the
  // repaint is up to the caller.
  void setNoRedrawOnScroll(bool state) { noRedrawOnScroll = state; }

  CScrollContainer* getScrollContainer() const { return scrollContainer; }
  // Null while there is no vertical bar. The pointer should not be kept, since a resize or
  // setContainerSize can replace the bar.
  CScrollbar* getVerticalScrollbar() const { return verticalScrollbar; }
  CScrollbar* getHorizontalScrollbar() const { return horizontalScrollbar; }
  double getZoomedScrollbarWidth() const { return zoomedScrollbarWidth; }

 private:
  CScrollbar* makeBar(const CRect& rect, int32_t direction, const CColor& thumb);
  void scrollTo(int64_t tag, double v);

  CScrollContainer* scrollContainer = nullptr;
  CScrollbar* verticalScrollbar = nullptr;
  CScrollbar* horizontalScrollbar = nullptr;
  bool noRedrawOnScroll = false;
  CColor scrollerColor{12, 12, 12, 255};
  CColor scrollbarBackgroundColor{255, 255, 255, 200};
  CColor scrollbarFrameColor{0, 0, 0, 255};
  // Held at the present zoom; containerSizeZoom is the factor already applied to it.
  CRect containerSize;
  int32_t style;
  double scrollbarWidth;
  double zoomedScrollbarWidth;
  int32_t scrollbarMargin;
  double containerSizeZoom = 1.0;
};

}  // namespace VSTGUI
