#pragma once
// The file selector of a module's text parameter: a label with the file name the parameter holds
// ("No Selection" padded when empty) and a "..." button that opens a load or save dialog chosen
// by the parameter's "fileOperation" ("load", "save"; default "save") and "fileType" ("audio",
// "MIDI", "PVOC"; default "audio") attributes. A chosen path becomes the parameter's text value,
// its folder is remembered per type ("Application.audioDir", "Application.midiDir",
// "Application.pvocDir") and the parameter's owner is told. Two forms: a wx panel
// (FileSelectorPanel) and a toolkit container for the generic editor (CZ01FileSelectorPanel).
// Unknown attribute values make the button do nothing. GUI thread only.

#include <wx/panel.h>

#include <string>

#include "toolkit/control.h"
#include "toolkit/view_container.h"

namespace VSTGUI {
class CTextLabel;
class CZ01TextButton;
}  // namespace VSTGUI

namespace korvane {

class ContainedGUI;
class KButton;
class Parameter;
class StaticText;

// The label text for a parameter value: the file name with extension, or the empty marker.
std::string fileSelectorLabelText(const std::string& value);
inline constexpr const char* kFileSelectorEmptyLabel = "No Selection               ";

// Runs the dialog of the parameter's attributes over owner. On a confirmed choice answers true
// with the path (plus the save format's extension where needed) and remembers its folder; the
// parameter is not changed yet.
bool chooseParameterFile(Parameter* parameter, wxWindow* owner, std::string& path);
// Sets the parameter's text value to path and fires the update with notification.
void applyParameterFile(Parameter* parameter, const std::string& path);

class FileSelectorPanel : public wxPanel {
 public:
  static constexpr int kBrowseButtonId = 10000;

  FileSelectorPanel(wxWindow* parent, wxWindowID id, Parameter* parameter,
                    bool applySkinBackground);

  // Shows the file name part of path (the owner calls it when the parameter changes).
  void setFile(const std::string& path);
  // Also enables or disables the "..." button.
  bool Enable(bool enable = true) override;
  void onBrowse(wxCommandEvent& event);

  KButton* getButton() const { return button; }
  StaticText* getLabel() const { return label; }

 private:
  KButton* button = nullptr;
  StaticText* label = nullptr;
  Parameter* parameter;
};

class CZ01FileSelectorPanel : public VSTGUI::CViewContainer, public VSTGUI::CControlListener {
 public:
  static constexpr int32_t kBrowseButtonTag = 10210;

  // variant: the palette variant of the colours; editor: the generic editor that creates it.
  CZ01FileSelectorPanel(const VSTGUI::CRect& size, VSTGUI::CFrame* frame, Parameter* parameter,
                        int32_t variant, ContainedGUI* editor);
  ~CZ01FileSelectorPanel() override;

  // Browses when the control is the panel's own "..." button.
  void valueChanged(VSTGUI::CControl* control) override;
  void setFile(const std::string& path);
  bool isTypeOf(const char* name) const override;

  VSTGUI::CTextLabel* getLabel() const { return label; }
  VSTGUI::CZ01TextButton* getButton() const { return button; }
  Parameter* getParameter() const { return parameter; }

 private:
  int32_t buttonId = 10000;
  VSTGUI::CTextLabel* label = nullptr;
  VSTGUI::CZ01TextButton* button = nullptr;
  Parameter* parameter;
  ContainedGUI* editor;
};

}  // namespace korvane
