#pragma once
// The preferences: a modal dialog with the tabs "Engine", "Plugins" and "UI", each control bound
// to one value of the settings store. "Apply" (or Return, keypad Enter, the dialog's Enter) writes
// the values whose controls the user changed from what they showed at opening and makes some of
// them take effect at once (engine reset, plug-in rescan or list rebuild, skin, style, cables,
// wheel zoom); "Cancel", Escape and the close box write nothing. GUI thread; stack objects.

#include <climits>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/toolkit_modal_dialog.h"
#include "toolkit/control.h"
#include "toolkit/view_container.h"

namespace VSTGUI {
class CTabView;
class CTextEditor;
class CZ01TextButton;
class CFontDesc;
}  // namespace VSTGUI

namespace korvane {

class DSPInfo;
class ZimbleInstance;
class PrefDialog;

// One bound control: its settings key, what it showed at opening, whether a change needs an
// engine reset.
struct PrefEntry {
  std::string key;
  // The text shown for text-valued controls (skin, style, folder list); empty for numeric ones.
  std::string initialText;
  // The stored value of numeric controls (for "GL.cableSteps": stored value > 1).
  int initialValue = INT_MAX;
  bool isEngineSetting = false;
  // The control's value at opening (menu index or box value): only a control moved away from it
  // is applied, so a stored value outside a menu stays as stored until the user picks another.
  double shownValue = 0;
};

// What the dialog reaches of the program around it; the application shell installs it. Empty
// members: not in device mode, and the two program-wide flags are not kept.
struct PreferencesHost {
  std::function<bool()> isReWireDeviceMode;
  std::function<void(bool)> setRestartAudioOnResume;
  std::function<void(bool)> setHostedPluginWindowManualResize;
};

// The plug-in folder list with one more folder: '|' between paths, none doubled or leading.
std::string appendPluginFolder(const std::string& list, const std::string& folder);

// The plug-in folder list of the "Plugins" tab: a one-line text editor (tag 10001) and the
// "Add folder" button (tag 10210) that appends a folder chosen in the system's folder chooser.
// A folder whose path holds '|' is refused with a message: the scanner splits the list there.
class CZ01FolderAddPanel : public VSTGUI::CViewContainer, public VSTGUI::CControlListener {
 public:
  static constexpr int32_t kBaseTag = 10000;
  static constexpr int32_t kAddButtonTag = 10210;

  CZ01FolderAddPanel(const VSTGUI::CRect& rect, VSTGUI::CFrame* frame,
                     const std::string& initialText, int variant, PrefDialog* dialog,
                     double scale);

  VSTGUI::CTextEditor* getTextEditor() const { return textEditor; }
  VSTGUI::CZ01TextButton* getAddButton() const { return addButton; }
  void valueChanged(VSTGUI::CControl* control) override;

 private:
  int32_t baseTag = kBaseTag;
  VSTGUI::CZ01TextButton* addButton = nullptr;
  VSTGUI::CTextEditor* textEditor = nullptr;
  PrefDialog* dialog = nullptr;
};

class PrefDialog : public ToolkitModalDialog, public VSTGUI::CControlListener {
 public:
  static constexpr int32_t kApplyTag = 1411;
  static constexpr int32_t kCancelTag = 1412;
  static constexpr double kBaseWidth = 590;
  static constexpr double kBaseHeight = 530;

  // Reads every setting and builds the three tabs; the dialog applies against the instance
  // (its board window, document and engine) and reads the running rate and block of dspInfo.
  PrefDialog(wxWindow* parent, const std::string& title, DSPInfo* dspInfo,
             ZimbleInstance* instance);

  static void setHost(PreferencesHost host);
  static const PreferencesHost& host();

  // The dialog's own Enter (no OK child) confirms.
  bool confirmOnEnter() override { return true; }
  // Return, keypad Enter and the 5100 command press "Apply".
  void confirm() override;
  // 1411 applies and ends with 5100, 1412 ends with 5101; other controls wait for "Apply".
  void valueChanged(VSTGUI::CControl* control) override;

  // Event table handlers: 5100 confirms, resizing zooms the content to fit.
  void OnOK(wxCommandEvent& event) { confirmCommand(event); }
  void OnSize(wxSizeEvent& event) { zoomToFit(event); }

  // The main window's error box (which logs the text as an error line).
  void showError(const std::string& text);

  // ---- for the shell's tests ----
  // The control bound to the key, or null.
  VSTGUI::CControl* controlFor(const std::string& key) const;
  VSTGUI::CTextEditor* folderEditor() const;
  CZ01FolderAddPanel* folderPanel() const { return folders; }
  VSTGUI::CTabView* getTabView() const { return tabs; }
  const std::vector<std::pair<VSTGUI::CControl*, PrefEntry>>& getOptionEntries() const {
    return optionEntries;
  }

 private:
  class PageBuilder;
  void buildEngineTab(VSTGUI::CViewContainer* page);
  void buildPluginsTab(VSTGUI::CViewContainer* page);
  void buildUITab(VSTGUI::CViewContainer* page);
  void apply();

  std::vector<std::pair<VSTGUI::CControl*, PrefEntry>> optionEntries;
  std::vector<std::pair<VSTGUI::CTextEditor*, PrefEntry>> textEntries;
  VSTGUI::CTabView* tabs = nullptr;
  CZ01FolderAddPanel* folders = nullptr;
  ZimbleInstance* instance = nullptr;
  DSPInfo* dspInfo = nullptr;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
