/*
 * Edits a group's exported parameters on a working copy and writes back only the differences. The
 * constructor builds the controls, then copies the group's exports into entries_ and fills the
 * tree with what is left to export. The button, key and double-click handlers end in a few
 * operations that change entries_, the list and the tree together, so a list row number can serve
 * directly as an index into entries_. Identifiers carry the display order: they rise from row to
 * row, and moving an export trades places without moving the identifiers. apply() matches entries
 * to live exports by target, then removes, renumbers and adds in that order, because a later step
 * may need an identifier that an earlier one frees.
 */
#include "dialogs/virtual_parameters_dialog.h"

#include <wx/accel.h>
#include <wx/choice.h>
#include <wx/choicdlg.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>

#include "dialogs/entry_dialogs.h"
#include "engine/zimble_group.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "model/zimble_editor.h"
#include "runtime/log.h"
#include "widgets/k_buttons.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

constexpr int32_t kNumColumnsParameter = -9;
constexpr int kMaxColumns = 32;
constexpr char kHintParameterNames[] = "Defaults to parameter names, press s for source names";
constexpr char kHintSourceNames[] = "Defaults to source names, press p for parameter names";

// Model strings are taken as UTF-8. FromUTF8 yields an empty string for bytes that are not valid
// UTF-8, so such a name shows as blank text.
wxString exportText(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// The tree item's record of the parameter it stands for.
class ParamItemData : public wxTreeItemData {
 public:
  // The tree control owns this record and deletes it with its item. The Parameter is only pointed
  // to, so deleting a tree item leaves the parameter itself alone.
  explicit ParamItemData(Parameter* p) : parameter(p) {}
  Parameter* parameter;
};

// A missing parameter or a parameter without a source gives an empty string, so writeRow() can
// show an export that has no target.
std::string ownerName(const Parameter* parameter) {
  ParameterSource* source = parameter != nullptr ? parameter->getSource() : nullptr;
  return source != nullptr ? source->getName() : std::string();
}

// The root and the module items are created without data, so they give null here. Callers rely on
// that to tell parameter items from the folders around them.
Parameter* itemParameter(wxTreeCtrl* tree, const wxTreeItemId& item) {
  auto* data = dynamic_cast<ParamItemData*>(tree->GetItemData(item));
  return data != nullptr ? data->parameter : nullptr;
}

// Identity is the pair of source and identifier, not the pointer, so two Parameter objects that
// stand for the same parameter match. A null on either side matches nothing, not even another
// null.
bool sameTarget(const Parameter* a, const Parameter* b) {
  return a != nullptr && b != nullptr && a->getSource() == b->getSource() &&
         a->getId() == b->getId();
}

// Returns the group's exports in ascending identifier order, which becomes the row order of the
// list. The vector is a snapshot of pointers that stay the group's; it must not be read for an
// export once that export has been removed or replaced.
std::vector<VirtualParameter*> groupExports(ZimbleGroup* group) {
  std::vector<Parameter*> all;
  group->collectAllParameters(all);
  std::sort(all.begin(), all.end(),
            [](const Parameter* a, const Parameter* b) { return a->getId() < b->getId(); });
  std::vector<VirtualParameter*> out;
  for (Parameter* p : all)
    if (auto* v = dynamic_cast<VirtualParameter*>(p)) out.push_back(v);
  return out;
}

// Direction matters: a link from follower to start does not count as this one.
bool linkExists(Parameter* start, Parameter* follower) {
  std::vector<ParameterLink> links;
  ParameterPool::instance()->getLinksOfParameter(start, links);
  for (const ParameterLink& l : links)
    if (l.start == start && l.follower == follower) return true;
  return false;
}

}  // namespace

// The control type is the index into kTexts, so the order of the texts must not change and the
// range is checked before indexing. Codes 0 to 9 go through translation and higher ones are
// returned as written: 9 gives the translated "Toggle Button", 10 the plain "Label", 20 the
// translated "Unknown".
std::string exportControlKindText(int32_t controlType) {
  static const char* const kTexts[] = {
      "No GUI",      "Slider",         "Checkbox", "Choice",          "Text Box",
      "Text Area",   "Button",         "File Selector", "MediaPool Shortcut", "Toggle Button",
      "Label",       "LED",            "Label (Large)", "Knob",            "Vertical Slider",
      "LED (Gate)",  "Switch Button",  "Label (Medium)", "Slider (No Text Box)", "Drag Number"};
  if (controlType < 0 || controlType >= int32_t(std::size(kTexts)))
    return wxGetTranslation("Unknown").utf8_string();
  const char* text = kTexts[controlType];
  return controlType <= 9 ? wxGetTranslation(text).utf8_string() : std::string(text);
}

// The position in this table is not the code: position 4 is "Button" with code 6, so a choice must
// be mapped back through its code field. Codes 7, 8 and 9 can be shown in the list but are not
// offered here. Some texts also differ from the list column's: code 12 is "Large Label" here and
// "Label (Large)" there.
const std::vector<ExportControlChoice>& exportControlChoices() {
  static const std::vector<ExportControlChoice> choices = {
      {"No GUI", 0},          {"Slider", 1},         {"Checkbox", 2},      {"Choice", 3},
      {"Button", 6},          {"Label", 10},         {"LED", 11},          {"Large Label", 12},
      {"Knob", 13},           {"Vertical Slider", 14}, {"LED (Gate)", 15}, {"Switch Button", 16},
      {"Text Box", 4},        {"Text Area", 5},      {"Medium Label", 17},
      {"Slider (No Text Box)", 18}, {"Drag Number", 19}};
  return choices;
}

VirtualParametersDialog::VirtualParametersDialog(wxWindow* parent, ZimbleGroup* group)
    : ModalDialog(parent, wxID_ANY, wxGetTranslation("Exported group parameters").utf8_string(),
                  wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      group_(group) {
  auto* panel = new wxPanel(this);
  applySkinWindowBackground(panel);
  auto* grid = new wxFlexGridSizer(4, 5, 5);
  // Of the four grid columns only the tree's (0) and the list's (2) grow, so the button columns
  // keep their width when the dialog is resized.
  grid->AddGrowableRow(0);
  grid->AddGrowableCol(0);
  grid->AddGrowableCol(2);

  tree_ = new wxTreeCtrl(panel, kTreeId, wxDefaultPosition, scaledSize(200, 300),
                         wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE);
  tree_->SetMinSize(scaledSize(200, 300));
  tree_->SetIndent(10);
  grid->Add(tree_, 1, wxALL | wxEXPAND, 5);

  auto* addColumn = new wxBoxSizer(wxVERTICAL);
  add_ = new KButton(panel, kAddId, wxGetTranslation("Add"), false);
  remove_ = new KButton(panel, kRemoveId, wxGetTranslation("Remove"), false);
  addColumn->Add(add_);
  addColumn->Add(remove_);
  grid->Add(addColumn, 0, wxALIGN_CENTER_VERTICAL);

  list_ = new wxListCtrl(panel, kListId, wxDefaultPosition, scaledSize(450, 300), wxLC_REPORT);
  list_->AppendColumn(wxGetTranslation("Source"), wxLIST_FORMAT_LEFT, scaledLength(120));
  list_->AppendColumn(wxGetTranslation("Parameter"), wxLIST_FORMAT_LEFT, scaledLength(120));
  list_->AppendColumn(wxGetTranslation("GUI Control"), wxLIST_FORMAT_LEFT, scaledLength(110));
  list_->AppendColumn("Original Name", wxLIST_FORMAT_LEFT, scaledLength(120));
  grid->Add(list_, 1, wxALL | wxEXPAND, 5);

  auto* moveColumn = new wxBoxSizer(wxVERTICAL);
  up_ = new KButton(panel, kUpId, wxGetTranslation("Up"), false);
  down_ = new KButton(panel, kDownId, wxGetTranslation("Down"), false);
  rename_ = new KButton(panel, kRenameId, wxGetTranslation("Rename"), false);
  guiControl_ = new KButton(panel, kGUIControlId, wxGetTranslation("GUI Control"), false);
  moveColumn->Add(up_);
  moveColumn->Add(down_);
  moveColumn->AddSpacer(30);
  moveColumn->Add(rename_);
  moveColumn->Add(guiControl_);
  moveColumn->Add(new StaticText(panel, wxID_ANY, "Columns"));
  // Its own height: the one its text needs at the desktop's text size.
  columns_ = new wxChoice(panel, kColumnsId, wxDefaultPosition, scaledSize(50, -1));
  for (int n = 1; n <= kMaxColumns; ++n) columns_->Append(wxString::Format("%d", n));
  moveColumn->Add(columns_, 0, wxALL, 5);
  grid->Add(moveColumn, 0, wxALIGN_CENTER_VERTICAL);

  // The hint runs below the tree and the list, not in the tree's column: at a UI scale of 2
  // its width added to theirs outgrew a 1920-pixel screen.
  hint_ = new StaticText(panel, wxID_ANY, kHintParameterNames);

  auto* outer = new wxBoxSizer(wxVERTICAL);
  outer->Add(grid, 1, wxEXPAND);
  outer->Add(hint_, 0, wxALL, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(new KButton(panel, wxID_OK, "OK", false), 0, wxALL, 5);
  buttons->Add(new KButton(panel, wxID_CANCEL, "Cancel", false), 0, wxALL, 5);
  outer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
  panel->SetSizer(outer);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(top);

  wxAcceleratorEntry keys[2];
  keys[0].Set(wxACCEL_NORMAL, WXK_F2, kRenameId);
  keys[1].Set(wxACCEL_CTRL, 'G', kGUIControlId);
  // The table belongs to the list, so F2 and Ctrl+G work while the list has the focus. They arrive
  // as menu commands with the same ids as the buttons and travel up to the dialog's event table.
  list_->SetAcceleratorTable(wxAcceleratorTable(2, keys));

  if (group_ != nullptr) {
    // The list has to be filled first: fillTree() leaves out whatever entries_ already exports.
    fillList();
    fillTree();
    // Starts at one column in case the group has no such parameter. The choice holds 1 to
    // kMaxColumns at indexes from 0, so a value of 3 selects index 2; the clamp keeps a value
    // outside that range from selecting a missing item.
    int32_t count = 1;
    if (Parameter* p = group_->getParameter(kNumColumnsParameter)) p->getValue(count);
    columns_->SetSelection(std::clamp(count, 1, kMaxColumns) - 1);
  }
  // Nothing is selected yet. From here on the tree's selection handler switches Add, and
  // updateListButtons() the others.
  for (KButton* b : {add_, remove_, up_, down_, rename_, guiControl_}) b->Enable(false);

  centreWindow(this);
}

// ---- filling ----------------------------------------------------------------------------------

void VirtualParametersDialog::fillList() {
  for (VirtualParameter* v : groupExports(group_)) {
    // The entry copies the export's name, identifier and control type, so later edits stay in the
    // dialog. It must be in entries_ before writeRow() runs, since that reads the entry by row
    // number.
    ExportEntry entry{v->getTarget(), group_, v->getId(), v->getName(), v->getControlType()};
    entries_.push_back(entry);
    const long row = list_->InsertItem(list_->GetItemCount(), "");
    writeRow(row);
  }
}

void VirtualParametersDialog::fillTree() {
  // Keyed like sameTarget(), by source and identifier, so a parameter is recognised as exported
  // even through a different pointer.
  std::set<std::pair<ParameterSource*, int32_t>> exported;
  for (const ExportEntry& e : entries_)
    if (e.target != nullptr) exported.insert({e.target->getSource(), e.target->getId()});
  const wxTreeItemId root = tree_->AddRoot(exportText(group_->getName()));
  std::vector<std::string> uids;
  group_->getZimbleUIDs(uids);
  // Sorting by UID fixes the order of the modules, independent of the order in which the group
  // reports them.
  std::sort(uids.begin(), uids.end());
  for (const std::string& uid : uids) {
    Zimble* module = Zimble::findByUID(uid);
    if (module == nullptr) continue;
    const wxTreeItemId item = tree_->AppendItem(root, exportText(module->getName()));
    // Remembered so that removeSelected() can find the folder to which a withdrawn parameter
    // returns.
    moduleItems_[module] = item;
    std::vector<Parameter*> parameters;
    module->collectSecondaryParameters(parameters);
    for (Parameter* p : parameters) {
      // Parameters without a name are not offered, and those already exported appear only in the
      // list.
      if (p->getName().empty() || exported.count({p->getSource(), p->getId()}) != 0) continue;
      const wxTreeItemId child =
          tree_->AppendItem(item, exportText(p->getName()), -1, -1, new ParamItemData(p));
      parameterItems_[child.GetID()] = p;
    }
    tree_->Expand(item);
  }
  tree_->Expand(root);
}

void VirtualParametersDialog::writeRow(long row) {
  const ExportEntry& e = entries_[size_t(row)];
  list_->SetItem(row, 0, exportText(ownerName(e.target)));
  list_->SetItem(row, 1, exportText(e.name));
  list_->SetItem(row, 2, exportText(exportControlKindText(e.controlType)));
  list_->SetItem(row, 3, exportText(e.target != nullptr ? e.target->getName() : std::string()));
}

// Picks the default name of a new export. With the source rule it is the module's name. Otherwise
// it is the parameter's name, unless the module has exactly one parameter with an identifier of 0
// or more: a module with identifiers -2, -1 and 0 gives its own name, one with 0 and 1 gives the
// parameter's.
std::string VirtualParametersDialog::newExportName(Parameter* parameter) const {
  ParameterSource* module = parameter->getSource();
  if (module == nullptr) return parameter->getName();
  if (namesFromSource_) return module->getName();
  std::vector<Parameter*> all;
  module->collectAllParameters(all);
  const auto own = std::count_if(all.begin(), all.end(),
                                 [](const Parameter* p) { return p->getId() >= 0; });
  return own == 1 ? module->getName() : parameter->getName();
}

// One more than the greatest identifier in use, so a new export sorts after the existing ones and
// gaps are not filled: 0, 1 and 5 give 6. Removing the last export does free its number, so 0, 1,
// 2 without 2 gives 2 again, and apply() must therefore remove before it adds.
int32_t VirtualParametersDialog::nextIdentifier() const {
  if (entries_.empty()) return 0;
  int32_t greatest = entries_.front().identifier;
  for (const ExportEntry& e : entries_) greatest = std::max(greatest, e.identifier);
  return greatest + 1;
}

// Rows come back in ascending order, so front() is the topmost selected row; moving, renaming and
// the button states depend on that.
std::vector<long> VirtualParametersDialog::selectedRows() const {
  std::vector<long> rows;
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
       row = list_->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    rows.push_back(row);
  return rows;
}

// Called after adding, removing or moving. The earlier attribute mark is dropped, and
// renameSelected() does not set it again while structureChanged_ stands. apply() looks at
// attributesChanged_ only when no export was removed or renumbered.
void VirtualParametersDialog::markStructure() {
  structureChanged_ = true;
  attributesChanged_ = false;
}

// ---- operations -------------------------------------------------------------------------------

bool VirtualParametersDialog::addSelected() {
  wxArrayTreeItemIds selection;
  tree_->GetSelections(selection);
  bool exportedAny = false;
  for (const wxTreeItemId item : selection) {
    parameterItems_.erase(item.GetID());
    Parameter* parameter = itemParameter(tree_, item);
    if (parameter == nullptr) continue;
    // nextIdentifier() is asked anew for each parameter and sees the entries added before it, so
    // several parameters added at once get consecutive numbers.
    ExportEntry entry{parameter, group_, nextIdentifier(), newExportName(parameter),
                      parameter->getControlType()};
    const long row = list_->InsertItem(list_->GetItemCount(), "");
    tree_->Delete(item);
    // The row was appended, so this places the entry at the end; using the row number as the
    // position keeps rows and entries in step.
    entries_.insert(entries_.begin() + row, entry);
    writeRow(row);
    markStructure();
    exportedAny = true;
  }
  return exportedAny;
}

void VirtualParametersDialog::removeSelected() {
  // The search starts from the top after each deletion, because deleting a row moves those below
  // it up by one and a remembered row number would skip one of them.
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
       row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    // Row i shows entry i: a row without an entry is reported and nothing is deleted, so the
    // rows keep showing their entries.
    if (size_t(row) >= entries_.size()) {
      logError("VirtualParametersDialog::remove - invalid ID!");
      return;
    }
    list_->DeleteItem(row);
    // Copied, not referenced, because the erase on the next line destroys the element while its
    // target is still needed.
    const ExportEntry entry = entries_[size_t(row)];
    entries_.erase(entries_.begin() + row);
    // An export without a target, or whose source has no folder in the tree, just leaves the list;
    // there is no place to put it back.
    if (entry.target != nullptr) {
      auto module = moduleItems_.find(entry.target->getSource());
      if (module != moduleItems_.end()) insertParameterItem(module->second, entry.target);
    }
    markStructure();
  }
  updateListButtons();
}

// Puts the parameter before the first sibling with a greater identifier. With children 1, 4 and 6,
// parameter 5 stops at 6 and goes in after 4; parameter 0 stops at 1 with no previous item and is
// prepended; parameter 7 finds nothing greater and is appended.
wxTreeItemId VirtualParametersDialog::insertParameterItem(const wxTreeItemId& moduleItem,
                                                          Parameter* parameter) {
  wxTreeItemId previous;
  wxTreeItemIdValue cookie;
  for (wxTreeItemId child = tree_->GetFirstChild(moduleItem, cookie); child.IsOk();
       child = tree_->GetNextChild(moduleItem, cookie)) {
    Parameter* p = itemParameter(tree_, child);
    if (p != nullptr && p->getId() > parameter->getId()) {
      const wxTreeItemId made =
          previous.IsOk()
              ? tree_->InsertItem(moduleItem, previous, exportText(parameter->getName()), -1, -1,
                                  new ParamItemData(parameter))
              : tree_->PrependItem(moduleItem, exportText(parameter->getName()), -1, -1,
                                   new ParamItemData(parameter));
      parameterItems_[made.GetID()] = parameter;
      return made;
    }
    previous = child;
  }
  const wxTreeItemId made = tree_->AppendItem(moduleItem, exportText(parameter->getName()), -1,
                                              -1, new ParamItemData(parameter));
  parameterItems_[made.GetID()] = parameter;
  return made;
}

// Moves only the topmost selected row by one place and does nothing at either end of the list. The
// other rows lose their selection.
void VirtualParametersDialog::moveSelected(bool up) {
  const std::vector<long> rows = selectedRows();
  if (rows.empty()) return;
  const long row = rows.front();
  const long other = up ? row - 1 : row + 1;
  if (other < 0 || other >= long(entries_.size())) return;
  for (long r = 0; r < list_->GetItemCount(); ++r)
    if (r != row) list_->SetItemState(r, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  ExportEntry& a = entries_[size_t(row)];
  ExportEntry& b = entries_[size_t(other)];
  std::swap(a, b);
  // Swapping the identifiers back ties them to the rows, not to the exports. Row 0 with 3 "A" and
  // row 1 with 7 "B" become row 0 with 3 "B" and row 1 with 7 "A". Without this the identifiers
  // would no longer rise down the list, and the new order would be lost the next time the exports
  // are read sorted by identifier.
  std::swap(a.identifier, b.identifier);
  writeRow(row);
  writeRow(other);
  list_->SetItemState(row, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  // The selection follows the moved export, so pressing the button again carries it further.
  list_->SetItemState(other, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  markStructure();
  updateListButtons();
}

void VirtualParametersDialog::renameSelected(const std::string& name) {
  for (long row : selectedRows()) {
    entries_[size_t(row)].name = name;
    list_->SetItem(row, 1, exportText(name));
  }
  if (!structureChanged_) attributesChanged_ = true;
}

void VirtualParametersDialog::setSelectedControlType(int32_t code) {
  for (long row : selectedRows()) {
    entries_[size_t(row)].controlType = code;
    list_->SetItem(row, 2, exportText(exportControlKindText(code)));
  }
  attributesChanged_ = true;
}

// Works out all differences against the live exports first and changes the set of exports
// afterwards, so the pointers gathered for the comparison stay usable while they are read.
// entries_ must not change in here: the renumbered and added lists hold pointers into it.
void VirtualParametersDialog::apply() {
  ParameterPool* pool = ParameterPool::instance();
  bool changed = false;
  bool removed = false;
  bool added = false;

  // The choice index is one below the column count. A changed count is treated as an attribute
  // change, so an editor that is open gets rebuilt with the new layout.
  const int32_t wanted = columns_->GetSelection() + 1;
  if (Parameter* p = group_->getParameter(kNumColumnsParameter)) {
    int32_t count = 0;
    p->getValue(count);
    if (count != wanted) {
      group_->setParameterInt(p, wanted);
      attributesChanged_ = true;
      changed = true;
    }
  }

  // Compares before setting, so that changed is raised only by a real difference and an OK without
  // edits pushes no event.
  auto sync = [&changed](VirtualParameter* v, const ExportEntry& e) {
    if (v->getControlType() != e.controlType) {
      v->setControlType(e.controlType);
      changed = true;
    }
    if (v->getName() != e.name) {
      v->setName(e.name);
      changed = true;
    }
  };
  const std::vector<VirtualParameter*> current = groupExports(group_);
  // Only identifiers are gathered here; removing at once would disturb exports that the matching
  // below still reads.
  std::vector<int32_t> removals;
  for (VirtualParameter* v : current) {
    auto e = std::find_if(entries_.begin(), entries_.end(),
                          [v](const ExportEntry& x) { return sameTarget(x.target, v->getTarget()); });
    if (e != entries_.end()) {
      sync(v, *e);
    } else {
      removals.push_back(v->getId());
      removed = changed = true;
    }
  }
  std::map<VirtualParameter*, const ExportEntry*> renumbered;
  std::vector<const ExportEntry*> additions;
  for (const ExportEntry& e : entries_) {
    auto v = std::find_if(current.begin(), current.end(), [&e](VirtualParameter* x) {
      return sameTarget(e.target, x->getTarget());
    });
    if (v == current.end()) {
      additions.push_back(&e);
      changed = true;
      continue;
    }
    // The same target under another identifier means the row was moved, or was removed and added
    // again. Such an export is replaced by a new object instead of being changed in place.
    if ((*v)->getId() != e.identifier) {
      renumbered[*v] = &e;
      changed = true;
    }
    sync(*v, e);
  }

  // Comes before renumbering and adding, so an identifier given up here can be taken by a moved or
  // new export.
  for (int32_t id : removals) group_->removeVirtualParameter(id);

  bool reopenAfterRenumber = false;
  if (!renumbered.empty()) {
    if (ZimbleGUI* gui = group_->getGUI()) {
      // Read before the close, since afterwards the editor can no longer tell whether it was open.
      reopenAfterRenumber = gui->isShown();
      group_->closeGUI();
    }
    // Gives the identifier a parameter will have after the replacement; parameters that are not
    // renumbered keep theirs.
    auto newId = [&renumbered](Parameter* p) {
      auto* v = dynamic_cast<VirtualParameter*>(p);
      auto it = v != nullptr ? renumbered.find(v) : renumbered.end();
      return it != renumbered.end() ? it->second->identifier : p->getId();
    };
    auto isRenumbered = [&renumbered](Parameter* p) {
      auto* v = dynamic_cast<VirtualParameter*>(p);
      return v != nullptr && renumbered.count(v) != 0;
    };
    std::vector<ParameterLink> links;
    // The links must be read while the old exports still exist. The group's own ends are then
    // noted by their future identifier instead of by pointer, since the replaced objects cannot be
    // used later. If A goes from 0 to 1, its link to an outside X is kept as (1, X), and looking
    // up 1 after the replacement finds the new A.
    pool->getLinksOfZimble(group_, links);
    std::vector<std::pair<int32_t, int32_t>> pairs;
    std::vector<std::pair<int32_t, Parameter*>> incoming;
    std::vector<std::pair<int32_t, Parameter*>> outgoing;
    for (const ParameterLink& l : links) {
      const bool startOwn = l.start->getSource() == group_;
      const bool followerOwn = l.follower->getSource() == group_;
      // With both ends in the group, both are noted as identifiers, even if just one of them
      // moves: A going from 0 to 1 and linked to an unmoved 2 gives (1, 2). Links that touch no
      // renumbered export are left as they are.
      if (startOwn && followerOwn) {
        if (isRenumbered(l.start) || isRenumbered(l.follower))
          pairs.push_back({newId(l.start), newId(l.follower)});
      } else if (followerOwn && isRenumbered(l.follower)) {
        incoming.push_back({newId(l.follower), l.start});
      } else if (startOwn && isRenumbered(l.start)) {
        outgoing.push_back({newId(l.start), l.follower});
      }
    }
    removed = true;
    group_->clearExportCache();
    for (const auto& [v, e] : renumbered) {
      auto* made = new VirtualParameter(e->owner, e->identifier, e->target, e->name,
                                        e->controlType);
      group_->replaceVirtualParameter(v->getId(), made);
      if (group_->getExport(e->identifier) != made) delete made;  // the group did not take it
    }
    group_->discardExportCache();
    auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Links are made again in ascending order of the group's identifier; the stable sort keeps
    // several links of one export in the order the pool gave them.
    std::stable_sort(outgoing.begin(), outgoing.end(), byId);
    std::stable_sort(incoming.begin(), incoming.end(), byId);
    std::stable_sort(pairs.begin(), pairs.end(), byId);
    // The group keeps the links of an export that stays on its target; only the missing ones
    // are made again, so the pool warns only of links it really refuses.
    auto relink = [pool](Parameter* start, Parameter* follower) {
      // A lookup by identifier may find nothing, for instance when the group did not take the
      // replacement, so null ends are skipped.
      if (start != nullptr && follower != nullptr && !linkExists(start, follower))
        pool->link(start, follower, nullptr, false);
    };
    for (const auto& [id, other] : outgoing) relink(group_->getParameter(id), other);
    for (const auto& [id, other] : incoming) relink(other, group_->getParameter(id));
    for (const auto& [a, b] : pairs) relink(group_->getParameter(a), group_->getParameter(b));
  }

  // Last of the three steps, because a new export may reuse a number just removed: with 0, 1 and
  // 2, removing 2 and adding another parameter gives the new one 2 as well. The object is
  // registered with the pool before the group gets it.
  for (const ExportEntry* e : additions) {
    auto* made = new VirtualParameter(e->owner, e->identifier, e->target, e->name,
                                      e->controlType);
    pool->addParameter(made);
    group_->addVirtualParameter(made);
    added = true;
  }

  ZimbleGUI* gui = group_->getGUI();
  if ((!removed && attributesChanged_) || added) {
    if (gui != nullptr && gui->isShown()) {
      group_->closeGUI();
      group_->openGUI(GetParent());
    }
  } else if (reopenAfterRenumber) {
    group_->openGUI(GetParent());
  }
  if (changed) {
    if (ZimbleContext* context = group_->getContext()) context->pushEvent(1, nullptr);
  }
  // EndModal() is only valid while the modal loop runs. When the operation is called on a dialog
  // that is not modal, just the result code is stored.
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
  }
}

// ---- events -----------------------------------------------------------------------------------

void VirtualParametersDialog::OnOK(wxCommandEvent&) { apply(); }

void VirtualParametersDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

void VirtualParametersDialog::OnAdd(wxCommandEvent&) { addSelected(); }

void VirtualParametersDialog::OnRemove(wxCommandEvent&) { removeSelected(); }

// Only the first selected name is offered as the starting text, but the answer goes to all
// selected rows, which then share one name.
void VirtualParametersDialog::OnRename(wxCommandEvent&) {
  const std::vector<long> rows = selectedRows();
  if (rows.empty()) return;
  RenameDialog dialog(this, entries_[size_t(rows.front())].name);
  if (dialog.ShowModal() == wxID_OK) renameSelected(dialog.getValue());
}

void VirtualParametersDialog::OnControlKind(wxCommandEvent&) {
  const std::vector<long> rows = selectedRows();
  if (rows.empty()) return;
  wxArrayString texts;
  for (const ExportControlChoice& c : exportControlChoices())
    texts.Add(c.code <= 9 ? wxGetTranslation(c.text) : wxString(c.text));
  wxSingleChoiceDialog dialog(
      this,
      wxGetTranslation("Select GUI Control for ") + exportText(entries_[size_t(rows.front())].name),
      wxGetTranslation("GUI Control Selection"), texts);
  dialog.SetSize(200, 150);
  dialog.Centre();
  if (dialog.ShowModal() == wxID_OK) {
    // The dialog returns a position in the table, not a control type, so the code is looked up:
    // position 4 gives 6.
    setSelectedControlType(exportControlChoices()[size_t(dialog.GetSelection())].code);
  }
}

void VirtualParametersDialog::OnUp(wxCommandEvent&) { moveSelected(true); }

void VirtualParametersDialog::OnDown(wxCommandEvent&) { moveSelected(false); }

void VirtualParametersDialog::OnTreeSelChanged(wxTreeEvent& event) {
  event.Skip();
  wxArrayTreeItemIds selection;
  if (tree_->GetSelections(selection) == 0) return;
  bool any = false;
  // One parameter in the selection is enough for Add, since addSelected() passes over the modules
  // selected with it.
  for (const wxTreeItemId item : selection) {
    if (itemParameter(tree_, item) != nullptr) {
      any = true;
      break;
    }
  }
  add_->Enable(any);
}

void VirtualParametersDialog::OnTreeActivated(wxTreeEvent& event) {
  if (addSelected()) lastActivated_ = event.GetItem();
}

void VirtualParametersDialog::OnTreeExpanding(wxTreeEvent& event) {
  if (lastActivated_.IsOk() && event.GetItem() == lastActivated_) {
    event.Veto();
    return;
  }
  event.Skip();
}

// Affects only exports added from now on; names already in the list stay. The hint changes along
// with the rule, so it tells which one is active.
void VirtualParametersDialog::setNameRule(bool fromSource) {
  namesFromSource_ = fromSource;
  hint_->SetLabel(fromSource ? kHintSourceNames : kHintParameterNames);
}

void VirtualParametersDialog::OnTreeKeyDown(wxTreeEvent& event) {
  const wxKeyEvent& key = event.GetKeyEvent();
  if (key.GetKeyCode() == WXK_HOME && key.ShiftDown()) {
    const wxTreeItemId root = tree_->GetRootItem();
    if (root.IsOk()) {
      tree_->UnselectAll();
      tree_->SelectItem(root);
      tree_->CollapseAllChildren(root);
      tree_->Expand(root);
    }
    // Returns without Skip(), so the tree does not also carry out its own handling of the Home
    // key.
    return;
  }
  // Prefers the character and falls back to the key code for keys that have none.
  nameRuleKey(key.GetUnicodeKey() != WXK_NONE ? int(key.GetUnicodeKey()) : key.GetKeyCode());
  event.Skip();
}

void VirtualParametersDialog::OnListKeyDown(wxListEvent& event) {
  nameRuleKey(event.GetKeyCode());
  event.Skip();
}

// Accepts both cases, because key-down events usually report letters in upper case whatever the
// Shift state.
bool VirtualParametersDialog::nameRuleKey(int key) {
  switch (key) {
    case 's':
    case 'S':
      setNameRule(true);
      return true;
    case 'p':
    case 'P':
      setNameRule(false);
      return true;
    default:
      return false;
  }
}

// Up and Down are judged by the topmost selected row, the one moveSelected() would move: Up is off
// on row 0, Down on the last row. The other buttons need only some selection.
void VirtualParametersDialog::updateListButtons() {
  const std::vector<long> rows = selectedRows();
  const bool any = !rows.empty();
  up_->Enable(any && rows.front() != 0);
  down_->Enable(any && rows.front() != list_->GetItemCount() - 1);
  rename_->Enable(any);
  remove_->Enable(any);
  guiControl_->Enable(any);
}

void VirtualParametersDialog::OnItemSelected(wxListEvent& event) {
  event.Skip();
  updateListButtons();
}

void VirtualParametersDialog::OnItemDeselected(wxListEvent& event) {
  event.Skip();
  updateListButtons();
}

// Activating a row withdraws the whole selection, not just the row that was activated.
void VirtualParametersDialog::OnItemActivated(wxListEvent& event) {
  (void)event;
  removeSelected();
}

void VirtualParametersDialog::OnSize(wxSizeEvent& event) {
  // Integer division rounds down, so the columns together never exceed the client width: 450 gives
  // four of 112 and leaves 2 pixels.
  const int quarter = list_->GetClientSize().GetWidth() / 4;
  for (int c = 0; c < 4; ++c) list_->SetColumnWidth(c, quarter);
  event.Skip();
}

// clang-format off
wxBEGIN_EVENT_TABLE(VirtualParametersDialog, ModalDialog)
  EVT_MENU(wxID_OK, VirtualParametersDialog::OnOK)
  EVT_MENU(wxID_CANCEL, VirtualParametersDialog::OnCancel)
  EVT_MENU(kAddId, VirtualParametersDialog::OnAdd)
  EVT_MENU(kRemoveId, VirtualParametersDialog::OnRemove)
  EVT_MENU(kRenameId, VirtualParametersDialog::OnRename)
  EVT_MENU(kGUIControlId, VirtualParametersDialog::OnControlKind)
  EVT_MENU(kUpId, VirtualParametersDialog::OnUp)
  EVT_MENU(kDownId, VirtualParametersDialog::OnDown)
  EVT_LIST_ITEM_SELECTED(kListId, VirtualParametersDialog::OnItemSelected)
  EVT_LIST_ITEM_DESELECTED(kListId, VirtualParametersDialog::OnItemDeselected)
  EVT_TREE_SEL_CHANGED(kTreeId, VirtualParametersDialog::OnTreeSelChanged)
  EVT_LIST_ITEM_ACTIVATED(kListId, VirtualParametersDialog::OnItemActivated)
  EVT_TREE_ITEM_ACTIVATED(kTreeId, VirtualParametersDialog::OnTreeActivated)
  EVT_TREE_KEY_DOWN(kTreeId, VirtualParametersDialog::OnTreeKeyDown)
  EVT_LIST_KEY_DOWN(kListId, VirtualParametersDialog::OnListKeyDown)
  EVT_TREE_ITEM_EXPANDING(kTreeId, VirtualParametersDialog::OnTreeExpanding)
  EVT_SIZE(VirtualParametersDialog::OnSize)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
