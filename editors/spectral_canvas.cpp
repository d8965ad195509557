/*
 * Draws and edits curves of values per frequency bin on a scrolling plot. Values become heights on
 * a fixed reference scale, kept in the curve arrays, so a resize changes only their conversion to
 * pixels. Painting walks the horizontal positions, finds each one's bin in a table and joins the
 * points. Dragging runs the other way, from pixels to the module's bin values and the stored
 * curve. The base class holds this machinery; the derived canvases differ in how many curves they
 * keep and whether a drag edits them. Spectra also travel as text by drag and drop.
 */
#include "editors/spectral_canvas.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/dsp_info.h"
#include "model/parameter.h"
#include "modules/spectral/spectral_using_graph.h"
#include "runtime/log.h"
#include "runtime/text.h"
#include "widgets/contained_gui.h"
#include "widgets/window_geometry.h"

namespace korvane {

// ---- arithmetic -----------------------------------------------------------------------------

int32_t spectralPositionToBin(int32_t p, int32_t bins, double nyquist) {
  if (bins <= 1 || p < 2) return 0;
  int64_t bin = p;
  // Above 64 bins the axis is logarithmic: every 64 positions multiply the frequency by the same
  // factor, from bin 2 at position 64 to the last bin at the right end. With 128 bins c is 6, so
  // position 64 gives bin 2 and position 96 gives 2 x 2^3 = bin 16.
  if (bins > 64) {
    const double n = bins;
    const double df = nyquist / n;
    const double l0 = std::log2(df) + 1.0;
    const double s = n / 64.0;
    const double c = (std::log2(nyquist) - l0) / (s - 1.0);
    const double t = double(p) * s / n;
    const double f = std::pow(2.0, l0 + (t - 1.0) * c) / df;
    // The segment boundaries fall on whole bins; log2 and pow may land a hair below them.
    bin = std::isfinite(f) ? int64_t(std::trunc(f + 1e-9)) : 0;
  }
  return int32_t(std::clamp<int64_t>(bin, 0, bins - 1));
}

// Gives one frequency per whole 64 bins, evenly spaced in octaves from twice the bin width up to
// nyquist, on the same scale as spectralPositionToBin. 128 bins with a nyquist of 22050 give
// 344.53 and 22050; fewer than 64 bins give none.
std::vector<double> spectralAxisFrequencies(int32_t bins, double nyquist) {
  std::vector<double> out;
  const int32_t count = bins / 64;
  if (count <= 0) return out;
  if (count == 1) {
    out.push_back(nyquist);
    return out;
  }
  const double l0 = std::log2(nyquist / bins) + 1.0;
  const double u = (std::log2(nyquist) - l0) / double(count - 1);
  for (int32_t i = 1; i <= count; ++i) out.push_back(std::pow(2.0, l0 + double(i - 1) * u));
  return out;
}

// Mirrors a level within 0 to -100 dB: 0.1 is -20 dB, becomes -80 dB and returns 0.0001. Zero,
// negative values and levels below -100 dB all give 1.
double inverseDecibelValue(double value) {
  const double d = value > 0.0 ? -100.0 - 20.0 * std::log10(value) : 0.0;
  return std::pow(10.0, std::min(d, 0.0) / 20.0);
}

// Measures the value down from top: 0.5 with a top of 2 gives 1.5. Values above a positive top
// give 0, and a top of 0 returns early to avoid the division.
double inverseLinearValue(double value, double top) {
  if (!(top != 0.0)) return 0.0;
  return std::max(1.0 - value / top, 0.0) * top;
}

// Only text closed by a semicolon counts, so in "0.5;1;2" the final 2 is dropped. A piece that is
// not a number is counted as bad but keeps its place, so the values after it stay on their bins.
std::vector<double> parseSpectrumText(const std::string& text, size_t* badPieces) {
  std::vector<double> values;
  size_t bad = 0;
  size_t start = 0;
  for (size_t end = text.find(';'); end != std::string::npos; end = text.find(';', start)) {
    const std::string piece = text.substr(start, end - start);
    double value = 0.0;
    if (!KStringToDouble(piece, value)) {
      ++bad;
      if (!std::isfinite(value)) value = 0.0;
    }
    values.push_back(value);
    start = end + 1;
  }
  if (badPieces != nullptr) *badPieces = bad;
  return values;
}

// Closes the last value with a semicolon too, which parseSpectrumText needs to read it back.
std::string spectrumTextOf(SpectralUsingGraph* module, int32_t count) {
  std::string text, value;
  text.reserve(size_t(std::max(count, 0)) * 10);
  for (int32_t b = 0; b < count; ++b) {
    formatDouble(value, double(module->binValue(b)), true);
    text += value;
    text += ';';
  }
  return text;
}

// Value j goes both to bin j and to parameter j. A shorter text leaves the remaining bins
// untouched, and a longer one is cut at the bin count. The result tells whether the text held
// values, not how many were stored.
bool applySpectrumText(SpectralUsingGraph* module, const std::string& text) {
  size_t bad = 0;
  const std::vector<double> values = parseSpectrumText(text, &bad);
  if (values.empty()) return false;
  if (bad != 0)
    logErrorf("GraphCanvas::OnDropText: %zu of %zu values are not numbers", bad, values.size());
  const DSPInfo* dsp = module->getDSPInfo();
  const size_t bins = dsp != nullptr ? dsp->binCount : 0;
  if (values.size() > bins) {
    logErrorf("GraphCanvas::OnDropText: %zu values beyond the %zu bins ignored",
              values.size() - bins, bins);
  }
  const size_t n = std::min(values.size(), bins);
  for (size_t j = 0; j < n; ++j) {
    const float value = float(values[j]);
    module->setBinValue(int32_t(j), value);
    if (Parameter* p = module->getParameter(int32_t(j))) module->setParameterFloat(p, value);
  }
  return true;
}

// ---- BaseSpectralCanvas ---------------------------------------------------------------------

namespace {

// The average character width of the small font the axes are labelled in, on the window.
int smallFontCharWidth(wxWindow* window) {
  wxClientDC dc(window);
  dc.SetFont(*wxSMALL_FONT);
  return dc.GetCharWidth();
}

}  // namespace

const wxPen& spectralCurvePen(int colour) {
  switch (colour) {
    case 0: return *wxWHITE_PEN;
    case 1: return *wxBLACK_PEN;
    case 2: return *wxGREY_PEN;
    default: return *wxRED_PEN;
  }
}

BaseSpectralCanvas::BaseSpectralCanvas(wxWindow* parent, SpectralUsingGraph* module)
    : wxScrolledWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(400, 310), 0, "panel"),
      module(module) {
  const DSPInfo* dsp = module->getDSPInfo();
  bins = dsp != nullptr && dsp->binCount > 0 ? int32_t(dsp->binCount) : 1;
  nyquist = dsp != nullptr && dsp->sampleRate > 0 ? dsp->sampleRate / 2.0 : 22050.0;
  plotWidth = bins;
  applySkinWindowBackground(this);
  fitScrollArea();
  dragTop = module->maxValue();
  topValue = module->rangeHigh();
  // A top of exactly 1 selects the decibel scale, 0 to -100 dB; any other top gets a linear scale
  // from 0 to topValue.
  scaleMode = topValue == 1.0f ? 1 : 0;
  binOfPosition.resize(size_t(bins));
  for (int32_t p = 0; p < bins; ++p) binOfPosition[size_t(p)] = spectralPositionToBin(p, bins, nyquist);
  points.resize(size_t(bins));
  SetBackgroundStyle(wxBG_STYLE_ERASE);
}

// Reaches the derived canvas through setCurveValue, so the derived constructors call this
// themselves once their curve arrays are sized; the base constructor would be too early.
void BaseSpectralCanvas::loadParameters(int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (Parameter* p = module->getParameter(i)) setCurveValue(i, p->getNormalized());
  }
}

// The drop target sits on the parent window, which owns it from then on. wxWidgets expects a
// window that captures the mouse to handle losing it; resetting the drag point keeps the next drag
// from joining onto the interrupted one.
void BaseSpectralCanvas::acceptEditing() {
  GetParent()->SetDropTarget(new GraphDropTarget(module));
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { lastDragX = lastDragY = -1; });
}

BaseSpectralCanvas::~BaseSpectralCanvas() {
  // A wxWidgets window must not be destroyed while it holds the mouse.
  if (HasCapture()) ReleaseMouse();
}

int32_t BaseSpectralCanvas::positionToBin(int32_t p) const {
  if (p < 0 || p >= bins) return spectralPositionToBin(p, bins, nyquist);
  return binOfPosition[size_t(p)];
}

// Turns a value into a depth below the plot's top, cut to a whole pixel, then scales it to
// kReferenceHeight. On the decibel scale 0.1 gives f = 0.2: 80 pixels down on a 400-pixel plot,
// and a fifth of kReferenceHeight in the result. Zero, negative values and NaN land at the bottom
// on both scales.
float BaseSpectralCanvas::referenceOfValue(double value) const {
  double f;
  if (scaleMode == 1) {
    f = value > 0.0 ? std::clamp(-0.2 * std::log10(value), 0.0, 1.0) : 1.0;
  } else {
    f = std::isfinite(value) ? std::clamp(1.0 - value, 0.0, 1.0) : 1.0;
  }
  const int y = int(f * plotHeight + kPlotTop);
  return float(int(double(y - kPlotTop) * kReferenceHeight / plotHeight) + kPlotTop);
}

int BaseSpectralCanvas::referenceToY(float reference) const {
  return int(double(plotHeight) / kReferenceHeight * (int(reference) - kPlotTop)) + kPlotTop;
}

void BaseSpectralCanvas::fitScrollArea() {
  // The scroll area holds the plot with its margins and the last frequency label, centred on
  // the plot's right end with half of it beyond (the font's measures are the shown window's:
  // measured again at each size).
  const int units = (std::max(bins + 50, lastLabelRight() + 2) + 9) / 10;
  // Setting scrollbars can bring on a size event, and OnSize calls this method, so an unchanged
  // extent returns before touching them.
  if (units == scrollUnits) return;
  scrollUnits = units;
  SetScrollbars(10, 0, units, 0, GetViewStart().x, 0);
}

// Places the label by the same formula as paintInto, half its estimated width left of the tick;
// the two must change together.
int BaseSpectralCanvas::lastLabelRight() {
  wxClientDC dc(this);
  dc.SetFont(*wxSMALL_FONT);
  const int b = dc.GetCharWidth();
  const std::vector<double> ticks = spectralAxisFrequencies(bins, nyquist);
  if (ticks.empty()) return 7 * b + plotWidth;
  char text[64];
  const int length = std::snprintf(text, sizeof text, "%.2f", ticks.back());
  return int(7 * b + plotWidth - length * 0.5 * b) + dc.GetTextExtent(text).x;
}

void BaseSpectralCanvas::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  DoPrepareDC(dc);
  paintInto(dc);
}

wxColour BaseSpectralCanvas::inkColour() const {
  return readableTextColour(GetBackgroundColour());
}

void BaseSpectralCanvas::paintInto(wxDC& dc) {
  // Axes and the first curve in black, or in white over a dark skin.
  const wxColour ink = inkColour();
  // GraphCanvas sets no pen in drawCurves, so this one also draws its curve.
  dc.SetPen(wxPen(ink));
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(*wxSMALL_FONT);
  dc.SetTextForeground(ink);
  const int a = dc.GetCharHeight();
  const int b = dc.GetCharWidth();
  leftMargin = 7 * b;

  auto valueLabel = [&](double fraction, const char* text) {
    dc.DrawText(text, 0, int(fraction * plotHeight + kPlotTop - a / 2.0));
  };
  if (scaleMode == 1) {
    static const char* const kLabels[] = {"     0 -", "  -10 -", "  -20 -", "  -30 -",
                                          "  -40 -",  "  -50 -", "  -60 -", "  -70 -",
                                          "  -80 -",  "  -90 -", "  -oo -"};
    for (int i = 0; i <= 10; ++i) valueLabel(i / 10.0, kLabels[i]);
  } else {
    const double q = topValue / 4.0;
    char text[64];
    const double values[] = {double(topValue), 3 * q, 2 * q, q};
    for (int i = 0; i < 4; ++i) {
      std::snprintf(text, sizeof text, "%.2f -", values[i]);
      valueLabel(i * 0.25, text);
    }
    valueLabel(1.0, "0.0 -");
  }

  const int yTick = plotHeight + 50 - 2 * a;
  const int yLabel = plotHeight - a + 50;
  dc.DrawText("|", int(leftMargin - 0.1 * b), yTick);
  dc.DrawText("0", int(leftMargin - 0.25 * b), yLabel);
  const std::vector<double> ticks = spectralAxisFrequencies(bins, nyquist);
  const int count = int(ticks.size());
  const int viewLeft = CalcUnscrolledPosition(wxPoint(0, 0)).x;
  const int viewRight = viewLeft + GetClientSize().GetWidth();
  for (int i = 1; i <= count; ++i) {
    const int x = i * plotWidth / count + leftMargin;
    if (x < viewLeft - 100 || x > viewRight + 100) continue;  // out of view
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%.2f", ticks[size_t(i - 1)]);
    dc.DrawText("|", int(x - 0.1 * b), yTick);
    dc.DrawText(text, int(x - length * 0.5 * b), yLabel);
  }
  drawCurves(dc);
}

void BaseSpectralCanvas::drawCurve(wxDC& dc, const float* curve) {
  if (bins == 1) {
    dc.DrawPoint(leftMargin, referenceToY(curve[0]));
    return;
  }
  // Only the positions in view (and one beyond each side) are drawn: a wide axis scrolls.
  const int left = CalcUnscrolledPosition(wxPoint(0, 0)).x;
  const int right = left + GetClientSize().GetWidth();
  const int32_t first = std::clamp<int32_t>(xToPosition(left) - 1, 0, bins - 1);
  const int32_t last = std::clamp<int32_t>(xToPosition(right) + 1, first, bins - 1);
  int n = 0;
  // On the logarithmic axis several positions at the left share one bin, while towards the right
  // bins are skipped; a skipped bin has no point of its own.
  for (int32_t p = first; p <= last; ++p)
    points[size_t(n++)] = wxPoint(positionX(p), referenceToY(curve[binOfPosition[size_t(p)]]));
  if (n == 1)
    dc.DrawPoint(points[0]);
  else
    dc.DrawLines(n, points.data());
}

void BaseSpectralCanvas::OnSize(wxSizeEvent& event) {
  const wxSize size = GetClientSize();
  // The margins are the font's (as the paint handler measures them, not the ones of the last
  // paint): the value labels' on the left, on the right room for the last frequency label's
  // half beyond the plot's end, so that at the window's width it shows whole.
  leftMargin = 7 * smallFontCharWidth(this);
  const int overhang = lastLabelRight() - (leftMargin + plotWidth);
  // Keeps at least one pixel per bin; a wider window is filled up to its margins. A client width
  // of 1000, a left margin of 42 and an overhang of 20 leave 1000 - 42 - 42 = 916.
  plotWidth =
      std::max<int>(bins, size.GetWidth() - leftMargin - std::max(leftMargin, overhang + 2));
  plotHeight = std::max(kReferenceHeight, size.GetHeight() - 70);
  inverseHeight = 1.0f / float(plotHeight);
  fitScrollArea();
  Refresh(true);
  event.Skip();
}

wxPoint BaseSpectralCanvas::unscrolledPosition(const wxMouseEvent& event) const {
  return CalcUnscrolledPosition(event.GetPosition());
}

void BaseSpectralCanvas::showStatus(const std::string& text) {
  if (statusTarget != nullptr) statusTarget->setStatusText(text);
}

void BaseSpectralCanvas::hoverReadout(int x, int y) {
  const int32_t p = xToPosition(x);
  if (p < 0 || p >= bins || y < kPlotTop || y > kPlotTop + plotHeight) return;
  const int32_t b = positionToBin(p);
  const double v = module->binValue(b);
  const int32_t n = b + 1;
  const double f = module->binFrequency(n);
  char text[64];
  if (scaleMode == 1) {
    // 0.00001 is -100 dB, the bottom of the scale; lower values, zero included, show as -oo and
    // never reach the logarithm.
    if (v >= 0.00001)
      std::snprintf(text, sizeof text, "(%d) %fHz: %fdB", n, f, 20.0 * std::log10(v));
    else
      std::snprintf(text, sizeof text, "(%d) %fHz: -oodB", n, f);
  } else {
    std::snprintf(text, sizeof text, "(%d) %fHz: %f", n, f, v);
  }
  showStatus(text);
}

void BaseSpectralCanvas::editingMouse(wxMouseEvent& event, float* curve,
                                      bool parameterRangeReadout) {
  if (event.LeftDown()) {
    // The capture keeps the drag's events coming when the pointer leaves the window. The press
    // itself changes no value; the first movement does.
    if (!HasCapture()) CaptureMouse();
    return;
  }
  if (event.LeftUp()) {
    if (HasCapture()) ReleaseMouse();
    lastDragX = lastDragY = -1;
    return;
  }
  if (!event.Moving() && !event.Dragging()) return;
  const wxPoint at = unscrolledPosition(event);
  if (!event.ButtonIsDown(wxMOUSE_BTN_ANY)) {
    hoverReadout(at.x, at.y);
    return;
  }
  // A drag that began outside this canvas holds no capture here and edits nothing.
  if (!HasCapture()) return;
  const int x = at.x;
  const int32_t p = xToPosition(x);
  if (p < 0 || p >= bins) return;
  const int32_t end = positionToBin(p);
  const int32_t last = positionToBin(xToPosition(lastDragX));
  const int bottom = kPlotTop + plotHeight;
  const int y = std::clamp(at.y, kPlotTop, bottom);
  const int r = y - kPlotTop;
  const double h = plotHeight;

  const int32_t n = end + 1;
  const double f = module->binFrequency(n);
  char text[64];
  if (scaleMode == 1) {
    if ((1.0 - r / h) * topValue < 0.0001)
      std::snprintf(text, sizeof text, "(%d) %fHz: -oodB", n, f);
    else
      std::snprintf(text, sizeof text, "(%d) %fHz: %fdB", n, f, -100.0 * r / h);
  } else {
    double u = (1.0 - r / h) * topValue;
    if (parameterRangeReadout) {
      if (Parameter* param = module->getParameter(end))
        u = param->getRangeMin() + (1.0 - r / h) * (param->getRangeMax() - param->getRangeMin());
    }
    std::snprintf(text, sizeof text, "(%d) %fHz: %f", n, f, u);
  }
  showStatus(text);

  auto reference = [&](int yy) {
    return float(int(double(kReferenceHeight) / h * (yy - kPlotTop)) + kPlotTop);
  };
  // Inverts the scale at a pixel height: a fifth of the way down gives 10^-1 = 0.1 on the decibel
  // scale and 0.8 x dragTop on the linear one.
  auto valueOf = [&](int yy) {
    if (scaleMode == 1) return float(std::pow(10.0, -5.0 * (yy - kPlotTop) / h));
    return float((1.0 - (yy - kPlotTop) * double(inverseHeight)) * dragTop);
  };
  curve[end] = reference(y);
  // A quick drag skips positions, so the bins between the last event and this one are given values
  // as well. Both ends are left out of the loops: the earlier event set last, and end is set
  // separately. -1 marks a drag that has no earlier point yet.
  if (lastDragX != -1 && lastDragY != -1) {
    const int A = lastDragX - x;
    if (A <= -2) {
      const int step = (y - lastDragY) / std::abs(A);
      for (int32_t k = last + 1; k <= end - 1; ++k) {
        const int yk = std::clamp(lastDragY + step * (k - last), kPlotTop, bottom);
        curve[k] = reference(yk);
        module->setBinValue(k, valueOf(yk));
      }
    } else if (A <= 1) {
      const float v = valueOf(y);
      if (last < end - 1)
        for (int32_t k = last + 1; k <= end - 1; ++k) module->setBinValue(k, v);
      if (last > end + 1)
        for (int32_t k = end + 1; k <= last - 1; ++k) module->setBinValue(k, v);
    } else {
      const int step = (lastDragY - y) / std::abs(A);
      for (int32_t k = end + 1; k <= last - 1; ++k) {
        const int yk = std::clamp(y + step * (k - end), kPlotTop, bottom);
        curve[k] = reference(yk);
        module->setBinValue(k, valueOf(yk));
      }
    }
  }
  module->setBinValue(end, valueOf(y));
  lastDragX = x;
  lastDragY = y;
  Refresh(true);
}

// ---- GraphCanvas ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(GraphCanvas, wxScrolledWindow)
  EVT_PAINT(GraphCanvas::OnPaint)
  EVT_SIZE(GraphCanvas::OnSize)
  EVT_MOUSE_EVENTS(GraphCanvas::OnMouseEvent)
wxEND_EVENT_TABLE()

GraphCanvas::GraphCanvas(wxWindow* parent, SpectralUsingGraph* module)
    : BaseSpectralCanvas(parent, module) {
  inverseHeight = 1.0f / kReferenceHeight;
  curve_.assign(size_t(bins), float(kPlotTop + kReferenceHeight));
  loadParameters(bins);
  acceptEditing();
}

void GraphCanvas::setCurveValue(int32_t bin, double value) {
  if (bin < 0 || bin >= bins || (scaleMode != 0 && scaleMode != 1)) return;
  curve_[size_t(bin)] = referenceOfValue(value);
}

void GraphCanvas::drawCurves(wxDC& dc) { drawCurve(dc, curve_.data()); }

void GraphCanvas::OnMouseEvent(wxMouseEvent& event) { editingMouse(event, curve_.data(), true); }

// ---- DisplayGraphCanvas ---------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(DisplayGraphCanvas, wxScrolledWindow)
  EVT_PAINT(DisplayGraphCanvas::OnPaint)
  EVT_SIZE(DisplayGraphCanvas::OnSize)
  EVT_MOUSE_EVENTS(DisplayGraphCanvas::OnMouseEvent)
wxEND_EVENT_TABLE()

DisplayGraphCanvas::DisplayGraphCanvas(wxWindow* parent, SpectralUsingGraph* module)
    : BaseSpectralCanvas(parent, module), count_(std::max(module->numCurves(), 1)) {
  // All curves share one array, curve c starting at c x bins, and the parameters are numbered the
  // same way.
  curves_.assign(size_t(count_) * size_t(bins), float(kPlotTop + kReferenceHeight));
  for (int32_t i = 0; i < count_; ++i) {
    pens_.push_back(spectralCurvePen(std::min(i, 3)));
  }
  loadParameters(count_ * bins);
}

void DisplayGraphCanvas::setCurveValue(int32_t index, double value) {
  if (index < 0) return;
  int32_t c = 0;
  // Splits a running index into curve and bin: with 256 bins and three curves, 600 becomes curve
  // 2, bin 88. An index past the last curve is dropped.
  while (index >= bins && c < count_ - 1) {
    index -= bins;
    ++c;
  }
  if (index >= bins) return;
  curves_[size_t(c) * size_t(bins) + size_t(index)] = referenceOfValue(value);
}

void DisplayGraphCanvas::setCurvePen(int32_t curve, const wxPen& pen) {
  if (curve >= 0 && curve < count_) pens_[size_t(curve)] = pen;
}

void DisplayGraphCanvas::drawCurves(wxDC& dc) {
  for (int32_t c = 0; c < count_; ++c) {
    dc.SetPen(pens_[size_t(c)]);
    drawCurve(dc, curve(c));
  }
}

void DisplayGraphCanvas::OnMouseEvent(wxMouseEvent& event) {
  if (event.LeftDown() && dragOut_) {
    const std::string text = spectrumTextOf(module, bins);
    auto* data = new wxCustomDataObject(wxDataFormat(wxDF_TEXT));
    // Stored without a terminating zero; OnData rebuilds the text from the size.
    data->SetData(text.size(), text.data());
    wxDropSource source(*data, this);
    draggingOut_ = true;
    source.DoDragDrop(wxDrag_AllowMove);
    draggingOut_ = false;
    // The drop source does not own the data, and DoDragDrop returns only when the drag is over, so
    // the object is deleted here.
    delete data;
    return;
  }
  if (event.Moving()) {
    const wxPoint at = unscrolledPosition(event);
    hoverReadout(at.x, at.y);
  }
}

// ---- EditorGraphCanvas ----------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(EditorGraphCanvas, wxScrolledWindow)
  EVT_PAINT(EditorGraphCanvas::OnPaint)
  EVT_SIZE(EditorGraphCanvas::OnSize)
  EVT_MOUSE_EVENTS(EditorGraphCanvas::OnMouseEvent)
wxEND_EVENT_TABLE()

EditorGraphCanvas::EditorGraphCanvas(wxWindow* parent, SpectralUsingGraph* module)
    : BaseSpectralCanvas(parent, module) {
  // Curve 0 is the one a drag edits, curve 1 is set through setCurveValue with indexes from bins
  // on, and curve 2 is their result. Only curve 0 is loaded here; while curve 1 lies at the
  // bottom, the result does too.
  curves_.assign(3 * size_t(bins), float(kPlotTop + kReferenceHeight));
  loadParameters(bins);
  acceptEditing();
}

// Adds the depths of the two curves, which on the decibel scale multiplies their gains: 80 and 120
// pixels down on a 400-pixel plot give 200, as -20 dB and -30 dB make -50 dB. The sum stops at the
// plot's bottom.
void EditorGraphCanvas::updateResult(int32_t bin) {
  const double h = plotHeight;
  const int o0 = int((int(curves_[size_t(bin)]) - kPlotTop) * h / kReferenceHeight);
  const int o1 = int((int(curves_[size_t(bins + bin)]) - kPlotTop) * h / kReferenceHeight);
  const int y = int(std::clamp((o0 + o1) / h, 0.0, 1.0) * h + kPlotTop);
  curves_[2 * size_t(bins) + size_t(bin)] =
      float(int(double(y - kPlotTop) * kReferenceHeight / h) + kPlotTop);
}

// Accepts indexes of the two input curves only; the result curve is derived and recomputed for the
// bin touched.
void EditorGraphCanvas::setCurveValue(int32_t index, double value) {
  if (index < 0 || index >= 2 * bins) return;
  curves_[size_t(index)] = referenceOfValue(value);
  updateResult(index % bins);
}

void EditorGraphCanvas::drawCurves(wxDC& dc) {
  dc.SetPen(wxPen(inkColour()));
  drawCurve(dc, curve(0));
  dc.SetPen(*wxWHITE_PEN);
  drawCurve(dc, curve(1));
  dc.SetPen(*wxGREY_PEN);
  drawCurve(dc, curve(2));
}

void EditorGraphCanvas::OnMouseEvent(wxMouseEvent& event) {
  editingMouse(event, curves_.data(), false);
  if (event.Dragging()) {
    // The result follows the gain points the drag stored.
    for (int32_t b = 0; b < bins; ++b) updateResult(b);
  }
}

// ---- GraphDropTarget ------------------------------------------------------------------------

GraphDropTarget::GraphDropTarget(SpectralUsingGraph* module)
    : data_(new wxCustomDataObject(wxDataFormat(wxDF_TEXT))), module_(module) {
  // The drop target takes ownership of data_, so nothing here deletes it.
  SetDataObject(data_);
}

wxDragResult GraphDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult suggested) {
  // GetData must come first: it fills data_ with what was dropped.
  if (!GetData() || data_->GetSize() == 0) return wxDragNone;
  const std::string text(static_cast<const char*>(data_->GetData()), data_->GetSize());
  return OnDropText(x, y, text) ? suggested : wxDragNone;
}

// The drop position plays no part: the values are laid on from bin 0.
bool GraphDropTarget::OnDropText(wxCoord, wxCoord, const std::string& text) {
  // A text without ";" holds no value: the drop ends with nothing.
  return applySpectrumText(module_, text);
}

}  // namespace korvane
