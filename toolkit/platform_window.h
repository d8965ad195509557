#pragma once
// The native side of a frame: the window it lives in, seen through a small
// interface so that the same frame runs in a wx child window or headless on
// an offscreen surface. The window turns its events into the frame's
// handle* operations and shows popup menus, text edits and drags for it.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "toolkit/base_types.h"

namespace VSTGUI {

class CFrame;
class CDropTarget;

// A popup menu as built from an option menu: commands number the entries
// in build order; a submenu entry has no command of its own.
struct PopupMenuModel;
struct PopupMenuItem {
  std::string title;
  int32_t command = -1;
  bool separator = false;
  bool grayed = false;    // disabled entry
  bool disabled = false;  // title entry (not selectable)
  bool checked = false;
  bool columnBreak = false;  // starts a new column
  std::unique_ptr<PopupMenuModel> submenu;
};
struct PopupMenuModel {
  std::vector<PopupMenuItem> items;
};

// What an in-place text edit window is made from.
struct TextEditSetup {
  int32_t x = 0, y = 0, width = 0, height = 0;  // window pixels
  std::string text;
  bool multiLine = false;
  bool readOnly = false;
  int32_t alignment = 0;  // 0 left, 1 centre, 2 right
  bool richEdit = false;
  std::string fontFace;
  double fontHeight = 12;  // pixels
  CColor fontColor;
  CColor backColor;
  int32_t maxLength = 255;
  // Initial selection; end -1 selects to the end, start -1 selects nothing.
  int32_t selectionStart = -1;
  int32_t selectionEnd = -1;
};

// The control behind a native text edit.
class INativeTextEditClient {
 public:
  virtual ~INativeTextEditClient() = default;
  // Every change while typing, as UTF-8.
  virtual void nativeTextChanged(const std::string& text) = 0;
  // The window lost the keyboard focus.
  virtual void nativeFocusLost() = 0;
  // Return, Escape and Tab reach the control first; true means consumed
  // (the window may be gone afterwards), false lets the window have it.
  virtual bool nativeKeyDown(int32_t virt, bool shift) = 0;
};

class INativeTextEdit {
 public:
  virtual ~INativeTextEdit() = default;
  // The text as the window holds it; false when it cannot be read.
  virtual bool getText(std::string& out) = 0;
  virtual void setPixelRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void setShown(bool shown) = 0;
  // Called before destruction so that no more client calls arrive.
  virtual void detach() = 0;
};

// The picture shown under the pointer during a drag: opaque pixels
// 0xFFRRGGBB, row by row; empty when there is none.
struct DragImage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  bool empty() const { return width <= 0 || height <= 0; }
};

// Data of a drag the toolkit starts.
struct DragPayload {
  bool fileMode = false;
  std::string text;
  std::vector<std::string> files;
  DragImage image;
};

class IPlatformWindow {
 public:
  virtual ~IPlatformWindow() = default;
  // The platform's window object (a wxWindow in windows), for children.
  virtual void* getNativeHandle() = 0;
  virtual void invalidatePixels(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void resizePixels(int32_t width, int32_t height) = 0;
  // The screen's pixels one of the window's pixels covers (GDK's own scale factor).
  virtual double getDeviceScale() { return 1.0; }
  virtual CPoint getScreenOrigin() = 0;
  // Cursor position relative to the window's top-left, in pixels.
  virtual CPoint getMouseLocation() = 0;
  // Button bits (left 0x2, middle 0x4, right 0x8) and Shift, Control, Alt.
  virtual int32_t getMouseButtons() = 0;
  virtual void setCursor(int32_t type) = 0;
  virtual void captureMouse() = 0;
  virtual void releaseMouse() = 0;
  virtual void requestMouseLeave() {}
  virtual void setKeyboardFocus() {}
  // The parent window's rectangle in its own parent's client coordinates.
  virtual bool getParentRect(CRect& out) = 0;
  // Top-left of the window reached by climbing captionless, same-sized
  // parents, in its parent's client coordinates.
  virtual bool getPosition(CPoint& out) = 0;
  // Shows a popup at screen pixels; answers the chosen command or -1.
  virtual int32_t popupMenu(const PopupMenuModel& menu, int32_t screenX, int32_t screenY,
                            bool rightButton) = 0;
  virtual std::unique_ptr<INativeTextEdit> createTextEdit(const TextEditSetup& setup,
                                                          INativeTextEditClient* client) = 0;
  // Registers (or with null revokes) the drop target of the window.
  virtual bool setDropTarget(CDropTarget* target) = 0;
  // Runs a drag of the payload; answers the drop effect (0 none, 1 copy,
  // 2 move, 4 link).
  virtual int32_t doDragDrop(const DragPayload& payload, int32_t allowedEffects) = 0;
};

// Where a frame's window is made: a wx parent window, or an offscreen one.
class IPlatformParent {
 public:
  virtual ~IPlatformParent() = default;
  virtual std::unique_ptr<IPlatformWindow> createFrameWindow(CFrame* frame, int32_t widthPixels,
                                                             int32_t heightPixels) = 0;
};

}  // namespace VSTGUI
