#pragma once
// The canvas of the drawn-curve spectral modules' panels: a value axis on the left (decibels for
// modules whose top is 1, linear otherwise), a logarithmic frequency axis below, and one or more
// curves stored per bin as a y in a fixed 240-pixel reference height. GraphCanvas (one curve,
// drawn with the mouse), DisplayGraphCanvas (the analyser's curves, dragged out as spectrum text
// while frozen) and EditorGraphCanvas (the gain drawn, the measured input and their result).
//
// Spectrum text: every bin's value as formatDouble writes it with a point, each followed by ";".
// GraphDropTarget writes a dropped spectrum text into the module's first curve.
//
// GUI thread only; the module's curves are read and written through its relaxed-atomic points.

#include <wx/dnd.h>
#include <wx/pen.h>
#include <wx/scrolwin.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

class EditorFrameServices;
class SpectralUsingGraph;

// ---- the canvas arithmetic ------------------------------------------------------------------

// The bin shown at axis position p (0 .. bins - 1) for a sample rate's nyquist frequency: a
// logarithmic axis of bins / 64 segments; 64 bins or fewer map positions to bins one to one.
// Always within 0 .. bins - 1.
int32_t spectralPositionToBin(int32_t p, int32_t bins, double nyquist);
// The frequencies of the axis ticks 1 .. bins / 64 (tick 0 is "0"): empty for 64 bins or
// fewer than 128, the nyquist frequency alone for one segment.
std::vector<double> spectralAxisFrequencies(int32_t bins, double nyquist);
// The stock pen of a curve colour: 0 white, 1 black, 2 grey, 3 and above red.
const wxPen& spectralCurvePen(int colour);
// "Inverse" of one decibel-scale value: mirrored about -100 / 2 dB, kept at or below 0 dB.
double inverseDecibelValue(double value);
// "Inverse" of one linear-scale value below top.
double inverseLinearValue(double value, double top);

// The values of a spectrum text, one per piece ending in ";" (text after the last ";" is
// ignored). A piece that is not wholly a number counts with its leading number (0 without one)
// and is counted in badPieces.
std::vector<double> parseSpectrumText(const std::string& text, size_t* badPieces = nullptr);
// The first count values of curve 0 of the module as spectrum text.
std::string spectrumTextOf(SpectralUsingGraph* module, int32_t count);
// Writes a spectrum text into the module's first curve and its bins' parameters; values beyond
// the first curve's bins are ignored with one error line, pieces that are not numbers logged
// and applied. False when the text holds no value.
bool applySpectrumText(SpectralUsingGraph* module, const std::string& text);

// ---- canvases -------------------------------------------------------------------------------

class BaseSpectralCanvas : public wxScrolledWindow {
 public:
  static constexpr int kPlotTop = 20;
  static constexpr int kReferenceHeight = 240;

  BaseSpectralCanvas(wxWindow* parent, SpectralUsingGraph* module);
  ~BaseSpectralCanvas() override;

  void setStatusTarget(EditorFrameServices* frame) { statusTarget = frame; }
  int32_t positionToBin(int32_t p) const;
  // 0 linear, 1 decibel.
  int getScaleMode() const { return scaleMode; }
  int32_t getBins() const { return bins; }
  int getLeftMargin() const { return leftMargin; }
  int getPlotWidth() const { return plotWidth; }
  int getPlotHeight() const { return plotHeight; }
  SpectralUsingGraph* getModule() const { return module; }
  // The unscrolled x of the drag's last point, -1 when no drag runs.
  int getLastDragX() const { return lastDragX; }

  // The stored reference y of a module value (normalised for a linear scale) at the current
  // plot height, and a reference y on the screen.
  float referenceOfValue(double value) const;
  int referenceToY(float reference) const;
  // The x of axis position p (unscrolled).
  int positionX(int32_t p) const { return leftMargin + int(double(plotWidth) / bins * p); }
  // The axis position under an unscrolled x: the one drawn at x or nearest left of it, so the
  // pointer edits the position drawn under it (the plain quotient falls one short at pixels
  // where positionX rounds the next position down onto x).
  int32_t xToPosition(int x) const {
    const int32_t p = int32_t(double(x - leftMargin) * bins / plotWidth);
    return positionX(p + 1) <= x ? p + 1 : p;
  }

  // One stored point from a module value (normalised on a linear scale); index as the
  // subclass addresses its curves, ignored outside them.
  virtual void setCurveValue(int32_t index, double value) = 0;
  // Every mouse event of the canvas (each subclass's event table sends them here).
  virtual void OnMouseEvent(wxMouseEvent& event) = 0;

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  // Draws the axes and the curves into dc (the paint handler; benchmarks too).
  void paintInto(wxDC& dc);
  // The colour of the axes and of the curves drawn with the canvas's own pen: black, or white
  // where the skin's background is too dark for black.
  wxColour inkColour() const;
  // The right end of the last frequency label as the paint handler draws it (unscrolled x).
  int lastLabelRight();

 protected:
  virtual void drawCurves(wxDC& dc) = 0;
  void fitScrollArea();
  // The curve points 0 .. count - 1 from the parameters of the same ids.
  void loadParameters(int32_t count);
  // The editable canvases: the panel takes dropped spectrum text, a lost capture ends a drag.
  void acceptEditing();
  // Draws one stored curve through the axis positions.
  void drawCurve(wxDC& dc, const float* curve);
  // The hover readout of an unscrolled point.
  void hoverReadout(int x, int y);
  void showStatus(const std::string& text);
  // The shared mouse editing of the editable canvases on curve (the stored references).
  void editingMouse(wxMouseEvent& event, float* curve, bool parameterRangeReadout);
  wxPoint unscrolledPosition(const wxMouseEvent& event) const;

  int leftMargin = 30;
  int scaleMode = 1;
  float topValue = 1.0f;
  int32_t bins = 1;
  int plotHeight = kReferenceHeight;
  int plotWidth = 1;
  int scrollUnits = 0;
  SpectralUsingGraph* module = nullptr;
  EditorFrameServices* statusTarget = nullptr;
  float inverseHeight = 0.0f;
  int lastDragX = -1, lastDragY = -1;
  float dragTop = 1.0f;
  double nyquist = 22050.0;
  // positionToBin of every axis position.
  std::vector<int32_t> binOfPosition;
  std::vector<wxPoint> points;
};

class GraphCanvas : public BaseSpectralCanvas {
 public:
  GraphCanvas(wxWindow* parent, SpectralUsingGraph* module);
  // One bin from a module value (normalised on a linear scale).
  void setCurveValue(int32_t bin, double value) override;
  const std::vector<float>& curve() const { return curve_; }
  void OnMouseEvent(wxMouseEvent& event) override;

 protected:
  void drawCurves(wxDC& dc) override;

 private:
  std::vector<float> curve_;
  wxDECLARE_EVENT_TABLE();
};

class DisplayGraphCanvas : public BaseSpectralCanvas {
 public:
  DisplayGraphCanvas(wxWindow* parent, SpectralUsingGraph* module);
  // Flat index curve x bins + bin.
  void setCurveValue(int32_t index, double value) override;
  void setCurvePen(int32_t curve, const wxPen& pen);
  int32_t curveCount() const { return count_; }
  const float* curve(int32_t c) const { return curves_.data() + size_t(c) * size_t(bins); }
  const wxPen& curvePen(int32_t c) const { return pens_[size_t(c)]; }
  // Whether a left press starts a drag of the spectrum text (the panel is frozen).
  void setDragOut(bool on) { dragOut_ = on; }
  // While the platform's drag of the spectrum text runs (inside the press that started it).
  bool isDraggingOut() const { return draggingOut_; }
  void OnMouseEvent(wxMouseEvent& event) override;

 protected:
  void drawCurves(wxDC& dc) override;

 private:
  int32_t count_ = 1;
  std::vector<float> curves_;
  std::vector<wxPen> pens_;
  bool dragOut_ = false;
  bool draggingOut_ = false;
  wxDECLARE_EVENT_TABLE();
};

class EditorGraphCanvas : public BaseSpectralCanvas {
 public:
  EditorGraphCanvas(wxWindow* parent, SpectralUsingGraph* module);
  // Flat index: 0 .. bins - 1 the gain, bins .. 2 bins - 1 the measured input; the result of
  // that bin follows.
  void setCurveValue(int32_t index, double value) override;
  const float* curve(int32_t c) const { return curves_.data() + size_t(c) * size_t(bins); }
  void OnMouseEvent(wxMouseEvent& event) override;

 protected:
  void drawCurves(wxDC& dc) override;

 private:
  void updateResult(int32_t bin);
  std::vector<float> curves_;
  wxDECLARE_EVENT_TABLE();
};

// Receives spectrum text into the module's first curve.
class GraphDropTarget : public wxDropTarget {
 public:
  explicit GraphDropTarget(SpectralUsingGraph* module);
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult suggested) override;
  bool OnDropText(wxCoord x, wxCoord y, const std::string& text);

 private:
  wxCustomDataObject* data_;
  SpectralUsingGraph* module_;
};

}  // namespace korvane
