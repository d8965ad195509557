#include "widgets/monitor_gui.h"

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "board/board_menus.h"
#include "model/dsp_buffers.h"
#include "model/zimble.h"
#include "model/zimble_commands.h"
#include "model/zimble_context.h"
#include "modules/audio/audio_level_meter.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/text_label2.h"
#include "toolkit/view_container.h"
#include "widgets/cz01_led.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

constexpr long kNoMaximizeBox = 0x200;
constexpr int32_t kAlignCentre = 1;

const CColor& monitorColour(int32_t id) {
  const UIStyles* styles = UIStyles::instance();
  return styles->getColour(styles->currentStyleName(), id, 1);
}

CFontDesc* monitorFont() {
  const UIStyles* styles = UIStyles::instance();
  return styles->getFont(styles->currentStyleName(), 0, 1.0);
}

double monitorScale() {
  const double s = widgetUIScale();
  return s > 0 ? s : 1.0;
}

CTextLabel2* monitorLabel(const CRect& rect, const std::string& text, CFontDesc* font) {
  auto* label = new CTextLabel2(rect, text.c_str());
  label->setFont(font);
  label->setFontColor(monitorColour(kStyleLabelFont));
  label->setBackColor(CColor(255, 255, 255, 0));
  label->setFrameColor(CColor(255, 255, 255, 0));
  label->setHoriAlign(kAlignCentre);
  return label;
}

LEDDesc monitorLEDRecord(const CRect& rect) {
  LEDDesc d;
  const UIStyles* styles = UIStyles::instance();
  styles->fillLEDStyle(d, styles->currentStyleName(), 1, 1.0);
  d.offShapeRect = CRect(0, 0, 10, 10);
  d.onShapeRect = CRect(0, 0, 10, 10);
  d.viewRect = rect;
  return d;
}

// The strip container at (left, top) of 45 x 300.
CViewContainer* stripContainer(CFrame* frame, double left, double top) {
  auto* container = new CViewContainer(
      CRect(left, top, left + MonitorGUI::kStripWidth, top + MonitorGUI::kStripHeight), frame);
  container->setBackgroundColor(monitorColour(kStyleContainerBackground));
  frame->addView(container);
  return container;
}

// nameLabel, valueLabel, holdLabel, LED and meter, in that order.
AudioMeterStrip* buildAudioStrip(CFrame* frame, double left, double top, int index,
                                 CFontDesc* nameFont) {
  CViewContainer* container = stripContainer(frame, left, top);
  auto* strip = new AudioMeterStrip;
  CFontDesc* styled = monitorFont();
  strip->nameLabel =
      monitorLabel(CRect(0, 0, 45, 12), "Chn " + std::to_string(index + 1), nameFont);
  strip->valueLabel = monitorLabel(CRect(0, 15, 45, 27), "-", styled);
  strip->holdLabel = monitorLabel(CRect(0, 30, 45, 42), "-oo", styled);
  strip->led = new CZ01LED(monitorLEDRecord(CRect(17.5, 45, 27.5, 55)), nullptr, 6 * index + 1);
  PeakMeterDesc meter;
  UIStyles::instance()->fillPeakMeterStyle(meter, UIStyles::instance()->currentStyleName());
  meter.viewRect = CRect(16.5, 60, 28.5, 289);
  strip->meter = new CZ01PeakMeter(meter, nullptr, 6 * index);
  container->addView(strip->nameLabel);
  container->addView(strip->valueLabel);
  container->addView(strip->holdLabel);
  container->addView(strip->led);
  container->addView(strip->meter);
  return strip;
}

MidiActivityStrip* buildMidiStrip(CFrame* frame, double left, double top, int index) {
  CViewContainer* container = stripContainer(frame, left, top);
  auto* strip = new MidiActivityStrip;
  strip->nameLabel =
      monitorLabel(CRect(0, 0, 45, 12), "MIDI " + std::to_string(index + 1), defaultFont);
  container->addView(strip->nameLabel);
  for (int k = 0; k < 16; ++k) {
    strip->leds[k] =
        new CZ01LED(monitorLEDRecord(CRect(17.5, 45 + k * 15.25, 27.5, 55 + k * 15.25)), nullptr, 0);
    container->addView(strip->leds[k]);
  }
  return strip;
}

// One tick of an audio strip from its meter; nothing when the meter has no new reading.
void updateAudioStrip(AudioMeterStrip& strip, LevelMeter* meter, double elapsedMs, int decimals) {
  if (meter == nullptr) return;
  uint8_t clip = 0;
  float level = 0, hold = 0, peak = 0;
  if (!meter->takeReading(clip, level, hold, peak)) return;
  if (clip != 0) strip.led->setMode(kLEDLongFlash);
  strip.led->tick(elapsedMs);
  strip.meter->setValues(level, hold);
  if (hold != strip.lastShownHold) {
    strip.holdLabel->setText(monitorHoldText(hold).c_str());
    strip.lastShownHold = hold;
  }
  if (peak != strip.lastShownValue) {
    strip.valueLabel->setText(monitorValueText(peak, decimals).c_str());
    strip.lastShownValue = peak;
  }
}

void applyZoom(ZoomToFit& zoom, wxWindow* window) {
  const wxSize size = window->GetClientSize();
  zoom.apply(size.GetWidth(), size.GetHeight());
}

}  // namespace

std::string monitorHoldText(float hold) {
  if (!(hold > 0.000001f)) return "-oo";
  char text[128];
  std::snprintf(text, sizeof text, "%+3.1f", 20.0 * std::log10(double(hold)));
  return text;
}

std::string monitorValueText(float value, int decimals) {
  if (value == FLT_MIN) return "-oo  ";
  if (value == FLT_MAX) return "+oo  ";
  char text[128];
  std::snprintf(text, sizeof text, "%.*f", decimals, double(value));
  return text;
}

// ---- MonitorGUI ------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(MonitorGUI, wxFrame)
  EVT_SIZE(MonitorGUI::OnSize)
wxEND_EVENT_TABLE()

MonitorGUI::MonitorGUI(wxWindow* parent, Zimble* module, int32_t audioIns, int32_t audioOuts,
                       int32_t midiIns, int32_t midiOuts, int32_t& x, int32_t& y)
    : wxFrame(parent, wxID_ANY, wxString::FromUTF8(module->getName()), wxDefaultPosition,
              wxDefaultSize, getToolFrameStyle() & ~kNoMaximizeBox, "frame"),
      module(module),
      audioInCount(audioIns > 0 ? audioIns : 0),
      audioOutCount(audioOuts > 0 ? audioOuts : 0),
      midiInCount(midiIns > 0 ? midiIns : 0),
      midiOutCount(midiOuts > 0 ? midiOuts : 0) {
  applySkinWindowBackground(this);
  const double scale = monitorScale();
  const int inputs = audioInCount + midiInCount;
  const int outputs = audioOutCount + midiOutCount;
  const int columns = std::max(inputs, outputs);
  const int rows = (inputs > 0 ? 1 : 0) + (outputs > 0 ? 1 : 0);
  baseWidth = ((columns - 1) * kGap + columns * kStripWidth) * scale;
  baseHeight = ((rows + 1) * kGap + rows * kStripHeight) * scale;
  SetClientSize(int(baseWidth), int(baseHeight));

  WxParent parentWindow(this);
  frame = new CFrame(CRect(0, 0, baseWidth / scale, baseHeight / scale), &parentWindow, this, 0,
                     kFrameStyleDirect2D, scale);
  frame->setBackgroundColor(monitorColour(kStyleContainerBackground));
  zoom.attach(frame, baseWidth, baseHeight);

  int inputRow = 0;
  int outputRow = inputs > 0 ? 1 : 0;
  if (module->getViewRects().size() == 2) {
    inputRow = 1;
    outputRow = 0;
  }
  auto left = [](int column) { return column * kStripWidth + kGap; };
  auto top = [](int row) { return row * kStripHeight + kGap; };
  for (int i = 0; i < audioInCount; ++i)
    audioInStrips.push_back(buildAudioStrip(frame, left(i), top(inputRow), i, defaultFont));
  for (int i = 0; i < midiInCount; ++i)
    midiInStrips.push_back(buildMidiStrip(frame, left(audioInCount + i), top(inputRow), i));
  for (int i = 0; i < audioOutCount; ++i)
    audioOutStrips.push_back(buildAudioStrip(frame, left(i), top(outputRow), i, defaultFont));
  for (int i = 0; i < midiOutCount; ++i)
    midiOutStrips.push_back(buildMidiStrip(frame, left(audioOutCount + i), top(outputRow), i));

  if (x == -1 && y == -1) {
    centreWindow(this);
    const wxPoint at = GetPosition();
    x = at.x;
    y = at.y;
  } else {
    Move(x, y);
  }

  module->setMonitoring(true);
  module->setMonitorGUI(this);
  context = module->getContext();
  if (context != nullptr) context->addGuiIdleListener(this);
  moduleUID = module->getUID();
  if ((group = module->getGroup()) != nullptr) {
    groupUID = group->getUID();
    group->addGroupListener(this);
  }
  if (auto* self = dynamic_cast<ZimbleGroup*>(module)) {
    self->addGroupListener(this);
    listensToOwnGroup = true;
  }
}

MonitorGUI::~MonitorGUI() {
  if (!detached) {
    Zimble* found = Zimble::findByUID(moduleUID);
    if (found != nullptr && found == module) {
      if (module->getMonitorGUI() == this) module->setMonitoring(false);
    } else {
      // Deleted without telling: nothing of it is touched.
      listensToOwnGroup = false;
      module = nullptr;
    }
    leaveIdle();
  }
  leaveGroups();
  for (AudioMeterStrip* s : audioInStrips) delete s;
  for (AudioMeterStrip* s : audioOutStrips) delete s;
  for (MidiActivityStrip* s : midiInStrips) delete s;
  for (MidiActivityStrip* s : midiOutStrips) delete s;
  if (frame != nullptr) frame->forget();
  frame = nullptr;
}

void MonitorGUI::leaveIdle() {
  if (context != nullptr) context->removeGuiIdleListener(this);
  context = nullptr;
}

void MonitorGUI::leaveGroups() {
  if (listensToOwnGroup && module != nullptr) {
    Zimble* found = Zimble::findByUID(moduleUID);
    if (auto* self = dynamic_cast<ZimbleGroup*>(found); self != nullptr && found == module)
      self->removeGroupListener(this);
  }
  listensToOwnGroup = false;
  if (!groupUID.empty()) {
    if (auto* g = dynamic_cast<ZimbleGroup*>(Zimble::findByUID(groupUID)); g != nullptr && g == group)
      g->removeGroupListener(this);
  }
  groupUID.clear();
  group = nullptr;
}

void MonitorGUI::close() {
  Show(false);
  Destroy();
}

void MonitorGUI::moduleDestroyed() {
  if (detached) return;
  // The module is inside its destructor: its own group part is gone already.
  listensToOwnGroup = false;
  leaveIdle();
  leaveGroups();
  module = nullptr;
  detached = true;
  close();
}

void MonitorGUI::groupEvent(const GroupEvent& event) {
  if (detached || module == nullptr) return;
  if (event.kind != GroupEvent::kMemberRemoved && event.kind != GroupEvent::kChannelsRebuilding)
    return;
  if (event.subject != static_cast<void*>(module) &&
      event.subject != static_cast<void*>(dynamic_cast<ZimbleGroup*>(module)))
    return;
  module->setMonitoring(false);
  leaveIdle();
  // The listener lists are left by the destructor, after their notification has returned.
  detached = true;
  close();
}

void MonitorGUI::updateAudio(std::vector<AudioMeterStrip*>& strips, int side, double elapsedMs) {
  for (size_t i = 0; i < strips.size(); ++i)
    updateAudioStrip(*strips[i], module->getLevelMeter(side, uint32_t(i)), elapsedMs, 3);
}

void MonitorGUI::updateMidi(std::vector<MidiActivityStrip*>& strips, int side, double elapsedMs) {
  for (size_t i = 0; i < strips.size(); ++i) {
    MidiActivityStrip& strip = *strips[i];
    uint8_t activity[16] = {};
    MIDIActivityFlags* flags = module->getMIDIActivity(side, uint32_t(i));
    if (flags != nullptr && flags->take(activity)) {
      for (int k = 0; k < 16; ++k)
        if (activity[k] != 0) strip.leds[k]->setMode(kLEDLongFlash);
    }
    for (CZ01LED* led : strip.leds) led->tick(elapsedMs);
  }
}

void MonitorGUI::onGuiIdle(double elapsedMs) {
  if (module == nullptr || detached) return;
  updateAudio(audioInStrips, kSideInput, elapsedMs);
  updateMidi(midiInStrips, kSideInput, elapsedMs);
  updateAudio(audioOutStrips, kSideOutput, elapsedMs);
  updateMidi(midiOutStrips, kSideOutput, elapsedMs);
  if (frame != nullptr) frame->idle();
}

void MonitorGUI::OnSize(wxSizeEvent& event) {
  applyZoom(zoom, this);
  event.Skip();
}

// ---- AudioLevelMeterGUI ----------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(AudioLevelMeterGUI, wxPanel)
  EVT_SIZE(AudioLevelMeterGUI::OnSize)
wxEND_EVENT_TABLE()

AudioLevelMeterGUI::AudioLevelMeterGUI(AudioLevelMeter* module, wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel"),
      module(module) {
  applySkinWindowBackground(this);
  count = module->portCount(kSideInput, PortKind::Sample);
  const double s = monitorScale();
  const double m = (count > 0 ? (count - 1) * MonitorGUI::kGap : 0) + count * MonitorGUI::kStripWidth;
  baseWidth = m * s;
  baseHeight = MonitorGUI::kStripHeight * s;
  SetSize(int(baseWidth), int(baseHeight));
  SetMinSize(wxSize(int(baseWidth), int(baseHeight)));
  WxParent parentWindow(this);
  frame = new CFrame(CRect(0, 0, m, MonitorGUI::kStripHeight), &parentWindow, this, 0,
                     kFrameStyleDirect2D, s);
  frame->setBackgroundColor(monitorColour(kStyleContainerBackground));
  zoom.attach(frame, baseWidth, baseHeight);
  for (unsigned i = 0; i < count; ++i)
    strips.push_back(buildAudioStrip(frame, i * MonitorGUI::kStripWidth + MonitorGUI::kGap, 0,
                                     int(i), monitorFont()));
  context = module->getContext();
}

AudioLevelMeterGUI::~AudioLevelMeterGUI() {
  if (context != nullptr) context->removeGuiIdleListener(this);
  for (AudioMeterStrip* s : strips) delete s;
  if (frame != nullptr) frame->forget();
  frame = nullptr;
}

void AudioLevelMeterGUI::onGuiIdle(double elapsedMs) {
  if (frame != nullptr) frame->idle();
  for (unsigned i = 0; i < count; ++i)
    updateAudioStrip(*strips[i], module->getMeter(i), elapsedMs, 4);
}

void AudioLevelMeterGUI::OnSize(wxSizeEvent& event) {
  applyZoom(zoom, this);
  event.Skip();
}

// ---- installation ----------------------------------------------------------------------------

namespace {

MonitorGUI* makeMonitor(Zimble* module, int32_t audioIns, int32_t audioOuts, int32_t midiIns,
                        int32_t midiOuts, int32_t& x, int32_t& y) {
  wxWindow* parent = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
  auto* window = new MonitorGUI(parent, module, audioIns, audioOuts, midiIns, midiOuts, x, y);
  window->Show(true);
  window->Raise();
  window->SetFocus();
  return window;
}

void raiseMonitor(MonitorGUI* window) {
  window->Show(true);
  window->Raise();
}

void monitorModuleDestroyed(MonitorGUI* window) { window->moduleDestroyed(); }

ContainedGUI* makeLevelMeterPanel(AudioLevelMeter* module, void* parentWindow,
                                  GuiIdleListener** idle) {
  auto* panel = new AudioLevelMeterGUI(module, static_cast<wxWindow*>(parentWindow));
  *idle = panel;
  return panel;
}

}  // namespace

void installMonitorWindows() {
  setMonitorGUIFactory(&makeMonitor);
  MonitorGUIActions actions;
  actions.raise = &raiseMonitor;
  actions.moduleDestroyed = &monitorModuleDestroyed;
  setMonitorGUIActions(actions);
  BoardMenuFeatures features = boardMenuFeatures();
  features.portMonitor = true;
  setBoardMenuFeatures(features);
  setAudioLevelMeterEditorFactory(&makeLevelMeterPanel);
}

}  // namespace korvane
