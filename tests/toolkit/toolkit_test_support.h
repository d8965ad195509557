#pragma once
// Helpers of the toolkit tests: a frame on an offscreen window, pixel
// probes, recording views and listeners, and temporary files.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/frame.h"
#include "toolkit/offscreen_window.h"
#include "toolkit/render_target.h"
#include "toolkit/timer.h"
#include "toolkit/view_container.h"

namespace toolkit_test {

using namespace VSTGUI;

// A frame of the given size on an offscreen window.
struct OffscreenFrame {
  explicit OffscreenFrame(const CRect& rect = CRect(0, 0, 200, 100), double scale = 1.0,
                          int32_t style = kFrameStyleDirect2D) {
    frame = new CFrame(rect, &parent, nullptr, 0, style, scale);
    window = parent.lastWindow;
  }
  ~OffscreenFrame() {
    if (frame) frame->forget();
  }
  OffscreenFrame(const OffscreenFrame&) = delete;
  OffscreenFrame& operator=(const OffscreenFrame&) = delete;

  // Invalidates everything and paints it.
  void paintAll() {
    frame->invalid();
    window->paintPending();
  }
  // Pixel at window pixel (x, y) as 0xAARRGGBB.
  uint32_t pixel(int x, int y) const { return frame->getRenderTarget()->pixelAt(x, y); }

  OffscreenParent parent;
  CFrame* frame = nullptr;
  OffscreenWindow* window = nullptr;
};

inline uint32_t argb(const CColor& c) {
  return (uint32_t(c.alpha) << 24) | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
}

// Channels of a pixel.
inline int alphaOf(uint32_t p) { return int(p >> 24); }
inline int redOf(uint32_t p) { return int((p >> 16) & 0xff); }
inline int greenOf(uint32_t p) { return int((p >> 8) & 0xff); }
inline int blueOf(uint32_t p) { return int(p & 0xff); }

// How many pixels of the frame's rectangle r lie within tolerance of colour c in every channel.
inline int pixelsNear(const OffscreenFrame& f, const CRect& r, const CColor& c,
                      int tolerance = 40) {
  int n = 0;
  for (int x = int(r.left); x < int(r.right); ++x)
    for (int y = int(r.top); y < int(r.bottom); ++y) {
      const uint32_t p = f.pixel(x, y);
      if (std::abs(redOf(p) - c.red) < tolerance && std::abs(greenOf(p) - c.green) < tolerance &&
          std::abs(blueOf(p) - c.blue) < tolerance)
        ++n;
    }
  return n;
}

// A view that records the mouse and key calls it gets and answers fixed
// results.
class ProbeView : public CView {
 public:
  explicit ProbeView(const CRect& r, CMouseEventResult down = kMouseEventHandled)
      : CView(r), downResult(down) {}
  ~ProbeView() override {
    if (destroyed) *destroyed = true;
  }
  CMouseEventResult onMouseDown(CPoint& where, const int32_t&) override {
    ++downs;
    lastDown = where;
    return downResult;
  }
  CMouseEventResult onMouseUp(CPoint& where, const int32_t&) override {
    ++ups;
    lastUp = where;
    return kMouseEventHandled;
  }
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t&) override {
    ++moves;
    lastMove = where;
    return moveResult;
  }
  CMouseEventResult onMouseEntered(CPoint& where, const int32_t& b) override {
    ++enters;
    return CView::onMouseEntered(where, b);
  }
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& b) override {
    ++exits;
    return CView::onMouseExited(where, b);
  }
  int32_t onKeyDown(KeyCode& key) override {
    ++keyDowns;
    lastKey = key;
    return keyResult;
  }
  void looseFocus() override { ++looseFocusCount; }
  void takeFocus() override { ++takeFocusCount; }
  bool onWheel(const CPoint& where, const int32_t&, const float& distance,
               const int32_t&) override {
    ++wheels;
    lastWheel = where;
    lastDistance = distance;
    return wheelResult;
  }

  CMouseEventResult downResult;
  CMouseEventResult moveResult = kMouseEventHandled;
  int32_t keyResult = -1;
  bool wheelResult = true;
  int downs = 0, ups = 0, moves = 0, enters = 0, exits = 0, keyDowns = 0, wheels = 0;
  int looseFocusCount = 0, takeFocusCount = 0;
  CPoint lastDown, lastUp, lastMove, lastWheel;
  float lastDistance = 0;
  KeyCode lastKey;
  bool* destroyed = nullptr;
};

// A control that fills its rectangle with one colour.
class ColorControl : public CControl {
 public:
  ColorControl(const CRect& r, const CColor& c, CControlListener* l = nullptr, int64_t tag = 0)
      : CControl(r, l, tag), color(c) {}
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint&, const int32_t&) override {
    ++downs;
    return kMouseEventHandled;
  }
  CColor color;
  int downs = 0;
};

// Records listener calls.
class RecordingListener : public CControlListener, public CControlValueListener {
 public:
  void valueChanged(CControl* control) override {
    ++changes;
    lastControl = control;
  }
  bool controlModifierClicked(CControl*, int32_t buttons) override {
    lastModifierButtons = buttons;
    return consumeModifierClicks;
  }
  void controlBeginEdit(CControl*) override { ++begins; }
  void controlEndEdit(CControl*) override { ++ends; }
  void secondaryValueChanged(CControl*) override { ++secondaryChanges; }

  int changes = 0, begins = 0, ends = 0, secondaryChanges = 0;
  int32_t lastModifierButtons = 0;
  bool consumeModifierClicks = false;
  CControl* lastControl = nullptr;
};

// Records the order of a control listener's calls: "begin", "change",
// "end" (and "value" for the value listener).
class GestureLog : public CControlListener {
 public:
  void valueChanged(CControl* control) override {
    calls.push_back("change");
    lastControl = control;
  }
  void controlBeginEdit(CControl*) override { calls.push_back("begin"); }
  void controlEndEdit(CControl*) override { calls.push_back("end"); }
  // Set as the value listener, it logs "value".
  struct ValueSide : CControlValueListener {
    explicit ValueSide(GestureLog* l) : log(l) {}
    void valueChanged(CControl*) override { log->calls.push_back("value"); }
    GestureLog* log;
  } valueSide{this};
  std::vector<std::string> calls;
  CControl* lastControl = nullptr;
};

// A timer backend whose time moves only when the test fires it.
class ManualTimerBackend : public ITimerBackend {
 public:
  ManualTimerBackend() { setTimerBackend(this); }
  ~ManualTimerBackend() override { setTimerBackend(nullptr); }
  uintptr_t startTimer(void*, uintptr_t requestedId, int32_t periodMs) override {
    if (failStarts) return 0;
    running[requestedId] = periodMs;
    ++starts;
    return requestedId;
  }
  void stopTimer(void*, uintptr_t id) override {
    running.erase(id);
    ++stops;
  }
  // Fires every running timer once.
  void fireAll() {
    std::vector<uintptr_t> ids;
    for (auto& entry : running) ids.push_back(entry.first);
    for (uintptr_t id : ids) timerProc(id);
  }
  std::map<uintptr_t, int32_t> running;
  int starts = 0, stops = 0;
  bool failStarts = false;
};

// A private temporary folder, removed with its content.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/zimble_toolkit_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "/tmp";
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string write(const std::string& name, const std::string& content) const {
    const std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  std::string path;
};

}  // namespace toolkit_test
