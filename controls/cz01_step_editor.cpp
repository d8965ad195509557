/*
 * Connects the owner's buttons and menus to one step surface and keeps paging, on/off state and
 * data source in step between them. User edits arrive in valueChanged, act on the surface and go
 * on to the owner; programmatic sets arrive through valuePart in programmaticChange, which does
 * not itself tell the owner. Both share applyStateRole. Paging rests on one relation, step offset
 * = page * visible steps, so the grid scale and the page menu are updated together. Setup binds
 * controls, creates the surface and attaches data, and refreshControls then fills the page menu,
 * which must be bound by that time.
 */
#include "controls/cz01_step_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/dummy_control.h"
#include "toolkit/frame.h"
#include "toolkit/option_menu2.h"
#include "toolkit/text_label.h"

namespace VSTGUI {

namespace {

// The position in this table is the shape number handed to generateShape, so rampUp is 0 and sine
// is 10. Reordering the names changes which shape a button makes. The closing nullptr ends the
// search in shapeOfRole and must stay last.
const char* const kShapeRoles[] = {"rampUp",     "rampDown",   "concaveUp", "concaveDown",
                                   "convexUp",   "convexDown", "switchUp",  "switchDown",
                                   "triangle",   "rand",       "sine",      nullptr};

// Compares the role with each table entry; -1 tells roleControlChanged that the role is a
// parameter or unknown, not a shape. The role must not be null.
int32_t shapeOfRole(const char* role) {
  for (int32_t i = 0; kShapeRoles[i] != nullptr; ++i)
    if (std::strcmp(role, kShapeRoles[i]) == 0) return i;
  return -1;
}

// The page menu's divisor: pages per submenu.
int32_t pageGroupSize(int32_t configured) { return configured < 1 ? 10 : configured; }

// Pages are numbered from 0, so the last one offered is 126.
constexpr int32_t kPageCount = 127;

}  // namespace

const char* const* stepShapeRoleNames() { return kShapeRoles; }

CZ01StepEditor::CZ01StepEditor(const StepContainerDesc& d, CControlListener* ownerListener)
    : CViewContainer(d.rect, d.frame, nullptr), desc(d), owner(ownerListener) {
  // The zoomed copies start at scale 1; setZoom replaces them, while desc keeps the unscaled
  // rectangles.
  zoomedTabRect = desc.tabRect;
  zoomedInactiveRect = desc.inactiveRect;
  setTransparency(true);
}

CZ01StepEditor::~CZ01StepEditor() {
  // The source holds a plain pointer to this listener, so it must be released before the container
  // goes. The source therefore has to be alive here, or have been detached earlier with
  // setStepData(nullptr).
  if (data != nullptr) data->removeStepDataListener(this);
  data = nullptr;
  if (frameStart != nullptr) frameStart->forget();
  if (frameEnd != nullptr) frameEnd->forget();
  frameStart = frameEnd = nullptr;
  // The surface goes with the view tree; it must not call back into a half-destroyed container.
  if (surface != nullptr) surface->setStepData(nullptr);
}

// Null detaches the current source. Setting the same source again skips the removal and relies on
// addStepDataListener not adding a listener twice.
void CZ01StepEditor::setStepData(CZ01StepData* source) {
  if (data != nullptr && data != source) data->removeStepDataListener(this);
  data = source;
  if (surface != nullptr) surface->setStepData(source);
  if (source != nullptr) source->addStepDataListener(this);
}

void CZ01StepEditor::createEditor(const StepEditorDesc& d) {
  // Only the first record counts; a later call leaves the existing surface and its settings alone.
  if (surface != nullptr) return;
  surfaceDesc = d;
  surface = new CZ01StepEditorEditor(surfaceDesc, this);
  addView(surface);
  // Loop mode, display and data may have been set before the surface existed, so whatever is known
  // by now is handed over here.
  if (loopMode != nullptr) surface->setLoopMode(int32_t(loopMode->getValue()));
  if (valueDisplay != nullptr) surface->setValueDisplay(valueDisplay);
  if (data != nullptr) surface->setStepData(data);
}

// Stores the control in the member its role names and makes this container its listener, so user
// edits reach valueChanged. An unknown role is ignored and the control keeps its previous
// listener. Binding a role again replaces the stored pointer.
void CZ01StepEditor::addRoleView(const char* role, CControl* control) {
  if (role == nullptr || control == nullptr) return;
  const std::string r(role);
  struct Slot {
    const char* name;
    CControl* CZ01StepEditor::*member;
    bool valueListener;
  };
  // The flag marks the roles that programmaticChange acts on. The others respond to user edits
  // only, so setting them from code does not, for instance, trigger a copy or a rotation.
  static const Slot slots[] = {
      {"onOff", &CZ01StepEditor::onOff, true},
      {"reverseMode", &CZ01StepEditor::reverseMode, false},
      {"loopMode", &CZ01StepEditor::loopMode, true},
      {"syncMode", &CZ01StepEditor::syncMode, false},
      {"gridScale", &CZ01StepEditor::gridScale, true},
      {"speedScale", &CZ01StepEditor::speedScale, false},
      {"resetMode", &CZ01StepEditor::resetMode, false},
      {"minValue", &CZ01StepEditor::minValue, false},
      {"maxValue", &CZ01StepEditor::maxValue, false},
      {"copyToCB", &CZ01StepEditor::copyToCB, false},
      {"copyToCBEx", &CZ01StepEditor::copyToCBEx, false},
      {"copyFromCB", &CZ01StepEditor::copyFromCB, false},
      {"shiftLeft", &CZ01StepEditor::shiftLeft, false},
      {"shiftRight", &CZ01StepEditor::shiftRight, false},
      {"shapesExpandView", &CZ01StepEditor::shapesExpandView, false},
      {"clear", &CZ01StepEditor::clear, false},
      {"foldMode", &CZ01StepEditor::foldMode, false},
      {"frameSelection", &CZ01StepEditor::frameSelection, true},
  };
  if (r == "displayUser") {
    valueDisplay = dynamic_cast<CTextDisplay*>(control);
    control->setListener(this);
    return;
  }
  for (const Slot& slot : slots) {
    if (r != slot.name) continue;
    this->*slot.member = control;
    control->setListener(this);
    if (slot.valueListener) control->setValueListener(&valuePart);
    if (r == "shapesExpandView") {
      if (auto* button = dynamic_cast<CZ01ExpandViewButton*>(control))
        button->setTargetRoleControlListener(this);
    }
    return;
  }
}

// A null answer means either that nothing is bound or that the role is not in this list, as with
// syncMode and speedScale.
CControl* CZ01StepEditor::getRoleControl(const std::string& role) const {
  if (role == "onOff") return onOff;
  if (role == "loopMode") return loopMode;
  if (role == "gridScale") return gridScale;
  if (role == "minValue") return minValue;
  if (role == "maxValue") return maxValue;
  if (role == "copyToCB") return copyToCB;
  if (role == "copyToCBEx") return copyToCBEx;
  if (role == "copyFromCB") return copyFromCB;
  if (role == "shiftLeft") return shiftLeft;
  if (role == "shiftRight") return shiftRight;
  if (role == "shapesExpandView") return shapesExpandView;
  if (role == "clear") return clear;
  if (role == "foldMode") return foldMode;
  if (role == "frameSelection") return frameSelection;
  return nullptr;
}

void CZ01StepEditor::createFrameControl(int32_t tag, bool isEnd) {
  auto* control = new DummyCControl(this, tag);
  control->setValueListener(&valuePart);
  DummyCControl*& slot = isEnd ? frameEnd : frameStart;
  // The container holds its own reference to each frame control; a replaced one is released here
  // and the last one in the destructor.
  if (slot != nullptr) slot->forget();
  slot = control;
}

void CZ01StepEditor::reportFrame(int64_t start, int64_t end) {
  if (frameStart == nullptr || frameEnd == nullptr) return;
  // The surface's no-frame number, 2147483647, is stored in the control as -1. In the arguments,
  // -1 instead means that this end is not reported.
  auto stored = [](int64_t v) { return v == int64_t(kStepNoFrame) ? -1 : int32_t(v); };
  const bool startGiven = start != -1;
  const bool endGiven = end != -1;
  // Both ends are stored before either is announced, so a listener reacting to the start already
  // reads the new end.
  if (startGiven) frameStart->setValueInt(stored(start));
  if (endGiven) frameEnd->setValueInt(stored(end));
  if (startGiven) frameStart->sendValueChanged();
  if (endGiven) frameEnd->sendValueChanged();
}

void CZ01StepEditor::refreshControls() {
  rebuildFrameMenu(0);
  applyOnOff();
}

void CZ01StepEditor::setControlValueAndTell(CControl* control, double value) {
  if (control == nullptr) return;
  auto* menu = dynamic_cast<COptionMenu2*>(control);
  const double current = control->getValue();
  // An unchanged value ends here, which keeps the owner from being told about a set that changes
  // nothing.
  if (current == value) return;
  if (menu != nullptr)
    menu->setValue(value);
  else
    control->setValueSilently(value);
  control->setDirty(true);
  // The owner is called directly, not through this class's valueChanged, so that method's surface
  // handling is not started from here.
  if (owner != nullptr) owner->valueChanged(control);
}

void CZ01StepEditor::setGridScaleValue(double value) { setControlValueAndTell(gridScale, value); }
void CZ01StepEditor::setLoopModeValue(int32_t value) { setControlValueAndTell(loopMode, value); }

void CZ01StepEditor::setShapesButtonVisible(bool state) {
  if (shapesExpandView != nullptr) shapesExpandView->setVisible(state);
}
void CZ01StepEditor::setFoldButtonVisible(bool state) {
  if (foldMode != nullptr) foldMode->setVisible(state);
}
void CZ01StepEditor::setFoldButtonValue(bool state) {
  if (foldMode != nullptr) foldMode->setValue(state ? 1.0 : 0.0);
}

void CZ01StepEditor::expandView(CView* view) {
  if (view != nullptr) view->setVisible(true);
}
void CZ01StepEditor::collapseView(CView* view) {
  if (view != nullptr) view->setVisible(false);
}

void CZ01StepEditor::stepDataChanged() {
  if (surface != nullptr) surface->invalid();
}

// Parameter roles only update the remembered amplitude, steps and values; a shape role at value 1
// then generates with whatever is remembered. A release, with a value other than 1, generates
// nothing.
void CZ01StepEditor::roleControlChanged(const char* role, CControl* control) {
  if (role == nullptr || control == nullptr) return;
  const int32_t shape = control->getValue() == 1.0 ? shapeOfRole(role) : -1;
  const std::string r(role);
  if (r == "amplitude") amplitude = control->getValue();
  if (r == "startStep") startStep = int16_t(control->getValue());
  if (r == "endStep") endStep = int16_t(control->getValue());
  if (r == "startIValue") startValue = int16_t(control->getValue());
  if (r == "endIValue") endValue = int16_t(control->getValue());
  if (shape < 0 || surface == nullptr) return;
  // The panel's start and end may be crossed: start step 12 and end step 4 are passed as 4 to 12.
  surface->generateShape(shape, uint16_t(std::min(startStep, endStep)),
                         uint16_t(std::max(startStep, endStep)), std::min(startValue, endValue),
                         std::max(startValue, endValue), amplitude);
}

int32_t CZ01StepEditor::gridScaleCount(CControl* control) const {
  if (auto* menu = dynamic_cast<COptionMenu2*>(control)) return int32_t(menu->getValue());
  return int32_t(control->getValue());
}

// Integer division gives the page holding the first visible step: offset 40 with 16 visible steps
// is page 2. The guard avoids dividing by zero and reports page 0.
int32_t CZ01StepEditor::currentPage() const {
  if (surface == nullptr || surface->getNumVisibleSteps() < 1) return 0;
  return surface->getStepOffset() / surface->getNumVisibleSteps();
}

void CZ01StepEditor::setStepOffsetFromPage(int32_t page) {
  if (surface == nullptr) return;
  const int32_t offset = int32_t(double(page) * double(surface->getNumVisibleSteps()));
  // An offset already in place is not set again; page 3 with 16 visible steps asks for 48.
  if (offset != surface->getStepOffset()) surface->setStepOffset(offset);
}

// False means the caller must handle the control itself. Callers rule out a null control first;
// otherwise null would match an unbound role here. The owner is not told from this method.
bool CZ01StepEditor::applyStateRole(CControl* control) {
  const double v = control->getValue();
  if (control == onOff) {
    applyOnOff();
  } else if (control == loopMode) {
    if (surface != nullptr) surface->setLoopMode(int32_t(v));
  } else if (control == frameSelection) {
    if (surface != nullptr) setStepOffsetFromPage(int32_t(v));
    updateFrameMenuMarks(int32_t(v));
  } else {
    return false;
  }
  return true;
}

void CZ01StepEditor::valueChanged(CControl* control) {
  if (control == nullptr) return;
  const double v = control->getValue();
  if (applyStateRole(control)) {
    // Nothing more than the owner's notice below.
  } else if (control == gridScale) {
    if (surface != nullptr) {
      // The page must be read before the count changes. With offset 32 and 16 visible steps it is
      // page 2; dividing by a new count of 8 would give 4. Page 2 is kept, and rebuildFrameMenu
      // moves the offset to 16.
      const int32_t page = currentPage();
      const int32_t old = surface->getNumVisibleSteps();
      surface->setNumVisibleSteps(gridScaleCount(control), false);
      // The owner hears the new count after the surface has it but before the frame is adjusted,
      // hence the early return that avoids a second notice.
      if (owner != nullptr) owner->valueChanged(control);
      surface->adjustFrameAfterResize(old);
      rebuildFrameMenu(page);
    } else if (owner != nullptr) {
      owner->valueChanged(control);
    }
    return;
  } else if (control == minValue || control == maxValue) {
    // Either control changes the whole range, so both must be bound; sorting lets the user set
    // them in crossed order.
    if (surface != nullptr && minValue != nullptr && maxValue != nullptr) {
      const auto a = int16_t(minValue->getValue());
      const auto b = int16_t(maxValue->getValue());
      surface->setValueRange(std::min(a, b), std::max(a, b));
    }
  } else if (control == copyToCB || control == copyFromCB || control == copyToCBEx ||
             control == shiftLeft || control == shiftRight || control == clear) {
    // These act as push buttons: only the value 1 runs the operation, while the owner is told of
    // the release as well.
    if (v == 1.0 && surface != nullptr) {
      if (control == copyToCB)
        surface->copySteps(-1);
      else if (control == copyToCBEx)
        surface->copySteps(loopMode != nullptr ? int32_t(loopMode->getValue()) : -1);
      else if (control == copyFromCB)
        surface->pasteSteps();
      else if (control == shiftLeft)
        surface->rotateSteps(0);
      else if (control == shiftRight)
        surface->rotateSteps(1);
      else
        surface->clearSteps();
    }
  } else if (control == foldMode) {
    if (surface != nullptr) surface->setFold(v == 1.0);
  } else if (auto* sub = dynamic_cast<COptionMenu2*>(control)) {
    // Other bound roles can be option menus too, so only submenus made by rebuildFrameMenu count
    // as a page choice.
    if (std::find(pageMenus.begin(), pageMenus.end(), sub) != pageMenus.end()) applyPageChoice(sub);
  }
  if (owner != nullptr) owner->valueChanged(control);
}

void CZ01StepEditor::controlNotification(CControl* control, int32_t value) {
  if (owner != nullptr) owner->controlNotification(control, value);
}

void CZ01StepEditor::programmaticChange(CControl* control) {
  if (control == nullptr) return;
  const double v = control->getValue();
  // No owner notice follows on this path, unlike in valueChanged.
  if (applyStateRole(control)) return;
  if (control == gridScale) {
    if (surface == nullptr) return;
    const int32_t page = currentPage();
    const int32_t old = surface->getNumVisibleSteps();
    surface->setNumVisibleSteps(gridScaleCount(control), false);
    // Unlike a user edit, a programmatic count change adjusts the frame only when there is no
    // owner or its listener flag is 0.
    if (owner == nullptr || owner->getListenerFlag() == 0) surface->adjustFrameAfterResize(old);
    rebuildFrameMenu(page);
  } else if (control == frameStart && surface != nullptr) {
    surface->setFrameStart(int64_t(v));
  } else if (control == frameEnd && surface != nullptr) {
    surface->setFrameEnd(int64_t(v));
  }
}

void CZ01StepEditor::applyOnOff() {
  if (onOff == nullptr) return;
  const float v = float(onOff->getValue());
  // Only exact 0 and 1 switch the state; values in between leave it as it is.
  if (v != 1.0f && v != 0.0f) return;
  const bool on = v == 1.0f;
  if (on == isActive()) return;
  CViewContainer::setActive(on);
  if (desc.collapseWhenOff) {
    CRect r = getViewSize();
    // The record's sizes are unzoomed, so they are multiplied by the zoom factor: a width of 200
    // at zoom 1.5 becomes 300. The top left corner stays put.
    const double w = on ? desc.rect.getWidth() : desc.collapsedWidth;
    const double h = on ? desc.rect.getHeight() : desc.collapsedHeight;
    r.right = r.left + w * getZoomFactor();
    r.bottom = r.top + h * getZoomFactor();
    setViewSize(r, true);
    if (CView* parent = getParentView()) parent->invalid();
  }
  for (CView* view : activationViews) view->setActive(on);
  if (surface != nullptr) surface->setActive(on);
  invalid();
}

// Refills the page menu from scratch, selects the given page and moves the surface to it. The
// menu's entries, its value table and pageMenus are cleared together, since pageMenus points at
// submenus the old entries held.
void CZ01StepEditor::rebuildFrameMenu(int32_t page) {
  auto* menu = dynamic_cast<COptionMenu2*>(frameSelection);
  if (menu == nullptr) return;
  menu->removeAllEntries();
  menu->COptionTranslator::clear();
  menu->setMin(0);
  menu->setMax(127);
  pageMenus.clear();
  // A page beyond the last entry falls back to page 0.
  const int32_t selected = page < kPageCount ? page : 0;
  char title[64];
  if (!desc.groupedFrameMenu) {
    for (int32_t i = 0; i < kPageCount; ++i) {
      std::snprintf(title, sizeof title, "%d", i);
      menu->addEntry(title);
      menu->addValueMapping(i, i);
    }
    menu->setCurrent(selected);
  } else {
    const int32_t group = pageGroupSize(desc.frameGroupSize);
    // With the default group of 10 this gives 12 full submenus and a rest of 7, titled "120 -
    // 126".
    const int32_t full = kPageCount / group;
    const int32_t rest = kPageCount % group;
    auto addGroup = [&](int32_t first, int32_t count) {
      auto* sub = new COptionMenu2(CRect(0, 0, 0, 0), this, 0, nullptr, nullptr,
                                   menu->getStyle() != 0 ? 1537 : 512);
      sub->setCheckCurrent(menu->getCheckCurrent());
      for (int32_t i = 0; i < count; ++i) {
        std::snprintf(title, sizeof title, "%d", first + i);
        sub->addEntry(title);
        // A submenu maps its local index to the absolute page, so index 3 of "20 - 29" stands for
        // page 23. The parent maps each page to itself.
        sub->addValueMapping(first + i, i);
        menu->addValueMapping(first + i, first + i);
        if (first + i == selected) {
          sub->setCurrent(i);
          menu->setDisplayText(title);
        }
      }
      std::snprintf(title, sizeof title, "%d - %d", first, first + count - 1);
      menu->addSubmenu(sub, title);
      pageMenus.push_back(sub);
      // Drops the creating reference; from here the parent menu keeps the submenu alive, and
      // pageMenus holds only a plain pointer.
      sub->forget();
    };
    for (int32_t g = 0; g < full; ++g) addGroup(group * g, group);
    if (rest >= 2) addGroup(group * full, rest);
  }
  menu->addSeparator();
  menu->addEntry("Frame Selection", -1, 18);
  if (gridScale != nullptr && surface != nullptr) {
    // The same page starts at a different step once the visible count has changed, so the offset
    // is worked out again.
    const auto offset = int32_t(gridScaleCount(gridScale) * double(selected));
    if (offset != surface->getStepOffset()) surface->setStepOffset(offset);
  }
}

// Turns a pick in one submenu into a page of the parent menu. Index 3 of "20 - 29" is page 23,
// which with 16 visible steps puts the offset at 368. The other submenus lose their mark so that
// one page stays marked.
void CZ01StepEditor::applyPageChoice(COptionMenu2* submenu) {
  auto* parent = dynamic_cast<COptionMenu2*>(frameSelection);
  if (parent == nullptr || surface == nullptr) return;
  const int32_t index = submenu->getCurrentIndex();
  const int32_t page = int32_t(submenu->indexToValue(index));
  setStepOffsetFromPage(page);
  for (COptionMenu2* other : pageMenus)
    if (other != submenu) other->setCurrent(-1);
  if (CMenuItem* item = submenu->getEntry(index)) parent->setDisplayText(item->getTitle());
  // Set silently because the owner is told explicitly on the next line, with the parent menu as
  // the sender.
  parent->setValueSilently(page);
  if (owner != nullptr) owner->valueChanged(parent);
}

void CZ01StepEditor::updateFrameMenuMarks(int32_t page) {
  auto* parent = dynamic_cast<COptionMenu2*>(frameSelection);
  // A flat menu has no submenus to mark.
  if (parent == nullptr || !desc.groupedFrameMenu) return;
  for (COptionMenu2* sub : pageMenus) {
    const auto& table = sub->getIndexToValueTable();
    int32_t found = -1;
    // Searches the table backwards, from page to local index; a submenu without the page is
    // unmarked below.
    for (const auto& [index, value] : table)
      if (int32_t(value) == page) found = index;
    if (found < 0) {
      sub->setCurrent(-1);
      continue;
    }
    sub->setCurrent(found);
    if (CMenuItem* item = sub->getEntry(found)) parent->setDisplayText(item->getTitle());
  }
}

void CZ01StepEditor::drawRect(CDrawContext* context, const CRect& updateRect) {
  const CRect r = getViewSize();
  if (desc.frameStyle == 0) {
    const CRect& tab = zoomedTabRect;
    context->setFillColor(CColor(68, 68, 68, 255));
    context->drawRect(CRect(r.left, r.top, r.right, r.top + tab.getHeight()), kDrawFilled);
    context->setFillColor(desc.color);
    // The right edge slants at 45 degrees, because the top corner is drawn in by the tab's height:
    // a tab 60 wide and 16 high has a top edge ending at 44.
    const CPoint quad[4] = {CPoint(r.left + tab.left, r.top + tab.top),
                            CPoint(r.left + tab.left, r.top + tab.bottom),
                            CPoint(r.left + tab.right, r.top + tab.bottom),
                            CPoint(r.left + tab.right - tab.getHeight(), r.top + tab.top)};
    context->drawPolygon(quad, 4, kDrawFilled, true);
    context->drawRect(CRect(r.left, r.top + tab.bottom, r.right, r.bottom), kDrawFilled);
  } else if (desc.frameStyle == 1) {
    context->setFillColor(desc.color);
    context->drawRect(r, kDrawFilled);
  }
  CViewContainer::drawRect(context, updateRect);
  // The inactive colour goes on after the children, so it covers them as well as the background.
  if (!isActive()) {
    context->setFillColor(desc.inactiveColor);
    CRect over = zoomedInactiveRect;
    over.offset(r.left, r.top);
    context->drawRect(over, kDrawFilled);
  }
}

bool CZ01StepEditor::isTypeOf(const char* name) const {
  return std::strcmp(name, "CZ01StepEditor") == 0 || CViewContainer::isTypeOf(name);
}

void CZ01StepEditor::setZoom(double factor) {
  CViewContainer::setZoom(factor);
  // Scales a fresh copy of the record's rectangle each time, so repeated zooming does not
  // accumulate.
  zoomedTabRect = CRect(desc.tabRect).scale(factor);
  zoomedInactiveRect = CRect(desc.inactiveRect).scale(factor);
}

void CZ01StepEditor::applySettings(const SettingsMap& settings) {
  if (surface != nullptr) surface->applySettings(settings);
}

}  // namespace VSTGUI
