/*
 * Shows one pane at a time beside a strip of buttons, with the tabs kept as a doubly linked list
 * of records. Only the current pane is a child of the container; hidden panes are reachable
 * through their records alone, so zooming and resizing must treat them separately. A click arrives
 * in valueChanged, becomes an index through the button's tag, and selectTab passes the matching
 * record to setCurrentChild, which swaps the panes.
 */
#include "toolkit/tab_view.h"

#include <cstring>

namespace VSTGUI {

CTabView::CTabView(const CRect& rect, CFrame* f, const CRect& tabs, CBitmap* bg, int32_t position)
    : CViewContainer(rect, f, bg), tabPosition(position), tabSize(tabs), unzoomedTabSize(tabs) {}

CTabView::~CTabView() {
  frame = nullptr;
  parentView = nullptr;
  // The current pane leaves the container first, so that it is given up through its record and not
  // along with the container's children.
  setCurrentChild(nullptr);
  removeAllTabs();
}

bool CTabView::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CTabView") == 0) || CViewContainer::isTypeOf(name);
}

CViewContainer* CTabView::getTabStrip() const {
  CView* firstChild = getView(0);
  // A pane can itself be a CViewContainer, so the current one is ruled out before child 0 is taken
  // for the strip.
  if (firstChild && firstChild->isTypeOf("CViewContainer") && firstChild != getCurrentPane())
    return static_cast<CViewContainer*>(firstChild);
  return nullptr;
}

bool CTabView::addTab(CView* pane, CControl* button) {
  // removeAllTabs relies on this check: a record with a null pane could not be removed, and its
  // loop would not end.
  if (!pane || !button) return false;
  CViewContainer* strip = getTabStrip();
  const double w = size.getWidth(), h = size.getHeight();
  const double tw = tabWidth(), th = tabHeight();
  if (!strip) {
    CRect r;
    switch (tabPosition) {
      case kPositionLeft:
        r = CRect(0, 0, tw, h);
        break;
      case kPositionRight:
        r = CRect(w - tw, 0, w, h);
        break;
      case kPositionTop:
        r = CRect(0, 0, w, th);
        break;
      default:
        r = CRect(0, h - th, w, h);
        break;
    }
    strip = new CViewContainer(r, frame, nullptr);
    strip->setTransparency(true);
    strip->setAutosizeFlags(tabPosition <= kPositionRight ? 47 : 31);
    // The strip goes first, below the pane.
    if (getNbViews() > 0)
      CViewContainer::addView(strip, getView(0));
    else
      CViewContainer::addView(strip);
  }
  const double n = numberOfTabs;
  CRect r;
  // With tabSize (0, 0, 80, 40) a tab is 80 wide and 20 high, so the third one (n = 2) spans 160
  // to 240 across a top strip, or 40 to 60 down a left one.
  if (tabPosition <= kPositionRight)
    r = CRect(tabSize.left, tabSize.top + n * th, tw, (n + 1) * th);
  else
    r = CRect(tabSize.left + n * tw, tabSize.top, (n + 1) * tw, th);
  button->setViewSize(r, false);
  button->setMouseableArea(r);
  button->setListener(this);
  button->setTag(kTabTagBase + numberOfTabs);
  button->setTransparency(true);
  strip->addView(button);

  auto* record = new CTabChildView(pane, button);
  record->previous = last;
  if (last)
    last->next = record;
  else
    first = record;
  last = record;
  if (!current) {
    setCurrentChild(record);
    // The count is raised only afterwards, so here it is still the new tab's index.
    currentTab = numberOfTabs;
  }
  ++numberOfTabs;
  return true;
}

void CTabView::setCurrentChild(CTabChildView* child) {
  if (child && child == current) {
    child->button->setValue(1.0);
    child->button->invalid();
    return;
  }
  if (current) {
    current->button->setValue(0.0);
    current->button->invalid();
    // The record keeps its reference to the pane taken out, so the pane can be shown again later.
    CViewContainer::removeView(current->view, false, true);
  }
  current = child;
  if (child) {
    CViewContainer::addView(child->view);
    child->button->setValue(1.0);
    child->button->invalid();
    child->view->invalid();
  } else {
    invalid();
  }
}

bool CTabView::selectTab(int32_t index) {
  // As unsigned, a negative index becomes huge and is refused here; an index equal to the count
  // passes and ends as false after the loop.
  if (uint32_t(index) > uint32_t(numberOfTabs)) return false;
  int32_t i = 0;
  for (CTabChildView* record = first; record; record = record->next, ++i) {
    if (i == index) {
      setCurrentChild(record);
      currentTab = index;
      return true;
    }
  }
  return false;
}

bool CTabView::removeTab(CView* pane) {
  CTabChildView* record = first;
  while (record && record->view != pane) record = record->next;
  if (!record || !pane) return false;
  if (record == current) {
    // The tab before is preferred, then the one after. The switch happens before the record is
    // released, so the pane is out of the container by then.
    CTabChildView* replacement = record->previous ? record->previous : record->next;
    setCurrentChild(replacement);
    if (!replacement) currentTab = -1;
  }
  if (record->previous)
    record->previous->next = record->next;
  else
    first = record->next;
  if (record->next)
    record->next->previous = record->previous;
  else
    last = record->previous;
  if (CViewContainer* strip = getTabStrip()) strip->removeView(record->button, true, true);
  record->forget();
  --numberOfTabs;
  return true;
}

bool CTabView::removeAllTabs() {
  // With no current tab, removeTab does not put up a replacement each time, and it does not reset
  // currentTab either, which is why that is done below.
  setCurrentChild(nullptr);
  while (last) removeTab(last->view);
  currentTab = -1;
  numberOfTabs = 0;
  return true;
}

bool CTabView::getTabViewSize(CRect& rect) const {
  rect = CRect(0, 0, size.getWidth(), size.getHeight());
  switch (tabPosition) {
    case kPositionLeft:
      rect.left += tabWidth();
      break;
    case kPositionRight:
      rect.right -= tabWidth();
      break;
    case kPositionTop:
      rect.top += tabHeight();
      break;
    default:
      rect.bottom -= tabHeight();
      break;
  }
  return true;
}

void CTabView::alignTabs(int32_t newAlignment) {
  alignment = newAlignment;
  const bool horizontal = tabPosition >= kPositionTop;
  const double tw = tabWidth(), th = tabHeight();
  const double stripLength = horizontal ? size.getWidth() : size.getHeight();
  // For a top strip 400 wide with three tabs of 80, 160 is free: centring shifts the row by 80,
  // right alignment by 160, left by 0. On a vertical strip, right alignment means the bottom end.
  const double freeSpace = stripLength - numberOfTabs * (horizontal ? tw : th);
  const double shift = alignment == kAlignCenter  ? freeSpace / 2
                       : alignment == kAlignRight ? freeSpace
                                                  : 0;
  CRect r(tabSize.left, tabSize.top, tw, th);
  if (horizontal)
    r.offset(shift, 0);
  else
    r.offset(0, shift);
  for (CTabChildView* record = first; record; record = record->next) {
    record->button->setViewSize(r, true);
    record->button->setMouseableArea(r);
    if (horizontal)
      r.offset(tw, 0);
    else
      r.offset(0, th);
  }
  setDirty(true);
  invalid();
}

void CTabView::setZoom(double factor) {
  CViewContainer::setZoom(factor);
  for (CTabChildView* record = first; record; record = record->next)
    if (record != current) record->view->setZoom(factor);
  // Scaling starts from the unzoomed copy so that factors do not build up: a width of 80 zoomed by
  // 1.5 and then by 2 ends at 160, not 240.
  tabSize = unzoomedTabSize;
  tabSize.scale(factor);
  alignTabs(alignment);
}

void CTabView::autosizeHiddenPane(CView* pane, double dw, double dh, double n) {
  const int32_t f = pane->getAutosizeFlags();
  CRect r = pane->getViewSize();
  const CRect before = r;
  if (autosizeFlags & kAutosizeColumn) {
    r.offset(dw / n, 0);
    r.right += dw / n;
  } else if (dw != 0 && (f & kAutosizeRight)) {
    // With only the right flag both edges move, so the pane shifts and keeps its width; with the
    // left flag as well it stretches.
    r.right += dw;
    if (!(f & kAutosizeLeft)) r.left += dw;
  }
  if (autosizeFlags & kAutosizeRow) {
    r.offset(0, dh / n);
    r.bottom += dh / n;
  } else if (dh != 0 && (f & kAutosizeBottom)) {
    r.bottom += dh;
    if (!(f & kAutosizeTop)) r.top += dh;
  }
  if (r != before) {
    pane->setViewSize(r, true);
    pane->setMouseableArea(r);
  }
}

void CTabView::setViewSize(const CRect& rect, bool invalidate) {
  if (rect == size) return;
  // The differences must be taken before the base call below replaces the size.
  const double dw = rect.getWidth() - size.getWidth();
  const double dh = rect.getHeight() - size.getHeight();
  // Kept at 1 or more because autosizeHiddenPane divides by it.
  const double n = getNbViews() > 0 ? getNbViews() : 1;
  for (CTabChildView* record = first; record; record = record->next)
    if (record != current) autosizeHiddenPane(record->view, dw, dh, n);
  CViewContainer::setViewSize(rect, invalidate);
}

void CTabView::valueChanged(CControl* control) {
  if (!control) return;
  if (control->isTypeOf("CTabButton") || control->isTypeOf("CZ01OnOffButton"))
    selectTab(int32_t(control->getTag() - kTabTagBase));
}

}  // namespace VSTGUI
