#pragma once
// The window of a VST 2.x plug-in with an editor of its own: the plug-in windows' two bars
// above an editor area (id 206) whose native X11 window the plug-in draws into (effEditOpen
// gets its window id). Closing it from the title bar destroys it; its destructor tells the
// module, which turns "Open UI" off and sends effEditClose once. GUI thread only: changes made
// on other threads reach it through the module's changed-id flags at its idle tick.

#include <wx/frame.h>

#include <cstdint>
#include <set>

#include "hosts/window/plugin_frame_geometry.h"
#include "hosts/window/plugin_window_bars.h"
#include "hosts/vst2/zimble_vst.h"
#include "model/gui_timer.h"
#include "runtime/threads.h"
#include "widgets/contained_gui.h"
#include "widgets/window_geometry.h"

namespace korvane {

// The size of an editor area from the plug-in's rectangle: 0 or above 5280 in a dimension, or
// no rectangle at all, gives 400 pixels in that dimension.
wxSize editorAreaSize(const vst2::ERect* rect);

// The plug-in's key of a GUI-library key code (main block and keypad alike; 0 for any other
// key), the character it carries (0 for special keys; upper-case letters as lower-case) and the
// one modifier bit (Control, else Shift, else Alt).
int32_t toPluginKeyCode(int keyCode);
int32_t toPluginKeyCharacter(int keyCode);
int32_t toPluginModifiers(bool control, bool shift, bool alt);

class VSTGui : public wxFrame,
               public PluginFrameGeometry,
               public GuiIdleListener,
               public PluginWindowBase,
               public ControlListener {
 public:
  VSTGui(ZimbleVST* module, wxWindow* parent, const wxString& title, const wxPoint& position,
         const wxSize& size, long style, bool useScrolledWindow);
  ~VSTGui() override;

  void show(bool visible) override;

  void setTitleFromModule(const std::string& name) { SetTitle(wxString::FromUTF8(name)); }
  Parameter* getParameter(int controlId) override {
    return PluginWindowBars::barParameter(module, controlId);
  }
  void onGuiIdle(double elapsedMs) override;

  wxWindow* getEditorArea() const { return area; }
  // The plug-in's editor size: the editor area takes it and the frame lays out again.
  void setEditorAreaSize(int32_t width, int32_t height);
  bool isLearning() const { return learn.isLearning(); }
  // The X11 window id of the editor area (made native on first use); 0 without one.
  unsigned long editorAreaWindowId();

 private:
  void OnCommand(wxCommandEvent& event);
  void OnMove(wxMoveEvent& event);
  void forwardKey(wxKeyEvent& event);

  ZimbleVST* module;
  wxWindow* area = nullptr;
  MIDILearnSession learn;
  std::string statusText;
  bool statusDirty = false;
};

}  // namespace korvane
