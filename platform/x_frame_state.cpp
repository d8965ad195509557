/*
 * Asks the X server for a window's size and announced frame extents over a private connection that
 * stays open between calls. Each read resets the state, holds a lock and swaps in an error handler
 * that ignores errors, so a vanished window gives false.
 */
#include "platform/x_frame_state.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <mutex>

namespace platform {

namespace {

// A window gone between the question and the answer is an answer, not the end of the program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

Display* frameStateDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

}  // namespace

bool readXFrameState(unsigned long window, XFrameState& state) {
  state = XFrameState{};
  Display* display = frameStateDisplay();
  if (display == nullptr || window == 0) return false;
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  auto* previous = XSetErrorHandler(ignoreXError);
  Window root = 0;
  int x = 0, y = 0;
  unsigned int width = 0, height = 0, border = 0, depth = 0;
  const bool exists =
      XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) != 0;
  if (exists) {
    state.width = int(width);
    state.height = int(height);
    const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, extents, 0, 4, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && count == 4 && data != nullptr) {
      // Xlib hands over format 32 data as an array of long, even where long has 64 bits, so the
      // values are read as long and then narrowed.
      const auto* values = reinterpret_cast<const long*>(data);
      state.framed = true;
      state.left = int(values[0]);
      state.right = int(values[1]);
      state.top = int(values[2]);
      state.bottom = int(values[3]);
    }
    if (data != nullptr) XFree(data);
  }
  // Waits until the server has answered everything, so that late errors still reach ignoreXError
  // and not the restored handler.
  XSync(display, False);
  XSetErrorHandler(previous);
  return exists;
}

}  // namespace platform
