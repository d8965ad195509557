#pragma once
// The source-to-target table of the multi remappers (notes, aftertouch keys, controllers,
// programs, channels, channel pressure): one row per remapped value with the source's name and a
// menu of targets, the remapper's on/off options below, scrolled when taller than the screen.
// "Reset all" on the editor frame's module row maps every value back to itself. GUI thread only.

#include <wx/panel.h>

#include <cstdint>
#include <set>
#include <vector>

#include "toolkit/control.h"
#include "widgets/contained_gui.h"
#include "widgets/tool_frames.h"

namespace VSTGUI {
class CFrame;
class COptionMenu2;
}  // namespace VSTGUI

namespace korvane {

class MIDIRemapperBase;

class MIDIRemapperGUI : public wxPanel,
                        public ContainedGUI,
                        public ControlListener,
                        public VSTGUI::CControlListener {
 public:
  MIDIRemapperGUI(wxWindow* frameWindow, MIDIRemapperBase* module, int32_t rows, int32_t extras);
  ~MIDIRemapperGUI() override;

  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;
  Parameter* getParameter(int controlId) override;
  void valueChanged(VSTGUI::CControl* control) override;

  // Every row back to itself; rows already there are not touched.
  void resetAll();
  void OnResetAll(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);

  VSTGUI::CFrame* getFrame() const { return frame; }
  VSTGUI::COptionMenu2* menu(int32_t row) const { return menus[size_t(row)]; }
  bool scrolls() const { return scrolled; }

 private:
  MIDIRemapperBase* module = nullptr;
  int32_t rows = 0;
  int32_t resetId = 0, firstId = 0, lastId = 0;
  std::vector<VSTGUI::COptionMenu2*> menus;
  VSTGUI::CFrame* frame = nullptr;
  bool scrolled = false;
  ZoomToFit zoom;
  wxDECLARE_EVENT_TABLE();
};

void installMIDIRemapperPanels();
void clearMIDIRemapperPanels();

}  // namespace korvane
