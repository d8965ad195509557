/*
 * Turns wxWidgets events into calls on a waveform layer and sends the layer's requests back to the
 * window that hosts it. Handlers pass input to the shared view state, which dispatches it to its
 * layers, and mouse, wheel and key handlers repaint only if that dispatch returns true. Mouse
 * capture doubles as the sign that a drag is running, so press, move and leave handling all test
 * it. Range edits travel the other way, from the layer through the view to its owner. The frame
 * only wraps one view and forwards calls and focus to it.
 */
#include "widgets/wave_view.h"

#include <wx/dcclient.h>
#include <wx/scrolbar.h>

#include "toolkit/present_pointer.h"
#include "widgets/tl_layer_wave.h"
#include "widgets/window_geometry.h"

namespace korvane {

// ---------------------------------------------------------------------------
// WaveLayerWindow

template <class Window>
WaveLayerWindow<Window>::~WaveLayerWindow() {
  // wxWidgets requires a window to give up the capture before it is destroyed.
  if (this->HasCapture()) this->ReleaseMouse();
  // The view state holds plain pointers to the layer, so they are dropped before the layer is
  // deleted.
  state_.layers.clear();
  state_.activeLayer = nullptr;
  delete layer_;
  layer_ = nullptr;
}

template <class Window>
void WaveLayerWindow<Window>::prepareLayerWindow() {
  this->SetBackgroundColour(*wxWHITE);
  this->SetBackgroundStyle(wxBG_STYLE_PAINT);
  // wxWidgets asserts if a window that captures the mouse leaves this event unhandled, so even an
  // empty handler matters.
  this->Bind(wxEVT_MOUSE_CAPTURE_LOST, [](wxMouseCaptureLostEvent&) {});
}

template <class Window>
void WaveLayerWindow<Window>::contentWidthChanged() {
  state_.contentWidthChanged(scrollBar_);
}
// The guard lets a layer ask repeatedly: wxWidgets asserts when a window captures the mouse twice,
// and also when it releases a capture it does not hold.
template <class Window>
void WaveLayerWindow<Window>::captureMouse() {
  if (!this->HasCapture()) this->CaptureMouse();
}
template <class Window>
void WaveLayerWindow<Window>::releaseMouse() {
  if (this->HasCapture()) this->ReleaseMouse();
}
template <class Window>
void WaveLayerWindow<Window>::setCursor(const wxCursor& cursor) {
  this->SetCursor(cursor);
}
template <class Window>
void WaveLayerWindow<Window>::refreshView() {
  this->Refresh(false);
}

template <class Window>
void WaveLayerWindow<Window>::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  this->PrepareDC(dc);
  state_.paint(&dc);
}

template <class Window>
void WaveLayerWindow<Window>::OnLeftDown(wxMouseEvent& event) {
  if (state_.dispatchMouse(event, &TLLayer::mouseDown)) this->Refresh(false);
  // A drag began: the pointer may have moved on before the press was handled, with no move
  // event to come for it (see present_pointer.h).
  if (this->HasCapture()) {
    // The press is dispatched first so that the drag has its start point. For a press at x = 100
    // handled when the pointer is already at 130, the layers see a press at 100, then a move to
    // 130.
    wxMouseEvent moved(event);
    moved.SetEventType(wxEVT_MOTION);
    if (movedToPresentPointer(*this, moved) && state_.dispatchMouse(moved, &TLLayer::mouseMovedTo))
      this->Refresh(false);
  }
  event.Skip();  // the window takes the keyboard focus
}

template <class Window>
void WaveLayerWindow<Window>::OnLeftUp(wxMouseEvent& event) {
  if (state_.dispatchMouse(event, &TLLayer::mouseUp)) this->Refresh(false);
}

template <class Window>
void WaveLayerWindow<Window>::OnMotion(wxMouseEvent& event) {
  // In a drag, the move goes where the pointer is now, which a later move held back may have
  // changed.
  wxMouseEvent at(event);
  // The result is ignored because, unlike after a press, the move is dispatched whether or not its
  // position was changed.
  if (this->HasCapture()) movedToPresentPointer(*this, at);
  if (state_.dispatchMouse(at, &TLLayer::mouseMovedTo)) this->Refresh(false);
}

template <class Window>
void WaveLayerWindow<Window>::OnMouseWheel(wxMouseEvent& event) {
  if (state_.dispatchWheel(event)) this->Refresh(false);
}

template <class Window>
void WaveLayerWindow<Window>::OnLeaveWindow(wxMouseEvent& event) {
  // A drag that leaves the window ends where the pointer left.
  if (this->HasCapture()) OnLeftUp(event);
}

template <class Window>
void WaveLayerWindow<Window>::OnKeyDown(wxKeyEvent& event) {
  // The event is not skipped, so wxWidgets makes no character event from the key.
  if (state_.dispatchKey(event.GetKeyCode(), &TLLayer::keyDown)) this->Refresh(false);
}

template <class Window>
void WaveLayerWindow<Window>::OnKeyUp(wxKeyEvent& event) {
  if (state_.dispatchKey(event.GetKeyCode(), &TLLayer::keyUp)) this->Refresh(false);
}

template <class Window>
void WaveLayerWindow<Window>::OnSize(wxSizeEvent&) {
  const wxSize client = this->GetClientSize();
  state_.resized(scrollBar_, client.GetWidth(), client.GetHeight());
  this->Refresh(false);
}

template <class Window>
void WaveLayerWindow<Window>::OnScroll(wxScrollEvent& event) {
  state_.scrolled(event.GetPosition());
  this->Refresh(false);
}

// The member templates are defined in this source file, so each kind of window needs an
// instantiation here to link, matching the extern declarations in the header.
template class WaveLayerWindow<wxWindow>;
template class WaveLayerWindow<wxPanel>;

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
    : WaveLayerWindow(frame, wxID_ANY, wxDefaultPosition, frame->GetSize(), 0, "panel"),
      owner_(owner) {
  prepareLayerWindow();
  layer_ = new TLLayerWave(this, showRange);
  // The list only refers to the layer; layer_ remains the owner.
  state_.layers.push_back(layer_);
  scrollBar_ = state_.createScrollBar(this);
  state_.lastContentWidth = -1;
}

// Runs before the base destructor, so the layer still exists while the owner handles viewClosed.
// The owner must outlive the view and must not delete it from that call.
WaveView::~WaveView() {
  if (HasCapture()) ReleaseMouse();
  if (owner_ != nullptr) owner_->viewClosed(this);
}

void WaveView::setAudioDataProvider(AudioDataProvider* provider) {
  layer_->setAudioDataProvider(provider);
  Refresh(false);
}
// Unlike the data provider and the loop points, a new context provider does not request a repaint
// here.
void WaveView::setAudioContextProvider(AudioContextProvider* provider) {
  layer_->setAudioContextProvider(provider);
}
void WaveView::setLoopPoints(int startFrame, int endFrame) {
  layer_->setLoopPoints(startFrame, endFrame);
  Refresh(false);
}
void WaveView::setLiveRangeReports(bool live) { layer_->setLiveRangeReports(live); }

// Called by the layer. The view adds itself as the sender, so an owner of several views can tell
// them apart; without an owner the report is dropped.
void WaveView::rangeChanged(unsigned startFrame, unsigned endFrame) {
  if (owner_ != nullptr) owner_->rangeChanged(this, startFrame, endFrame);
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
  // No sizer is needed: a wxFrame stretches its only child over the client area. A second child
  // window would end that.
  view_ = new WaveView(this, owner, showRange);
}

// Nothing is deleted here because wxWidgets destroys child windows with their parent. The view's
// destructor, and with it viewClosed, therefore runs after this class's own part of the frame is
// gone.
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
  // Key events go to the focused window, so without this the view's key handlers would stay silent
  // when the frame itself gets the focus.
  view_->SetFocus();
  event.Skip();
}

}  // namespace korvane
