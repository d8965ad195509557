/*
 * Draws and runs five kinds of button control: exclusive choices, bit-mask check boxes, a push
 * button, a close cross and a text button with an optional activation key. The radio and check
 * controls share helpers that scale their parts, find the part under the pointer and track the
 * hovered one. A press on them stores its position, and the release acts if both points resolve to
 * the same part. The value is stored before the listener is called, inside a begin and end of
 * edit, and a redraw follows. The other three keep a pressed flag for their look and report a
 * click through sendPushClick. Zoomed geometry is recomputed from the unscaled description, so
 * repeated zoom changes do not add up.
 */
#include "controls/cz01_plain_buttons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"

namespace VSTGUI {

namespace {

// Exact, case-sensitive comparison; a null name matches nothing, so strcmp is not reached with it.
bool namesButtonClass(const char* name, const char* own) {
  return name != nullptr && std::strcmp(name, own) == 0;
}

// Relative rectangles scaled by zoom and placed in view coordinates at the control's top-left.
template <class Part>
std::vector<CRect> placedButtonAreas(const std::vector<Part>& parts, const CRect& control, double zoom) {
  // The result keeps the order of the parts, so one index serves for a part and its area in
  // drawing and hit testing.
  std::vector<CRect> out;
  out.reserve(parts.size());
  // Works on a copy, leaving the description unscaled. Scaling comes before the offset because the
  // control's position must not be multiplied: a part with left 10 and right 30, at zoom 2 in a
  // control at x 100, ends up at 120 to 160.
  for (const Part& part : parts) out.push_back(CRect(part.rect).scale(zoom).offset(control.getTopLeft()));
  return out;
}

void drawButtonText(CDrawContext* context, const std::string& text, CFontDesc* font,
                 const CColor& colour, const CRect& area) {
  // Empty text returns before the font and colour of the context are touched.
  if (text.empty()) return;
  context->setFont(font);
  context->setFontColor(colour);
  context->drawString(text.c_str(), area, kCenterText);
}

// A null image draws nothing, which lets callers pass optional images straight from a description.
void drawButtonImage(CDrawContext* context, CBitmap* image, const CRect& area) {
  if (image != nullptr) image->draw(context, area);
}

// One user change of a control: the edit gesture around the listener's call.
void sendButtonChange(CControl& control) {
  // The listener reads the control while it is being called, so the new value must be in place
  // before this runs. Without a listener the edit is still opened and closed, keeping the pair
  // balanced.
  control.beginEdit();
  if (CControlListener* l = control.getListener()) l->valueChanged(&control);
  control.endEdit(true);
}

// The hovered part of radio or check buttons follows the pointer; a change shows the part's
// context text and redraws.
template <class Buttons, class Part>
CMouseEventResult followPointer(Buttons& buttons, const std::vector<Part>& parts,
                                const std::vector<CRect>& areas, int32_t& hovered,
                                const CPoint& where) {
  if (!buttons.isActive()) return kMouseEventNotHandled;
  // Asks for an exact hit, so a gap between parts gives -1 and clears the hover, whereas a click
  // in the same gap goes to the nearest part.
  const int32_t now = hitButtonArea(areas, where, false);
  // Moves within one part stop here, so the context text and the redraw are not repeated for each
  // pointer event.
  if (now != hovered) {
    hovered = now;
    buttons.showContextText(now >= 0 ? parts[size_t(now)].contextText.c_str() : nullptr);
    buttons.invalid();
  }
  return kMouseEventHandled;
}

// Ends the hover when the pointer leaves. The base handler is called with its class name because a
// plain call would reach the control's own override, which calls this helper again.
template <class Buttons>
CMouseEventResult leaveButtonParts(Buttons& buttons, int32_t& hovered, CPoint& where,
                                   const int32_t& mouseButtons) {
  buttons.CControl::onMouseExited(where, mouseButtons);
  buttons.showContextText(nullptr);
  hovered = -1;
  buttons.invalid();
  return kMouseEventHandled;
}

// Distance from x to the nearer of two edges, also when x lies between them: for edges 0 and 20,
// both 24 and 4 give 4.
double buttonEdgeDistance(double x, double low, double high) {
  return std::min(std::fabs(x - low), std::fabs(x - high));
}

}  // namespace

// Returns the index of the area at a point, or -1. With nearest set, a point that hits nothing
// gets the closest area instead, so -1 then means there are no areas, given ordinary finite
// coordinates.
int32_t hitButtonArea(const std::vector<CRect>& areas, const CPoint& where, bool nearest) {
  if (areas.empty()) return -1;
  // Areas that share one left edge count as a single column, where only the height of the pointer
  // matters. A point to the side of a row therefore still hits that row. A lone area is treated
  // this way too.
  const bool oneColumn = std::all_of(areas.begin(), areas.end(),
                                     [&](const CRect& r) { return r.left == areas[0].left; });
  for (size_t i = 0; i < areas.size(); ++i) {
    const CRect& r = areas[i];
    // The bottom edge is excluded, so rows that touch do not both claim it: with rows 0 to 20 and
    // 20 to 40, y 20 belongs to the second. Where areas overlap, the earlier index wins.
    const bool hit = oneColumn ? (where.y >= r.top && where.y < r.bottom) : r.pointInside(where);
    if (hit) return int32_t(i);
  }
  if (!nearest) return -1;
  int32_t best = -1;
  double bestDistance = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < areas.size(); ++i) {
    const CRect& r = areas[i];
    // For rows 0 to 20 and 30 to 50, y 24 is 4 from the first and 6 from the second, so index 0 is
    // chosen. Outside a single column the horizontal edge distance is added to the vertical one.
    double d = buttonEdgeDistance(where.y, r.top, r.bottom);
    if (!oneColumn) d += buttonEdgeDistance(where.x, r.left, r.right);
    // The strict comparison leaves a tie with the earlier area.
    if (d < bestDistance) {
      bestDistance = d;
      best = int32_t(i);
    }
  }
  return best;
}

// ---- Radio buttons ----

CZ01RadioButtons::CZ01RadioButtons(const RadioButtonsDesc& d, CControlListener* l, int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d), zoomedRect(d.viewRect) {
  vmin = desc.minValue;
  vmax = desc.maxValue;
  // Rounded through float just as select does, so choosing the initial state again stores the
  // identical number.
  value = defaultValue = double(float(desc.initialValue));
  // One reference is taken for each state, even when states share a font; the destructor gives
  // back the same number.
  for (ButtonStateDesc& s : desc.states)
    if (s.font != nullptr) s.font->remember();
  // Derives a grid for the arrow keys from the part positions. Lefts of 0, 50, 0, 50 reduce to 0
  // and 50, giving two columns, and a part at 50 gets column 1. Positions are compared exactly, so
  // parts meant to share a column need equal lefts.
  std::vector<double> lefts, tops;
  for (const ButtonStateDesc& s : desc.states) {
    lefts.push_back(s.rect.left);
    tops.push_back(s.rect.top);
  }
  auto distinct = [](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  distinct(lefts);
  distinct(tops);
  columns = int32_t(lefts.size());
  rows = int32_t(tops.size());
  for (size_t i = 0; i < desc.states.size(); ++i) {
    const CRect& r = desc.states[i].rect;
    const std::pair<int32_t, int32_t> cell(
        int32_t(std::lower_bound(lefts.begin(), lefts.end(), r.left) - lefts.begin()),
        int32_t(std::lower_bound(tops.begin(), tops.end(), r.top) - tops.begin()));
    cellOfState.push_back(cell);
    // If two states fall on the same cell, emplace keeps the earlier one as the target of the
    // arrow keys; the later one still knows its own cell.
    stateOfCell.emplace(cell, int32_t(i));
  }
  placeAreas();
  setHoverEnabled(true);
}

CZ01RadioButtons::~CZ01RadioButtons() {
  for (ButtonStateDesc& s : desc.states)
    if (s.font != nullptr) s.font->forget();
}

void CZ01RadioButtons::placeAreas() { areas = placedButtonAreas(desc.states, size, getZoomFactor()); }

void CZ01RadioButtons::draw(CDrawContext* context) {
  // Selection is worked out from the value at each draw, so a value changed from outside shows
  // correctly at the next redraw.
  const int32_t selected = selectedState();
  for (size_t i = 0; i < desc.states.size(); ++i) {
    const ButtonStateDesc& s = desc.states[i];
    const bool isSelected = int32_t(i) == selected, isHovered = int32_t(i) == hovered;
    // The normal image decides whether a state is drawn as pictures or as text. A missing hover
    // picture falls back to the plain one for the same selection, and a missing unselected picture
    // leaves the area empty.
    if (s.image != nullptr) {
      CBitmap* image = isSelected ? (isHovered && s.imageHover ? s.imageHover : s.image)
                                  : (isHovered && s.imageUnselectedHover ? s.imageUnselectedHover
                                                                         : s.imageUnselected);
      drawButtonImage(context, image, areas[i]);
    } else if (isSelected) {
      drawButtonText(context, s.text, s.font, isHovered ? s.fontColorHover : s.fontColor, areas[i]);
    } else {
      drawButtonText(context, s.textUnselected, s.font,
                  isHovered ? s.fontColorUnselectedHover : s.fontColorUnselected, areas[i]);
    }
  }
  // The second value is overlaid after all the parts so that it lies on top. When both values fall
  // on the same state, the selected mark is left out and just the secondary image is drawn.
  if (isSecondaryValueShown() && selected >= 0) {
    const int32_t second = nearestStateIndex(desc.states, getSecondaryValue());
    if (second != selected)
      drawButtonImage(context, desc.states[size_t(selected)].selectedMarkImage, areas[size_t(selected)]);
    drawButtonImage(context, desc.states[size_t(second)].secondaryImage, areas[size_t(second)]);
  }
  setDirty(false);
}

// The dirty flag is cleared right after the redraw request, so the request itself is what brings
// the repaint, not a flag left standing.
void CZ01RadioButtons::invalid() {
  CView::invalid();
  setDirty(false);
}

// Takes a valid state index; it is not checked here. The listener is told even if that state was
// already selected.
void CZ01RadioButtons::select(int32_t index) {
  value = double(float(desc.states[size_t(index)].value));
  sendButtonChange(*this);
  invalid();
}

CMouseEventResult CZ01RadioButtons::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  // A click that restores the default is finished here. The returned code asks for no move or
  // release, so onMouseUp does not go on to select a part from it.
  if (handleDefaultClick(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  pressPoint = where;
  return kMouseEventHandled;
}

CMouseEventResult CZ01RadioButtons::onMouseUp(CPoint& where, const int32_t&) {
  if (!active) return kMouseEventNotHandled;
  // Press and release must resolve to the same part, so dragging to another one before letting go
  // cancels the click. Both use the nearest part, which makes gaps clickable.
  const int32_t pressed = hitButtonArea(areas, pressPoint, true);
  if (pressed >= 0 && pressed == hitButtonArea(areas, where, true)) select(pressed);
  return kMouseEventHandled;
}

CMouseEventResult CZ01RadioButtons::onMouseMoved(CPoint& where, const int32_t&) {
  return followPointer(*this, desc.states, areas, hovered, where);
}

CMouseEventResult CZ01RadioButtons::onMouseExited(CPoint& where, const int32_t& buttons) {
  return leaveButtonParts(*this, hovered, where, buttons);
}

bool CZ01RadioButtons::onWheel(const CPoint&, const int32_t& axis, const float&, const int32_t&) {
  if (!active || axis != 1 || desc.states.empty()) return false;
  sendButtonChange(*this);
  return true;
}

int32_t CZ01RadioButtons::onKeyDown(KeyCode& key) {
  const int32_t current = selectedState();
  // Must precede the steps below: a valid selection means at least one state exists, so the grid
  // has a column and a row and the remainders do not divide by zero.
  if (!active || current < 0) return -1;
  auto [column, row] = cellOfState[size_t(current)];
  switch (key.virt) {
    // Steps wrap around within the row or column. Adding columns - 1 keeps the number from going
    // negative: with 3 columns, left from column 0 gives (0 + 3 - 1) % 3 = 2.
    case VKEY_LEFT: column = (column + columns - 1) % columns; break;
    case VKEY_RIGHT: column = (column + 1) % columns; break;
    case VKEY_UP: row = (row + rows - 1) % rows; break;
    case VKEY_DOWN: row = (row + 1) % rows; break;
    default: return -1;
  }
  // The grid may have holes. A step onto an empty cell leaves the selection alone and reports the
  // key as unused instead of searching further.
  auto it = stateOfCell.find({column, row});
  if (it == stateOfCell.end()) return -1;
  select(it->second);
  return 1;
}

bool CZ01RadioButtons::isTypeOf(const char* name) const {
  return namesButtonClass(name, "CZ01RadioButtons") || CControl::isTypeOf(name);
}

void CZ01RadioButtons::setZoom(double factor) {
  CControl::setZoom(factor);
  // Starts again from the unscaled rectangle, so zoom 2 followed by 1.5 gives 1.5 and not 3. The
  // areas come after the base call because they depend on the control's size and zoom factor.
  zoomedRect = CRect(desc.viewRect).scale(factor);
  placeAreas();
}

// ---- Check buttons ----

CZ01CheckButtons::CZ01CheckButtons(const CheckButtonsDesc& d, CControlListener* l, int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d), zoomedRect(d.viewRect) {
  vmin = desc.minValue;
  vmax = desc.maxValue;
  value = defaultValue = double(desc.initialValue);
  // Holds one font reference per item for the life of the control, matched in the destructor.
  for (CheckButtonItem& item : desc.items)
    if (item.font != nullptr) item.font->remember();
  placeAreas();
  setHoverEnabled(true);
}

CZ01CheckButtons::~CZ01CheckButtons() {
  for (CheckButtonItem& item : desc.items)
    if (item.font != nullptr) item.font->forget();
}

void CZ01CheckButtons::placeAreas() { areas = placedButtonAreas(desc.items, size, getZoomFactor()); }

// An item counts as checked when all bits of its mask are set. With mask 6, a value of 2 leaves it
// unchecked, while 6 or 7 checks it.
bool CZ01CheckButtons::isChecked(int32_t item) const {
  const int32_t mask = desc.items[size_t(item)].mask;
  return (int32_t(value) & mask) == mask;
}

void CZ01CheckButtons::draw(CDrawContext* context) {
  for (size_t i = 0; i < desc.items.size(); ++i) {
    const CheckButtonItem& item = desc.items[i];
    const bool checked = isChecked(int32_t(i)), hl = int32_t(i) == hovered;
    // Items with a checked image are drawn from images, which do not vary with the active state;
    // the inactive colours belong to the text form below.
    if (item.imageChecked != nullptr) {
      CBitmap* image = checked ? (hl && item.imageCheckedHover ? item.imageCheckedHover
                                                               : item.imageChecked)
                               : (hl && item.imageUncheckedHover ? item.imageUncheckedHover
                                                                 : item.imageUnchecked);
      drawButtonImage(context, image, areas[i]);
    } else {
      // Looks: inactive, checked and highlighted, checked, highlighted, unchecked.
      const CColor& fill = !active           ? item.fillColorInactive
                           : checked && hl   ? item.fillColorCheckedHover
                           : checked         ? item.fillColorChecked
                           : hl              ? item.fillColorHover
                                             : item.fillColorUnchecked;
      const CColor& frame = !active          ? item.frameColorInactive
                            : checked && hl  ? item.frameColorCheckedHover
                            : checked        ? item.frameColorChecked
                            : hl             ? item.frameColorHover
                                             : item.frameColorUnchecked;
      const CColor& text = !active           ? item.fontColorInactive
                           : checked && hl   ? item.fontColorCheckedHover
                           : checked         ? item.fontColorChecked
                           : hl              ? item.fontColorHover
                                             : item.fontColorUnchecked;
      if (item.drawBackground) {
        context->setFillColor(fill);
        context->setFrameColor(frame);
        if (item.rounded)
          context->drawRoundRect(areas[i], item.backgroundStyle, item.roundRatio);
        else
          context->drawRect(areas[i], item.backgroundStyle);
      }
      drawButtonText(context, checked ? item.textChecked : item.textUnchecked, item.font, text,
                  areas[i]);
    }
    // The second value is tested against the same mask as the first, and its mark is drawn for
    // both outcomes, over the item's normal look.
    if (isSecondaryValueShown() && item.secondaryImageChecked != nullptr) {
      const bool inSecond = (int32_t(getSecondaryValue()) & item.mask) == item.mask;
      drawButtonImage(context, inSecond ? item.secondaryImageChecked : item.secondaryImageUnchecked,
                areas[i]);
    }
  }
  setDirty(false);
}

void CZ01CheckButtons::invalid() {
  CView::invalid();
  setDirty(false);
}

CMouseEventResult CZ01CheckButtons::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  // A right press is taken without storing a position; the matching release is also taken without
  // changing the value.
  if (buttons & kRButton) return kMouseEventHandled;
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  if (handleDefaultClick(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  pressPoint = where;
  return kMouseEventHandled;
}

CMouseEventResult CZ01CheckButtons::onMouseUp(CPoint& where, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  if (!(buttons & kLButton)) return kMouseEventHandled;
  const int32_t index = hitButtonArea(areas, pressPoint, true);
  // All the early returns come before beginEdit, so an abandoned click opens no edit and tells the
  // listener nothing.
  if (index < 0 || index != hitButtonArea(areas, where, true)) return kMouseEventHandled;
  const CheckButtonItem& item = desc.items[size_t(index)];
  int32_t bits = int32_t(value);
  const bool allSet = (bits & item.mask) == item.mask;
  beginEdit();
  if (item.exclusive) {
    // An exclusive item replaces the whole value. With masks 1, 2 and an exclusive 4, a value of 3
    // becomes 4, and a second click clears it to 0.
    bits = allSet ? bits & ~item.mask : item.mask;
  } else {
    auto firstExclusive = std::find_if(desc.items.begin(), desc.items.end(),
                                       [](const CheckButtonItem& i) { return i.exclusive; });
    // Picking an ordinary item while the exclusive one is set first drops everything: from 4, a
    // click on mask 1 gives 1, not 5.
    if (firstExclusive != desc.items.end() && (bits & firstExclusive->mask) == firstExclusive->mask)
      bits = 0;
    // The mask is tested again because the bits may just have been cleared. With exclusive mask 4
    // and a value of 5, a click on mask 1 empties the value and then sets 1; the earlier allSet
    // would have removed it instead.
    bits = (bits & item.mask) == item.mask ? bits & ~item.mask : bits | item.mask;
  }
  // The number passes through float, which holds whole numbers exactly up to 16777216.
  value = double(float(bits));
  if (listener != nullptr) listener->valueChanged(this);
  endEdit(true);
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01CheckButtons::onMouseMoved(CPoint& where, const int32_t&) {
  return followPointer(*this, desc.items, areas, hovered, where);
}

CMouseEventResult CZ01CheckButtons::onMouseExited(CPoint& where, const int32_t& buttons) {
  return leaveButtonParts(*this, hovered, where, buttons);
}

bool CZ01CheckButtons::isTypeOf(const char* name) const {
  return namesButtonClass(name, "CZ01CheckButtons") || CControl::isTypeOf(name);
}

void CZ01CheckButtons::setZoom(double factor) {
  CControl::setZoom(factor);
  zoomedRect = CRect(desc.viewRect).scale(factor);
  placeAreas();
}

// ---- Plain button ----

CZ01Button::CZ01Button(const CZ01ButtonDesc& d, CControlListener* l, int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d), zoomedRect(d.viewRect) {
  setHoverEnabled(true);
}

void CZ01Button::draw(CDrawContext* context) {
  // The pressed flag is the only look state kept here; colours and text come from the description.
  drawPushButtonFace(context, *this, desc, pressed);
  setDirty(false);
}

void CZ01Button::invalid() {
  CView::invalid();
  setDirty(false);
}

CMouseEventResult CZ01Button::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  pressed = true;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01Button::onMouseUp(CPoint&, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  // The click is reported while the button still counts as pressed; the look is reset afterwards.
  // A release of another button sends nothing but ends the pressed look as well.
  if (buttons & kLButton) sendPushClick(*this, desc.notifyRelease, true);
  pressed = false;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01Button::onMouseMoved(CPoint&, const int32_t&) {
  return active ? kMouseEventHandled : kMouseEventNotHandled;
}

bool CZ01Button::isTypeOf(const char* name) const {
  return namesButtonClass(name, "CZ01Button") || CControl::isTypeOf(name);
}

void CZ01Button::setZoom(double factor) {
  CControl::setZoom(factor);
  zoomedRect = CRect(desc.viewRect).scale(factor);
}

// ---- Close button ----

CZ01CloseButton::CZ01CloseButton(const CloseButtonDesc& d, CControlListener* l, int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d) {
  setHoverEnabled(true);
  // Corners are kept relative to the control, at zoom 1 to begin with; setZoom replaces them with
  // scaled ones.
  crossTopLeft = desc.crossRect.getTopLeft();
  crossBottomRight = desc.crossRect.getBottomRight();
  zoomedLineWidth = desc.lineWidth;
  zoomedUnusedLength = desc.unusedLength;
}

void CZ01CloseButton::draw(CDrawContext* context) {
  const CColor *cross, *fill, *frame;
  // The order sets the priority: pressed beats highlighted, which beats inactive.
  if (pressed) {
    cross = &desc.crossColorPressed, fill = &desc.fillColorPressed, frame = &desc.frameColorPressed;
  } else if (isHighlighted()) {
    cross = &desc.crossColorHover, fill = &desc.fillColorHover, frame = &desc.frameColorHover;
  } else if (!active) {
    cross = &desc.crossColorInactive, fill = &desc.fillColorInactive;
    frame = &desc.frameColorInactive;
  } else {
    cross = &desc.crossColor, fill = &desc.fillColor, frame = &desc.frameColor;
  }
  // A transparent colour means that part is absent, so the style skips it. With neither fill nor
  // frame the style is a stroke in the transparent frame colour.
  const bool hasFill = *fill != colorTransparent, hasFrame = *frame != colorTransparent;
  const CDrawStyle style = hasFill && hasFrame ? kDrawFilledAndStroked
                           : hasFill           ? kDrawFilled
                                               : kDrawStroked;
  context->setFillColor(*fill);
  context->setFrameColor(*frame);
  switch (desc.shape) {
    case kCloseShapeRect: context->drawRect(size, style); break;
    case kCloseShapeRoundRect: context->drawRoundRect(size, style, desc.roundRatio); break;
    case kCloseShapeEllipse: context->drawEllipse(size, style); break;
    default: break;
  }
  // The cap is saved here and put back after the cross, so later drawing with the same context is
  // not affected.
  const int32_t cap = context->getLineCap();
  if (desc.lineCap == 1 || desc.lineCap == 2) context->setLineCap(kLineCapRound);
  context->setLineWidth(zoomedLineWidth);
  context->setFrameColor(*cross);
  // The cross is placed from the control's current corner. With corners (5, 5) and (15, 15) in a
  // control at (100, 40), one stroke runs from (105, 45) to (115, 55) and the other from (105, 55)
  // to (115, 45).
  const CPoint o = size.getTopLeft();
  context->moveTo(CPoint(o.x + crossTopLeft.x, o.y + crossTopLeft.y));
  context->lineTo(CPoint(o.x + crossBottomRight.x, o.y + crossBottomRight.y));
  context->moveTo(CPoint(o.x + crossTopLeft.x, o.y + crossBottomRight.y));
  context->lineTo(CPoint(o.x + crossBottomRight.x, o.y + crossTopLeft.y));
  context->setLineCap(cap);
  setDirty(false);
}

void CZ01CloseButton::invalid() {
  CView::invalid();
  setDirty(false);
}

CMouseEventResult CZ01CloseButton::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  pressed = true;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01CloseButton::onMouseUp(CPoint&, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  if (buttons & kLButton) sendPushClick(*this, false, true);
  pressed = false;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01CloseButton::onMouseMoved(CPoint&, const int32_t&) {
  return active ? kMouseEventHandled : kMouseEventNotHandled;
}

bool CZ01CloseButton::isTypeOf(const char* name) const {
  return namesButtonClass(name, "CZ01Button") || CControl::isTypeOf(name);
}

void CZ01CloseButton::setZoom(double factor) {
  CControl::setZoom(factor);
  // Scaled around the control's own corner, since draw adds the position later; the line width
  // grows by the same factor to keep the proportions.
  crossTopLeft = CPoint(desc.crossRect.left * factor, desc.crossRect.top * factor);
  crossBottomRight = CPoint(desc.crossRect.right * factor, desc.crossRect.bottom * factor);
  zoomedLineWidth = desc.lineWidth * factor;
  zoomedUnusedLength = desc.unusedLength * factor;
}

// ---- Modulation-source text button ----

CZ01ModSourceTextButton::CZ01ModSourceTextButton(const ButtonStyle& s, CControlListener* l,
                                                 int32_t t)
    : CControl(s.viewRect, l, t, nullptr), style(s), zoomedRect(s.viewRect) {
  setHoverEnabled(true);
}

void CZ01ModSourceTextButton::draw(CDrawContext* context) {
  // lastFlashValue is handed over and kept between draws. When the helper reports a flash, another
  // redraw is requested, so the display can move on from it without any user input.
  const bool flashed = drawPushButton(context, *this, style, pressed, lastFlashValue);
  setDirty(false);
  if (flashed) invalid();
}

void CZ01ModSourceTextButton::invalid() {
  CView::invalid();
  setDirty(false);
}

CMouseEventResult CZ01ModSourceTextButton::onMouseDown(CPoint&, const int32_t& buttons) {
  // Both buttons are taken, but just the left one can show the pressed look, and only when the
  // style asks for it.
  if (!active || !(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  if ((buttons & kLButton) && style.showPressed) {
    pressed = true;
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CZ01ModSourceTextButton::onMouseUp(CPoint&, const int32_t&) {
  if (!active) return kMouseEventNotHandled;
  // A release sends nothing; it only ends the pressed look.
  if (pressed) {
    pressed = false;
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CZ01ModSourceTextButton::onMouseMoved(CPoint&, const int32_t&) {
  return active ? kMouseEventHandled : kMouseEventNotHandled;
}

int32_t CZ01ModSourceTextButton::onKeyDown(KeyCode& key) {
  // Key code 0 and Return are refused before the comparison, so a style whose activation key is
  // either of them does not respond to the keyboard. Unused keys return -1.
  if (!active || !style.keyEnabled || key.virt == 0 || key.virt == VKEY_RETURN ||
      key.virt != style.activationKey)
    return -1;
  // The keyboard is the way this control sends a click itself. The pressed look is not involved,
  // so nothing has to be reset.
  sendPushClick(*this, style.notifyRelease, true);
  return 1;
}

bool CZ01ModSourceTextButton::isTypeOf(const char* name) const {
  return namesButtonClass(name, "CZ01TextButton") || CControl::isTypeOf(name);
}

void CZ01ModSourceTextButton::setZoom(double factor) {
  CControl::setZoom(factor);
  zoomedRect = CRect(style.viewRect).scale(factor);
}

}  // namespace VSTGUI
