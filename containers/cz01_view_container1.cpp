#include "containers/cz01_view_container1.h"

#include <cstring>

#include "controls/cz01_on_off_button.h"
#include "toolkit/draw_context.h"

namespace VSTGUI {

CZ01ViewContainer1::CZ01ViewContainer1(const RoleContainerDesc& record,
                                       CControlListener* forward)
    : CViewContainer(record.rect, record.frame, nullptr),
      desc(record),
      forwardListener(forward),
      zoomedOverlayRect(record.overlayRect),
      zoomedSecondOverlayRect(record.secondOverlayRect) {
  setBackgroundColor(desc.backgroundColor);
  setInactiveBackgroundColor(desc.backgroundColor);
}

bool CZ01ViewContainer1::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CZ01ViewContainer1") == 0) || CViewContainer::isTypeOf(name);
}

void CZ01ViewContainer1::addRoleControl(const char* role, CControl* control) {
  if (!control) return;
  control->setValueListener(static_cast<CZ01ValueListenerPart*>(this));
  control->setListener(static_cast<CZ01ControlListenerPart*>(this));
  if (!role) return;
  if (std::strcmp(role, "onOff") == 0) {
    onOffControl = control;
  } else if (std::strcmp(role, "onOffReversed") == 0) {
    onOffControl = control;
    reversed = true;
  } else if (std::strcmp(role, "colorChange") == 0) {
    colorControl = control;
  } else {
    roles.emplace(role, control);  // a name already given keeps its first control
  }
}

const char* CZ01ViewContainer1::roleOf(CControl* control) const {
  for (const auto& [role, player] : roles)
    if (player == control) return role.c_str();
  return nullptr;
}

bool CZ01ViewContainer1::applySpecialRole(CControl* control) {
  if (control == onOffControl) {
    applyOnOff();
    return true;
  }
  if (control == colorControl) {
    applyColor();
    return true;
  }
  return false;
}

void CZ01ViewContainer1::controlChanged(CControl* control) {
  applySpecialRole(control);
  if (forwardListener) {
    forwardListener->controlBeginEdit(control);
    forwardListener->valueChanged(control);
    forwardListener->controlEndEdit(control);
  }
  if (!roleListener || roles.empty()) return;
  if (const char* role = roleOf(control)) roleListener->roleControlChanged(role, control);
}

void CZ01ViewContainer1::controlValueChanged(CControl* control) {
  if (applySpecialRole(control) || !roleListener || roles.empty()) return;
  if (const char* role = roleOf(control)) roleListener->roleControlValueChanged(role, control);
}

double CZ01ViewContainer1::onValue() const {
  if (auto* button = dynamic_cast<CZ01OnOffButton*>(onOffControl)) return button->getOnValue();
  return reversed ? 0.0 : 1.0;
}

double CZ01ViewContainer1::offValue() const {
  if (auto* button = dynamic_cast<CZ01OnOffButton*>(onOffControl)) return button->getOffValue();
  return reversed ? 1.0 : 0.0;
}

void CZ01ViewContainer1::applyOnOff() {
  const double v = onOffControl->getValue();
  bool state;
  if (v == onValue() && !active)
    state = true;
  else if (v == offValue() && active)
    state = false;
  else
    return;
  // Only the container's own look changes: its children stay usable.
  CView::setActive(state);
  for (CView* view : dependentViews) view->setActive(state);
  invalid();
}

void CZ01ViewContainer1::setActive(bool state) {
  CViewContainer::setActive(state);
  if (!state) {
    for (CView* view : dependentViews) view->setActive(false);
  } else if (onOffControl && onOffControl->getValue() == offValue()) {
    for (CView* view : dependentViews) view->setActive(false);
    CView::setActive(false);
  }
  invalid();
}

void CZ01ViewContainer1::drawRect(CDrawContext* context, const CRect& updateRect) {
  CViewContainer::drawRect(context, updateRect);
  if (active) return;
  const DrawOffsetRecord saved = pushDrawOffset(context);
  CRect local = updateRect;
  local.offset(-size.left, -size.top);
  local.bound(CRect(0, 0, size.getWidth(), size.getHeight()));
  context->setFillColor(desc.overlayColor);
  auto fill = [&](CRect r) {
    r.bound(local);
    if (!r.isEmpty()) context->drawRect(r, kDrawFilled);
  };
  fill(zoomedOverlayRect);
  if (!zoomedSecondOverlayRect.isEmpty()) fill(zoomedSecondOverlayRect);
  popDrawOffset(context, saved);
}

void CZ01ViewContainer1::setZoom(double factor) {
  CViewContainer::setZoom(factor);
  zoomedOverlayRect = CRect(desc.overlayRect).scale(factor);
  zoomedSecondOverlayRect = CRect(desc.secondOverlayRect).scale(factor);
}

namespace {
void addRoleColorRanges(CZ01ViewContainer1::ColorRanges& ranges, double low, double high,
                        const std::set<RoleColorEntry>& entries) {
  ranges[{low, high}].insert(entries.begin(), entries.end());
}

// Calls tell for each entry of the first range (in (low, high) order) holding value.
template <class Tell>
void tellRoleColorRange(const CZ01ViewContainer1::ColorRanges& ranges, double value, Tell tell) {
  for (const auto& [range, entries] : ranges) {
    if (range.first <= value && value <= range.second) {
      for (const RoleColorEntry& e : entries) tell(e);
      return;
    }
  }
}
}  // namespace

void CZ01ViewContainer1::addColorRanges(double low, double high,
                                        const std::set<RoleColorEntry>& entries) {
  addRoleColorRanges(colorRanges, low, high, entries);
}

void CZ01ViewContainer1::addSecondColorRanges(double low, double high,
                                              const std::set<RoleColorEntry>& entries) {
  addRoleColorRanges(secondColorRanges, low, high, entries);
}

void CZ01ViewContainer1::applyColor() {
  const double v = colorControl->getValue();
  if (v == lastColorValue) return;
  lastColorValue = v;
  if (!colorListener) return;
  tellRoleColorRange(colorRanges, v, [&](const RoleColorEntry& e) {
    colorListener->colorEntryChosen(e.first, e.second, e.attributes);
  });
  tellRoleColorRange(secondColorRanges, v, [&](const RoleColorEntry& e) {
    colorListener->secondColorEntryChosen(e.first, e.second, e.attributes);
  });
}

void CZ01ViewContainer1::refresh() {
  if (onOffControl) applyOnOff();
  if (colorControl) applyColor();
}

}  // namespace VSTGUI
