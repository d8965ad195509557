/*
 * Builds a modal dialog with two lists over the same names and, on OK, hands back the chosen
 * indexes. The constructor lays out both lists, selects the first and the last name, and leaves
 * the rest of the setup to finishOkCancelDialog. Menu events with the ids wxID_OK and wxID_CANCEL
 * reach the two handlers. OK copies both selections into from_ and to_ before it ends the modal
 * run, while Cancel leaves them as constructed.
 */
#include "editors/select_range_dialog.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

namespace korvane {

wxBEGIN_EVENT_TABLE(SelectRangeDialog, ModalDialog)
  EVT_MENU(wxID_OK, SelectRangeDialog::OnOK)
  EVT_MENU(wxID_CANCEL, SelectRangeDialog::OnCancel)
wxEND_EVENT_TABLE()

SelectRangeDialog::SelectRangeDialog(wxWindow* parent, const std::vector<std::string>& names)
    : ModalDialog(parent, wxID_ANY, "Select Range") {
  auto* panel = new wxPanel(this, wxID_ANY);
  applySkinWindowBackground(panel);
  auto* outer = new wxFlexGridSizer(1, 5, 5);
  outer->AddGrowableRow(0);
  outer->AddGrowableCol(0);
  wxArrayString choices;
  for (const std::string& name : names) choices.Add(wxString::FromUTF8(name));
  auto* row = new wxFlexGridSizer(4, 5, 5);
  fromChoice_ = new Choice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices);
  toChoice_ = new Choice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, choices);
  row->Add(new StaticText(panel, wxID_ANY, "From "), 1);
  row->Add(fromChoice_, 0);
  row->Add(new StaticText(panel, wxID_ANY, "To "), 1);
  row->Add(toChoice_, 0);
  outer->Add(row, 1, wxALL, 5);
  // Skipped for an empty list, where size - 1 would give -1.
  if (!names.empty()) {
    fromChoice_->SetSelection(0);
    toChoice_->SetSelection(int(names.size()) - 1);
    to_ = int(names.size()) - 1;
  }
  finishOkCancelDialog(this, panel, outer);
}

void SelectRangeDialog::OnOK(wxCommandEvent&) {
  from_ = fromChoice_->GetSelection();
  to_ = toChoice_->GetSelection();
  EndModal(wxID_OK);
}

void SelectRangeDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

}  // namespace korvane
