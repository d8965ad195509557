#pragma once
// A user at a private X server, through xdotool and ImageMagick: windows found by their titles,
// their places, screenshots, and waits on what the screen shows. Every wait looks at the
// screen (or a file) until the thing is there, so input only goes to a window that is mapped
// and drawn; none of them sends input of its own.

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/command_output.h"

namespace testenv {

inline std::string xOutput(const std::string& command) { return trimmedCommandOutput(command); }

inline int xRun(const std::string& command) { return std::system(command.c_str()); }

// True as soon as done() holds, polled every 50 ms; false when it still does not after
// timeoutMs. The time-outs are limits for a fault, never the pace of the test.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

struct XGeometry {
  int x = 0, y = 0, width = 0, height = 0;
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

inline XGeometry xGeometryOf(const std::string& id) {
  XGeometry g;
  std::istringstream in(xOutput("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

// The visible windows whose title matches the pattern (xdotool's extended regular expression).
inline std::vector<std::string> xVisibleWindows(const std::string& pattern,
                                                const std::string& options = "") {
  std::vector<std::string> ids;
  std::istringstream in(xOutput("xdotool search --onlyvisible " + options + " --name '" +
                                pattern + "' 2>/dev/null"));
  for (std::string id; std::getline(in, id);) {
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

// The first visible window whose title matches; empty when none is there within timeoutMs.
inline std::string xWindowShown(const std::string& pattern, int timeoutMs) {
  std::string id;
  waitUntil(
      [&] {
        const std::vector<std::string> ids = xVisibleWindows(pattern);
        if (!ids.empty()) id = ids.front();
        return !id.empty();
      },
      timeoutMs);
  return id;
}

// The top-level window that holds a window on the screen: the frame a window manager reparented
// it into, or the window itself when nothing manages it (or it is gone).
inline std::string xFrameOf(const std::string& id) {
  std::string at = id;
  for (int depth = 0; depth < 16; ++depth) {
    const std::string tree = xOutput("xwininfo -tree -id " + at + " 2>/dev/null");
    const auto idAfter = [&](const std::string& label) -> unsigned long {
      const size_t place = tree.find(label);
      return place == std::string::npos
                 ? 0
                 : std::strtoul(tree.c_str() + place + label.size(), nullptr, 0);
    };
    const unsigned long root = idAfter("Root window id: ");
    const unsigned long parent = idAfter("Parent window id: ");
    if (root == 0 || parent == 0 || parent == root) return at;
    at = std::to_string(parent);
  }
  return at;
}

// The window is viewable: it and every window above it are mapped. False once it is destroyed.
inline bool xViewable(const std::string& id) {
  return xOutput("xwininfo -id " + id + " 2>/dev/null").find("Map State: IsViewable") !=
         std::string::npos;
}

// A top-level window that its program hid or closed is off the screen once its frame is: the
// client's window is unmapped as soon as the program asks, but the window manager's frame stays
// mapped where it stood until the manager has handled that, and a click there meanwhile lands on
// the frame and not on the window below. `frame` is xFrameOf(id), taken while it was shown.
inline bool xOffScreen(const std::string& id, const std::string& frame) {
  for (const std::string& shown : xVisibleWindows(".")) {
    if (shown == id) return false;
  }
  return !xViewable(frame);
}

inline std::string xTitleOf(const std::string& id) {
  return xOutput("xdotool getwindowname " + id + " 2>/dev/null");
}

// The titles of every visible window, for failure messages.
inline std::string xVisibleTitles() {
  return xOutput(
      "for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do "
      "printf '\"%s\" ' \"$(xdotool getwindowname $w)\"; done");
}

inline std::string xCrop(const XGeometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) +
         "+" + std::to_string(g.y);
}

// The rows of the board inside the main window on a screenshot: those where the board's
// background (the commonest colour of the window) fills more than half the row. Rows relative
// to the window; {0, 0} when none.
inline std::pair<int, int> xBoardRowsOf(const std::string& png, const XGeometry& g) {
  const std::string crop = xCrop(g);
  const std::string histogram = xOutput("convert " + png + " -crop " + crop +
                                       " +repage -format %c histogram:info:- | sort -rn | head -1");
  const size_t hash = histogram.find('#');
  if (hash == std::string::npos) return {0, 0};
  const std::string background = histogram.substr(hash, 7);
  // Background white, all else black, each row averaged into one grey pixel.
  const std::string rows = xOutput(
      "convert " + png + " -crop " + crop + " +repage -fill white -opaque '" + background +
      "' -fill black +opaque white -scale 1x" + std::to_string(g.height) + "! -depth 8 txt:-");
  int top = -1, bottom = -1;
  std::istringstream in(rows);
  for (std::string line; std::getline(in, line);) {
    int column = 0, row = 0, grey = 0;
    if (std::sscanf(line.c_str(), "%d,%d: (%d", &column, &row, &grey) != 3) continue;
    if (grey <= 128) continue;
    if (top < 0) top = row;
    bottom = row + 1;
  }
  if (top < 0) return {0, 0};
  return {top, bottom};
}

inline bool xScreenshot(const std::string& png) {
  return xRun("import -window root '" + png + "' 2>/dev/null") == 0;
}

// Distinct colours in a region of a screenshot.
inline int xColoursIn(const std::string& png, const XGeometry& g) {
  return std::atoi(
      xOutput("convert '" + png + "' -crop " + xCrop(g) + " +repage -format %k info:").c_str());
}

// The mean brightness (0 black .. 1 white) of a region of a screenshot.
inline double xBrightnessOf(const std::string& png, const XGeometry& g) {
  return std::atof(xOutput("convert '" + png + "' -crop " + xCrop(g) +
                           " +repage -colorspace Gray -format %[fx:mean] info:")
                       .c_str());
}

// The bounding box, in screen pixels, of the pixels of region g of a screenshot within `fuzz`
// percent of a colour ("#RRGGBB"); width 0 when there are none.
inline XGeometry xBoxOfColour(const std::string& png, const XGeometry& g, const std::string& colour,
                              int fuzz = 3) {
  const std::string box = xOutput("convert '" + png + "' -crop " + xCrop(g) + " +repage -fuzz " +
                                  std::to_string(fuzz) + "% -fill white -opaque '" + colour +
                                  "' -fill black +opaque white -format '%@' info: 2>/dev/null");
  int w = 0, h = 0, x = 0, y = 0;
  XGeometry found;
  if (std::sscanf(box.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) == 4 && w > 1)
    found = {g.x + x, g.y + y, w, h};
  return found;
}

// Pixels that differ between two screenshots, or between the same region g of both.
inline long xDifferingPixels(const std::string& a, const std::string& b,
                             const XGeometry* g = nullptr) {
  if (g == nullptr) {
    return std::atol(xOutput("compare -metric AE '" + a + "' '" + b + "' null: 2>&1").c_str());
  }
  const std::string ca = a + ".crop.png", cb = b + ".crop.png";
  xRun("convert '" + a + "' -crop " + xCrop(*g) + " +repage '" + ca + "'");
  xRun("convert '" + b + "' -crop " + xCrop(*g) + " +repage '" + cb + "'");
  return std::atol(xOutput("compare -metric AE '" + ca + "' '" + cb + "' null: 2>&1").c_str());
}

// Waits until the region g of the screen differs from the screenshot `before` in more than
// `pixels` pixels; the last screenshot is kept in png.
inline bool xRegionChanges(const std::string& before, const std::string& png, const XGeometry& g,
                           long pixels, int timeoutMs) {
  return waitUntil([&] { return xScreenshot(png) && xDifferingPixels(before, png, &g) > pixels; },
                   timeoutMs);
}

// Waits until the region g of the screen has stayed as png shows it (but for `pixels` pixels, a
// text caret) across `stillMs`; png is left holding the last screenshot.
inline bool xRegionStill(const std::string& png, const XGeometry& g, int stillMs, long pixels,
                         int timeoutMs) {
  const std::string next = png + ".next.png";
  return waitUntil(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(stillMs));
        if (!xScreenshot(next)) return false;
        const bool still = xDifferingPixels(png, next, &g) <= pixels;
        std::filesystem::copy_file(next, png, std::filesystem::copy_options::overwrite_existing);
        return still;
      },
      timeoutMs);
}

// A window is drawn once its place on the screen holds more than `colours` colours (a mapped
// window that GTK has not painted yet shows one flat colour, or what was below it).
inline bool xWindowDrawn(const std::string& id, const std::string& png, int colours = 8) {
  const XGeometry g = xGeometryOf(id);
  if (g.width <= 0 || g.height <= 0 || !xScreenshot(png)) return false;
  return xColoursIn(png, g) > colours;
}

// A light window (a dialog, a menu) drawn: its place mostly light where the dark board or the
// empty screen showed before, and more than a few colours in it.
inline bool xLightWindowDrawn(const std::string& id, const std::string& png) {
  const XGeometry g = xGeometryOf(id);
  if (g.width <= 0 || g.height <= 0 || !xScreenshot(png)) return false;
  return xBrightnessOf(png, g) > 0.6 && xColoursIn(png, g) > 4;
}

// A screenshot (to png) once two in a row differ in fewer than `changed` pixels.
inline bool xSettledScreenshot(const std::string& png, int timeoutMs, long changed = 1000) {
  const std::string previous = png + ".previous.png";
  if (!xScreenshot(previous)) return false;
  return waitUntil(
      [&] {
        if (!xScreenshot(png)) return false;
        const long n = xDifferingPixels(previous, png);
        std::filesystem::copy_file(png, previous,
                                   std::filesystem::copy_options::overwrite_existing);
        return n >= 0 && n < changed;
      },
      timeoutMs);
}

// The window holds the keyboard focus (xdotool's --sync waits for the focus event).
inline bool xFocus(const std::string& id) {
  return xRun("xdotool windowfocus --sync " + id + " >/dev/null 2>&1") == 0 &&
         xOutput("xdotool getwindowfocus 2>/dev/null") == id;
}

inline std::string xAt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

inline void xClick(int x, int y, int button = 1) {
  xRun("xdotool mousemove " + xAt(x, y) + " click " + std::to_string(button));
}

inline void xDoubleClick(int x, int y) {
  xRun("xdotool mousemove " + xAt(x, y) + " click --repeat 2 --delay 80 1");
}

// A press at `from`, the pointer walked to `to` in steps with the button held, and the release.
inline void xDrag(int fromX, int fromY, int toX, int toY) {
  std::string command = "xdotool mousemove " + xAt(fromX, fromY) + " mousedown 1";
  for (int step = 1; step <= 8; ++step) {
    command += " mousemove " + xAt(fromX + (toX - fromX) * step / 8, fromY + (toY - fromY) * step / 8);
  }
  xRun(command + " mouseup 1");
}

inline void xKeys(const std::string& keys) { xRun("xdotool key --clearmodifiers " + keys); }

// The pointer grabbed and let go at once over the tests' own connection to the X server (DISPLAY),
// once no other client holds it: a window manager that took a click holds the pointer until it
// has passed the click on (and a program holds it from a press to its release). libX11 is loaded
// at run time, so test programs need not link it.
inline bool xPointerFree(int timeoutMs) {
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  using Connection = void;
  auto openDisplay = reinterpret_cast<Connection* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
  auto rootOf =
      reinterpret_cast<unsigned long (*)(Connection*)>(::dlsym(x11, "XDefaultRootWindow"));
  auto grab =
      reinterpret_cast<int (*)(Connection*, unsigned long, int, unsigned, int, int, unsigned long,
                               unsigned long, unsigned long)>(::dlsym(x11, "XGrabPointer"));
  auto ungrab =
      reinterpret_cast<int (*)(Connection*, unsigned long)>(::dlsym(x11, "XUngrabPointer"));
  auto sync = reinterpret_cast<int (*)(Connection*, int)>(::dlsym(x11, "XSync"));
  auto closeDisplay = reinterpret_cast<int (*)(Connection*)>(::dlsym(x11, "XCloseDisplay"));
  bool let = false;
  if (openDisplay && rootOf && grab && ungrab && sync && closeDisplay) {
    if (Connection* display = openDisplay(nullptr)) {
      constexpr int kGrabModeAsync = 1, kGrabSuccess = 0;
      let = waitUntil(
          [&] {
            if (grab(display, rootOf(display), 0, 0, kGrabModeAsync, kGrabModeAsync, 0, 0, 0) !=
                kGrabSuccess)
              return false;
            ungrab(display, 0);
            sync(display, 0);
            return true;
          },
          timeoutMs);
      closeDisplay(display);
    }
  }
  ::dlclose(x11);
  return let;
}

// A click of the left button at (x, y) that the program has had: the click passed on to it,
// then seen in the region g of the screen drawn otherwise (the last screenshot in png). A window
// manager holds a click on a window until it has handled it (it gives the window the keyboard),
// but not the keys typed after it: a key typed at once may reach the program first. The pointer
// goes there first and the screen settles, so that what the program draws under the pointer is
// not taken for the click.
inline bool xClickDrawn(int x, int y, const XGeometry& g, const std::string& png, int timeoutMs) {
  const std::string before = png + ".before.png";
  xRun("xdotool mousemove " + xAt(x, y));
  if (!xSettledScreenshot(before, timeoutMs)) return false;
  xRun("xdotool click 1");
  return xPointerFree(timeoutMs) && xRegionChanges(before, png, g, 20, timeoutMs);
}

inline void xType(const std::string& text) { xRun("xdotool type --delay 20 '" + text + "'"); }

}  // namespace testenv
