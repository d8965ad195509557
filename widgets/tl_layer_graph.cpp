/*
 * Edits and draws a graph of points that the user places, drags and deletes with the mouse. A
 * point is kept in entries_ by x, in ids_ from id to x and in columns_ from pixel column to x;
 * moving one has to change the three together, and mouse edits also go to graph_. Columns count
 * from the start of the content, scroll offset included, while rows count from the graph's top
 * edge. After a change of scale, height or scroll offset the next draw recomputes the pixel
 * positions, then paints grid, lead-in, points and curve.
 */
#include "widgets/tl_layer_graph.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <wx/defs.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "runtime/log.h"
#include "runtime/text.h"
#include "toolkit/font.h"
#include "widgets/modal_dialog.h"

namespace korvane {

namespace {

constexpr double kPointRadius = 3.0;
// Half the side of the square point picture; one more than the radius, which leaves room for the
// smoothed edge of the disc.
constexpr int kPointPictureHalf = 4;
// Pixels to each side of the pointer that still hit a point, so a press at column 100 finds
// columns 97 to 103.
constexpr int kHitReach = 3;
// A tolerance in units of x, not pixels: it keeps rounding from deciding whether a point at the
// border of a slide is included.
constexpr double kSlideEpsilon = 0.0001;
constexpr int kOkResult = 5100;

void setColour(cairo_t* cr, double r, double g, double b, double a) {
  cairo_set_source_rgba(cr, r, g, b, a);
}

// A one-pixel line between pixel centres.
void pixelLine(cairo_t* cr, double x0, double y0, double x1, double y1) {
  // Cairo centres a stroke on its path, so at whole coordinates a line of width 1 would spread
  // over two pixels. This only adds to the path; the caller strokes.
  cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
  cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
}

}  // namespace

// The parent must be ready to answer getPoints() here. The real height is not known before the
// first draw, but loadPoints sets reloaded_, which makes that draw compute the pixel positions
// again.
TLLayerGraph::TLLayerGraph(TLLayerGraphParent* parent) : TLLayer(parent), graph_(parent) {
  centres_.reserve(100);
  positions_.reserve(8);
  newPositions_.reserve(8);
  loadPoints();
}

TLLayerGraph::~TLLayerGraph() {
  for (cairo_surface_t* picture : pointPictures_)
    if (picture != nullptr) cairo_surface_destroy(picture);
}

// ---------------------------------------------------------------------------
// Coordinates

float TLLayerGraph::yToPixel(double y) const {
  // Row 0 stands for y = 1 and row h_ - 1 for y = 0, cut to a whole pixel. With h_ = 101, y = 0.25
  // gives 100 - 25 = row 75, and pixelToY(75) gives 25 / 100 = 0.25 again.
  const double span = double(h_ - 1);
  return float(int64_t(span - span * y));
}

double TLLayerGraph::pixelToY(float row) const {
  // A graph one row high would divide by zero below.
  if (h_ <= 1) return 0.0;
  return (double(h_) - double(row) - 1.0) / double(h_ - 1);
}

int64_t TLLayerGraph::idAt(double x) const {
  auto it = entries_.find(x);
  return it != entries_.end() ? it->second.id : kNone;
}

// Points close in x can fall on the same column, and columns_ names just one of them. The record
// goes only if it still names x; otherwise the other point would lose its column.
void TLLayerGraph::forgetColumn(float column, double x) {
  auto it = columns_.find(column);
  if (it != columns_.end() && it->second == x) columns_.erase(it);
}

float TLLayerGraph::lastColumn() {
  lastColumn_ = columns_.empty() ? 0.0f : columns_.rbegin()->first;
  return lastColumn_;
}

void TLLayerGraph::updateContentWidth(float last) {
  // Leaves room for ten more units of x after the last point: last column 400 at scale 50 gives
  // 900.
  const float width = last + 10.0f * float(scale_);
  // This runs on every draw, so an unchanged width must not make the view go through its layers
  // again.
  if (double(width) == contentWidthValue_) return;
  contentWidthValue_ = width;
  // Stored before the parent is told, since the view reads it back through getContentWidth.
  contentWidth_ = int32_t(width);
  parent_->contentWidthChanged();
}

void TLLayerGraph::getContentWidth(int& width, int& height) {
  width = contentWidth_ + 10;
  height = 0;
}

void TLLayerGraph::updatePixels() {
  if (!pixelUpdate_) return;
  columns_.clear();
  // The walk goes up in x, so of several points on one column the one with the largest x is
  // recorded.
  for (auto& [x, e] : entries_) {
    e.column = xToPixel(x);
    e.row = yToPixel(e.y);
    columns_[e.column] = x;
  }
  pixelUpdate_ = false;
}

// ---------------------------------------------------------------------------
// Points

void TLLayerGraph::addPoint(double x, double y) {
  // Fills the layer's maps without telling graph_: loadPoints calls this while walking graph_'s
  // own map, which must not change under it.
  const int64_t id = ++idCounter_;
  const Entry e{id, x, y, xToPixel(x), yToPixel(y)};
  entries_[x] = e;
  ids_[id] = x;
  columns_[e.column] = x;
  redraw_ = true;
}

// Creates a point under the pointer, in the layer and in graph_. The entry keeps the clicked row
// as it is, because converting y back with yToPixel truncates and could land one pixel off.
void TLLayerGraph::addPointAtPixel(int gx, int gy) {
  const float column = float(gx + scrollOffset_);
  const double x = pixelToX(column);
  const double y = pixelToY(float(gy));
  const int64_t id = ++idCounter_;
  // The new point is not in columns_ yet, so the width is extended from its column directly rather
  // than through lastColumn().
  if (column > lastColumn_) {
    lastColumn_ = column;
    updateContentWidth(lastColumn_);
  }
  entries_[x] = Entry{id, x, y, column, float(gy)};
  ids_[id] = x;
  columns_[column] = x;
  redraw_ = true;
  graph_->addPoint(x, y);
  graph_->showPosition(x, y);
}

void TLLayerGraph::loadPoints() {
  if (const std::map<double, double>* points = graph_->getPoints()) {
    for (const auto& [x, y] : *points) addPoint(x, y);
  }
  reloaded_ = true;
}

void TLLayerGraph::reloadPoints() {
  selection_.clear();
  ids_.clear();
  columns_.clear();
  entries_.clear();
  // The reloaded points get new ids, as idCounter_ runs on, so an id held from before the reload
  // would find nothing.
  draggedId_ = kNone;
  loadPoints();
  redraw_ = true;
}

bool TLLayerGraph::pointAtColumn(float column, Centre& pixel) {
  auto c = columns_.find(column);
  if (c == columns_.end()) return false;
  auto e = entries_.find(c->second);
  if (e == entries_.end()) return false;
  pixel = {e->second.column, e->second.row};
  return true;
}

// Removes a point from the three maps and from graph_. selection_ is left alone, because
// DeletePoints is walking it while this runs and erasing the current element would break that
// loop.
void TLLayerGraph::erasePoint(float column, int64_t id, double x) {
  entries_.erase(x);
  ids_.erase(id);
  forgetColumn(column, x);
  graph_->deletePoint(x);
}

void TLLayerGraph::deletePointAtX(double x) {
  auto e = entries_.find(x);
  if (e == entries_.end()) return;
  const Entry entry = e->second;
  erasePoint(entry.column, entry.id, x);
}

void TLLayerGraph::deletePointAtColumn(float column) {
  auto c = columns_.find(column);
  if (c != columns_.end()) deletePointAtX(c->second);
}

void TLLayerGraph::deletePointById(int64_t id) {
  auto i = ids_.find(id);
  if (i != ids_.end()) deletePointAtX(i->second);
}

void TLLayerGraph::movePointAutomated(double x, double y) {
  // Only y and the row change. x is the key that ties the maps together and stays put, so columns_
  // and ids_ remain valid. The lookup needs exactly the stored x.
  auto e = entries_.find(x);
  if (e == entries_.end()) {
    std::string number;
    formatDouble(number, x, true);
    logInfo(" movePointAutomated() point not found at x = " + number);
    return;
  }
  e->second.y = y;
  e->second.row = yToPixel(y);
}

// Gives a point new coordinates under its old id, in the layer only; the caller updates graph_'s
// points. The old entry goes before the new one is written, so a change of y alone, where both
// have the same x, does not erase the result.
void TLLayerGraph::setPointValue(int64_t id, double x, double y) {
  auto i = ids_.find(id);
  if (i == ids_.end()) return;
  const double oldX = i->second;
  auto e = entries_.find(oldX);
  if (e != entries_.end()) {
    forgetColumn(e->second.column, oldX);
    selection_.erase(e->second.column);
    entries_.erase(e);
  }
  graph_->showPosition(x, y);
  const Entry entry{id, x, y, xToPixel(x), yToPixel(y)};
  entries_[x] = entry;
  ids_[id] = x;
  columns_[entry.column] = x;
}

// Answers true only when the point was changed. Unknown ids, unchanged values and an x that
// belongs to another point leave everything as it was.
bool TLLayerGraph::applyTypedValues(int64_t id, const std::string& xText,
                                    const std::string& yText) {
  auto i = ids_.find(id);
  if (i == ids_.end()) return false;
  const double oldX = i->second;
  auto e = entries_.find(oldX);
  if (e == entries_.end()) return false;
  const double oldY = e->second.y;
  // The leading number of each field; the success flag only says whether it was all of it.
  double x = 0.0, y = 0.0;
  KStringToDouble(xText, x);
  KStringToDouble(yText, y);
  if (x == oldX && y == oldY) return false;
  if (x != oldX) {
    const std::map<double, double>* stored = graph_->getPoints();
    // Both maps are keyed by x, so writing to a taken x would replace the point that is there.
    if (entries_.count(x) != 0 || (stored != nullptr && stored->count(x) != 0)) return false;
  }
  setPointValue(id, x, y);
  // Delete first, then add: when (2, 0.5) becomes (2, 0.7) both calls use x = 2, and the other
  // order would remove the new value.
  graph_->deletePoint(oldX);
  graph_->addPoint(x, y);
  redraw_ = true;
  return true;
}

// Moves a point to a pixel of the graph, in the layer and in graph_. The id stays the same while x
// changes, which lets a drag follow the point from one mouse event to the next. Its column leaves
// the selection, since selection_ holds columns and not ids.
void TLLayerGraph::movePointTo(int64_t id, int gx, int gy) {
  auto i = ids_.find(id);
  if (i == ids_.end()) return;
  const double oldX = i->second;
  auto e = entries_.find(oldX);
  if (e == entries_.end()) return;
  forgetColumn(e->second.column, oldX);
  selection_.erase(e->second.column);
  entries_.erase(e);
  const float column = float(gx + scrollOffset_);
  const double x = pixelToX(column);
  const double y = pixelToY(float(gy));
  graph_->deletePoint(oldX);
  graph_->addPoint(x, y);
  graph_->showPosition(x, y);
  entries_[x] = Entry{id, x, y, column, float(gy)};
  ids_[id] = x;
  columns_[column] = x;
}

// Moves the id and column records of a point by d columns and returns the entry for the new place.
// entries_ itself is not changed, because slidePointTo is walking it; the caller swaps the entries
// afterwards. The id must exist.
TLLayerGraph::Entry TLLayerGraph::shiftPoint(int64_t id, int d) {
  const double x = ids_[id];
  const Entry e = entries_[x];
  forgetColumn(e.column, x);
  selection_.erase(e.column);
  const float column = e.column + float(d);
  const double newX = pixelToX(column);
  ids_[id] = newX;
  columns_[column] = newX;
  return Entry{id, newX, e.y, column, e.row};
}

// Drags a point together with the points to its right, which all move by the same d columns and
// keep their y. The dragged point itself moves last, through movePointTo, and takes its y from the
// pointer.
void TLLayerGraph::slidePointTo(int64_t id, int gx, int gy) {
  auto i = ids_.find(id);
  if (i == ids_.end()) return;
  const double x0 = i->second;
  auto e0 = entries_.find(x0);
  if (e0 == entries_.end()) return;
  const int d = int(float(gx + scrollOffset_) - e0->second.column);
  // A slide to the left removes the points in its way. With x0 = 4, scale 50 and d = -100 the
  // range starts at 4 - 2 - 0.0001 = 1.9999, so a point at x = 2, where the dragged one will land,
  // goes as well.
  if (d < 0) {
    // The points the dragged one passes over.
    const double from = x0 + double(d) / double(scale_) - kSlideEpsilon;
    std::vector<double> passed;
    for (auto it = entries_.lower_bound(from); it != entries_.end() && it->first < x0; ++it)
      passed.push_back(it->first);
    // Deleted from a separate list, since each deletion erases from the map walked above.
    for (double x : passed) deletePointAtX(x);
  }
  std::vector<double> oldXs;
  std::vector<Entry> shifted;
  for (auto it = entries_.lower_bound(x0 + kSlideEpsilon); it != entries_.end(); ++it) {
    oldXs.push_back(it->first);
    shifted.push_back(shiftPoint(it->second.id, d));
  }
  // All old points go before a shifted one is added. With points at columns 200 and 250 moved by
  // 50, the first lands where the second was; taking them one by one would delete the first right
  // after adding it.
  for (double x : oldXs) {
    graph_->deletePoint(x);
    entries_.erase(x);
  }
  for (const Entry& e : shifted) {
    graph_->addPoint(e.x, e.y);
    entries_[e.x] = e;
  }
  movePointTo(id, gx, gy);
}

void TLLayerGraph::deleteSelection() {
  DeletePointsCommand command(this);
  command.Do();
  redraw_ = true;
}

// Deletes the point of each selected column. A column without a point is logged and skipped, and
// the selection is emptied only after the loop.
bool DeletePointsCommand::DeletePoints() {
  for (float column : layer_->selection()) {
    TLLayerGraph::Centre pixel;
    if (layer_->pointAtColumn(column, pixel))
      layer_->deletePointAtColumn(column);
    else
      logError("DeletePoints - can't find point");
  }
  layer_->selection().clear();
  return true;
}

// ---------------------------------------------------------------------------
// Hit tests

int64_t TLLayerGraph::pointAt(int gx, int gy) const { return otherPointAt(kNone, gx, gy); }

// Looks for a point other than id within kHitReach columns and rows of the pointer; kNone excludes
// no point. The leftmost match wins, not the nearest.
int64_t TLLayerGraph::otherPointAt(int64_t id, int gx, int gy) const {
  const float c = float(gx + scrollOffset_);
  for (auto it = columns_.lower_bound(c - kHitReach);
       it != columns_.end() && it->first <= c + kHitReach; ++it) {
    auto e = entries_.find(it->second);
    if (e == entries_.end() || e->second.id == id) continue;
    if (e->second.row >= float(gy - kHitReach) && e->second.row <= float(gy + kHitReach))
      return e->second.id;
  }
  return kNone;
}

// Ignores the row. mouseDown uses this to refuse a new point within three columns of an existing
// one.
int64_t TLLayerGraph::pointNearColumn(int gx) const {
  const float c = float(gx + scrollOffset_);
  auto it = columns_.lower_bound(c - kHitReach);
  if (it == columns_.end() || it->first > c + kHitReach) return kNone;
  auto e = entries_.find(it->second);
  return e != entries_.end() ? e->second.id : kNone;
}

// Unlike the hit tests above this wants the exact column, since a drag may pass close to a
// neighbour but not take its place.
int64_t TLLayerGraph::otherPointAtColumn(int64_t id, int gx) const {
  const float c = float(gx + scrollOffset_);
  auto it = columns_.find(c);
  if (it != columns_.end()) {
    auto e = entries_.find(it->second);
    if (e != entries_.end() && e->second.id != id) return e->second.id;
  }
  // A point whose x is that of the column itself (a shared column may record the other one).
  auto e = entries_.find(pixelToX(c));
  if (e != entries_.end() && e->second.id != id) return e->second.id;
  return kNone;
}

// ---------------------------------------------------------------------------
// Mouse and keys

void TLLayerGraph::mouseDown(int vx, int vy) {
  // Captured even for a press outside the graph; mouseUp releases without asking where the press
  // was.
  parent_->captureMouse();
  // Read once per press, so a drag keeps its mode to the end.
  slideMode_ = graph_->getSlideMode();
  const int gx = vx - kLeft, gy = vy - kTop;
  if (gy < 0 || gy >= h_ || gx < 0 || gx >= w_) return;
  // This is also where a drag begins: mouseMovedTo looks up the point to drag at this position,
  // which includes a point added by this same press.
  lastMouseX_ = gx;
  lastMouseY_ = gy;
  const int64_t hit = pointAt(gx, gy);
  if (hit == kNone) {
    if (pointNearColumn(gx) == kNone) addPointAtPixel(gx, gy);
    return;
  }
  const Entry& e = entries_[ids_[hit]];
  // Control or Meta toggles the point in the selection; a plain press selects it alone.
  if (modifiers_ & (kTLControl | kTLMeta)) {
    if (selection_.count(e.column) != 0) {
      selection_.erase(e.column);
      redraw_ = true;
      return;
    }
    selection_.insert(e.column);
  } else {
    selection_.clear();
    selection_.insert(e.column);
  }
  graph_->showPosition(e.x, e.y);
  redraw_ = true;
}

void TLLayerGraph::mouseUp(int, int) {
  dragging_ = false;
  draggedId_ = kNone;
  parent_->releaseMouse();
}

void TLLayerGraph::mouseMovedTo(int vx, int vy) {
  // Both bits are needed: the button held and a drag under way.
  if ((mouseState_ & (kTLLeftPressed | kTLDragging)) != (kTLLeftPressed | kTLDragging)) return;
  selection_.clear();
  const int gx = vx - kLeft;
  if (gx < 0 || gx > w_ || vy < 0 || vy >= h_ + 24) return;
  // Movement of at most one pixel in both directions is ignored, so a slightly unsteady click does
  // not move a point.
  if (std::abs(gx - lastMouseX_) <= 1 && std::abs(vy - kTop - lastMouseY_) <= 1) return;
  // The test above lets the pointer go as far down as the layer's full height; the row is clamped,
  // so the point then follows along the bottom edge.
  const int gy = std::clamp(vy - kTop, 0, std::max(0, h_ - 1));
  // The point is looked up once and then held by its id, so a fast move beyond the hit reach does
  // not lose it.
  if (draggedId_ == kNone) {
    draggedId_ = pointAt(lastMouseX_, lastMouseY_);
    if (draggedId_ == kNone) return;
  }
  if (slideMode_) {
    slidePointTo(draggedId_, gx, gy);
  } else {
    if (otherPointAtColumn(draggedId_, gx) != kNone) {
      // Another point holds the target column: the drag stops here.
      draggedId_ = kNone;
      lastMouseX_ = lastMouseY_ = -1;
      redraw_ = true;
      return;
    }
    movePointTo(draggedId_, gx, gy);
    dragging_ = true;
  }
  lastMouseX_ = gx;
  lastMouseY_ = gy;
  redraw_ = true;
}

// Lets the user type new coordinates for the point under the pointer. Only the id is carried past
// the dialog: applyTypedValues looks the point up again and does nothing if it has gone meanwhile.
void TLLayerGraph::doubleClick(int vx, int vy) {
  const int gx = vx - kLeft, gy = vy - kTop;
  if (gy < 0 || gy >= h_ || gx < 0 || gx >= w_) return;
  const int64_t id = pointAt(gx, gy);
  if (id == kNone) return;
  const Entry e = entries_[ids_[id]];
  std::string xText, yText;
  formatDouble(xText, e.x, false);
  formatDouble(yText, e.y, false);
  // The press before the double click took the mouse: the dialog gets it.
  parent_->releaseMouse();
  MultipleTextEntryDialog dialog(nullptr, "Reposition Point", {"x", "y"}, {xText, yText},
                                 wxOK | wxCANCEL | wxCENTRE);
  // The fields are numbered from 0, so the focus starts in y.
  dialog.setFocusField(1);
  if (dialog.ShowModal() != kOkResult) return;
  applyTypedValues(id, dialog.getValue(0), dialog.getValue(1));
}

void TLLayerGraph::keyDown(int keyCode) {
  switch (keyCode) {
    case WXK_BACK:
    case WXK_DELETE:
      deleteSelection();
      break;
    // Plus halves the pixels per unit of x and so shows more of the curve; minus doubles them. '='
    // and '_' are accepted too, as they share keys with '+' and '-' on common layouts.
    case '+':
    case '=':
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
      halveScale();
      break;
    case '-':
    case '_':
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
      doubleScale();
      break;
    default:
      break;
  }
}

// Does nothing during a point drag, whose columns would change meaning halfway, and stops at scale
// 1. pixelUpdate_ leaves the new columns to the next draw.
void TLLayerGraph::halveScale() {
  if (dragging_ || scale_ <= 1) return;
  scale_ /= 2;
  updateContentWidth(lastColumn());
  pixelUpdate_ = true;
  redraw_ = true;
}

void TLLayerGraph::doubleScale() {
  if (dragging_ || scale_ >= kLargestScale) return;
  scale_ *= 2;
  updateContentWidth(lastColumn());
  pixelUpdate_ = true;
  redraw_ = true;
}

// ---------------------------------------------------------------------------
// Play positions

bool TLLayerGraph::positionWantsRedraw(double position) const {
  // A position outside the view still needs a repaint while an old cursor line is visible, or that
  // line would stay on screen.
  const float c = xToPixel(position) - float(scrollOffset_);
  return (c >= 0.0f && c < float(w_)) || cursorVisible_;
}

void TLLayerGraph::idle(double) {
  if (graph_->hasSeveralPositions()) {
    severalPositions_ = true;
    newPositions_.clear();
    graph_->getPositions(newPositions_);
    for (size_t i = 0; i < newPositions_.size(); ++i) {
      // An index beyond the end of the old list counts as changed.
      if (i < positions_.size() && positions_[i] == newPositions_[i]) continue;
      if (positionWantsRedraw(newPositions_[i])) redraw_ = true;
    }
    positions_ = newPositions_;
    return;
  }
  const double p = graph_->getPosition();
  if (p == position_) return;
  position_ = p;
  if (positionWantsRedraw(p)) redraw_ = true;
}

// ---------------------------------------------------------------------------
// Drawing

void TLLayerGraph::draw(wxDC* dc, const wxRect& rect, int scrollOffset, int) {
  const int width = rect.width, height = rect.height;
  // Rows depend on the height, and freshly loaded points may have been placed with an old one, so
  // the pixel positions are computed again.
  if (height - 24 != h_ || scrollOffset != scrollOffset_ || reloaded_) {
    pixelUpdate_ = true;
    reloaded_ = false;
  }
  h_ = height - 24;
  scrollOffset_ = scrollOffset;
  w_ = width - 10;
  updateContentWidth(lastColumn());
  // The sizes are already stored, so hit tests keep working without a surface; redraw_ stays set.
  if (!surface_.ensure(width, height)) return;
  cairo_t* cr = surface_.begin();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  drawGraph(cr);
  if (surface_.end()) surface_.present(dc);
  redraw_ = false;
}

void TLLayerGraph::drawGraph(cairo_t* cr) {
  if (centres_.capacity() < columns_.size()) {
    logInfo("TLLayerGraph::drawGraph need bigger point array: " + std::to_string(columns_.size()));
    centres_.reserve(columns_.size() + 100);
  }
  // Has to come first, as the steps below read columns and rows. drawCurve comes last because it
  // joins the centres that drawPoints collects.
  updatePixels();
  drawGrid(cr);
  drawLeadIn(cr);
  drawPoints(cr);
  drawCurve(cr);
}

void TLLayerGraph::drawGrid(cairo_t* cr) {
  const int s = scrollOffset_;
  // Pixels between grid lines; it must be above 0 or the loops below would not end. At step 50 and
  // scroll offset 120 the first line is at 150, drawn 30 pixels from the left edge and labelled 3.
  const int64_t step = int64_t(scale_) * gridStep_;
  int64_t g = 0;
  if (s > 0)
    while (g < s) g += step;
  cairo_set_line_width(cr, 1.0);
  setColour(cr, 0, 0, 0, 0.5);
  // Labels wait until the lines are stroked, because clipping for the text uses up the current
  // path.
  std::vector<std::pair<int64_t, int64_t>> labels;
  for (; g < int64_t(w_) + s; g += step) {
    const int64_t x = g - s + kLeft;
    pixelLine(cr, double(x), kTop, double(x), h_ + kTop);
    labels.emplace_back(x, g / step);
  }
  cairo_stroke(cr);
  if (!labels.empty()) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, VSTGUI::fontFamilyList("Segoe UI").c_str());
    pango_font_description_set_weight(font, PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, 10 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, 20 * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
    setColour(cr, 0, 0, 0, 1);
    char text[16];
    for (const auto& [x, number] : labels) {
      std::snprintf(text, sizeof text, "%d", int(number));
      pango_layout_set_text(layout, text, -1);
      cairo_save(cr);
      cairo_rectangle(cr, double(x), kTop, 20, 20);
      cairo_clip(cr);
      cairo_move_to(cr, double(x), kTop);
      pango_cairo_show_layout(cr, layout);
      cairo_restore(cr);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
  }

  setColour(cr, 0, 0, 1, 0.5);
  // Adds one play position to the path and answers whether it is in view. The result is kept in
  // cursorVisible_, which positionWantsRedraw reads later.
  auto cursor = [&](double p) {
    const float c = xToPixel(p) - float(s);
    if (c < 0.0f || c >= float(w_)) return false;
    pixelLine(cr, c + kLeft, kTop, c + kLeft, h_ + kTop);
    return true;
  };
  if (severalPositions_) {
    cursorVisible_ = false;
    for (double p : positions_)
      if (cursor(p)) cursorVisible_ = true;
  } else {
    cursorVisible_ = cursor(position_);
  }
  cairo_stroke(cr);

  setColour(cr, 0, 0, 0, 0.25);
  pixelLine(cr, kLeft, kTop, w_ + kLeft, kTop);
  pixelLine(cr, kLeft, h_ / 2 + kTop, w_ + kLeft, h_ / 2 + kTop);
  cairo_stroke(cr);
  setColour(cr, 0, 0, 0, 0.15);
  pixelLine(cr, kLeft, h_ + kTop, w_ + kLeft, h_ + kTop);
  cairo_stroke(cr);
}

// Draws the piece of curve that enters from the left, between the last point scrolled out of view
// and the first one after it. If either is absent there is nothing to draw.
void TLLayerGraph::drawLeadIn(cairo_t* cr) {
  auto first = columns_.lower_bound(float(scrollOffset_));
  if (first == columns_.end() || first == columns_.begin()) return;
  auto before = std::prev(first);
  auto e1 = entries_.find(first->second);
  auto e0 = entries_.find(before->second);
  if (e1 == entries_.end() || e0 == entries_.end()) return;
  const double c1 = e1->second.column, r1 = e1->second.row;
  const double c0 = e0->second.column, r0 = e0->second.row;
  const double s = scrollOffset_;
  // The row where that segment crosses the left edge. From column 80, row 60 to column 180, row 20
  // at offset 100: 20 + 40 * 80 / 100 = 52.
  const double r = c1 != c0 ? r1 + (r0 - r1) * (c1 - s) / (c1 - c0) : r1;
  cairo_set_line_width(cr, 1.0);
  setColour(cr, 1, 0, 0, 1);
  cairo_move_to(cr, 6, r + kTop);
  cairo_line_to(cr, c1 - s + kLeft, r1 + kTop);
  cairo_stroke(cr);
}

cairo_surface_t* TLLayerGraph::pointPicture(bool selected) {
  // A reference to the slot, so the picture made below is kept for later draws; the destructor
  // frees it.
  cairo_surface_t*& picture = pointPictures_[selected ? 1 : 0];
  if (picture != nullptr) return picture;
  const int size = 2 * kPointPictureHalf;
  picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(picture);
  if (selected)
    setColour(cr, 0, 0, 1, 1);
  else
    setColour(cr, 1, 0, 0, 1);
  cairo_arc(cr, kPointPictureHalf, kPointPictureHalf, kPointRadius, 0, 2 * M_PI);
  cairo_fill(cr);
  cairo_destroy(cr);
  return picture;
}

void TLLayerGraph::drawPoints(cairo_t* cr) {
  // Cleared before the early return, so drawCurve does not join centres from an earlier draw.
  centres_.clear();
  pointCount_ = 0;
  const float s = float(scrollOffset_);
  auto first = columns_.lower_bound(s);
  // With no point in view the curve may still cross it; drawLeadIn has drawn that line.
  if (first == columns_.end() || first->first > s + float(w_)) return;
  // Points right of the view would only be clipped: the first of them still ends the curve.
  const float right = float(w_ + 2 * kLeft) + float(kPointRadius);
  cairo_surface_t* plain = pointPicture(false);
  cairo_surface_t* selected = pointPicture(true);
  for (auto it = first; it != columns_.end(); ++it) {
    auto e = entries_.find(it->second);
    if (e == entries_.end()) continue;
    const float cx = e->second.column - s + float(kLeft);
    const float cy = e->second.row + float(kTop);
    centres_.emplace_back(cx, cy);
    const double left = double(cx) - kPointPictureHalf, top = double(cy) - kPointPictureHalf;
    cairo_set_source_surface(cr, selection_.count(it->first) != 0 ? selected : plain, left, top);
    cairo_rectangle(cr, left, top, 2 * kPointPictureHalf, 2 * kPointPictureHalf);
    cairo_fill(cr);
    // Tested after the centre is stored, so the curve runs on to the first point beyond the right
    // edge.
    if (cx > right) break;
  }
  pointCount_ = int(centres_.size());
}

void TLLayerGraph::drawCurve(cairo_t* cr) {
  if (centres_.size() < 2) return;
  cairo_set_line_width(cr, 1.5);
  setColour(cr, 1, 0, 0, 0.5);
  cairo_move_to(cr, centres_[0].first, centres_[0].second);
  for (size_t i = 1; i < centres_.size(); ++i)
    cairo_line_to(cr, centres_[i].first, centres_[i].second);
  cairo_stroke(cr);
}

}  // namespace korvane
