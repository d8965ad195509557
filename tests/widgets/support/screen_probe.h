#pragma once
// Reading a window's pixels back from the X server (ImageMagick's import of the root window), for
// screenshot checks of toolkit frames: where a view draws and in which colour.

#include <cairo.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolkit/base_types.h"

namespace widgets_test {

struct ScreenShot {
  ~ScreenShot() {
    if (surface) cairo_surface_destroy(surface);
  }
  bool valid() const { return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }
  // 0xRRGGBB at screen pixel (x, y); all bits set outside the shot.
  uint32_t rgb(int x, int y) const {
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
        y >= cairo_image_surface_get_height(surface))
      return 0xFFFFFFFFu;
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
  }
  // Captures the whole screen into png (a scratch path); false when import failed.
  bool captureScreen(const std::string& png) {
    if (std::system(("import -window root png:'" + png + "' 2>/dev/null").c_str()) != 0)
      return false;
    surface = cairo_image_surface_create_from_png(png.c_str());
    return valid();
  }
  cairo_surface_t* surface = nullptr;
};

inline bool importAvailable() { return std::system("command -v import >/dev/null 2>&1") == 0; }

// The largest channel difference between a pixel and a colour.
inline int colourDistance(uint32_t pixel, const VSTGUI::CColor& c) {
  const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
  return std::max({std::abs(r - c.red), std::abs(g - c.green), std::abs(b - c.blue)});
}

// A frame's view of the shot: points in the coordinates of the window whose top-left is origin.
struct WindowProbe {
  const ScreenShot& shot;
  wxPoint origin;
  uint32_t at(double x, double y) const {
    return shot.rgb(origin.x + int(std::lround(x)), origin.y + int(std::lround(y)));
  }
  // Whether some pixel strictly inside r differs clearly from the background colour.
  bool drawsInside(const VSTGUI::CRect& r, const VSTGUI::CColor& background) const {
    for (double y = r.top + 1; y < r.bottom - 1; y += 1)
      for (double x = r.left + 1; x < r.right - 1; x += 1)
        if (colourDistance(at(x, y), background) > 40) return true;
    return false;
  }
  // The first and last x on row y within [x0, x1) showing colour c (-1 when none).
  std::pair<double, double> spanOf(double x0, double x1, double y, const VSTGUI::CColor& c) const {
    double first = -1, last = -1;
    for (double x = x0; x < x1; x += 1) {
      if (colourDistance(at(x, y), c) <= 24) {
        if (first < 0) first = x;
        last = x;
      }
    }
    return {first, last};
  }
};

}  // namespace widgets_test
