/*
 * Shows views whose size depends on a selector control, and arranges them in scrolling containers.
 * A selector change leads to update, which swaps the child view or applies a stored size and then
 * tells the size listener. The list container is that listener and lays out all its views again,
 * as a list or in columns. The row container has no such link: its views move only when layoutRows
 * is called.
 */
#include "controls/cz01_expanding_views.h"

#include <algorithm>
#include <cstring>

#include "toolkit/scroll_view.h"

namespace VSTGUI {

namespace {

bool namesExpandingClass(const char* name, const char* own) {
  return name != nullptr && std::strcmp(name, own) == 0;
}

// Moves a view to (left, top) keeping its size, with its mouse area.
void moveExpandingViewTo(CView* view, double left, double top) {
  const CRect old = view->getViewSize();
  const CRect placed(left, top, left + old.getWidth(), top + old.getHeight());
  view->setViewSize(placed, true);
  view->setMouseableArea(placed);
}

// A scroll view of the containers: vertical bar, no frame, transparent.
CScrollView* makeListScrollView(const ExpandingViewsContainerDesc& d) {
  const CRect& r = d.scrollViewRect;
  // The content area starts as large as the visible area; adding views or laying them out sets its
  // extent later.
  auto* view = new CScrollView(r, CRect(0, 0, r.getWidth(), r.getHeight()), d.frame,
                               kVerticalScrollbar | kDontDrawFrame, d.scrollbarWidth);
  view->setScrollerColor(d.scrollerColor);
  view->setScrollbarBackgroundColor(d.scrollbarBackgroundColor);
  view->setScrollbarFrameColor(d.scrollbarFrameColor);
  view->setTransparency(true);
  return view;
}

// Moves only the bottom edge, so the width and origin of the content area stay.
void setExpandingScrollHeight(CScrollView* scroll, double height) {
  CRect size = scroll->getContainerSize();
  size.bottom = size.top + height;
  scroll->setContainerSize(size);
}

}  // namespace

// ---- Expanding view ----

CZ01ExpandingView::CZ01ExpandingView(const CRect& rect, CFrame* frameOfView,
                                     CControlListener* forwardTo)
    : CViewContainer(rect, frameOfView), initialRect(rect), forward(forwardTo) {}

// The shown view is a child of the base container, which releases it. The others are held only by
// the map, so they are released here; including the shown one would release it twice.
CZ01ExpandingView::~CZ01ExpandingView() {
  for (auto& [s, view] : stateViews)
    if (view != shown) view->forget();
}

// The control now reports to this view, so controlChanged and the edit methods pass its notices on
// to the forward listener.
void CZ01ExpandingView::setSelector(CControl* control) {
  selector = control;
  if (control == nullptr) return;
  control->setListener(this);
  control->setValueListener(this);
}

// Takes over the caller's reference in either case: if the state already has a view, the first one
// stays and the new one is released.
void CZ01ExpandingView::addStateView(int32_t s, CView* view) {
  if (view == nullptr) return;
  if (!stateViews.emplace(s, view).second) view->forget();
}

// As with the views, the first size given for a state stays.
void CZ01ExpandingView::addStateSize(int32_t s, const CRect& rect) { stateSizes.emplace(s, rect); }

// Stores the state even without a selector. With one, update later reads the state back from the
// control's value.
void CZ01ExpandingView::setState(int32_t newState) {
  state = newState;
  if (selector != nullptr) selector->setValue(double(float(newState)));
}

// Needs a selector; both callers check for it.
void CZ01ExpandingView::update() {
  const double z = getZoomFactor();
  CRect rect = size;
  if (!stateViews.empty() && shown != nullptr) {
    // Passing false removes the child without releasing it, because the map still needs the view
    // for the next time its state is chosen.
    removeView(shown, false);
    shown = nullptr;
    // Back to the zoomed initial height first, so that a small view does not inherit the height of
    // a taller one shown before it.
    rect.bottom = rect.top + initialRect.getHeight() * z;
  }
  state = int32_t(selector->getValue());
  if (!stateViews.empty()) {
    // A state without a view shows nothing and keeps the height set above.
    auto it = stateViews.find(state);
    if (it != stateViews.end()) {
      shown = it->second;
      addView(shown);
      const CRect& child = shown->getViewSize();
      // With an initial height of 30 at zoom 2 the height is 60; a child reaching from 10 to 110
      // is 100 high, so the bottom becomes top + 110.
      if (child.getHeight() > rect.getHeight()) rect.bottom = rect.top + child.bottom;
    }
  } else if (!stateSizes.empty()) {
    // Sizes count only when there are no state views. They are stored unzoomed: 200 by 50 at zoom
    // 1.5 gives 300 by 75. A state without a size keeps the current rectangle.
    auto it = stateSizes.find(state);
    if (it != stateSizes.end())
      rect = CRect(rect.left, rect.top, rect.left + it->second.getWidth() * z,
                   rect.top + it->second.getHeight() * z);
  }
  setViewSize(rect);
  setMouseableArea(rect);
  // Last, because the listener's layout reads the new view size.
  if (sizeListener != nullptr) sizeListener->sizeChanged(this);
}

void CZ01ExpandingView::controlChanged(CControl* control) {
  // Updates before forwarding, so the forward listener already finds the new size.
  // controlValueChanged updates too but forwards nothing.
  if (control == selector && selector != nullptr) update();
  if (forward != nullptr) forward->valueChanged(control);
}

void CZ01ExpandingView::controlValueChanged(CControl* control) {
  if (control == selector && selector != nullptr) update();
}

void CZ01ExpandingView::controlBeginEdit(CControl* control) {
  if (forward != nullptr) forward->controlBeginEdit(control);
}

void CZ01ExpandingView::controlEndEdit(CControl* control) {
  if (forward != nullptr) forward->controlEndEdit(control);
}

void CZ01ExpandingView::setZoom(double factor) {
  CViewContainer::setZoom(factor);
  // Hidden state views are not children, so the base call misses them; without this loop they
  // would appear at the old scale when next shown.
  for (auto& [s, view] : stateViews)
    if (view != shown) view->setZoom(factor);
}

bool CZ01ExpandingView::isTypeOf(const char* name) const {
  return namesExpandingClass(name, "CZ01ExpandingView") || CViewContainer::isTypeOf(name);
}

// ---- Container of expanding views ----

CZ01ExpandingViewsContainer::CZ01ExpandingViewsContainer(const ExpandingViewsContainerDesc& d)
    : CViewContainer(d.viewRect, d.frame), desc(d), scrollView(makeListScrollView(d)) {
  setBackgroundColor(desc.backgroundColor);
  addView(scrollView);
}

void CZ01ExpandingViewsContainer::addExpandingView(CZ01ExpandingView* view) {
  // A null or already listed view is ignored, so no view is laid out twice.
  if (view == nullptr || std::find(views.begin(), views.end(), view) != views.end()) return;
  views.push_back(view);
  view->setSizeListener(this);
  scrollView->addView(view);
  // The new view keeps its own position; only the scroll height grows to the lowest bottom plus
  // spacing. Bottoms of 80 and 200 with spacing 10 at zoom 1.5 give 215.
  double bottom = 0;
  for (CZ01ExpandingView* v : views) bottom = std::max(bottom, v->getViewSize().bottom);
  setExpandingScrollHeight(scrollView, bottom + desc.verticalSpacing * getZoomFactor());
}

void CZ01ExpandingViewsContainer::removeExpandingView(CZ01ExpandingView* view) {
  auto it = std::find(views.begin(), views.end(), view);
  if (it == views.end()) return;
  views.erase(it);
  // Cleared before removeView, which may release the last reference to the view. The remaining
  // views keep their places until the next layout.
  view->setSizeListener(nullptr);
  scrollView->removeView(view);
}

// Appends without clearing, in the order the views were added; setStates matches its values by
// that same order.
void CZ01ExpandingViewsContainer::getStates(std::vector<int32_t>& states) const {
  for (const CZ01ExpandingView* v : views) states.push_back(v->getState());
}

void CZ01ExpandingViewsContainer::setStates(const std::vector<int32_t>& states) {
  // Surplus states or views are left alone.
  const size_t count = std::min(states.size(), views.size());
  for (size_t i = 0; i < count; ++i) views[i]->setState(states[i]);
}

void CZ01ExpandingViewsContainer::sizeChanged(CZ01ExpandingView*) {
  // Whichever view changed, all are laid out, since those after it may have to move.
  if (desc.columns > 0)
    layoutColumns();
  else
    layoutList();
  invalid();
}

void CZ01ExpandingViewsContainer::layoutList() {
  if (views.empty()) return;
  const double spacing = desc.verticalSpacing * getZoomFactor();
  // The first view stays put and anchors the list. If it ends at 100 and spacing is 10, the second
  // starts at 110; if that is 40 high, the third starts at 160.
  double nextTop = views.front()->getViewSize().bottom + spacing;
  for (size_t i = 1; i < views.size(); ++i) {
    moveExpandingViewTo(views[i], views[i]->getViewSize().left, nextTop);
    nextTop = views[i]->getViewSize().bottom + spacing;
  }
  setExpandingScrollHeight(scrollView, views.back()->getViewSize().bottom + spacing +
                                      scrollView->getViewSize().top);
}

// Fills rows from left to right, but each column stacks on its own: a view sits below the one
// above it in its column, even if a neighbour reaches lower. Needs at least one column, which
// sizeChanged ensures.
void CZ01ExpandingViewsContainer::layoutColumns() {
  const double z = getZoomFactor();
  const size_t columns = size_t(desc.columns);
  std::vector<double> nextTop(columns, 0.0);
  std::vector<double> nextLeft;
  size_t column = 0, row = 0;
  double right = 0, bottom = 0;
  for (CZ01ExpandingView* v : views) {
    // The row number grows by one at a time, so one push is enough.
    if (nextLeft.size() <= row) nextLeft.push_back(0.0);
    const CRect own = v->getViewSize();
    // First-column views keep their own left and first-row views their own top. With two columns,
    // a first view ending at right 100 and bottom 50, and spacings of 10 and 5, the second starts
    // at left 110 and the third at top 55.
    moveExpandingViewTo(v, column == 0 ? own.left : nextLeft[row], row == 0 ? own.top : nextTop[column]);
    const CRect placed = v->getViewSize();
    nextTop[column] = placed.bottom + desc.verticalSpacing * z;
    nextLeft[row] = placed.right + desc.horizontalSpacing * z;
    right = std::max(right, placed.right);
    bottom = std::max(bottom, placed.bottom);
    if (++column == columns) {
      column = 0;
      ++row;
    }
  }
  CRect scrollable = scrollView->getContainerSize();
  // Unlike the list layout, this also sets the content width, to the rightmost edge.
  scrollable.right = scrollable.left + right;
  scrollable.bottom =
      scrollable.top + bottom + desc.verticalSpacing * z + scrollView->getViewSize().top;
  scrollView->setContainerSize(scrollable);
}

bool CZ01ExpandingViewsContainer::isTypeOf(const char* name) const {
  return namesExpandingClass(name, "CZ01ExpandingViewsContainer") || CViewContainer::isTypeOf(name);
}

// ---- Row container ----

CZ01ExpandingViewsContainer01::CZ01ExpandingViewsContainer01(const ExpandingViewsContainerDesc& d)
    : CViewContainer(d.viewRect, d.frame), desc(d), scrollView(makeListScrollView(d)) {
  setBackgroundColor(desc.backgroundColor);
  addView(scrollView);
}

// Answers the view's index, and adds a view already listed no second time. Removing a view shifts
// the indexes after it down by one.
int32_t CZ01ExpandingViewsContainer01::addListedView(CView* view) {
  auto it = std::find(views.begin(), views.end(), view);
  if (it != views.end()) return int32_t(it - views.begin());
  views.push_back(view);
  scrollView->addView(view);
  return int32_t(views.size() - 1);
}

void CZ01ExpandingViewsContainer01::removeListedView(CView* view) {
  auto it = std::find(views.begin(), views.end(), view);
  if (it == views.end()) return;
  views.erase(it);
  scrollView->removeView(view);
}

void CZ01ExpandingViewsContainer01::layoutRows() {
  constexpr size_t perRow = 3;
  constexpr double gap = 20.0, rowGap = 10.0;
  if (!views.empty()) {
    double top = views.front()->getViewSize().top, rowHeight = 0, previousRight = 0, bottom = 0;
    for (size_t i = 0; i < views.size(); ++i) {
      CView* v = views[i];
      // The fourth view, index 3, starts the second row. Index 0 is excluded because the top
      // already holds the first view's own position.
      if (i % perRow == 0 && i > 0) {
        top += rowHeight;
        rowHeight = 0;
      }
      // A row's first view keeps its left; the others follow their neighbour, so a right edge at
      // 100 puts the next view at 120.
      const double left = i % perRow == 0 ? v->getViewSize().left : previousRight + gap;
      moveExpandingViewTo(v, left, top);
      const CRect placed = v->getViewSize();
      previousRight = placed.right;
      if (placed.getHeight() > rowHeight) rowHeight = placed.getHeight() + rowGap;
      bottom = std::max(bottom, placed.bottom);
    }
    setExpandingScrollHeight(scrollView, bottom + rowGap + scrollView->getViewSize().top);
  }
  invalid();
}

bool CZ01ExpandingViewsContainer01::isTypeOf(const char* name) const {
  return namesExpandingClass(name, "CZ01ExpandingViewsContainer01") || CViewContainer::isTypeOf(name);
}

}  // namespace VSTGUI
