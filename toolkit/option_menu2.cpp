/*
 * Turns clicks, keys, wheel steps and outside values into the chosen entry of an option menu. The
 * member value holds the entry index, and setValue and getValue convert at the border through the
 * translator's tables. Nearest lookups remember their last answer, so a change to the tables has
 * to drop that memory. Keys and wheel share one route: steppedIndex picks the entry and
 * takeSteppedEntry reports it to the listener.
 */
#include "toolkit/option_menu2.h"

#include <cstring>
#include <iterator>

#include "toolkit/frame.h"

namespace VSTGUI {

// ---- COptionTranslator ----

namespace {

// The nearest-key lookup shared by values and ids: the first key not below
// x; above every key, the largest; the smallest or an exact key as found;
// else the nearer of it and its predecessor, a tie going to the predecessor.
template <typename Map, typename Distance>
typename Map::const_iterator nearestKey(const Map& table, typename Map::key_type x,
                                        Distance distance) {
  // The table must not be empty, since std::prev(end()) would be undefined; both callers test for
  // that first.
  auto found = table.lower_bound(x);
  if (found == table.end()) return std::prev(found);
  if (found->first == x || found == table.begin()) return found;
  auto below = std::prev(found);
  // With keys 0 and 10, x = 5 compares 5 < 5, so key 0 wins the tie; x = 6 compares 4 < 6 and key
  // 10 wins.
  return distance(found->first, x) < distance(x, below->first) ? found : below;
}

}  // namespace

void COptionTranslator::forgetCachedLookups() {
  valueCached = false;
  idCached = false;
  lastValue = -99999999.0;
  lastIndex = 0;
  lastIdKey = 2147483647;
  lastId = -1;
}

double COptionTranslator::valueToIndex(double x) {
  if (valueCached && x == lastValue) return lastIndex;
  lastValue = x;
  // With no table the answer is x itself, fraction included, so it need not be a whole index.
  if (valueToIndexTable.empty())
    lastIndex = x;
  else
    lastIndex = double(
        nearestKey(valueToIndexTable, x, [](double a, double b) { return a - b; })->second);
  valueCached = true;
  return lastIndex;
}

int32_t COptionTranslator::idForIndex(int32_t i) {
  if (idCached && i == lastIdKey) return lastId;
  lastIdKey = i;
  if (indexToIdTable.empty())
    lastId = -1;
  else
    lastId = int32_t(nearestKey(indexToIdTable, i, [](int32_t a, int32_t b) {
                       // Widened because the gap between two int32_t keys can exceed the int32_t
                       // range, as from -2000000000 to 2000000000.
                       return int64_t(a) - int64_t(b);
                     })->second);
  idCached = true;
  return lastId;
}

double COptionTranslator::indexToValue(double index) const {
  const auto found = indexToValueTable.find(int32_t(index));
  return found == indexToValueTable.end() ? 0.0 : found->second;
}

bool COptionTranslator::hasValueForIndex(double index) const {
  return indexToValueTable.count(int32_t(index)) != 0;
}

int32_t COptionTranslator::indexForId(uint32_t id) const {
  const auto found = idToIndexTable.find(id);
  return found == idToIndexTable.end() ? 0 : found->second;
}

void COptionTranslator::addValueMapping(double value, int32_t index) {
  // The two directions fill independently. After (1.0, 0) and then (1.0, 1), the value 1.0 still
  // leads to index 0, yet index 1 also answers 1.0.
  valueToIndexTable.emplace(value, index);
  indexToValueTable.emplace(index, value);
  forgetCachedLookups();
}

void COptionTranslator::addMapping(int32_t index, uint32_t id) {
  indexToIdTable.emplace(index, id);
  idToIndexTable.emplace(id, index);
  forgetCachedLookups();
}

void COptionTranslator::clear() {
  valueToIndexTable.clear();
  indexToValueTable.clear();
  indexToIdTable.clear();
  idToIndexTable.clear();
  forgetCachedLookups();
}

// ---- COptionMenu2 ----

namespace {
constexpr int32_t kOptionMenuKeyNotHandled = -1;
constexpr int32_t kOptionMenuKeyHandled = 1;
}  // namespace

COptionMenu2::COptionMenu2(const CRect& rect, CControlListener* l, int64_t t, CBitmap* bg,
                           CBitmap* clickBg, int32_t s)
    : COptionMenu(rect, l, t, bg, clickBg, s) {}

bool COptionMenu2::isTypeOf(const char* name) const {
  if (name && (strcmp(name, "COptionMenu2") == 0 || strcmp(name, "COptionMenu") == 0))
    return true;
  return CParamDisplay::isTypeOf(name);
}

CMessageResult COptionMenu2::notify(CBaseObject* sender, const char* message) {
  return CView::notify(sender, message);
}

double COptionMenu2::getValue() const {
  // Asks hasValueForIndex first because indexToValue answers 0.0 for an unrecorded index, which
  // would look like a real value.
  return hasValueForIndex(value) ? indexToValue(value) : value;
}

void COptionMenu2::setValue(double x) {
  if (x != getValue()) {
    setChosenIndex(valueToIndex(x));
    if (valueListener) valueListener->valueChanged(this);
    return;
  }
  // The outside value is unchanged, but several indexes may share it: with 1.0 recorded for 0 and
  // then 1, setValue(1.0) at index 1 looks up index 0. The chosen entry moves there while value is
  // put back, so getValue answers as before.
  const int32_t index = int32_t(valueToIndex(x));
  if (index != getCurrentIndex(true)) {
    const double kept = value;
    setChosenIndex(index);
    value = kept;
  }
}

CMouseEventResult COptionMenu2::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  // Compared as a whole, so a Control click with one more modifier or button falls through to the
  // tests below.
  if (buttons == (kLButton | kControl)) {
    beginEdit();
    setValue(getDefaultValue());
    if (isDirty() && listener) listener->valueChanged(this);
    endEdit(true);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  if (buttons & kRButton) return kMouseEventHandled;
  return COptionMenu::onMouseDown(where, buttons);
}

CMouseEventResult COptionMenu2::onMouseUp(CPoint& where, const int32_t& buttons) {
  if ((buttons & kRButton) && getParentContainer()) return kMouseEventHandled;
  return CView::onMouseUp(where, buttons);
}

CMouseEventResult COptionMenu2::onMouseMoved(CPoint&, const int32_t& buttons) {
  return (buttons & kRButton) ? kMouseEventHandled : kMouseEventNotImplemented;
}

int32_t COptionMenu2::steppedIndex(int32_t direction) const {
  const int32_t current = int32_t(value);
  if (stepThroughValues) {
    // Follows the recorded values, not the entries, and stops at a gap: with indexes 0, 1 and 3
    // recorded, a step of +1 from 1 finds no 2 and answers -1.
    const int32_t next = current + direction;
    return hasValueForIndex(next) ? next : -1;
  }
  const int32_t n = getNbEntries();
  // Passes over entries that cannot be chosen and does not wrap: with a separator at 1, a step of
  // +1 from 0 lands on 2.
  for (int32_t i = current + direction; i >= 0 && i < n; i += direction) {
    const CMenuItem* entry = getEntry(i);
    if (entry->isEnabled() && !entry->isSeparator() && !entry->isTitle()) return i;
  }
  return -1;
}

void COptionMenu2::takeSteppedEntry(int32_t index) {
  // A gesture of its own, without the focus moves of beginEdit/endEdit: a
  // menu stepped under the pointer must not pop up or take the focus.
  editing = true;
  if (listener) listener->controlBeginEdit(this);
  // index is already an entry index; setValue would read it as an outside value and look it up
  // again.
  setChosenIndex(index);
  if (listener) listener->valueChanged(this);
  editing = false;
  if (listener) listener->controlEndEdit(this);
  invalid();
}

int32_t COptionMenu2::onKeyDown(KeyCode& key) {
  if (!keysEnabled) return kOptionMenuKeyNotHandled;
  int32_t direction = 0;
  switch (key.virt) {
    case VKEY_RIGHT:
    case VKEY_DOWN:
      direction = 1;
      break;
    case VKEY_LEFT:
    case VKEY_UP:
      direction = -1;
      break;
    case VKEY_RETURN:
      // The base version is named because this class's own takeFocus only highlights a menu that
      // wants focus.
      COptionMenu::takeFocus();
      return kOptionMenuKeyHandled;
    default:
      return kOptionMenuKeyNotHandled;
  }
  const int32_t index = steppedIndex(direction);
  if (index >= 0) takeSteppedEntry(index);
  return kOptionMenuKeyHandled;
}

bool COptionMenu2::onWheel(const CPoint&, const int32_t& axis, const float& distance,
                           const int32_t&) {
  if (!active || !keysEnabled || axis != 1 || distance == 0) return false;
  // Turning the wheel towards the user moves down the list, as Down does.
  const int32_t index = steppedIndex(distance < 0 ? 1 : -1);
  if (index >= 0) takeSteppedEntry(index);
  return true;
}

void COptionMenu2::takeFocus() {
  if (!getWantsFocus()) {
    COptionMenu::takeFocus();
    return;
  }
  highlighted = true;
  invalid();
}

void COptionMenu2::looseFocus() {
  if (!getWantsFocus()) {
    COptionMenu::looseFocus();
    return;
  }
  highlighted = false;
  invalid();
}

void COptionMenu2::viewsConfigurationSet(void*, int32_t, const std::string& name) {
  for (int32_t i = 0; i < getNbEntries(); ++i) {
    if (getEntry(i)->getConfigurationName() != name) continue;
    // The chosen entry changes but value is put back, so getValue keeps its answer.
    const double kept = value;
    setChosenIndex(i);
    value = kept;
    invalid();
    return;
  }
}

}  // namespace VSTGUI
