/*
 * Two scrolled canvases plot a module's table one pixel per point and let the mouse redraw it. In
 * both, a mouse event is turned into unscrolled coordinates, the left margin is taken off to get a
 * point index, and a drag step writes that point plus the points skipped since the previous step
 * to the module's parameters. Each canvas keeps its own copy of the curve for painting, so a write
 * has to update both copy and parameter. The free functions at the top do the arithmetic for
 * scale, gaps, ramps and clipboard without touching a window.
 */
#include "editors/table_canvas.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editors/graph_settings_dialog.h"
#include "model/parameter.h"
#include "modules/control/lookup_table.h"
#include "modules/utility/fir_table.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "widgets/contained_gui.h"
#include "widgets/window_geometry.h"

namespace korvane {

// ---- arithmetic -----------------------------------------------------------------------------

std::vector<int32_t> tableScaleTicks(int32_t size) {
  // One tick per full 64 points, spread evenly so that the last one falls on size itself. A size
  // of 200 gives count 3 and ticks 66, 133 and 200; a size under 64 gives none.
  std::vector<int32_t> ticks;
  const int32_t count = size / 64;
  for (int32_t i = 1; i <= count; ++i) ticks.push_back(i * size / count);
  return ticks;
}

std::vector<TableFill> tableGapFill(int lastX, int lastY, int x, int y, int margin, int lo,
                                    int hi) {
  // lastX and x are canvas positions that include the margin, while the filled indices do not. The
  // two end points are left out, since the caller writes the new one and the last one is already
  // written. A negative lastX means a stroke has just begun, so there is nothing to join.
  std::vector<TableFill> fills;
  if (lastX < 0) return fills;
  const int d = lastX - x;
  if (d < -1) {
    // The slope is a whole number of pixels per point, counted from the left end of the gap. From
    // (100, 50) to (104, 61) with margin 40, s is 11 / 4 = 2, and indices 61, 62 and 63 get 52, 54
    // and 56.
    const int s = (y - lastY) / -d;
    for (int j = lastX - margin + 1; j <= x - margin - 1; ++j)
      fills.push_back({j, std::clamp(lastY + (j + margin - lastX) * s, lo, hi)});
  } else if (d > 1) {
    // Moving left, the new point is the left end, so the line is counted from y at x instead of
    // from the previous point.
    const int s = (lastY - y) / d;
    for (int j = x - margin + 1; j <= lastX - margin - 1; ++j)
      fills.push_back({j, std::clamp(y + (j + margin - x) * s, lo, hi)});
  }
  return fills;
}

std::vector<TableRampPoint> tableRamp(int32_t start, double startValue, int32_t end,
                                      double endValue, int function, int32_t size) {
  const int32_t lo = std::min(start, end), hi = std::max(start, end), n = hi - lo;
  const double f = startValue, b = endValue;
  // Both ends go in first and the inner points follow, so the result is not sorted by index. With
  // start equal to end, both entries carry the same index, and a caller that applies them in order
  // ends with endValue.
  std::vector<TableRampPoint> ramp{{lo, f}, {hi, b}};
  const float scale = float(size);
  for (int32_t k = 1; k < n; ++k) {
    const double t = double(k) / double(n);
    double v;
    if (function == 1) {
      if (b == f) continue;
      // The exponential curve works in units of 1 / size: the step grows from about one unit to
      // the full distance. From 0 to 1 with size 512, the halfway point is 512^0.5 / 512, about
      // 0.044.
      const float span = float(std::fabs(b - f)) * scale;
      const double step = double(std::pow(span, float(k) / float(n)) / scale);
      v = b > f ? f + step : f - step;
    } else if (function == 2) {
      if (b == f) continue;
      // The logarithmic curve does most of its climb early: a tenth of the way along, log10(100) /
      // 3 already gives two thirds of the distance.
      const double step = std::log10(t * 1000.0) / 3.0 * std::fabs(b - f);
      v = b > f ? f + step : f - step;
    } else {
      v = f + double(k) * (b - f) / double(n);
    }
    ramp.push_back({lo + k, std::clamp(v, -1.0, 1.0)});
  }
  return ramp;
}

std::string tableClipboardText(const std::vector<double>& values) {
  std::string text, value;
  text.reserve(values.size() * 10);
  for (double v : values) {
    // Every value is followed by a semicolon, the last one too.
    formatDouble(value, v, false);
    text += value;
    text += ';';
  }
  return text;
}

std::vector<std::optional<double>> parseTableClipboard(const std::string& text, int32_t size) {
  std::vector<std::optional<double>> values;
  if (text.empty()) return values;
  std::vector<std::string> parts;
  splitString(text, ";", parts);
  // Surplus parts are dropped, and a negative size counts as 0 so that it cannot turn into a huge
  // unsigned limit.
  const size_t n = std::min(parts.size(), size_t(std::max(size, int32_t(0))));
  for (size_t i = 0; i < n; ++i) {
    double v = 0.0;
    // A part that is not a number still takes its place as an empty optional, so the values after
    // it keep their index in the table.
    if (KStringToDouble(parts[i], v))
      values.emplace_back(v);
    else
      values.emplace_back(std::nullopt);
  }
  return values;
}

// ---- TableCanvasBase ------------------------------------------------------------------------

TableCanvasBase::TableCanvasBase(wxWindow* parent, Zimble* module, const wxSize& size,
                                 int32_t count)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, size, 0, "panel"),
      module(module),
      editor(dynamic_cast<ContainedGUI*>(parent)),
      count(count),
      plotHeight(size.GetHeight()) {
  applySkinWindowBackground(this);
  // The scroll unit is 10 pixels and the extra 50 leave room for the margin: 512 points give 56
  // units, or 560 pixels. There is no vertical scrolling.
  SetScrollbars(10, 0, (count + 50) / 10, 0);
  SetBackgroundStyle(wxBG_STYLE_ERASE);
  // wxWidgets expects a window that captures the mouse to handle losing it. The stroke ends here
  // as on a button release, so the next one is not joined to it.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { lastX = lastY = -1; });
}

TableCanvasBase::~TableCanvasBase() {
  // A window must not be destroyed while it still holds the mouse capture.
  if (HasCapture()) ReleaseMouse();
}

wxPoint TableCanvasBase::unscrolledPosition(const wxMouseEvent& event) const {
  return CalcUnscrolledPosition(event.GetPosition());
}

void TableCanvasBase::showStatus(const std::string& text) {
  if (ownerFrame != nullptr) ownerFrame->setStatusText(text);
}

void TableCanvasBase::showPointText(int32_t i) {
  Parameter* p = module->getParameter(i);
  if (p == nullptr) return;
  std::string value;
  module->formatValue(p, value);
  char text[160];
  std::snprintf(text, sizeof text, "%s %d: %s", "Point", int(i), value.c_str());
  showStatus(text);
}

void TableCanvasBase::notifyEdited(Parameter* parameter) {
  // The edit is reported through the editor panel when the parent is one; with any other parent
  // the cast in the constructor gave null, and the module sends the update itself.
  if (editor != nullptr)
    editor->notifyParameterEdited(module, parameter);
  else
    module->fireParameterUpdate(parameter, true);
}

void TableCanvasBase::writeDouble(int32_t i, double value) {
  Parameter* p = module->getParameter(i);
  if (p == nullptr) return;
  module->setParameterDouble(p, value);
  notifyEdited(p);
}

void TableCanvasBase::writeFloat(int32_t i, float value) {
  Parameter* p = module->getParameter(i);
  if (p == nullptr) return;
  module->setParameterFloat(p, value);
  notifyEdited(p);
}

// Returns true when the event was a left press or release and is used up. A press only takes the
// capture; the first point is written by the drag event that follows.
bool TableCanvasBase::captureByButtons(const wxMouseEvent& event) {
  if (event.LeftDown()) {
    if (!HasCapture()) CaptureMouse();
    return true;
  }
  if (event.LeftUp()) {
    if (HasCapture()) ReleaseMouse();
    // With lastX at -1, tableGapFill returns nothing for the first step of the next stroke.
    lastX = lastY = -1;
    return true;
  }
  return false;
}

wxColour TableCanvasBase::inkColour() const { return readableTextColour(GetBackgroundColour()); }

namespace {

// Pen, cleared background and the small stock font of both paints.
void prepareTableDC(wxDC& dc, const wxColour& ink, const wxColour& background) {
  dc.SetPen(wxPen(ink));
  dc.SetBackground(wxBrush(background));
  dc.Clear();
  dc.SetFont(*wxSMALL_FONT);
  dc.SetTextForeground(ink);
}

// The points first .. last - 1 in view (one beyond each side) of a canvas whose point i lies at
// x = margin + i.
std::pair<int32_t, int32_t> tableVisibleRange(const wxScrolledWindow& canvas, int margin, int32_t count) {
  const int left = canvas.CalcUnscrolledPosition(wxPoint(0, 0)).x;
  const int right = left + canvas.GetClientSize().GetWidth();
  const int32_t first = std::clamp<int32_t>(left - margin - 1, 0, std::max(count - 1, 0));
  // std::clamp needs its lower bound not above the upper one, which holds only for a count of at
  // least 1; both drawCurve methods return before this call when the table is empty.
  const int32_t last = std::clamp<int32_t>(right - margin + 2, first + 1, count);
  return {first, last};
}

}  // namespace

// ---- BaseGraphCanvas ------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(BaseGraphCanvas, wxScrolledWindow)
  EVT_PAINT(BaseGraphCanvas::OnPaint)
  EVT_MOUSE_EVENTS(BaseGraphCanvas::OnMouse)
wxEND_EVENT_TABLE()

BaseGraphCanvas::BaseGraphCanvas(wxWindow* parent, LookupTable* module)
    : TableCanvasBase(parent, module, wxSize(572, 320), module->getTableSize()), table(module) {
  // This is the 320 pixel window height less the 80 that paintInto keeps for borders and scale. It
  // must be set before loadPositions, which turns values into pixels with it.
  plotHeight = 240;
  positions.assign(size_t(count), 0.0f);
  points.resize(size_t(count));
  loadPositions();
  SetDropTarget(new MediaPoolDropTargetLookupTable(module));
}

void BaseGraphCanvas::loadPositions() {
  for (int32_t i = 0; i < count; ++i) {
    if (Parameter* p = module->getParameter(i))
      positions[size_t(i)] = tablePosition(p->getNormalized(), plotHeight);
  }
}

void BaseGraphCanvas::setPoint(int32_t index, double normalized) {
  if (index < 0 || index >= count) return;
  positions[size_t(index)] = tablePosition(normalized, plotHeight);
}

void BaseGraphCanvas::OnPaint(wxPaintEvent& event) {
  {
    wxPaintDC dc(this);
    // Shifts the origin by the scroll offset, so paintInto can draw in the same unscrolled
    // coordinates the mouse code uses.
    DoPrepareDC(dc);
    paintInto(dc);
  }
  event.Skip();
}

void BaseGraphCanvas::paintInto(wxDC& dc) {
  prepareTableDC(dc, inkColour(), GetBackgroundColour());
  const int height = dc.GetSize().GetHeight();
  // positions holds pixel rows, not values, so a new height makes all of them stale and they are
  // read again from the parameters. Of the 80 pixels taken off, 20 lie above the plot and 60 below
  // it.
  if (height != lastHeight) {
    lastHeight = height;
    plotHeight = std::max(height - 80, 1);
    loadPositions();
  }
  const int h = plotHeight;
  const int ch = dc.GetCharHeight();
  const int cw = dc.GetCharWidth();
  // The margin follows the font width and is stored because OnMouse subtracts the same value to
  // find the point under the mouse.
  leftMargin = 7 * cw;
  const int m = leftMargin;

  const double step = (1.0 - -1.0) / 4.0;
  // Rows for -1 up to 1 from bottom to top; with h = 240 they are 260, 200, 140, 80 and 20.
  const double levels[] = {h + 20.0, 0.75 * h + 20.0, 0.5 * h + 20.0, 0.25 * h + 20.0, 20.0};
  for (int k = 0; k < 5; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f -", k == 4 ? 1.0 : -1.0 + k * step);
    dc.DrawText(text, 0, int(levels[k] - 0.5 * ch));
  }

  const int yTick = h + 50 - 2 * ch, yLabel = h + 50 - ch;
  dc.DrawText("|", int(m - 0.1 * cw), yTick);
  dc.DrawText("0", int(m - 0.25 * cw), yLabel);
  for (int32_t p : tableScaleTicks(count)) {
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%d", int(p));
    dc.DrawText("|", int(p + m - 0.1 * cw), yTick);
    dc.DrawText(text, int(p + m - length * cw * 0.5), yLabel);
  }
  dc.DrawLine(m, int(0.5 * h + 20), m + count, int(0.5 * h + 20));
  drawCurve(dc);
}

void BaseGraphCanvas::drawCurve(wxDC& dc) {
  if (count <= 0) return;
  const int m = leftMargin;
  dc.DrawPoint(m, int(positions[0]));
  if (count == 1) return;
  const auto [first, last] = tableVisibleRange(*this, m, count);
  int n = 0;
  // points is a scratch buffer sized once for the whole table; the visible range never exceeds
  // count, so it needs no resizing here.
  for (int32_t i = first; i < last; ++i)
    points[size_t(n++)] = wxPoint(m + i, int(positions[size_t(i)]));
  if (n > 1) dc.DrawLines(n, points.data());
}

void BaseGraphCanvas::OnMouse(wxMouseEvent& event) {
  const wxPoint at = unscrolledPosition(event);
  const int x = at.x, y = at.y;
  const int32_t i = x - leftMargin;
  // The double click is tested before the buttons so that it opens the ramp dialog without
  // starting a stroke.
  if (event.LeftDClick()) {
    GraphGUIParamsDialog dialog(this, count);
    if (dialog.ShowModal() == wxID_OK) {
      applyRamp(dialog.getStartPoint(), dialog.getStartValue(), dialog.getEndPoint(),
                dialog.getEndValue(), dialog.getFunction());
      Refresh();
    }
    return;
  }
  if (captureByButtons(event)) return;
  if (event.Moving()) {
    if (i >= 0 && i < count && y >= 20 && y <= plotHeight + 20) showPointText(i);
    return;
  }
  // The capture shows that the drag began on this canvas. Steps left or right of the table are
  // skipped without changing lastX, so a stroke that comes back in is joined to its last point
  // inside.
  if (event.Dragging() && HasCapture() && i >= 0 && i < count) drawingMove(x, y);
}

// The caller must have checked that x lies on a point, since positions is indexed directly; y may
// be anywhere and is clamped to the plot.
void BaseGraphCanvas::drawingMove(int x, int y) {
  const int h = plotHeight;
  const int32_t i = x - leftMargin;
  const int b = std::clamp(y, 20, h + 20);
  const double v = tableValueAt(b, h);
  char text[96];
  std::snprintf(text, sizeof text, "%s %d : %f", "Point", int(i), v);
  showStatus(text);
  positions[size_t(i)] = float(b);
  for (const TableFill& fill : tableGapFill(lastX, lastY, x, b, leftMargin, 20, h + 20)) {
    if (fill.index < 0 || fill.index >= count) continue;
    positions[size_t(fill.index)] = float(fill.position);
    writeFloat(fill.index, float(tableValueAt(fill.position, h)));
  }
  writeFloat(i, float(v));
  // Stored only after the gap is filled, because tableGapFill needs the previous position. The
  // clamped row is kept so that the next gap starts from the point as drawn.
  lastX = x;
  lastY = b;
  Refresh();
}

void BaseGraphCanvas::applyRamp(int32_t start, double startValue, int32_t end, double endValue,
                                int function) {
  for (const TableRampPoint& point : tableRamp(start, startValue, end, endValue, function, count)) {
    Parameter* p = module->getParameter(point.index);
    if (p == nullptr || point.index >= count) continue;
    writeDouble(point.index, point.value);
    // The position is taken from the parameter after the write, so the curve shows what the
    // parameter now holds. Repainting is left to the caller.
    setPoint(point.index, p->getNormalized());
  }
}

// ---- BaseGraphCanvas2 -----------------------------------------------------------------------

namespace {
constexpr int kTapMargin = 40;
}  // namespace

wxBEGIN_EVENT_TABLE(BaseGraphCanvas2, wxScrolledWindow)
  EVT_PAINT(BaseGraphCanvas2::OnPaint)
  EVT_MOUSE_EVENTS(BaseGraphCanvas2::OnMouse)
wxEND_EVENT_TABLE()

BaseGraphCanvas2::BaseGraphCanvas2(wxWindow* parent, FIRTable* module, int32_t taps)
    : TableCanvasBase(parent, module, wxSize(580, 400), taps) {
  leftMargin = kTapMargin;
  values.assign(size_t(count), 0.0);
  points.resize(size_t(count));
  // This canvas keeps normalized values instead of pixel rows, so a change of height needs no
  // reload.
  for (int32_t i = 0; i < count; ++i)
    if (Parameter* p = module->getParameter(i)) values[size_t(i)] = p->getNormalized();
  SetDropTarget(new MediaPoolDropTargetFIRTable(module));
}

void BaseGraphCanvas2::setPoint(int32_t index, double normalized) {
  if (index >= 0 && index < count) values[size_t(index)] = normalized;
}

void BaseGraphCanvas2::OnPaint(wxPaintEvent& event) {
  {
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    paintInto(dc);
  }
  event.Skip();
}

void BaseGraphCanvas2::paintInto(wxDC& dc) {
  prepareTableDC(dc, inkColour(), GetBackgroundColour());
  plotHeight = std::max(dc.GetSize().GetHeight(), 1);
  const int h = plotHeight;
  const int ch = dc.GetCharHeight();
  dc.DrawText("-1.0 _", 0, h - ch);
  dc.DrawText("-0.5 -", 0, int(0.75 * h - 0.5 * ch));
  dc.DrawText("0.0 -", 0, int(0.5 * h - 0.5 * ch));
  dc.DrawText("0.5 -", 0, int(0.25 * h - 0.5 * ch));
  dc.DrawText("1.0", 0, 0);
  drawCurve(dc);
}

void BaseGraphCanvas2::drawCurve(wxDC& dc) {
  if (count <= 0) return;
  const int h = plotHeight;
  // Normalized 0 is the bottom edge and 1 the top. With h = 400, 0.75 lands on row 100, level with
  // the "0.5" label, because the labels run from -1 to 1.
  auto yOf = [h](double n) { return h - int(std::trunc(h * n)); };
  dc.DrawPoint(kTapMargin, yOf(values[0]));
  if (count == 1) return;
  const auto [first, last] = tableVisibleRange(*this, kTapMargin, count);
  int n = 0;
  for (int32_t i = first; i < last; ++i)
    points[size_t(n++)] = wxPoint(kTapMargin + i, yOf(values[size_t(i)]));
  if (n > 1) dc.DrawLines(n, points.data());
}

void BaseGraphCanvas2::OnMouse(wxMouseEvent& event) {
  const wxPoint at = unscrolledPosition(event);
  const int32_t i = at.x - kTapMargin;
  if (captureByButtons(event)) return;
  if (event.Moving()) {
    if (i >= 0 && i < count) showPointText(i);
    return;
  }
  if (event.Dragging() && HasCapture() && i >= 0 && i < count) drawingMove(at.x, at.y);
}

void BaseGraphCanvas2::writeTap(int32_t i, double normalized) {
  values[size_t(i)] = normalized;
  Parameter* p = module->getParameter(i);
  double value = 0.0;
  // The drawn height is a normalized value and has to be converted to the parameter's own range
  // before the module can store it.
  if (p == nullptr || !p->fromNormalized(normalized, value)) return;
  module->setParameterDouble(p, value);
  notifyEdited(p);
}

void BaseGraphCanvas2::drawingMove(int x, int y) {
  const int h = plotHeight;
  const int32_t i = x - kTapMargin;
  const int yc = std::clamp(y, 0, h);
  // Inverse of the mapping in drawCurve: row 100 of 400 gives 0.75. paintInto keeps plotHeight at
  // 1 or more, so the division is defined.
  const double n = double(h - yc) / h;
  char text[96];
  std::snprintf(text, sizeof text, "%s %d : %f", "Point", int(i), n);
  showStatus(text);
  writeTap(i, n);
  for (const TableFill& fill : tableGapFill(lastX, lastY, x, yc, kTapMargin, 0, h)) {
    if (fill.index < 0 || fill.index >= count) continue;
    writeTap(fill.index, double(h - fill.position) / h);
  }
  lastX = x;
  lastY = y;
  Refresh();
}

}  // namespace korvane
