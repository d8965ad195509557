/*
 * Declares the state and virtual entry points that concrete views override. A view joins the tree
 * through prepareAttach, which can make the frame known early, then attached, and leaves it
 * through removed; repaint requests travel upward only while it is attached. Live geometry serves
 * drawing and hit testing, while the unzoomed copies are the source from which setZoom computes
 * it. Apart from hover tracking, the input handlers here decline their events, so a subclass
 * overrides just those it wants.
 */
#pragma once
// The base view: a rectangle in its parent's coordinates with state
// backgrounds (normal, inactive, hover), active and highlighted states, a
// zoom factor with unzoomed copies of every geometry, an optional hit
// polygon, tagged byte attributes and the mouse, key and drop entry points.

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "toolkit/base_object.h"
#include "toolkit/base_types.h"

namespace VSTGUI {

class CBitmap;
class CDrawContext;
class CDragContainer;
class CFrame;
class CViewContainer;

// Named settings that controls read (applySettings).
using SettingsMap = std::map<std::string, std::string>;

class CView : public CBaseObject {
 public:
  explicit CView(const CRect& size);
  ~CView() override;

  // Drawing.
  virtual void draw(CDrawContext* context);
  // The base version ignores the update rectangle and draws the whole view.
  virtual void drawRect(CDrawContext* context, const CRect& updateRect);
  virtual void drawOverlay(CDrawContext* context, const CRect& updateRect, int32_t pass);
  virtual bool checkUpdate(const CRect& updateRect) const;
  virtual bool isDirty() const { return dirty; }
  // Sets the flag only; invalid is what asks for a repaint.
  virtual void setDirty(bool state) { dirty = state; }
  virtual void invalidRect(const CRect& rect);
  virtual void invalid();
  virtual void setVisible(bool state);
  bool isVisible() const { return visible; }

  // Mouse.
  virtual CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons);
  virtual CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons);
  virtual CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons);
  virtual CMouseEventResult onModeMouseDown(CPoint& where, const int32_t& buttons, int32_t mode);
  virtual CMouseEventResult onModeMouseUp(CPoint& where, const int32_t& buttons, int32_t mode);
  virtual CMouseEventResult onModeMouseMoved(CPoint& where, const int32_t& buttons, int32_t mode);
  virtual CMouseEventResult onMouseEntered(CPoint& where, const int32_t& buttons);
  virtual CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons);
  virtual CMouseEventResult onModeMouseEntered(CPoint& where, const int32_t& buttons, int32_t mode);
  virtual CMouseEventResult onModeMouseExited(CPoint& where, const int32_t& buttons, int32_t mode);
  // Uses the hit polygon when one is set and the mouseable area otherwise.
  virtual bool hitTest(const CPoint& where, const int32_t& buttons = -1);
  // axis 1 is vertical; distance in wheel notches.
  virtual bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
                       const int32_t& buttons);
  virtual void setMouseEnabled(bool state) { mouseEnabled = state; }
  virtual bool getMouseEnabled() const { return mouseEnabled; }
  virtual void setMouseableArea(const CRect& rect);
  // Hands out the live rectangle; changes made through it bypass the unzoomed copy that
  // setMouseableArea can update.
  virtual CRect& getMouseableArea() { return mouseableArea; }
  virtual CRect& getMouseableArea(CRect& out) const {
    out = mouseableArea;
    return out;
  }

  // Drag and drop.
  virtual bool onDrop(CDragContainer* drag, const CPoint& where);
  virtual void onDragEnter(CDragContainer* drag, const CPoint& where);
  virtual void onDragLeave(CDragContainer* drag, const CPoint& where);
  virtual void onDragMove(CDragContainer* drag, const CPoint& where);
  virtual bool acceptsFileDrops() { return false; }
  virtual bool acceptsFileType(const char* type) {
    (void)type;
    return false;
  }
  virtual bool acceptsTextDrops() { return false; }
  virtual bool acceptsUrlDrops() { return false; }
  virtual void onFilesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                              int32_t effect);
  virtual void onUrlDropped(const std::string& url, int32_t x, int32_t y, int32_t effect);
  virtual void onTextDropped(const std::string& text, int32_t x, int32_t y, int32_t effect);

  // Keys: -1 means not handled.
  virtual int32_t onKeyDown(KeyCode& key);
  virtual int32_t onKeyUp(KeyCode& key);

  // Geometry.
  virtual void setViewSize(const CRect& rect, bool invalidate = true);
  // Replaces the unzoomed view and mouse rectangles only; the live ones follow at the next
  // setZoom.
  virtual void setUnzoomedSize(const CRect& rect);
  virtual const CRect& getViewSize() const { return size; }
  virtual CRect& getViewSize(CRect& out) const {
    out = size;
    return out;
  }
  // The part of the view's rectangle that its ancestors leave visible.
  virtual CRect getVisibleSize() const;
  virtual void updateLayout() {}
  // Changes the point in place and returns the same reference.
  virtual CPoint& frameToLocal(CPoint& point) const;
  virtual CPoint& localToFrame(CPoint& point) const;
  virtual void setAutosizeFlags(int32_t flags) { autosizeFlags = flags; }
  virtual int32_t getAutosizeFlags() const { return autosizeFlags; }

  // Focus.
  virtual void looseFocus() {}
  virtual void takeFocus() {}
  virtual bool getWantsFocus() const { return wantsFocus; }
  virtual void setWantsFocus(bool state) { wantsFocus = state; }

  // Backgrounds.
  virtual void setBackground(CBitmap* bitmap);
  virtual CBitmap* getBackground() const { return background; }
  virtual void setInactiveBackground(CBitmap* bitmap);
  virtual CBitmap* getInactiveBackground() const { return inactiveBackground; }
  virtual void setHoverBackground(CBitmap* bitmap);
  virtual CBitmap* getHoverBackground() const { return hoverBackground; }
  virtual void setTransparency(bool state) { transparency = state; }
  virtual bool getTransparency() const { return transparency; }

  // Tree membership.
  virtual bool removed(CView* parent);
  virtual bool attached(CView* parent);
  virtual bool prepareAttach(CView* parent);
  virtual void* getEditor() const;
  // Compares class names. An override must also ask its base class, because the view code casts to
  // CViewContainer on the strength of the answer.
  virtual bool isTypeOf(const char* name) const;
  virtual void broadcast(int32_t value, bool recursive) {
    (void)value;
    (void)recursive;
  }

  // States.
  virtual void setActive(bool state);
  // Ignored, for both states, while the view is inactive or hover is disabled.
  virtual void setHighlighted(bool state);
  virtual bool isActive() const { return active; }
  virtual bool isHighlighted() const { return highlighted; }
  virtual void setReservedValue(double value) { reservedValue = value; }
  virtual void setZoom(double factor);
  // While set, setViewSize and setMouseableArea also write the unzoomed copies, divided by the
  // current zoom.
  virtual void setKeepUnzoomedInSync(bool state) { keepUnzoomedInSync = state; }
  virtual void applySettings(const SettingsMap& settings) { (void)settings; }
  virtual void setHoverEnabled(bool state) { hoverEnabled = state; }
  virtual void setParentView(CView* view) { parentView = view; }
  virtual void setFrame(CFrame* newFrame) { frame = newFrame; }
  virtual CBitmap* getDrawBackground() const;

  // Plain accessors.
  CFrame* getFrame() const { return frame; }
  CView* getParentView() const { return parentView; }
  CView* getPendingParent() const { return pendingParent; }
  bool isAttachedToTree() const { return isAttached; }
  bool getHoverEnabled() const { return hoverEnabled; }
  double getReservedValue() const { return reservedValue; }
  double getZoomFactor() const { return zoom; }
  bool getKeepUnzoomedInSync() const { return keepUnzoomedInSync; }
  const CRect& getUnzoomedSize() const { return unzoomedSize; }
  const CRect& getUnzoomedMouseableArea() const { return unzoomedMouseableArea; }
  // The nearest ancestor that is a view container, or null.
  CViewContainer* getParentContainer() const;

  // Hit polygon, shape rectangles and attributes.
  void setHitPolygon(const std::vector<CPoint>& points);
  const std::vector<CPoint>& getHitPolygon() const { return hitPolygon; }
  // Stores the rectangles as both live and unzoomed, so they are taken as given at zoom 1.
  void setShapeRects(const std::vector<CRect>& rects);
  const std::vector<CRect>& getShapeRects() const { return shapeRects; }
  bool getAttribute(int32_t id, int32_t capacity, void* buffer, int32_t& outSize) const;
  // Copies the bytes; data is not read when byteCount is 0, and a negative count is refused.
  bool setAttribute(int32_t id, int32_t byteCount, const void* data);
  bool removeAttribute(int32_t id);
  bool getAttributeSize(int32_t id, int32_t& outSize) const;

 protected:
  // Must follow every change of hitPolygon, since hitTest reads the tables by the polygon's index.
  void rebuildEdgeTables();
  // Replaces a held bitmap reference, safe when the same bitmap comes again.
  static void exchangeBitmap(CBitmap*& slot, CBitmap* bitmap);

  // One tagged value. size equals the length of data, and setAttribute never lowers it, though a
  // later write may cover fewer bytes.
  struct Attribute {
    int32_t id;
    int32_t size;
    std::vector<uint8_t> data;
  };

  CRect size;
  CRect unzoomedSize;
  CRect mouseableArea;
  CRect unzoomedMouseableArea;
  // Not owned. It can be set ahead of attachment by prepareAttach and is cleared by removed.
  CFrame* frame = nullptr;
  CView* parentView = nullptr;
  // Holds the parent from prepareAttach until attached clears it.
  CView* pendingParent = nullptr;
  bool dirty = false;
  bool mouseEnabled = true;
  bool transparency = false;
  bool wantsFocus = false;
  // Guards attached and removed against running twice, and keeps invalidRect silent outside the
  // tree.
  bool isAttached = false;
  bool visible = true;
  int32_t autosizeFlags = 0;
  // Each of the three bitmap slots holds one counted reference, taken in exchangeBitmap and given
  // back in the destructor; null means no image.
  CBitmap* background = nullptr;
  std::list<Attribute> attributes;
  CBitmap* inactiveBackground = nullptr;
  bool active = true;
  CBitmap* hoverBackground = nullptr;
  bool highlighted = false;
  // Without it, enter and exit events are declined and setHighlighted does nothing.
  bool hoverEnabled = false;
  double reservedValue = 0;
  // Empty means no polygon. It keeps the same length as the unzoomed copy, which setZoom indexes
  // in parallel.
  std::vector<CPoint> hitPolygon;
  std::vector<CPoint> unzoomedHitPolygon;
  // For edge i, from point i-1 to point i, the crossing at height y lies at edgeIntercepts[i] + y
  // * edgeSlopes[i]; point 0 pairs with the last point.
  std::vector<double> edgeIntercepts;
  std::vector<double> edgeSlopes;
  std::vector<CRect> shapeRects;
  std::vector<CRect> unzoomedShapeRects;
  bool keepUnzoomedInSync = false;
  // The factor last given to setZoom. The sync code divides by it, so it must not be 0.
  double zoom = 1.0;
};

// Autosize flags of views inside containers.
enum {
  kAutosizeNone = 0,
  kAutosizeLeft = 0x1,
  kAutosizeTop = 0x2,
  kAutosizeRight = 0x4,
  kAutosizeBottom = 0x8,
  kAutosizeColumn = 0x10,
  kAutosizeRow = 0x20,
  // Covers the four sides only: 0x1 + 0x2 + 0x4 + 0x8 = 0xF, without column and row.
  kAutosizeAll = kAutosizeLeft | kAutosizeTop | kAutosizeRight | kAutosizeBottom,
};

}  // namespace VSTGUI
