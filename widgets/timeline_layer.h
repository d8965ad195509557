#pragma once
// The layer and view protocol of the curve and waveform editors. A view is a
// plain window with a horizontal scrollbar along its bottom edge; it keeps a
// list of layers, forwards paint, mouse, wheel, key, size and scroll events
// to each in turn and repaints when one asks. A layer draws itself with cairo
// into its own render target, copied to the window at each paint, and talks
// back to its view through TLLayerParent.

#include <wx/cursor.h>
#include <wx/gdicmn.h>

#include <cstdint>
#include <memory>
#include <vector>

class wxDC;
class wxMouseEvent;
class wxScrollBar;
class wxWindow;
typedef struct _cairo cairo_t;

namespace VSTGUI {
class RenderTarget;
}

namespace korvane {

// The picture a layer draws into, of the drawing rectangle's pixel size, copied to the view's
// window at each paint. When no cairo surface can be made the layer stops trying.
class TLLayerSurface {
 public:
  TLLayerSurface();
  ~TLLayerSurface();
  TLLayerSurface(const TLLayerSurface&) = delete;
  TLLayerSurface& operator=(const TLLayerSurface&) = delete;

  // A target of that size (at least 1 x 1) exists; false without cairo.
  bool ensure(int width, int height);
  // Resizes an existing target only.
  void resize(int width, int height) {
    if (target_) ensure(width, height);
  }
  // Drawing bracket: begin gives the cairo context; end answers false when the surface was
  // lost (it is dropped and made anew at the next ensure).
  cairo_t* begin();
  bool end();
  // Copies the picture into the device context (nothing without one or without a picture).
  void present(wxDC* dc) const;
  // The picture of the last draw (null before the first).
  const VSTGUI::RenderTarget* target() const { return target_.get(); }

 private:
  bool hasCairo_ = true;
  std::unique_ptr<VSTGUI::RenderTarget> target_;
  int width_ = 0;
  int height_ = 0;
};

// Modifier bits a view sets from its mouse events.
enum TLModifier : uint8_t { kTLAlt = 1, kTLShift = 2, kTLControl = 4, kTLMeta = 8 };
// Mouse state bits.
enum TLMouseState : uint32_t {
  kTLLeftReleased = 0x01,
  kTLLeftPressed = 0x02,
  kTLDragging = 0x10,
  kTLMotion = 0x20,
};

// What a view offers its layers.
class TLLayerParent {
 public:
  virtual ~TLLayerParent() = default;
  // The layer's content width changed: the view re-reads every layer's.
  virtual void contentWidthChanged() = 0;
  // Captures the mouse for the view window unless it already holds it.
  virtual void captureMouse() = 0;
  // Releases the capture when the view window holds it.
  virtual void releaseMouse() = 0;
  virtual void setCursor(const wxCursor& cursor) = 0;
};

// The parent of a waveform layer.
class TLLayerWaveParent : public TLLayerParent {
 public:
  // The range changed; endFrame is inclusive.
  virtual void rangeChanged(unsigned startFrame, unsigned endFrame) = 0;
  // Repaints the whole view without erasing the background.
  virtual void refreshView() = 0;
};

// Base of the layers.
class TLLayer {
 public:
  explicit TLLayer(TLLayerParent* parent) : parent_(parent) {}
  virtual ~TLLayer() = default;
  TLLayer(const TLLayer&) = delete;
  TLLayer& operator=(const TLLayer&) = delete;

  // Draws into the rectangle (0, 0, width, height) at the scroll offset in
  // pixels; dc receives the picture (null: the layer's target only).
  virtual void draw(wxDC* dc, const wxRect& rect, int scrollOffset, int reserved) = 0;
  virtual void keyDown(int keyCode) = 0;
  virtual void keyUp(int keyCode) = 0;
  virtual void mouseDown(int x, int y) = 0;
  virtual void doubleClick(int x, int y) = 0;
  virtual void mouseUp(int x, int y) = 0;
  virtual void mouseMovedTo(int x, int y) = 0;
  virtual void wheelUp(int x, int y) = 0;
  virtual void wheelDown(int x, int y) = 0;
  virtual bool needsRedraw() const { return redraw_; }
  virtual bool takeFocusRequest() {
    const bool asked = focusRequest_;
    focusRequest_ = false;
    return asked;
  }
  virtual void setOrigin(int x, int y) {
    originX_ = x;
    originY_ = y;
  }
  virtual void getContentWidth(int& width, int& height) = 0;
  virtual void getFocusPixel(int& x, int& y) = 0;
  virtual uint8_t getModifiers() const { return modifiers_; }
  virtual void setModifiers(uint8_t bits) { modifiers_ = bits; }
  virtual void addModifiers(uint8_t bits) { modifiers_ |= bits; }
  virtual void clearModifiers(uint8_t bits) { modifiers_ &= uint8_t(~bits); }
  virtual uint32_t getMouseState() const { return mouseState_; }
  virtual void setMouseState(uint32_t bits) { mouseState_ = bits; }
  virtual void addMouseState(uint32_t bits) { mouseState_ |= bits; }
  virtual void clearMouseState(uint32_t bits) { mouseState_ &= ~bits; }
  virtual void setSize(int width, int height) = 0;
  virtual void idle(double elapsedMs) = 0;

 protected:
  TLLayerParent* parent_ = nullptr;
  int originX_ = 0;
  int originY_ = 0;
  bool redraw_ = false;
  bool focusRequest_ = false;
  uint8_t modifiers_ = 0;
  uint32_t mouseState_ = 0;
};

// The scrollbar settings a content width change asks for.
struct TLScrollSettings {
  int position = 0;
  int thumbSize = 0;
  int range = 0;
  int pageSize = 10;
};

// The state every timeline view keeps and the rules it follows, apart from
// the window: the wave views (and the curve view) dispatch through it.
class TLViewState {
 public:
  static constexpr int kScrollBarId = 1020;
  static constexpr int kScrollBarHeight = 16;

  std::vector<TLLayer*> layers;
  TLLayer* activeLayer = nullptr;
  int clientWidth = 0;
  int drawHeight = 0;  // client height - 16
  int scrollOffset = 0;
  int lastContentWidth = -1;

  // Modifier bits of a mouse event (Alt 1, Shift 2, Control 4, Meta 8).
  static uint8_t modifiersOf(const wxMouseEvent& event);

  // After an event was dispatched: true when some layer wants a repaint;
  // the last layer asking for the focus becomes the active layer.
  bool afterDispatch();

  // The content width rule: the largest layer width; when it changed, the
  // scrollbar settings to apply (thumbPosition is the bar's current one),
  // else false. The scroll offset is updated.
  bool contentWidthChanged(int thumbPosition, TLScrollSettings& settings);
  // Applies contentWidthChanged to a scrollbar.
  void contentWidthChanged(wxScrollBar* bar);
  // A new window size: stores it, tells every layer (width, height).
  void resized(int width, int height);
  // A mouse event to every layer: its modifiers first, then the operation at its position;
  // answers afterDispatch().
  bool dispatchMouse(const wxMouseEvent& event, void (TLLayer::*operation)(int, int));
  // A wheel event: a rotation below 1 turns down, 1 or more up.
  bool dispatchWheel(const wxMouseEvent& event);
  // A key code to every layer; answers afterDispatch().
  bool dispatchKey(int keyCode, void (TLLayer::*operation)(int));
  // The same with the view's scrollbar moved along the new bottom edge.
  void resized(wxScrollBar* bar, int width, int height);
  // The view's scrollbar (id 1020, "scrollBar") along the bottom of its client area, whose size
  // the state takes.
  wxScrollBar* createScrollBar(wxWindow* view);
  // The view window takes the mouse unless it holds it; releases it when it does.
  static void captureMouse(wxWindow* view);
  static void releaseMouse(wxWindow* view);
  // Scroll offset := thumb position x 10.
  void scrolled(int thumbPosition) { scrollOffset = thumbPosition * 10; }
  // Calls draw on each layer with (0, 0, client width, drawing height).
  void paint(wxDC* dc);
};

}  // namespace korvane
