#pragma once
// The window of a VST 2.x plug-in without an editor of its own: the plug-in windows' two bars
// and a vertically scrolled grid of one row per plug-in parameter (name, slider 0..255, a text
// box for typing a value, the plug-in's own display). Row k uses the ids 11000 + 3k (slider),
// + 1 (text box) and + 2 (display). The module owns the window; its title-bar close turns
// "Open UI" off and the module deletes the window when it handles that change. Everything
// runs on the GUI thread: changes made on other threads reach it through the module's
// changed-id flags at its idle tick.

#include <wx/frame.h>

#include <cstdint>
#include <map>
#include <set>

#include "hosts/vst2/zimble_vst.h"
#include "hosts/window/plugin_frame_geometry.h"
#include "hosts/window/plugin_window_bars.h"
#include "model/gui_timer.h"
#include "runtime/threads.h"
#include "widgets/contained_gui.h"

class wxScrolledWindow;
class wxStatusBar;

namespace korvane {

class Slider;
class TextBox;

class VSTGUIGeneric : public wxFrame,
                      public PluginFrameGeometry,
                      public GuiIdleListener,
                      public PluginWindowBase,
                      public ControlListener {
 public:
  VSTGUIGeneric(ZimbleVST* module, const WindowRect& placement, wxWindow* parent);
  ~VSTGUIGeneric() override;

  void show(bool visible) override { showFrame(visible); }

  void setTitleFromModule(const std::string& name);
  Parameter* getParameter(int controlId) override;
  void onGuiIdle(double elapsedMs) override;

  wxStatusBar* statusBar() const { return status; }
  bool isLearning() const { return learn.isLearning(); }

 private:
  void OnCommand(wxCommandEvent& event);
  void OnSlider(wxCommandEvent& event);
  void OnTextCommit(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnMove(wxMoveEvent& event);
  void showRow(Parameter* p, int sliderId, bool moveSlider);
  std::string statusText(Parameter* p);

  ZimbleVST* module;
  wxScrolledWindow* area = nullptr;
  wxStatusBar* status = nullptr;
  std::map<int, int> sliderToParameter;
  std::map<int, int> parameterToSlider;
  std::map<int, int> sliderToText;
  std::map<int, int> textToSlider;
  std::map<int, int> sliderToDisplay;
  std::map<int, int> textToDisplay;
  MIDILearnSession learn;
};

}  // namespace korvane
