#pragma once
// The window of a CLAP plug-in's own editor: the plug-in windows' bars without their program
// controls (parameters, lock, random, mutate; rename, MIDI learn, mode, sync) above the shared
// editor area, whose native X11 window the plug-in gets as its parent ("x11", embedded).
// Showing and hiding the frame shows and hides the plug-in's editor. Closing it from the title
// bar destroys it; its destructor tells the module, which turns "Open UI" off and destroys the
// plug-in's gui. GUI thread only; built-in parameter changes from other threads arrive through
// builtInParameterChanged (a try-lock of "ZCLAPG": a busy lock drops the id).

#include <wx/frame.h>

#include <cstdint>
#include <set>
#include <string>

#include "hosts/window/plugin_frame_geometry.h"
#include "hosts/window/plugin_window_bars.h"
#include "model/gui_timer.h"
#include "runtime/threads.h"
#include "widgets/contained_gui.h"

namespace korvane {

class ZimbleCLAP;

// The bars' view of a CLAP module: it has no programs or program files.
class CLAPWindowModule : public PluginWindowModule {
 public:
  explicit CLAPWindowModule(Zimble& module) : module_(module) {}
  Zimble& zimble() override { return module_; }
  std::string currentProgramNameText() override { return ""; }
  void renameProgram(const std::string&) override {}
  PluginProgramFiles programFiles() const override { return {}; }
  void loadProgramFile(const std::string&) override {}
  void saveProgramFile(const std::string&) override {}

 private:
  Zimble& module_;
};

class CLAPGUI : public wxFrame,
                public PluginFrameGeometry,
                public GuiIdleListener,
                public PluginWindowBase,
                public ControlListener {
 public:
  // size: the plug-in's editor size (0 in either dimension: 500 x 500).
  CLAPGUI(ZimbleCLAP* module, wxWindow* parent, const wxString& title, const wxPoint& position,
          const wxSize& size, long style);
  ~CLAPGUI() override;

  void show(bool visible) override;

  // The X11 window the plug-in's editor takes as its parent; 0 without one.
  unsigned long getEditorHandle();
  // The editor area takes width x height and the frame lays out again around it.
  void resizeEditor(uint32_t width, uint32_t height);
  // Any thread: a built-in parameter (negative id) of the module changed.
  void builtInParameterChanged(int32_t id);
  void setTitleFromModule(const std::string& name) { SetTitle(wxString::FromUTF8(name)); }

  Parameter* getParameter(int controlId) override {
    return PluginWindowBars::barParameter(&view, controlId);
  }
  void onGuiIdle(double elapsedMs) override;
  wxWindow* getEditorArea() const { return area; }
  bool isLearning() const { return learn.isLearning(); }

 private:
  void OnCommand(wxCommandEvent& event);
  void OnMove(wxMoveEvent& event);

  ZimbleCLAP* module;
  CLAPWindowModule view;
  wxWindow* area = nullptr;
  MIDILearnSession learn;
  std::set<int32_t> changedIds;
  Mutex changedIdsLock{"ZCLAPG"};
};

}  // namespace korvane
