#pragma once
// The on/off grid panel of the six per-number MIDI filters (notes, controllers, aftertouch keys,
// programs: 128 switches in 12 columns; channels and channel pressure: 16 in 4), with the
// filter's option switch on a row of its own. The editor frame's toolbar gets "Select all",
// "Unselect all", "Inverse selection" and "Set Range" (the range dialog), which change the main
// switches only. GUI thread only.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "toolkit/control.h"
#include "widgets/contained_gui.h"
#include <wx/panel.h>

#include "widgets/tool_frames.h"

class wxCommandEvent;

namespace VSTGUI {
class CFrame;
class CZ01OnOffButton;
}  // namespace VSTGUI

namespace korvane {

class MIDISwitchTableFilter;

class MIDIFilterGUI : public wxPanel,
                      public ContainedGUI,
                      public ControlListener,
                      public VSTGUI::CControlListener {
 public:
  MIDIFilterGUI(wxWindow* frameWindow, MIDISwitchTableFilter* module, int32_t count,
                int32_t extra);
  ~MIDIFilterGUI() override;

  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;
  Parameter* getParameter(int controlId) override;
  void valueChanged(VSTGUI::CControl* control) override;

  // The toolbar commands (also what the buttons' clicks run).
  void selectAll();
  void unselectAll();
  void inverseSelection();
  // Main switches lo..hi (either order) on, the others off.
  void selectRange(int from, int to);
  void openRangeDialog();

  VSTGUI::CFrame* getFrame() const { return frame; }
  // Zooms the drawing to fit the panel's size.
  void OnSize(wxSizeEvent& event);
  VSTGUI::CZ01OnOffButton* button(int32_t i) const { return buttons[size_t(i)]; }
  int32_t firstControlId() const { return firstId; }
  double baseWidthUnits() const { return widthUnits; }
  double baseHeightUnits() const { return heightUnits; }

 private:
  bool isOn(int32_t id);
  // Sets a main switch, its button, and fires the parameter's update; nothing when unchanged.
  void setSwitch(int32_t id, bool on);
  void onCommand(wxCommandEvent& event);

  MIDISwitchTableFilter* module = nullptr;
  wxWindow* frameWindow = nullptr;
  int32_t count = 0;
  int32_t extra = 0;
  int32_t selectAllId = 0, unselectAllId = 0, inverseId = 0, rangeId = 0;
  int32_t firstId = 0, lastId = 0;
  std::vector<std::string> names;
  std::vector<VSTGUI::CZ01OnOffButton*> buttons;
  double widthUnits = 0, heightUnits = 0;
  VSTGUI::CFrame* frame = nullptr;
  ZoomToFit zoom;
  wxDECLARE_EVENT_TABLE();
};

void installMIDIFilterPanels();
void clearMIDIFilterPanels();

}  // namespace korvane
