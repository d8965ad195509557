#pragma once
// The editor panel of the channel-strip mixers (stereo, mono, mono ITU and multi gain): one strip
// per input (pan knob, mute and solo buttons, strip name, volume slider), the main volume, and
// level meters with clip LEDs and held-peak readouts (one per strip for the multi gain, one per
// output otherwise). Meters refresh on the module context's GUI idle ticks. GUI thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "controls/control_value_text.h"
#include "controls/cz01_text_editor.h"
#include "editors/panel_support.h"
#include "model/gui_timer.h"
#include "modules/audio/mixer.h"
#include "toolkit/control.h"

namespace VSTGUI {
class CTextLabel2;
class CZ01LED;
class CZ01PeakMeter;
}  // namespace VSTGUI

namespace korvane {

class ZimbleContext;

class MixerGUI : public ToolkitPanel,
                 public GuiIdleListener,
                 public ControlListener,
                 public VSTGUI::CControlListener,
                 public VSTGUI::CZ01Text_TransformExtern,
                 public VSTGUI::CTextEditorListener {
 public:
  static constexpr uint32_t kMaxMeters = Mixer::kMaxMeters;
  enum ControlType : int32_t { kSlider = 1, kButton = 2, kNameEditor = 10, kKnob = 13 };

  MixerGUI(Mixer* module, wxWindow* parent, uint32_t strips, uint32_t meters);
  ~MixerGUI() override;

  // ContainedGUI
  void parametersChanged(const std::set<int32_t>& ids) override;
  bool handleCommand(const std::string& command, const std::string& argument) override;
  // The frame's tick does nothing: the toolkit frame and the meters run from the module
  // context's idle listener.
  void idle(double elapsedMs) override { (void)elapsedMs; }
  void onGuiIdle(double elapsedMs) override;

  // ControlListener
  Parameter* getParameter(int controlId) override;

  // CControlListener
  void valueChanged(VSTGUI::CControl* control) override;

  // CZ01Text_TransformExtern
  void valueToText(VSTGUI::CControl* control, VSTGUI::ControlValueText& text) override;
  double numberToValue(VSTGUI::CControl* control, double number) override;
  double valueToNumber(VSTGUI::CControl* control, double value) override;

  // CTextEditorListener
  void textChanged(VSTGUI::CTextEditor* editor, const std::string& text) override;

  // Layout constants of the module's kind.
  double stripWidth() const { return straight ? 60 : 43; }
  double stripPitch() const { return stripWidth() + 5; }

  uint32_t stripCount() const { return n; }
  uint32_t meterCount() const { return m; }
  VSTGUI::CControl* controlOfParameter(int32_t id) const;
  VSTGUI::CTextEditor* nameEditor(uint32_t strip) const;
  VSTGUI::CZ01LED* meterLED(uint32_t k) const { return k < m ? leds[k] : nullptr; }
  VSTGUI::CZ01PeakMeter* meter(uint32_t k) const { return k < m ? meters[k] : nullptr; }
  VSTGUI::CTextLabel2* meterLabel(uint32_t k) const { return k < m ? labels[k] : nullptr; }
  int32_t firstVolumeId() const { return firstVolume; }

  void OnSize(wxSizeEvent& event);

 private:
  struct ControlEntry {
    int32_t parameter = -1;
    int32_t type = 0;
  };
  struct ParameterEntry {
    int32_t control = -1;
    int32_t kind = 0;  // 1 continuous, 2 switch
    VSTGUI::CControl* view = nullptr;
  };

  bool isVolume(int32_t tag) const { return tag >= firstVolume && tag <= firstVolume + int32_t(n); }
  bool isPan(int32_t tag) const { return tag >= firstPan && tag < firstPan + int32_t(n); }
  Parameter* parameterOfTag(int32_t tag) const;
  void refreshName(uint32_t strip);
  void addMeter(uint32_t k, const CRect& label, const CRect& led, const CRect& meter);

  Mixer* module = nullptr;
  ZimbleContext* context = nullptr;
  const uint32_t n;
  const uint32_t m;
  const bool straight;
  int32_t firstPan = 0, firstMute = 0, firstSolo = 0, firstVolume = 0, firstName = 0;
  std::map<int32_t, ControlEntry> controls;
  std::map<int32_t, ParameterEntry> parameters;
  VSTGUI::CZ01LED* leds[kMaxMeters] = {};
  VSTGUI::CZ01PeakMeter* meters[kMaxMeters] = {};
  VSTGUI::CTextLabel2* labels[kMaxMeters] = {};
  MeterReading readings[kMaxMeters] = {};
  wxDECLARE_EVENT_TABLE();
};

void installMixerPanels();
void clearMixerPanels();

}  // namespace korvane
