/*
 * Builds the toolkit frame inside a wx panel and supplies the style lookups, control records and
 * gain and pan conversions that panels use with it. A panel first runs the ToolkitPanel
 * constructor, which finds the editor frame's services and the UI scale, and then one of the build
 * methods, which creates the frame and container. Labels and fields can be added only after that,
 * because they go straight into the container. From then on size events, idle ticks and focus
 * requests are passed on to the frame. The free functions keep no state of their own and read the
 * current style anew on each call.
 */
#include "editors/panel_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "containers/cz01_text_display.h"
#include "model/parameter.h"
#include "runtime/text.h"
#include "toolkit/drag_drop.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/scroll_view.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/setup_text_label.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

constexpr int32_t kPanelFrameStyle = 5;


}  // namespace

// ---- ToolkitPanel ----

ToolkitPanel::ToolkitPanel(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel") {
  applySkinWindowBackground(this);
  services = editorFrameServicesOf(parent);
  scale = widgetUIScale();
  // Written as a negated test so that a NaN scale also falls back to 1, not just zero and negative
  // ones.
  if (!(scale > 0)) scale = 1.0;
}

ToolkitPanel::ToolkitPanel(wxWindow* parent, double width, double height) : ToolkitPanel(parent) {
  buildFrame(width, height);
}

ToolkitPanel::~ToolkitPanel() {
  // The frame is reference counted, so it is released with forget() and not deleted. This happens
  // in the destructor body, while the wx window it was built on still exists. The container
  // belongs to the view it was added to, so its pointer is only cleared.
  if (frame != nullptr) frame->forget();
  frame = nullptr;
  container = nullptr;
}

// Passing the same size twice makes the comparison in buildScrollingFrame choose the branch
// without a scroll view.
void ToolkitPanel::buildFrame(double width, double height, DropListener* drops) {
  buildScrollingFrame(width, height, width, height, drops);
}

void ToolkitPanel::buildScrollingFrame(double visibleWidth, double visibleHeight,
                                       double contentWidth, double contentHeight,
                                       DropListener* drops) {
  // The base size is in pixels: 220 x 340 view units at a scale of 1.25 give 275 x 425.
  baseWidth = visibleWidth * scale;
  baseHeight = visibleHeight * scale;
  setPanelSize(int(baseWidth), int(baseHeight));
  const CColor& background = panelColour(kStyleContainerBackground, 1);
  WxParent parentWindow(this);
  // The frame gets its rectangle in view units and the scale as a separate argument, so nothing
  // placed inside it has to be multiplied by the scale.
  const CRect visible(0, 0, visibleWidth, visibleHeight);
  frame = drops != nullptr ? new CFrameDroppable(visible, &parentWindow, nullptr, drops, 0,
                                                 kPanelFrameStyle, scale)
                           : new CFrame(visible, &parentWindow, nullptr, 0, kPanelFrameStyle, scale);
  frame->setBackgroundColor(background);
  const CRect content(0, 0, contentWidth, contentHeight);
  container = new CViewContainer(content, frame);
  container->setBackgroundColor(background);
  if (visibleWidth == contentWidth && visibleHeight == contentHeight) {
    frame->addView(container);
  } else {
    int32_t style = kDontDrawFrame;
    // Each bar appears only for the direction that overflows: content of 200 x 500 in a visible
    // 200 x 300 gets just the vertical one.
    if (contentHeight > visibleHeight) style |= kVerticalScrollbar;
    if (contentWidth > visibleWidth) style |= kHorizontalScrollbar;
    auto* scroller = new CScrollView(visible, content, frame, style, 8);
    scroller->setBackgroundColor(background);
    scroller->setScrollerColor(panelColour(kStyleValueOff, 0));
    scroller->setScrollbarBackgroundColor(kPanelClearWhite);
    scroller->setScrollbarFrameColor(kPanelClearWhite);
    // The container member is still the content view here, so addLabel and addTextDisplay place
    // their controls in the scrolled area.
    scroller->addView(container);
    frame->addView(scroller);
  }
  zoom.attach(frame, baseWidth, baseHeight);
}

// The panel's own ids start at 221: a request for 3 returns 221 and the next one returns 224. A
// count of 0 or less still uses up one id, so the same id is never handed out twice in a row.
int32_t ToolkitPanel::allocateIds(int32_t count) {
  if (services != nullptr) return services->allocateControlIds(count);
  const int32_t first = ownIds;
  ownIds += count > 0 ? count : 1;
  return first;
}

void ToolkitPanel::showStatus(const std::string& text) {
  if (services != nullptr) services->setStatusText(text);
}

CTextLabel* ToolkitPanel::addLabel(const CRect& rect, const std::string& text) {
  auto* label = new CTextLabel(rect, text.c_str());
  setupTextLabel(label, panelFont(0), panelColour(kStyleLabelFont, 1), 0);
  container->addView(label);
  return label;
}

CZ01TextDisplay* ToolkitPanel::addTextDisplay(const TextDisplayDesc& desc,
                                              CControlListener* listener, int32_t tag,
                                              double value) {
  auto* display = new CZ01TextDisplay(desc, listener, tag);
  display->setValue(value);
  display->setWantsFocus(true);
  container->addView(display);
  return display;
}

void ToolkitPanel::setPanelSize(int width, int height) {
  SetSize(width, height);
  // With the minimum equal to the size, a sizer that respects it won't squeeze the panel below its
  // designed size.
  SetMinSize(wxSize(width, height));
}

void ToolkitPanel::zoomToFit(wxSizeEvent& event) {
  const wxSize client = GetClientSize();
  zoom.apply(client.GetWidth(), client.GetHeight());
  // Skip() lets wx go on with its own handling of the size event after the zoom.
  event.Skip();
}

void ToolkitPanel::idle(double elapsedMs) {
  (void)elapsedMs;
  if (frame != nullptr) frame->idle();
}

// Focus goes to the frame's native window, since that is where the toolkit receives its keys.
// Before the frame is built, or if it has no window, the base class decides.
void ToolkitPanel::setFocus() {
  if (frame != nullptr) {
    if (wxWindow* window = wxWindowOf(frame)) {
      window->SetFocus();
      return;
    }
  }
  ContainedGUI::setFocus();
}

// ---- style ----

const UIStyles& panelStyles() { return *UIStyles::instance(); }

const CColor& panelColour(int32_t id, int32_t variant) {
  return panelStyles().getColour(panelStyles().currentStyleName(), id, variant);
}

CFontDesc* panelFont(int32_t id) { return panelStyles().getFont(panelStyles().currentStyleName(), id, 1.0); }

const CRect& panelRect(int32_t id) { return panelStyles().getRect(panelStyles().currentStyleName(), id); }

double panelProperty(int32_t id) { return panelStyles().getProperty(panelStyles().currentStyleName(), id); }

double panelTextWidth(CFontDesc* font, const std::string& text) {
  double w = 0, h = 0;
  if (font != nullptr && !text.empty()) font->getTextExtent(text.c_str(), w, h);
  return w;
}

double panelLabelWidth(CFontDesc* font, const std::string& text) {
  constexpr double kLabelInset = 4;
  return panelTextWidth(font, text) + kLabelInset;
}

double panelTextHeight(CFontDesc* font, const std::string& text) {
  if (font == nullptr) return 0;
  double w = 0, h = 0;
  // A space stands in for empty text so that a row laid out around it still gets the height of a
  // line.
  font->getTextExtent(text.empty() ? " " : text.c_str(), w, h);
  return h > 0 ? h : font->getSize();
}

// The new view is not added to anything here; the caller has to add it to a parent.
CScrollView* newPanelScrollView(const CRect& visible, const CRect& content, CFrame* frame) {
  auto* scroll = new CScrollView(visible, content, frame, kVerticalScrollbar | kDontDrawFrame, 8);
  scroll->setBackgroundColor(colorTransparent);
  scroll->setTransparency(true);
  if (CScrollbar* bar = scroll->getVerticalScrollbar()) {
    bar->setScrollerColor(panelColour(kStyleValueOff, 0));
    bar->setBackgroundColor(kPanelClearWhite);
    bar->setFrameColor(kPanelClearWhite);
  }
  return scroll;
}

KnobDesc cellKnobRecord(double x, double y, const std::string& title,
                        CZ01Text_TransformExtern* transform) {
  KnobDesc d;
  // The style fills the record first and the lines below override parts of it, so moving this call
  // down would undo them.
  panelStyles().fillCZ03KnobStyle(d, panelStyles().currentStyleName(), 1, 1.0);
  CFontDesc* font = panelFont(1);
  d.labelFont = d.valueFont = d.editFont = font;
  // The view rectangle is in the parent's coordinates, the knob and label rectangles count from
  // its corner. At x = 100, y = 50 the 24-unit knob starts at (113, 54), centred in the 50-unit
  // width, and the label takes the bottom 12 units, 86 to 98.
  d.viewRect = CRect(x, y, x + 50, y + 48);
  d.knobRect = CRect(13, 4, 37, 28);
  d.labelRect = CRect(0, 36, 50, 48);
  d.minValue = 0;
  d.maxValue = 1;
  d.label = title;
  d.valueFormat = "%g";
  d.textKind = 9;
  d.textTransform = transform;
  // On the 0 to 1 range this makes 25 wheel steps from end to end.
  d.wheelStep = 0.04;
  d.labelAlign = 1;
  d.textEntry = true;
  d.editFontColor = panelColour(kStyleLabelFont, 1);
  d.editBackColor = panelColour(kStyleContainerBackground, 1);
  d.bodyDrawStyle = 0;
  d.pointerDrawStyle = 1;
  d.bodyLineWidth = 2;
  d.pointerLineWidth = 1;
  d.pointerWidth = 2;
  d.pointerHeight = 4;
  d.labelColor = panelColour(kStyleLabelFont, 1);
  d.valueColor = panelColour(kStyleValueTextHL, 1);
  d.secondRingFillColor = panelColour(kStyleValueOn, 0);
  d.secondRingFillColorHover = panelColour(kStyleValueOnHL, 0);
  return d;
}

LEDDesc panelLEDRecord(const CRect& rect) {
  LEDDesc d;
  panelStyles().fillLEDStyle(d, panelStyles().currentStyleName(), 1, 1.0);
  // Both shapes have the same rectangle, so the light keeps its size when it switches.
  d.offShapeRect = CRect(0, 0, 10, 10);
  d.onShapeRect = CRect(0, 0, 10, 10);
  d.viewRect = rect;
  return d;
}

PeakMeterDesc panelPeakMeterRecord(const CRect& rect) {
  PeakMeterDesc d;
  panelStyles().fillPeakMeterStyle(d, panelStyles().currentStyleName());
  d.tickSize = 1.0;
  d.viewRect = rect;
  return d;
}

// ---- parameters ----

bool parameterBool(const Parameter* parameter) {
  bool on = false;
  if (parameter != nullptr) parameter->getValue(on);
  return on;
}

double parameterDouble(const Parameter* parameter) {
  double v = 0;
  if (parameter != nullptr) parameter->getValue(v);
  return v;
}

std::string parameterText(const Parameter* parameter) {
  std::string text;
  if (parameter != nullptr) parameter->getValue(text);
  return text;
}

// ---- texts and conversions ----

void copyValueText(ControlValueText& text, const std::string& value) {
  // The value goes through "%s" so that a percent sign in it is copied as text and not read as a
  // format. A value that is too long is cut, and the buffer still ends in a null.
  std::snprintf(text, sizeof(ControlValueText), "%s", value.c_str());
}

std::string gainDbText(double gain) {
  if (!(gain > 0)) return "-oo dB";
  char text[32];
  // A gain of 2 gives "+6.02dB", 1 gives "0.00dB" and 0.5 gives "-6.02dB". The margin above 1
  // keeps a rounding error at unity gain from showing a plus sign.
  std::snprintf(text, sizeof text, gain > 1.0001 ? "+%.2fdB" : "%.2fdB", 20.0 * std::log10(gain));
  return text;
}

std::string panPositionText(double p) {
  char text[32];
  // The limits are float values widened to double, and 0.49f lies slightly above 0.49. A position
  // of exactly 0.49 therefore still counts as left and reads "L 2", padded to two places; 0.25
  // reads "L50".
  if (p < double(0.49f)) {
    const double d = std::fabs(200 * p - 100);
    // The number is dropped once it would round to 100: position 0.002 gives 99.6 and so plain
    // "L".
    if (std::floor(d + 0.5) == 100) return "L";
    std::snprintf(text, sizeof text, "L%2.f", d);
    return text;
  }
  if (p > double(0.51f)) {
    const double d = 200 * (p - 0.5);
    if (std::floor(d + 0.5) == 100) return "R";
    std::snprintf(text, sizeof text, "R%2.f", d);
    return text;
  }
  return "C";
}

double panTextPosition(const Parameter& parameter) {
  const double lo = parameter.getRangeMin();
  const double hi = parameter.getRangeMax();
  if (lo == parameter.getMin() && hi == parameter.getMax()) return parameter.getNormalized();
  double value = 0;
  parameter.getValue(value);
  // An empty range has no place to measure, so it reads as the centre, and the division below
  // never sees a zero width. With a user range of 0 to 0.5 inside a wider full range, a value of
  // 0.25 gives 0.5.
  if (!(hi > lo)) return 0.5;
  return std::clamp((value - lo) / (hi - lo), 0.0, 1.0);
}

double dbToGainPosition(double db, double rangeMin, double rangeMax) {
  if (!(rangeMax > rangeMin)) return 0;
  const double g = std::pow(10.0, db * 0.05);
  const double x = (g - rangeMin) / (rangeMax - rangeMin);
  // The clamp has to come before the root, because pow() of a negative number with a fractional
  // exponent is NaN. In a range of 0 to 8, 0 dB is a gain of 1, x is 0.125 and the position 0.5.
  return std::pow(std::clamp(x, 0.0, 1.0), 0.3333333333333333);
}

double gainPositionToDb(const Parameter& parameter, double position, double controlMin,
                        double controlMax) {
  // At the two ends the range bound is used directly, so the number shown there doesn't depend on
  // rounding in fromNormalized.
  if (position == controlMin) return 20.0 * std::log10(parameter.getRangeMin());
  if (position == controlMax) return 20.0 * std::log10(parameter.getRangeMax());
  double value = 0;
  parameter.fromNormalized(position, value);
  return 20.0 * std::log10(value);
}

double normalizedDefault(const Parameter& parameter) {
  double number = 0;
  const std::string text = parameter.getDefaultText();
  if (!text.empty()) KStringToDouble(text, number);
  // Without a default text the number 0 is still normalized, so the result is where 0 falls for
  // this parameter and not necessarily 0.
  return parameter.toNormalized(number);
}

}  // namespace korvane
