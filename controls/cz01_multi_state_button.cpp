/*
 * Works out the shown state from the control's value each time through nearestStateIndex, so no
 * index is stored that could disagree with the value. Releasing the mouse or pressing an arrow key
 * goes through stepState, which writes a neighbour's value, tells the listener inside an edit
 * gesture and asks for a redraw. The rectangles used by draw are scaled copies of the record's,
 * rebuilt by scaleAreas at construction and on a zoom change, in the order of the states, so that
 * one index serves both lists.
 */
#include "controls/cz01_multi_state_button.h"

#include <cstring>

#include "controls/cz01_on_off_button.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"

namespace VSTGUI {

int32_t nearestStateIndex(const std::vector<ButtonStateDesc>& states, double value) {
  const size_t count = states.size();
  if (count == 0) return -1;
  size_t i = 0;
  while (i < count && states[i].value < value) ++i;
  if (i == count) return int32_t(count - 1);
  // The test for i == 0 has to come before the next line, which reads states[i - 1].
  if (states[i].value == value || i == 0) return int32_t(i);
  // With states 0, 0.5 and 1, a value of 0.2 stops the scan at index 1; 0.2 is nearer to 0 than to
  // 0.5, so index 0 is returned, while 0.3 gives index 1.
  const bool lowerIsNearer = value - states[i - 1].value <= states[i].value - value;
  return int32_t(lowerIsNearer ? i - 1 : i);
}

CZ01MultiStateButton::CZ01MultiStateButton(const MultiStateButtonDesc& d, CControlListener* l,
                                           int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d) {
  vmin = desc.minValue;
  vmax = desc.maxValue;
  value = defaultValue = double(float(desc.initialValue));
  setHoverEnabled(true);
  scaleAreas(1.0);
}

void CZ01MultiStateButton::draw(CDrawContext* context) {
  // Without states only the face shows, in the colours of a default state.
  static const ButtonStateDesc noState;
  const int32_t index = currentState();
  const ButtonStateDesc& state = index < 0 ? noState : desc.states[size_t(index)];
  const bool hl = isHighlighted();
  CRect area = index < 0 ? CRect() : stateAreas[size_t(index)];
  area.offset(faceArea.getTopLeft());
  if (state.image != nullptr) {
    CBitmap* image = hl && state.imageHover != nullptr ? state.imageHover : state.image;
    image->draw(context, area);
  } else {
    context->setFillColor(hl ? state.fillColorHover : state.fillColor);
    context->drawRoundRect(faceArea, kDrawFilled, desc.roundRatio);
    if (!state.text.empty()) {
      context->setFont(state.font);
      context->setFontColor(hl ? state.fontColorHover : state.fontColor);
      context->drawString(state.text.c_str(), area, kCenterText);
    }
  }
  setDirty(false);
}

void CZ01MultiStateButton::invalid() {
  CView::invalid();
  setDirty(false);
}

// Needs at least one state, since count is a divisor; the handlers check inputEnabled first.
void CZ01MultiStateButton::stepState(int32_t step, bool releaseFocus) {
  const int32_t count = int32_t(desc.states.size());
  // The second remainder keeps the index from going negative: with 3 states, a step of -1 from
  // index 0 gives -1, then 2 after adding count.
  const int32_t next = ((currentState() + step) % count + count) % count;
  beginEdit();
  // Rounding to float can land just above the state's value, as with 0.1; the scan then stops one
  // state later, and the nearness rule still returns the intended state.
  value = double(float(desc.states[size_t(next)].value));
  if (listener != nullptr) listener->valueChanged(this);
  endEdit(releaseFocus);
  invalid();
}

CMouseEventResult CZ01MultiStateButton::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!inputEnabled() || !(buttons & kLButton)) return kMouseEventNotHandled;
  // A click taken as a reset to the default asks for no release event, so onMouseUp does not step
  // the state as well.
  if (handleDefaultClick(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  return kMouseEventHandled;
}

CMouseEventResult CZ01MultiStateButton::onMouseUp(CPoint&, const int32_t&) {
  if (!inputEnabled()) return kMouseEventNotHandled;
  stepState(1, true);
  return kMouseEventHandled;
}

CMouseEventResult CZ01MultiStateButton::onMouseMoved(CPoint&, const int32_t&) {
  if (!inputEnabled()) return kMouseEventNotHandled;
  return kMouseEventHandled;
}

bool CZ01MultiStateButton::onWheel(const CPoint&, const int32_t& axis, const float&,
                                   const int32_t&) {
  if (!inputEnabled() || axis != 1) return false;
  // The wheel tells the listener of the unchanged value.
  beginEdit();
  if (listener != nullptr) listener->valueChanged(this);
  endEdit(true);
  invalid();
  return true;
}

int32_t CZ01MultiStateButton::onKeyDown(KeyCode& key) {
  if (!inputEnabled()) return -1;
  if (key.virt == VKEY_RIGHT || key.virt == VKEY_DOWN) {
    stepState(1, false);
    return 1;
  }
  if (key.virt == VKEY_LEFT || key.virt == VKEY_UP) {
    stepState(-1, false);
    return 1;
  }
  return -1;
}

void CZ01MultiStateButton::looseFocus() { showFocusAsHighlight(*this, false); }

void CZ01MultiStateButton::takeFocus() { showFocusAsHighlight(*this, true); }

bool CZ01MultiStateButton::isTypeOf(const char* name) const {
  return (name != nullptr && std::strcmp(name, "CZ01MultiStateButton") == 0) ||
         CControl::isTypeOf(name);
}

void CZ01MultiStateButton::setZoom(double factor) {
  CControl::setZoom(factor);
  scaleAreas(factor);
}

void CZ01MultiStateButton::scaleAreas(double factor) {
  stateAreas.clear();
  // Scales copies and leaves the record as it was, so repeated zoom changes do not add up.
  for (const ButtonStateDesc& s : desc.states) stateAreas.push_back(CRect(s.rect).scale(factor));
  faceArea = CRect(desc.viewRect).scale(factor);
}

}  // namespace VSTGUI
