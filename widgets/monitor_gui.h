#pragma once
// Live signal activity of a module, drawn in a toolkit frame:
//
// - MonitorGUI: the floating port monitor of any module with ports ("&Monitor", Ctrl+8, the
//   module's monitor command). One strip per audio port (level meter with its held peak, clip
//   LED, held peak in dB, extreme sample of the last block) and one per MIDI port (sixteen
//   channel LEDs), inputs in one row and outputs in the other. While it is open the module
//   meters every block and points back at it; the window closes when the module leaves its
//   group or is destroyed.
// - AudioLevelMeterGUI: the editor panel of the level meter module, one audio strip per input.
//
// Both refresh on the GUI idle ticks of the module's instance and zoom their drawing to the
// window size. GUI thread only.

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/zimble_group.h"
#include "model/gui_timer.h"
#include "widgets/contained_gui.h"
#include "widgets/tool_frames.h"

namespace VSTGUI {
class CFrame;
class CViewContainer;
class CZ01LED;
class CZ01PeakMeter;
class CTextLabel2;
}  // namespace VSTGUI

namespace korvane {

class AudioLevelMeter;
class Zimble;
class ZimbleContext;
struct LevelMeter;

// One audio port's strip; the views belong to the strip's container.
struct AudioMeterStrip {
  VSTGUI::CZ01LED* led = nullptr;
  VSTGUI::CZ01PeakMeter* meter = nullptr;
  VSTGUI::CTextLabel2* holdLabel = nullptr;
  VSTGUI::CTextLabel2* nameLabel = nullptr;
  VSTGUI::CTextLabel2* valueLabel = nullptr;
  float lastShownValue = 0.0f;
  float lastShownHold = 0.0f;
};

// One MIDI port's strip: channel 1 first.
struct MidiActivityStrip {
  VSTGUI::CZ01LED* leds[16] = {};
  VSTGUI::CTextLabel2* nameLabel = nullptr;
};

// The held peak's label text: "%+3.1f" dB above 1e-6, else "-oo".
std::string monitorHoldText(float hold);
// The extreme sample's label text with the given decimals; the two sentinel values read
// "-oo  " and "+oo  ".
std::string monitorValueText(float value, int decimals);

class MonitorGUI : public wxFrame, public GuiIdleListener, public ZimbleGroupListener {
 public:
  static constexpr double kStripWidth = 45;
  static constexpr double kStripHeight = 300;
  static constexpr double kGap = 5;

  // x and y in-out: -1, -1 centres the window (over its parent) and writes the position back.
  MonitorGUI(wxWindow* parent, Zimble* module, int32_t audioIns, int32_t audioOuts,
             int32_t midiIns, int32_t midiOuts, int32_t& x, int32_t& y);
  ~MonitorGUI() override;

  // Hides the window, then destroys it.
  void close();
  void onGuiIdle(double elapsedMs) override;
  void groupEvent(const GroupEvent& event) override;
  // The module is being destroyed: let go of it and close.
  void moduleDestroyed();

  Zimble* getModule() const { return module; }
  bool isDetached() const { return detached; }
  VSTGUI::CFrame* getFrame() const { return frame; }
  const std::vector<AudioMeterStrip*>& audioInputStrips() const { return audioInStrips; }
  const std::vector<AudioMeterStrip*>& audioOutputStrips() const { return audioOutStrips; }
  const std::vector<MidiActivityStrip*>& midiInputStrips() const { return midiInStrips; }
  const std::vector<MidiActivityStrip*>& midiOutputStrips() const { return midiOutStrips; }
  double getBaseWidth() const { return baseWidth; }
  double getBaseHeight() const { return baseHeight; }

  void OnSize(wxSizeEvent& event);

 private:
  void leaveIdle();
  // Leaves the group listener lists it joined (the groups looked up by UID).
  void leaveGroups();
  void updateAudio(std::vector<AudioMeterStrip*>& strips, int side, double elapsedMs);
  void updateMidi(std::vector<MidiActivityStrip*>& strips, int side, double elapsedMs);

  Zimble* module = nullptr;
  ZimbleGroup* group = nullptr;
  std::string groupUID;
  std::string moduleUID;
  bool detached = false;
  std::vector<AudioMeterStrip*> audioInStrips, audioOutStrips;
  std::vector<MidiActivityStrip*> midiInStrips, midiOutStrips;
  VSTGUI::CFrame* frame = nullptr;
  double baseWidth = 0;
  double baseHeight = 0;
  int32_t audioInCount = 0, audioOutCount = 0, midiInCount = 0, midiOutCount = 0;
  ZimbleContext* context = nullptr;
  bool listensToOwnGroup = false;
  ZoomToFit zoom;
  wxDECLARE_EVENT_TABLE();
};

class AudioLevelMeterGUI : public wxPanel, public ContainedGUI, public GuiIdleListener {
 public:
  AudioLevelMeterGUI(AudioLevelMeter* module, wxWindow* parent);
  ~AudioLevelMeterGUI() override;

  void onGuiIdle(double elapsedMs) override;

  VSTGUI::CFrame* getFrame() const { return frame; }
  const std::vector<AudioMeterStrip*>& getStrips() const { return strips; }
  void OnSize(wxSizeEvent& event);

 private:
  std::vector<AudioMeterStrip*> strips;
  VSTGUI::CFrame* frame = nullptr;
  double baseWidth = 0;
  double baseHeight = 0;
  AudioLevelMeter* module = nullptr;
  unsigned count = 0;
  ZimbleContext* context = nullptr;
  ZoomToFit zoom;
  wxDECLARE_EVENT_TABLE();
};

// Installs the port monitor (the modules' monitor command and the board's "&Monitor" entry) and
// the level meter's editor panel. GUI thread, at start-up.
void installMonitorWindows();

}  // namespace korvane
