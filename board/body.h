#pragma once
// The board object of one module: a rectangle filled by the module's state, the module's name in
// it, its ports as Connectors along the top (inputs) and bottom (outputs) edges, a mode sign to
// its right and the badges (small state texts) to its left. A duplex device module is shown by
// two bodies, one with its inputs (view 0) and one with its outputs (view 1), each kept in its
// own view rectangle of the module. Bodies are children of the Scene and own their Connectors.
// GUI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/gl_object.h"
#include "board/text_formats.h"
#include "model/named_object.h"

typedef struct _PangoLayout PangoLayout;

namespace korvane {

class DSPAdapter;
class PolyphonicZimble;
class Scene;
class Zimble;
class ZimbleGroup;

class Body : public GLObject {
 public:
  Body(Scene* scene, Zimble* module, double width, double height, BoardPoint position,
       uint32_t viewIndex);
  ~Body() override;

  void setSelected(bool selected) override;
  void setHovered(bool hovered) override;
  void applySkin() override;
  void moveBy(double dx, double dy) override;
  void translate(double dx, double dy) override;
  void moveTo(double x, double y) override;
  void setPosition(double x, double y) override;
  void collectSelected(std::vector<GLObject*>& list, int filter) override;
  void render(RenderContext& context) override;
  void hit(double x, double y, std::vector<GLObject*>& list) override;
  void hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list) override;
  void refreshState() override;

  // Fills with the colour (a darker bottom end when the skin's body gradient has two colours).
  void setCustomColour(float r, float g, float b, float a);
  // Back to the skin's body colours.
  void resetColour();

  Zimble* getModule() const { return module_; }
  // The module's name, read through the module's naming part alone (not the module's first
  // line). Needs a module.
  const std::string& moduleName() const { return moduleNamed_->getName(); }
  // The module as a group, null when it is none.
  ZimbleGroup* moduleGroup() const { return asGroup_; }
  // The module's naming part, asked of the memory ahead of a walk over many Bodies.
  const NamedObject* moduleNamed() const { return moduleNamed_; }
  // Asks the processor for what getModule, moduleNamed and moduleGroup read.
  void prefetchModule() const { __builtin_prefetch(&module_); }
  uint32_t getViewIndex() const { return viewIndex_; }
  double getWidth() const { return width_; }
  // The width the rows of ports need at a pixel scale, board units (the name may need more).
  double portRowsWidth(double pixelScale) const;
  double getHeight() const { return height_; }
  bool hasCustomColour() const { return customColour_; }
  const Colour& getTopColour() const { return topColour_; }
  const Colour& getBottomColour() const { return bottomColour_; }
  Scene* getScene() const { return scene_; }
  // Leaves the Scene's index of bodies by module (see Scene::bodiesOf); done when the Body is
  // taken out of the Scene, and on deletion.
  void leaveSceneIndex();

  // Sets the screen rectangles of the body and its Connectors as a drawing in the frame would,
  // without drawing (the width as last laid out).
  void placeOnScreen(const RenderContext& context);
  // Recomputes the width from the ports and the name laid out in the body format of the zoom.
  void computeWidth(RenderContext& context);
  // The hover text of the module: its name, plus " ( kind )" unless the name holds the kind.
  std::string statusText() const;
  // A double click on a module that has no editor window: the status line says so, after the
  // hover text (a value display's name is its value).
  void showNoEditorText() const;
  // The badges drawn left of the body, in drawing order: text, place (0 top, 1 bottom, 2
  // middle) and colour.
  struct Badge {
    std::string text;
    int place = 0;
    Colour colour;
  };
  void collectBadges(std::vector<Badge>& badges) const;
  // Whether what the body shows of its module (name, mode, enabled state, badges) moved since
  // its last drawing, or it was never drawn.
  bool lookChanged() const;

 private:
  void takeSkinColours();
  void storeViewRect(bool keepSize, double dx, double dy);
  // Tells the Scene's view index that the body moved or changed size.
  void moved();
  PangoLayout* layoutText(RenderContext& context, const std::string& text, FontRole role);

  double width_;
  double height_;
  Zimble* module_;
  // Beside module_, so that a walk reading the three reads one line of the Body.
  const NamedObject* moduleNamed_ = nullptr;
  ZimbleGroup* asGroup_ = nullptr;
  Colour nameColour_;
  Colour topColour_;
  Colour bottomColour_;
  Colour activeBadgeColour_;
  Colour inactiveBadgeColour_;
  uint32_t viewIndex_;
  int32_t shownMode_ = 0;
  std::string shownName_;
  bool shownEnabled_ = true;
  std::vector<std::string> shownBadges_;
  Scene* scene_ = nullptr;
  Scene* indexScene_ = nullptr;  // the Scene indexing the Body, null when none
  bool layoutPending_ = true;
  bool customColour_ = false;
  PolyphonicZimble* asPolyphonic_ = nullptr;
  DSPAdapter* asAdapter_ = nullptr;
  bool asRecorder_ = false;
  // A text laid out for drawing, kept between frames while its text and zoom stay the same.
  struct CachedLayout {
    PangoLayout* layout = nullptr;
    std::string text;
    double zoom = 0.0;
    FontRole role = FontRole::Body;
  };
  PangoLayout* cachedLayout(CachedLayout& cache, RenderContext& context, const std::string& text,
                            FontRole role);
  CachedLayout nameLayout_;
  std::vector<CachedLayout> badgeLayouts_;
};

// Whether a module records right now (the "rec" badge): -1 when it is no recorder, else 0 or 1.
// The recorder modules' library installs it; without one no body shows the badge.
using RecorderQuery = std::function<int(Zimble*)>;
void setRecorderQuery(RecorderQuery query);

// Whether a module is shown by two bodies (duplex device modules, and placeholders of them).
bool isTwoBodyModule(Zimble* module);

// Creates the body, or the two bodies of a duplex module, of a module on a scene and returns the
// first. position is used only where the module stores no view rectangle.
Body* createBodies(Scene* scene, Zimble* module, double width, double height, BoardPoint position);

}  // namespace korvane
