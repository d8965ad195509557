/*
 * Keeps a set of scroll views, two buttons, a name display and a naming field in step with one
 * page number. Button, menu and field changes arrive in valueChanged, which moves the page,
 * scrolls the views, updates buttons and name, and then tells the outside listener. setPage does
 * the same for a menu pick or a direct caller. Naming takes another path: a double-click on the
 * dot puts a text field into the frame, and its loss of focus returns through notify, which stores
 * the name. Paging needs addScrollView first, because lastPage is 0 until then.
 */
#include "controls/cz01_scroll_view_page_controller.h"

#include <algorithm>
#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/kick_button.h"
#include "toolkit/num_edit.h"
#include "toolkit/option_menu2.h"
#include "toolkit/scroll_view.h"
#include "toolkit/text_edit.h"
#include "toolkit/text_label.h"

namespace VSTGUI {

namespace {

constexpr int32_t kPageLabelStyle = 16384;
constexpr int32_t kPageMenuStyleChecked = 17921;
constexpr int32_t kPageMenuStyle = 16896;
// These follow kPreviousTag (10) and kNextTag (11), so the four controls differ for the outside
// listener. valueChanged itself recognises the menu and the field by pointer, not by tag.
constexpr int64_t kPageMenuTag = 12;
constexpr int64_t kPageFieldTag = 13;

// An image's size at its scale.
CPoint pageImageSize(const CBitmap* bitmap) {
  if (!bitmap) return CPoint();
  // A 40 x 20 bitmap at scale 2 takes up 20 x 10. A scale of zero or less counts as 1, which
  // avoids a division by zero.
  const double s = bitmap->scale > 0 ? bitmap->scale : 1;
  return CPoint(bitmap->width / s, bitmap->height / s);
}

void stylePageText(CParamDisplay* display, const PageControllerDesc& desc) {
  if (desc.displayFont) display->setFont(desc.displayFont);
  display->setFontColor(desc.displayTextColor);
  display->setBackColor(desc.backgroundColor);
  display->setHoriAlign(1);
}

}  // namespace

CZ01ScrollViewPageController::CZ01ScrollViewPageController(const PageControllerDesc& d,
                                                           CControlListener* outside)
    : CViewContainer(d.rect, d.frame), desc(d), outsideListener(outside), pageNames(d.pageNames) {
  setBackgroundColor(desc.backgroundColor);
  setInactiveBackgroundColor(desc.inactiveBackgroundColor);
  const double w = desc.rect.getWidth(), h = desc.rect.getHeight();

  // Builds a button exactly as large as its face image and centres it vertically: in a height of
  // 30, a face 20 high starts at 5. This object is the listener, so clicks arrive in valueChanged.
  auto makeButton = [&](int64_t buttonTag, CBitmap* face, CBitmap* second, CBitmap* hover,
                        double left) {
    const CPoint s = pageImageSize(face);
    const double top = (h - s.y) / 2;
    auto* button = new CKickButton(CRect(left, top, left + s.x, top + s.y), this, buttonTag, face);
    button->setStayPressedOutside(true);
    if (second) button->setSecondBitmap(second);
    if (hover) button->setHoverImage(hover);
    addView(button);
    return button;
  };
  if (desc.mode == 0) {
    previousButton = makeButton(kPreviousTag, desc.previousImage, desc.previousSecondImage,
                                desc.previousHoverImage, 0);
    nextButton = makeButton(kNextTag, desc.nextImage, desc.nextSecondImage, desc.nextHoverImage,
                            w - pageImageSize(desc.nextImage).x);
  } else if (desc.mode == 1) {
    // The single wrapping button takes the previous images and sits at the left edge, yet carries
    // kNextTag, so valueChanged treats it as a step forward.
    nextButton = makeButton(kNextTag, desc.previousImage, desc.previousSecondImage,
                            desc.previousHoverImage, 0);
  }

  if (desc.showDisplay && desc.mode == 0) {
    // Needs the buttons to exist already, since their widths bound the display. With a width of
    // 200 and buttons 20 wide it spans 25 to 175, or 25 to 170 when the dot needs its place.
    const CRect r(previousWidth() + 5, 0, w - nextWidth() - (desc.showNamingDot ? 10 : 5), h);
    if (desc.displayKind == 1) {
      displayLabel = new CTextLabel(r, "", nullptr, kPageLabelStyle);
      stylePageText(displayLabel, desc);
      addView(displayLabel);
    } else if (desc.displayKind == 2) {
      const int32_t style = desc.menuChecksCurrent == 1 ? kPageMenuStyleChecked : kPageMenuStyle;
      displayMenu = new COptionMenu2(r, this, kPageMenuTag, nullptr, nullptr, style);
      if (desc.menuHoverLightness != 0) {
        displayMenu->setReservedValue(desc.menuHoverLightness);
        displayMenu->setHoverEnabled(true);
      }
      stylePageText(displayMenu, desc);
      if (desc.menuChecksCurrent) displayMenu->setCheckCurrent(true);
      for (size_t i = 0; i < pageNames.size(); ++i) {
        displayMenu->addEntry(pageNames[i].c_str());
        // Maps value i to entry i, so that showPage can select an entry by passing the page number
        // as the menu's value.
        displayMenu->addValueMapping(double(i), int32_t(i));
      }
      addView(displayMenu);
    } else if (desc.displayKind == 3) {
      displayField = new CTextEdit(r, this, kPageFieldTag,
                                   pageNames.empty() ? "" : pageNames.front().c_str(), nullptr,
                                   kPageLabelStyle);
      stylePageText(displayField, desc);
      addView(displayField);
    }
  }
  if (desc.showNamingDot) {
    // Relative to the container's top-left. With a width of 200 and a next button 20 wide, the dot
    // covers 170 to 175, starting where the display ends and leaving 5 before the button.
    unzoomedDotRect = CRect(w - nextWidth() - 10, (h - 5) * 0.5, 0, 0);
    unzoomedDotRect.right = unzoomedDotRect.left + 5;
    unzoomedDotRect.bottom = unzoomedDotRect.top + 5;
    dotRect = unzoomedDotRect;
  }
  showPage();
}

// The observer is called while the members are still intact and must itself still exist at that
// point. The naming field belongs to the frame, not to this container, so it has to be closed
// here; otherwise it would outlive its focus target.
CZ01ScrollViewPageController::~CZ01ScrollViewPageController() {
  if (destroyObserver) destroyObserver->pageControllerDestroyed(this);
  closeNamingField();
}

bool CZ01ScrollViewPageController::isTypeOf(const char* name) const {
  return (name && strcmp(name, "CZ01ScrollViewPageController") == 0) ||
         CViewContainer::isTypeOf(name);
}

double CZ01ScrollViewPageController::previousWidth() const {
  return previousButton ? previousButton->getViewSize().getWidth() : 0;
}

// The space taken at the right edge. In mode 1 the next button stands on the left, so the answer
// is 0.
double CZ01ScrollViewPageController::nextWidth() const {
  return desc.mode == 0 && nextButton ? nextButton->getViewSize().getWidth() : 0;
}

bool CZ01ScrollViewPageController::canName() const {
  return displayField != nullptr || desc.showNamingDot;
}

// Searches the known names given at construction, not pageNames, so naming a page does not change
// the answer.
bool CZ01ScrollViewPageController::hasPageName(const std::string& name) const {
  return std::find(desc.knownNames.begin(), desc.knownNames.end(), name) != desc.knownNames.end();
}

// The view added last decides lastPage for the whole set, so the views should have equal page
// counts.
void CZ01ScrollViewPageController::addScrollView(CScrollView* view) {
  if (!view) return;
  views.push_back(view);
  page = 0;
  const double viewWidth = view->getViewSize().getWidth();
  const double pages = viewWidth > 0 ? view->getContainerSize().getWidth() / viewWidth : 0;
  // Only whole pages count: a container 650 wide in a view 200 wide gives 3.25, hence 3 pages and
  // a lastPage of 2. The test for at least 1 keeps the subtraction from wrapping below zero.
  lastPage = pages >= 1 ? uint64_t(pages) - 1 : 0;
  if (previousButton) previousButton->setActive(false);
  if (nextButton && desc.mode == 0) nextButton->setActive(lastPage > 0);
}

void CZ01ScrollViewPageController::scrollTo(CScrollView* view, uint64_t p) const {
  const double w = view->getViewSize().getWidth(), h = view->getViewSize().getHeight();
  // The right edge stops one short of the next page: for a width of 200, page 1 asks for 200 to
  // 399.
  view->makeRectVisible(CRect(w * double(p), 0, w * double(p + 1) - 1, h));
  // One page has nowhere to scroll to.
  view->setHorizontalScrollPosition(lastPage > 0 ? float(p) / float(lastPage) : 0.0f);
}

void CZ01ScrollViewPageController::scrollAll() {
  for (CScrollView* view : views) scrollTo(view, page);
}

// A page without a name shows as empty text. The constructor creates at most one of the three
// displays, so the order of the tests does not matter.
void CZ01ScrollViewPageController::showPage() {
  const std::string name = page < pageNames.size() ? pageNames[size_t(page)] : std::string();
  if (displayLabel) {
    displayLabel->setText(name.c_str());
    displayLabel->invalid();
  } else if (displayMenu) {
    displayMenu->setValue(double(page));
    displayMenu->invalid();
  } else if (displayField) {
    displayField->setText(name.c_str());
    displayField->invalid();
  }
}

void CZ01ScrollViewPageController::enableButtons() {
  if (previousButton) previousButton->setActive(page > 0);
  if (nextButton && desc.mode == 0) nextButton->setActive(page < lastPage);
}

void CZ01ScrollViewPageController::setPage(uint64_t index) {
  if (index < page) {
    page = index;
    if (index <= lastPage) scrollAll();
    if (previousButton && page == 0) previousButton->setActive(false);
    if (nextButton && desc.mode == 0) nextButton->setActive(true);
  } else if (index > page) {
    // An index past the end lands on the last page: with a lastPage of 4, asking for 9 gives 4.
    page = std::min(index, lastPage);
    scrollAll();
    if (nextButton && desc.mode == 0 && page == lastPage) nextButton->setActive(false);
    if (previousButton) previousButton->setActive(true);
  } else {
    enableButtons();
  }
  showPage();
}

void CZ01ScrollViewPageController::valueChanged(CControl* control) {
  if (!control) return;
  const int64_t t = control->getTag();
  if (control == displayMenu) {
    // A negative index would turn into a huge page number when converted to unsigned and end up on
    // the last page; the clamp makes it page 0.
    setPage(uint64_t(std::max(0, displayMenu->getCurrentIndex())));
  } else if (control == displayField) {
    if (page < pageNames.size()) pageNames[size_t(page)] = displayField->getText();
  } else if (control->getValue() != 0 && !views.empty() && lastPage > 0) {
    // Unlike setPage, a click moves by one page and does nothing at the end.
    if (t == kPreviousTag && page > 0) {
      --page;
      scrollAll();
      if (page == 0 && previousButton) {
        previousButton->setHighlighted(false);
        previousButton->setActive(false);
      }
      if (nextButton) nextButton->setActive(true);
      showPage();
    } else if (t == kNextTag && desc.mode == 0 && page < lastPage) {
      ++page;
      scrollAll();
      if (page == lastPage && nextButton) {
        nextButton->setHighlighted(false);
        nextButton->setActive(false);
      }
      if (previousButton) previousButton->setActive(true);
      showPage();
    } else if (t == kNextTag && desc.mode == 1) {
      // With a lastPage of 2, repeated clicks show pages 1, 2, 0 and 1 again.
      page = page >= lastPage ? 0 : page + 1;
      scrollAll();
      if (nextButton) nextButton->setHighlighted(false);
      showPage();
    }
  }
  // Reached for every control that is not null, even when no page was turned. It comes last, so
  // the listener already sees the new page or name.
  if (outsideListener) outsideListener->valueChanged(control);
}

void CZ01ScrollViewPageController::namePage(const std::string& name) {
  // Leaving the naming field empty keeps the old name.
  if (name.empty()) return;
  // Pads the pages in between with empty names: naming page 3 when only two names exist makes the
  // list four long, with page 2 unnamed.
  if (pageNames.size() <= page) pageNames.resize(size_t(page) + 1);
  pageNames[size_t(page)] = name;
  if (displayMenu) {
    if (CMenuItem* entry = displayMenu->getEntry(int32_t(page))) entry->setTitle(name.c_str());
    displayMenu->invalid();
  } else {
    showPage();
  }
}

void CZ01ScrollViewPageController::setPageNames(const std::vector<std::string>& names) {
  pageNames = names;
  if (displayMenu) {
    // The entries are rebuilt with the same value-to-index mapping as in the constructor, which
    // showPage relies on.
    displayMenu->removeAllEntries();
    displayMenu->clear();
    for (size_t i = 0; i < pageNames.size(); ++i) {
      displayMenu->addEntry(pageNames[i].c_str());
      displayMenu->addValueMapping(double(i), int32_t(i));
    }
  }
  showPage();
}

CMouseEventResult CZ01ScrollViewPageController::onMouseDown(CPoint& where,
                                                            const int32_t& buttons) {
  if (desc.showNamingDot && (buttons & kDoubleClick) && frame) {
    // dotRect is relative to the container, so the container's origin is taken off before the hit
    // test.
    const CPoint local(where.x - size.left, where.y - size.top);
    if (dotRect.pointInsideInclusive(local)) {
      // Closes a field still open from an earlier double-click, so that namingField refers to the
      // only one.
      closeNamingField();
      const double zoomFactor = getZoomFactor();
      const double left = previousWidth() + 5 * zoomFactor;
      CRect r(left, 0, left + size.getWidth() - nextWidth() - 15 * zoomFactor, size.getHeight());
      CPoint origin(size.left, size.top);
      // The field becomes a child of the frame, so its rectangle has to be in frame coordinates.
      localToFrame(origin);
      r.offset(origin.x, origin.y);
      const std::string name = page < pageNames.size() ? pageNames[size_t(page)] : std::string();
      namingField = new CTextEdit(r, nullptr, 0, name.c_str(), nullptr, kPageLabelStyle);
      stylePageText(namingField, desc);
      // The attribute receives the bytes of the pointer itself, which takes a variable, since the
      // address of this cannot be taken.
      CZ01ScrollViewPageController* self = this;
      namingField->setAttribute(kNumEditOwnerAttribute, int32_t(sizeof self), &self);
      // The field has no listener, so this notification is the way its text gets back here.
      namingField->setFocusNotifyTarget(this);
      frame->addView(namingField);
      namingField->takeFocus();
      frame->setFocusView(namingField);
      return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
  }
  return CViewContainer::onMouseDown(where, buttons);
}

void CZ01ScrollViewPageController::closeNamingField() {
  if (!namingField) return;
  CTextEdit* field = namingField;
  // Cleared, along with the notify target, before the focus is taken away. Otherwise the focus
  // change could call notify, which would close the same field a second time.
  namingField = nullptr;
  field->setFocusNotifyTarget(nullptr);
  CFrame* f = field->getFrame();
  if (f && f->getFocusView() == field) f->setFocusView(nullptr);
  // The frame holds the only reference once the field is added.
  if (f && f->isChild(field))
    f->removeView(field, true);
  else
    field->forget();
}

CMessageResult CZ01ScrollViewPageController::notify(CBaseObject* sender, const char* message) {
  if (message == kMsgLooseFocus && namingField && sender == namingField) {
    // The text must be copied before closing, which can destroy the field.
    const std::string text = namingField->getText();
    closeNamingField();
    namePage(text);
    return kMessageNotified;
  }
  return CViewContainer::notify(sender, message);
}

void CZ01ScrollViewPageController::drawRect(CDrawContext* context, const CRect& updateRect) {
  CViewContainer::drawRect(context, updateRect);
  if (!desc.showNamingDot) return;
  // Drawn after the container's own content, so the dot lies on top of it.
  CRect dot = dotRect;
  dot.offset(size.left, size.top);
  context->setFillColor(desc.dotColor);
  context->setFrameColor(desc.dotColor);
  context->drawEllipse(dot, kDrawFilledAndStroked);
}

void CZ01ScrollViewPageController::setZoom(double factor) {
  CViewContainer::setZoom(factor);
  // Scales from the unzoomed rectangle, so factors do not pile up: 1.5 followed by 2 gives twice
  // the size, not three times.
  dotRect = unzoomedDotRect;
  dotRect.scale(factor);
}

}  // namespace VSTGUI
