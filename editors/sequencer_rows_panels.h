#pragma once
// The step-row panels of two control modules:
//
// - LFSRGUI: the shift register's 32 tap cells (cells at or past "Length" greyed and locked),
//   the "Length" knob and the "Direction" menu.
// - GateTriggerSeqGUI: the gate sequencer's N step cells with the playing step highlighted
//   (read on every GUI idle tick), the "Start Point" and "End Point" knobs.
//
// A left click on a cell toggles its parameter. GUI thread only.

#include <cstdint>
#include <memory>
#include <set>

#include "controls/cz01_knob.h"
#include "editors/panel_support.h"
#include "toolkit/control.h"
#include "toolkit/view.h"

namespace VSTGUI {
class COptionMenu2;
class CZ01Knob;
}  // namespace VSTGUI

namespace korvane {

class GateTriggerSequencer;
class LFSR;
class Zimble;

// A row of square cells, each on or off, toggled by a left click through its panel.
class StepRowView : public VSTGUI::CView {
 public:
  class Owner {
   public:
    virtual ~Owner() = default;
    // A left click on cell index (inside the row).
    virtual void cellClicked(uint32_t index) = 0;
  };

  StepRowView(const CRect& rect, Owner* owner, uint32_t count);

  void draw(VSTGUI::CDrawContext* context) override;
  VSTGUI::CMouseEventResult onMouseDown(VSTGUI::CPoint& where, const int32_t& buttons) override;

  // Cells at or past the length are drawn disabled (the whole row is active without one).
  void setLength(uint32_t length);
  void setStep(uint32_t index, bool on);
  // -1: no highlighted cell.
  void setCurrentStep(int32_t index);
  uint32_t cellCount() const { return count; }
  uint32_t length() const { return activeLength; }
  bool step(uint32_t index) const { return index < count && flags[index] != 0; }
  int32_t currentStep() const { return current; }
  // The cell's rectangle in the frame's coordinates.
  CRect cellRect(uint32_t index) const;

 private:
  Owner* owner;
  uint32_t count;
  uint32_t activeLength;
  int32_t current = -1;
  std::unique_ptr<uint8_t[]> flags;
};

class LFSRGUI : public ToolkitPanel, public VSTGUI::CControlListener, public StepRowView::Owner {
 public:
  LFSRGUI(LFSR* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  void valueChanged(VSTGUI::CControl* control) override;
  void cellClicked(uint32_t index) override;

  StepRowView* rowView() const { return view; }
  VSTGUI::CZ01Knob* lengthKnob() const { return knob; }
  VSTGUI::COptionMenu2* directionMenu() const { return menu; }

  void OnSize(wxSizeEvent& event);

 private:
  LFSR* module = nullptr;
  int32_t knobId = -1, menuId = -1;
  StepRowView* view = nullptr;
  VSTGUI::CZ01Knob* knob = nullptr;
  VSTGUI::COptionMenu2* menu = nullptr;
  wxDECLARE_EVENT_TABLE();
};

class GateTriggerSeqGUI : public ToolkitPanel,
                          public VSTGUI::CControlListener,
                          public StepRowView::Owner {
 public:
  GateTriggerSeqGUI(GateTriggerSequencer* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;
  void valueChanged(VSTGUI::CControl* control) override;
  void cellClicked(uint32_t index) override;

  StepRowView* rowView() const { return view; }
  VSTGUI::CZ01Knob* startKnob() const { return start; }
  VSTGUI::CZ01Knob* endKnob() const { return end; }

  void OnSize(wxSizeEvent& event);

 private:
  GateTriggerSequencer* module = nullptr;
  int32_t steps = 0;
  int32_t lastStep = 0;
  int32_t startId = -1, endId = -1;
  StepRowView* view = nullptr;
  VSTGUI::CZ01Knob* start = nullptr;
  VSTGUI::CZ01Knob* end = nullptr;
  wxDECLARE_EVENT_TABLE();
};

// The record of an integer knob of a parameter: the style's first-generation knob, "%d",
// the parameter's range, wheel step (max - min + 1) x 0.005.
VSTGUI::CZ01KnobDesc integerKnobRecord(const CRect& rect, const Parameter& parameter);

void installSequencerRowsPanels();
void clearSequencerRowsPanels();

}  // namespace korvane
