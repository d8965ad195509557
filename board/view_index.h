#pragma once
// The Scene's index of what lies where on the board, so that a frame, a hit test and a drag
// touch only the objects near the view and not the whole board.
//
// Bodies and the Cables between two Bodies are kept in a uniform grid of board cells by their
// board rectangle (a Body with its rows of ports, a Cable by the rectangle of its two ends);
// the Scene's own Connectors (the shown group's ports), the Cables with an end on them and the
// Cables missing an end are kept in a short list drawn and tested every time. An object is
// marked when it is made, moved or resized and placed again at the next query, so that a move
// costs the same whatever the size of the board. The index also keeps, for the navigator, the
// board coordinates at which each object's last drawing would start (ordered), the selected
// objects of the Scene in child order, and the Bodies of the last frame.
//
// GUI thread only.

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "board/gl_object.h"

namespace korvane {

class Body;
class Cable;
class Connector;
struct RenderContext;

// A rectangle in board units: left <= right, bottom <= top.
struct BoardBox {
  double left = 0.0;
  double bottom = 0.0;
  double right = 0.0;
  double top = 0.0;
};

class ViewIndex {
 public:
  // Board units per cell side.
  static constexpr double kCellSize = 256.0;

  // An object made on the Scene (a Body, a Cable, or a Connector of the Scene itself).
  void add(GLObject* object);
  // Room for `count` more objects, so that a fill of the Scene does not grow the index on the
  // way.
  void reserve(size_t count);
  // Forgets every object at once (the Scene lets go of all its children), the memory too.
  void clear();
  // An object that leaves the Scene or is deleted: forgotten everywhere.
  void remove(GLObject* object);
  // An object whose place or size changed; a Body's Cables follow it.
  void touch(GLObject* object);
  // Whether something was made, moved or resized since the last query.
  bool hasPending() const { return !pending_.empty(); }
  // Places every marked object again.
  void flush();

  // The objects (Bodies and Cables of the grid, and those of the short list) whose rectangle
  // meets the box, in child order (ids ascending).
  void query(const BoardBox& box, std::vector<GLObject*>& out);
  // The board box of a device-pixel rectangle in the frame of a context, widened by the margin
  // every drawing may stick out of its rectangle by (badges, mode signs, cable bends).
  static BoardBox boxOfScreen(const RenderContext& context, double x0, double y0, double x1,
                              double y1);

  // Selection of the Scene's children: a Body (with its Connectors) or a Cable.
  void noteSelected(GLObject* object, bool selected);
  const std::set<GLObject*, bool (*)(const GLObject*, const GLObject*)>& selected() const {
    return selected_;
  }

  // The objects the last frame drew, in drawing order, and its Bodies among them.
  void setDrawn(std::vector<GLObject*> objects);
  const std::vector<GLObject*>& drawn() const { return drawn_; }
  const std::vector<Body*>& drawnBodies() const { return drawnBodies_; }

  // ---- navigator ----
  // The extremes, over every object of the grid, of the screen corners their drawing starts at
  // in the frame of the context: left and right of x, top of y, and the greatest y not below
  // the view's height (-1 when there is none). false without objects in the grid.
  bool screenExtent(const RenderContext& context, double& left, double& right, double& top,
                    double& bottom, bool& anyBottom);
  // The objects drawn and tested every time.
  const std::vector<GLObject*>& always() const { return always_; }

 private:
  struct Cells {
    int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  };
  // The anchors of an object: its keys in the ordered maps (x, y), and what the keys stand for
  // (the Body, or the Connector whose corner it is).
  struct Entry {
    Cells cells;
    bool inGrid = false;
    bool inAlways = false;
    double keyX = 0.0;
    double keyY = 0.0;
    std::multimap<double, const GLObject*>::iterator itX;
    std::multimap<double, const GLObject*>::iterator itY;
    uint32_t stamp = 0;
    // The object's place in the list of each of its cells (x-major, as cells lists them), so
    // that it leaves a crowded cell without a search of the cell.
    std::vector<uint32_t> slots;
  };

  static uint64_t cellKey(int32_t x, int32_t y) {
    return (uint64_t(uint32_t(x)) << 32) | uint64_t(uint32_t(y));
  }
  static Cells cellsOf(const BoardBox& box);
  // The place of cell (x, y) among the cells of the range, x-major.
  static size_t slotIn(const Cells& cells, int32_t x, int32_t y);
  void place(GLObject* object, Entry& entry);
  void unplace(GLObject* object, Entry& entry);
  static bool boundsOf(GLObject* object, BoardBox& box, const GLObject*& anchorX,
                       double& keyX, const GLObject*& anchorY, double& keyY);
  static bool byId(const GLObject* a, const GLObject* b);

  std::unordered_map<GLObject*, Entry> entries_;
  std::unordered_map<uint64_t, std::vector<GLObject*>> cells_;
  std::unordered_set<GLObject*> pending_;
  std::vector<GLObject*> always_;
  std::multimap<double, const GLObject*> xs_;
  std::multimap<double, const GLObject*> ys_;
  std::set<GLObject*, bool (*)(const GLObject*, const GLObject*)> selected_{&ViewIndex::byId};
  std::vector<GLObject*> drawn_;
  std::vector<Body*> drawnBodies_;
  uint32_t stamp_ = 0;
};

// The screen corners of a drawing in the frame of a context, as the objects' drawings compute
// them: a Body's top left, a Connector's top left.
float screenXOf(const RenderContext& context, double boardX);
float bodyScreenY(const RenderContext& context, const GLObject* body);
float connectorScreenY(const RenderContext& context, const Connector* connector);

}  // namespace korvane
