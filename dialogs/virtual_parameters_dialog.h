#pragma once
// "Exported group parameters": which parameters of a group's inner modules the group publishes
// as its own, under which identifier, name and GUI control, and the column count of the group's
// generic editor. The tree on the left holds the inner modules with their parameters not yet
// exported; the list on the right the exports, row i showing entry i. Nothing reaches the group
// before OK: OK removes, renumbers (re-making the links of renumbered exports), adds and
// renames, rebuilds the group's editor when it was shown and marks the board modified. Cancel
// and Escape change nothing.
//
// GUI thread only; a stack object of the board window.

#include <wx/treectrl.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "widgets/modal_dialog.h"

class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

namespace korvane {

class KButton;
class Parameter;
class ParameterSource;
class ZimbleGroup;

// The "GUI Control" column's text of a control type ("Unknown" outside the table).
std::string exportControlKindText(int32_t controlType);
// The control types the "GUI Control" choice offers, in its order, with the choice's texts.
struct ExportControlChoice {
  const char* text;
  int32_t code;
};
const std::vector<ExportControlChoice>& exportControlChoices();

struct ExportEntry {
  Parameter* target = nullptr;
  ParameterSource* owner = nullptr;
  int32_t identifier = 0;
  std::string name;
  int32_t controlType = 0;
};

class VirtualParametersDialog : public ModalDialog {
 public:
  static constexpr int kListId = 10000;
  static constexpr int kTreeId = 10001;
  static constexpr int kAddId = 10002;
  static constexpr int kUpId = 10003;
  static constexpr int kDownId = 10004;
  static constexpr int kRemoveId = 10005;
  static constexpr int kRenameId = 10006;
  static constexpr int kGUIControlId = 10007;
  static constexpr int kColumnsId = 10008;

  VirtualParametersDialog(wxWindow* parent, ZimbleGroup* group);

  const std::vector<ExportEntry>& entries() const { return entries_; }
  wxTreeCtrl* tree() { return tree_; }
  wxListCtrl* list() { return list_; }
  wxChoice* columns() { return columns_; }
  wxStaticText* hint() { return hint_; }
  bool namesFromSource() const { return namesFromSource_; }

  // The operations behind the buttons (also reached by their command ids).
  bool addSelected();
  void removeSelected();
  void moveSelected(bool up);
  // The new name / control type to every selected row (the dialogs of Rename and GUI Control
  // end in these).
  void renameSelected(const std::string& name);
  void setSelectedControlType(int32_t code);
  // OK: applies the changes to the group and ends with 5100.
  void apply();

  // Event table handlers.
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnAdd(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  // Asks a name, filled with the first selected row's, for every selected row.
  void OnRename(wxCommandEvent& event);
  // Asks the control kind of every selected row ("GUI Control Selection").
  void OnControlKind(wxCommandEvent& event);
  void OnUp(wxCommandEvent& event);
  void OnDown(wxCommandEvent& event);
  void OnItemSelected(wxListEvent& event);
  void OnItemDeselected(wxListEvent& event);
  void OnTreeSelChanged(wxTreeEvent& event);
  void OnItemActivated(wxListEvent& event);
  void OnTreeActivated(wxTreeEvent& event);
  // s: names from the sources, p: from the parameters; Shift+Home folds the tree to the root.
  void OnTreeKeyDown(wxTreeEvent& event);
  void OnListKeyDown(wxListEvent& event);
  void OnTreeExpanding(wxTreeEvent& event);
  // Each of the list's four columns gets a quarter of its width.
  void OnSize(wxSizeEvent& event);

 private:
  void fillList();
  void fillTree();
  wxTreeItemId insertParameterItem(const wxTreeItemId& moduleItem, Parameter* parameter);
  std::string newExportName(Parameter* parameter) const;
  int32_t nextIdentifier() const;
  void writeRow(long row);
  std::vector<long> selectedRows() const;
  void markStructure();
  void updateListButtons();
  void setNameRule(bool fromSource);
  // The s and p keys (character or key code); answers whether the key was one of them.
  bool nameRuleKey(int key);

  ZimbleGroup* group_;
  std::map<void*, Parameter*> parameterItems_;
  std::map<ParameterSource*, wxTreeItemId> moduleItems_;
  std::vector<ExportEntry> entries_;
  wxTreeCtrl* tree_ = nullptr;
  wxListCtrl* list_ = nullptr;
  KButton* add_ = nullptr;
  KButton* remove_ = nullptr;
  KButton* up_ = nullptr;
  KButton* down_ = nullptr;
  KButton* rename_ = nullptr;
  KButton* guiControl_ = nullptr;
  wxChoice* columns_ = nullptr;
  wxStaticText* hint_ = nullptr;
  bool structureChanged_ = false;
  bool attributesChanged_ = false;
  bool namesFromSource_ = false;
  wxTreeItemId lastActivated_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
