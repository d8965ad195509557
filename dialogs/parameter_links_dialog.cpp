#include "dialogs/parameter_links_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/parameter_source.h"
#include "widgets/window_geometry.h"

namespace korvane {

wxBEGIN_EVENT_TABLE(ParameterLinksManagementDialog, ModalDialog)
  EVT_LIST_ITEM_SELECTED(ParameterLinksManagementDialog::kListId,
                         ParameterLinksManagementDialog::onItemSelected)
  EVT_LIST_ITEM_DESELECTED(ParameterLinksManagementDialog::kListId,
                           ParameterLinksManagementDialog::onItemDeselected)
  EVT_BUTTON(ParameterLinksManagementDialog::kRemoveId, ParameterLinksManagementDialog::onRemove)
  EVT_SIZE(ParameterLinksManagementDialog::onSize)
wxEND_EVENT_TABLE()

std::string ParameterLinksManagementDialog::rowText(Parameter* source, Parameter* target) {
  auto end = [](Parameter* p) {
    if (p == nullptr) return std::string();
    const std::string owner = p->getSource() != nullptr ? p->getSource()->getName() : std::string();
    return owner + "." + p->getName();
  };
  return end(source) + "->" + end(target);
}

ParameterLinksManagementDialog::ParameterLinksManagementDialog(
    wxWindow* parent, const std::vector<std::pair<Parameter*, Parameter*>>& links)
    : ModalDialog(parent, wxID_ANY, "Parameter links", wxDefaultPosition, scaledSize(500, 500),
                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER),
      links(links) {
  auto* column = new wxFlexGridSizer(1, 0, 0);
  column->AddGrowableCol(0);
  column->Add(new wxStaticText(this, wxID_ANY, wxString::FromAscii("Parameter Links")), 0,
              wxALL, 10);
  linksList = new wxListCtrl(this, kListId, wxDefaultPosition, scaledSize(400, 100),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
  linksList->InsertColumn(0, wxString::FromAscii("Links"), wxLIST_FORMAT_LEFT, scaledLength(400));
  column->Add(linksList, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);
  column->AddGrowableRow(1);
  removeButton = new wxButton(this, kRemoveId, wxString::FromAscii("Remove"));
  removeButton->Enable(false);
  column->Add(removeButton, 0, wxALIGN_CENTER | wxALL, 5);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(this, wxID_OK, wxString::FromAscii("OK"));
  ok->SetDefault();
  buttons->Add(ok, 0, wxLEFT | wxRIGHT, 6);
  buttons->Add(new wxButton(this, wxID_CANCEL, wxString::FromAscii("Cancel")), 0,
               wxLEFT | wxRIGHT, 6);
  column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 10);
  for (size_t i = 0; i < this->links.size(); ++i) {
    const long row = linksList->InsertItem(long(i), wxString::FromUTF8(
                                                        rowText(this->links[i].first, this->links[i].second)));
    linksList->SetItemData(row, long(i));
  }
  SetSizer(column);
  column->Fit(this);
  column->SetSizeHints(this);
  centreWindow(this);
  linksList->SetFocus();
}

void ParameterLinksManagementDialog::onRemove(wxCommandEvent&) {
  const long row = linksList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row < 0) return;
  const size_t index = size_t(linksList->GetItemData(row));
  if (index >= links.size()) return;
  ParameterPool::instance()->unlink(links[index].first, links[index].second, nullptr);
  linksList->DeleteItem(row);
}

void ParameterLinksManagementDialog::onItemSelected(wxListEvent&) { removeButton->Enable(true); }
void ParameterLinksManagementDialog::onItemDeselected(wxListEvent&) { removeButton->Enable(false); }

void ParameterLinksManagementDialog::onSize(wxSizeEvent& event) {
  if (linksList != nullptr) linksList->SetColumnWidth(0, linksList->GetClientSize().GetWidth());
  event.Skip();
}

}  // namespace korvane
