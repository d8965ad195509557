#include "widgets/wave_view.h"

#include <wx/dcclient.h>
#include <wx/scrolbar.h>

#include "widgets/tl_layer_wave.h"
#include "widgets/window_geometry.h"

namespace korvane {

// ---------------------------------------------------------------------------
// WaveView

// clang-format off
wxBEGIN_EVENT_TABLE(WaveView, wxWindow)
  EVT_PAINT(WaveView::OnPaint)
  EVT_LEFT_DOWN(WaveView::OnLeftDown)
  EVT_LEFT_UP(WaveView::OnLeftUp)
  EVT_KEY_DOWN(WaveView::OnKeyDown)
  EVT_KEY_UP(WaveView::OnKeyUp)
  EVT_MOTION(WaveView::OnMotion)
  EVT_MOUSEWHEEL(WaveView::OnMouseWheel)
  EVT_SIZE(WaveView::OnSize)
  EVT_COMMAND_SCROLL(TLViewState::kScrollBarId, WaveView::OnScroll)
  EVT_LEAVE_WINDOW(WaveView::OnLeaveWindow)
wxEND_EVENT_TABLE()
// clang-format on

WaveView::WaveView(wxWindow* frame, WaveViewParent* owner, bool showRange)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, frame->GetSize(), 0, "panel"), owner_(owner) {
  SetBackgroundColour(*wxWHITE);
  // Painted whole by OnPaint: no background erase.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // wx needs a handler for a lost capture; the layers see the release through OnLeaveWindow.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
  layer_ = new TLLayerWave(this, showRange);
  state_.layers.push_back(layer_);
  scrollBar_ = state_.createScrollBar(this);
  state_.lastContentWidth = -1;
}

WaveView::~WaveView() {
  if (HasCapture()) ReleaseMouse();
  if (owner_ != nullptr) owner_->viewClosed(this);
  state_.layers.clear();
  state_.activeLayer = nullptr;
  delete layer_;
  layer_ = nullptr;
}

void WaveView::setAudioDataProvider(AudioDataProvider* provider) {
  layer_->setAudioDataProvider(provider);
  Refresh(false);
}
void WaveView::setAudioContextProvider(AudioContextProvider* provider) {
  layer_->setAudioContextProvider(provider);
}
void WaveView::setLoopPoints(int startFrame, int endFrame) {
  layer_->setLoopPoints(startFrame, endFrame);
  Refresh(false);
}
void WaveView::setLiveRangeReports(bool live) { layer_->setLiveRangeReports(live); }

void WaveView::contentWidthChanged() { state_.contentWidthChanged(scrollBar_); }
void WaveView::captureMouse() { TLViewState::captureMouse(this); }
void WaveView::releaseMouse() { TLViewState::releaseMouse(this); }
void WaveView::setCursor(const wxCursor& cursor) { SetCursor(cursor); }
void WaveView::rangeChanged(unsigned startFrame, unsigned endFrame) {
  if (owner_ != nullptr) owner_->rangeChanged(this, startFrame, endFrame);
}
void WaveView::refreshView() { Refresh(false); }

void WaveView::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  PrepareDC(dc);
  state_.paint(&dc);
}


void WaveView::OnLeftDown(wxMouseEvent& event) {
  if (state_.dispatchMouse(event, &TLLayer::mouseDown)) Refresh(false);
  event.Skip();  // the window takes the keyboard focus
}

void WaveView::OnLeftUp(wxMouseEvent& event) {
  if (state_.dispatchMouse(event, &TLLayer::mouseUp)) Refresh(false);
}

void WaveView::OnMotion(wxMouseEvent& event) {
  if (state_.dispatchMouse(event, &TLLayer::mouseMovedTo)) Refresh(false);
}

void WaveView::OnMouseWheel(wxMouseEvent& event) {
  if (state_.dispatchWheel(event)) Refresh(false);
}

void WaveView::OnLeaveWindow(wxMouseEvent& event) {
  // A drag that leaves the window ends where the pointer left.
  if (HasCapture()) OnLeftUp(event);
}

void WaveView::OnKeyDown(wxKeyEvent& event) {
  if (state_.dispatchKey(event.GetKeyCode(), &TLLayer::keyDown)) Refresh(false);
}

void WaveView::OnKeyUp(wxKeyEvent& event) {
  if (state_.dispatchKey(event.GetKeyCode(), &TLLayer::keyUp)) Refresh(false);
}

void WaveView::OnSize(wxSizeEvent& event) {
  const wxSize size = event.GetSize();
  state_.resized(scrollBar_, size.GetWidth(), size.GetHeight());
  Refresh(false);
}

void WaveView::OnScroll(wxScrollEvent& event) {
  state_.scrolled(event.GetPosition());
  Refresh(false);
}

// ---------------------------------------------------------------------------
// WaveViewFrame

// clang-format off
wxBEGIN_EVENT_TABLE(WaveViewFrame, wxFrame)
  EVT_SET_FOCUS(WaveViewFrame::OnSetFocus)
wxEND_EVENT_TABLE()
// clang-format on

WaveViewFrame::WaveViewFrame(wxWindow* parent, WaveViewParent* owner, const wxPoint& pos,
                             const wxSize& size, const wxString& title, bool showRange)
    : wxFrame(parent, wxID_ANY, title, pos, size, getToolFrameStyle(), "frame") {
  view_ = new WaveView(this, owner, showRange);
}

WaveViewFrame::~WaveViewFrame() = default;

void WaveViewFrame::setAudioDataProvider(AudioDataProvider* provider) {
  view_->setAudioDataProvider(provider);
}
void WaveViewFrame::setAudioContextProvider(AudioContextProvider* provider) {
  view_->setAudioContextProvider(provider);
}
void WaveViewFrame::setLoopPoints(int startFrame, int endFrame) {
  view_->setLoopPoints(startFrame, endFrame);
}
void WaveViewFrame::setLiveRangeReports(bool live) { view_->setLiveRangeReports(live); }
void WaveViewFrame::refresh() { view_->Refresh(false); }

void WaveViewFrame::OnSetFocus(wxFocusEvent& event) {
  view_->SetFocus();
  event.Skip();
}

}  // namespace korvane
