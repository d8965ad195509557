#include "dialogs/entry_dialogs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "runtime/text.h"

namespace korvane {

namespace {
constexpr long kButtons = wxOK | wxCANCEL | wxCENTRE;

bool selectAll(wxTextCtrl* field) {
  if (field != nullptr) field->SetSelection(0, field->GetLastPosition());
  return true;
}
}  // namespace

SelectedTextEntryDialog::SelectedTextEntryDialog(wxWindow* parent, const std::string& prompt,
                                                 const std::string& caption,
                                                 const std::string& initial, const wxPoint& pos)
    : TextEntryDialog(parent, prompt, caption, initial, kButtons, pos) {}

bool SelectedTextEntryDialog::TransferDataToWindow() { return selectAll(textField_); }

RenameDialog::RenameDialog(wxWindow* parent, const std::string& currentName, const wxPoint& pos)
    : TextEntryDialog(parent, "New name :", "Rename", currentName, kButtons, pos) {}

bool RenameDialog::TransferDataToWindow() { return selectAll(textField_); }

SelectedDoubleEntryDialog::SelectedDoubleEntryDialog(wxWindow* parent, const std::string& prompt,
                                                     const std::string& caption, double initial,
                                                     const wxPoint& pos)
    : SelectedTextEntryDialog(parent, prompt, caption, std::string(), pos), value_(initial) {
  std::string text;
  formatDouble(text, initial, false);
  setValue(text);
}

void SelectedDoubleEntryDialog::OnOK(wxCommandEvent&) {
  double parsed = 0;
  if (KStringToDouble(textField_->GetValue().utf8_string(), parsed)) value_ = parsed;
  EndModal(wxID_OK);
}

SelectedIntegerEntryDialog::SelectedIntegerEntryDialog(wxWindow* parent, const std::string& prompt,
                                                       const std::string& caption, int initial,
                                                       const wxPoint& pos)
    : SelectedTextEntryDialog(parent, prompt, caption, std::string(), pos), value_(initial) {
  setValue(std::to_string(initial));
}

void SelectedIntegerEntryDialog::OnOK(wxCommandEvent&) {
  const std::string text = textField_->GetValue().utf8_string();
  if (!text.empty()) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end != nullptr && *end == '\0' && end != text.c_str())
      value_ = int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v);
  }
  EndModal(wxID_OK);
}

// Both number dialogs take the place of the text dialog's own OK entry.
// clang-format off
wxBEGIN_EVENT_TABLE(SelectedDoubleEntryDialog, TextEntryDialog)
  EVT_BUTTON(wxID_OK, SelectedDoubleEntryDialog::OnOK)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(SelectedIntegerEntryDialog, TextEntryDialog)
  EVT_BUTTON(wxID_OK, SelectedIntegerEntryDialog::OnOK)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
