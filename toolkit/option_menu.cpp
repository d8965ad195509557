/*
 * Turns a list of entries into a popup model, lets the platform window show it, and maps the
 * answered command back to a menu and an index. buildPopupMenu and findCommand walk the tree in
 * the same order, and the numbering holds only while they agree. A click runs from onMouseDown
 * through takeFocus, which waits for the popup's answer, records the choice and then tells the
 * listener. Entries are reference counted, and the menu releases them when they are removed.
 */
#include "toolkit/option_menu.h"

#include <algorithm>
#include <cstring>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"

namespace VSTGUI {

// ---- CMenuItem ----

CMenuItem::CMenuItem(const char* t, int32_t f) : flags(f) {
  if (t) title = t;
}

CMenuItem::~CMenuItem() {
  if (submenu) submenu->forget();
  if (icon) icon->forget();
}

void CMenuItem::setTitle(const char* t) {
  if (t)
    title = t;
  else
    title.reset();
}

void CMenuItem::setSubmenu(COptionMenu* menu) {
  // The new menu is retained before the old one is released, so setting the same submenu again
  // cannot drop its last reference in between. setIcon keeps the same order.
  if (menu) menu->remember();
  if (submenu) submenu->forget();
  submenu = menu;
}

void CMenuItem::setKey(const char* k, int32_t modifiers) {
  if (k)
    key = k;
  else
    key.reset();
  keyModifiers = modifiers;
}

void CMenuItem::setEnabled(bool state) {
  if (state)
    flags &= ~kDisabled;
  else
    flags |= kDisabled;
}

void CMenuItem::setChecked(bool state) {
  // An entry with kNoCheck can be unchecked here but not checked.
  if (state && !(flags & kNoCheck))
    flags |= kChecked;
  else
    flags &= ~kChecked;
}

void CMenuItem::setIsTitle(bool state) {
  if (state)
    flags |= kTitle;
  else
    flags &= ~kTitle;
}

void CMenuItem::setIsSeparator(bool state) {
  if (state)
    flags |= kSeparator;
  else
    flags &= ~kSeparator;
}

void CMenuItem::setIcon(CBitmap* bitmap) {
  if (bitmap) bitmap->remember();
  if (icon) icon->forget();
  icon = bitmap;
}

// ---- COptionMenu ----

COptionMenu::COptionMenu(const CRect& rect, CControlListener* l, int64_t t, CBitmap* bg,
                         CBitmap* clickBg, int32_t s)
    : CParamDisplay(rect, bg, s), clickBackground(clickBg) {
  listener = l;
  tag = t;
  if (clickBackground) clickBackground->remember();
}

COptionMenu::~COptionMenu() {
  removeAllEntries();
  if (clickBackground) clickBackground->forget();
}

bool COptionMenu::isTypeOf(const char* name) const {
  return (name && strcmp(name, "COptionMenu") == 0) || CParamDisplay::isTypeOf(name);
}

void COptionMenu::draw(CDrawContext* context) {
  if (suppressDraw) return;
  std::string shown;
  // An explicit display text wins, then the current entry's own display text, then its title. With
  // no valid current entry the text stays empty.
  if (displayTextSet) {
    shown = displayText;
  } else if (currentIndex >= 0 && size_t(currentIndex) < entries.size()) {
    const CMenuItem* entry = entries[size_t(currentIndex)];
    shown = !entry->getDisplayText().empty() ? entry->getDisplayText()
                                             : (entry->getTitle() ? entry->getTitle() : "");
  }
  const bool focused = frame && frame->getFocusView() == this;
  drawTextFull(context, nullptr, &shown, focused ? clickBackground : nullptr);
}

void COptionMenu::drawOverlay(CDrawContext* context, const CRect& updateRect, int32_t pass) {
  (void)updateRect;
  drawHighlightOverlay(context, pass);
}

CMouseEventResult COptionMenu::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  lastButtons = buttons;
  if (!(buttons & 0x8a)) return kMouseEventNotHandled;
  beginEdit();
  if (clickBackground) invalid();
  clickPoint = where;
  // The click opens the popup itself: a kind whose takeFocus only highlights a menu that wants
  // the keyboard focus must still open on a click.
  COptionMenu::takeFocus();
  if (isDirty()) invalid();
  return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// The counter moves past all of this menu's entries before any submenu is built, so each menu's
// commands form one unbroken block. With three entries, the second opening a submenu of two, this
// menu takes 0 to 2 and the submenu 3 and 4; a further submenu would start at 5.
void COptionMenu::buildPopupMenu(PopupMenuModel& model, int32_t& counter) {
  model.items.clear();
  const int32_t base = counter;
  const int32_t n = int32_t(entries.size());
  counter += n;
  const bool checkStyle = (style & kCheckStyle) != 0;
  const bool showCurrent = (style & kShowCurrentChecked) != 0;
  for (int32_t i = 0; i < n; ++i) {
    CMenuItem* entry = entries[size_t(i)];
    PopupMenuItem item;
    item.command = base + i;
    item.title = entry->getTitle() ? entry->getTitle() : "";
    // A separator keeps its reserved number, so the commands after it still equal base plus index.
    // It skips the column and check handling below.
    if (entry->isSeparator()) {
      item.separator = true;
      model.items.push_back(std::move(item));
      continue;
    }
    // With itemsPerColumn at 10, entries 10, 20 and so on open a column. Entry 0 is left out
    // because it already heads the first one, and from 160 entries up no breaks are made.
    if (n < 160 && itemsPerColumn > 0 && i > 0 && i % itemsPerColumn == 0) item.columnBreak = true;
    if (COptionMenu* sub = entry->getSubmenu()) {
      item.submenu = std::make_unique<PopupMenuModel>();
      sub->buildPopupMenu(*item.submenu, counter);
      // Choosing this item opens the submenu instead of picking an entry, so its reserved number
      // is not offered as a command.
      item.command = -1;
      if (checkStyle || showCurrent) {
        bool current = sub->hasCurrentEntry();
        if (!current) {
          // A current entry in a menu directly below the submenu counts as well, so the mark can
          // lead the user down two levels.
          for (CMenuItem* inner : sub->entries)
            if (inner->getSubmenu() && inner->getSubmenu()->hasCurrentEntry()) current = true;
        }
        item.checked = current;
      }
    } else {
      item.grayed = (entry->getFlags() & CMenuItem::kDisabled) != 0;
      item.disabled = entry->isTitle();
      if (checkStyle && entry->isChecked()) item.checked = true;
      if (showCurrent && i == currentIndex && entry->isChecked()) item.checked = true;
      // This runs last and overrides both style tests. It also writes the flag back, so building
      // the model changes the entries. item.checked is set directly, so a current entry with
      // kNoCheck still shows a mark in the popup.
      if (checkCurrent) {
        entry->setChecked(i == currentIndex);
        item.checked = i == currentIndex;
      }
    }
    model.items.push_back(std::move(item));
  }
}

std::vector<PopupMenuCell> popupMenuColumns(const PopupMenuModel& menu) {
  std::vector<PopupMenuCell> cells;
  PopupMenuCell at;
  for (const PopupMenuItem& item : menu.items) {
    // A break on the very first item is ignored, which would otherwise leave column 0 empty. Four
    // items with a break on the third land at (0,0), (0,1), (1,0) and (1,1), column first.
    if (item.columnBreak && !cells.empty()) {
      ++at.column;
      at.row = 0;
    }
    cells.push_back(at);
    ++at.row;
  }
  return cells;
}

std::string popupMenuTitle(const PopupMenuItem& item) {
  if (item.submenu && item.checked) return "\u2713 " + item.title;  // check mark, space
  return item.title;
}

// Repeats the numbering of buildPopupMenu. The counter is shared by reference, so a subtree that
// does not hold the command still moves it on for the next one. In the layout described there,
// command 4 misses 0 to 2, then matches the submenu's block from 3 and gives index 1.
COptionMenu* COptionMenu::findCommand(int32_t command, int32_t& counter, int32_t& index) {
  const int32_t base = counter;
  const int32_t n = int32_t(entries.size());
  counter += n;
  if (command >= base && command < base + n) {
    index = command - base;
    return this;
  }
  for (CMenuItem* entry : entries) {
    if (COptionMenu* sub = entry->getSubmenu()) {
      if (COptionMenu* found = sub->findCommand(command, counter, index)) return found;
    }
  }
  return nullptr;
}

COptionMenu* COptionMenu::findCommand(int32_t command, int32_t& index) {
  int32_t counter = 0;
  return findCommand(command, counter, index);
}

void COptionMenu::takeFocus() {
  if (!frame) return;
  // Cleared first, so a dismissed popup leaves no menu and -1 rather than the previous choice.
  lastItemMenu = nullptr;
  lastResult = -1;
  const double s = frame->getPixelScale();
  CPoint pos = frame->getWindowScreenOrigin();
  if (popupAtViewOrigin) pos.offset(size.left * s, size.top * s);
  // Adds the offset of each ancestor that answers as a view container. At pixel scale 2, with the
  // window at x 100, one such container at left 20 and a click at x 5, the popup opens at 100 + 40
  // + 10 = 150.
  for (CView* p = parentView; p; p = p->getParentView()) {
    if (p->notify(this, kMsgCheckIfViewContainer) == kMessageNotified)
      pos.offset(p->getViewSize().left * s, p->getViewSize().top * s);
  }
  const int32_t x = int32_t(pos.x + s * clickPoint.x);
  const int32_t y = int32_t(pos.y + s * clickPoint.y);

  PopupMenuModel model;
  int32_t counter = 0;
  buildPopupMenu(model, counter);
  int32_t command = -1;
  if (IPlatformWindow* window = frame->getPlatformWindow()) {
    // nativeMenu points at the local model only while the popup is up. looseFocus reads it as the
    // sign of an open popup, and it must be null again before model goes out of scope.
    nativeMenu = &model;
    command = window->popupMenu(model, x, y, (lastButtons & kRButton) != 0);
    nativeMenu = nullptr;
  }
  if (clickBackground) setDirty(true);
  if (command >= 0) {
    int32_t index = -1;
    if (COptionMenu* menu = findCommand(command, index)) {
      lastItemMenu = menu;
      // The menu found may be a submenu; it gets the new current entry, and this menu's own index
      // stays as it was.
      menu->setChosenIndex(index);
      // Stored before the listener runs, so it can be read from there. For the submenu's second
      // entry in the example above this is 4, or 1 with reportLocalIndex.
      lastResult = reportLocalIndex ? index : command;
      if (listener) listener->valueChanged(menu);
    }
  }
  // Tested again because the listener may have taken the menu out of its frame.
  if (frame) {
    frame->setFocusView(wantsFocus ? this : nullptr);
    endEdit(!wantsFocus);
  }
}

void COptionMenu::looseFocus() {
  if (!nativeMenu && !focusNotifyTarget) return;
  nativeMenu = nullptr;
  notifyLooseFocus(this, focusNotifyTarget);
}

// The value is truncated, so 2.7 selects entry 2, and an index outside the list changes nothing.
// With kCheckStyle each call flips the entry's check, even when the same entry is set twice.
void COptionMenu::setValue(double x) {
  const int32_t i = int32_t(x);
  if (i < 0 || i >= int32_t(entries.size())) return;
  currentIndex = i;
  if (style & kCheckStyle) {
    CMenuItem* entry = entries[size_t(i)];
    entry->setChecked(!entry->isChecked());
  }
  CControl::setValue(x);
  setDirty(true);
}

// Records a popup choice without the check toggle, range test or redraw that setValue brings.
void COptionMenu::setChosenIndex(double v) {
  currentIndex = int32_t(v);
  value = v;
}

// The menu takes over the caller's reference and gives it up in removeEntry or removeAllEntries. A
// negative index, or one past the end, appends.
CMenuItem* COptionMenu::insertEntry(CMenuItem* entry, int32_t index) {
  if (!entry) return nullptr;
  if (index < 0 || size_t(index) >= entries.size())
    entries.push_back(entry);
  else
    entries.insert(entries.begin() + index, entry);
  return entry;
}

CMenuItem* COptionMenu::addEntry(const char* title, int32_t index, int32_t flags) {
  return insertEntry(new CMenuItem(title, flags), index);
}

CMenuItem* COptionMenu::addSubmenu(COptionMenu* submenu, const char* title) {
  auto* entry = new CMenuItem(title);
  entry->setSubmenu(submenu);
  return insertEntry(entry, -1);
}

CMenuItem* COptionMenu::addSeparator() { return addEntry("", -1, CMenuItem::kSeparator); }

// Out-of-range indexes are clamped: negative gives the first entry, too large the last, and null
// comes back only for an empty menu. The methods that look entries up through here inherit this.
CMenuItem* COptionMenu::getEntry(int32_t index) const {
  if (entries.empty()) return nullptr;
  if (index < 0) return entries.front();
  if (size_t(index) >= entries.size()) return entries.back();
  return entries[size_t(index)];
}

CMenuItem* COptionMenu::getCurrent() const { return getEntry(currentIndex); }

int32_t COptionMenu::getCurrentIndex(bool countSeparators) const {
  if (countSeparators) return currentIndex;
  if (currentIndex < 0) return -1;
  // For entries A, separator, B with B current, index 2 becomes 1.
  int32_t separators = 0;
  for (int32_t i = 0; i <= currentIndex && size_t(i) < entries.size(); ++i)
    if (entries[size_t(i)]->isSeparator()) ++separators;
  return currentIndex - separators;
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparators) {
  if (countSeparators) {
    CMenuItem* entry = getEntry(index);
    if (!entry || entry->isSeparator()) return false;
    currentIndex = index;
  } else {
    // Each separator met pushes the target one further, and the loop bound grows with it. In A,
    // separator, B, index 1 becomes 2 and selects B, the reverse of getCurrentIndex(false).
    int32_t at = index;
    for (int32_t i = 0; i <= at && size_t(i) < entries.size(); ++i)
      if (entries[size_t(i)]->isSeparator()) ++at;
    currentIndex = at;
  }
  if (currentIndex != -1 && currentIndex >= 0 && size_t(currentIndex) < entries.size() &&
      (style & kCheckStyle)) {
    CMenuItem* entry = entries[size_t(currentIndex)];
    entry->setChecked(!entry->isChecked());
  }
  setDirty(true);
  return true;
}

bool COptionMenu::removeEntry(int32_t index) {
  CMenuItem* entry = getEntry(index);
  if (!entry) return false;
  entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
  entry->forget();
  return true;
}

bool COptionMenu::removeAllEntries() {
  // The list is emptied before any entry is released, so code run by an entry's destruction
  // already finds an empty menu.
  std::vector<CMenuItem*> old;
  old.swap(entries);
  for (CMenuItem* entry : old) entry->forget();
  return true;
}

int32_t COptionMenu::getIndexOfTitle(const char* text) const {
  // Empty text is refused, so it cannot match a separator, whose title is empty.
  if (!text || !*text) return -1;
  for (size_t i = 0; i < entries.size(); ++i) {
    const char* t = entries[i]->getTitle();
    if (t && strcmp(t, text) == 0) return int32_t(i);
  }
  return -1;
}

bool COptionMenu::checkEntry(int32_t index, bool state) {
  CMenuItem* entry = getEntry(index);
  if (!entry) return false;
  entry->setChecked(state);
  return true;
}

bool COptionMenu::checkEntryAlone(int32_t index) {
  CMenuItem* chosen = getEntry(index);
  if (!chosen) return false;
  for (CMenuItem* entry : entries) entry->setChecked(entry == chosen);
  return true;
}

bool COptionMenu::isCheckedEntry(int32_t index) const {
  CMenuItem* entry = getEntry(index);
  return entry && entry->isChecked();
}

COptionMenu* COptionMenu::getLastItemMenu(int32_t& index) const {
  // setChosenIndex stored the index as the submenu's value, which is why it can be read back from
  // there.
  index = lastItemMenu ? int32_t(lastItemMenu->getValue()) : -1;
  return lastItemMenu;
}

COptionMenu* COptionMenu::getSubmenu(int32_t index) const {
  CMenuItem* entry = getEntry(index);
  return entry ? entry->getSubmenu() : nullptr;
}

void COptionMenu::setDisplayText(const char* text) {
  // Null still counts as a set text: the control shows nothing rather than the entry's title.
  // clearDisplayText is what brings the title back.
  displayText = text ? std::string(text).substr(0, 255) : std::string();
  displayTextSet = true;
  setDirty(true);
}

void COptionMenu::clearDisplayText() {
  displayText.clear();
  displayTextSet = false;
  setDirty(true);
}

void COptionMenu::uncheckAll() {
  for (CMenuItem* entry : entries)
    if (entry->isChecked()) entry->setChecked(false);
}

}  // namespace VSTGUI
