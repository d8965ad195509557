/*
 * Edits which parameters of a module are locked by moving them between a tree and a list, and
 * applies the result only on OK. Two maps tie the rows to parameters, one by tree item id and one
 * by a row key, while two vectors collect what OK will lock and unlock. Every move updates the
 * widgets and these containers together, so the handlers consult the maps rather than the labels.
 * The constructor fills both sides from the module and needs it to be non-null. Button commands
 * arrive as menu events, as the event table shows.
 */
#include "dialogs/locked_parameters_dialog.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>

#include "model/parameter.h"
#include "model/zimble.h"
#include "widgets/k_buttons.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {
wxString lockedDialogText(const std::string& text) { return wxString::FromUTF8(text); }
}  // namespace

// The null test must stay first, as the rest dereferences the parameter. Id 0 passes, -1 does not.
bool LockedParametersDialog::lockable(const Parameter* parameter) {
  return parameter != nullptr && parameter->getId() >= 0 && parameter->getControlType() != 8 &&
         parameter->getValueKind() != kParameterText;
}

LockedParametersDialog::LockedParametersDialog(wxWindow* parent, Zimble* module)
    : ModalDialog(parent, wxID_ANY, "Locked Parameters"), module_(module) {
  auto* panel = new wxPanel(this, wxID_ANY);
  auto* outer = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(1, 3, 5, 5);

  tree_ = new wxTreeCtrl(panel, kTreeId, wxDefaultPosition, scaledSize(250, 200),
                         wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE);
  tree_->SetMinSize(scaledSize(250, 200));
  tree_->SetIndent(10);
  grid->Add(tree_, 0, wxALL, 5);

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  add_ = new KButton(panel, kAddId, "Add", false);
  addAll_ = new KButton(panel, kAddAllId, "Add All", false);
  remove_ = new KButton(panel, kRemoveId, "Remove", false);
  removeAll_ = new KButton(panel, kRemoveAllId, "Remove All", false);
  for (KButton* b : {add_, addAll_, remove_, removeAll_}) buttons->Add(b, 0, wxALL | wxEXPAND, 5);
  grid->Add(buttons, 0, wxALIGN_CENTER_VERTICAL);

  list_ = new wxListCtrl(panel, kListId, wxDefaultPosition, scaledSize(200, 200), wxLC_REPORT);
  list_->InsertColumn(0, "Locked Parameters", wxLIST_FORMAT_LEFT, scaledLength(190));
  grid->Add(list_, 0, wxALL, 5);
  outer->Add(grid);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new KButton(panel, wxID_OK, "OK", false), 0, wxALL, 5);
  row->Add(new KButton(panel, wxID_CANCEL, "Cancel", false), 0, wxALL, 5);
  outer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
  panel->SetSizer(outer);
  // The sizer lays out the panel but the hints go to the dialog: this sizes the dialog to the
  // content and keeps it from shrinking below that.
  outer->SetSizeHints(this);
  applySkinWindowBackground(panel);

  // Filling: locked parameters become rows, the others children of the root, by ascending id.
  const wxTreeItemId root = tree_->AddRoot(lockedDialogText(module_->getName()));
  std::vector<Parameter*> parameters;
  module_->collectAllParameters(parameters);
  bool anyUnlocked = false;
  bool anyLocked = false;
  for (Parameter* p : parameters) {
    if (!lockable(p)) continue;
    if (p->isLocked()) {
      const long at = list_->InsertItem(list_->GetItemCount(), lockedDialogText(p->getName()));
      // The row carries a key instead of relying on its index, because indexes shift when a row
      // above is deleted. Keys only count up and are not reused within a run.
      list_->SetItemData(at, nextRowKey_);
      lockedRows_[nextRowKey_++] = p;
      locked_.push_back(p);
      anyLocked = true;
    } else {
      // The item's id pointer is the map key. The root never gets an entry, which is how later
      // code tells it from a parameter.
      unlockedItems_[tree_->AppendItem(root, lockedDialogText(p->getName())).GetID()] = p;
      anyUnlocked = true;
    }
  }
  // Expanded after filling, since a root without children has nothing to open. OnTreeExpanding
  // lets this through because lastActivated_ is still unset.
  tree_->Expand(root);
  addAll_->Enable(anyUnlocked);
  removeAll_->Enable(anyLocked);
  // Nothing is selected yet as far as the buttons go; the selection handlers enable Add and Remove
  // later.
  add_->Enable(false);
  remove_->Enable(false);

  centreWindow(this);
}

// Moves one unlocked parameter to the end of the list; an item without a map entry, such as the
// root, is ignored. A parameter taken out of the list earlier stays in unlockedOnOk_, which does
// no harm because OnOK locks last.
void LockedParametersDialog::moveIntoList(const wxTreeItemId& item) {
  auto found = unlockedItems_.find(item.GetID());
  if (found == unlockedItems_.end()) return;
  Parameter* p = found->second;
  const long at = list_->InsertItem(list_->GetItemCount(), lockedDialogText(p->getName()));
  list_->SetItemData(at, nextRowKey_);
  // The map entry goes before the tree item: deleting an item can raise selection events whose
  // handler looks ids up in this map, and a dead id must not be found there.
  unlockedItems_.erase(found);
  tree_->Delete(item);
  lockedRows_[nextRowKey_++] = p;
  locked_.push_back(p);
}

// Takes a row index valid at the time of the call, and reads the key before the row disappears.
void LockedParametersDialog::moveBackIntoTree(long row) {
  const int key = int(list_->GetItemData(row));
  auto found = lockedRows_.find(key);
  if (found != lockedRows_.end()) {
    Parameter* p = found->second;
    lockedRows_.erase(found);
    auto inLocked = std::find(locked_.begin(), locked_.end(), p);
    if (inLocked != locked_.end()) {
      locked_.erase(inLocked);
      unlockedOnOk_.push_back(p);
      // The tree entry is made from the module's current parameter with that id; if the module
      // returns null, no entry appears.
      if (Parameter* current = module_->getParameter(p->getId())) insertIntoTree(current);
    }
  }
  // Runs even when the key was not found, so each call shortens the list by one. The loops in
  // OnRemove and OnRemoveAll depend on that to end.
  list_->DeleteItem(row);
}

// Keeps the children in ascending id order by placing the new one before the first larger id. With
// ids 2, 5, 9, inserting 7 stops at 9 and goes after 5; 1 has no previous item and is prepended;
// 12 finds no larger id and is appended. This relies on the children already being in order.
void LockedParametersDialog::insertIntoTree(Parameter* parameter) {
  const wxTreeItemId root = tree_->GetRootItem();
  const wxString label = lockedDialogText(parameter->getName());
  wxTreeItemId previous;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree_->GetFirstChild(root, cookie); child.IsOk();
       child = tree_->GetNextChild(root, cookie)) {
    auto p = unlockedItems_.find(child.GetID());
    if (p != unlockedItems_.end() && p->second->getId() > parameter->getId()) {
      const wxTreeItemId item = previous.IsOk() ? tree_->InsertItem(root, previous, label)
                                                : tree_->PrependItem(root, label);
      unlockedItems_[item.GetID()] = parameter;
      return;
    }
    previous = child;
  }
  unlockedItems_[tree_->AppendItem(root, label).GetID()] = parameter;
}

void LockedParametersDialog::addSelectedTreeItems() {
  wxArrayTreeItemIds selected;
  tree_->GetSelections(selected);
  int moved = 0;
  // The selection was copied into an array first, so deleting tree items during the loop does not
  // disturb it. A selected root is skipped by the map test.
  for (wxTreeItemId item : selected) {
    if (unlockedItems_.count(item.GetID()) == 0) continue;
    moveIntoList(item);
    ++moved;
  }
  if (moved == 0) return;
  if (list_->GetItemCount() > 0) removeAll_->Enable(true);
  // The false argument counts direct children only, which is all this tree has.
  if (tree_->GetChildrenCount(tree_->GetRootItem(), false) == 0) addAll_->Enable(false);
}

void LockedParametersDialog::OnAdd(wxCommandEvent&) { addSelectedTreeItems(); }

// Each pass moves the first child, which deletes it, so the next pass asks for the first child
// again with a fresh cookie. The map test also guards the loop: moveIntoList ignores an unknown
// item, and without the break the same child would come up forever.
void LockedParametersDialog::OnAddAll(wxCommandEvent&) {
  const wxTreeItemId root = tree_->GetRootItem();
  for (;;) {
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree_->GetFirstChild(root, cookie);
    if (!first.IsOk() || unlockedItems_.count(first.GetID()) == 0) break;
    moveIntoList(first);
  }
  removeAll_->Enable(true);
  addAll_->Enable(false);
  add_->Enable(false);
}

void LockedParametersDialog::OnRemove(wxCommandEvent&) {
  // The search restarts at -1 each time because deletion shifts the rows. With rows 1 and 3
  // selected, removing 1 turns 3 into 2, and the new search finds it there.
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    moveBackIntoTree(row);
  updateMoveButtons();
}

void LockedParametersDialog::OnRemoveAll(wxCommandEvent&) {
  while (list_->GetItemCount() > 0) moveBackIntoTree(0);
  remove_->Enable(false);
  removeAll_->Enable(false);
  addAll_->Enable(true);
}

// Called after a removal, which can only empty the list and fill the tree. So Remove All is only
// switched off here and Add All only switched on.
void LockedParametersDialog::updateMoveButtons() {
  if (list_->GetItemCount() == 0) removeAll_->Enable(false);
  if (tree_->GetChildrenCount(tree_->GetRootItem(), false) > 0) addAll_->Enable(true);
  remove_->Enable(list_->GetSelectedItemCount() > 0);
}

// Parameters still in the list are locked last, so that vector decides. One that was added and
// taken out again gets setLocked(false), the state it had at the start.
void LockedParametersDialog::OnOK(wxCommandEvent&) {
  for (Parameter* p : unlockedOnOk_) p->setLocked(false);
  for (Parameter* p : locked_) p->setLocked(true);
  EndModal(wxID_OK);
}

// The moves so far live only in the dialog's own containers, so ending the run discards them.
void LockedParametersDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void LockedParametersDialog::OnTreeActivated(wxTreeEvent& event) {
  // Comparing the map size before and after tells whether anything moved, since each move erases
  // exactly one entry.
  const size_t before = unlockedItems_.size();
  addSelectedTreeItems();
  // The double-click's own expand of the root must not follow the move.
  if (unlockedItems_.size() != before) lastActivated_ = event.GetItem();
}

void LockedParametersDialog::OnTreeExpanding(wxTreeEvent& event) {
  if (lastActivated_.IsOk() && event.GetItem() == lastActivated_) {
    // A veto cancels the expansion in the tree control; other items are passed on with Skip.
    event.Veto();
    return;
  }
  event.Skip();
}

void LockedParametersDialog::OnTreeSelChanged(wxTreeEvent& event) {
  event.Skip();
  wxArrayTreeItemIds selected;
  tree_->GetSelections(selected);
  for (wxTreeItemId item : selected) add_->Enable(unlockedItems_.count(item.GetID()) != 0);
}

// A double-click acts as Remove on all selected rows, not just the clicked one. The empty event
// only satisfies the signature, as OnRemove does not read it.
void LockedParametersDialog::OnItemActivated(wxListEvent&) {
  wxCommandEvent none;
  OnRemove(none);
}

void LockedParametersDialog::OnItemSelected(wxListEvent& event) {
  event.Skip();
  remove_->Enable(true);
}

void LockedParametersDialog::OnItemDeselected(wxListEvent& event) {
  event.Skip();
  // The list allows several selected rows, so losing one does not mean none is left; the count
  // decides.
  remove_->Enable(list_->GetSelectedItemCount() > 0);
}

// clang-format off
wxBEGIN_EVENT_TABLE(LockedParametersDialog, ModalDialog)
  EVT_MENU(wxID_OK, LockedParametersDialog::OnOK)
  EVT_MENU(wxID_CANCEL, LockedParametersDialog::OnCancel)
  EVT_MENU(LockedParametersDialog::kAddId, LockedParametersDialog::OnAdd)
  EVT_MENU(LockedParametersDialog::kAddAllId, LockedParametersDialog::OnAddAll)
  EVT_MENU(LockedParametersDialog::kRemoveId, LockedParametersDialog::OnRemove)
  EVT_MENU(LockedParametersDialog::kRemoveAllId, LockedParametersDialog::OnRemoveAll)
  EVT_LIST_ITEM_SELECTED(LockedParametersDialog::kListId, LockedParametersDialog::OnItemSelected)
  EVT_LIST_ITEM_DESELECTED(LockedParametersDialog::kListId, LockedParametersDialog::OnItemDeselected)
  EVT_TREE_SEL_CHANGED(LockedParametersDialog::kTreeId, LockedParametersDialog::OnTreeSelChanged)
  EVT_LIST_ITEM_ACTIVATED(LockedParametersDialog::kListId, LockedParametersDialog::OnItemActivated)
  EVT_TREE_ITEM_EXPANDING(LockedParametersDialog::kTreeId, LockedParametersDialog::OnTreeExpanding)
  EVT_TREE_ITEM_ACTIVATED(LockedParametersDialog::kTreeId, LockedParametersDialog::OnTreeActivated)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
