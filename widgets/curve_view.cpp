/*
 * Shows an editable curve in its own frame, leaving the drawing and the reactions to mouse and
 * keys to layers. Input events go to each layer in the state's list, after which finishEvent
 * decides on a repaint; idle ticks drive the layers between events. Point access goes through the
 * view to the store taken from the source. The view must leave the context's idle list before it
 * goes away, which both the frame's Destroy and the view's destructor see to.
 */
#include "widgets/curve_view.h"

#include <wx/dcclient.h>
#include <wx/scrolbar.h>
#include <wx/statusbr.h>

#include <cstdio>

#include "model/zimble_context.h"
#include "widgets/window_geometry.h"

namespace korvane {

// ---------------------------------------------------------------------------
// CurveView

// clang-format off
wxBEGIN_EVENT_TABLE(CurveView, wxWindow)
  EVT_PAINT(CurveView::OnPaint)
  EVT_LEFT_DOWN(CurveView::OnLeftDown)
  EVT_LEFT_UP(CurveView::OnLeftUp)
  EVT_KEY_DOWN(CurveView::OnKeyDown)
  EVT_KEY_UP(CurveView::OnKeyUp)
  EVT_MOTION(CurveView::OnMouseMove)
  EVT_LEFT_DCLICK(CurveView::OnLeftDClick)
  EVT_MOUSEWHEEL(CurveView::OnMouseWheel)
  EVT_SIZE(CurveView::OnSize)
  EVT_COMMAND_SCROLL(TLViewState::kScrollBarId, CurveView::OnScroll)
  EVT_LEAVE_WINDOW(CurveView::OnLeaveWindow)
wxEND_EVENT_TABLE()
// clang-format on

CurveView::CurveView(CurveViewFrame* frame, CurveEditorSource* source)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, frame->GetSize(), 0, "panel"),
      source_(source),
      frame_(frame) {
  SetBackgroundColour(*wxWHITE);
  // Painted whole by OnPaint: no background erase.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // wx needs a handler for a lost capture; the layer sees the release through OnLeaveWindow.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  if (source_ != nullptr) {
    store_ = source_->curveDB();
    context_ = source_->moduleContext();
  }
  layer_ = new TLLayerGraph(this);
  state_.layers.push_back(layer_);
  scrollBar_ = state_.createScrollBar(this);
}

CurveView::~CurveView() {
  if (HasCapture()) ReleaseMouse();
  leaveIdleList();
  if (source_ != nullptr) source_->curveFrameClosed();
  // The list and activeLayer let go of the layer before it is deleted, so state_ isn't left with a
  // dangling pointer.
  state_.layers.clear();
  state_.activeLayer = nullptr;
  delete layer_;
  layer_ = nullptr;
}

// Can run twice: Destroy calls it first and the destructor later. Clearing context_ makes the
// second call do nothing and keeps the destructor from touching a context already left.
void CurveView::leaveIdleList() {
  if (context_ != nullptr) context_->removeGuiIdleListener(this);
  context_ = nullptr;
}

void CurveView::reloadPoints() {
  if (layer_ != nullptr) layer_->reloadPoints();
  if (layer_ != nullptr && layer_->needsRedraw()) Refresh(false);
}

// The scrollbar may repaint a strip of the view at once, which takes the layer's redraw request
// with it: the whole view is repainted as well.
void CurveView::contentWidthChanged() {
  state_.contentWidthChanged(scrollBar_);
  Refresh(false);
}
void CurveView::captureMouse() { TLViewState::captureMouse(this); }
void CurveView::releaseMouse() { TLViewState::releaseMouse(this); }
void CurveView::setCursor(const wxCursor& cursor) { SetCursor(cursor); }

void CurveView::showPosition(double x, double y) {
  char text[32];
  // The buffer holds 31 characters and the terminator, and longer text is cut. Positions 0.5 and
  // 0.25 give "x: 0.500000 y: 0.250000", which is 23 characters.
  std::snprintf(text, sizeof text, "x: %f y: %f", x, y);
  if (frame_ != nullptr) frame_->SetStatusText(wxString::FromUTF8(text), 0);
}

std::map<double, double>* CurveView::getPoints() {
  return store_ != nullptr ? store_->getPoints() : nullptr;
}
double CurveView::getPosition() { return store_ != nullptr ? store_->getPosition() : 0.0; }
void CurveView::getPositions(std::vector<double>& out) {
  if (store_ != nullptr) store_->getPositions(out);
}
bool CurveView::hasSeveralPositions() {
  return store_ != nullptr && store_->hasSeveralPositions();
}
void CurveView::addPoint(double x, double y) {
  if (store_ != nullptr) store_->addPoint(x, y);
}
void CurveView::deletePoint(double x) {
  if (store_ != nullptr) store_->deletePoint(x);
}
void CurveView::setSlideMode(bool on) {
  if (store_ != nullptr) store_->setSlideMode(on);
}
bool CurveView::getSlideMode() { return store_ != nullptr && store_->getSlideMode(); }

void CurveView::onGuiIdle(double elapsedMs) {
  idleMs_ += elapsedMs;
  // Ticks add up until they exceed the interval, which limits how often the layers do idle work.
  // The sum restarts at zero, so any excess is dropped.
  if (idleMs_ <= kIdleIntervalMs) return;
  idleMs_ = 0.0;
  bool repaint = false;
  for (TLLayer* layer : state_.layers) {
    layer->idle(elapsedMs);
    if (layer->needsRedraw()) repaint = true;
  }
  if (repaint) Refresh(false);
}

void CurveView::finishEvent() {
  if (state_.afterDispatch()) Refresh(false);
}

// Keys pressed after a click then go to the frame, whose key handlers pass them on to this view.
void CurveView::focusFrame() {
  if (frame_ != nullptr) frame_->SetFocus();
}

void CurveView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  PrepareDC(dc);
  state_.paint(&dc);
}

void CurveView::OnLeftDown(wxMouseEvent& event) {
  const uint8_t modifiers = TLViewState::modifiersOf(event);
  // The modifiers are stored before mouseDown so that they already apply to the press. The mouse
  // state follows the call, so the layer handles the press with the earlier state still stored.
  for (TLLayer* layer : state_.layers) {
    layer->setModifiers(modifiers);
    layer->mouseDown(event.GetX(), event.GetY());
    layer->setMouseState(kTLLeftPressed);
  }
  focusFrame();
  finishEvent();
}

void CurveView::OnLeftUp(wxMouseEvent& event) {
  const uint8_t modifiers = TLViewState::modifiersOf(event);
  for (TLLayer* layer : state_.layers) {
    // The reverse of the order in OnLeftDown: the layer handles the release with the modifiers
    // stored earlier, and the current ones take effect only afterwards.
    layer->mouseUp(event.GetX(), event.GetY());
    layer->setModifiers(modifiers);
    layer->setMouseState(kTLLeftReleased);
  }
  focusFrame();
  finishEvent();
}

// The state of a motion is stored after the layer handled it, so a drag starts with the second
// motion after the press.
void CurveView::OnMouseMove(wxMouseEvent& event) {
  uint32_t state = kTLMotion;
  // Dragging() is true for any button, so the left one is tested separately. After a left press,
  // the first motion is handled with only kTLLeftPressed stored; the second finds motion, dragging
  // and pressed combined.
  if (event.Dragging()) state |= kTLDragging;
  if (event.LeftIsDown()) state |= kTLLeftPressed;
  for (TLLayer* layer : state_.layers) {
    layer->mouseMovedTo(event.GetX(), event.GetY());
    layer->setMouseState(state);
  }
  finishEvent();
}

void CurveView::OnLeftDClick(wxMouseEvent& event) {
  for (TLLayer* layer : state_.layers) layer->doubleClick(event.GetX(), event.GetY());
  finishEvent();
}

// A rotation below 1 turns down, 1 or more up.
void CurveView::OnMouseWheel(wxMouseEvent& event) {
  for (TLLayer* layer : state_.layers) {
    if (event.GetWheelRotation() < 1)
      layer->wheelDown(event.GetX(), event.GetY());
    else
      layer->wheelUp(event.GetX(), event.GetY());
  }
  finishEvent();
}

void CurveView::OnKeyDown(wxKeyEvent& event) {
  for (TLLayer* layer : state_.layers) layer->keyDown(event.GetKeyCode());
  finishEvent();
}

void CurveView::OnKeyUp(wxKeyEvent& event) {
  for (TLLayer* layer : state_.layers) layer->keyUp(event.GetKeyCode());
  finishEvent();
}

void CurveView::OnSize(wxSizeEvent&) {
  const wxSize size = GetClientSize();
  state_.resized(scrollBar_, size.GetWidth(), size.GetHeight());
  Refresh(false);
}

void CurveView::OnScroll(wxScrollEvent& event) {
  state_.scrolled(event.GetPosition());
  Refresh(false);
}

// Without the capture, moving out of the window does nothing. OnLeftUp gets the leave event
// itself, so the layers may receive a position outside the view.
void CurveView::OnLeaveWindow(wxMouseEvent& event) {
  // A drag that leaves the window ends where the pointer left.
  if (HasCapture()) OnLeftUp(event);
}

// ---------------------------------------------------------------------------
// CurveViewFrame

// clang-format off
wxBEGIN_EVENT_TABLE(CurveViewFrame, wxFrame)
  EVT_KEY_DOWN(CurveViewFrame::OnKeyDown)
  EVT_KEY_UP(CurveViewFrame::OnKeyUp)
wxEND_EVENT_TABLE()
// clang-format on

CurveViewFrame::CurveViewFrame(wxWindow* parent, CurveEditorSource* source, const wxPoint& pos,
                               const wxSize& size)
    : wxFrame(parent, wxID_ANY, wxEmptyString, pos, size, getToolFrameStyle(), "frame") {
  // As the frame's only child besides the status bar, the view is resized by wx to fill the client
  // area, so it needs no sizer.
  view_ = new CurveView(this, source);
  if (source != nullptr) {
    // This must be the context the view took in its constructor, since leaveIdleList removes the
    // view from that one.
    if (ZimbleContext* context = source->moduleContext()) context->addGuiIdleListener(view_);
  }
  wxStatusBar* status = CreateStatusBar(1, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0,
                                        "status_line");
  applySkinWindowBackground(status);
  SetFocus();
}

CurveViewFrame::~CurveViewFrame() = default;

// wxFrame::Destroy defers the deletion, so idle ticks could still reach the view in the meantime;
// it leaves the list first.
bool CurveViewFrame::Destroy() {
  if (view_ != nullptr) view_->leaveIdleList();
  return wxFrame::Destroy();
}

void CurveViewFrame::OnKeyDown(wxKeyEvent& event) { view_->OnKeyDown(event); }
void CurveViewFrame::OnKeyUp(wxKeyEvent& event) { view_->OnKeyUp(event); }

}  // namespace korvane
