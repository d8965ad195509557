#pragma once
// A frame window without a screen: invalidated rectangles collect until
// paintPending draws them onto the frame's render target, and popup menus,
// text edits and drags are answered by hooks. Headless programs and tests
// drive frames through it; the mouse and keys go through the frame's
// handle* entry points as a real window's events would.

#include <functional>
#include <memory>
#include <vector>

#include "toolkit/platform_window.h"

namespace VSTGUI {

class CFrame;
class CDropTarget;
class OffscreenTextEdit;

class OffscreenWindow : public IPlatformWindow {
 public:
  OffscreenWindow(CFrame* frame, int32_t widthPixels, int32_t heightPixels);
  ~OffscreenWindow() override;

  void* getNativeHandle() override { return this; }
  void invalidatePixels(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void resizePixels(int32_t width, int32_t height) override;
  CPoint getScreenOrigin() override { return screenOrigin; }
  CPoint getMouseLocation() override { return mouseLocation; }
  int32_t getMouseButtons() override { return mouseButtons; }
  void setCursor(int32_t type) override { cursor = type; }
  void captureMouse() override { captured = true; }
  void releaseMouse() override { captured = false; }
  void requestMouseLeave() override { ++leaveRequests; }
  void setKeyboardFocus() override { hasKeyboardFocus = true; }
  bool getParentRect(CRect& out) override;
  bool getPosition(CPoint& out) override;
  int32_t popupMenu(const PopupMenuModel& menu, int32_t screenX, int32_t screenY,
                    bool rightButton) override;
  std::unique_ptr<INativeTextEdit> createTextEdit(const TextEditSetup& setup,
                                                  INativeTextEditClient* client) override;
  bool setDropTarget(CDropTarget* target) override;
  int32_t doDragDrop(const DragPayload& payload, int32_t allowedEffects) override;

  // Paints the collected rectangles (one paint); false when none.
  bool paintPending();
  const std::vector<CRect>& pendingRects() const { return pending; }
  void clearPending() { pending.clear(); }
  OffscreenTextEdit* openTextEdit() const { return textEdit; }

  // Popup menus: the hook answers the command (default: dismissed, -1).
  std::function<int32_t(const PopupMenuModel&, int32_t, int32_t, bool)> popupHandler;
  // Drags started by the frame: the hook answers the effect (default none).
  std::function<int32_t(const DragPayload&, int32_t)> dragHandler;

  CPoint screenOrigin;
  CPoint mouseLocation;
  int32_t mouseButtons = 0;
  int32_t cursor = 0;
  bool captured = false;
  bool hasKeyboardFocus = false;
  int32_t leaveRequests = 0;
  int32_t width;
  int32_t height;
  CRect parentRect;
  CDropTarget* dropTarget = nullptr;
  int32_t popupCount = 0;

 private:
  friend class OffscreenTextEdit;
  CFrame* frame;
  std::vector<CRect> pending;
  OffscreenTextEdit* textEdit = nullptr;
};

// The in-place edit of an offscreen window: a plain text buffer that
// tests type into and send keys to.
class OffscreenTextEdit : public INativeTextEdit {
 public:
  OffscreenTextEdit(OffscreenWindow* owner, const TextEditSetup& setup,
                    INativeTextEditClient* client);
  ~OffscreenTextEdit() override;

  bool getText(std::string& out) override;
  void setPixelRect(int32_t x, int32_t y, int32_t w, int32_t h) override;
  void setShown(bool state) override { shown = state; }
  void detach() override { client = nullptr; }

  // Replaces the text as typing would (the client hears of the change).
  void type(const std::string& newText);
  // Sends Return, Escape or Tab first to the control; other keys and
  // unconsumed ones act on the buffer (Return adds a line break when the
  // edit is multi-line and not read-only).
  void pressKey(int32_t virt, bool shift = false);
  void loseFocus();

  TextEditSetup setup;
  std::string text;
  bool shown = true;
  bool readable = true;

 private:
  friend class OffscreenWindow;
  OffscreenWindow* owner;
  INativeTextEditClient* client;
};

class OffscreenParent : public IPlatformParent {
 public:
  std::unique_ptr<IPlatformWindow> createFrameWindow(CFrame* frame, int32_t widthPixels,
                                                     int32_t heightPixels) override;
  // The window made last (owned by its frame).
  OffscreenWindow* lastWindow = nullptr;
};

// The offscreen window of a frame made with an OffscreenParent, else null.
OffscreenWindow* offscreenWindowOf(CFrame* frame);

}  // namespace VSTGUI
