#pragma once
// The waveform frame: a tool window holding one wave view, a plain window
// with one waveform layer above a horizontal scrollbar. Range edits reach
// the window or panel that opened it through WaveViewParent.

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/window.h>

#include <utility>

#include "widgets/timeline_layer.h"

class wxScrollBar;
class wxScrollEvent;

namespace korvane {

class AudioDataProvider;
class AudioContextProvider;
class TLLayerWave;

// What an owner holds a view by (no operation but the destructor).
class WaveViewBase {
 public:
  virtual ~WaveViewBase() = default;
};

// The owner of a wave view: the media pool window, the looper panel, the
// generic editor.
class WaveViewParent {
 public:
  virtual ~WaveViewParent() = default;
  // The user changed the range; endFrame is inclusive.
  virtual void rangeChanged(WaveViewBase* view, unsigned startFrame, unsigned endFrame) = 0;
  // The view is being destroyed.
  virtual void viewClosed(WaveViewBase* view) = 0;
};

// A window of kind Window (a plain window or a panel) hosting one waveform layer in a timeline
// view state above a horizontal scroll bar: the layer's calls on its window and the handlers
// that pass every window event on to the layers (scrolling in steps of 10 pixels). The window
// makes the layer and the bar and lists the handlers in its event table; the layer is deleted
// here.
template <class Window>
class WaveLayerWindow : public Window, public WaveViewBase, public TLLayerWaveParent {
 public:
  template <class... A>
  explicit WaveLayerWindow(A&&... args) : Window(std::forward<A>(args)...) {}
  ~WaveLayerWindow() override;

  // TLLayerWaveParent (rangeChanged is the window's own)
  void contentWidthChanged() override;
  void captureMouse() override;
  void releaseMouse() override;
  void setCursor(const wxCursor& cursor) override;
  void refreshView() override;

  // Event table handlers: every event goes to the layers in order.
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  // The client size, not the event's: the window's own area, the scroll bar along its bottom.
  void OnSize(wxSizeEvent& event);
  void OnScroll(wxScrollEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);

 protected:
  // Painted whole by OnPaint (no background erase); a lost capture handled (the layers see the
  // release through OnLeaveWindow).
  void prepareLayerWindow();

  TLLayerWave* layer_ = nullptr;  // owned
  wxScrollBar* scrollBar_ = nullptr;
  TLViewState state_;
};

extern template class WaveLayerWindow<wxWindow>;
extern template class WaveLayerWindow<wxPanel>;

// A plain window hosting one waveform layer and the common timeline view behaviour.
class WaveView : public WaveLayerWindow<wxWindow> {
 public:
  WaveView(wxWindow* frame, WaveViewParent* owner, bool showRange);
  ~WaveView() override;

  void setAudioDataProvider(AudioDataProvider* provider);
  void setAudioContextProvider(AudioContextProvider* provider);
  void setLoopPoints(int startFrame, int endFrame);
  void setLiveRangeReports(bool live);

  TLLayerWave* waveLayer() const { return layer_; }
  TLViewState& viewState() { return state_; }
  wxScrollBar* scrollBar() const { return scrollBar_; }

  void rangeChanged(unsigned startFrame, unsigned endFrame) override;

 private:
  WaveViewParent* owner_ = nullptr;
  wxDECLARE_EVENT_TABLE();
};

// The tool frame of one waveform; the opener owns and destroys it, closing
// it destroys the view.
class WaveViewFrame : public wxFrame {
 public:
  WaveViewFrame(wxWindow* parent, WaveViewParent* owner, const wxPoint& pos, const wxSize& size,
                const wxString& title, bool showRange);
  ~WaveViewFrame() override;

  void setAudioDataProvider(AudioDataProvider* provider);
  void setAudioContextProvider(AudioContextProvider* provider);
  void setLoopPoints(int startFrame, int endFrame);
  void setLiveRangeReports(bool live);
  // Repaints the view without erasing.
  void refresh();

  WaveView* view() const { return view_; }

  // The focus goes on to the wave view.
  void OnSetFocus(wxFocusEvent& event);

 private:
  WaveView* view_ = nullptr;  // child window
  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
