#pragma once
// The root object of a board window: shows one group at a time. Its children are the Bodies of
// the group's modules, the Cables between them and the fixed Connectors of the group's own ports
// (a group input is an output-side Connector along the top edge, a group output an input-side
// one along the bottom). The Scene owns the viewing state (zoom, kept in the group, and the
// scroll offset, which is the Scene's position), the selection and hover state and every pointer
// and keyboard gesture of the board up to the undoable link commands it submits. It draws the
// whole board into a cairo context: background, objects, the navigator ("radar"), the path of
// the shown group and the feedback of the current gesture.
//
// Every event position is multiplied by the pixel scale: the Scene works in device pixels.
// GUI thread only; the Scene takes no lock (the commands do).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "board/gl_object.h"
#include "board/render_context.h"
#include "board/text_formats.h"
#include "board/view_index.h"
#include "model/records.h"

class wxMouseEvent;
class wxKeyEvent;
typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace korvane {

class Body;
class Cable;
class Connector;
class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// Gesture states of the Scene.
enum SceneState : int32_t {
  kSceneIdle = 0,
  kSceneDragging = 1,     // dragging the selection
  kSceneLinking = 2,      // rubber line from the anchor to the pointer
  kSceneRubberBand = 3,   // rubber band from the anchor
  kSceneArmed = 4,        // an object was pressed
  kSceneLinkDropped = 5,  // link released, drop pending
  kSceneReplug = 6,       // a Connector with selected cables was pressed
};

// A rectangle of the radar: left, top, right, bottom (device pixels).
struct RadarRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};

class Scene : public GLObject {
 public:
  // Deletes the selection of the group shown (the Delete key); installed by the edit commands.
  using DeleteSelectionHandler = std::function<void(ZimbleInstance* instance, ZimbleGroup* group,
                                                    const std::vector<GLObject*>& selection)>;

  Scene(ZimbleInstance* instance, ZimbleGroup* group);
  ~Scene() override;

  // ---- GLObject overrides ----
  // The Scene's colours from the skin, the gradient dropped (made again at the next render),
  // then the base colours and the children.
  void applySkin() override;
  // Takes the object out of the children. A Body takes the Cables of its module with it: they
  // are deleted here (nobody else could). hovered := null. Returns the object or null.
  GLObject* removeChild(GLObject* object) override;
  // removeChild of each object in one walk of the children: the objects that were children, in
  // the order given (deleted by the caller), the Cables of their Bodies' modules deleted here.
  // Taking N objects off a Scene of N costs N steps, not N * N.
  std::vector<GLObject*> removeChildren(const std::vector<GLObject*>& objects);
  void refreshState() override;
  // The selected objects in child order, from the view index (no walk of the board).
  void collectSelected(std::vector<GLObject*>& list, int filter) override;
  // Hit tests of the objects near the point or box only, each placed in the frame of the last
  // drawing (before the first drawing, of every child).
  void hit(double x, double y, std::vector<GLObject*>& list) override;
  void hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list) override;
  using GLObject::render;

  // ---- view ----
  // Re-targets the Scene: deletes every child, clears the hover and the insertion state.
  void reset(ZimbleGroup* group);
  ZimbleGroup* getGroup() const { return group; }
  ZimbleInstance* getSceneInstance() const { return instance; }
  void setPixelScale(double scale) { pixelScale = scale; }
  double getPixelScale() const { return pixelScale; }
  // Width and height in window pixels; lays out the group Connectors.
  void setViewSize(double width, double height);
  void getViewSize(double& width, double& height) const;
  int32_t getViewWidth() const { return viewWidth; }
  int32_t getViewHeight() const { return viewHeight; }
  // The shown group's zoom (1.0 without a group).
  double getZoom() const;
  // zoom := max(0.25, zoom + delta); lays out the group Connectors; true.
  bool zoomBy(double delta);
  // The board rectangle of the shown group's bodies with their rows of ports, board units (y
  // upwards); false without bodies. A body not drawn yet counts at least its ports' width.
  bool bodiesExtent(double& left, double& bottom, double& right, double& top) const;
  void setCablesHidden(bool hidden);
  bool cablesHidden() const { return hideCables; }
  void layoutGroupConnectors();
  BoardPoint getScroll() const { return position_; }
  void setScroll(double x, double y) { position_ = BoardPoint{x, y}; }

  // ---- queries ----
  void unselectAll();
  // Whether any object of the Scene is selected (countSelected() > 0), found at the first.
  bool hasSelection() const;
  int countSelected();
  int countSelectedBodies();
  Body* hoveredBody() const;
  GLObject* getHovered() const { return hovered; }
  // The first Connector of the module with that UID, side and port number, in the order of the
  // Scene's children and then of the Body's; found through the index of the Connectors by
  // module UID.
  Connector* findConnector(const std::string& uid, uint32_t side, int32_t port) const;
  // The index is kept by the Connectors: a Connector made on the Scene or on a Body of it joins
  // under its module's UID; it leaves when deleted, or when it or its Body is taken out of the
  // Scene (Connector::leaveSceneIndex).
  void indexConnector(Connector* connector, const std::string& uid);
  void unindexConnector(Connector* connector, const std::string& uid);
  // The first Cable of the link, in the order the Cables were made; found through the index of
  // the Cables by the UIDs of their ends.
  Cable* findCable(const ConnectionInfo& link) const;
  Cable* findCable(const ZimbleLink& link) const { return findCable(ConnectionInfo(link)); }
  // Appends the module's Bodies in the order they were made; found through the index of the
  // Bodies by module.
  void bodiesOf(Zimble* module, std::vector<Body*>& out) const;
  // Those indexes are kept by the Bodies and Cables as the Connectors keep theirs: one made on
  // the Scene joins, it leaves when deleted or taken out of the Scene.
  void indexBody(Body* body);
  void unindexBody(Body* body);
  void indexCable(Cable* cable);
  void unindexCable(Cable* cable);
  // Room in the children and the indexes for a fill of `modules` modules and `cables` cables,
  // so that the fill neither grows nor rehashes them on the way.
  void reserveFill(size_t modules, size_t cables);
  // While the Scene deletes all its children at once (reset, destruction): the indexes are gone
  // already, and an object deleted then neither leaves them nor lets go of its cables or ends,
  // which go in the same sweep.
  bool isEmptying() const { return emptying_; }
  // The body or the two bodies of a module; the first one made.
  static Body* createBodies(Scene* scene, Zimble* module, double width, double height,
                            BoardPoint position);
  // Selects every Body whose module name contains the text (all for an empty text) and every
  // group Body holding such a module at any depth.
  void selectMatching(const std::string& text);

  // ---- gestures (each true when the board must be repainted) ----
  bool mouse(const wxMouseEvent& event);
  bool mouseDragged(const wxMouseEvent& event);
  bool mouseMoved(const wxMouseEvent& event);
  bool keyDown(const wxKeyEvent& event);
  // Hover at a device-pixel point; true when the hover changed.
  bool hoverAt(int32_t x, int32_t y);

  // The bundle rule of a Ctrl link drop: links the producer's ports from s on to the
  // listener's ports of the same kinds from d on, as one command.
  void multiLink(uint32_t s, uint32_t d, const std::string& producerUID,
                 const std::string& listenerUID);
  // Takes the single selected module out of its cables, bridging matching pairs.
  void extractModule();

  static void setDeleteSelectionHandler(DeleteSelectionHandler handler);

  // ---- gesture state (read by the board window and tests) ----
  int32_t getState() const { return state; }
  const std::vector<Connector*>& getLinkSources() const { return linkSources; }
  const std::vector<Cable*>& getInsertCables() const { return insertCables; }
  bool isInsertMode() const { return insertMode; }
  const Colour& getLinkLineColour() const { return linkLineColour; }
  int32_t getAnchorX() const { return anchorX; }
  int32_t getAnchorY() const { return anchorY; }
  int32_t getMouseX() const { return mouseX; }
  int32_t getMouseY() const { return mouseY; }
  const RadarRect& getRadarBox() const { return radarBox; }
  const RadarRect& getRadarContent() const { return radarContent; }
  const RadarRect& getContentBox() const { return contentBox; }

  // ---- drawing and fonts ----
  // Draws one frame into cr (nothing without a group).
  void render(cairo_t* cr);
  void initFonts();
  PangoFontDescription* getBodyFont();
  PangoFontDescription* getGroupsFont();
  PangoFontDescription* getStateFont();
  PangoFontDescription* getHUDFont();
  TextFormats& getTextFormats() { return *textFormats; }
  // The index of where the objects lie, kept by the objects themselves (see ViewIndex).
  ViewIndex& viewIndex() { return view_; }
  // initFonts, then applySkin.
  void skinChanged();
  // The path text colour, the gradient colours again and initFonts.
  void refreshSkin();
  // The text of the group path: the shown group's name, then " / " and each enclosing group.
  std::string groupPathText() const;
  // Whether the board shows state that moved since the last frame: a body's module state or
  // the group path.
  bool lookChanged() const;

 private:
  // Deletes every child, the indexes emptied first.
  void deleteAllChildren();
  // unselectAll, leaving alone the selected children of the Scene among the kept ones (by id,
  // ascending).
  void unselectAllBut(const std::vector<std::pair<int32_t, GLObject*>>& keptById);
  void drawRadar(RenderContext& context);
  void drawGroupPath(RenderContext& context);
  void drawGestureFeedback(RenderContext& context);
  void fillRenderContext(RenderContext& context, cairo_t* cr) const;
  // Draws the objects that meet the view, in child order.
  void drawInView(float ratio, RenderContext& context);
  // The objects near a device-pixel box, placed in the frame of the last drawing.
  void nearObjects(double x0, double y0, double x1, double y1, std::vector<GLObject*>& out);

  void storePointer(const wxMouseEvent& event, int32_t& x, int32_t& y) const;
  void processHits(const std::vector<GLObject*>& hits, const wxMouseEvent& event);
  void startLink(Connector* connector);
  void dropLink(GLObject* target, bool ctrl);
  bool setLinkColourOfKind(int32_t kind);
  bool radarClick(int32_t x, int32_t y);
  void homeView();
  void replug(int32_t x, int32_t y);
  void dragSelection(int32_t x, int32_t y, bool alt);
  void altDrag(const std::vector<GLObject*>& selection);
  bool probeInsertCables(Connector* output, Zimble* module);
  void insertLinks();
  void unlightInsertCables();
  void submitLinks(const std::vector<ZimbleLink>& links);
  void submitUnlinks(const std::vector<ZimbleLink>& links);
  Body* singleSelectedBody();

  bool zoomChanged = false;
  bool insertMode = false;
  bool extractPending = false;
  bool hideCables = false;
  int32_t anchorX = 0;
  int32_t anchorY = 0;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  int32_t deltaX = 0;
  int32_t deltaY = 0;
  ZimbleGroup* group = nullptr;
  RadarRect contentBox;
  RadarRect radarBox;
  RadarRect radarContent;
  double previousZoom = 1.0;
  double pixelScale = 1.0;
  GLObject* hovered = nullptr;
  std::vector<Cable*> insertCables;
  std::map<int32_t, Connector*> insertMap;
  int32_t state = kSceneIdle;
  Connector* replugConnector = nullptr;
  std::vector<Connector*> linkSources;
  Colour linkLineColour{1.0f, 1.0f, 1.0f, 1.0f};

  // Skin colours of the drawing.
  Colour radarFontColour;
  Colour radarBoxColour;
  Colour radarContentColour;
  Colour selectionBoxColour;
  Colour bodyTopColour;
  Colour bodyBottomColour;
  std::unique_ptr<TextFormats> textFormats;
  cairo_pattern_t* bodyGradient = nullptr;
  Colour gradientTop;
  Colour gradientBottom;
  BoardPoint viewOrigin;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  std::string shownGroupPath;

  ZimbleInstance* instance = nullptr;
  // Where the objects lie; declared before the indexes below and outliving the children.
  ViewIndex view_;
  RenderContext lastFrame_;
  bool framed_ = false;
  bool emptying_ = false;
  // Module UID -> its Connectors on the Scene, in the order they were made (the order of the
  // children, since objects join the tree only when made).
  std::unordered_map<std::string, std::vector<Connector*>> connectorsByModule;
  // Module -> its Bodies on the Scene, and module UID -> the Cables with an end at it, each in
  // the order they were made.
  std::unordered_map<const Zimble*, std::vector<Body*>> bodiesByModule;
  std::unordered_map<std::string, std::vector<Cable*>> cablesByModule;
};

}  // namespace korvane
