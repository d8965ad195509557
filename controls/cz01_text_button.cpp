#include "controls/cz01_text_button.h"

#include <cstring>

#include "controls/cz01_on_off_button.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"

namespace VSTGUI {

CZ01TextButton::CZ01TextButton(const ButtonStyle& s, CControlListener* l, int32_t t)
    : CControl(s.viewRect, l, t, nullptr), style(s), zoomedRect(s.viewRect) {
  setHoverEnabled(true);
}

bool drawPushButton(CDrawContext* context, const CControl& button, const ButtonStyle& style,
                    bool pressed, double& lastFlashValue) {
  const CRect& size = button.getViewSize();
  const bool hl = button.isHighlighted();
  drawPushButtonFace(context, button, style, pressed);

  bool flashed = false;
  if (button.isSecondaryValueShown() && button.getSecondaryValue() != lastFlashValue) {
    const double inset = style.secondaryInset * button.getZoomFactor();
    context->setFillColor(button.getSecondaryValue() > 0.5 ? style.secondaryColorHigh
                                                           : style.secondaryColorLow);
    context->drawRoundRect(CRect(size.left + inset, size.top + inset, size.right - inset,
                                 size.bottom - inset),
                           kDrawFilled, style.roundRatio);
    lastFlashValue = button.getSecondaryValue();
    flashed = true;
  }

  CBitmap* image = (hl && style.imageHover != nullptr) ? style.imageHover : style.image;
  if (image != nullptr) {
    const double z = button.getZoomFactor();
    const double scale = image->scale > 0 ? image->scale : 1.0;
    const double w = image->width / scale * z, h = image->height / scale * z;
    const double x = size.left + (size.getWidth() - w) / 2, y = size.top + (size.getHeight() - h) / 2;
    image->draw(context, CRect(x, y, x + w, y + h));
  } else if (style.drawSymbols != 0) {
    const double w = size.getWidth(), h = size.getHeight();
    if (style.title == "+") {
      context->setFrameColor(style.fontColor);
      context->setLineWidth(1);
      const double cx = size.left + w / 2, cy = size.top + h / 2;
      context->moveTo(CPoint(cx, size.top + 2));
      context->lineTo(CPoint(cx, size.bottom - 2));
      context->moveTo(CPoint(size.left + 2, cy));
      context->lineTo(CPoint(size.right - 2, cy));
    } else if (style.title == "X") {
      const int32_t cap = context->getLineCap();
      const double width = context->getLineWidth();
      const CColor frame = context->getFrameColor();
      context->setLineCap(kLineCapSquare);
      context->setLineWidth(1);
      context->setFrameColor(style.fontColor);
      context->moveTo(CPoint(size.left + w / 4, size.top + h / 4));
      context->lineTo(CPoint(size.right - w / 4, size.bottom - h / 4));
      context->moveTo(CPoint(size.left + w / 4, size.bottom - h / 4));
      context->lineTo(CPoint(size.right - w / 4, size.top + h / 4));
      context->setLineCap(cap);
      context->setLineWidth(width);
      context->setFrameColor(frame);
    }
  } else if (!style.title.empty()) {
    context->setFont(style.font);
    context->setFontColor(hl ? style.fontColorHover : style.fontColor);
    context->drawString(style.title.c_str(), size, kCenterText);
  }
  return flashed;
}

void CZ01TextButton::draw(CDrawContext* context) {
  const bool flashed = drawPushButton(context, *this, style, pressed, lastFlashValue);
  setDirty(false);
  // A flash shows once: the next draw, with the same second value, shows the plain face.
  if (flashed) invalid();
}

void CZ01TextButton::invalid() {
  CView::invalid();
  setDirty(false);
}

void sendPushClick(CControl& button, bool notifyRelease, bool releaseFocus) {
  auto tell = [&] {
    button.beginEdit();
    if (CControlListener* l = button.getListener()) l->valueChanged(&button);
    button.endEdit(releaseFocus);
  };
  button.setValueSilently(1.0);
  tell();
  button.setValueSilently(0.0);
  if (notifyRelease) tell();
}

void CZ01TextButton::click(bool releaseFocus) {
  sendPushClick(*this, style.notifyRelease, releaseFocus);
  pressed = false;
}

CMouseEventResult CZ01TextButton::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  if (!(buttons & (kLButton | kRButton))) return kMouseEventNotHandled;
  if ((buttons & kLButton) && style.showPressed) {
    pressed = true;
    invalid();
  }
  return kMouseEventHandled;
}

CMouseEventResult CZ01TextButton::onMouseUp(CPoint&, const int32_t& buttons) {
  if (!active) return kMouseEventNotHandled;
  if (!(buttons & kLButton)) return kMouseEventHandled;
  click(true);
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01TextButton::onMouseMoved(CPoint&, const int32_t&) {
  if (!active) return kMouseEventNotHandled;
  return kMouseEventHandled;
}

int32_t CZ01TextButton::onKeyDown(KeyCode& key) {
  if (!active || !style.keyEnabled) return -1;
  if (key.virt != VKEY_RETURN && key.virt != style.activationKey) return -1;
  click(false);
  return 1;
}

void CZ01TextButton::looseFocus() { showFocusAsHighlight(*this, false); }

void CZ01TextButton::takeFocus() { showFocusAsHighlight(*this, true); }

bool CZ01TextButton::isTypeOf(const char* name) const {
  return (name != nullptr && std::strcmp(name, "CZ01TextButton") == 0) || CControl::isTypeOf(name);
}

void CZ01TextButton::setZoom(double factor) {
  CControl::setZoom(factor);
  zoomedRect = CRect(style.viewRect.left * factor, style.viewRect.top * factor,
                     style.viewRect.right * factor, style.viewRect.bottom * factor);
}

void CZ01TextButton::setSecondaryValueShown(bool state) {
  CControl::setSecondaryValueShown(state);
  if (!state) lastFlashValue = FLT_MAX;
}

CZ01TransportButton::CZ01TransportButton(const TransportButtonDesc& d, CControlListener* l,
                                         int32_t t)
    : CControl(d.viewRect, l, t, nullptr), desc(d) {
  setHoverEnabled(true);
}

void CZ01TransportButton::draw(CDrawContext* context) {
  const bool hl = isHighlighted();
  CColor c = hl && pressed ? desc.colorPressedHover
             : hl          ? desc.colorHover
             : pressed     ? desc.colorPressed
                           : desc.color;
  if (!active) c = desc.colorInactive;
  context->setFrameColor(c);
  context->setFillColor(c);
  const double l = size.left, t = size.top, r = size.right, b = size.bottom;
  const double w = r - l, h = b - t, cx = l + w / 2, cy = t + h / 2;
  auto rect = [&](double x0, double y0, double x1, double y1) {
    context->drawRect(CRect(x0, y0, x1, y1), kDrawFilledAndStroked);
  };
  auto polygon = [&](std::initializer_list<CPoint> points) {
    context->drawPolygon(points.begin(), int32_t(points.size()), kDrawFilledAndStroked, true);
  };
  switch (desc.kind) {
    case kTransportPlay:
      polygon({{l, t}, {l, b}, {r, cy}});
      break;
    case kTransportPause:
      rect(l + 0.15 * w, t, l + 0.425 * w, b);
      rect(l + 0.575 * w, t, l + 0.85 * w, b);
      break;
    case kTransportStop:
      rect(l, t, r, b);
      break;
    case kTransportToStart:
      rect(l, t, l + 0.13 * w, b);
      polygon({{r, t}, {r, b}, {l + 0.16 * w, cy}});
      break;
    case kTransportRewind:
      polygon({{cx, t}, {cx, b}, {l, cy}});
      polygon({{r, t}, {r, b}, {cx, cy}});
      break;
    case kTransportToEnd:
      rect(r - 0.13 * w, t, r, b);
      polygon({{l, t}, {l, b}, {r - 0.16 * w, cy}});
      break;
    case kTransportFastForward:
      polygon({{l, t}, {l, b}, {cx, cy}});
      polygon({{cx, t}, {cx, b}, {r, cy}});
      break;
    case kTransportLoop:
      if (value == 0) {
        polygon({{l, t + 5 * h / 14},
                 {l + 10 * w / 14, t + 5 * h / 14},
                 {l + 9 * w / 14, t},
                 {r, cy},
                 {l + 9 * w / 14, b},
                 {l + 10 * w / 14, t + 9 * h / 14},
                 {l, t + 9 * h / 14}});
      } else {
        const double inset = 0.1 * w;
        const CRect arc(l + inset, t + inset, r - inset, b - inset);
        context->setLineWidth(0.1 * w);
        context->drawArc(arc, 90, 360, kDrawStroked);
        context->drawArc(arc, 0, 45, kDrawStroked);
        const double acx = (arc.left + arc.right) / 2, acy = (arc.top + arc.bottom) / 2;
        const double aw = arc.getWidth(), ah = arc.getHeight();
        const double m = l + 0.225 * w, n = t + 0.225 * w, w2 = w - 0.45 * w, h2 = h - 0.45 * w;
        polygon({{cx - (w / 2) * 0.7071067811865475, cy - (h / 2) * 0.7071067811865476},
                 {acx - aw * 0.43301270189221935, acy - ah * 0.24999999999999997},
                 {m + (w2 / 2) * (1 - 0.7071067811865475), n + (h2 / 2) * (1 - 0.7071067811865476)}});
      }
      break;
    case kTransportEject:
      rect(l, b - 0.13 * h, r, b);
      polygon({{cx, t}, {l, b - 0.275 * h}, {r, b - 0.275 * h}});
      break;
    default:
      break;
  }
  setDirty(false);
}

void CZ01TransportButton::invalid() {
  CView::invalid();
  setDirty(false);
}

CMouseEventResult CZ01TransportButton::onMouseDown(CPoint&, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  if (desc.kind != kTransportLoop) pressed = true;
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult CZ01TransportButton::onMouseUp(CPoint&, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  pressed = false;
  invalid();
  if (listener == nullptr) return kMouseEventHandled;
  if (desc.kind == kTransportLoop) {
    value = value != 0 ? 0.0 : 1.0;
    invalid();
    beginEdit();
    listener->valueChanged(this);
    endEdit(true);
  } else {
    value = 1.0;
    beginEdit();
    listener->valueChanged(this);
    endEdit(true);
    value = 0.0;
  }
  return kMouseEventHandled;
}

CMouseEventResult CZ01TransportButton::onMouseMoved(CPoint&, const int32_t&) {
  if (!active) return kMouseEventNotHandled;
  return kMouseEventHandled;
}

bool CZ01TransportButton::isTypeOf(const char* name) const {
  return (name != nullptr && std::strcmp(name, "CZ01TransportButton") == 0) ||
         CControl::isTypeOf(name);
}

void CZ01TransportButton::setZoom(double factor) { CControl::setZoom(factor); }

}  // namespace VSTGUI
