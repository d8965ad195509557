#include "widgets/timeline_layer.h"

#include <wx/event.h>
#include <wx/scrolbar.h>

#include <algorithm>

namespace korvane {

uint8_t TLViewState::modifiersOf(const wxMouseEvent& event) {
  uint8_t bits = 0;
  if (event.AltDown()) bits |= kTLAlt;
  if (event.ShiftDown()) bits |= kTLShift;
  if (event.RawControlDown()) bits |= kTLControl;
  if (event.MetaDown()) bits |= kTLMeta;
  return bits;
}

bool TLViewState::afterDispatch() {
  bool repaint = false;
  for (TLLayer* layer : layers) {
    if (layer->needsRedraw()) repaint = true;
    if (layer->takeFocusRequest()) activeLayer = layer;
  }
  return repaint;
}

bool TLViewState::contentWidthChanged(int thumbPosition, TLScrollSettings& settings) {
  int widest = 0;
  for (TLLayer* layer : layers) {
    int width = 0, height = 0;
    layer->getContentWidth(width, height);
    widest = std::max(widest, width);
  }
  if (widest == lastContentWidth) return false;
  const int oldWidth = lastContentWidth;
  lastContentWidth = widest;
  int position;
  if (activeLayer != nullptr) {
    int focusX = 0, focusY = 0;
    activeLayer->getFocusPixel(focusX, focusY);
    // Centres the focus position.
    position = int(float(focusX) * 0.1f) - int(float(clientWidth) * 0.05f);
  } else if (oldWidth < 1) {
    position = thumbPosition;
  } else {
    position = int(double(thumbPosition) / oldWidth * widest);
  }
  if (clientWidth >= widest || position < 0) position = 0;
  scrollOffset = position * 10;
  settings.position = position;
  settings.thumbSize = clientWidth / 10;
  settings.range = widest / 10 + 2;
  settings.pageSize = 10;
  return true;
}

void TLViewState::contentWidthChanged(wxScrollBar* bar) {
  TLScrollSettings settings;
  if (!contentWidthChanged(bar ? bar->GetThumbPosition() : 0, settings) || bar == nullptr) return;
  bar->SetScrollbar(settings.position, settings.thumbSize, settings.range, settings.pageSize, true);
}

void TLViewState::resized(int width, int height) {
  clientWidth = width;
  drawHeight = height - kScrollBarHeight;
  for (TLLayer* layer : layers) layer->setSize(width, height);
}

bool TLViewState::dispatchMouse(const wxMouseEvent& event, void (TLLayer::*operation)(int, int)) {
  const uint8_t modifiers = modifiersOf(event);
  for (TLLayer* layer : layers) {
    layer->setModifiers(modifiers);
    (layer->*operation)(event.GetX(), event.GetY());
  }
  return afterDispatch();
}

bool TLViewState::dispatchWheel(const wxMouseEvent& event) {
  return dispatchMouse(event, event.GetWheelRotation() < 1 ? &TLLayer::wheelDown : &TLLayer::wheelUp);
}

bool TLViewState::dispatchKey(int keyCode, void (TLLayer::*operation)(int)) {
  for (TLLayer* layer : layers) (layer->*operation)(keyCode);
  return afterDispatch();
}

void TLViewState::placeScrollBar(wxScrollBar* bar, int width, int height) {
  if (bar != nullptr) bar->SetSize(0, height - kScrollBarHeight, width, kScrollBarHeight);
  resized(width, height);
}

void TLViewState::paint(wxDC* dc) {
  const wxRect area(0, 0, clientWidth, std::max(0, drawHeight));
  for (TLLayer* layer : layers) layer->draw(dc, area, scrollOffset, 0);
}

}  // namespace korvane
