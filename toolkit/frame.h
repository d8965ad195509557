/*
 * Declares the frame along with the small interfaces it reports to. Control starts in the native
 * window: its canvas calls the handle methods with pixel coordinates, and after handlePaint it
 * copies the surface of getRenderTarget onto the screen. The frame owns just two objects through
 * smart pointers, the platform window and the render target; the views, observers, listeners and
 * font it refers to are held as plain pointers. Many setters are inline and store a value without
 * repainting or telling anyone.
 */
#pragma once
// The root of every view tree: a view container that owns a native child
// window and its render target. It routes mouse, wheel and key input from
// the window, tracks the hover view and the keyboard focus, keeps a modal
// view and overlay views above the tree, lets a resizable frame be dragged
// by its bottom-right corner, applies a zoom factor to the whole tree and
// carries a pixel scale between view units and window pixels.

#include <cstdint>
#include <memory>
#include <vector>

#include "toolkit/platform_window.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class CFontDesc;
class CDropTarget;
class D2DRenderTargetLifeCycleListener;
// An incomplete type here, although CFrame holds a unique_ptr to it. The frame's destructor must
// therefore stay out of line, in a source file that sees the full RenderTarget, or the deletion
// will not compile.
class RenderTarget;

// The bodies are empty rather than pure, so an observer overrides just the events it wants; the
// void casts silence unused-parameter warnings.
class IMouseObserver {
 public:
  virtual ~IMouseObserver() = default;
  virtual void onMouseEntered(CView* view, CFrame* frame) { (void)view, (void)frame; }
  virtual void onMouseExited(CView* view, CFrame* frame) { (void)view, (void)frame; }
  virtual void onMouseMoved(CFrame* frame, const CPoint& where) { (void)frame, (void)where; }
  virtual void onMouseDown(CFrame* frame, const CPoint& where) { (void)frame, (void)where; }
};

class CFrameKeyDownListener {
 public:
  // The key is passed to onKeyDown by non-const reference, so changes a listener makes to it are
  // visible to the caller.
  virtual ~CFrameKeyDownListener() = default;
  // -1 when not handled.
  virtual int32_t onKeyDown(KeyCode& key) = 0;
};

class CFrameViewSizeChangedListener {
 public:
  virtual ~CFrameViewSizeChangedListener() = default;
  // Width and height are whole window pixels, not view units.
  virtual void viewSizeChanged(CFrame* frame, int32_t widthPixels, int32_t heightPixels) = 0;
};

// Style bits of the frame.
inline constexpr int32_t kFrameStyleDirect2D = 0x1;
// Style values are bits and combine with |: 0x1 | 0x8 gives 0x9, which carries both.
inline constexpr int32_t kFrameStyleSoftwareTarget = 0x8;

// Cursor types of setCursor.
enum CCursorType : int32_t {
  kCursorDefault = 0,
  kCursorWait = 1,
  kCursorHSize = 2,
  kCursorVSize = 3,
  kCursorSizeAll = 4,
  kCursorNESWSize = 5,
  kCursorNWSESize = 6,
  // The wx window has no case for this type and shows the plain arrow, as it does for
  // kCursorDefault.
  kCursorCopy = 7,
  kCursorNotAllowed = 8,
  kCursorHand = 9,
  // Shown by the wx window as the same hand as kCursorHand.
  kCursorHand2 = 10,
};

class CFrame : public CViewContainer {
 public:
  // parentWindow null: no window and no render target.
  CFrame(const CRect& size, IPlatformParent* parentWindow, void* owner = nullptr,
         int32_t reserved = 0, int32_t styleFlags = kFrameStyleDirect2D, double pixelScale = 1.0);
  ~CFrame() override;

  // Overrides.
  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void invalidRect(const CRect& rect) override;
  void invalid() override;
  // The point is a non-const reference in these handlers, so a caller that needs the original
  // position afterwards must keep its own copy.
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  int32_t onKeyUp(KeyCode& key) override;
  // Returned untyped and unchecked; the caller must cast it back to the type the owner really has.
  void* getEditor() const override { return owner; }
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  bool removeView(CView* view, bool withForget = true, bool invalidate = false) override;
  bool removeAll(bool withForget = true) override;
  CView* getViewAt(const CPoint& where, bool deep = false, bool includeSelf = false) const override;
  bool advanceNextFocusView(CView* oldFocus, bool reverse = false) override;

  // Frame slots.
  virtual bool idle();
  virtual bool setPosition(double x, double y);
  virtual bool getPosition(double& x, double& y) const;
  virtual bool setSize(double width, double height);
  virtual bool getSize(CRect* rect) const;
  virtual bool getSize(CRect& rect) const;
  virtual bool getInitialSize(CRect& rect) const;
  virtual int32_t setModalView(CView* view);
  virtual CView* getModalView() const { return modalView; }
  virtual bool getCurrentMouseLocation(CPoint& where) const;
  virtual int32_t getCurrentMouseButtons() const;
  virtual void setCursor(int32_t type);
  virtual void setFocusView(CView* view);
  virtual bool takeFocusQuietly(CView* view);
  virtual CView* getFocusView() const { return focusView; }
  virtual void onViewRemoved(CView* view);
  virtual bool setDropActive(bool state);
  virtual bool isDropActive() const { return dropActive; }
  virtual void setOpenFlag(bool state) { openFlag = state; }
  virtual bool getOpenFlag() const { return openFlag; }
  virtual void markDirtyIn(const CRect& rect);
  virtual IMouseObserver* getMouseObserver() const { return mouseObserver; }
  // There is one slot, so a new observer replaces the previous one, and null removes it. The frame
  // takes no ownership here: the observer must be unset before it is destroyed.
  virtual void setMouseObserver(IMouseObserver* observer) { mouseObserver = observer; }
  virtual void setBackgroundClickObserver(IMouseObserver* observer) {
    backgroundClickObserver = observer;
  }
  // Changes the number alone. This version neither resizes the native window nor requests a
  // repaint.
  virtual void setPixelScale(double scale) { pixelScale = scale; }

  // Plain operations.
  double getPixelScale() const { return pixelScale; }
  // Borrowed, and null when the frame has no window, so callers have to check it as wxWindowOf
  // does.
  IPlatformWindow* getPlatformWindow() const { return window.get(); }
  void* getSystemWindow() const;
  double getZoom() const { return zoomFactor; }
  // Borrowed and possibly null. The canvas fetches it again after each handlePaint instead of
  // keeping it, because a target that is replaced is destroyed with its unique_ptr.
  RenderTarget* getRenderTarget() const { return renderTarget.get(); }
  bool isUsingDirect2D() const { return useDirect2D; }
  // With true, a new context on the window that draws nothing; else null.
  CDrawContext* createDrawContext(bool create);
  CPoint getWindowScreenOrigin() const;
  void addOverlayView(CView* view);
  void removeOverlayView(CView* view);
  // This is the live list, not a copy: adding or removing an overlay while iterating over it can
  // invalidate the iterators.
  const std::vector<CView*>& getOverlayViews() const { return overlayViews; }
  const CColor& getHighlightColor() const { return highlightColor; }
  const CColor& getHighlightColorHover() const { return highlightColorHover; }
  const CColor& getHighlightColorPressed() const { return highlightColorPressed; }
  const CColor& getHighlightColor4() const { return highlightColor4; }
  void setHighlightColor(const CColor& c) { highlightColor = c; }
  void setHighlightColorHover(const CColor& c) { highlightColorHover = c; }
  void setHighlightColorPressed(const CColor& c) { highlightColorPressed = c; }
  void setHighlightColor4(const CColor& c) { highlightColor4 = c; }
  CFontDesc* getFrameFont() const { return frameFont; }
  // Stores the pointer without taking a reference, so the font must outlive its use by the frame.
  void setFrameFont(CFontDesc* font) { frameFont = font; }
  const CColor& getDebugColor() const { return debugColor; }
  void setDebugColor(const CColor& c) { debugColor = c; }
  void setOverlayPass(int32_t pass);
  int32_t getOverlayPass() const { return overlayPass; }
  void setMouseMode(int32_t mode) { mouseMode = mode; }
  int32_t getMouseMode() const { return mouseMode; }
  void setViewSizeChangedListener(CFrameViewSizeChangedListener* l) { viewSizeChangedListener = l; }
  void setKeyDownListener(CFrameKeyDownListener* l) { keyDownListener = l; }
  // When false, the canvas lets a wheel event travel on through wx even after handleWheel has run;
  // true stops it at the frame.
  void setKeepWheelMessages(bool state) { keepWheelMessages = state; }
  bool getKeepWheelMessages() const { return keepWheelMessages; }
  CView* getMouseOverView() const { return mouseOverView; }
  bool isResizing() const { return resizing; }
  CDropTarget* getDropTarget() const { return dropTarget; }

  // Drags out of the frame; they return when the drag ends.
  int32_t startTextDrag(const char* payload, const char* label, CFontDesc* font,
                        const CColor& color, bool localDrag, bool forceMove);
  int32_t startFileDrag(const std::vector<std::string>& files, const CColor& color, bool localDrag);

  // Render target.
  void recreateRenderTarget();
  // Listeners are kept as plain pointers, so each must be removed before it is destroyed.
  void addRenderTargetListener(D2DRenderTargetLifeCycleListener* listener);
  void removeRenderTargetListener(D2DRenderTargetLifeCycleListener* listener);
  size_t getRenderTargetListenerCount() const { return renderTargetListeners.size(); }
  bool hasRenderTargetListener(D2DRenderTargetLifeCycleListener* listener) const;

  // Entry points of the native window (pixels in, view units inside).
  void handlePaint(const std::vector<CRect>& pixelRects, const CRect& paintPixelRect);
  // From the canvas, buttons holds the held buttons, the one just pressed and the modifier keys,
  // plus kDoubleClick for a double click.
  CMouseEventResult handleMouseDown(const CPoint& pixel, int32_t buttons);
  // The released button is included only if no other button is still down: letting go of the right
  // button while the left is held passes kLButton without kRButton.
  CMouseEventResult handleMouseUp(const CPoint& pixel, int32_t buttons);
  // While the mouse is captured the point can lie outside the window, even at negative
  // coordinates. The canvas may also call this directly after a press, when the pointer has
  // already moved on.
  CMouseEventResult handleMouseMoved(const CPoint& pixel, int32_t buttons);
  void handleMouseLeave();
  // The canvas passes whole notches: with a wheel delta of 120, a rotation of 240 arrives as 2 and
  // one of 60 as 0. Its buttons argument holds modifier keys only.
  bool handleWheel(const CPoint& pixel, float distance, int32_t buttons);
  // The canvas passes 0 as virt for a key without a toolkit code, and the raw wx key code as
  // character. A result of -1 lets the event continue to the window system; any other value ends
  // it there.
  int32_t handleKey(bool down, int32_t virt, int32_t character, int32_t modifiers);
  // The window is gone (destroyed by its parent or by the frame).
  void handleWindowDestroyed();

  int32_t getPaintCount() const { return paintCount; }
  static int32_t getFrameCount();

 private:
  // The drop target can reach the private state below, so a change to these members has to be
  // checked against that class too.
  friend class CDropTarget;
  bool createWindow(IPlatformParent* parent);
  void tellRenderTargetLost();
  bool makeRenderTarget(bool logFailures);
  CView* childUnder(const CPoint& where, const int32_t& buttons) const;

  void* owner = nullptr;
  IMouseObserver* mouseObserver = nullptr;
  IMouseObserver* backgroundClickObserver = nullptr;
  // This pointer and the next two do not keep their views alive by themselves, so none may outlast
  // the view it names.
  CView* modalView = nullptr;
  CView* focusView = nullptr;
  CView* mouseOverView = nullptr;
  bool openFlag = true;
  bool dropActive = false;
  std::vector<CView*> overlayViews;
  double pixelScale = 1.0;
  CRect initialSize;
  int32_t overlayPass = 0;
  int32_t mouseMode = 0;
  CColor highlightColor = colorTransparent;
  CColor highlightColorHover = colorTransparent;
  CColor highlightColorPressed = colorTransparent;
  CColor highlightColor4 = colorTransparent;
  CFontDesc* frameFont = nullptr;
  CColor debugColor = colorTransparent;
  // Kept apart from pixelScale: setPixelScale leaves the zoom as it is.
  double zoomFactor = 1.0;
  CFrameViewSizeChangedListener* viewSizeChangedListener = nullptr;
  bool resizing = false;
  CPoint resizeStart;
  // Declared before renderTarget, and members are destroyed in reverse order, so a target still
  // held at that point goes before its window.
  std::unique_ptr<IPlatformWindow> window;
  CDropTarget* dropTarget = nullptr;
  bool trackingMouseLeave = false;
  std::unique_ptr<RenderTarget> renderTarget;
  bool useDirect2D = true;
  bool softwareRenderTarget = false;
  std::vector<D2DRenderTargetLifeCycleListener*> renderTargetListeners;
  bool keepWheelMessages = false;
  CPoint mouseDownPoint;
  CFrameKeyDownListener* keyDownListener = nullptr;
  bool cursorRemembered = false;
  int32_t defaultCursor = kCursorDefault;
  bool captured = false;
  int32_t paintCount = 0;
};

}  // namespace VSTGUI
