#pragma once
// What the X server holds of a top-level window: the frame extents its window manager announced
// on it (_NET_FRAME_EXTENTS) and the window's own size. Read on a connection of its own to the
// server named by DISPLAY (opened on the first read and kept); the answers are the server's at
// the moment of the call. GUI thread.

namespace platform {

struct XFrameState {
  bool framed = false;  // the window manager has announced its frame extents
  int left = 0, right = 0, top = 0, bottom = 0;
  int width = 0, height = 0;  // the window's size without the frame
};

// False when there is no display or no such window.
bool readXFrameState(unsigned long window, XFrameState& state);

}  // namespace platform
