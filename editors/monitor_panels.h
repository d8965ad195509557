#pragma once
// The monitor, map and key stroke panels of the module editors:
// - MIDIMonitorGUI: the log of the audio monitor and of the MIDI, MIDI 2 and discrete monitors
//   (parameter 1) in a read-only text view, with the Freeze (0) and action (2) buttons and
//   "Copy to clipboard"; the long logs scroll to their end when they change.
// - MapGUI: "Load Map" and "Save Map" on the editor frame's module row, over an empty panel.
// - KeyStrokeGUI: a hint; the editor frame's key presses and releases go to the module.
// GUI thread only.

#include <wx/event.h>
#include <wx/panel.h>

#include <string>

#include "editors/panel_support.h"
#include "toolkit/control.h"

namespace VSTGUI {
class CScrollView;
class CTextEditor;
class CZ01OnOffButton;
class CZ01TextButton;
}  // namespace VSTGUI

namespace korvane {

class BaseMap;
class KeyStroke;
class Zimble;

class MIDIMonitorGUI : public ToolkitPanel, public VSTGUI::CControlListener {
 public:
  MIDIMonitorGUI(Zimble* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  void valueChanged(VSTGUI::CControl* control) override;

  bool isAudioMonitor() const { return audio_; }
  VSTGUI::CTextEditor* getLogEditor() const { return log_; }
  VSTGUI::CScrollView* getScrollView() const { return scroll_; }
  VSTGUI::CZ01OnOffButton* getFreezeButton() const { return freeze_; }
  VSTGUI::CZ01TextButton* getActionButton() const { return action_; }
  VSTGUI::CZ01TextButton* getCopyButton() const { return copy_; }

  void OnSize(wxSizeEvent& event);

 private:
  Zimble* module_;
  bool audio_;
  int32_t freezeId_ = 0, editorId_ = 0, actionId_ = 0, copyId_ = 0;
  double lineHeight_ = 12;
  VSTGUI::CTextEditor* log_ = nullptr;
  VSTGUI::CScrollView* scroll_ = nullptr;
  VSTGUI::CZ01OnOffButton* freeze_ = nullptr;
  VSTGUI::CZ01TextButton* action_ = nullptr;
  VSTGUI::CZ01TextButton* copy_ = nullptr;
  wxDECLARE_EVENT_TABLE();
};

class MapGUI : public wxPanel, public ContainedGUI {
 public:
  MapGUI(wxWindow* parent, BaseMap* map);

  // The click of one of the two buttons (the frame's module row sends it).
  void onButton(wxCommandEvent& event);
  int32_t loadId() const { return loadId_; }
  int32_t saveId() const { return saveId_; }

 private:
  BaseMap* map_;
  int32_t loadId_ = 0, saveId_ = 0;
};

class KeyStrokeGUI : public wxPanel, public ContainedGUI {
 public:
  KeyStrokeGUI(KeyStroke* module, wxWindow* parent);
  ~KeyStrokeGUI() override;

  // The module's key for a toolkit key code: the code below 300, else 0.
  static int32_t keyOf(int32_t code) { return code < 300 ? code : 0; }
  void onKey(wxKeyEvent& event);

 private:
  KeyStroke* module_;
  wxWindow* frame_;
};

// Sets (and clears) the monitor, map and key stroke factories. GUI thread.
void installMonitorPanels();
void clearMonitorPanels();

}  // namespace korvane
