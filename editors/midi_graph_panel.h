#pragma once
// The graph panel of the 128-entry value remappers (the CC value remapper's "Value %3d" and the
// note velocity remappers' "Velocity %3d" parameters): one step per input value 0..127 whose
// height is the output value, edited in the step editor with its shapes ("Func"), "Reset",
// "Copy" and "Paste". The panel is the step editor's data: it reads a copy of the module's 128
// parameters and writes through the parameters; its own writes reach the copy at once, changes
// from elsewhere (OSC, presets, automation) on the GUI idle tick. GUI thread only.

#include <cstdint>
#include <set>
#include <vector>

#include "controls/cz01_step_data.h"
#include "toolkit/control.h"
#include "widgets/contained_gui.h"
#include <wx/panel.h>

#include "widgets/tool_frames.h"

namespace VSTGUI {
class CFrame;
class CZ01StepEditor;
class CZ01ViewContainer1;
}  // namespace VSTGUI

namespace korvane {

class MIDIRemapperBase;

class MIDIGraphGUI : public wxPanel,
                     public ContainedGUI,
                     public VSTGUI::CControlListener,
                     public VSTGUI::CZ01StepData {
 public:
  static constexpr double kWidth = 486;
  static constexpr double kHeight = 150;
  static constexpr int32_t kSteps = 128;

  MIDIGraphGUI(MIDIRemapperBase* module, wxWindow* parent);
  ~MIDIGraphGUI() override;

  // ContainedGUI
  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;

  // CControlListener: every control is handled by the step editor through its role.
  void valueChanged(VSTGUI::CControl* control) override { (void)control; }

  // CZ01StepData over the module's parameters 0..127.
  uint16_t getNumSteps() override { return kSteps; }
  int32_t getValueRange(int16_t& min, int16_t& max) override;
  void setStepValue(uint64_t index, int16_t value) override;
  bool getStepValue(uint64_t index, int16_t& value) override;
  void incrementStepValue(uint64_t index, int32_t delta) override;
  void resetSteps() override;
  bool addStepDataListener(VSTGUI::CZ01StepDataListener* listener) override;
  bool removeStepDataListener(VSTGUI::CZ01StepDataListener* listener) override;

  VSTGUI::CFrame* getFrame() const { return frame; }
  // Zooms the drawing to fit the panel's size.
  void OnSize(wxSizeEvent& event);
  VSTGUI::CZ01StepEditor* getStepEditor() const { return stepEditor; }
  VSTGUI::CZ01ViewContainer1* getShapes() const { return shapes; }
  int16_t shownValue(int32_t step) const { return values[size_t(step)]; }

 private:
  int32_t parameterInt(int32_t id);
  void writeParameter(int32_t id, int32_t value);
  void buildViews();

  MIDIRemapperBase* module = nullptr;
  VSTGUI::CFrame* frame = nullptr;
  ZoomToFit zoom;
  wxDECLARE_EVENT_TABLE();
  VSTGUI::CZ01StepEditor* stepEditor = nullptr;
  VSTGUI::CZ01ViewContainer1* shapes = nullptr;
  std::vector<VSTGUI::CZ01StepDataListener*> listeners;
  int16_t values[kSteps] = {};
};

// Sets the factory into the two remappers' hook; clearing takes it out again.
void installMIDIGraphPanels();
void clearMIDIGraphPanels();

}  // namespace korvane
