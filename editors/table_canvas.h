#pragma once
// The drawn canvases of the two table editors and their arithmetic:
//
// - BaseGraphCanvas (Lookup Table): N points from -1 to 1 as a curve over a plot of height h =
//   window height - 80 starting 20 pixels down, left margin of 7 characters, the "%.2f -" value
//   labels and a point scale every N / 64 points. Drawn with the mouse (skipped points filled
//   on a line of whole-pixel slope); a double click opens "Graph Settings" and ramps a range.
// - BaseGraphCanvas2 (FIR Table): T taps drawn over the whole window height from x = 40, fixed
//   labels "-1.0 _" to "1.0", no scale; drawn with the mouse the same way.
//
// The parameters are the truth: the canvases keep screen positions (lookup) or normalized
// values (FIR) derived from them. GUI thread only.

#include <wx/scrolwin.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

class ContainedGUI;
class EditorFrameServices;
class FIRTable;
class LookupTable;
class Parameter;
class Zimble;

// ---- arithmetic -----------------------------------------------------------------------------

// The point numbers after the "0" of the lookup canvas's scale: size / 64 ticks, tick i at
// i x size / count. None below 64 points.
std::vector<int32_t> tableScaleTicks(int32_t size);

// The lookup canvas's screen position of a normalized value for plot height h, and the value
// (minimum -1, maximum 1) at a screen position.
inline float tablePosition(double normalized, int h) {
  return float((1.0 - normalized) * h + 20.0);
}
inline double tableValueAt(int position, int h) {
  return (1.0 - double(position - 20) / h) * 2.0 - 1.0;
}

// One point a stroke fills: its index and screen position.
struct TableFill {
  int32_t index;
  int position;
};
// The points strictly between the last drag position (lastX, lastY) and (x, y) of a stroke,
// on a line whose slope is truncated to whole pixels per point, each position clamped to
// lo .. hi; margin is the x of point 0. Empty unless the pointer moved more than one pixel
// sideways.
std::vector<TableFill> tableGapFill(int lastX, int lastY, int x, int y, int margin, int lo,
                                    int hi);

// One point a ramp sets, in the order written.
struct TableRampPoint {
  int32_t index;
  double value;
};
// The "Graph Settings" ramp over a table of size points: the lower index takes startValue, the
// higher endValue (both written, so equal indexes end with endValue), then the inner points by
// function (0 linear, 1 exponential, 2 log10), clamped to -1 .. 1. Exponential and log10 ramps
// between equal values write no inner point.
std::vector<TableRampPoint> tableRamp(int32_t start, double startValue, int32_t end,
                                      double endValue, int function, int32_t size);

// "To Clipboard": each value as formatDouble writes it (no forced point), followed by ";".
std::string tableClipboardText(const std::vector<double>& values);
// "From Clipboard": the first size parts of the text split at ";", each a value or nothing
// when it is not a number.
std::vector<std::optional<double>> parseTableClipboard(const std::string& text, int32_t size);

// ---- canvases -------------------------------------------------------------------------------

// What both canvases share: the module, the status line, the editor to tell of edits, the
// mouse capture and the last drag position.
class TableCanvasBase : public wxScrolledWindow {
 public:
  TableCanvasBase(wxWindow* parent, Zimble* module, const wxSize& size, int32_t count);
  ~TableCanvasBase() override;

  void setOwnerFrame(EditorFrameServices* frame) { ownerFrame = frame; }
  int32_t getCount() const { return count; }
  int getLeftMargin() const { return leftMargin; }
  int getPlotHeight() const { return plotHeight; }
  // The drag's last unscrolled point, -1 while no stroke runs.
  int getLastDragX() const { return lastX; }
  int getLastDragY() const { return lastY; }
  // The unscrolled canvas point of a mouse event.
  wxPoint unscrolledPosition(const wxMouseEvent& event) const;

 protected:
  void showStatus(const std::string& text);
  // "Point <i>: <display text>" of point i.
  void showPointText(int32_t i);
  // The point's new value through the module, then the editor's edit notice.
  void writeDouble(int32_t i, double value);
  void writeFloat(int32_t i, float value);
  void notifyEdited(Parameter* parameter);
  // Left down captures the mouse, left up releases it; answers whether the event was one.
  bool captureByButtons(const wxMouseEvent& event);
  // The canvas ink: black, or white where the skin's background is too dark for black.
  wxColour inkColour() const;

  Zimble* module;
  ContainedGUI* editor = nullptr;
  EditorFrameServices* ownerFrame = nullptr;
  int32_t count;
  int leftMargin = 0;
  int plotHeight;
  int lastX = -1, lastY = -1;
  std::vector<wxPoint> points;
};

class BaseGraphCanvas : public TableCanvasBase {
 public:
  BaseGraphCanvas(wxWindow* parent, LookupTable* module);

  // Point index's screen position from a normalized value at the current plot height.
  void setPoint(int32_t index, double normalized);
  float position(int32_t index) const { return positions[size_t(index)]; }
  // The dot and lines of the curve.
  void drawCurve(wxDC& dc);
  // Everything the paint draws, into dc (the paint handler; benchmarks too).
  void paintInto(wxDC& dc);
  // Sets the ramp of a confirmed "Graph Settings" run.
  void applyRamp(int32_t start, double startValue, int32_t end, double endValue, int function);

  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);

 private:
  void loadPositions();
  void drawingMove(int x, int y);

  LookupTable* table;
  int lastHeight = 260;
  std::vector<float> positions;
  wxDECLARE_EVENT_TABLE();
};

class BaseGraphCanvas2 : public TableCanvasBase {
 public:
  BaseGraphCanvas2(wxWindow* parent, FIRTable* module, int32_t taps);

  // Tap index's normalized value (ignored from the tap count on).
  void setPoint(int32_t index, double normalized);
  double value(int32_t index) const { return values[size_t(index)]; }
  void drawCurve(wxDC& dc);
  void paintInto(wxDC& dc);

  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);

 private:
  void drawingMove(int x, int y);
  void writeTap(int32_t i, double normalized);

  std::vector<double> values;
  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
