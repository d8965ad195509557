#pragma once
// A view holding an ordered list of child views (first drawn first, last
// hit first), with a bitmap or colour background chosen by state, draw
// shapes, coordinate translation, autosizing and the routing of mouse,
// wheel, key, focus and drag events to its children.

#include <cstdint>
#include <list>
#include <vector>

#include "toolkit/view.h"

namespace VSTGUI {

class CControl;
class CDrawShape;

// Drop questions a container hands on (its users implement them).
class CDropListener {
 public:
  virtual ~CDropListener() = default;
  virtual bool acceptsFileDrops() { return false; }
  virtual bool acceptsFileType(const char* type) {
    (void)type;
    return false;
  }
  virtual bool acceptsTextDrops() { return false; }
  virtual bool acceptsUrlDrops() { return false; }
  virtual void onFilesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                              int32_t effect) {
    (void)paths, (void)x, (void)y, (void)effect;
  }
  virtual void onUrlDropped(const std::string& url, int32_t x, int32_t y, int32_t effect) {
    (void)url, (void)x, (void)y, (void)effect;
  }
  virtual void onTextDropped(const std::string& text, int32_t x, int32_t y, int32_t effect) {
    (void)text, (void)x, (void)y, (void)effect;
  }
};

// A view answering isTypeOf "CTextEditor" is also found by this id.
class CTextEditorIdentity {
 public:
  virtual ~CTextEditorIdentity() = default;
  virtual int64_t getTextEditorId() const = 0;
};

// Saved draw offsets of pushDrawOffset.
struct DrawOffsetRecord {
  CPoint offset;
};

class CViewContainer : public CView {
 public:
  CViewContainer(const CRect& size, CFrame* frame = nullptr, CBitmap* background = nullptr);
  ~CViewContainer() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override;
  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  void drawOverlay(CDrawContext* context, const CRect& updateRect, int32_t pass) override;
  bool isDirty() const override;
  void invalidRect(const CRect& rect) override;
  void invalid() override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onModeMouseDown(CPoint& where, const int32_t& buttons, int32_t mode) override;
  CMouseEventResult onModeMouseUp(CPoint& where, const int32_t& buttons, int32_t mode) override;
  CMouseEventResult onModeMouseMoved(CPoint& where, const int32_t& buttons, int32_t mode) override;
  bool hitTest(const CPoint& where, const int32_t& buttons = -1) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  bool onDrop(CDragContainer* drag, const CPoint& where) override;
  void onDragEnter(CDragContainer* drag, const CPoint& where) override;
  void onDragLeave(CDragContainer* drag, const CPoint& where) override;
  void onDragMove(CDragContainer* drag, const CPoint& where) override;
  bool acceptsFileDrops() override;
  bool acceptsFileType(const char* type) override;
  bool acceptsTextDrops() override;
  bool acceptsUrlDrops() override;
  void onFilesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                      int32_t effect) override;
  void onUrlDropped(const std::string& url, int32_t x, int32_t y, int32_t effect) override;
  void onTextDropped(const std::string& text, int32_t x, int32_t y, int32_t effect) override;
  int32_t onKeyDown(KeyCode& key) override;
  int32_t onKeyUp(KeyCode& key) override;
  void setViewSize(const CRect& rect, bool invalidate = true) override;
  void updateLayout() override;
  CPoint& frameToLocal(CPoint& point) const override;
  CPoint& localToFrame(CPoint& point) const override;
  void looseFocus() override;
  void takeFocus() override;
  bool removed(CView* parent) override;
  bool attached(CView* parent) override;
  bool prepareAttach(CView* parent) override;
  bool isTypeOf(const char* name) const override;
  void broadcast(int32_t value, bool recursive) override;
  void setActive(bool state) override;
  void setZoom(double factor) override;
  void applySettings(const SettingsMap& settings) override;

  // Children.
  virtual bool addView(CView* view, CView* before);
  virtual bool addView(CView* view, const CRect& mouseableArea, bool mouseEnabled = true);
  virtual bool addView(CView* view);
  virtual bool removeView(CView* view, bool withForget = true, bool invalidate = false);
  virtual bool removeAll(bool withForget = true);
  virtual bool isChild(CView* view) const;
  virtual int32_t getNbViews() const;
  virtual CView* getView(int32_t index) const;
  virtual CView* getViewAt(const CPoint& where, bool deep = false, bool includeSelf = false) const;
  virtual CViewContainer* getContainerAt(const CPoint& where, bool deep = true) const;
  virtual CControl* findControlByTag(int64_t tag, bool deep = false);
  virtual CView* findViewByTag(int64_t tag, bool deep = false);
  virtual void collectControlsByTag(int64_t tag, std::list<CControl*>& list, bool deep = false);

  // Background colours.
  virtual void setBackgroundColor(const CColor& color);
  virtual CColor getBackgroundColor() const { return backgroundColor; }
  virtual void setInactiveBackgroundColor(const CColor& color);
  virtual CColor getInactiveBackgroundColor() const { return inactiveBackgroundColor; }
  virtual void setHoverBackgroundColor(const CColor& color);
  virtual CColor getHoverBackgroundColor() const { return hoverBackgroundColor; }
  virtual void setFrameColor(const CColor& color) { frameColor = color; }
  virtual void setFrameWidth(double width) { frameWidth = width; }
  virtual void setBackgroundOffset(const CPoint& point) { backgroundOffset = point; }
  virtual const CPoint& getBackgroundOffset() const { return backgroundOffset; }
  virtual void drawBackgroundRect(CDrawContext* context, const CRect& localUpdate);
  // Whether drawing this container, its top left at `origin` (absolute coordinates), covers its
  // whole rectangle with its ground in opaque colour (no bitmap, not transparent, edges on whole
  // device pixels): nothing drawn below it there shows.
  bool groundIsOpaque(CDrawContext* context, const CPoint& origin) const;
  // Whether a child container's opaque ground covers a rectangle of this container's (child)
  // coordinates, the context's offset being this container's.
  bool childGroundCovers(CDrawContext* context, const CRect& local) const;
  // The rectangle (this container's coordinates) of the first child whose opaque ground meets
  // a rectangle of this container's coordinates; false when there is none.
  bool opaqueChildGround(CDrawContext* context, const CRect& local, CRect& cover) const;

  virtual bool advanceNextFocusView(CView* oldFocus, bool reverse = false);
  virtual bool invalidateDirtyViews();
  // The visible part of a rectangle given in this container's (child)
  // coordinates, in the same coordinates.
  virtual CRect getVisibleSize(const CRect& rect) const;
  CRect getVisibleSize() const override { return CView::getVisibleSize(); }
  virtual void addDrawShape(CDrawShape* shape);
  virtual void removeAllDrawShapes();
  virtual void setDrawShapesFirst(bool state) { drawShapesFirst = state; }
  virtual void setDropListener(CDropListener* listener) { dropListener = listener; }
  virtual bool checkChildUpdate(CView* child, const CRect& rect) const;
  virtual bool hitTestSubViews(const CPoint& where, const int32_t& buttons = -1);

  DrawOffsetRecord pushDrawOffset(CDrawContext* context) const;
  void popDrawOffset(CDrawContext* context, const DrawOffsetRecord& record) const;

  const std::vector<CDrawShape*>& getDrawShapes() const { return drawShapes; }
  CView* getMouseDownView() const { return mouseDownChild; }
  CView* getDragOverView() const { return dragOverChild; }
  const std::vector<CView*>& getChildren() const { return children; }

 protected:
  // The child under a local point for mouse-down routing (topmost first).
  CView* childForMouseDown(const CPoint& local, const int32_t& buttons) const;
  CMouseEventResult routeMouseDown(CView* child, CPoint& local, const int32_t& buttons,
                                   bool& endedByListener);
  void detachChildrenForDestruction();
  // Calls draw(child) for every child touching the local update rect, with the
  // context clipped to the child inside the absolute clip newClip.
  template <class Draw>
  void forEachChildClipped(CDrawContext* context, const CRect& local, const CRect& newClip,
                           Draw draw);

  std::vector<CView*> children;
  // How many of the children are containers (only they can cover the ground).
  size_t containerChildren = 0;
  CColor backgroundColor = colorBlack;
  CColor inactiveBackgroundColor = colorBlack;
  CColor hoverBackgroundColor = colorBlack;
  CPoint backgroundOffset;
  CView* dragOverChild = nullptr;
  CView* mouseDownChild = nullptr;
  std::vector<CDrawShape*> drawShapes;
  CColor frameColor = colorTransparent;
  double frameWidth = 0;
  bool drawShapesFirst = true;
  CDropListener* dropListener = nullptr;
};

}  // namespace VSTGUI
