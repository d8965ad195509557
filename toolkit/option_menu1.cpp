/*
 * Presents a tree of menus as one control that shows the chosen title, with optional previous and
 * next buttons. COptionMenu1 holds entries and runs the popup but draws nothing;
 * COptionMenu1Wrapper draws, takes the mouse and keys, and keeps the selection for the whole tree.
 * On a click the wrapper registers itself in currentMenuWrapper and calls the root's takeFocus,
 * and the chosen menu reports back through setCurrent to selectEntry. Steps and path lookups call
 * selectEntry directly. That method is the one place where index, menu, tag, title and path change
 * together.
 */
#include "toolkit/option_menu1.h"

#include <algorithm>
#include <cstring>

#include "runtime/strings.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/kick_button.h"

namespace VSTGUI {

// The wrapper whose popup is running, or null. A menu opened without a wrapper finds null here and
// only updates itself.
COptionMenu1Wrapper* currentMenuWrapper = nullptr;

// ---- CMenuItem1 ----

CMenuItem1::CMenuItem1(const char* t, int32_t tagValue, int32_t f) : flags(f), tag(tagValue) {
  setTitle(t);
}

CMenuItem1::~CMenuItem1() {
  setSubmenu(nullptr);
  setIcon(nullptr);
}

void CMenuItem1::setFlag(int32_t& bits, int32_t bit, bool state) {
  if (state)
    bits |= bit;
  else
    bits &= ~bit;
}

void CMenuItem1::setTitle(const char* t) {
  if (!t) {
    title.reset();
    return;
  }
  const std::string text = t;
  if (text.find('&') == std::string::npos) {
    title = text;
    return;
  }
  // Each '&' is doubled, "R&B" becoming "R&&B", because native menus may read a single one as a
  // shortcut marker. The doubled form is what getTitle returns and what getIndexOfTitle compares
  // with.
  std::vector<std::string> parts;
  korvane::splitString(text, "&", parts);
  std::string joined;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) joined += "&&";
    joined += parts[i];
  }
  title = joined;
}

void CMenuItem1::setSubmenu(COptionMenu1* menu) {
  // Setting the same menu again leaves the reference counts alone. Otherwise the new one is
  // retained before the old one is released.
  if (menu == submenu) return;
  if (menu) menu->remember();
  if (submenu) submenu->forget();
  submenu = menu;
}

void CMenuItem1::setKey(const char* k, int32_t modifiers) {
  if (k)
    key = k;
  else
    key.reset();
  keyModifiers = modifiers;
}

void CMenuItem1::setEnabled(bool state) { setFlag(flags, kDisabled, !state); }
void CMenuItem1::setChecked(bool state) { setFlag(flags, kChecked, state); }
void CMenuItem1::setIsTitle(bool state) { setFlag(flags, kTitle, state); }
void CMenuItem1::setIsSeparator(bool state) { setFlag(flags, kSeparator, state); }

void CMenuItem1::setIcon(CBitmap* bitmap) {
  if (bitmap == icon) return;
  if (bitmap) bitmap->remember();
  if (icon) icon->forget();
  icon = bitmap;
}

// ---- COptionMenu1 ----

COptionMenu1::COptionMenu1(const CRect& rect, CControlListener* l, int64_t t, CBitmap* bg,
                           CBitmap* clickBg, int32_t s)
    : CControl(rect, l, t, bg), clickBackground(clickBg), style(s) {
  if (clickBackground) clickBackground->remember();
}

COptionMenu1::~COptionMenu1() {
  removeAllEntries();
  if (clickBackground) clickBackground->forget();
}

bool COptionMenu1::isTypeOf(const char* n) const {
  return (n && strcmp(n, "COptionMenu1") == 0) || CControl::isTypeOf(n);
}

void COptionMenu1::draw(CDrawContext* context) {
  (void)context;
  // Nothing is painted here, as the wrapper shows the chosen title; only the dirty mark is
  // cleared.
  setDirty(false);
}

CMouseEventResult COptionMenu1::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  lastButtons = buttons;
  if (!(buttons & (kLButton | kRButton | kDoubleClick))) return kMouseEventNotHandled;
  // A copy is converted, so the caller's point is unchanged. takeFocus adds just the window's
  // origin and therefore needs frame coordinates.
  CPoint at = where;
  localToFrame(at);
  popupPosition = at;
  takeFocus();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Numbers the tree depth first, a whole block per menu. If the root has four entries, they take 0
// to 3; its first submenu with two takes 4 and 5, and a menu nested in that one comes next, before
// the root's second submenu. findCommand must keep the same order.
void COptionMenu1::buildNativeMenu(PopupMenuModel& model, int32_t& counter) const {
  model.items.clear();
  const int32_t n = int32_t(entries.size());
  const int32_t base = counter;
  counter += n;
  const bool columns = n < kMenu1ColumnLimit && itemsPerColumn > 0;
  for (int32_t i = 0; i < n; ++i) {
    const CMenuItem1* entry = entries[size_t(i)];
    PopupMenuItem item;
    item.command = base + i;
    item.title = entry->getTitle() ? entry->getTitle() : "";
    // With itemsPerColumn at 20, entries 20 and 40 start columns. This is set before the kinds are
    // told apart, so a separator or submenu entry can start one too.
    item.columnBreak = columns && i > 0 && i % itemsPerColumn == 0;
    if (entry->isSeparator()) {
      item.separator = true;
    } else if (COptionMenu1* sub = entry->getSubmenu()) {
      item.command = -1;
      item.submenu = std::make_unique<PopupMenuModel>();
      sub->buildNativeMenu(*item.submenu, counter);
    } else {
      item.grayed = !entry->isEnabled();
      item.disabled = entry->isTitle();
      // With kMenu1CheckStyle each checked entry shows its mark; with only
      // kMenu1ShowCurrentChecked the entry must also be the current one. With neither style no
      // mark appears, whatever the flags say.
      item.checked = entry->isChecked() &&
                     ((style & kMenu1CheckStyle) ||
                      (i == currentIndex && (style & kMenu1ShowCurrentChecked)));
    }
    model.items.push_back(std::move(item));
  }
}

// The shared counter carries on from one subtree to the next even when nothing matched there. In
// the example at buildNativeMenu, command 5 misses the root's 0 to 3 and matches the block
// starting at 4, giving index 1. Null means that no menu holds the command.
COptionMenu1* COptionMenu1::findCommand(int32_t command, int32_t& counter, int32_t& index) {
  const int32_t base = counter;
  const int32_t n = int32_t(entries.size());
  counter += n;
  if (command >= base && command < base + n) {
    index = command - base;
    return this;
  }
  for (CMenuItem1* entry : entries)
    if (COptionMenu1* sub = entry->getSubmenu())
      if (COptionMenu1* found = sub->findCommand(command, counter, index)) return found;
  return nullptr;
}

COptionMenu1* COptionMenu1::findCommand(int32_t command, int32_t& index) {
  int32_t counter = 0;
  return findCommand(command, counter, index);
}

void COptionMenu1::takeFocus() {
  // Cleared before the window test, so a call that cannot open a popup, or one the user dismisses,
  // leaves no earlier result behind.
  lastCommand = -1;
  lastChosenMenu = nullptr;
  IPlatformWindow* window = frame ? frame->getPlatformWindow() : nullptr;
  if (!window) return;
  const double s = frame->getPixelScale();
  const CPoint origin = frame->getWindowScreenOrigin();
  PopupMenuModel model;
  int32_t counter = 0;
  buildNativeMenu(model, counter);
  popupOpen = true;
  // The popup position is scaled to pixels and the origin is added as it is: origin 50, position
  // 40 and scale 1.5 give 110.
  const int32_t command =
      window->popupMenu(model, int32_t(origin.x + popupPosition.x * s),
                        int32_t(origin.y + popupPosition.y * s), (lastButtons & kRButton) != 0);
  popupOpen = false;
  if (command < 0) return;
  int32_t index = -1;
  COptionMenu1* menu = findCommand(command, index);
  if (!menu) return;
  // Both results are stored before setCurrent and the listener run, so either may read them.
  lastCommand = command;
  lastChosenMenu = menu;
  // The wrapper hears of the choice first, through setCurrent; the menu's own listener follows.
  menu->setCurrent(index);
  if (listener) listener->valueChanged(menu);
}

void COptionMenu1::looseFocus() { popupOpen = false; }

void COptionMenu1::setValue(double x) {
  const int32_t i = int32_t(x);
  // A value outside the list leaves the current entry as it was, though the control still stores
  // the number.
  if (i >= 0 && i < int32_t(entries.size())) currentIndex = i;
  CControl::setValue(x);
}

void COptionMenu1::setCurrent(double x) {
  const int32_t i = int32_t(x);
  if (i < 0 || i >= int32_t(entries.size())) return;
  currentIndex = i;
  value = x;
  // Only this setter reports to the wrapper. selectEntry answers with setCurrentIndex, which does
  // not, and so the two cannot call each other without end.
  if (currentMenuWrapper) currentMenuWrapper->selectEntry(i, this);
}

CMenuItem1* COptionMenu1::insertEntry(CMenuItem1* entry, int32_t position) {
  if (!entry) return nullptr;
  if (position < 0 || size_t(position) >= entries.size())
    entries.push_back(entry);
  else
    entries.insert(entries.begin() + position, entry);
  // The submenu must be on its entry before the entry is inserted, because the parent link is made
  // here. selectEntry climbs these links to build the path.
  if (COptionMenu1* sub = entry->getSubmenu()) sub->parentMenu = this;
  return entry;
}

CMenuItem1* COptionMenu1::addEntry(const char* t, int32_t entryTag, int32_t flags) {
  return insertEntry(new CMenuItem1(t, entryTag, flags), entryTag);
}

CMenuItem1* COptionMenu1::addSubmenu(COptionMenu1* menu, const char* t) {
  if (!menu) return nullptr;
  auto* entry = new CMenuItem1(t);
  entry->setSubmenu(menu);
  // The name becomes the submenu's part of a path text. An existing name is kept, and the plain
  // title is used, without doubled ampersands.
  if (menu->name.empty() && t) menu->name = t;
  return insertEntry(entry, -1);
}

CMenuItem1* COptionMenu1::addSeparator() {
  return insertEntry(new CMenuItem1("", -1, CMenuItem1::kSeparator), -1);
}

CMenuItem1* COptionMenu1::getEntry(int32_t index) const {
  // A negative index gives null, while one past the end gives the last entry.
  if (entries.empty() || index < 0) return nullptr;
  return entries[std::min(size_t(index), entries.size() - 1)];
}

CMenuItem1* COptionMenu1::getCurrent() const {
  return currentIndex >= 0 ? getEntry(currentIndex) : nullptr;
}

int32_t COptionMenu1::getCurrentIndex(bool countSeparators) const {
  if (countSeparators || currentIndex < 0) return currentIndex;
  int32_t separators = 0;
  // Counts the separators before the current entry: with A, separator, B and B current, index 2
  // becomes 1.
  for (int32_t i = 0; i < currentIndex && size_t(i) < entries.size(); ++i)
    if (entries[size_t(i)]->isSeparator()) ++separators;
  return currentIndex - separators;
}

// The quiet setter: it checks the range strictly and marks the control dirty, but calls neither
// wrapper nor listener.
bool COptionMenu1::setCurrentIndex(int32_t index) {
  if (index < 0 || index >= int32_t(entries.size())) return false;
  currentIndex = index;
  value = index;
  setDirty(true);
  return true;
}

bool COptionMenu1::removeEntry(int32_t index) {
  if (index < 0 || index >= int32_t(entries.size())) return false;
  CMenuItem1* entry = entries[size_t(index)];
  entries.erase(entries.begin() + index);
  // The submenu may outlive this entry through other references, so its parent link is cleared,
  // unless another menu has become its parent since.
  if (COptionMenu1* sub = entry->getSubmenu())
    if (sub->parentMenu == this) sub->parentMenu = nullptr;
  // Released only after the unlinking, because this may destroy the entry and its submenu with it.
  entry->forget();
  // Keeps the index within the list: removing the last of three entries while it is current moves
  // it to 1, and emptying the list gives -1.
  if (currentIndex >= int32_t(entries.size())) currentIndex = int32_t(entries.size()) - 1;
  return true;
}

bool COptionMenu1::removeAllEntries() {
  // The list is emptied first, so nothing that runs during the releases can reach an entry that is
  // going away.
  std::vector<CMenuItem1*> old;
  old.swap(entries);
  for (CMenuItem1* entry : old) {
    if (COptionMenu1* sub = entry->getSubmenu())
      if (sub->parentMenu == this) sub->parentMenu = nullptr;
    entry->forget();
  }
  currentIndex = -1;
  return true;
}

int32_t COptionMenu1::getIndexOfTitle(const char* t) const {
  if (!t) return -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const char* entryTitle = entries[i]->getTitle();
    if (entryTitle && strcmp(entryTitle, t) == 0) return int32_t(i);
  }
  return -1;
}

bool COptionMenu1::getEntryText(int32_t index, std::string& t, int32_t& entryTag) const {
  // On failure both outputs keep their values. The wrapper's constructor and selectEntry build on
  // this with defaults set beforehand.
  if (index < 0 || index >= int32_t(entries.size())) return false;
  const CMenuItem1* entry = entries[size_t(index)];
  t = entry->isSeparator() ? "-" : (entry->getTitle() ? entry->getTitle() : "");
  entryTag = entry->getTag();
  return true;
}

bool COptionMenu1::checkEntry(int32_t index, bool state) {
  CMenuItem1* entry = getEntry(index);
  if (!entry) return false;
  entry->setChecked(state);
  return true;
}

bool COptionMenu1::checkEntryAlone(int32_t index) {
  CMenuItem1* chosen = getEntry(index);
  if (!chosen) return false;
  for (CMenuItem1* entry : entries) entry->setChecked(entry == chosen);
  return true;
}

bool COptionMenu1::isCheckedEntry(int32_t index) const {
  const CMenuItem1* entry = getEntry(index);
  return entry && entry->isChecked();
}

// The wrapper's path stores positions in this list, not entry indexes, so its order must follow
// the entries.
std::vector<COptionMenu1*> COptionMenu1::getSubmenus() const {
  std::vector<COptionMenu1*> subs;
  for (CMenuItem1* entry : entries)
    if (COptionMenu1* sub = entry->getSubmenu()) subs.push_back(sub);
  return subs;
}

void COptionMenu1::setDisplayText(const char* text) {
  displayText = text ? std::string(text).substr(0, 255) : std::string();
  displayTextUsed = true;
}

void COptionMenu1::clearDisplayText() {
  displayText.clear();
  displayTextUsed = false;
}

// ---- COptionMenu1Wrapper ----

namespace {

// Size of a step button: the bitmap's width and half its height (two
// faces), both over the bitmap's scale.
CPoint menu1StepButtonSize(const CBitmap* bitmap) {
  // A 20 by 60 bitmap at scale 2 gives a button of 10 by 15. A scale of zero or less counts as 1,
  // which avoids the division by zero.
  const double s = bitmap->scale > 0 ? bitmap->scale : 1;
  return CPoint(bitmap->width / s, bitmap->height / s / 2);
}

// Every steppable entry of the tree in stepping order: a menu's own
// entries, then its submenus in order, each in the same way.
void collectMenu1Steps(COptionMenu1* menu, std::vector<std::pair<COptionMenu1*, int32_t>>& out) {
  // If tagged entries a and d surround a submenu with tagged b and c, the order is a, d, b, c. The
  // menus must form a true tree, since one that contained itself would recurse without end.
  for (int32_t i = 0; i < menu->getNbEntries(); ++i)
    if (menu->getEntry(i)->hasTag()) out.emplace_back(menu, i);
  for (COptionMenu1* sub : menu->getSubmenus()) collectMenu1Steps(sub, out);
}

}  // namespace

COptionMenu1Wrapper::COptionMenu1Wrapper(const CRect& rect, CControlListener* l, int64_t t,
                                         COptionMenu1* root, bool keys, CBitmap* previousBitmap,
                                         CBitmap* nextBitmap, CBitmap* bg, int32_t layout,
                                         int32_t displayStyle, double gap, double margin,
                                         int32_t wide)
    : CParamDisplay(rect, bg, displayStyle),
      rootMenu(root),
      keysEnabled(keys),
      stepAreaMargin(margin),
      unzoomedStepAreaMargin(margin),
      wideHit(wide) {
  listener = l;
  tag = t;
  // The wrapper holds its own reference to the root until its destructor. The first entry supplies
  // the starting title and tag without a selection being made or the listener being told.
  if (rootMenu) {
    rootMenu->remember();
    std::string first;
    int32_t firstTag = -1;
    if (rootMenu->getEntryText(0, first, firstTag)) {
      entryTitle = first;
      currentTag = firstTag;
    }
  }
  setWantsFocus(keysEnabled);

  const CPoint prev = previousBitmap ? menu1StepButtonSize(previousBitmap) : CPoint();
  const CPoint next = nextBitmap ? menu1StepButtonSize(nextBitmap) : CPoint();
  // Without bitmaps there are no containers, and the text area is left as it is.
  if (!previousBitmap && !nextBitmap) return;
  const double w = rect.getWidth(), h = rect.getHeight();
  auto makeButton = [&](CBitmap* bitmap, int64_t buttonTag, const CRect& r) {
    // The wrapper is the button's listener, so a press comes back through valueChanged, told apart
    // by the tag. One image is as high as the button, the bitmap holding two.
    auto* button = new CKickButton(r, this, buttonTag, bitmap);
    button->setHeightOfOneImage(r.getHeight());
    button->setStayPressedOutside(true);
    return button;
  };
  // The text area is measured from the wrapper's own corner, while the containers below are placed
  // with rect's coordinates.
  CRect text(0, 0, w, h);
  // One container goes on each side, and the text gives up the button's width plus 1 there. In a
  // width of 100 with two buttons 12 wide, the text runs from 13 to 87.
  if (layout == 2) {
    if (previousBitmap) {
      firstContainer = new CViewContainerAttached(
          CRect(rect.left + gap, rect.top, rect.left + gap + prev.x, rect.bottom));
      const double y = (h - prev.y) / 2;
      previousButton = makeButton(previousBitmap, kPreviousTag, CRect(0, y, prev.x, y + prev.y));
      firstContainer->addView(previousButton);
      text.left += prev.x + 1;
    }
    if (nextBitmap) {
      secondContainer =
          new CViewContainerAttached(CRect(rect.right - next.x, rect.top, rect.right, rect.bottom));
      const double y = (h - next.y) / 2;
      nextButton = makeButton(nextBitmap, kNextTag, CRect(0, y, next.x, y + next.y));
      secondContainer->addView(nextButton);
      text.right -= next.x + 1;
    }
  } else {
    // Both buttons share one container at the right: side by side for layout 1, otherwise one
    // above the other. Widths of 12 and 10 take 22 in the first case and 12 in the second.
    const double cw = layout == 1 ? prev.x + next.x : std::max(prev.x, next.x);
    firstContainer =
        new CViewContainerAttached(CRect(rect.right - cw, rect.top, rect.right, rect.bottom));
    if (layout == 1) {
      if (previousBitmap) {
        const double y = (h - prev.y) / 2;
        previousButton = makeButton(previousBitmap, kPreviousTag, CRect(0, y, prev.x, y + prev.y));
      }
      if (nextBitmap) {
        const double y = (h - next.y) / 2;
        // prev.x is 0 when there is no previous bitmap, so a next button on its own starts at the
        // container's left edge.
        nextButton =
            makeButton(nextBitmap, kNextTag, CRect(prev.x, y, prev.x + next.x, y + next.y));
      }
    } else {
      // Previous sits at the top edge and next at the bottom edge; any height left over lies
      // between them.
      if (previousBitmap)
        previousButton = makeButton(previousBitmap, kPreviousTag, CRect(0, 0, prev.x, prev.y));
      if (nextBitmap)
        nextButton = makeButton(nextBitmap, kNextTag, CRect(0, h - next.y, next.x, h));
    }
    if (previousButton) firstContainer->addView(previousButton);
    if (nextButton) firstContainer->addView(nextButton);
    text.right -= cw;
  }
  setTextRect(text);
}

COptionMenu1Wrapper::~COptionMenu1Wrapper() {
  // Otherwise a later choice in some menu would call selectEntry on a destroyed wrapper.
  if (currentMenuWrapper == this) currentMenuWrapper = nullptr;
  for (CViewContainerAttached* c : {firstContainer, secondContainer}) {
    if (!c) continue;
    // A container still attached is detached before its reference is dropped.
    if (c->isAttachedToTree()) c->removed(this);
    c->forget();
  }
  if (rootMenu) rootMenu->forget();
}

bool COptionMenu1Wrapper::isTypeOf(const char* n) const {
  return (n && strcmp(n, "COptionMenu1Wrapper") == 0) || CParamDisplay::isTypeOf(n);
}

bool COptionMenu1Wrapper::attached(CView* parent) {
  if (!CParamDisplay::attached(parent)) return false;
  // The step containers are not children of an ordinary container view. The wrapper must pass on
  // attachment, drawing, mouse events and zoom itself.
  for (CViewContainerAttached* c : {firstContainer, secondContainer})
    if (c) c->attached(this);
  return true;
}

bool COptionMenu1Wrapper::removed(CView* parent) {
  // The containers leave before the wrapper does, the reverse of attached.
  for (CViewContainerAttached* c : {firstContainer, secondContainer})
    if (c && c->isAttachedToTree()) c->removed(this);
  return CParamDisplay::removed(parent);
}

void COptionMenu1Wrapper::setFrame(CFrame* newFrame) {
  CParamDisplay::setFrame(newFrame);
  // The root menu is not attached as a view, so the frame is handed on here; takeFocus needs it to
  // find the window.
  if (rootMenu) rootMenu->setFrame(newFrame);
}

const std::string& COptionMenu1Wrapper::getShownText() const {
  // The function returns a reference, so the empty answer needs an object that outlives the call.
  static const std::string none;
  // An explicit display text wins even when it is empty. Without one, the title is shown only once
  // an entry is current and the root has entries.
  if (displayTextShown) return displayText;
  if (currentIndex < 0 || !rootMenu || rootMenu->getNbEntries() == 0) return none;
  return entryTitle;
}

void COptionMenu1Wrapper::draw(CDrawContext* context) {
  const std::string shown = getShownText();
  drawTextFull(context, nullptr, &shown, nullptr);
  for (CViewContainerAttached* c : {firstContainer, secondContainer})
    if (c && c->isVisible()) c->drawRect(context, c->getViewSize());
  setDirty(false);
}

void COptionMenu1Wrapper::drawOverlay(CDrawContext* context, const CRect& updateRect,
                                      int32_t pass) {
  (void)updateRect;
  if (active && highlighted) drawHighlightOverlay(context, pass);
}

bool COptionMenu1Wrapper::offerToSteps(CPoint& where, const int32_t& buttons) {
  for (CViewContainerAttached* c : {firstContainer, secondContainer}) {
    if (!c) continue;
    const CRect box = c->getViewSize();
    CRect reach = box;
    // The negative inset widens the area on all sides: a container from 80 to 100 with a margin of
    // 4 also reacts from 76 on and up to 104.
    if (stepAreaMargin > 0) reach.inset(-stepAreaMargin, -stepAreaMargin);
    if (!reach.pointInside(where)) continue;
    // Onto the container, then, with the wide hit, onto the button under
    // the same column.
    CPoint p(std::clamp(where.x, box.left, box.right - 0.001),
             std::clamp(where.y, box.top, box.bottom - 0.001));
    // p is now just inside the container but may still miss its buttons. For a click pulled in
    // from the margin, or any click with wideHit, y moves to the nearest edge of the button in
    // that column: with a button from 10 to 20, a local y of 3 becomes 10. The container's top is
    // added back because b is in local coordinates.
    if (wideHit || p.x != where.x || p.y != where.y) {
      CPoint local(p.x - box.left, p.y - box.top);
      if (!c->getViewAt(local)) {
        for (int32_t i = 0; i < c->getNbViews(); ++i) {
          const CRect b = c->getView(i)->getViewSize();
          if (local.x >= b.left && local.x < b.right) {
            p.y = std::clamp(local.y, b.top, b.bottom - 0.001) + box.top;
            break;
          }
        }
      }
    }
    // Only a container that handles the press is remembered, and onMouseMoved and onMouseUp then
    // go to it alone.
    if (c->onMouseDown(p, buttons) == kMouseEventHandled) {
      pressedContainer = c;
      return true;
    }
  }
  return false;
}

CMouseEventResult COptionMenu1Wrapper::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  lastButtons = buttons;
  if (!(buttons & (kLButton | kDoubleClick))) {
    if (!(buttons & kRButton)) return kMouseEventNotHandled;
    // The right button on its own takes the focus and does not open the popup.
    if (frame) frame->setFocusView(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  pressedContainer = nullptr;
  // The step buttons come first, so a press on one of them does not open the menu as well.
  if (offerToSteps(where, buttons)) return kMouseEventHandled;
  if (!rootMenu) return kMouseEventNotHandled;
  CPoint at = where;
  localToFrame(at);
  // takeFocus reads the frame, position and buttons from the root menu, so they are set before it
  // is called.
  rootMenu->setFrame(frame);
  rootMenu->setPopupPosition(at);
  rootMenu->setLastButtons(buttons);
  currentMenuWrapper = this;
  rootMenu->takeFocus();
  // The test leaves the registration alone if another wrapper has taken it over while the popup
  // ran.
  if (currentMenuWrapper == this) currentMenuWrapper = nullptr;
  if (isDirty()) invalid();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult COptionMenu1Wrapper::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!pressedContainer) return kMouseEventNotHandled;
  return pressedContainer->onMouseMoved(where, buttons);
}

CMouseEventResult COptionMenu1Wrapper::onMouseUp(CPoint& where, const int32_t& buttons) {
  if (!pressedContainer) return kMouseEventNotHandled;
  CViewContainerAttached* c = pressedContainer;
  // Cleared before the release is passed on, so the press is already over when the button's
  // listener runs.
  pressedContainer = nullptr;
  return c->onMouseUp(where, buttons);
}

int32_t COptionMenu1Wrapper::onKeyDown(KeyCode& key) {
  if (!keysEnabled || !active) return -1;
  if (key.virt == VKEY_LEFT || key.virt == VKEY_UP) {
    // The key counts as used even when there is no entry to step to, so at the ends of the list it
    // is not reported as unhandled.
    previousEntry();
    return 1;
  }
  if (key.virt == VKEY_RIGHT || key.virt == VKEY_DOWN) {
    nextEntry();
    return 1;
  }
  return -1;
}

void COptionMenu1Wrapper::setZoom(double factor) {
  CParamDisplay::setZoom(factor);
  // Worked out from the unzoomed margin, so successive zooms do not multiply: a margin of 4 at
  // zoom 2 and then 1.5 ends at 6, not 12.
  stepAreaMargin = unzoomedStepAreaMargin * factor;
  for (CViewContainerAttached* c : {firstContainer, secondContainer})
    if (c) c->setZoom(factor);
}

void COptionMenu1Wrapper::valueChanged(CControl* control) {
  // A report with value 0, a button going back to rest, takes no step.
  if (!control || control->getValue() == 0) return;
  if (control->getTag() == kPreviousTag)
    previousEntry();
  else if (control->getTag() == kNextTag)
    nextEntry();
}

int32_t COptionMenu1Wrapper::getPresetValue() { return currentTag; }

void COptionMenu1Wrapper::selectEntry(int32_t index, COptionMenu1* menu) {
  if (!menu) return;
  currentIndex = index;
  currentMenu = menu;
  std::string title;
  int32_t entryTag = -1;
  // An index outside the menu falls back to the first entry's title and tag.
  if (!menu->getEntryText(index, title, entryTag)) menu->getEntryText(0, title, entryTag);
  entryTitle = title;
  currentTag = entryTag;
  // The setter that does not report back is needed here, as setCurrent would call this method
  // again while a popup choice is being handled.
  menu->setCurrentIndex(index);

  path.clear();
  std::string prefix;
  // Climbs from the chosen menu to the root, adding each level at the front. Entry 3 of a submenu
  // named "Lead", the root's second submenu, gives the path 1, 3 and a text of "Lead/" plus the
  // title. The root's own name is not part of it.
  for (COptionMenu1* m = menu; m && m != rootMenu && m->getParentMenu(); m = m->getParentMenu()) {
    const std::vector<COptionMenu1*> siblings = m->getParentMenu()->getSubmenus();
    const auto at = std::find(siblings.begin(), siblings.end(), m);
    path.insert(path.begin(), int32_t(at - siblings.begin()));
    prefix = m->getName() + "/" + prefix;
  }
  path.push_back(index);
  pathText = prefix + title;

  // The value is the index within its own menu and may repeat across submenus; getPresetValue
  // gives the entry's tag.
  CControl::setValue(index);
  setDirty(true);
  // Called last, so the listener finds index, tag, title and path already agreeing.
  if (listener) listener->valueChanged(this);
}

bool COptionMenu1Wrapper::findStep(bool forward, COptionMenu1*& menu, int32_t& index) const {
  menu = nullptr;
  if (!rootMenu) return false;
  std::vector<std::pair<COptionMenu1*, int32_t>> steps;
  collectMenu1Steps(rootMenu, steps);
  if (steps.empty()) return false;
  const auto here = std::find(steps.begin(), steps.end(), std::make_pair(currentMenu, currentIndex));
  size_t at;
  // With no menu chosen yet, a forward step starts at the first steppable entry and a backward one
  // at the last. If a menu is chosen but its entry is not among the steps, there is no step.
  if (here == steps.end()) {
    if (currentMenu) return false;
    at = forward ? 0 : steps.size() - 1;
  } else {
    const size_t pos = size_t(here - steps.begin());
    // Steps stop at both ends and do not wrap round.
    if (forward ? pos + 1 >= steps.size() : pos == 0) return false;
    at = forward ? pos + 1 : pos - 1;
  }
  menu = steps[at].first;
  index = steps[at].second;
  return true;
}

bool COptionMenu1Wrapper::nextEntry() {
  COptionMenu1* menu = nullptr;
  int32_t index = -1;
  if (!findStep(true, menu, index)) return false;
  selectEntry(index, menu);
  if (isDirty()) invalid();
  return true;
}

bool COptionMenu1Wrapper::previousEntry() {
  COptionMenu1* menu = nullptr;
  int32_t index = -1;
  if (!findStep(false, menu, index)) return false;
  selectEntry(index, menu);
  if (isDirty()) invalid();
  return true;
}

bool COptionMenu1Wrapper::selectEntryByPathText(const char* text) {
  if (!text || !rootMenu) return false;
  std::vector<std::string> parts;
  korvane::splitString(text, "/", parts);
  if (parts.empty()) return false;
  COptionMenu1* menu = rootMenu;
  // Every part but the last names a submenu, and the first one with that name is taken.
  // "Lead/Soft" looks in the submenu "Lead" for an entry titled "Soft"; a text without a slash is
  // looked up in the root. If any part is missing, the selection stays as it was.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    COptionMenu1* found = nullptr;
    for (COptionMenu1* sub : menu->getSubmenus())
      if (sub->getName() == parts[i]) {
        found = sub;
        break;
      }
    if (!found) return false;
    menu = found;
  }
  const int32_t index = menu->getIndexOfTitle(parts.back().c_str());
  if (index < 0) return false;
  selectEntry(index, menu);
  return true;
}

void COptionMenu1Wrapper::setDisplayText(const char* text) {
  // Null becomes an empty text, which then hides the entry's title until clearDisplayText is
  // called.
  displayText = text ? text : "";
  displayTextShown = true;
  setDirty(true);
}

void COptionMenu1Wrapper::clearDisplayText() {
  // Only the flag is dropped; the stored text stays but is no longer shown.
  displayTextShown = false;
  setDirty(true);
}

}  // namespace VSTGUI
