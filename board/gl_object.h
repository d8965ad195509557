#pragma once
// The base of everything drawn on a board window: the Scene, the Bodies of modules, the
// Connectors of ports and the Cables between them. The objects form a tree the Scene owns; the
// base gives each object its board position, selection and hover state, five skin colours, the
// tree links, the screen rectangle of its last drawing, and the virtual operations through which
// the Scene selects, moves, draws and hit-tests the tree without knowing the classes.
//
// Board units have x to the right and y upwards (see board/render_context.h for the mapping to
// the screen). Hit tests take device pixels. GUI thread only; the id counter is not locked.

#include <cstdint>
#include <string>
#include <vector>

#include "board/skin.h"
#include "model/zimble_context.h"

namespace korvane {

class ZimbleInstance;
struct RenderContext;

// Filters of GLObject::collectSelected.
inline constexpr int kSelectBodies = 0;
inline constexpr int kSelectCables = 1;
inline constexpr int kSelectConnectors = 2;
inline constexpr int kSelectAll = 3;

struct BoardPoint {
  double x = 0.0;
  double y = 0.0;
};

// Top-left corner and size of an object's last drawing, device pixels.
struct ScreenRect {
  float x = -1.0f;
  float y = -1.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class GLObject : public Contextual {
 public:
  // Takes the next id; appends the object to the parent's children when there is a parent.
  GLObject(GLObject* parent, BoardPoint position);
  // Deletes the children in order; does not leave the parent's list (removeChild does that).
  virtual ~GLObject();
  GLObject(const GLObject&) = delete;
  GLObject& operator=(const GLObject&) = delete;

  // Stores the context and the running instance it designates (null for any other context).
  void setContext(ZimbleContext* context);
  ZimbleInstance* getInstance() const { return instance_; }

  // ---- virtual operations, in slot order ----
  virtual void setSelected(bool selected);
  virtual bool isValid();
  virtual void setHovered(bool hovered);
  // Outline and defective colours from the skin, then the children.
  virtual void applySkin();
  // Takes the first child equal to object out of the list and returns it (null when it is no
  // child). Deletes nothing.
  virtual GLObject* removeChild(GLObject* object);
  // position += delta, then the children.
  virtual void moveBy(double dx, double dy);
  // position += delta; the children stay.
  virtual void translate(double dx, double dy);
  // Moves to (x, y) and every child by the same delta.
  virtual void moveTo(double x, double y);
  // position := (x, y); the children stay.
  virtual void setPosition(double x, double y);
  // Appends the selected objects of the filter among the children (the base never adds itself).
  virtual void collectSelected(std::vector<GLObject*>& list, int filter);
  virtual void render(RenderContext& context);
  // Drawing of a fixed object in the frame of a zoom step; calls render.
  virtual void drawScaled(float ratio, RenderContext& context);
  // Appends the objects under a device-pixel point (children first).
  virtual void hit(double x, double y, std::vector<GLObject*>& list);
  // Appends the objects meeting a device-pixel rectangle (x0 <= x1, y0 <= y1).
  virtual void hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list);
  virtual void refreshState();

  // ---- non-virtual ----
  // Children first, then the object: a fixed object in a zoom-step frame (ratio != 1) has its
  // position divided by the ratio and is drawn with drawScaled; otherwise with render.
  void drawTree(float ratio, RenderContext& context);

  BoardPoint getPosition() const { return position_; }
  void place(BoardPoint point) { position_ = point; }
  bool isSelected() const { return selected_; }
  bool isHovered() const { return hovered_; }
  void setFixed(bool fixed) { fixed_ = fixed; }
  bool isFixed() const { return fixed_; }
  int32_t getId() const { return id_; }
  const std::vector<GLObject*>& getChildren() const { return children_; }
  GLObject* getParent() const { return parent_; }
  const ScreenRect& getScreenRect() const { return screenRect_; }

  const Colour& getNormalColour() const { return normalColour_; }
  const Colour& getSelectedColour() const { return selectedColour_; }
  const Colour& getHoverColour() const { return hoverColour_; }
  const Colour& getOutlineColour() const { return outlineColour_; }
  const Colour& getDefectiveColour() const { return defectiveColour_; }

 protected:
  // Writes text to status field 0 of the main window of the object's instance (nothing without
  // an instance or a board editor on it).
  void showStatusText(const std::string& text) const;
  // Hit tests of a screen rectangle: the point test includes the edges; the box test needs a
  // strict overlap on both axes.
  bool screenRectContains(double x, double y) const;
  bool screenRectMeets(double x0, double y0, double x1, double y1) const;

  int32_t id_;
  bool selected_ = false;
  bool hovered_ = false;
  bool valid_ = true;
  bool fixed_ = false;
  BoardPoint position_;
  Colour normalColour_{0.0f, 0.0f, 0.0f, 0.0f};
  Colour selectedColour_{1.0f, 1.0f, 0.6f, 1.0f};
  Colour hoverColour_{0.8f, 0.8f, 0.8f, 1.0f};
  Colour outlineColour_{0.2f, 0.2f, 0.2f, 1.0f};
  Colour defectiveColour_;
  std::vector<GLObject*> children_;
  GLObject* parent_ = nullptr;
  ZimbleInstance* instance_ = nullptr;
  ScreenRect screenRect_;
};

// The overlap test of the rubber band against a screen rectangle, on one axis: a0 < r < a1 or
// r < a0 < r + extent (both strict).
inline bool overlapsStrict(double a0, double a1, double r, double extent) {
  return (a0 < r && r < a1) || (r < a0 && a0 < r + extent);
}

}  // namespace korvane
