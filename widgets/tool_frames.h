#pragma once
// Two behaviours shared by the program's windows: a window that hosts one
// toolkit frame of a fixed design size zooms that frame to fit its client
// area, and a tool window hides instead of being destroyed when the user
// closes it (the main window's command shows it again).

#include <wx/frame.h>
#include <wx/panel.h>

namespace VSTGUI {
class CFrame;
}

namespace korvane {

// Keeps a toolkit frame zoomed to its host's client size.
class ZoomToFit {
 public:
  ZoomToFit() = default;
  // The frame (not owned) and its design size in pixels (view units x the frame's pixel scale).
  ZoomToFit(VSTGUI::CFrame* frame, double designWidth, double designHeight)
      : frame_(frame), designWidth_(designWidth), designHeight_(designHeight) {}
  void attach(VSTGUI::CFrame* frame, double designWidth, double designHeight) {
    frame_ = frame;
    designWidth_ = designWidth;
    designHeight_ = designHeight;
  }

  // zoom = min(h / h0, w / w0); when it differs from the frame's zoom, the
  // frame is resized to the zoomed design size, zoomed and invalidated.
  // True when it changed the frame.
  bool apply(int clientWidth, int clientHeight);
  // The zoom for a client size (0 without a design size).
  double zoomFor(int clientWidth, int clientHeight) const;
  VSTGUI::CFrame* frame() const { return frame_; }

 private:
  VSTGUI::CFrame* frame_ = nullptr;
  double designWidth_ = 0;
  double designHeight_ = 0;
};

// A panel whose size events zoom its toolkit frame to fit.
class ZoomToFitPanel : public wxPanel {
 public:
  using wxPanel::wxPanel;
  ZoomToFit& zoomToFit() { return zoom_; }
  void OnSize(wxSizeEvent& event);

 private:
  ZoomToFit zoom_;
  wxDECLARE_EVENT_TABLE();
};

// A tool window that hides when closed; a close that cannot be refused
// (the program ends) destroys it.
class HideOnCloseFrame : public wxFrame {
 public:
  using wxFrame::wxFrame;
  void OnClose(wxCloseEvent& event);
  // Shows and raises it when hidden, hides it when shown (the main window's commands).
  void toggleShown();

 private:
  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
