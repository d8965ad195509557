/*
 * Fits a hosted toolkit frame to its panel on each size event, and turns the closing of a tool
 * window into hiding, so that toggleShown can bring the same window back.
 */
#include "widgets/tool_frames.h"

#include <algorithm>

#include "toolkit/frame.h"

namespace korvane {

double ZoomToFit::zoomFor(int clientWidth, int clientHeight) const {
  if (designWidth_ <= 0 || designHeight_ <= 0) return 0;
  // The smaller ratio lets both sides fit: an 800 x 600 design in a 400 x 450 client gives
  // min(0.75, 0.5) = 0.5.
  return std::min(double(clientHeight) / designHeight_, double(clientWidth) / designWidth_);
}

bool ZoomToFit::apply(int clientWidth, int clientHeight) {
  if (!frame_) return false;
  const double zoom = zoomFor(clientWidth, clientHeight);
  // A client area without width or height gives zoom 0 and leaves the frame as it was.
  if (zoom <= 0 || zoom == frame_->getZoom()) return false;
  // The design size is in pixels; the frame takes view units.
  const double scale = frame_->getPixelScale() > 0 ? frame_->getPixelScale() : 1.0;
  frame_->setSize(zoom * designWidth_ / scale, zoom * designHeight_ / scale);
  frame_->setZoom(zoom);
  frame_->invalid();
  return true;
}

wxBEGIN_EVENT_TABLE(ZoomToFitPanel, wxPanel) EVT_SIZE(ZoomToFitPanel::OnSize) wxEND_EVENT_TABLE()

    void ZoomToFitPanel::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  zoom_.apply(client.GetWidth(), client.GetHeight());
  event.Skip();
}

wxBEGIN_EVENT_TABLE(HideOnCloseFrame, wxFrame) EVT_CLOSE(HideOnCloseFrame::OnClose)
    wxEND_EVENT_TABLE()

        void HideOnCloseFrame::OnClose(wxCloseEvent& event) {
  if (!event.CanVeto()) {
    Destroy();
    return;
  }
  event.Veto();
  Hide();
}

void HideOnCloseFrame::toggleShown() {
  if (IsShown()) {
    Hide();
  } else {
    Show(true);
    Raise();
  }
}

}  // namespace korvane
