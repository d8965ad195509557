/*
 * Provides a dialog base that maps Enter and Escape to the OK and Cancel buttons, and dialogs that
 * ask for one or several texts. The entry dialogs build their fields in the constructor and keep a
 * copy of the texts beside them. That copy takes over what was typed only in OnOK, so after a
 * cancel it still holds the texts set by the program. A helper gives other dialogs an OK and
 * Cancel row made of KButton.
 */
#include "widgets/modal_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "widgets/k_buttons.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

constexpr long kDialogStyle = 0x20001800;  // caption, system menu, close box
constexpr long kButtonFlagsMask = 0x15;    // wxOK | wxCANCEL | wxCENTRE

// The text is read up to its first null byte, and bytes that aren't valid UTF-8 give an empty
// string.
wxString toWx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// A row with "OK" (the default button) and "Cancel", as the entry dialogs share it.
wxBoxSizer* okCancelRow(wxWindow* parent) {
  // The caller has to put the returned row into a sizer, which then owns it; the buttons belong to
  // the parent window.
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(parent, wxID_OK, "OK", wxDefaultPosition, wxDefaultSize, 0,
                          wxDefaultValidator, "button");
  ok->SetDefault();
  row->Add(ok, 0, wxLEFT | wxRIGHT, 6);
  row->Add(new wxButton(parent, wxID_CANCEL, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                        wxDefaultValidator, "button"),
           0, wxLEFT | wxRIGHT, 6);
  return row;
}

// Searches depth first and doesn't test the starting window itself. If an id occurs twice, the
// first one met in child order wins; null means there is none.
wxWindow* findIn(wxWindow* window, wxWindowID id) {
  for (wxWindow* child : window->GetChildren()) {
    if (child->GetId() == id) return child;
    if (wxWindow* found = findIn(child, id)) return found;
  }
  return nullptr;
}

// Hands a menu command with the id to the window's own handler, as a click on it does.
void sendMenuCommand(wxWindow* window, wxWindowID id) {
  wxCommandEvent command(wxEVT_MENU, id);
  command.SetEventObject(window);
  // Runs the handlers before it returns, so the dialog may already have ended its modal loop by
  // then.
  window->GetEventHandler()->ProcessEvent(command);
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(ModalDialog, wxDialog);

ModalDialog::ModalDialog(wxWindow* parent, const std::string& title, bool modal, int x, int y,
                         int width, int height, long style)
    : wxDialog(parent, wxID_ANY, toWx(title), wxPoint(x, y), wxSize(width, height), style,
               "dialog") {
  (void)modal;
}

ModalDialog::ModalDialog(wxWindow* parent, wxWindowID id, const std::string& title,
                         const wxPoint& pos, const wxSize& size, long style)
    : wxDialog(parent, id, toWx(title), pos, size, style, "dialog") {}

wxWindow* ModalDialog::findDescendant(wxWindowID id) { return findIn(this, id); }

// The hook sees a key before the focused control does, so Enter confirms even while a text field
// has the focus. A key handled here isn't skipped and goes no further.
void ModalDialog::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (key == WXK_ESCAPE) {
    wxWindow* cancel = findDescendant(wxID_CANCEL);
    // Only a KButton needs help, as it reports clicks as menu commands. With another kind of
    // cancel button the key is skipped and wxDialog's own Escape handling applies.
    if (cancel != nullptr && dynamic_cast<KButton*>(cancel) != nullptr) {
      sendMenuCommand(cancel, wxID_CANCEL);
      return;
    }
  } else if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER) {
    wxWindow* ok = findDescendant(wxID_OK);
    if (ok != nullptr) {
      if (dynamic_cast<KButton*>(ok) != nullptr) {
        sendMenuCommand(ok, wxID_OK);
        return;
      }
      if (auto* button = dynamic_cast<wxButton*>(ok)) {
        // A native button reports clicks as wxEVT_BUTTON, so its handlers wouldn't notice a menu
        // command.
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
        return;
      }
    } else if (confirmOnEnter()) {
      sendMenuCommand(this, wxID_OK);
      return;
    }
  }
  // Other keys, and an Enter or Escape that found no taker, go on to the focused control.
  event.Skip();
}

wxIMPLEMENT_CLASS(TextEntryDialog, ModalDialog);

TextEntryDialog::TextEntryDialog(wxWindow* parent, const std::string& message,
                                 const std::string& caption, const std::string& value, long style,
                                 const wxPoint& pos)
    : ModalDialog(parent, wxID_ANY, caption, pos, wxDefaultSize, kDialogStyle) {
  wxBusyCursor busy;
  value_ = toWx(value);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(CreateTextSizer(toWx(message)), 0, wxALL, 10);
  // The style mixes dialog button flags with text control flags. Only the latter may reach the
  // field: 0x35 leaves 0x20.
  textField_ = new wxTextCtrl(this, kTextFieldId, value_, wxDefaultPosition, wxSize(300, -1),
                              style & ~kButtonFlagsMask, wxDefaultValidator, "text");
  fitTextFieldHeight(textField_);
  top->Add(textField_, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);
  top->Add(okCancelRow(this), 0, wxALIGN_CENTER | wxALL, 10);
  SetAutoLayout(true);
  SetSizer(top);
  // Sets the dialog's minimum size from the sizer, so it can't be shrunk until the field or the
  // buttons disappear.
  top->SetSizeHints(this);
  top->Fit(this);
  if (pos == wxDefaultPosition) Centre(wxBOTH);
  // Selects the whole text, so that typing replaces it.
  textField_->SetSelection(-1, -1);
  textField_->SetFocus();
}

void TextEntryDialog::setValue(const std::string& text) {
  value_ = toWx(text);
  textField_->SetValue(value_);
}

void TextEntryDialog::OnOK(wxCommandEvent& event) {
  (void)event;
  // Read before the modal loop ends, so the caller finds the text in place when ShowModal returns.
  value_ = textField_->GetValue();
  EndModal(wxID_OK);
}

wxIMPLEMENT_CLASS(MultipleTextEntryDialog, ModalDialog);

MultipleTextEntryDialog::MultipleTextEntryDialog(wxWindow* parent, const std::string& caption,
                                                 const std::vector<std::string>& prompts,
                                                 const std::vector<std::string>& values, long style,
                                                 const wxPoint& pos)
    : ModalDialog(parent, wxID_ANY, caption, pos, wxDefaultSize, kDialogStyle) {
  for (const std::string& v : values) values_.push_back(toWx(v));
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(5, 5);
  auto* grid = new wxFlexGridSizer(2, 10, 10);
  for (size_t i = 0; i < prompts.size(); ++i) {
    grid->Add(CreateTextSizer(toWx(prompts[i])), 1, wxALL, 5);
    // Prompts without a value start empty: three prompts with one value fill the first field only.
    const wxString initial = i < values_.size() ? values_[i] : wxString();
    auto* field =
        new wxTextCtrl(this, kFirstFieldId + int(i), initial, wxDefaultPosition,
                       scaledSize(75, -1), style & ~kButtonFlagsMask,
                       wxDefaultValidator, "text");
    fitTextFieldHeight(field);
    grid->Add(field, 1, wxEXPAND | wxLEFT | wxRIGHT, 5);
    fields_.push_back(field);
  }
  top->Add(grid, 0, 0, 0);
  top->Add(okCancelRow(this), 0, wxALIGN_CENTER | wxALL, 10);
  SetAutoLayout(true);
  SetSizer(top);
  top->SetSizeHints(this);
  top->Fit(this);
  Centre(wxBOTH);
  if (!fields_.empty()) {
    fields_[0]->SetSelection(-1, -1);
    fields_[0]->SetFocus();
  }
}

void MultipleTextEntryDialog::setValue(size_t index, const std::string& text) {
  if (index >= fields_.size()) return;
  // There may be fewer values than fields: setting index 2 with one value present grows the list
  // to three, with an empty text between.
  if (index >= values_.size()) values_.resize(index + 1);
  values_[index] = toWx(text);
  fields_[index]->SetValue(values_[index]);
}

std::string MultipleTextEntryDialog::getValue(size_t index) const {
  // Until OK is pressed this gives the initial or last set text, not what is being typed.
  if (index >= values_.size()) return {};
  return values_[index].utf8_string();
}

void MultipleTextEntryDialog::setFocusField(size_t index) {
  // An index beyond the fields is ignored, so focusField_ is either -1 or a valid position. It
  // takes effect when the dialog is initialised for showing.
  if (index < fields_.size()) focusField_ = int(index);
}

bool MultipleTextEntryDialog::TransferDataToWindow() {
  // Runs after the constructor focused the first field, so a chosen field wins over it.
  if (focusField_ != -1) {
    fields_[size_t(focusField_)]->SetSelection(-1, -1);
    fields_[size_t(focusField_)]->SetFocus();
  }
  return true;
}

void MultipleTextEntryDialog::OnOK(wxCommandEvent& event) {
  (void)event;
  // The list only grows, so values beyond the last field are kept.
  if (values_.size() < fields_.size()) values_.resize(fields_.size());
  for (size_t i = 0; i < fields_.size(); ++i) values_[i] = fields_[i]->GetValue();
  EndModal(wxID_OK);
}

// ---- event tables ------------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(ModalDialog, wxDialog)
  EVT_CHAR_HOOK(ModalDialog::OnCharHook)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(TextEntryDialog, ModalDialog)
  EVT_BUTTON(wxID_OK, TextEntryDialog::OnOK)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(MultipleTextEntryDialog, ModalDialog)
  EVT_BUTTON(wxID_OK, MultipleTextEntryDialog::OnOK)
wxEND_EVENT_TABLE()
// clang-format on

void finishOkCancelDialog(wxDialog* dialog, wxWindow* panel, wxSizer* sizer) {
  // The buttons send menu commands with wxID_OK and wxID_CANCEL, which the dialog has to handle as
  // such.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // Expanded in a box sizer: a centring flag would be ignored (and asserted on).
  buttons->Add(new KButton(panel, wxID_OK, "OK", false), 1, wxEXPAND | wxALL, 5);
  buttons->Add(new KButton(panel, wxID_CANCEL, "Cancel", false), 1, wxEXPAND | wxALL, 5);
  sizer->Add(buttons, 1, wxALIGN_CENTER | wxALL, 5);
  panel->SetSizer(sizer);
  sizer->Fit(panel);
  // The order matters: the panel is fitted to its contents, the dialog then takes the panel's
  // size, and centring comes last because it needs the final size.
  dialog->SetClientSize(panel->GetSize());
  sizer->SetSizeHints(dialog);
  centreWindow(dialog);
}

}  // namespace korvane
