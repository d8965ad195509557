#pragma once
// "Parameter links": the links that start or end at one parameter, one row each
// ("Osc_1.Frequency->Filter_1.Cutoff"); "Remove" unlinks the selected one at once through the
// parameter pool, which tells every parameter links window. "OK" and "Cancel" only close it.
// GUI thread; a stack object run modally by a module editor's parameter menu.

#include <wx/listctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "widgets/modal_dialog.h"

namespace korvane {

class Parameter;

class ParameterLinksManagementDialog : public ModalDialog {
 public:
  static constexpr int kListId = 6666;
  static constexpr int kRemoveId = 6667;

  ParameterLinksManagementDialog(wxWindow* parent,
                                 const std::vector<std::pair<Parameter*, Parameter*>>& links);

  // The row text of one link.
  static std::string rowText(Parameter* source, Parameter* target);
  wxListCtrl* getList() const { return linksList; }

  void onRemove(wxCommandEvent& event);
  void onItemSelected(wxListEvent& event);
  void onItemDeselected(wxListEvent& event);
  void onSize(wxSizeEvent& event);

 private:
  std::vector<std::pair<Parameter*, Parameter*>> links;
  wxListCtrl* linksList = nullptr;
  wxButton* removeButton = nullptr;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
