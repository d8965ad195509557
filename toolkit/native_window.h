#pragma once
// The frame's native window on wxWidgets: a child wxWindow whose paint,
// mouse, wheel and key events drive the frame, painted by copying the
// frame's render target; popup menus are wxMenus, text edits wxTextCtrls
// placed over their views, drops arrive through a wxDropTarget.

#include <cstdint>
#include <memory>

#include "toolkit/platform_window.h"

class wxWindow;

namespace VSTGUI {

// Makes frame windows inside a wx parent window.
class WxParent : public IPlatformParent {
 public:
  explicit WxParent(wxWindow* parent) : parent(parent) {}
  std::unique_ptr<IPlatformWindow> createFrameWindow(CFrame* frame, int32_t widthPixels,
                                                     int32_t heightPixels) override;

 private:
  wxWindow* parent;
};

// The toolkit key number of a wx key code; 0 for keys without one (their
// code is passed as the character).
int32_t toolkitKeyFromWx(int32_t wxKeyCode);

// The wx window of a frame made with a WxParent (null otherwise or when the
// window is gone).
wxWindow* wxWindowOf(CFrame* frame);

}  // namespace VSTGUI
