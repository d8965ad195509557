/*
 * Carries events from a timeline view's window to its layers and copies the layers' pictures back.
 * The view state hands a mouse or key event to the layers in list order, then asks them about
 * repaint and focus; the answer tells the view whether to refresh. Content width and scroll offset
 * are kept together here, with the scrollbar counting in tens of pixels. A surface is used in the
 * order ensure, begin, end, present.
 */
#include "widgets/timeline_layer.h"

#include <cairo.h>
#include <wx/dc.h>
#include <wx/event.h>
#include <wx/scrolbar.h>
#include <wx/window.h>

#include <algorithm>

#include "toolkit/render_target.h"

namespace korvane {

TLLayerSurface::TLLayerSurface() = default;
TLLayerSurface::~TLLayerSurface() = default;

// A failed creation is remembered in hasCairo_, so later calls answer false at once instead of
// trying again at each paint. A matching size keeps the target and its picture.
bool TLLayerSurface::ensure(int width, int height) {
  if (!hasCairo_) return false;
  width = std::max(1, width);
  height = std::max(1, height);
  if (target_ && width_ == width && height_ == height) return true;
  if (!target_)
    target_ = std::make_unique<VSTGUI::RenderTarget>(width, height, 1.0);
  else
    target_->resize(width, height);
  if (!target_->isValid()) {
    target_.reset();
    hasCairo_ = false;
    return false;
  }
  width_ = width;
  height_ = height;
  return true;
}

cairo_t* TLLayerSurface::begin() {
  if (!target_) return nullptr;
  target_->beginDraw();
  return target_->getCairo();
}

bool TLLayerSurface::end() {
  if (!target_) return false;
  // The picture is lost in this case; with no target left, the next ensure builds a new one
  // whatever size is stored.
  if (target_->endDraw() != VSTGUI::RenderTarget::kRecreateTarget) return true;
  target_.reset();
  return false;
}

void TLLayerSurface::present(wxDC* dc) const {
  if (dc == nullptr || !target_ || dc->GetImpl() == nullptr) return;
  auto* cr = static_cast<cairo_t*>(dc->GetImpl()->GetCairoContext());
  if (cr == nullptr) return;
  cairo_save(cr);
  // SOURCE replaces the window's pixels, alpha included, where the default operator would blend
  // with what was there.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, target_->getSurface(), 0, 0);
  cairo_rectangle(cr, 0, 0, width_, height_);
  cairo_fill(cr);
  cairo_restore(cr);
}

uint8_t TLViewState::modifiersOf(const wxMouseEvent& event) {
  uint8_t bits = 0;
  if (event.AltDown()) bits |= kTLAlt;
  if (event.ShiftDown()) bits |= kTLShift;
  if (event.RawControlDown()) bits |= kTLControl;
  if (event.MetaDown()) bits |= kTLMeta;
  return bits;
}

// There is no early exit: takeFocusRequest clears the request it reports, so a layer left out
// would still be asking after a later event.
bool TLViewState::afterDispatch() {
  bool repaint = false;
  for (TLLayer* layer : layers) {
    if (layer->needsRedraw()) repaint = true;
    if (layer->takeFocusRequest()) activeLayer = layer;
  }
  return repaint;
}

// Positions count tens of pixels. With the focus at 2000 and a client width of 800 the position is
// 200 - 40 = 160 and the offset 1600, which puts the focus at pixel 400, the middle. Without an
// active layer the thumb keeps its share: position 50 at width 1000 becomes 100 at width 2000.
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
    // There is no earlier width to scale from: lastContentWidth starts at -1, and a width of 0
    // would be a division by zero.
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

void TLViewState::resized(wxScrollBar* bar, int width, int height) {
  if (bar != nullptr) bar->SetSize(0, height - kScrollBarHeight, width, kScrollBarHeight);
  resized(width, height);
}

wxScrollBar* TLViewState::createScrollBar(wxWindow* view) {
  const wxSize client = view->GetClientSize();
  auto* bar = new wxScrollBar(view, kScrollBarId, wxPoint(0, client.GetHeight() - kScrollBarHeight),
                              wxSize(client.GetWidth(), kScrollBarHeight), wxSB_HORIZONTAL,
                              wxDefaultValidator, "scrollBar");
  clientWidth = client.GetWidth();
  drawHeight = client.GetHeight() - kScrollBarHeight;
  return bar;
}

void TLViewState::captureMouse(wxWindow* view) {
  if (!view->HasCapture()) view->CaptureMouse();
}

void TLViewState::releaseMouse(wxWindow* view) {
  if (view->HasCapture()) view->ReleaseMouse();
}

void TLViewState::paint(wxDC* dc) {
  // drawHeight is negative in a window lower than the scrollbar, hence the clamp.
  const wxRect area(0, 0, clientWidth, std::max(0, drawHeight));
  for (TLLayer* layer : layers) layer->draw(dc, area, scrollOffset, 0);
}

}  // namespace korvane
