#pragma once
// The window of a VST3 plug-in's own view: the plug-in windows' two bars above the editor area
// whose native X11 window the view is attached to ("X11EmbedWindowID"). The program bar starts
// with the preset button: its label is the current preset's name, its menu holds the presets
// (the plug-in's programs and its ".vstpreset" files) with a submenu per preset folder, and an
// entry chosen there sets "Preset Number" to its number. The view asks for its
// size through the module's frame (resizeView), which sizes the panel and the window. Closing
// it from the title bar destroys it; its destructor tells the module, which turns "Open UI" off
// and removes and releases the view while the panel still exists. GUI thread only: changes made
// on other threads reach it through the module's changed-id flags at its idle tick.

#include <wx/frame.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hosts/window/plugin_frame_geometry.h"
#include "hosts/window/plugin_window_bars.h"
#include "model/gui_timer.h"
#include "widgets/contained_gui.h"
#include "widgets/midi_learn_session.h"

namespace korvane {

class KPullUpButton;
class KToolBar;
class ZimbleVST3;

class VST3GUI : public wxFrame,
                public PluginFrameGeometry,
                public GuiIdleListener,
                public PluginWindowBase,
                public ControlListener {
 public:
  // size: the view's size (the panel's; 500 x 500 when either side is 0).
  VST3GUI(ZimbleVST3* module, wxWindow* parent, const wxString& title, const wxPoint& position,
          const wxSize& size, long style);
  ~VST3GUI() override;

  void show(bool visible) override { showFrame(visible); }

  Parameter* getParameter(int controlId) override;
  void onGuiIdle(double elapsedMs) override;

  // The view's size: the panel takes it and the window's client area holds the bars above it.
  void resizeForView(int32_t width, int32_t height);
  // The X11 window id of the panel the view is attached to (made native on first use).
  unsigned long viewHostHandle();
  wxWindow* viewHost() const { return host; }
  bool isLearning() const { return learn.isLearning(); }

  // ---- the preset menu ----
  void setPresetsEnabled(bool enabled);
  // A preset's menu label (folders separated by '/') and number; current makes it the button's.
  // A label given before keeps its first number.
  void addPreset(const std::string& label, int32_t number, bool current);
  // The menu anew from every preset added: folders and presets in the byte-wise order of the
  // labels, each folder where its first preset is; preset items have the id number + 1000.
  void rebuildPresetMenu();
  KPullUpButton* presetButton() const { return m_presetButton; }
  wxMenu* presetMenu() const { return m_presetMenu; }
  // The parameters the plug-in's view moves while learning.
  ParameterUpdateCallback* learnCallback() { return &learn; }

 private:
  void OnCommand(wxCommandEvent& event);
  int barsHeight() const;
  // The menu of the folder part of a label (before its last '/'), made level by level.
  wxMenu* presetSubMenu(const std::string& label);
  // The button shows the label of the preset item with that id, when there is one.
  void showPresetItem(int id);
  // Whether a menu event comes from the preset menu or one of its folders.
  bool isPresetMenu(const wxObject* object) const;
  void showPresetNumber() override;
  void selectPreset(int id);
  void savePreset();

  ZimbleVST3* module;
  wxWindow* host = nullptr;
  int barsHeight_ = 0;
  // The width the bars need for all their controls: a narrower view leaves the frame this wide.
  int barsWidth_ = 0;
  MIDILearnSession learn;

  KPullUpButton* m_presetButton = nullptr;
  KToolBar* m_programBar = nullptr;
  wxMenu* m_presetMenu = nullptr;  // owned by the button once attached
  std::map<std::string, wxMenu*> m_subMenus;  // folder path to its menu; "" the root
  std::map<std::string, int32_t> m_presetNumbers;
  std::vector<int> m_boundMenuIds;
  int32_t m_currentPreset = -1;
};

}  // namespace korvane
