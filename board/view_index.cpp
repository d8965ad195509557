/*
 * Finds the bodies and cables near a board rectangle through a grid of square cells, and the
 * outermost drawing corners through two maps ordered by x and y. add and touch only mark an object
 * as pending; flush works out its box and places it, and query and screenExtent flush before they
 * read. Objects without a usable box go to a list that every query returns. Each entry records its
 * cells, its place in each cell and its map iterators, so that it can be taken out without a
 * search. The index holds plain pointers, so an object has to be removed before it is destroyed.
 */
#include "board/view_index.h"

#include <algorithm>
#include <cmath>

#include "board/body.h"
#include "board/cable.h"
#include "board/connector.h"
#include "board/render_context.h"

namespace korvane {

namespace {

// How far a drawing may stick out of its board rectangle: badges and the mode sign beside a
// body (texts scale with the zoom, so board units), cable bends and pens (device pixels).
constexpr double kBoardMargin = 300.0;
constexpr double kScreenMargin = 200.0;

// The height factor of a Connector's drawing below its position (see Connector::render).
double connectorDrop(const Connector* connector) {
  return connector->getSide() == kConnectorInput ? 2.0 : 1.75;
}

// While any is false the box holds nothing yet and is replaced, not merged; merging would pull the
// zero corner of a fresh box into the result. Board y grows upwards, so bottom takes the minimum
// and top the maximum.
void unite(BoardBox& box, const BoardBox& other, bool& any) {
  if (!any) {
    box = other;
    any = true;
    return;
  }
  box.left = std::min(box.left, other.left);
  box.right = std::max(box.right, other.right);
  box.bottom = std::min(box.bottom, other.bottom);
  box.top = std::max(box.top, other.top);
}

// An input at y 100 with height 10 is drawn from 80 down to 70, an output from 82.5 down to 72.5.
BoardBox connectorBox(const Connector* connector) {
  const BoardPoint p = connector->getPosition();
  const double top = p.y - connectorDrop(connector) * connector->getHeight();
  return BoardBox{p.x, top - connector->getHeight(), p.x + connector->getWidth(), top};
}

// The key of a Connector's corner in the ordered y anchors: greater keys are higher up.
double connectorKeyY(const Connector* connector) {
  // Equals the top edge of connectorBox, and connectorScreenY is the same height converted to the
  // screen. The three have to change together, or screenExtent picks its corners by a different
  // order than it reports.
  return connector->getPosition().y - connectorDrop(connector) * connector->getHeight();
}

}  // namespace

float screenXOf(const RenderContext& context, double boardX) {
  return static_cast<float>(context.toScreenX(boardX));
}

float bodyScreenY(const RenderContext& context, const GLObject* body) {
  return static_cast<float>(context.toScreenY(body->getPosition().y));
}

// With a context height of 600, no scroll, zoom 2 and an input of height 10 at y 100, this gives
// (300 - 100 + 20) * 2 = 440.
float connectorScreenY(const RenderContext& context, const Connector* connector) {
  return static_cast<float>((context.height / 2 - connector->getPosition().y +
                             connectorDrop(connector) * connector->getHeight() + context.scrollY) *
                            context.zoom);
}

bool ViewIndex::byId(const GLObject* a, const GLObject* b) { return a->getId() < b->getId(); }

// Adding an object again keeps its entry and merely marks it to be placed anew. No position is
// read here, so it may still change until the next flush.
void ViewIndex::add(GLObject* object) {
  entries_.try_emplace(object);
  pending_.insert(object);
}

// The count is that of further objects, on top of those already held.
void ViewIndex::reserve(size_t count) {
  entries_.reserve(entries_.size() + count);
  pending_.reserve(pending_.size() + count);
}

// Swapping with empty temporaries also gives back the memory, which clear() on a vector or hash
// table may keep.
void ViewIndex::clear() {
  decltype(entries_)().swap(entries_);
  decltype(cells_)().swap(cells_);
  decltype(pending_)().swap(pending_);
  decltype(always_)().swap(always_);
  decltype(xs_)().swap(xs_);
  decltype(ys_)().swap(ys_);
  selected_.clear();
  decltype(drawn_)().swap(drawn_);
  decltype(drawnBodies_)().swap(drawnBodies_);
}

void ViewIndex::remove(GLObject* object) {
  selected_.erase(object);
  pending_.erase(object);
  auto drawn = std::find(drawn_.begin(), drawn_.end(), object);
  if (drawn != drawn_.end()) drawn_.erase(drawn);
  auto drawnBody = std::find(drawnBodies_.begin(), drawnBodies_.end(), object);
  if (drawnBody != drawnBodies_.end()) drawnBodies_.erase(drawnBody);
  auto it = entries_.find(object);
  if (it == entries_.end()) return;
  // Has to come before the erase: the entry holds the cells, places and iterators needed to find
  // the object's traces.
  unplace(object, it->second);
  entries_.erase(it);
}

// The bodies are kept apart in the same order as in the full list, sparing later readers the
// casts.
void ViewIndex::setDrawn(std::vector<GLObject*> objects) {
  drawn_ = std::move(objects);
  drawnBodies_.clear();
  for (GLObject* object : drawn_) {
    if (auto* body = dynamic_cast<Body*>(object)) drawnBodies_.push_back(body);
  }
}

// Objects that were not added are ignored, so pending_ holds nothing without an entry.
void ViewIndex::touch(GLObject* object) {
  if (entries_.count(object) != 0) pending_.insert(object);
}

// floor, unlike a plain cast, sends coordinates just below zero to cell -1 instead of 0. Both ends
// are inclusive, and an edge exactly on a cell border also counts for the cell beyond it.
ViewIndex::Cells ViewIndex::cellsOf(const BoardBox& box) {
  Cells cells;
  cells.x0 = static_cast<int32_t>(std::floor(box.left / kCellSize));
  cells.x1 = static_cast<int32_t>(std::floor(box.right / kCellSize));
  cells.y0 = static_cast<int32_t>(std::floor(box.bottom / kCellSize));
  cells.y1 = static_cast<int32_t>(std::floor(box.top / kCellSize));
  return cells;
}

// False means there is no box to place by: a body without module, a cable lacking an end or an
// end's body, or another type. The keys are then left unset and the caller must not use them.
bool ViewIndex::boundsOf(GLObject* object, BoardBox& box, const GLObject*& anchorX, double& keyX,
                         const GLObject*& anchorY, double& keyY) {
  if (auto* body = dynamic_cast<Body*>(object); body != nullptr && body->getModule() != nullptr) {
    const BoardPoint p = body->getPosition();
    // The width is at least 1, so a body not yet measured still has an extent. Its position is the
    // upper left corner.
    box = BoardBox{p.x, p.y - body->getHeight(), p.x + std::max(body->getWidth(), 1.0), p.y};
    bool any = true;
    for (GLObject* child : body->getChildren()) {
      if (auto* connector = dynamic_cast<Connector*>(child))
        unite(box, connectorBox(connector), any);
    }
    // The anchor is the body's own corner, not that of the box widened by its connectors, so
    // connectors do not count in screenExtent.
    anchorX = anchorY = body;
    keyX = p.x;
    keyY = p.y;
    return true;
  }
  if (auto* cable = dynamic_cast<Cable*>(object)) {
    Connector* s = cable->getSource();
    Connector* d = cable->getDestination();
    // A Cable to the shown group's ports follows their fixed drawing: always drawn.
    if (s == nullptr || d == nullptr || cable->getSourceBody() == nullptr ||
        cable->getDestinationBody() == nullptr)
      return false;
    // The box spans only the two ends; what bends out beyond them is covered by the margin of
    // boxOfScreen.
    bool any = false;
    unite(box, connectorBox(s), any);
    unite(box, connectorBox(d), any);
    // A Cable's drawing starts at the left of its ends and at the higher of them.
    anchorX = s->getPosition().x <= d->getPosition().x ? s : d;
    keyX = std::min(s->getPosition().x, d->getPosition().x);
    anchorY = connectorKeyY(s) >= connectorKeyY(d) ? s : d;
    keyY = std::max(connectorKeyY(s), connectorKeyY(d));
    return true;
  }
  return false;
}

// Undoes place using the cells recorded then, not the object's present position. The flags make it
// harmless for an entry that is not placed.
void ViewIndex::unplace(GLObject* object, Entry& entry) {
  if (entry.inGrid) {
    for (int32_t x = entry.cells.x0; x <= entry.cells.x1; ++x) {
      for (int32_t y = entry.cells.y0; y <= entry.cells.y1; ++y) {
        auto cell = cells_.find(cellKey(x, y));
        if (cell == cells_.end()) continue;
        std::vector<GLObject*>& list = cell->second;
        const size_t slot = slotIn(entry.cells, x, y);
        // The recorded place is used only if the object really stands there; otherwise the cell is
        // searched.
        size_t at = slot < entry.slots.size() ? entry.slots[slot] : list.size();
        if (at >= list.size() || list[at] != object)
          at = size_t(std::find(list.begin(), list.end(), object) - list.begin());
        if (at < list.size()) {
          // The last of the cell takes the place: its own record of the place follows.
          GLObject* moved = list.back();
          // Taking B out of A, B, C, D leaves A, D, C, and D's record for this cell becomes 1.
          // When the object was itself the last, there is no record to correct.
          list[at] = moved;
          list.pop_back();
          if (moved != object) {
            const auto other = entries_.find(moved);
            if (other != entries_.end()) {
              const size_t otherSlot = slotIn(other->second.cells, x, y);
              if (otherSlot < other->second.slots.size())
                other->second.slots[otherSlot] = uint32_t(at);
            }
          }
        }
        // Empty cells are dropped, so the table grows with the occupied area and not with every
        // place an object has passed.
        if (list.empty()) cells_.erase(cell);
      }
    }
    // Erasing by iterator takes out exactly this object's element even when others share the same
    // key.
    xs_.erase(entry.itX);
    ys_.erase(entry.itY);
    entry.inGrid = false;
  }
  if (entry.inAlways) {
    always_.erase(std::find(always_.begin(), always_.end(), object));
    entry.inAlways = false;
  }
}

// Counts column by column, in the order in which place fills the slots. For cells x 2 to 3 and y 5
// to 7, cell (3, 6) has slot 1 * 3 + 1 = 4.
size_t ViewIndex::slotIn(const Cells& cells, int32_t x, int32_t y) {
  return size_t(x - cells.x0) * size_t(cells.y1 - cells.y0 + 1) + size_t(y - cells.y0);
}

void ViewIndex::place(GLObject* object, Entry& entry) {
  unplace(object, entry);
  BoardBox box;
  const GLObject* anchorX = nullptr;
  const GLObject* anchorY = nullptr;
  double keyX = 0.0, keyY = 0.0;
  if (!boundsOf(object, box, anchorX, keyX, anchorY, keyY)) {
    // Inserting at the upper bound keeps the list in id order.
    always_.insert(std::upper_bound(always_.begin(), always_.end(), object, byId), object);
    entry.inAlways = true;
    return;
  }
  entry.cells = cellsOf(box);
  entry.slots.clear();
  for (int32_t x = entry.cells.x0; x <= entry.cells.x1; ++x) {
    for (int32_t y = entry.cells.y0; y <= entry.cells.y1; ++y) {
      std::vector<GLObject*>& list = cells_[cellKey(x, y)];
      // The size before the push is the index the object is about to get.
      entry.slots.push_back(uint32_t(list.size()));
      list.push_back(object);
    }
  }
  entry.itX = xs_.emplace(keyX, anchorX);
  entry.itY = ys_.emplace(keyY, anchorY);
  entry.keyX = keyX;
  entry.keyY = keyY;
  entry.inGrid = true;
}

void ViewIndex::flush() {
  if (pending_.empty()) return;
  // A Body's Cables are placed by their ends: they move with it.
  std::vector<GLObject*> marked(pending_.begin(), pending_.end());
  // The loop covers only the objects marked at the start, since those appended are cables. It goes
  // by index because push_back may move the vector's storage.
  const size_t count = marked.size();
  for (size_t i = 0; i < count; ++i) {
    auto* body = dynamic_cast<Body*>(marked[i]);
    if (body == nullptr) continue;
    std::vector<Cable*> cables;
    for (GLObject* child : body->getChildren()) {
      if (auto* connector = dynamic_cast<Connector*>(child)) connector->getCables(cables);
    }
    for (Cable* cable : cables) {
      // The insert succeeds once per cable, so a cable between two moved bodies, or one already
      // marked itself, is placed a single time.
      if (entries_.count(cable) != 0 && pending_.insert(cable).second) marked.push_back(cable);
    }
  }
  pending_.clear();
  for (GLObject* object : marked) {
    auto it = entries_.find(object);
    if (it != entries_.end()) place(object, it->second);
  }
}

// Appends to out and leaves what it held. The result may include objects outside the box, as whole
// cells are taken without testing each object.
void ViewIndex::query(const BoardBox& box, std::vector<GLObject*>& out) {
  flush();
  ++stamp_;
  const size_t first = out.size();
  const Cells cells = cellsOf(box);
  for (int32_t x = cells.x0; x <= cells.x1; ++x) {
    for (int32_t y = cells.y0; y <= cells.y1; ++y) {
      auto cell = cells_.find(cellKey(x, y));
      if (cell == cells_.end()) continue;
      for (GLObject* object : cell->second) {
        Entry& entry = entries_[object];
        // An object spanning several cells is met in each; the stamp of this query lets it through
        // once, with no flags to reset afterwards.
        if (entry.stamp == stamp_) continue;
        entry.stamp = stamp_;
        out.push_back(object);
      }
    }
  }
  out.insert(out.end(), always_.begin(), always_.end());
  // Only the part appended here is sorted, giving grid and always-drawn objects one common id
  // order.
  std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), byId);
}

// Screen y grows downwards, so y0 gives the top and y1 the bottom. At zoom 2 and pixel scale 1 the
// margin is 300 + 200 / 2 = 400; an 800 by 600 view without scroll then yields x -800 to 400 and y
// -400 to 700.
BoardBox ViewIndex::boxOfScreen(const RenderContext& context, double x0, double y0, double x1,
                                double y1) {
  const double z = context.zoom;
  const double margin = kBoardMargin + kScreenMargin * context.pixelScale / z;
  BoardBox box;
  box.left = x0 / z - context.width / 2 - context.scrollX - margin;
  box.right = x1 / z - context.width / 2 - context.scrollX + margin;
  box.top = context.height / 2 + context.scrollY - y0 / z + margin;
  box.bottom = context.height / 2 + context.scrollY - y1 / z - margin;
  return box;
}

// Objects without an entry are ignored, so selected_ stays a subset of the indexed objects; remove
// takes them out of it.
void ViewIndex::noteSelected(GLObject* object, bool selected) {
  if (entries_.count(object) == 0) return;
  // Objects selected or unselected in child order meet the set at its end or its start: the
  // hint and the first element spare the search.
  if (selected)
    selected_.emplace_hint(selected_.end(), object);
  else if (!selected_.empty() && *selected_.begin() == object)
    selected_.erase(selected_.begin());
  else
    selected_.erase(object);
}

// The map ends give the extremes without visiting every object. Left and right are both left-hand
// corners, so the width of the rightmost object is not included. False means nothing is placed in
// the grid; bottom is set only when anyBottom is true.
bool ViewIndex::screenExtent(const RenderContext& context, double& left, double& right,
                             double& top, double& bottom, bool& anyBottom) {
  flush();
  anyBottom = false;
  if (xs_.empty()) return false;
  auto screenX = [&context](const GLObject* object) {
    return screenXOf(context, object->getPosition().x);
  };
  // Cables are anchored at connectors, whose drawing starts below their position, so they need the
  // conversion that matches their key.
  auto screenY = [&context](const GLObject* object) {
    if (auto* connector = dynamic_cast<const Connector*>(object))
      return connectorScreenY(context, connector);
    return bodyScreenY(context, object);
  };
  left = screenX(xs_.begin()->second);
  right = screenX(std::prev(xs_.end())->second);
  top = screenY(std::prev(ys_.end())->second);
  // The lowest corner still within the view's height: the least key whose corner is not below
  // it (corners go down the screen as keys go down the board).
  const double h = context.viewHeight;
  // The screen height formula solved for the key: with context and view height 600, zoom 2 and no
  // scroll it is 300 - 300 = 0, and a corner at key 0 lands at 600, just inside.
  const double threshold = context.height / 2 + context.scrollY - h / context.zoom;
  // Starting one board unit lower keeps float rounding from skipping a corner right at the edge;
  // the test on y decides. Keys ascend, so the first corner that passes is the lowest.
  for (auto it = ys_.lower_bound(threshold - 1.0); it != ys_.end(); ++it) {
    const float y = screenY(it->second);
    if (y <= h) {
      bottom = y;
      anyBottom = true;
      break;
    }
  }
  return true;
}

}  // namespace korvane
