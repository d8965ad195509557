#pragma once
// The program's modal dialogs: ModalDialog (keyboard OK and Cancel, also for owner-drawn
// buttons the native dialog machinery does not know), TextEntryDialog (one line of text) and
// MultipleTextEntryDialog (several labelled values).
//
// Return or keypad Enter presses the child with id wxID_OK; Escape presses the KButton child with
// id wxID_CANCEL (the owner-drawn buttons report clicks as menu commands); without an OK child,
// Enter confirms when confirmOnEnter answers true. Everything else keeps the library's default
// handling. GUI thread.

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

namespace korvane {

class ModalDialog : public wxDialog {
 public:
  ModalDialog() = default;
  // The older constructor with explicit coordinates; modal is ignored.
  ModalDialog(wxWindow* parent, const std::string& title, bool modal, int x, int y, int width,
              int height, long style = wxDEFAULT_DIALOG_STYLE);
  ModalDialog(wxWindow* parent, wxWindowID id, const std::string& title,
              const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
              long style = wxDEFAULT_DIALOG_STYLE);

  // Whether Enter confirms when the dialog has no child with id wxID_OK.
  virtual bool confirmOnEnter() { return false; }

  // The key hook (public so tests and subclasses can drive it).
  void OnCharHook(wxKeyEvent& event);

  // The child with the id anywhere below the dialog, or null.
  wxWindow* findDescendant(wxWindowID id);

 private:
  wxDECLARE_DYNAMIC_CLASS(ModalDialog);
  wxDECLARE_EVENT_TABLE();
};

class TextEntryDialog : public ModalDialog {
 public:
  static constexpr int kTextFieldId = 666;

  TextEntryDialog(wxWindow* parent, const std::string& message, const std::string& caption,
                  const std::string& value = {}, long style = wxOK | wxCANCEL | wxCENTRE,
                  const wxPoint& pos = wxDefaultPosition);

  void setValue(const std::string& text);
  // The initial value until OK was pressed, then the confirmed text.
  std::string getValue() const { return value_.utf8_string(); }
  wxTextCtrl* textField() { return textField_; }

  void OnOK(wxCommandEvent& event);

 protected:
  wxTextCtrl* textField_ = nullptr;
  wxString value_;

 private:
  wxDECLARE_CLASS(TextEntryDialog);
  wxDECLARE_EVENT_TABLE();
};

class MultipleTextEntryDialog : public ModalDialog {
 public:
  static constexpr int kFirstFieldId = 666;

  MultipleTextEntryDialog(wxWindow* parent, const std::string& caption,
                          const std::vector<std::string>& prompts,
                          const std::vector<std::string>& values,
                          long style = wxOK | wxCANCEL | wxCENTRE,
                          const wxPoint& pos = wxDefaultPosition);

  // Past the end: nothing (set) or the empty text (get).
  void setValue(size_t index, const std::string& text);
  std::string getValue(size_t index) const;
  void setFocusField(size_t index);
  size_t fieldCount() const { return fields_.size(); }
  wxTextCtrl* field(size_t index) { return index < fields_.size() ? fields_[index] : nullptr; }

  bool TransferDataToWindow() override;
  void OnOK(wxCommandEvent& event);

 private:
  std::vector<wxTextCtrl*> fields_;
  std::vector<wxString> values_;
  int focusField_ = -1;

  wxDECLARE_CLASS(MultipleTextEntryDialog);
  wxDECLARE_EVENT_TABLE();
};

// The end of a dialog laid out on one inner panel: an "OK" (wxID_OK) and a "Cancel"
// (wxID_CANCEL) KButton side by side at the bottom of the panel's sizer, the sizer set on the
// panel, the dialog sized to it and centred over its parent.
void finishOkCancelDialog(wxDialog* dialog, wxWindow* panel, wxSizer* sizer);

}  // namespace korvane
