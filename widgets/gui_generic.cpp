/*
 * Builds a plain editor for a module out of its parameter list and keeps controls and parameters
 * in step. The constructor runs build once, which picks the rows, measures the columns, places one
 * control per row and fits the window to the screen. Edits of controls and text editors travel
 * from their tag through paramsByTag to the parameter and on to the module; refreshes travel back
 * from parameter ids through the maps of controls, text editors and file selectors. Those maps
 * hold plain pointers to views that live in the frame. dB parameters sit on normalized positions,
 * which are converted on the way in and out.
 */
#include "widgets/gui_generic.h"

#include <wx/display.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "containers/cz01_text_display.h"
#include "controls/control_records.h"
#include "controls/cz01_knob.h"
#include "controls/cz01_multi_state_button.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "controls/cz03_knob.h"
#include "controls/cz03_slider.h"
#include "controls/slider_records.h"
#include "media/media_pool.h"
#include "model/parameter.h"
#include "model/virtual_parameter.h"
#include "model/zimble.h"
#include "runtime/files.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/option_menu2.h"
#include "toolkit/scroll_view.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/cz01_led.h"
#include "widgets/file_selector_panel.h"
#include "widgets/setup_text_label.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

// The id of the parameter that holds the column count. Being negative, it is dropped by build's
// row filter and gets no control itself.
constexpr int32_t kGenericColumnsParameter = -9;
constexpr int32_t kGenericMenuStyle = 67073;
constexpr int32_t kGenericFrameStyle = 5;
constexpr double kGenericScrollbarWidth = 8;

bool genericAttributeIsOne(const Parameter* p, const char* key) {
  std::string value = "0";
  p->getAttribute(key, value);
  return value == "1";
}

// The media-pool attributes by media kind (0 audio, 1 MIDI, 2 phase vocoder).
constexpr const char* kGenericMediaAttributes[3] = {"isMediaPoolAudio", "isMediaPoolMIDI",
                                                    "isMediaPoolPVOC"};

bool genericHasMediaAttribute(const Parameter* p) {
  for (const char* key : kGenericMediaAttributes)
    if (genericAttributeIsOne(p, key)) return true;
  return false;
}

// Sliders and knobs of these parameters hold a position from 0 to 1 instead of the real value.
// build, valueChanged, the text conversions and parametersChanged all ask this one test; if they
// disagreed, a position would be written as a real value.
bool genericIsDb(const Parameter* p) { return p->getScaling() == 4 || p->getScaling() == 5; }

bool genericIntegerDisplay(const Parameter* p) {
  return p->getScaling() == 6 || p->getPrecision() == 0;
}

double genericRealValue(const Parameter* p) {
  double v = 0.0;
  // A plain text has no number to ask for and yields 0. A text parameter with choices is still
  // asked, as its menu uses the number as the index of the current entry.
  if (p->getValueKind() == kParameterText && !p->isChoice()) return v;
  p->getValue(v);
  return v;
}

bool genericBoolValue(const Parameter* p) {
  bool v = false;
  p->getValue(v);
  return v;
}

int32_t genericIntValue(const Parameter* p) {
  int32_t v = 0;
  p->getValue(v);
  return v;
}

std::string genericTextValue(const Parameter* p) {
  std::string v;
  p->getValue(v);
  return v;
}

// The default as a number: the default text trimmed and parsed; 0 for text parameters and texts
// that are not numbers.
double genericDefaultValue(const Parameter* p) {
  if (p->getValueKind() == kParameterText) return 0.0;
  std::string text = p->getDefaultText();
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return 0.0;
  const auto last = text.find_last_not_of(" \t\r\n");
  // Both positions are inclusive, hence the + 1: for a blank, 0.5 and a line break, first is 1 and
  // last is 3, which leaves three characters.
  text = text.substr(first, last - first + 1);
  double v = 0.0;
  if (!KStringToDouble(text, v)) return 0.0;
  return v;
}

double genericTextWidth(CFontDesc* font, const std::string& text) {
  double w = 0, h = 0;
  if (font != nullptr && !text.empty()) font->getTextExtent(text.c_str(), w, h);
  return w;
}

double genericTextHeight(CFontDesc* font, const std::string& text) {
  double w = 0, h = 0;
  // An empty text is measured as a blank, so a row whose value is still empty keeps the height of
  // a line.
  if (font != nullptr) font->getTextExtent(text.empty() ? " " : text.c_str(), w, h);
  return h;
}

// Rows whose control shows the name itself.
bool genericRowHasLabel(int32_t type, bool labelAtBottom) {
  // A true answer reserves room for the name in the label column; it does not promise a
  // CTextLabel. Horizontal sliders, and knobs with their name at the side, draw the name
  // themselves inside that room.
  if (type == 2 || type == 6 || type == 8 || type == 16) return false;
  return !(type == 13 && labelAtBottom);
}

// A scroll view over the row container's colours: transparent, with a scroller in the value-off
// colour on transparent bars.
CScrollView* genericScrollView(const CRect& rect, const CRect& content, CFrame* frame,
                               int32_t style, const CColor& scroller) {
  auto* scroll = new CScrollView(rect, content, frame, style, kGenericScrollbarWidth);
  scroll->setTransparency(true);
  scroll->setScrollerColor(scroller);
  scroll->setScrollbarBackgroundColor(colorTransparent);
  scroll->setScrollbarFrameColor(colorTransparent);
  return scroll;
}

// Range, default, integer steps and the editor's converter of a knob record (both knob kinds);
// dB parameters work in normalized positions.
template <class Desc>
void genericKnobRange(Desc& d, const Parameter* p, double defaultValue, bool integer, bool db,
                      CZ01Text_TransformExtern* converter) {
  d.minValue = p->getRangeMin();
  d.maxValue = p->getRangeMax();
  d.defaultValue = defaultValue;
  d.integerSteps = integer;
  if (p->isChoice() || db) {
    d.textKind = kTextKindTransform;
    d.textTransform = converter;
  }
  // Runs last because it replaces the real range set above: the knob turns from 0 to 1, and the
  // default is moved to the same scale.
  if (db) {
    d.minValue = 0;
    d.maxValue = 1;
    d.defaultValue = p->toNormalized(defaultValue);
  }
}

}  // namespace

const std::vector<TextAreaOwnerRule>& textAreaOwnerRules() {
  // Built on the first call and kept, so the returned reference stays valid. build looks a text
  // area's owner up here to find the height of its scrolled content.
  static const std::vector<TextAreaOwnerRule> rules = {
      {"KHIDToMIDI", 0x4000, 300, 600, false, true},
      {"Comment", 0x2000, 117, 0, true, false},
      {"MIDIMonitor", 0x1000, 65, 130, true, true},
      {"MIDIMonitor.Passthrough", 0x1000, 65, 130, true, true},
      {"MIDIMonitor2", 0x1000, 65, 130, true, true},
      {"MIDIMonitor2.Passthrough", 0x1000, 65, 130, true, true},
      {"discrete.Monitor", 0x1000, 65, 130, true, false},
  };
  return rules;
}

// Everything one construction reads once: style inputs, fonts and screen limits.
struct GUIGeneric::Layout {
  std::string style;
  // These sizes are placeholders until build reads the style rectangles. The lengths in here are
  // unscaled units, while the editor's own width and height are in scaled pixels.
  double LW = 200, RH = 16, BH = 16;
  CRect ledRect{0, 0, 14, 14};
  double roundRatio = 0.2;
  CColor background, labelFont, labelFontHL;
  CColor valueOn, valueOnHL, valueOff, valueOffHL, valueTextHL, knob, knobHL;
  CFontDesc* font0 = nullptr;
  CFontDesc* font2 = nullptr;
  CFontDesc* font3 = nullptr;
  CFontDesc* font4 = nullptr;
  bool labelAtBottom = false;
  bool labelsExist = true;
  int32_t columns = 1;
  std::vector<double> labelWidth;    // A per column
  std::vector<double> controlWidth;  // C per column
};

wxBEGIN_EVENT_TABLE(GUIGeneric, wxPanel) EVT_SIZE(GUIGeneric::OnSize) wxEND_EVENT_TABLE()

    GUIGeneric::GUIGeneric(Zimble* m, EditorFrameServices* services, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
              "panel"),
      module(m),
      container(services) {
  build();
}

GUIGeneric::~GUIGeneric() {
  // A kind's list is non-empty exactly when build registered this editor for it, so the same test
  // decides what to remove. The editor must be off the pool's listeners before it goes, or the
  // pool would call a dead object.
  if (MediaPool::exists()) {
    for (int kind = 0; kind < 3; ++kind)
      if (!mediaList(kind)->empty()) MediaPool::instance()->removeListener(this, kind);
  }
  // The maps and the LED list point at views inside the frame, so they are emptied before the
  // frame is released.
  controlsByParam.clear();
  textEditorsByParam.clear();
  fileSelectorsByParam.clear();
  labelsByParam.clear();
  leds.clear();
  if (frame != nullptr) {
    frame->forget();
    frame = nullptr;
  }
}

int32_t GUIGeneric::nextTag() {
  return container != nullptr ? container->allocateControlIds(0) : localTag++;
}

void GUIGeneric::build() {
  Layout L;
  const UIStyles& styles = *UIStyles::instance();
  L.style = std::string(styles.currentStyleName());

  // 1-2: column count and the rows.
  int32_t columns = 1;
  // A module without this parameter gets one column. The count is then raised to at least 1,
  // because the height estimate and the final remainder divide by it.
  if (Parameter* p = module->getParameter(kGenericColumnsParameter)) columns = genericIntValue(p);
  L.columns = std::max(1, columns);
  const int32_t N = L.columns;
  std::vector<Parameter*> all;
  module->collectAllParameters(all);
  struct Row {
    Parameter* p;
    int32_t id, type, column;
    bool label;
    std::string name;
  };
  std::vector<Row> rows;
  L.labelAtBottom = knobLabelAtBottomSetting();
  bool anyMedia = false;
  for (Parameter* p : all) {
    if (p == nullptr) continue;
    // Asked before the row filter, so a media parameter without a row of its own still makes the
    // frame accept drops.
    if (genericHasMediaAttribute(p)) anyMedia = true;
    const int32_t type = p->getControlType();
    if (p->getId() < 0 || type < 1 || type > 19) continue;
    rows.push_back(
        {p, p->getId(), type, 0, genericRowHasLabel(type, L.labelAtBottom), p->getDisplayName()});
  }
  const int32_t R = int32_t(rows.size());

  // 4: style inputs, scale and screen limits.
  const CRect& labelRect = styles.getRect(L.style, 0);
  L.LW = labelRect.getWidth();
  L.RH = labelRect.getHeight();
  L.BH = labelRect.bottom - styles.getRect(L.style, 1).top;
  L.ledRect = styles.getRect(L.style, 2);
  L.roundRatio = styles.getProperty(L.style, kStylePropertyOnOffRoundedRectRatio);
  L.background = styles.getColour(L.style, kStyleContainerBackground, 1);
  L.labelFont = styles.getColour(L.style, kStyleLabelFont, 1);
  L.labelFontHL = styles.getColour(L.style, kStyleLabelFontHL, 1);
  L.valueOn = styles.getColour(L.style, kStyleValueOn, 0);
  L.valueOnHL = styles.getColour(L.style, kStyleValueOnHL, 0);
  L.valueOff = styles.getColour(L.style, kStyleValueOff, 0);
  L.valueOffHL = styles.getColour(L.style, kStyleValueOffHL, 0);
  L.valueTextHL = styles.getColour(L.style, kStyleValueTextHL, 1);
  L.knob = styles.getColour(L.style, kStyleKnob, 0);
  L.knobHL = styles.getColour(L.style, kStyleKnobHL, 0);
  L.font0 = styles.getFont(L.style, 0, 1.0);
  L.font2 = styles.getFont(L.style, 2, 1.0);
  L.font3 = styles.getFont(L.style, 3, 1.0);
  L.font4 = styles.getFont(L.style, 4, 1.0);
  applySkinWindowBackground(this);

  scale = widgetUIScale();
  // Written as a negation so that NaN is caught along with zero and negative values; the scale is
  // a divisor from here on.
  if (!(scale > 0)) scale = 1.0;
  double screenW = 1920, screenH = 1080;
  {
    int index = wxDisplay::GetFromWindow(GetParent() != nullptr ? GetParent() : this);
    if (index == wxNOT_FOUND) index = 0;
    if (index < int(wxDisplay::GetCount())) {
      const wxRect r = wxDisplay(unsigned(index)).GetGeometry();
      screenW = r.GetWidth();
      screenH = r.GetHeight();
    }
  }
  // The limits are in unscaled units, with 150 units of height kept free: a screen 1080 high gives
  // 930 at scale 1 and 540 - 150 = 390 at scale 2.
  const double Hmax = screenH / scale - 150;
  const double Wmax = screenW / scale;

  // 5: first size estimate.
  const double W0 = (L.LW + 140) * N;
  // The estimate takes each row as one line: ten rows in two columns at a row height of 16 give 10
  // * 24 / 2 + 8 = 128. That is enough to create the frame; the size is settled after the controls
  // are placed.
  const double H0 = R * (L.RH + 8) / N + 8;
  width = std::min(W0, Wmax) * scale;
  height = std::min(H0, Hmax) * scale;
  SetSize(int(width), int(height));

  // 6-7: frame and row container.
  WxParent parentWindow(this);
  const CRect frameRect(0, 0, width / scale, height / scale);
  if (anyMedia)
    frame = new CFrameDroppable(frameRect, &parentWindow, this, this, 0, kGenericFrameStyle, scale);
  else
    frame = new CFrame(frameRect, &parentWindow, this, 0, kGenericFrameStyle, scale);
  frame->setBackgroundColor(L.background);
  // The container stays outside the frame until its final size is known, since it goes either into
  // the frame or into a scroll view.
  rowContainer = new CViewContainer(CRect(0, 0, W0, H0), frame);
  rowContainer->setBackgroundColor(L.background);

  // 8: the records, filled from the style sheet.
  SliderDesc sliderDesc;
  styles.fillSliderStyle(sliderDesc, L.style, 1, 1.0);
  OnOffButtonDesc onOffDesc;
  styles.fillOnOffButtonStyle(onOffDesc, L.style, 1, 1.0);
  ButtonStyle buttonDesc;
  styles.fillTextButtonStyle(buttonDesc, L.style, 1, 1.0);
  TextEditorDesc editorDesc;
  styles.fillTextEditorStyle(editorDesc, L.style, 1, 1.0);
  TextDisplayDesc displayDesc;
  styles.fillTextDisplayStyle(displayDesc, L.style, 1, 1.0);
  LEDDesc ledDesc;
  styles.fillLEDStyle(ledDesc, L.style, 1, 1.0);
  KnobDesc knobDesc;
  styles.fillCZ03KnobStyle(knobDesc, L.style, 1, 1.0);
  CZ01KnobDesc knob1Desc;
  styles.fillKnobStyle(knob1Desc, L.style, 1, 1.0);

  // 9: label columns.
  L.labelWidth.assign(size_t(N), 0.0);
  {
    int32_t c = 1;
    bool measured = false;
    for (Row& row : rows) {
      // Rows are dealt out from left to right: with three columns, rows 0 to 6 land in columns 0,
      // 1, 2, 0, 1, 2, 0. The placement pass wraps after the same count, which keeps names and
      // controls in the columns measured for them.
      row.column = c - 1;
      if (row.label) {
        const double w = genericTextWidth(L.font0, row.name);
        double& slot = L.labelWidth[size_t(N == 1 ? 0 : c - 1)];
        slot = std::max(slot, w);
        measured = true;
      }
      if (N > 1 && ++c > N) c = 1;
    }
    for (double& w : L.labelWidth) w += 10;
    // Without any measured name (only self-naming rows) there is no label column.
    L.labelsExist = measured;
  }

  // Choice menu narrowing: the narrowed width m, or 0 when the menu keeps its width.
  auto menuWidth = [&](Parameter* p) {
    // Entries of dynamic and media menus can change after the build, through choice_reset or the
    // media pool, so a width measured now would not hold.
    if (genericAttributeIsOne(p, "isDynamicChoice") || genericHasMediaAttribute(p)) return 0.0;
    double widest = 0;
    for (const std::string& choice : p->getChoices())
      widest = std::max(widest, genericTextWidth(L.font0, choice));
    return widest + 20;
  };
  auto multiStateWidth = [&](Parameter* p, std::string& first, std::string& second) {
    const std::vector<std::string> choices = p->getChoices();
    first = choices.size() > 0 ? choices[0] : "Activate";
    second = choices.size() > 1 ? choices[1] : "Deactivate";
    if (choices.empty()) second = "Deactivate";
    return std::max(genericTextWidth(L.font0, first), genericTextWidth(L.font0, second));
  };

  // Pass 0: natural widths per column.
  L.controlWidth.assign(size_t(N), 0.0);
  {
    for (const Row& row : rows) {
      // Pass 1 places controls by these widths, so a case here and its partner there must agree on
      // font and margins; a change in one place alone would make neighbours overlap or drift
      // apart.
      double& C = L.controlWidth[size_t(row.column)];
      Parameter* p = row.p;
      switch (row.type) {
        case 1:
        case 18:
          if (C < L.LW + 120) C = L.LW;
          break;
        case 14:
          C = std::max(C, genericTextWidth(L.font0, row.name));
          break;
        case 2:
        case 16:
          C = std::max(C, genericTextWidth(onOffDesc.font, row.name) + 20);
          break;
        case 3: {
          const double m = menuWidth(p);
          // A menu narrower than the style's label width keeps its own width; a wider one asks for
          // the label width: 90 stays 90, while 260 at a label width of 200 becomes 200.
          C = std::max(C, (m > 0 && m <= L.LW) ? m : L.LW);
          break;
        }
        case 6:
        case 8:
          C = std::max(C, genericTextWidth(buttonDesc.font, row.name) + 20);
          break;
        case 9: {
          std::string a, b;
          C = std::max(C, multiStateWidth(p, a, b) + 10);
          break;
        }
        case 10:
        case 12:
        case 17: {
          CFontDesc* f = row.type == 10 ? L.font0 : row.type == 17 ? L.font2 : L.font3;
          C = std::max(C, 2 * genericTextWidth(f, genericTextValue(p)) + 20);
          break;
        }
        case 11:
        case 15:
          C = std::max(C, 34.0);
          break;
        case 13:
          C = std::max(C, 24.0 + 20);
          break;
        case 19:
          C = std::max(C, 60.0);
          break;
        default:  // 4, 5, 7
          C = std::max(C, L.LW);
          break;
      }
    }
  }

  // Pass 1: the controls. Every parameter takes one tag in each pass, rows or not.
  for (size_t i = 0; i < all.size(); ++i) nextTag();
  double x = 10, y = 8, rowMax = 0, lastRowHeight = 0, right = 0;
  int32_t counter = 1;
  size_t rowIndex = 0;
  for (Parameter* p : all) {
    const int32_t tag = nextTag();
    // rows is a subset of all in the same order, so one index is enough to find a parameter's row.
    // The tag has been taken by now, also for parameters that are skipped here.
    if (rowIndex >= rows.size() || rows[rowIndex].p != p) continue;
    const Row& row = rows[rowIndex++];
    const int32_t id = row.id;
    const int32_t type = row.type;
    const double A = L.labelsExist ? L.labelWidth[size_t(N == 1 ? 0 : row.column)] : 0;
    const double C = L.controlWidth[size_t(row.column)];
    const double RH = L.RH;
    const double value = genericRealValue(p);
    const double defaultValue = genericDefaultValue(p);
    const bool integer = genericIntegerDisplay(p);
    const bool db = genericIsDb(p);
    const bool enabled = p->isEnabled();
    double advance = 0, rowHeight = RH + 8;
    CRect placed;

    auto addLabel = [&](double labelHeight) {
      auto* label = new CTextLabel(CRect(x, y, x + A, y + labelHeight), row.name.c_str());
      setupTextLabel(label, L.font0, L.labelFont, 0);
      rowContainer->addView(label);
      labelsByParam[id] = label;
    };
    // Enters the control under both keys: by tag for edits coming in, by parameter id for
    // refreshes going out. It also notes the view's rectangle, from which the content's right edge
    // is found.
    auto prepareControl = [&](CControl* control) {
      control->setMouseEnabled(enabled);
      control->setWantsFocus(true);
      rowContainer->addView(control);
      paramsByTag[tag] = {id, type};
      controlsByParam[id] = {id, tag, type, control};
      placed = control->getViewSize();
    };
    // Takes the template by value and returns the filled copy. The dB block comes last, as it
    // replaces the real range and default with normalized ones and has this editor turn positions
    // into texts.
    auto sliderRecord = [&](SliderDesc d) {
      d.minValue = p->getRangeMin();
      d.maxValue = p->getRangeMax();
      d.defaultValue = defaultValue;
      d.isInteger = integer;
      d.valueFormat = integer ? "%d" : "%g";
      d.label = row.name;
      if (p->isChoice()) {
        d.textKind = kTextKindTransform;
        d.textTransform = this;
      }
      if (db) {
        d.minValue = 0;
        d.maxValue = 1;
        d.defaultValue = p->toNormalized(defaultValue);
        d.textKind = kTextKindTransform;
        d.textTransform = this;
      }
      return d;
    };
    auto sliderValue = [&] { return db ? p->getNormalized() : value; };

    switch (type) {
      case 1:
      case 18: {
        SliderDesc d = sliderRecord(sliderDesc);
        d.isVertical = false;
        // Name, gap and a track of 200 share one view: at a label width of 60 the track runs from
        // 70 to 270 in a view 280 wide.
        d.viewRect = CRect(x, y, x + A + 220, y + RH);
        d.labelRect = CRect(0, 0, A, RH);
        d.trackRect = CRect(A + 10, 0, A + 210, RH);
        d.handleRect = CRect(0, 0, 10, RH);
        auto* slider = new CZ03Slider(d, this, tag);
        slider->setValue(sliderValue());
        prepareControl(slider);
        advance = A + 230;
        break;
      }
      case 14: {
        // The name is drawn above the track inside the slider's own view, so the pen steps over
        // the label column first. The advance below counts from the moved pen and leaves A out.
        x += A;
        SliderDesc d = sliderRecord(sliderDesc);
        d.isVertical = true;
        // Centres the track, which is as wide as a row is high: with a column of 60 and a row
        // height of 16 it runs from 27 to 43 in a view 70 wide.
        const double m = (C + 10 - RH) / 2;
        d.viewRect = CRect(x, y, x + C + 10, y + RH + 8 + L.LW);
        d.labelRect = CRect(0, 0, C, RH);
        d.trackRect = CRect(m, RH + 8, m + RH, RH + 8 + L.LW);
        d.handleRect = CRect(m, 0, m + RH, 10);
        auto* slider = new CZ03Slider(d, this, tag);
        slider->setValue(sliderValue());
        prepareControl(slider);
        advance = C + 20;
        rowHeight = RH + 8 + L.LW + 8;
        break;
      }
      case 2:
      case 16: {
        OnOffButtonDesc d = onOffDesc;
        const double left = L.labelsExist ? x + A + 10 : x;
        const double t = genericTextWidth(d.font, row.name);
        const double h = (C - (t + 20)) / 2;
        const double u = (RH - L.BH) / 2;
        d.viewRect = CRect(left, y, left + C, y + RH);
        d.shapeRect = CRect(h, u, h + t + 20, u + L.BH);
        d.titleRect = CRect(h + 10, u, h + 10 + t, u + L.BH);
        d.title = row.name;
        d.actOnPress = d.momentary = type == 16;
        d.initialValue = genericBoolValue(p) ? 1.0f : 0.0f;
        auto* button = new CZ01OnOffButton(d, this, tag);
        button->setValue(genericBoolValue(p) ? 1.0 : 0.0);
        prepareControl(button);
        advance = C + A + 20;
        rowHeight = L.BH + 8;
        break;
      }
      case 3: {
        addLabel(RH);
        double m = menuWidth(p);
        double menuW = L.LW, s = 0;
        // A menu narrower than its column is centred: 90 in a column of 200 gives s = 55. The
        // advance then comes to A + 30 + 110 + 90, the same as for a menu that fills the column.
        if (m > 0 && C > m) {
          menuW = m;
          s = (C - m) / 2;
        } else if (m > 0 && C == m) {
          menuW = m;
        }
        const double left = x + A + 10 + s;
        auto* menu = new COptionMenu2(CRect(left, y, left + menuW, y + RH), this, tag, nullptr,
                                      nullptr, kGenericMenuStyle);
        for (const std::string& choice : p->getChoices()) menu->addEntry(choice.c_str());
        menu->setFont(L.font0);
        menu->setFontColor(L.labelFont);
        menu->setHoverFontColor(L.labelFontHL);
        menu->setBackColor(L.valueOff);
        menu->setHoverBackColor(L.valueOffHL);
        menu->setRoundRectRatio(float(L.roundRatio));
        menu->setHoriAlign(1);
        menu->setCurrent(int32_t(value));
        menu->setValue(value);
        prepareControl(menu);
        advance = A + 30 + 2 * s + menuW;
        for (int kind = 0; kind < 3; ++kind) {
          if (!genericAttributeIsOne(p, kGenericMediaAttributes[kind])) continue;
          std::vector<int32_t>& ids = *mediaList(kind);
          // The editor registers with the pool once per kind, on the first menu of that kind. This
          // has to come before the push, which makes the list non-empty.
          if (ids.empty()) MediaPool::instance()->addListener(this, kind);
          ids.push_back(id);
        }
        break;
      }
      case 4: {
        addLabel(RH);
        const CRect area(x + A + 10, y, x + A + 210, y + RH);
        // A text parameter gets an editor, which reports through textChanged and is kept in its
        // own map. A number gets a display that goes through valueChanged like the other controls.
        if (p->getValueKind() == kParameterText) {
          TextEditorDesc d = editorDesc;
          d.viewRect = area;
          d.textRect = CRect(0, 0, area.getWidth(), area.getHeight());
          auto* editor = new CTextEditor(d, tag);
          editor->setText(genericTextValue(p));
          editor->setTextListener(this);
          editor->setMouseEnabled(enabled);
          editor->setWantsFocus(true);
          rowContainer->addView(editor);
          paramsByTag[tag] = {id, type};
          textEditorsByParam[id] = editor;
          placed = area;
        } else {
          TextDisplayDesc d = displayDesc;
          d.viewRect = area;
          d.minValue = p->getRangeMin();
          d.maxValue = p->getRangeMax();
          d.integerDisplay = integer;
          d.format = integer ? "%d" : "%g";
          d.editFormat = integer ? "%d" : "%lf";
          d.initialValue = value;
          auto* display = new CZ01TextDisplay(d, this, tag);
          display->setValue(value);
          display->setDefaultValue(defaultValue);
          prepareControl(display);
        }
        advance = A + 220;
        break;
      }
      case 5: {
        addLabel(RH);
        TextEditorDesc d = editorDesc;
        const bool readOnly = genericAttributeIsOne(p, "textAreaReadOnly");
        d.editOnClick = d.writable = d.multiLineEdit = !readOnly;
        d.multiLine = true;
        d.font = genericAttributeIsOne(p, "textAreaMonospace") ? L.font4 : L.font0;
        const double F = d.font != nullptr ? d.font->getSize() : 12;
        const CRect area(x + A + 10, y, x + A + 210, y + 20 * F);
        double contentHeight = 0;
        if (genericAttributeIsOne(p, "textAreaScrollviewNeeded")) {
          Parameter* owned = p;
          const bool isVirtual = dynamic_cast<VirtualParameter*>(p) != nullptr;
          // A virtual parameter may point at another virtual one, so the chain is followed to its
          // end or to the last one without a target. The module that owns the parameter found
          // there decides the rule, not the module being edited.
          while (auto* v = dynamic_cast<VirtualParameter*>(owned)) {
            if (v->getTarget() == nullptr) break;
            owned = v->getTarget();
          }
          Zimble* owner = isVirtual ? owned->getOwnerZimble() : module;
          const std::string typeId = owner != nullptr ? owner->getTypeId() : std::string();
          const TextAreaOwnerRule* rule = nullptr;
          for (const TextAreaOwnerRule& r : textAreaOwnerRules())
            if (typeId == r.typeId && (!r.virtualOnly || isVirtual)) rule = &r;
          if (rule != nullptr) {
            // A rule of 65 font sizes and 130 extra gives 65 * 12 + 130 = 910 units at font size
            // 12, against 240 visible ones.
            contentHeight = rule->fontSizes * F + rule->extra;
            if (rule->extraFlag && (rule->virtualOnly || !isVirtual)) d.noWrap = true;
          }
        }
        CView* shown = nullptr;
        CTextEditor* editor = nullptr;
        if (contentHeight > 0) {
          d.viewRect = CRect(0, 0, area.getWidth() - 8, contentHeight);
          d.textRect = CRect(0, 0, area.getWidth() - 8, contentHeight);
          editor = new CTextEditor(d, tag);
          CScrollView* scroll =
              genericScrollView(area, CRect(0, 0, area.getWidth() - 8, contentHeight), frame,
                                kVerticalScrollbar | kDontDrawFrame, L.valueOff);
          scroll->addView(editor);
          shown = scroll;
        } else {
          d.viewRect = area;
          d.textRect = CRect(0, 0, area.getWidth(), area.getHeight());
          editor = new CTextEditor(d, tag);
          shown = editor;
        }
        editor->setText(genericTextValue(p));
        editor->setTextListener(this);
        editor->setWantsFocus(true);
        editor->setMouseEnabled(enabled);
        rowContainer->addView(shown);
        paramsByTag[tag] = {id, type};
        textEditorsByParam[id] = editor;
        // Keeps the outermost view, so that rowRect answers with the visible area and not with the
        // tall editor inside a scroll view.
        textAreaViews[id] = shown;
        placed = area;
        advance = A + 220;
        rowHeight = 20 * F + 8;
        break;
      }
      case 6:
      case 8: {
        ButtonStyle d = buttonDesc;
        d.title = row.name;
        if (type == 8 && row.name == "MediaPool Shortcut") d.title = "Add File(s) to MediaPool";
        const double t = genericTextWidth(d.font, d.title);
        const double k = L.labelsExist ? (C - 10 - (t + 10)) / 2 + A + 10 : 120;
        d.viewRect = CRect(x + k, y, x + k + t + 10, y + L.BH);
        auto* button = new CZ01TextButton(d, this, tag);
        prepareControl(button);
        advance = k + t + 20;
        rowHeight = L.BH + 8;
        break;
      }
      case 7: {
        addLabel(RH);
        // This view browses and writes the parameter by itself, so it gets no entry in paramsByTag
        // and its edits do not pass through valueChanged here.
        auto* selector = new CZ01FileSelectorPanel(
            CRect(x + A + 10, y, x + A + 210, y + 2 * RH + 8), frame, p, 1, this);
        selector->setWantsFocus(true);
        rowContainer->addView(selector);
        fileSelectorsByParam[id] = selector;
        placed = selector->getViewSize();
        advance = A + 220;
        rowHeight = 2 * RH + 16;
        break;
      }
      case 9: {
        addLabel(RH);
        std::string first, second;
        const double w = multiStateWidth(p, first, second);
        MultiStateButtonDesc d;
        // The button is 10 wider than the wider of its two texts, 5 on either side, so it keeps
        // its size when the state changes.
        d.viewRect = CRect(x + A + 10, y, x + A + 20 + w, y + RH);
        d.roundRatio = float(L.roundRatio);
        for (int s = 0; s < 2; ++s) {
          ButtonStateDesc state;
          state.rect = CRect(5, 0, w + 5, RH);
          state.value = s;
          state.text = s == 0 ? first : second;
          state.font = L.font0;
          state.fillColor = buttonDesc.offColor;
          state.fillColorHover = buttonDesc.offColorHover;
          state.fontColor = buttonDesc.fontColor;
          state.fontColorHover = buttonDesc.fontColorHover;
          d.states.push_back(state);
        }
        d.initialValue = value;
        auto* button = new CZ01MultiStateButton(d, this, tag);
        button->setValue(value);
        prepareControl(button);
        advance = A + 30 + w;
        break;
      }
      case 10:
      case 12:
      case 17: {
        CFontDesc* f = type == 10 ? L.font0 : type == 17 ? L.font2 : L.font3;
        const std::string text = genericTextValue(p);
        const double nameHeight = genericTextHeight(L.font0, row.name);
        const double valueHeight = genericTextHeight(f, text);
        const double v = genericTextWidth(f, text);
        addLabel(nameHeight);
        auto* label =
            new CTextLabel(CRect(x + A + 10, y, x + A + 10 + 2 * v, y + valueHeight), text.c_str());
        setupTextLabel(label, f, L.labelFont, 0);
        // The label shows a value and is not edited, so it carries the parameter id as its tag and
        // is left out of paramsByTag.
        label->setTag(id);
        rowContainer->addView(label);
        controlsByParam[id] = {id, id, type, label};
        placed = label->getViewSize();
        advance = A + 2 * v + 10;
        rowHeight = std::max(nameHeight, valueHeight) + 8;
        break;
      }
      case 11:
      case 15: {
        addLabel(RH);
        LEDDesc d = ledDesc;
        const double ew = L.ledRect.getWidth(), eh = L.ledRect.getHeight();
        const double top = y + (RH - eh) / 2;
        const double left = x + A + 10 + (C - ew) / 2;
        d.viewRect = CRect(left, top, left + ew, top + eh);
        auto* led = new CZ01LED(d, this, -1);
        // Type 15 shows a lasting state from the start. Type 11 gets no mode here, as it flashes
        // when parametersChanged finds its value true.
        if (type == 15) led->setMode(genericBoolValue(p) ? kLEDOn : kLEDOff);
        rowContainer->addView(led);
        controlsByParam[id] = {id, tag, type, led};
        paramsByTag[tag] = {id, type};
        leds.push_back(led);
        placed = led->getViewSize();
        advance = A + 34 + (C - ew) / 2;
        break;
      }
      case 13: {
        KnobDesc d = knobDesc;
        genericKnobRange(d, p, defaultValue, integer, db, this);
        d.valueFormat = integer ? "%d" : "%g";
        d.label = row.name;
        d.labelFont = d.valueFont = L.font0;
        d.valueRingTrackColor = L.valueOff;
        d.valueRingFillColor = L.valueOn;
        d.valueRingTrackColorHover = L.valueOffHL;
        d.valueRingFillColorHover = L.valueOnHL;
        d.valueColor = L.valueTextHL;
        d.labelColor = L.labelFont;
        d.coverColor = L.background;
        d.bodyFillColor = L.knob;
        d.bodyFillColorHover = L.knobHL;
        d.wheelStep = 0.04;
        // With a label column the name stands to the left of a knob 24 wide; without one it goes
        // below the knob, in a small view whose height grows with the font size.
        if (L.labelsExist) {
          const double q = A + 10 + (C - 30) / 2;
          d.viewRect = CRect(x, y, x + A + 10 + C, y + 36);
          d.labelRect = CRect(0, 0, A, 36);
          d.knobRect = CRect(q, 6, q + 24, 30);
          rowHeight = 44;
        } else {
          const double fs = L.font0 != nullptr ? L.font0->getSize() : 11;
          d.viewRect = CRect(x, y, x + 46, y + 42 + fs);
          d.labelRect = CRect(0, 38, 36, 42 + fs);
          d.knobRect = CRect(6, 6, 30, 30);
          rowHeight = 50 + fs;
        }
        auto* knob = new CZ03Knob(d, this, tag);
        knob->setValue(db ? p->getNormalized() : value);
        prepareControl(knob);
        advance = d.viewRect.getWidth() + 10;
        break;
      }
      case 19: {
        addLabel(RH);
        CZ01KnobDesc d = knob1Desc;
        d.viewRect = CRect(x + A + 10, y, x + A + 70, y + RH);
        genericKnobRange(d, p, defaultValue, integer, db, this);
        // Uses the range that genericKnobRange has just set, so it must follow that call. A
        // whole-number range of 0 to 127 gives 128 * 0.005 = 0.64 steps for each pixel.
        d.stepsPerPixel = integer ? (d.maxValue - d.minValue + 1) * 0.005 : -1;
        auto* knob = new CZ01Knob(d, this, tag);
        knob->setValue(db ? p->getNormalized() : value);
        prepareControl(knob);
        advance = A + 80;
        break;
      }
      default:
        break;
    }
    right = std::max(right, placed.right + 10);

    // The pen flows to the next row.
    if (N == 1) {
      y += rowHeight;
      x = 10;
    } else if (++counter > N) {
      // In a row of several columns the tallest control decides the step down. With two columns,
      // the first control raises the counter to 2 and moves the pen right; the second raises it to
      // 3 and starts a new line.
      rowMax = std::max(rowMax, rowHeight);
      y += rowMax;
      x = 10;
      counter = 1;
      rowMax = 0;
    } else {
      x += advance;
      rowMax = std::max(rowMax, rowHeight);
      lastRowHeight = rowHeight;
    }
  }

  // Final size.
  if (R % N != 0) y += lastRowHeight;
  contentW = right;
  contentH = y;
  const double startW = width / scale, startH = height / scale;
  bool clamped = false;
  if (contentW != startW || contentH != startH) {
    double w = width, h = height;
    if (contentH != startH) h = contentH * scale;
    if (contentW != startW) w = contentW * scale;
    const bool clampH = h > Hmax * scale;
    const bool clampW = w > Wmax * scale;
    if (clampH) h = Hmax * scale;
    if (clampW) w = Wmax * scale;
    clamped = clampH || clampW;
    if (clampH && clampW) {
      // Cut on both axes, the window is shrunk further to keep the content's proportions. With
      // content of 3000 by 2790 and limits of 1920 by 930, rw is 1.5625 and rh is 3, so the width
      // falls from 1920 to 1000; 1000 by 930 has the shape of 3000 by 2790.
      const double rw = contentW / Wmax, rh = contentH / Hmax;
      if (rw < rh)
        w *= rw / rh;
      else if (rw > rh)
        h *= rh / rw;
    }
    width = w;
    height = h;
    SetSize(int(width), int(height));
    const double viewW = width / scale, viewH = height / scale;
    if (contentH > viewH || contentW > viewW || clamped) {
      int32_t style = kDontDrawFrame;
      // The tests use the final view size, so an axis gets a scroll bar only where the content
      // exceeds what is shown.
      if (contentH > viewH) style |= kVerticalScrollbar;
      if (contentW > viewW) style |= kHorizontalScrollbar;
      frame->setSize(viewW, viewH);
      CScrollView* scroll = genericScrollView(
          CRect(0, 0, viewW, viewH), CRect(0, 0, contentW, contentH), frame, style, L.valueOff);
      rowContainer->setViewSize(CRect(0, 0, contentW, contentH));
      // The area that takes the mouse is kept apart from the view's size, so both are set;
      // otherwise rows beyond the first estimate would not react to clicks.
      rowContainer->setMouseableArea(CRect(0, 0, contentW, contentH));
      scroll->addView(rowContainer);
      frame->addView(scroll);
      scrolled = true;
    } else {
      rowContainer->setViewSize(CRect(0, 0, viewW, viewH));
      rowContainer->setMouseableArea(CRect(0, 0, viewW, viewH));
      frame->setSize(viewW, viewH);
      frame->addView(rowContainer);
    }
  } else {
    frame->addView(rowContainer);
  }
  SetMinClientSize(wxSize(int(width), int(height)));
  frame->invalid();
}

CTextLabel* GUIGeneric::labelOf(int32_t id) const {
  auto it = labelsByParam.find(id);
  return it == labelsByParam.end() ? nullptr : it->second;
}

CRect GUIGeneric::rowRect(int32_t id) const {
  // The text area map comes first because its editors are also in textEditorsByParam, where a
  // scrolled one would report its full content height. An id found in none of the maps gives a
  // default rectangle.
  if (auto it = textAreaViews.find(id); it != textAreaViews.end()) return it->second->getViewSize();
  if (auto it = controlsByParam.find(id); it != controlsByParam.end())
    return it->second.control->getViewSize();
  if (auto it = textEditorsByParam.find(id); it != textEditorsByParam.end())
    return it->second->getViewSize();
  if (auto it = fileSelectorsByParam.find(id); it != fileSelectorsByParam.end())
    return it->second->getViewSize();
  return CRect();
}

Parameter* GUIGeneric::parameterOfTag(int64_t tag, int32_t* type) {
  // The parameter is looked up by id on each call, so the answer can be null even for a known tag
  // if the module no longer has it. type is written only when the tag is known.
  auto it = paramsByTag.find(int32_t(tag));
  if (it == paramsByTag.end()) return nullptr;
  if (type != nullptr) *type = it->second.type;
  return module->getParameter(it->second.id);
}

Parameter* GUIGeneric::getParameter(int controlId) { return parameterOfTag(controlId); }

// ---- edits ------------------------------------------------------------------------------------

void GUIGeneric::valueChanged(CControl* control) {
  if (control == nullptr) return;
  int32_t type = 0;
  Parameter* p = parameterOfTag(control->getTag(), &type);
  if (p == nullptr) return;
  const double v = control->getValue();
  // The control holds a position, which is turned back into the real value before it is stored. If
  // the conversion fails the parameter keeps its value, but the module is still notified.
  if (genericIsDb(p)) {
    double real = 0.0;
    if (p->fromNormalized(v, real)) p->setValue(real);
    notifyParameterEdited(module, p);
    return;
  }
  if (type == 6) p->setValue(int32_t(1));
  // This button opens the media file dialog in place of an edit: it returns before the parameter
  // is written or the module notified.
  if (type == 8) {
    openMediaFiles(this, kMediaFilesAny);
    return;
  }
  p->setValue(v);
  notifyParameterEdited(module, p);
}

void GUIGeneric::textChanged(CTextEditor* editor, const std::string& text) {
  if (editor == nullptr) return;
  Parameter* p = parameterOfTag(editor->getTag());
  if (p == nullptr) return;
  p->setValue(text);
  notifyParameterEdited(module, p);
}

// ---- value and text conversion ----------------------------------------------------------------

void GUIGeneric::valueToText(CControl* control, ControlValueText& text) {
  Parameter* p = control != nullptr ? parameterOfTag(control->getTag()) : nullptr;
  if (p == nullptr) return;
  if (genericIsDb(p)) {
    // Reads the parameter itself, not the control's position. A gain of 2 gives +6.02dB, 0.5 gives
    // -6.02dB and 1 gives 0.00dB; 0 has no logarithm and gets a fixed text. The limit of 1.0001
    // keeps rounding noise around 1 from showing a plus sign.
    const double g = genericRealValue(p);
    if (g > 0)
      std::snprintf(text, sizeof text, g > 1.0001 ? "+%.2fdB" : "%.2fdB", 20 * std::log10(g));
    else
      std::snprintf(text, sizeof text, "-oo dB");
    return;
  }
  std::snprintf(text, sizeof text, "%s", genericTextValue(p).c_str());
}

double GUIGeneric::numberToValue(CControl* control, double d) {
  Parameter* p = control != nullptr ? parameterOfTag(control->getTag()) : nullptr;
  if (p == nullptr || !genericIsDb(p)) return d;
  // Turns a typed dB number into a position: dB to gain, gain to its share of the range, then the
  // cube root. With a range of 0 to 2, 0 dB is gain 1, share 0.5 and position 0.79. A range
  // without width gives 0, since the share would divide by zero.
  const double g = std::pow(10.0, d * 0.05);
  const double lo = p->getRangeMin(), hi = p->getRangeMax();
  if (hi == lo) return 0.0;
  return std::cbrt((g - lo) / (hi - lo));
}

double GUIGeneric::valueToNumber(CControl* control, double v) {
  Parameter* p = control != nullptr ? parameterOfTag(control->getTag()) : nullptr;
  if (p == nullptr || !genericIsDb(p)) return v;
  // The two ends are answered from the range itself, so they do not depend on the conversion back
  // from a position.
  if (v == control->getMin()) return 20 * std::log10(p->getRangeMin());
  if (v == control->getMax()) return 20 * std::log10(p->getRangeMax());
  double real = 0.0;
  p->fromNormalized(v, real);
  return 20 * std::log10(real);
}

// ---- refresh ----------------------------------------------------------------------------------

void GUIGeneric::parametersChanged(const std::set<int32_t>& ids) {
  if (controlsByParam.empty() && textEditorsByParam.empty() && fileSelectorsByParam.empty()) return;
  for (int32_t id : ids) {
    if (auto it = controlsByParam.find(id); it != controlsByParam.end()) {
      Parameter* p = module->getParameter(id);
      if (p == nullptr) continue;
      CView* view = it->second.control;
      if (view->getMouseEnabled() != p->isEnabled()) view->setMouseEnabled(p->isEnabled());
      auto* control = dynamic_cast<CControl*>(view);
      if (control == nullptr) continue;
      switch (it->second.type) {
        case 1:
        case 13:
        case 14:
        case 19:
          if (it->second.type != 19 && genericIsDb(p)) {
            control->setValue(p->getNormalized());
            control->setDirty(true);
          } else {
            // The range may have changed along with the value, so both limits are set first; the
            // value then meets the range it belongs to.
            control->setMin(p->getRangeMin());
            control->setMax(p->getRangeMax());
            control->setValue(genericRealValue(p));
          }
          break;
        case 2:
          control->setValue(genericBoolValue(p) ? 1.0 : 0.0);
          break;
        case 3:
          if (auto* menu = dynamic_cast<COptionMenu*>(control)) {
            menu->setCurrent(int32_t(genericRealValue(p)));
            menu->setValue(genericRealValue(p));
          }
          break;
        case 4:
        case 9:
          control->setValue(genericRealValue(p));
          break;
        case 10:
        case 12:
        case 17:
          if (auto* label = dynamic_cast<CTextLabel*>(control)) {
            const std::string text = genericTextValue(p);
            label->setText(text.c_str());
            if (genericAttributeIsOne(p, "variableWidthString")) {
              const double w = genericTextWidth(label->getFont(), text);
              CRect r = label->getViewSize();
              // The label only grows; a shorter text later keeps the wider one's room. The mouse
              // area and the unzoomed size follow, the latter divided by the zoom: 300 wide at
              // zoom 2 is stored as 150.
              if (w > r.getWidth()) {
                r.right = r.left + w;
                label->setViewSize(r);
                label->setMouseableArea(r);
                CRect unzoomed = r;
                unzoomed.scale(1.0 / frame->getZoom());
                label->setUnzoomedSize(unzoomed);
              }
            }
          }
          break;
        case 11:
          // A true value starts a short flash; a false one changes nothing, so it does not cut a
          // flash short.
          if (genericBoolValue(p))
            if (auto* led = dynamic_cast<CZ01LED*>(control)) led->setMode(kLEDShortFlash);
          break;
        case 15:
          if (auto* led = dynamic_cast<CZ01LED*>(control))
            led->setMode(genericBoolValue(p) ? kLEDOn : kLEDOff);
          break;
        default:
          break;
      }
    } else if (auto te = textEditorsByParam.find(id); te != textEditorsByParam.end()) {
      if (Parameter* p = module->getParameter(id)) te->second->setText(genericTextValue(p));
    } else if (auto fs = fileSelectorsByParam.find(id); fs != fileSelectorsByParam.end()) {
      Parameter* p = module->getParameter(id);
      if (p == nullptr || fs->second->getLabel() == nullptr) continue;
      std::string name;
      fileNameOf(name, genericTextValue(p), false);
      fs->second->getLabel()->setText(name.c_str());
    }
  }
}

void GUIGeneric::idle(double elapsedMs) {
  if (frame == nullptr) return;
  frame->idle();
  // The LEDs get their time from here, so flashes depend on idle being called regularly with the
  // milliseconds that have passed.
  for (CZ01LED* led : leds) led->tick(elapsedMs);
}

bool GUIGeneric::handleCommand(const std::string& command, const std::string& argument) {
  if (command != "choice_reset") return false;
  char* end = nullptr;
  const long id = std::strtol(argument.c_str(), &end, 10);
  // strtol leaves end at the start when it finds no digits, which tells a missing id from the id
  // 0.
  if (end == argument.c_str()) return false;
  auto it = controlsByParam.find(int32_t(id));
  if (it == controlsByParam.end() || it->second.type != 3) return false;
  auto* menu = dynamic_cast<COptionMenu2*>(it->second.control);
  Parameter* p = module->getParameter(int32_t(id));
  if (menu == nullptr || p == nullptr) return false;
  // The old entries are cleared before the choices are read in again, so none are left beside the
  // new ones. The current index is set after the refill, when the entry it refers to exists.
  menu->removeAllEntries();
  menu->COptionTranslator::clear();
  for (const std::string& choice : p->getChoices()) menu->addEntry(choice.c_str());
  const int32_t current = genericIntValue(p);
  menu->setCurrent(current);
  menu->setValue(current);
  menu->setDirty(true);
  return true;
}

void GUIGeneric::setFocus() {
  if (frame == nullptr) return;
  if (wxWindow* window = wxWindowOf(frame)) window->SetFocus();
}

// ---- zoom -------------------------------------------------------------------------------------

void GUIGeneric::zoomToFit(int clientWidth, int clientHeight) {
  // A size event can come from build's own first SetSize, before the frame is made, so a null
  // frame must be accepted.
  if (frame == nullptr || width <= 0 || height <= 0) return;
  // The smaller ratio wins, so the whole editor fits: 600 by 400 in a client area of 900 by 500
  // gives min(1.25, 1.5) = 1.25, and at scale 1 the frame becomes 750 by 500.
  const double z = std::min(clientHeight / height, clientWidth / width);
  if (!(z > 0) || z == frame->getZoom()) return;
  frame->setSize(z * width / scale, z * height / scale);
  frame->setZoom(z);
  frame->invalid();
}

void GUIGeneric::OnSize(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  zoomToFit(client.GetWidth(), client.GetHeight());
  event.Skip();
}

// ---- media pool and drops ---------------------------------------------------------------------

std::vector<int32_t>* GUIGeneric::mediaList(int kind) {
  // Hands out the member list itself, so build appends through the pointer. Kinds 0 to 2 give a
  // list; callers that take the kind from outside must test for null.
  switch (kind) {
    case 0:
      return &audioFileParams;
    case 1:
      return &midiFileParams;
    case 2:
      return &pvocFileParams;
    default:
      return nullptr;
  }
}

void GUIGeneric::mediaAdded(const std::string& path, const std::string& name, int kind) {
  (void)path;
  std::vector<int32_t>* ids = mediaList(kind);
  if (ids == nullptr) return;
  for (int32_t id : *ids) {
    auto it = controlsByParam.find(id);
    if (it == controlsByParam.end()) continue;
    if (auto* menu = dynamic_cast<COptionMenu*>(it->second.control)) {
      menu->addEntry(name.c_str());
      menu->invalid();
    }
  }
}

void GUIGeneric::mediaRemoved(const std::string& path, const std::string& name, int kind) {
  (void)path;
  std::vector<int32_t>* ids = mediaList(kind);
  if (ids == nullptr) return;
  for (int32_t id : *ids) {
    auto it = controlsByParam.find(id);
    if (it == controlsByParam.end()) continue;
    auto* menu = dynamic_cast<COptionMenu*>(it->second.control);
    if (menu == nullptr) continue;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
      CMenuItem* item = menu->getEntry(i);
      if (item != nullptr && item->getTitle() != nullptr &&
          std::strcmp(item->getTitle(), name.c_str()) == 0) {
        // Removal shifts the entries behind i, so the loop ends at the first match; a second entry
        // of the same name stays.
        menu->removeEntry(i);
        menu->invalid();
        break;
      }
    }
  }
}

void GUIGeneric::filesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                              int32_t effect) {
  (void)x, (void)y, (void)effect;
  MediaPool* pool = MediaPool::instance();
  // Files are loaded first and handed out afterwards. Paths the pool did not answer with kLoaded
  // are left out.
  std::set<std::string> loaded;
  for (const std::string& path : paths)
    if (pool->load(path) == MediaPool::kLoaded) loaded.insert(path);
  auto assign = [&](const std::vector<int32_t>& ids, int kind) {
    for (int32_t id : ids) {
      Parameter* p = module->getParameter(id);
      if (p == nullptr) continue;
      // Each parameter takes the first path of its kind and stops, so menus of one kind all get
      // the same file. The set is sorted: of a.wav and b.wav in one folder, a.wav is used.
      for (const std::string& path : loaded) {
        if (pool->findFile(path) == nullptr || pool->kindOfFile(path) != kind) continue;
        // The stored text is the pool's name for the file, not the dropped path.
        module->setParameterText(p, pool->nameForPath(path));
        module->fireParameterUpdate(p, true);
        break;
      }
    }
  };
  assign(audioFileParams, 0);
  if (!midiFileParams.empty()) assign(midiFileParams, 1);
  if (!pvocFileParams.empty()) assign(pvocFileParams, 2);
}

void GUIGeneric::urlDropped(const std::string& url, int32_t x, int32_t y, int32_t effect) {
  (void)url, (void)x, (void)y, (void)effect;
}

void GUIGeneric::textDropped(const std::string& text, int32_t x, int32_t y, int32_t effect) {
  (void)text, (void)x, (void)y, (void)effect;
}

// ---- wave views (none in this editor) ---------------------------------------------------------

void GUIGeneric::rangeChanged(WaveViewBase* view, unsigned startFrame, unsigned endFrame) {
  (void)view, (void)startFrame, (void)endFrame;
}

void GUIGeneric::viewClosed(WaveViewBase* view) {
  for (auto it = waveViews.begin(); it != waveViews.end(); ++it) {
    if (it->second.second == view) {
      // Erasing ends the iterator's life, so the search must not go on.
      waveViews.erase(it);
      return;
    }
  }
}

// ---- factory ----------------------------------------------------------------------------------

ContainedGUI* createGenericEditor(Zimble* module, void* parentWindow) {
  // The window comes as a plain pointer and must really be a wxWindow, as the cast cannot check
  // it. As a wx child the editor is destroyed with its parent.
  if (module == nullptr || parentWindow == nullptr) return nullptr;
  EditorFrameServices* services = editorFrameServicesOf(parentWindow);
  wxWindow* parent = static_cast<wxWindow*>(parentWindow);
  return new GUIGeneric(module, services, parent);
}

}  // namespace korvane
