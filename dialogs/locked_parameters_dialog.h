#pragma once
// "Locked Parameters": which parameters of one module randomize and mutate leave alone. A tree
// under the module's name holds the unlocked ones, a list the locked ones; buttons and
// double-clicks move them between the two. Nothing reaches the module before "OK", which unlocks
// every parameter taken out of the list and then locks every parameter in it (so one taken out
// and put back ends locked). Built-in parameters (negative ids), text parameters and media-pool
// shortcuts (control type 8) are not shown. GUI thread; a stack object run modally.

#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <map>
#include <vector>

#include "widgets/modal_dialog.h"

namespace korvane {

class KButton;
class Parameter;
class Zimble;

class LockedParametersDialog : public ModalDialog {
 public:
  static constexpr int kListId = 10000;
  static constexpr int kTreeId = 10001;
  static constexpr int kAddId = 10002;
  static constexpr int kAddAllId = 10003;
  static constexpr int kRemoveId = 10004;
  static constexpr int kRemoveAllId = 10005;

  LockedParametersDialog(wxWindow* parent, Zimble* module);

  // Whether the parameter is one the dialog offers (the ones randomize and mutate act on).
  static bool lockable(const Parameter* parameter);

 private:
  void moveIntoList(const wxTreeItemId& item);
  void moveBackIntoTree(long row);
  void insertIntoTree(Parameter* parameter);
  void updateMoveButtons();

 public:
  // Event table handlers.
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnAdd(wxCommandEvent& event);
  void OnAddAll(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  void OnRemoveAll(wxCommandEvent& event);
  void OnItemSelected(wxListEvent& event);
  void OnItemDeselected(wxListEvent& event);
  void OnTreeSelChanged(wxTreeEvent& event);
  void OnItemActivated(wxListEvent& event);
  void OnTreeExpanding(wxTreeEvent& event);
  void OnTreeActivated(wxTreeEvent& event);

 private:
  void addSelectedTreeItems();

  std::map<void*, Parameter*> unlockedItems_;  // by tree item id
  std::map<int, Parameter*> lockedRows_;       // by row key (the row's item data)
  std::vector<Parameter*> locked_;
  std::vector<Parameter*> unlockedOnOk_;
  Zimble* module_;
  wxTreeCtrl* tree_ = nullptr;
  wxListCtrl* list_ = nullptr;
  KButton* add_ = nullptr;
  KButton* addAll_ = nullptr;
  KButton* remove_ = nullptr;
  KButton* removeAll_ = nullptr;
  int nextRowKey_ = 0;
  wxTreeItemId lastActivated_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
