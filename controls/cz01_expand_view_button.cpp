/*
 * Toggles a target view between shown and hidden on mouse up, taking the target's own visibility
 * as the open or closed state. Opening and closing go through the parent object if there is one,
 * otherwise through the target's frame. Closing can also start from a listened control or from the
 * button's removal. Settings and zoom changes both end in placeTargetContent, which positions the
 * panel's first child.
 */
#include "controls/cz01_expand_view_button.h"

#include <cstring>

#include "controls/cz01_text_button.h"
#include "runtime/text.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

namespace {
// The type check is what makes the static_cast valid. Null and views of other types answer null,
// which callers take as nothing to do.
CViewContainer* targetAsContainer(CView* view) {
  return view != nullptr && view->isTypeOf("CViewContainer") ? static_cast<CViewContainer*>(view)
                                                             : nullptr;
}
}  // namespace

CZ01ExpandViewButton::CZ01ExpandViewButton(const ExpandViewButtonDesc& d, CControlListener* l,
                                           int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d), zoomedRect(d.viewRect) {
  // The record copies only the pointer, so this reference keeps the target alive; the destructor
  // gives it back.
  if (desc.target != nullptr) desc.target->remember();
  setHoverEnabled(true);
}

CZ01ExpandViewButton::~CZ01ExpandViewButton() {
  if (desc.target != nullptr) desc.target->forget();
}

void CZ01ExpandViewButton::draw(CDrawContext* context) {
  const bool hl = isHighlighted();
  drawPushButtonFace(context, *this, desc, pressed);
  if (!desc.title.empty()) {
    context->setFont(desc.font);
    context->setFontColor(hl ? desc.fontColorHover : desc.fontColor);
    context->drawString(desc.title.c_str(), size, kCenterText);
  }
  setDirty(false);
}

void CZ01ExpandViewButton::invalid() {
  CView::invalid();
  setDirty(false);
}

// Dereferences the target unchecked, as collapseTarget does, so callers test it for null first.
// Without a parent, a target that has no frame is left alone.
void CZ01ExpandViewButton::expandTarget() {
  if (desc.parent != nullptr)
    desc.parent->expandView(desc.target);
  else if (CFrame* f = desc.target->getFrame())
    f->addOverlayView(desc.target);
}

void CZ01ExpandViewButton::collapseTarget() {
  if (desc.parent != nullptr)
    desc.parent->collapseView(desc.target);
  else if (CFrame* f = desc.target->getFrame())
    f->removeOverlayView(desc.target);
}

// Only shows the pressed face; the toggle waits for onMouseUp. Other buttons and an inactive
// control leave the event to others.
CMouseEventResult CZ01ExpandViewButton::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  if (desc.showPressed) {
    pressed = true;
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CZ01ExpandViewButton::onMouseUp(CPoint&, const int32_t&) {
  if (!active) return kMouseEventNotHandled;
  if (desc.target != nullptr) {
    // Reading the visibility here means a panel closed by valueChanged or removed opens again on
    // the next click, with no flag to keep in step.
    if (desc.target->isVisible())
      collapseTarget();
    else
      expandTarget();
  }
  // Reset before invalid, so the next draw shows the released face.
  if (desc.showPressed) pressed = false;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01ExpandViewButton::onMouseMoved(CPoint&, const int32_t&) {
  if (!active) return kMouseEventNotHandled;
  return kMouseEventHandled;
}

void CZ01ExpandViewButton::valueChanged(CControl*) {
  // Runs without a visibility test, so a parent object must accept collapseView for a view that is
  // already hidden.
  if (desc.target != nullptr) collapseTarget();
}

bool CZ01ExpandViewButton::removed(CView* parentView) {
  // Collapses before the base class handles the removal.
  if (desc.collapseOnRemove && desc.target != nullptr && desc.target->isVisible() &&
      desc.target->getFrame() != nullptr)
    collapseTarget();
  return CControl::removed(parentView);
}

bool CZ01ExpandViewButton::isTypeOf(const char* name) const {
  return (name != nullptr && std::strcmp(name, "CZ01ExpandViewButton") == 0) ||
         CControl::isTypeOf(name);
}

void CZ01ExpandViewButton::placeTargetContent(double zoomFactor) {
  CViewContainer* panel = targetAsContainer(desc.target);
  if (panel == nullptr || panel->getNbViews() == 0) return;
  CView* content = panel->getView(0);
  const CRect old = content->getViewSize();
  // The offsets are unzoomed and are scaled here, while the content's current size is kept:
  // offsets 40 and 10 at zoom 1.5 put a 200 by 100 child at (60, 15, 260, 115).
  const double x = expandX * zoomFactor, y = expandY * zoomFactor;
  const CRect placed(x, y, x + old.getWidth(), y + old.getHeight());
  content->setViewSize(placed, true);
  content->setMouseableArea(placed);
}

void CZ01ExpandViewButton::applySettings(const SettingsMap& settings) {
  auto read = [&](const char* key, double& into) {
    auto it = settings.find(key);
    if (it == settings.end()) return false;
    double number = 0.0;
    // Text that is not a number counts as 0, whereas a missing key leaves the field unchanged and
    // ends applySettings. With only EXPANDX present, its value is stored but nothing is placed.
    into = korvane::KStringToDouble(it->second, number) ? number : 0.0;
    return true;
  };
  if (!read("EXPANDX", expandX)) return;
  if (!read("EXPANDY", expandY)) return;
  placeTargetContent(getZoomFactor());
}

void CZ01ExpandViewButton::setZoom(double factor) {
  CControl::setZoom(factor);
  // Scales from the record's rectangle, not the last zoomed one, so repeated zooming does not
  // accumulate. An offset of -1.0 counts as not set and leaves the content where it is.
  zoomedRect = CRect(desc.viewRect).scale(factor);
  if (expandX != -1.0 && expandY != -1.0) placeTargetContent(factor);
}

void CZ01ExpandViewButton::setTargetRoleControlListener(CZ01RoleControlListener* roleListener) {
  if (desc.target == nullptr) return;
  if (auto* own = dynamic_cast<CZ01RoleControlContainer*>(desc.target)) {
    own->setRoleControlListener(roleListener);
    return;
  }
  CViewContainer* panel = targetAsContainer(desc.target);
  if (panel == nullptr) return;
  for (CView* child : panel->getChildren()) {
    if (auto* roles = dynamic_cast<CZ01RoleControlContainer*>(child)) {
      roles->setRoleControlListener(roleListener);
      return;
    }
  }
}

}  // namespace VSTGUI
