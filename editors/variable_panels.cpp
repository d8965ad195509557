/*
 * Builds the editor panels for a single ranged variable, a parameter modulator's range, a comment
 * text, a bank of variables drawn as strokes and an XY pad. A user's edit reaches valueChanged,
 * textChanged or OnMouse, is written to the module's parameter and is then announced through
 * notifyParameterEdited or fireParameterUpdate. Changes go the other way through
 * parametersChanged, which takes parameter ids and reads the current values back from the module.
 * The parameter is thus the reference, and the panels keep only what they need to draw or to
 * detect a change. The panels come into use once installVariablePanels has registered their
 * factories.
 */
#include "editors/variable_panels.h"

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "containers/cz01_text_display.h"
#include "controls/cz03_slider.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/zimble.h"
#include "modules/audio/clock_comment.h"
#include "modules/audio/parameter_modulator.h"
#include "modules/audio/xy_gate.h"
#include "modules/control/variable.h"
#include "modules/spectral/spectral_breeders.h"
#include "modules/utility/variables_multi.h"
#include "runtime/text.h"
#include "toolkit/scroll_view.h"
#include "toolkit/view_container.h"
#include "widgets/parameter_widgets.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

constexpr double kFloatLimit = 3.4028234663852886e38;
constexpr double kIntLimit = 2147483648.0;

// A number field of the range editors: the style's text display with left-aligned text.
CZ01TextDisplay* rangeField(const CRect& rect, double value, bool integer, const char* format,
                            const char* editFormat, CControlListener* listener, int32_t tag) {
  // The style is filled in first and the fields below are set over it, so the field's own settings
  // win over the style's.
  TextDisplayDesc d;
  const UIStyles* styles = UIStyles::instance();
  styles->fillTextDisplayStyle(d, styles->currentStyleName(), 1, 1.0);
  d.viewRect = rect;
  d.textAlign = 0;
  d.integerDisplay = integer;
  // The limits are those of the number type, not of the parameter. Whether a typed bound is
  // acceptable is decided later, when valueChanged passes it to setRangeMin or setRangeMax.
  d.minValue = integer ? -kIntLimit : -kFloatLimit;
  d.maxValue = integer ? kIntLimit : kFloatLimit;
  d.format = format;
  d.editFormat = editFormat;
  d.initialValue = value;
  auto* field = new CZ01TextDisplay(d, listener, tag);
  field->setValue(value);
  field->setWantsFocus(true);
  return field;
}

// The editor frame of a panel's parent window.
EditorFrameServices* servicesOf(wxWindow* parent) { return editorFrameServicesOf(parent); }

}  // namespace

// ---- VariableGUI ----------------------------------------------------------------------------

KORVANE_PANEL_SIZE_HANDLER(VariableGUI)

VariableGUI::VariableGUI(Zimble* module, wxWindow* parent)
    : ToolkitPanel(parent, kWidth, kHeight), module_(module), value_(module->getParameter(0)) {
  minId_ = nextControlId();
  maxId_ = nextControlId();
  sliderId_ = nextControlId();
  const CRect& r0 = panelRect(0);
  const double W0 = r0.getWidth(), H0 = r0.getHeight();
  CFontDesc* font = panelFont(0);
  // Both labels get the width of the wider one, and the fields are placed from that same width.
  const double I = std::max(panelTextWidth(font, "Min"), panelTextWidth(font, "Max"));
  // Stepped scaling or a precision of 0 makes the slider and both range fields whole-number
  // controls. The formats below follow the same flag, because "%d" and "%g" must match how the
  // control treats its value.
  const bool integer =
      value_ != nullptr && (value_->getScaling() == kScalingSteps || value_->getPrecision() == 0);
  const double low = value_ != nullptr ? value_->getRangeMin() : 0.0;
  const double high = value_ != nullptr ? value_->getRangeMax() : 1.0;

  SliderDesc d;
  const UIStyles* styles = UIStyles::instance();
  styles->fillSliderStyle(d, styles->currentStyleName(), 1, 1.0);
  // The view is W0 + 50 wide, and the rectangles below are relative to it: the label takes 0 to
  // 40, a gap of 10 follows, and the track takes the remaining W0 up to the right edge.
  d.viewRect = CRect(10, 40, W0 + 60, H0 + 40);
  d.trackRect = CRect(50, 0, W0 + 50, H0);
  d.handleRect = CRect(0, 0, 10, H0);
  d.labelRect = CRect(0, 0, 40, H0);
  d.minValue = low;
  d.maxValue = high;
  double defaultValue = 0.0;
  // The default is kept as text and has to be parsed; without a parameter it stays 0.
  if (value_ != nullptr) KStringToDouble(value_->getDefaultText(), defaultValue);
  d.defaultValue = defaultValue;
  d.isInteger = integer;
  d.label = value_ != nullptr ? value_->getName() : "";
  d.valueFormat = integer ? "%d" : "%g";
  slider_ = new CZ03Slider(d, this, sliderId_);
  slider_->setValue(parameterDouble(value_));
  slider_->setWantsFocus(true);
  getContainer()->addView(slider_);

  // The Min field ends at this x, and the Max label starts 15 to the right of it. With W0 = 200
  // and I = 25 the Min field runs from 40 to 125, the Max label from 140 to 165 and the Max field
  // from 165 to 260.
  const double middle = (W0 + 50) / 2;
  addLabel(CRect(10, 10, 10 + I, 30), "Min");
  addLabel(CRect(middle + 15, 10, middle + 15 + I, 30), "Max");
  const char* format = integer ? "%d" : "%g";
  const char* editFormat = integer ? "%d" : "%.2f";
  minField_ =
      rangeField(CRect(I + 15, 10, middle, 30), low, integer, format, editFormat, this, minId_);
  maxField_ = rangeField(CRect(middle + 15 + I, 10, W0 + 60, 30), high, integer, format, editFormat,
                         this, maxId_);
  getContainer()->addView(minField_);
  getContainer()->addView(maxField_);
}

// Takes the old and new value of the bound just edited and changes the slider's value font only
// when that bound crosses 10000 in magnitude. Going from 9999 to 10000 selects font 1, going from
// -10000 to -9999 selects font 0, and going from 100 to 200 leaves the font alone.
void VariableGUI::chooseValueFont(double o, double n) {
  CFontDesc* font = nullptr;
  if ((n >= 10000 && o < 10000) || (n <= -10000 && o > -10000)) {
    font = panelFont(1);
  } else if (n > -10000 && n < 10000 && (o >= 10000 || o <= -10000)) {
    font = panelFont(0);
  }
  if (font != nullptr) slider_->setValueFont(font);
}

// Serves the slider and both range fields. A slider move sets the value, while a field edit
// changes one end of the range, which the parameter may refuse.
void VariableGUI::valueChanged(CControl* control) {
  if (value_ == nullptr) return;
  if (control == slider_) {
    value_->setValue(slider_->getValue());
    notifyParameterEdited(module_, value_);
    return;
  }
  const bool isMin = control == minField_;
  if (!isMin && control != maxField_) return;
  const double c = control->getValue();
  const double old = isMin ? value_->getRangeMin() : value_->getRangeMax();
  // An unchanged bound ends here, so merely confirming a field neither touches the slider nor
  // sends an update.
  if (c == old) return;
  const bool accepted = isMin ? value_->setRangeMin(c) : value_->setRangeMax(c);
  if (!accepted) {
    // The field is inside its edit gesture, where setValue does nothing.
    control->setValueSilently(old);
    control->invalid();
    return;
  }
  chooseValueFont(old, c);
  // Limits and value are all read back from the parameter rather than taken from the field, so the
  // slider shows whatever the range change left there.
  slider_->setMin(value_->getRangeMin());
  slider_->setMax(value_->getRangeMax());
  slider_->setValue(parameterDouble(value_));
  // The slider is not invalidated here; the next idle call does it and clears the flag, so several
  // edits between two ticks cost one redraw request.
  redrawPending_ = true;
  module_->fireParameterUpdate(value_, true);
}

void VariableGUI::parametersChanged(const std::set<int32_t>& ids) {
  if (value_ == nullptr || ids.count(0) == 0) return;
  const double v = parameterDouble(value_);
  const double low = value_->getRangeMin(), high = value_->getRangeMax();
  // The slider's own limits serve as the record of the range on show. After an edit made in this
  // panel they already match the parameter, so the fields are left alone and only the value is
  // refreshed.
  if (low != slider_->getMin() || high != slider_->getMax()) {
    slider_->setMin(low);
    slider_->setMax(high);
    // A default that the new range no longer contains is replaced by the low end: a default of 5
    // becomes 10 when the range changes to 10 to 20.
    if (slider_->getDefaultValue() < low || slider_->getDefaultValue() > high)
      slider_->setDefaultValue(low);
    minField_->setValue(low);
    maxField_->setValue(high);
    minField_->invalid();
    maxField_->invalid();
  }
  slider_->setValue(v);
  slider_->invalid();
}

void VariableGUI::idle(double elapsedMs) {
  if (redrawPending_) {
    slider_->invalid();
    redrawPending_ = false;
  }
  ToolkitPanel::idle(elapsedMs);
}

// Only the slider stands for the parameter's value. The range fields yield null because their
// numbers are its bounds, not its value.
Parameter* VariableGUI::getParameter(int controlId) {
  return controlId == sliderId_ ? value_ : nullptr;
}

// ---- ParameterModulatorGUI ------------------------------------------------------------------

KORVANE_PANEL_SIZE_HANDLER(ParameterModulatorGUI)

ParameterModulatorGUI::ParameterModulatorGUI(ParameterModulator* module, wxWindow* parent)
    : ToolkitPanel(parent, kWidth, kHeight), module_(module), range_(module->getParameter(0)) {
  minId_ = nextControlId();
  maxId_ = nextControlId();
  // The bounds on show are remembered so that parametersChanged can tell which field is out of
  // date. Without a parameter the fields show 0 and 1, and valueChanged ignores edits.
  shownMin_ = range_ != nullptr ? range_->getRangeMin() : 0.0;
  shownMax_ = range_ != nullptr ? range_->getRangeMax() : 1.0;
  CFontDesc* font = panelFont(0);
  const double D = std::max(panelTextWidth(font, "Min"), panelTextWidth(font, "Max"));
  addLabel(CRect(10, 10, D + 10, 30), "Min");
  addLabel(CRect(92, 10, D + 92, 30), "Max");
  // Both fields come out 67 - D wide. With D = 25 they span 40 to 82 and 122 to 164.
  minField_ = rangeField(CRect(D + 15, 10, 82, 30), shownMin_, false, "%g", "%lf", this, minId_);
  maxField_ = rangeField(CRect(D + 97, 10, 164, 30), shownMax_, false, "%g", "%lf", this, maxId_);
  getContainer()->addView(minField_);
  getContainer()->addView(maxField_);
}

void ParameterModulatorGUI::parametersChanged(const std::set<int32_t>& ids) {
  if (range_ == nullptr || ids.count(0) == 0) return;
  if (range_->getRangeMin() != shownMin_) {
    shownMin_ = range_->getRangeMin();
    minField_->setValue(shownMin_);
    minField_->invalid();
  }
  if (range_->getRangeMax() != shownMax_) {
    shownMax_ = range_->getRangeMax();
    maxField_->setValue(shownMax_);
    maxField_->invalid();
  }
}

// Passes an edited bound to the parameter, which may refuse it. An accepted bound is recorded as
// shown before the update is fired, so a parametersChanged call that results from it finds nothing
// to redraw; a refused one is replaced in the field by the bound still in force.
void ParameterModulatorGUI::valueChanged(CControl* control) {
  if (range_ == nullptr) return;
  const bool isMin = control == minField_;
  if (!isMin && control != maxField_) return;
  const double v = control->getValue();
  const double current = isMin ? range_->getRangeMin() : range_->getRangeMax();
  if (v == current) return;
  if (isMin ? range_->setRangeMin(v) : range_->setRangeMax(v)) {
    (isMin ? shownMin_ : shownMax_) = v;
    module_->fireParameterUpdate(range_, true);
  } else {
    control->setValueSilently(current);
    control->invalid();
  }
}

// ---- CommentGUI -----------------------------------------------------------------------------

namespace {
// The comment panel's heights are multiples of this size, so it falls back to 12 when there is no
// font rather than letting them collapse.
double commentFontSize() {
  CFontDesc* font = panelFont(0);
  return font != nullptr ? font->getSize() : 12;
}
}  // namespace

KORVANE_PANEL_SIZE_HANDLER(CommentGUI)

CommentGUI::CommentGUI(ZimbleComment* module, wxWindow* parent)
    : ToolkitPanel(parent, 360, 20 * commentFontSize() + 16), module_(module) {
  const int32_t tag = nextControlId();
  const double f = commentFontSize();
  TextEditorDesc d;
  const UIStyles* styles = UIStyles::instance();
  styles->fillTextEditorStyle(d, styles->currentStyleName(), 1, 1.0);
  // The editor is much taller than the panel and is reached by scrolling. At font size 12 it is
  // 1404 high, while the scroll view around it spans 8 to 240.
  d.viewRect = CRect(0, 0, 340, 117 * f);
  d.textRect = d.viewRect;
  d.editRect = d.viewRect;
  d.frameColor = panelColour(kStyleLabelFont, 1);
  d.frameColorHover = kPanelClearWhite;
  d.editOnClick = true;
  d.multiLine = true;
  d.writable = true;
  d.multiLineEdit = true;
  d.keepTextOnCancel = true;
  d.unusedFlag = true;
  d.useEditRect = true;
  d.maxLength = 8192;
  editor_ = new CTextEditor(d, tag);
  editor_->setMouseEnabled(true);
  editor_->setWantsFocus(true);
  editor_->setText(parameterText(module_->getParameter(0)));
  // The listener is attached after the initial text is set, so filling the editor cannot come back
  // through textChanged as an edit.
  editor_->setTextListener(this);

  scroll_ = newPanelScrollView(CRect(10, 8, 340, 20 * f), CRect(0, 0, 332, 117 * f), getFrame());
  getContainer()->addView(scroll_);
  scroll_->addView(editor_);
}

void CommentGUI::parametersChanged(const std::set<int32_t>& ids) {
  if (ids.count(0) == 0) return;
  editor_->setText(parameterText(module_->getParameter(0)));
}

void CommentGUI::textChanged(CTextEditor* editor, const std::string& text) {
  if (editor != editor_) return;
  Parameter* p = module_->getParameter(0);
  if (p == nullptr) return;
  std::string current;
  p->getValue(current);
  // Text equal to the parameter's is dropped, so an unchanged comment fires no update.
  if (current == text) return;
  p->setValue(text);
  module_->fireParameterUpdate(p, true);
}

// ---- variables multi ------------------------------------------------------------------------

VariablesMultiScale VariablesMultiScale::of(const std::vector<double>& mins,
                                            const std::vector<double>& maxs) {
  // Finds one scale that covers all the ranges: minimums -1 and 0 with maximums 1 and 10 give -1
  // to 10. The first entry replaces the defaults, which therefore count only for empty input. maxs
  // must be at least as long as mins.
  VariablesMultiScale s;
  for (size_t i = 0; i < mins.size(); ++i) {
    if (i == 0 || mins[i] < s.min) s.min = mins[i];
    if (i == 0 || maxs[i] > s.max) s.max = maxs[i];
  }
  return s;
}

// Rows count downwards, so larger values get smaller rows. On a scale of 0 to 10 and a height of
// 200, the value 2.5 lies 50 above the bottom, in row 150. A scale without extent has no
// proportion to compute, so the middle row is used.
int VariablesMultiScale::rowOf(double value, int height) const {
  if (degenerate()) return height / 2;
  return height - int(std::trunc((value - min) / (max - min) * height));
}

// Reverses rowOf up to the rounding to whole rows: row 150 of 200 on a scale of 0 to 10 gives 2.5.
// Rows outside the height are clamped, so a drag past an edge yields the end of the scale, and the
// early return avoids dividing by zero.
double VariablesMultiScale::valueAt(int row, int height) const {
  if (height <= 0) return min;
  const int y = std::clamp(row, 0, height);
  const double t = double(height - y) / height;
  return min + t * (max - min);
}

std::vector<VariablesMultiScale::Label> VariablesMultiScale::labels(int height,
                                                                    int charHeight) const {
  auto text = [](const char* format, double v) {
    // The buffer holds 15 characters and the terminator; a longer number is cut off by snprintf.
    char out[16];
    std::snprintf(out, sizeof out, format, v);
    return std::string(out);
  };
  // Takes a share of the height measured from the top and centres a character on it, which is why
  // the label for 25% of the span asks for 0.75. With height 200 and character height 12, that
  // label starts at row 144.
  auto middleRow = [&](double part) { return int(std::trunc(part * height - charHeight / 2.0)); };
  if (degenerate()) return {{text("%.2f -", min), middleRow(0.5)}};
  const double span = max - min;
  return {{text("%.2f _", min), height - charHeight},
          {text("%.2f -", min + 0.25 * span), middleRow(0.75)},
          {text("%.2f -", min + 0.5 * span), middleRow(0.5)},
          {text("%.2f -", min + 0.75 * span), middleRow(0.25)},
          {text("%.2f", max), 0}};
}

// clang-format off
wxBEGIN_EVENT_TABLE(VariablesMultiCanvas, wxScrolledWindow)
  EVT_PAINT(VariablesMultiCanvas::OnPaint)
  EVT_MOUSE_EVENTS(VariablesMultiCanvas::OnMouse)
wxEND_EVENT_TABLE()
    // clang-format on

    VariablesMultiCanvas::VariablesMultiCanvas(wxWindow* parent, VariablesMulti* module,
                                               ContainedGUI* owner)
    : wxScrolledWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(500, 300), 0, "panel"),
      module_(module),
      owner_(owner),
      count_(module->getCount()),
      ui_(std::max(1.0, widgetUIScale())) {
  applySkinWindowBackground(this);
  SetScrollRate(10, 0);
  // The scroll range is counted in steps of 10 pixels and ends at the right edge of the last
  // stroke: 8 values at scale 1 reach x = 200, which makes 20 steps.
  SetScrollbars(10, 0, strokeLeft(int(count_)) / 10, 0);
  // The arrays are sized once, from the count read at construction. takeValue and sliderAt check
  // indices against that count before the arrays are used.
  rangeMins_.assign(count_, 0.0);
  rangeMaxs_.assign(count_, 0.0);
  values_.assign(count_, 0.0);
  for (uint32_t i = 0; i < count_; ++i)
    values_[i] = parameterDouble(module_->getParameter(int32_t(i)));
  computeScale();
}

VariablesMultiCanvas::~VariablesMultiCanvas() {
  // wxWidgets requires a window to give up the mouse capture before it is destroyed; a panel
  // closed in mid-drag would still hold it.
  if (HasCapture()) ReleaseMouse();
}

// Rereads one value from the module and reports whether the id belongs to a stroke. The negative
// test must come before the unsigned comparison. Redrawing is left to the caller.
bool VariablesMultiCanvas::takeValue(int32_t i) {
  if (i < 0 || uint32_t(i) >= count_) return false;
  values_[i] = parameterDouble(module_->getParameter(i));
  return true;
}

// Rereads each parameter's range, which OnMouse also uses to limit edits, and repaints only if the
// common scale has changed.
void VariablesMultiCanvas::computeScale() {
  for (uint32_t i = 0; i < count_; ++i) {
    Parameter* p = module_->getParameter(int32_t(i));
    rangeMins_[i] = p != nullptr ? p->getRangeMin() : 0.0;
    rangeMaxs_[i] = p != nullptr ? p->getRangeMax() : 0.0;
  }
  const VariablesMultiScale next = VariablesMultiScale::of(rangeMins_, rangeMaxs_);
  if (next.min != scale_.min || next.max != scale_.max) {
    scale_ = next;
    Refresh();
  }
}

void VariablesMultiCanvas::OnPaint(wxPaintEvent& event) {
  (void)event;
  wxPaintDC dc(this);
  DoPrepareDC(dc);
  dc.SetPen(wxPen(*wxBLACK, std::max(1, int(ui_ + 0.5))));
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  // The font is in points: it follows the screen density by itself.
  dc.SetFont(*wxSMALL_FONT);
  dc.SetTextForeground(*wxBLACK);
  // Kept for OnMouse, which must turn rows back into values with the same height the strokes were
  // drawn with.
  height_ = dc.GetSize().GetHeight();
  const int c = dc.GetCharHeight();
  for (const VariablesMultiScale::Label& label : scale_.labels(height_, c))
    dc.DrawText(wxString::FromUTF8(label.text), 0, label.row);
  for (uint32_t i = 0; i < count_; ++i) {
    const int y = scale_.rowOf(values_[i], height_);
    dc.DrawLine(strokeLeft(int(i)), y, strokeLeft(int(i) + 1), y);
  }
}

namespace {
// The labels' column and a stroke's width, in view units.
constexpr double kValuesLabelColumn = 40.0, kValuesStrokeWidth = 20.0;
}  // namespace

// Gives a stroke's left edge in unscrolled pixels, rounded to the nearest; the edge of stroke i +
// 1 is also the right edge of stroke i. Stroke 3 starts at 100 at scale 1 and at 150 at scale 1.5.
int VariablesMultiCanvas::strokeLeft(int i) const {
  return int((kValuesLabelColumn + kValuesStrokeWidth * i) * ui_ + 0.5);
}

int VariablesMultiCanvas::sliderAt(int x) const {
  // Rounding down matters left of the first stroke: at scale 1, x = 39 gives -0.05, which floor
  // turns into -1, whereas a plain cast would make it stroke 0. At x = 105 the result is 3.
  const int i = int(std::floor((x - kValuesLabelColumn * ui_) / (kValuesStrokeWidth * ui_)));
  return i >= 0 && uint32_t(i) < count_ ? i : -1;
}

void VariablesMultiCanvas::status(const std::string& text) {
  if (statusTarget_ != nullptr) statusTarget_->setStatusText(text);
}

void VariablesMultiCanvas::setValue(int i, double v) {
  values_[i] = v;
  Parameter* p = module_->getParameter(i);
  module_->setParameterDouble(p, v);
  owner_->notifyParameterEdited(module_, p);
}

void VariablesMultiCanvas::OnMouse(wxMouseEvent& event) {
  int x = 0, y = 0;
  // Strokes are laid out in unscrolled coordinates, so the pointer has to be converted before
  // sliderAt can find one.
  CalcUnscrolledPosition(event.GetX(), event.GetY(), &x, &y);
  if (event.LeftDown() && !HasCapture()) CaptureMouse();
  if (event.LeftUp() && HasCapture()) ReleaseMouse();
  const int i = sliderAt(x);
  if (event.Moving() && i >= 0) {
    std::string text;
    module_->formatValue(module_->getParameter(i), text);
    char line[128];
    std::snprintf(line, sizeof line, "%s %d : %s", "Value", i, text.c_str());
    status(line);
  } else if (event.Dragging() && HasCapture() && i >= 0) {
    double v = scale_.valueAt(y, height_);
    // The drawing scale spans all the parameters, so a row may lie outside this one's range. On a
    // common scale of 0 to 10, dragging to 7 sets a parameter limited to 0 to 1 to 1. The stroke
    // is looked up afresh for each event, so one sweep can set several values.
    v = v < rangeMins_[i] ? rangeMins_[i] : std::min(v, rangeMaxs_[i]);
    setValue(i, v);
    char line[128];
    std::snprintf(line, sizeof line, "%s %d : %f", "Value", i, v);
    status(line);
    Refresh();
  } else if (event.LeftDClick() && i >= 0 && editorDialogs() != nullptr) {
    Parameter* p = module_->getParameter(i);
    double entered = values_[i];
    // The capture is released before the dialog opens; otherwise the canvas would go on receiving
    // the mouse input meant for it.
    if (HasCapture()) ReleaseMouse();
    if (editorDialogs()->askValue(this, p != nullptr ? p->getName() : "", "Change value",
                                  values_[i], entered) &&
        entered != values_[i] && entered >= rangeMins_[i] && entered <= rangeMaxs_[i]) {
      setValue(i, entered);
      Refresh();
    }
  }
  event.Skip();
}

// The requested width matches the canvas layout in view units, 40 for the labels and 20 for each
// value, so 8 values ask for 200.
VariablesMultiGUI::VariablesMultiGUI(VariablesMulti* module, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition,
              scaledSize(int(module->getCount()) * 20 + 40, 400), wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel"),
      module_(module),
      services_(servicesOf(parent)) {
  applySkinWindowBackground(this);
  auto* sizer = new wxBoxSizer(wxHORIZONTAL);
  canvas_ = new VariablesMultiCanvas(this, module, this);
  canvas_->setStatusTarget(services_);
  sizer->Add(canvas_, 1, wxEXPAND | wxLEFT, 5);
  SetSizer(sizer);
  sizer->SetSizeHints(this);
  sizer->Fit(this);
}

void VariablesMultiGUI::parametersChanged(const std::set<int32_t>& ids) {
  int32_t last = -1;
  // The set is in ascending order, so the status line reports the highest id that has a stroke:
  // with 4 values, ids 0, 2 and 5 report value 2. If no id has one, nothing is redrawn.
  for (int32_t id : ids)
    if (canvas_->takeValue(id)) last = id;
  if (last < 0) return;
  std::string text;
  module_->formatValue(module_->getParameter(last), text);
  char line[32];
  std::snprintf(line, sizeof line, "%s%d : %s", "Value ", last, text.c_str());
  canvas_->computeScale();
  canvas_->Refresh();
  if (services_ != nullptr) services_->setStatusText(line);
}

// ---- XY pad ---------------------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(XYCanvas, wxPanel)
  EVT_PAINT(XYCanvas::OnPaint)
  EVT_MOUSE_EVENTS(XYCanvas::OnMouse)
wxEND_EVENT_TABLE()
    // clang-format on

    XYCanvas::XYCanvas(wxWindow* parent, XY* module, ContainedGUI* owner)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxDefaultSize, 0, "panel"),
      scale_(std::max(1.0, widgetUIScale())),
      geometry_(XYPadGeometry::atScale(scale_)),
      module_(module),
      owner_(owner),
      xParameter_(module->getParameter(0)),
      yParameter_(module->getParameter(1)) {
  // The pad and a margin of 10 for the marker beyond its far edges.
  const int side = geometry_.span + int(10 * scale_ + 0.5);
  SetSize(side, side);
  SetMinSize(wxSize(side, side));
  applySkinWindowBackground(this);
  // Converting the marker's row to a Y value depends on where the origin is, so the flag is set
  // before the marker is positioned.
  bool bottom = false;
  if (Parameter* p = module->getParameter(2)) p->getValue(bottom);
  originBottom_ = bottom;
  setXFromValue(parameterDouble(xParameter_));
  setYFromValue(parameterDouble(yParameter_));
}

XYCanvas::~XYCanvas() {
  if (HasCapture()) ReleaseMouse();
}

// The figures are computed from the marker's pixel position, so they move in the pad's pixel
// steps.
void XYCanvas::showStatus() {
  if (statusTarget_ == nullptr) return;
  char text[64];
  std::snprintf(text, sizeof text, " X: %.3f Y: %.3f", geometry_.xValueOf(x_),
                geometry_.yValueOf(y_, originBottom_));
  statusTarget_->setStatusText(text);
}

void XYCanvas::OnPaint(wxPaintEvent& event) {
  (void)event;
  wxPaintDC dc(this);
  PrepareDC(dc);
  dc.SetPen(*wxBLACK_PEN);
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  dc.SetFont(scale_ > 1.0 ? wxSMALL_FONT->Scaled(float(scale_)) : *wxSMALL_FONT);
  dc.SetTextForeground(*wxBLACK);
  // The size of the drawn "+" is kept because OnMouse uses it as the marker's hit area, which
  // extends right and down from x_, y_.
  charWidth_ = dc.GetCharWidth();
  charHeight_ = dc.GetCharHeight();
  dc.DrawText("+", x_, y_);
  // The status line redraws itself at once: not from inside this paint.
  CallAfter([this] { showStatus(); });
}

// Clamps the marker to the pad and writes both parameters, even if only one coordinate changed.
// The given point becomes the top left corner of the "+", not its centre.
void XYCanvas::moveMarkerTo(int px, int py) {
  x_ = std::clamp(px, 0, geometry_.span);
  y_ = std::clamp(py, 0, geometry_.span);
  if (xParameter_ != nullptr) {
    xParameter_->setValue(geometry_.xValueOf(x_));
    owner_->notifyParameterEdited(module_, xParameter_);
  }
  if (yParameter_ != nullptr) {
    yParameter_->setValue(geometry_.yValueOf(y_, originBottom_));
    owner_->notifyParameterEdited(module_, yParameter_);
  }
  showStatus();
}

void XYCanvas::OnMouse(wxMouseEvent& event) {
  const int px = event.GetX(), py = event.GetY();
  const bool onMarker = px >= x_ && px <= x_ + charWidth_ && py >= y_ && py <= y_ + charHeight_;
  if (event.LeftDown()) {
    if (!HasCapture()) CaptureMouse();
    // Pressing on the marker itself only starts a drag; a press anywhere else first brings the
    // marker to the pointer.
    if (!onMarker) {
      moveMarkerTo(px, py);
      Refresh(true);
    }
    dragging_ = true;
  } else if (event.LeftUp()) {
    if (HasCapture()) ReleaseMouse();
    dragging_ = false;
  }
  if (HasCapture() && event.Dragging()) {
    if (onMarker) dragging_ = true;
    if (dragging_) {
      moveMarkerTo(px, py);
      Refresh(true);
    }
  }
  event.Skip();
}

XYGUI::XYGUI(XY* module, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(300, 300),
              wxTAB_TRAVERSAL | wxBORDER_NONE, "panel"),
      module_(module),
      services_(servicesOf(parent)) {
  applySkinWindowBackground(this);
  // One column with gaps of 5, which puts the check box below the pad.
  auto* sizer = new wxFlexGridSizer(1, 5, 5);
  canvas_ = new XYCanvas(this, module, this);
  canvas_->setStatusTarget(services_);
  sizer->Add(canvas_, 0, 0, 0);
  const int id = services_ != nullptr ? services_->allocateControlIds() : wxID_ANY;
  Parameter* origin = module->getParameter(2);
  bool bottom = false;
  if (origin != nullptr) origin->getValue(bottom);
  checkBox_ =
      new CheckBox(this, id, wxString::FromUTF8(origin != nullptr ? origin->getName() : ""));
  checkBox_->SetValue(bottom);
  checkBox_->Bind(wxEVT_CHECKBOX, &XYGUI::OnOriginCheckBox, this);
  sizer->Add(checkBox_, 0, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
  SetSizer(sizer);
  sizer->SetSizeHints(this);
}

void XYGUI::OnOriginCheckBox(wxCommandEvent& event) {
  (void)event;
  const bool bottom = checkBox_->GetValue();
  if (Parameter* origin = module_->getParameter(2)) {
    origin->setValue(bottom);
    notifyParameterEdited(module_, origin);
  }
  canvas_->setOrigin(bottom);
}

void XYGUI::parametersChanged(const std::set<int32_t>& ids) {
  // Set only for the two coordinates; a change of origin alone skips the repaint and the status
  // text at the end.
  bool moved = false;
  for (int32_t id : ids) {
    if (id == 0) {
      canvas_->setXFromValue(parameterDouble(module_->getParameter(0)));
      moved = true;
    } else if (id == 1) {
      canvas_->setYFromValue(parameterDouble(module_->getParameter(1)));
      moved = true;
    } else if (id == 2) {
      bool bottom = false;
      if (Parameter* origin = module_->getParameter(2)) origin->getValue(bottom);
      canvas_->setOrigin(bottom);
      checkBox_->SetValue(bottom);
    }
  }
  if (!moved) return;
  canvas_->Refresh(true);
  if (services_ != nullptr) {
    char text[64];
    // These figures come straight from the parameters, unlike those in showStatus, and so are not
    // rounded to the marker's pixel.
    std::snprintf(text, sizeof text, " X: %.3f Y: %.3f", parameterDouble(module_->getParameter(0)),
                  parameterDouble(module_->getParameter(1)));
    services_->setStatusText(text);
  }
}

// ---- installation ---------------------------------------------------------------------------

namespace {

// In this and the factories below, parent must have been passed as a wxWindow pointer: a cast from
// void* cannot adjust the address of some other base or derived class.
ContainedGUI* newVariablePanel(Variable* module, void* parent) {
  return new VariableGUI(module, static_cast<wxWindow*>(parent));
}
// The same panel serves spectral variables, since it needs no more than a Zimble whose parameter 0
// is the value.
ContainedGUI* newSpectralVariablePanel(Zimble* module, void* parent) {
  return new VariableGUI(module, static_cast<wxWindow*>(parent));
}
ContainedGUI* newModulatorPanel(ParameterModulator* module, void* parent) {
  return new ParameterModulatorGUI(module, static_cast<wxWindow*>(parent));
}
ContainedGUI* newCommentPanel(ZimbleComment* module, void* parent) {
  return new CommentGUI(module, static_cast<wxWindow*>(parent));
}
ContainedGUI* newVariablesMultiPanel(VariablesMulti* module, void* parent) {
  return new VariablesMultiGUI(module, static_cast<wxWindow*>(parent));
}
ContainedGUI* newXYPanel(XY* module, void* parent) {
  return new XYGUI(module, static_cast<wxWindow*>(parent));
}

}  // namespace

void installVariablePanels() {
  setVariableEditorFactory(&newVariablePanel);
  setSpectralVariableEditorFactory(&newSpectralVariablePanel);
  setParameterModulatorEditorFactory(&newModulatorPanel);
  setCommentEditorFactory(&newCommentPanel);
  setVariablesMultiEditorFactory(&newVariablesMultiPanel);
  setXYEditorFactory(&newXYPanel);
}

// Has to name the same factories as installVariablePanels; one left out here would stay registered
// after the panels are cleared.
void clearVariablePanels() {
  setVariableEditorFactory(nullptr);
  setSpectralVariableEditorFactory(nullptr);
  setParameterModulatorEditorFactory(nullptr);
  setCommentEditorFactory(nullptr);
  setVariablesMultiEditorFactory(nullptr);
  setXYEditorFactory(nullptr);
}

}  // namespace korvane
