/*
 * Opens a short-lived X connection to find the screen density, preferring the desktop's setting to
 * the measured size.
 */
#include "platform/x_screen_density.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace platform {

double xScreenDotsPerInch() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  double dpi = 0;
  if (const char* resource = XGetDefault(display, "Xft", "dpi")) dpi = std::atof(resource);
  if (!(dpi > 0)) {
    const int screen = DefaultScreen(display);
    const int millimetres = DisplayHeightMM(display, screen);
    // 1080 pixels over 286 millimetres give about 95.9; an unknown height leaves 0.
    if (millimetres > 0) dpi = DisplayHeight(display, screen) * 25.4 / millimetres;
  }
  XCloseDisplay(display);
  return dpi;
}

}  // namespace platform
