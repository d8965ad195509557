/*
 * Builds and runs a mixer's panel: the constructor lays out one column of controls per strip, and
 * the other methods carry values between those controls and the module's parameters. Two maps tie
 * the sides together: controls leads from a control's tag to a parameter id, parameters from a
 * parameter id to its view. User edits arrive in valueChanged and textChanged, module changes in
 * parametersChanged, and requests to reread strip names in handleCommand. Meter levels are not
 * pushed to the panel; onGuiIdle polls them.
 */
#include "editors/mixer_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "controls/cz01_on_off_button.h"
#include "controls/cz03_knob.h"
#include "controls/cz03_slider.h"
#include "model/parameter.h"
#include "model/zimble_context.h"
#include "toolkit/frame.h"
#include "toolkit/text_label2.h"
#include "toolkit/view_container.h"
#include "widgets/cz01_led.h"
#include "widgets/monitor_gui.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

namespace {

// A command is the prefix plus one of the two names, with a zero-based strip number after the
// second: "MIXERGUI_StripNames_Refresh_2" rereads the third strip's name.
constexpr const char* kCommandPrefix = "MIXERGUI_";
constexpr const char* kRefreshAll = "StripNames_Refresh_All";
constexpr const char* kRefreshOne = "StripNames_Refresh_";

// The inner rectangles are relative to viewRect, so they stay the same for every strip. Without a
// parameter the default is 0.5, the middle of the normalized range.
KnobDesc panKnobRecord(double x, double y, Parameter* p, CZ01Text_TransformExtern* transform) {
  KnobDesc d = cellKnobRecord(x, y, "Pan", transform);
  CFontDesc* font = panelFont(0);
  d.labelFont = d.valueFont = d.editFont = font;
  d.viewRect = CRect(x, y, x + 20, y + 32);
  d.knobRect = CRect(3, 3, 15, 15);
  d.labelRect = CRect(0, 20, 20, 31);
  d.defaultValue = p != nullptr ? normalizedDefault(*p) : 0.5;
  d.bodyLineWidth = 1;
  d.pointerLineWidth = 1;
  return d;
}

// The track is 200 units long and starts 10 units down, and the handle is 20 high, so a 220-unit
// view leaves half a handle beyond both track ends. The slider works on 0 to 1; gain and dB appear
// only in the text conversions.
SliderDesc volumeSliderRecord(const CRect& rect, Parameter* p, CZ01Text_TransformExtern* transform) {
  SliderDesc d;
  UIStyles::instance()->fillSliderStyle(d, UIStyles::instance()->currentStyleName(), 1, 1.0);
  CFontDesc* font = panelFont(1);
  d.isVertical = true;
  d.viewRect = rect;
  d.trackRect = CRect(7, 10, 23, 210);
  d.handleRect = CRect(7, 0, 23, 20);
  d.handleOffset = 7;
  d.labelRect = CRect(0, 0, 30, 10);
  d.label = " ";
  d.minValue = 0;
  d.maxValue = 1;
  d.defaultValue = p != nullptr ? normalizedDefault(*p) : 0;
  d.textKind = 9;
  d.textTransform = transform;
  d.wheelStep = 0.01;
  d.labelFont = d.valueFont = d.entryFont = font;
  d.valueOnHover = true;
  d.trackClickJumps = false;
  return d;
}

// The shape and title rectangles start at 0,0 because they are relative to viewRect, and they
// cover the whole button.
OnOffButtonDesc switchRecord(const CRect& rect, const std::string& title, bool on) {
  OnOffButtonDesc d;
  UIStyles::instance()->fillOnOffButtonStyle(d, UIStyles::instance()->currentStyleName(), 1, 1.0);
  d.viewRect = rect;
  d.shapeRect = CRect(0, 0, rect.getWidth(), rect.getHeight());
  d.titleRect = d.shapeRect;
  d.title = title;
  d.initialValue = on ? 1.0f : 0.0f;
  return d;
}

}  // namespace

// The meter count is cut to kMaxMeters because the LED, meter, label and reading arrays have that
// fixed size. straight is set before the body runs, as stripWidth and stripPitch depend on it.
MixerGUI::MixerGUI(Mixer* module, wxWindow* parent, uint32_t strips, uint32_t meterCount)
    : ToolkitPanel(parent),
      module(module),
      n(strips),
      m(meterCount < kMaxMeters ? meterCount : kMaxMeters),
      straight(module->hasOutputPerStrip()) {
  // The context is kept in the panel so that the destructor can leave it without calling the
  // module.
  context = module->getContext();
  // Each kind of control gets a block of consecutive ids, so a tag minus the block's first id is
  // the strip index. The volume block has one more for the main volume: with 8 strips, firstVolume
  // + 8 is the main slider, which is why isVolume includes its upper end.
  firstPan = allocateIds(int32_t(n));
  firstMute = allocateIds(int32_t(n));
  firstSolo = allocateIds(int32_t(n));
  firstVolume = allocateIds(int32_t(n) + 1);
  firstName = allocateIds(int32_t(n));

  // R is the step from one button row to the next, and C is the top of the mute row, lower when a
  // pan knob (5 to 37) sits above it. With two strips and a meter beside each slider, P is 65 and
  // the width 150: the last slider ends at 115 and its readout at 145.
  const double W = stripWidth();
  const double P = stripPitch();
  const double H = panelRect(1).getHeight();
  const double R = H + 5;
  const bool pan = module->hasPan();
  const bool solo = module->hasSolo();
  const double C = pan ? 42 : 10;
  // With a meter beside each slider, the last strip's dB readout (25 units, 5 right of its
  // slider) ends 15 units right of the strips: the panel ends 5 units after it.
  const double width = straight ? n * P + 20 : (n + 1) * P + 10 + 30.0 * m;
  // The strips' volume sliders (220 units from T) are the lowest controls: the panel ends 5 units
  // below them, so their whole range shows.
  const double T = solo ? C + 3 * R : C + 2 * R;
  // The taller of the strip column and the main volume column wins. With H = 15, pan and solo, R
  // is 20 and T is 102, so the strips need 327 and the main volume 322: the height is 327.
  const double height = std::max(T + 225, module->hasMainVolume() ? 3 * R + 262 : 0.0);
  buildFrame(width, height);

  CFontDesc* font1 = panelFont(1);
  // Parameter ids come in fours per strip, and the stride stays four when the mixer has no pan or
  // solo: strip 2 has pan 8, mute 9, solo 10 and volume 11. c centres the 30-unit controls in the
  // strip.
  for (uint32_t i = 0; i < n; ++i) {
    const double x = i * P + 5;
    const double c = x + (W - 30) / 2;
    const int32_t base = int32_t(4 * i);
    if (pan) {
      Parameter* p = module->getParameter(base);
      const int32_t tag = firstPan + int32_t(i);
      auto* knob = new CZ03Knob(panKnobRecord(x + (W - 20) / 2, 5, p, this), this, tag);
      knob->setWantsFocus(true);
      // A missing parameter leaves the control at its initial value. The map entries are made
      // anyway, since the handlers look the parameter up again and skip null.
      if (p != nullptr) knob->setValue(p->getNormalized());
      container->addView(knob);
      controls[tag] = {base, kKnob};
      parameters[base] = {tag, 1, knob};
    }
    {
      Parameter* p = module->getParameter(base + 1);
      const int32_t tag = firstMute + int32_t(i);
      auto* button = new CZ01OnOffButton(switchRecord(CRect(c, C, c + 30, C + H), "Mute", parameterBool(p)),
                                         this, tag);
      button->setWantsFocus(true);
      button->setValue(parameterBool(p) ? 1 : 0);
      container->addView(button);
      controls[tag] = {base + 1, kButton};
      parameters[base + 1] = {tag, 2, button};
    }
    if (solo) {
      Parameter* p = module->getParameter(base + 2);
      const int32_t tag = firstSolo + int32_t(i);
      const double y = 42 + R;
      auto* button = new CZ01OnOffButton(switchRecord(CRect(c, y, c + 30, y + H), "Solo", parameterBool(p)),
                                         this, tag);
      button->setWantsFocus(true);
      button->setValue(parameterBool(p) ? 1 : 0);
      container->addView(button);
      controls[tag] = {base + 2, kButton};
      parameters[base + 2] = {tag, 2, button};
    }
    {
      const double y = solo ? C + 2 * R : C + R;
      TextEditorDesc d;
      UIStyles::instance()->fillTextEditorStyle(d, UIStyles::instance()->currentStyleName(), 1, 1.0);
      d.viewRect = CRect(c, y, c + 30, y + H);
      // "Ag" has both an ascender and a descender, so the height suits any name. With H = 15 and a
      // text height of 11 the text runs from 2 to 13.
      const double th = panelTextHeight(font1, "Ag");
      d.textRect = CRect(0, (H - th) / 2, 30, (H + th) / 2);
      d.font = font1;
      d.fontColor = panelColour(kStyleLabelFont, 1);
      d.fontColorHover = panelColour(kStyleValueTextHL, 1);
      d.fillColor = panelColour(kStyleContainerBackground, 1);
      const int32_t tag = firstName + int32_t(i);
      auto* editor = new CTextEditor(d, tag);
      std::string name;
      module->getStripName(i, name);
      editor->setText(name);
      editor->setTextListener(this);
      editor->setWantsFocus(true);
      container->addView(editor);
      // The editor's entry carries the same id as the strip's volume, and only its type tells them
      // apart: getParameter and valueChanged turn kNameEditor away. It gets no entry in
      // parameters, where that id belongs to the slider.
      controls[tag] = {base + 3, kNameEditor};
    }
    {
      Parameter* p = module->getParameter(base + 3);
      const int32_t tag = firstVolume + int32_t(i);
      const CRect rect(c, T, c + 30, T + 220);
      auto* slider = new CZ03Slider(volumeSliderRecord(rect, p, this), this, tag);
      slider->setWantsFocus(true);
      if (p != nullptr) slider->setValue(p->getNormalized());
      container->addView(slider);
      controls[tag] = {base + 3, kSlider};
      parameters[base + 3] = {tag, 1, slider};
      // Meter i belongs to strip i here and spans the same height as its slider, since sb - 220 is
      // T.
      if (straight && i < m) {
        const double sr = rect.right, sb = rect.bottom;
        addMeter(i, CRect(sr + 5, 5, sr + 30, 17), CRect(sr + 5, 22, sr + 20, 32),
                 CRect(sr + 5, sb - 220, sr + 17, sb));
      }
    }
  }
  const double mainBottom = 3 * R + 257;
  if (module->hasMainVolume()) {
    const int32_t id = module->mainVolumeId();
    Parameter* p = module->getParameter(id);
    // The main volume stands in the column after the last strip, as if it were strip n.
    const double left = n * P + 5 + (W - 30) / 2;
    const int32_t tag = firstVolume + int32_t(n);
    auto* slider = new CZ03Slider(
        volumeSliderRecord(CRect(left, 3 * R + 37, left + 30, mainBottom), p, this), this, tag);
    slider->setWantsFocus(true);
    if (p != nullptr) slider->setValue(p->getNormalized());
    container->addView(slider);
    controls[tag] = {id, kSlider};
    parameters[id] = {tag, 1, slider};
  }
  if (!straight) {
    const double bottom = module->hasMainVolume() ? mainBottom : 0;
    for (uint32_t k = 0; k < m; ++k) {
      // The meters start one column further right, clear of the main volume: with 8 strips and a
      // pitch of 48 the first is at 432 and the second at 462.
      const double X = (n + 1) * P + 30.0 * k;
      addMeter(k, CRect(X, 5, X + 30, 17), CRect(X + 10, 22, X + 20, 32),
               CRect(X + 9, 37, X + 21, bottom));
    }
  }
}

// The LED and the meter get tag -1 and no map entry, as they show levels and edit no parameter.
// The views go into the container, and slot k of the three arrays keeps plain pointers to them for
// onGuiIdle. The label's colours have alpha 0, so the panel shows through.
void MixerGUI::addMeter(uint32_t k, const CRect& labelRect, const CRect& ledRect,
                        const CRect& meterRect) {
  auto* label = new CTextLabel2(labelRect, "-oo");
  label->setFont(panelFont(0));
  label->setFontColor(panelColour(kStyleLabelFont, 1));
  label->setBackColor(CColor(255, 255, 255, 0));
  label->setFrameColor(CColor(255, 255, 255, 0));
  label->setHoriAlign(1);
  auto* led = new CZ01LED(panelLEDRecord(ledRect), this, -1);
  auto* peak = new CZ01PeakMeter(panelPeakMeterRecord(meterRect), this, -1);
  container->addView(label);
  container->addView(led);
  container->addView(peak);
  labels[k] = label;
  leds[k] = led;
  meters[k] = peak;
}

// The module registered the idle listener with its context; the panel leaves it itself, as it
// may go while the module is being destroyed.
MixerGUI::~MixerGUI() {
  if (context != nullptr) context->removeGuiIdleListener(this);
}

// Unlike getParameter, this does not look at the control's type. Callers must cope with null for
// an unknown tag.
Parameter* MixerGUI::parameterOfTag(int32_t tag) const {
  auto it = controls.find(tag);
  if (it == controls.end()) return nullptr;
  return module->getParameter(it->second.parameter);
}

CControl* MixerGUI::controlOfParameter(int32_t id) const {
  auto it = parameters.find(id);
  return it == parameters.end() ? nullptr : it->second.view;
}

// The editor is found in the container by its tag. The result is null when there is no frame or
// the strip is out of range, which handleCommand uses as its range check.
CTextEditor* MixerGUI::nameEditor(uint32_t strip) const {
  if (frame == nullptr || strip >= n) return nullptr;
  return dynamic_cast<CTextEditor*>(container->findViewByTag(firstName + int32_t(strip)));
}

// Ids without a control on this panel are skipped, so the set may hold any of the module's
// parameters. Sliders and knobs take the normalized value, buttons 0 or 1.
void MixerGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    auto it = parameters.find(id);
    if (it == parameters.end()) continue;
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    ParameterEntry& e = it->second;
    if (e.kind == 1) {
      if (isVolume(e.control) || isPan(e.control)) {
        e.view->setValue(p->getNormalized());
      } else {
        double v = 0;
        p->getValue(v);
        e.view->setValue(v);
      }
    } else {
      e.view->setValue(parameterBool(p) ? 1 : 0);
    }
    e.view->setDirty(true);
  }
}

void MixerGUI::refreshName(uint32_t strip) {
  if (CTextEditor* editor = nameEditor(strip)) {
    std::string name;
    module->getStripName(strip, name);
    editor->setText(name);
  }
}

// Returns true only when a refresh was carried out. A command shorter than the nine-character
// prefix fails the comparison as well.
bool MixerGUI::handleCommand(const std::string& command, const std::string& argument) {
  (void)argument;
  const size_t prefix = std::strlen(kCommandPrefix);
  if (command.size() <= 8 || command.compare(0, prefix, kCommandPrefix) != 0) return false;
  const std::string rest = command.substr(prefix);
  // This test must come first: the "All" form also begins with the single-strip name, and strtoul
  // would read "All" as 0 and refresh only the first strip.
  if (rest.compare(0, std::strlen(kRefreshAll), kRefreshAll) == 0) {
    for (uint32_t i = 0; i < n; ++i) refreshName(i);
    return true;
  }
  const size_t one = std::strlen(kRefreshOne);
  if (rest.compare(0, one, kRefreshOne) == 0) {
    const unsigned long strip = std::strtoul(rest.c_str() + one, nullptr, 10);
    if (nameEditor(uint32_t(strip)) == nullptr) return false;
    refreshName(uint32_t(strip));
    return true;
  }
  return false;
}

// The toolkit frame gets its idle call first, whether or not the module has readings to give.
void MixerGUI::onGuiIdle(double elapsedMs) {
  if (frame != nullptr) frame->idle();
  // Readings are cleared before each poll so that nothing from the previous tick remains. If the
  // module returns false, the meters keep what they show.
  for (MeterReading& r : readings) r = MeterReading();
  if (!module->getMeterReadings(readings)) return;
  for (uint32_t k = 0; k < m; ++k) {
    const MeterReading& r = readings[k];
    // A clip sets the LED's mode before the tick, so the same tick already runs in that mode.
    if (r.clip != 0) leds[k]->setMode(kLEDLongFlash);
    leds[k]->tick(elapsedMs);
    meters[k]->setValues(r.level, r.hold);
    labels[k]->setText(monitorHoldText(r.hold).c_str());
  }
}

Parameter* MixerGUI::getParameter(int controlId) {
  auto it = controls.find(controlId);
  if (it == controls.end() || it->second.type == kNameEditor) return nullptr;
  return module->getParameter(it->second.parameter);
}

// Buttons hand over their value as it is, while sliders and knobs hold a 0 to 1 position that must
// first be converted to the parameter's range. If that conversion fails the parameter keeps its
// value, but the edit is still notified.
void MixerGUI::valueChanged(CControl* control) {
  auto it = controls.find(int32_t(control->getTag()));
  if (it == controls.end() || it->second.type == kNameEditor) return;
  Parameter* p = module->getParameter(it->second.parameter);
  if (p == nullptr) return;
  if (it->second.type == kButton) {
    p->setValue(control->getValue());
  } else {
    double v = 0;
    if (p->fromNormalized(control->getValue(), v)) p->setValue(v);
  }
  notifyParameterEdited(module, p);
}

// The text is made from the parameter's stored value, not from the control's position. For other
// controls the text is left untouched.
void MixerGUI::valueToText(CControl* control, ControlValueText& text) {
  const int32_t tag = int32_t(control->getTag());
  Parameter* p = parameterOfTag(tag);
  if (p == nullptr) return;
  if (isVolume(tag)) {
    double v = 0;
    p->getValue(v);
    copyValueText(text, gainDbText(v));
  } else if (isPan(tag)) {
    copyValueText(text, panPositionText(panTextPosition(*p)));
  }
}

// Turns a typed number into a control position: dB for volumes, a value in the parameter's own
// range for pans. With a pan range of -1 to 1, 0.5 becomes (0.5 + 1) / 2 = 0.75. An empty range
// gives 0 and avoids a division by zero.
double MixerGUI::numberToValue(CControl* control, double number) {
  const int32_t tag = int32_t(control->getTag());
  Parameter* p = parameterOfTag(tag);
  if (p == nullptr) return number;
  const double lo = p->getRangeMin(), hi = p->getRangeMax();
  if (isVolume(tag)) return dbToGainPosition(number, lo, hi);
  if (isPan(tag)) return hi > lo ? (number - lo) / (hi - lo) : 0;
  return number;
}

double MixerGUI::valueToNumber(CControl* control, double value) {
  const int32_t tag = int32_t(control->getTag());
  Parameter* p = parameterOfTag(tag);
  if (p == nullptr) return value;
  if (isVolume(tag)) return gainPositionToDb(*p, value, control->getMin(), control->getMax());
  if (isPan(tag)) {
    // The two end positions return the exact range limits, without passing through the conversion.
    if (value == control->getMin()) return p->getRangeMin();
    if (value == control->getMax()) return p->getRangeMax();
    double v = 0;
    p->fromNormalized(value, v);
    return v;
  }
  return value;
}

// The strip index comes from the tag, and tags outside the name block are ignored. Names go
// straight to the module, with no parameter and no edit notification.
void MixerGUI::textChanged(CTextEditor* editor, const std::string& text) {
  const int64_t strip = editor->getTag() - firstName;
  if (strip < 0 || strip >= int64_t(n)) return;
  module->setStripName(uint32_t(strip), text);
}

KORVANE_PANEL_SIZE_HANDLER(MixerGUI)

// ---- installation ----

namespace {

// The panel is handed out twice: as the return value for the editor and through idle as the
// listener for the context's ticks. The assignment converts to the listener base class, whose
// address can differ from the panel's.
ContainedGUI* makeMixerPanel(Mixer* mixer, void* parentWindow, uint32_t strips, uint32_t outputs,
                             GuiIdleListener** idle) {
  auto* panel = new MixerGUI(mixer, static_cast<wxWindow*>(parentWindow), strips, outputs);
  *idle = panel;
  return panel;
}

}  // namespace

void installMixerPanels() { setMixerEditorFactory(&makeMixerPanel); }

void clearMixerPanels() { setMixerEditorFactory(nullptr); }

}  // namespace korvane
