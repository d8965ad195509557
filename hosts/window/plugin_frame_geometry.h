#pragma once
// The window answers of a plug-in window's frame (every format): its outer rectangle in screen
// pixels; a rectangle the shared acceptance test takes becomes its place and size; shown, it
// is raised and focused. GUI thread only.

#include <wx/window.h>

#include "widgets/window_geometry.h"

namespace korvane {

class PluginFrameGeometry : public ZimbleGeometryGUI {
 public:
  explicit PluginFrameGeometry(wxWindow* frame) : frame_(frame) {}

  int32_t width() override { return frame_->GetRect().GetWidth(); }
  int32_t height() override { return frame_->GetRect().GetHeight(); }
  int32_t x() override { return frame_->GetRect().GetX(); }
  int32_t y() override { return frame_->GetRect().GetY(); }
  bool setGeometry(const WindowRect& rect) override {
    if (!ZimbleGeometryGUI::setGeometry(rect)) return false;
    frame_->SetSize(static_cast<int>(rect.x), static_cast<int>(rect.y),
                    static_cast<int>(rect.width), static_cast<int>(rect.height));
    return true;
  }

 protected:
  void showFrame(bool visible) {
    frame_->Show(visible);
    if (visible) {
      frame_->Raise();
      frame_->SetFocus();
    }
    shown = visible;
  }

 private:
  wxWindow* frame_;
};

}  // namespace korvane
