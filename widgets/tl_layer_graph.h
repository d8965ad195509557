#pragma once
// The curve layer: shows and edits the breakpoint curve of a drawn envelope. The points live in
// the envelope; the layer reaches them through its parent, which is also their store (CurveDB),
// and keeps its own copy with pixel positions for drawing and hit testing. It draws a grid (one
// line and number per x unit), the envelope's play positions, the points and the curve joining
// them, and turns input into point edits written through to the store: a click adds or selects
// points, a drag moves one point (in slide mode with every later point), a double click types a
// point's values, Backspace or Delete removes the selected points, '+' and '-' and the wheel
// change the horizontal scale.
//
// A point (x, y): x on the envelope's axis (0 or more), y the level 0 .. 1. In the graph area
// (5 pixels from the view's left, 12 from its top, w x h pixels): column = int(scale x x),
// row = int((h - 1) - (h - 1) y). GUI thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <wx/cmdproc.h>

#include "modules/envelopes/curve_db.h"

typedef struct _cairo_surface cairo_surface_t;
#include "widgets/timeline_layer.h"

namespace korvane {

// The curve layer's parent: a view that is also the point store.
class TLLayerGraphParent : public TLLayerParent, public CurveDB {
 public:
  // The values of the point being edited, for the frame's status line.
  virtual void showPosition(double x, double y) = 0;
};

class TLLayerGraph : public TLLayer {
 public:
  static constexpr int kLeft = 5;   // graph area from the view's left edge
  static constexpr int kTop = 12;   // and from its top
  static constexpr int kNone = 0;   // no point id
  static constexpr uint32_t kInitialScale = 128;
  static constexpr uint32_t kLargestScale = 16384;

  struct Entry {
    int64_t id = 0;
    double x = 0;
    double y = 0;
    float column = 0;
    float row = 0;
  };
  using Centre = std::pair<float, float>;

  explicit TLLayerGraph(TLLayerGraphParent* parent);
  ~TLLayerGraph() override;

  // ---- TLLayer ----
  void draw(wxDC* dc, const wxRect& rect, int scrollOffset, int reserved) override;
  void keyDown(int keyCode) override;
  void keyUp(int) override {}
  void mouseDown(int x, int y) override;
  // Opens "Reposition Point" for the point under (x, y); OK applies the typed values.
  void doubleClick(int x, int y) override;
  void mouseUp(int x, int y) override;
  void mouseMovedTo(int x, int y) override;
  void wheelUp(int, int) override { halveScale(); }
  void wheelDown(int, int) override { doubleScale(); }
  void getContentWidth(int& width, int& height) override;
  void getFocusPixel(int&, int&) override {}
  void setSize(int width, int height) override { surface_.resize(width, height); }
  // Polls the play positions (the view calls it at most every 50 ms).
  void idle(double elapsedMs) override;

  // ---- points ----
  // The point whose column is exactly that one: its column and row.
  bool pointAtColumn(float column, Centre& pixel);
  // Removes the point from the layer and the store.
  void erasePoint(float column, int64_t id, double x);
  void deletePointAtColumn(float column);
  void deletePointById(int64_t id);
  void deletePointAtX(double x);
  // Into the layer only.
  void addPoint(double x, double y);
  // Where the user clicked (graph pixels), into the layer and the store.
  void addPointAtPixel(int gx, int gy);
  void loadPoints();
  // Forgets the selection and every point, reads the store's points again.
  void reloadPoints();
  // A new level for the point at exactly x, in the layer only (no redraw); logged when absent.
  void movePointAutomated(double x, double y);
  // The values typed for a point ("Reposition Point"), each read by its leading number (0 when
  // none). A new x that another point holds is refused, as a drag into an occupied column is:
  // the store would drop the edited point and refuse it at the new x. True when applied.
  bool applyTypedValues(int64_t id, const std::string& xText, const std::string& yText);
  // Removes the selected points from the layer and the store; no undo entry.
  void deleteSelection();
  void halveScale();
  void doubleScale();

  // ---- hit tests (graph pixels) ----
  int64_t pointAt(int gx, int gy) const;
  int64_t otherPointAt(int64_t id, int gx, int gy) const;
  int64_t pointNearColumn(int gx) const;
  int64_t otherPointAtColumn(int64_t id, int gx) const;

  // ---- coordinates ----
  float xToPixel(double x) const { return float(int64_t(double(scale_) * x)); }
  float yToPixel(double y) const;
  double pixelToX(float column) const { return double(column) / double(scale_); }
  double pixelToY(float row) const;

  // ---- state, for the view and tests ----
  const std::map<double, Entry>& entries() const { return entries_; }
  const std::set<float>& selection() const { return selection_; }
  std::set<float>& selection() { return selection_; }
  uint32_t scale() const { return scale_; }
  int graphHeight() const { return h_; }
  int graphWidth() const { return w_; }
  int scrollOffset() const { return scrollOffset_; }
  bool isDragging() const { return dragging_; }
  int64_t draggedPoint() const { return draggedId_; }
  int pointCount() const { return pointCount_; }
  const std::vector<double>& playPositions() const { return positions_; }
  double playPosition() const { return position_; }
  bool drawsSeveralPositions() const { return severalPositions_; }
  // The id of the point at x (kNone when none).
  int64_t idAt(double x) const;
  // The picture of the last draw (null before the first).
  const VSTGUI::RenderTarget* renderTarget() const { return surface_.target(); }

 private:
  void updatePixels();
  // The largest occupied column (0 without points), stored as the last column.
  float lastColumn();
  // Content width := last column + 10 x scale; the view is told when it changed.
  void updateContentWidth(float last);
  void setPointValue(int64_t id, double x, double y);
  void movePointTo(int64_t id, int gx, int gy);
  void slidePointTo(int64_t id, int gx, int gy);
  Entry shiftPoint(int64_t id, int d);
  // Removes a column's record when it holds x (another point may share the column).
  void forgetColumn(float column, double x);
  void drawGraph(cairo_t* cr);
  void drawGrid(cairo_t* cr);
  void drawLeadIn(cairo_t* cr);
  void drawPoints(cairo_t* cr);
  // The picture of one point (red, or blue when selected), made at the first draw: painting it
  // at each centre costs far less than filling a circle per point.
  cairo_surface_t* pointPicture(bool selected);
  void drawCurve(cairo_t* cr);
  // Whether a play position's column is in view, or a cursor was shown.
  bool positionWantsRedraw(double position) const;

  TLLayerGraphParent* graph_ = nullptr;
  int h_ = 555;
  int w_ = -1;
  std::map<double, Entry> entries_;
  std::map<int64_t, double> ids_;
  std::map<float, double> columns_;
  std::set<float> selection_;
  int64_t idCounter_ = 0;
  int lastMouseX_ = 0;
  int lastMouseY_ = 0;
  bool dragging_ = false;
  int64_t draggedId_ = kNone;
  bool pixelUpdate_ = false;
  bool reloaded_ = false;
  std::vector<Centre> centres_;
  int pointCount_ = 0;
  int gridStep_ = 1;
  double position_ = 0;
  std::vector<double> positions_;
  std::vector<double> newPositions_;
  bool severalPositions_ = false;
  bool cursorVisible_ = false;
  TLLayerSurface surface_;
  cairo_surface_t* pointPictures_[2] = {nullptr, nullptr};
  int32_t contentWidth_ = 0;
  double contentWidthValue_ = 0;
  uint32_t scale_ = kInitialScale;
  int scrollOffset_ = 0;
  float lastColumn_ = 0;
  bool slideMode_ = false;
};

// The commands the curve layer edits through: built as not undoable, with an empty name, and
// never handed to a command processor.
class GraphCommandBase : public wxCommand {
 public:
  explicit GraphCommandBase(TLLayerGraph* layer) : wxCommand(false, wxEmptyString), layer_(layer) {}
  bool Do() override { return true; }
  bool Undo() override { return true; }

 protected:
  TLLayerGraph* layer_;
};

// Deletes the layer's selected points from the layer and the store.
class DeletePointsCommand : public GraphCommandBase {
 public:
  using GraphCommandBase::GraphCommandBase;
  bool Do() override { return DeletePoints(); }
  // Each selected column in ascending order: its point goes, or "DeletePoints - can't find
  // point" is logged; then the selection is cleared.
  bool DeletePoints();
};

}  // namespace korvane
