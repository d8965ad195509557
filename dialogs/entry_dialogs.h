#pragma once
// Small modal prompts for one name or one number, on the one-line text entry dialog: the
// initial text comes up selected, so the first key stroke replaces it. The number dialogs keep
// their value apart from the text: OK with a text that parses completely sets it, any other
// text leaves the initial value (the dialog still ends with OK). GUI thread; stack objects.

#include <string>

#include "widgets/modal_dialog.h"

namespace korvane {

class SelectedTextEntryDialog : public TextEntryDialog {
 public:
  SelectedTextEntryDialog(wxWindow* parent, const std::string& prompt, const std::string& caption,
                          const std::string& initial, const wxPoint& pos = wxDefaultPosition);
  bool TransferDataToWindow() override;
};

// The program's rename prompt: caption "Rename", prompt "New name :".
class RenameDialog : public TextEntryDialog {
 public:
  RenameDialog(wxWindow* parent, const std::string& currentName,
               const wxPoint& pos = wxDefaultPosition);
  bool TransferDataToWindow() override;
};

class SelectedDoubleEntryDialog : public SelectedTextEntryDialog {
 public:
  SelectedDoubleEntryDialog(wxWindow* parent, const std::string& prompt,
                            const std::string& caption, double initial,
                            const wxPoint& pos = wxDefaultPosition);
  double getValue() const { return value_; }
  // OK: the field's text parsed as a number (point or comma), else the value unchanged.
  void OnOK(wxCommandEvent& event);

 private:
  double value_;

  wxDECLARE_EVENT_TABLE();
};

class SelectedIntegerEntryDialog : public SelectedTextEntryDialog {
 public:
  SelectedIntegerEntryDialog(wxWindow* parent, const std::string& prompt,
                             const std::string& caption, int initial,
                             const wxPoint& pos = wxDefaultPosition);
  int getValue() const { return value_; }
  // OK: the field's text as a base-10 integer (clamped to 32 bits), else the value unchanged.
  void OnOK(wxCommandEvent& event);

 private:
  int value_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
