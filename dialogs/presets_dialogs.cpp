/*
 * Shows a module's presets in a list, lets the user rearrange, flag or remove rows there, and
 * hands the outcome over on confirmation. Rows move and vanish during the run, so a row is tied to
 * its preset by its item data, an index into getPresets(), and not by its position. A drag turns
 * the selection into text, the drop target passes that text to dropItems, and the rows are rebuilt
 * from it, while flag changes wait in readOnly_ and deletions in removed_. The indices hold only
 * as long as the module's presets stay unchanged while a dialog is open.
 */
#include "dialogs/presets_dialogs.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "model/zimble.h"
#include "widgets/k_buttons.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

constexpr long kPresetsDialogStyle = wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU;

// The panel, its list and the action button beside it, "OK" and "Cancel" below; the list is
// returned for its columns and rows.
wxListCtrl* buildPresetsDialog(ModalDialog* dialog, int listId, int actionId,
                               const char* actionLabel) {
  auto* panel = new wxPanel(dialog, wxID_ANY);
  applySkinWindowBackground(panel);
  auto* grid = new wxFlexGridSizer(1, 5, 5);
  auto* top = new wxBoxSizer(wxHORIZONTAL);
  auto* list = new wxListCtrl(panel, listId, wxDefaultPosition, scaledSize(350, 300), wxLC_REPORT);
  top->Add(list);
  auto* side = new wxFlexGridSizer(1, 0, 0);
  side->Add(new KButton(panel, actionId, actionLabel, false), 0, wxALL, 5);
  top->Add(side);
  grid->Add(top);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new KButton(panel, wxID_OK, "OK", false), 0, wxALL | wxALIGN_BOTTOM, 5);
  row->Add(new KButton(panel, wxID_CANCEL, "Cancel", false), 0,
           wxALL | wxALIGN_BOTTOM, 5);
  grid->Add(row, 1, wxALIGN_CENTER_HORIZONTAL);
  panel->SetSizer(grid);
  // The panel must have its size before the dialog takes its own size and minimum from the same
  // sizer.
  grid->Fit(panel);
  grid->SetSizeHints(dialog);
  return list;
}

// Widens the list's columns that are narrower than their titles, and the list and the dialog
// with them: a title is drawn whole at every text size.
void fitColumnsToTitles(ModalDialog* dialog, wxListCtrl* list) {
  // At scale 1 a title 60 pixels wide needs 60 + 20 = 80, so a 70-pixel column grows to 80. Beside
  // a 280-pixel column the total is 360, and as 360 + 10 exceeds the list's 350, the list becomes
  // 370 wide.
  const int margin = scaledLength(10);
  int total = 0;
  for (int c = 0; c < list->GetColumnCount(); ++c) {
    wxListItem column;
    column.SetMask(wxLIST_MASK_TEXT);
    list->GetColumn(c, column);
    const int needed = list->GetTextExtent(column.GetText()).x + 2 * margin;
    if (list->GetColumnWidth(c) < needed) list->SetColumnWidth(c, needed);
    total += list->GetColumnWidth(c);
  }
  const wxSize size = list->GetSize();
  if (total + margin <= size.x) return;
  // The minimum size is what the sizer lays out by; with SetSize alone the next layout could
  // shrink the list again.
  list->SetMinSize(wxSize(total + margin, size.y));
  list->SetSize(wxSize(total + margin, size.y));
  wxWindow* panel = list->GetParent();
  panel->GetSizer()->Fit(panel);
  panel->GetSizer()->SetSizeHints(dialog);
  dialog->SetClientSize(panel->GetSize());
}

// A whole decimal integer, or false.
bool presetsDropIndex(const std::string& text, long& value) {
  // An empty text has to be refused here: strtol would stop at its terminator at once and the
  // final test would accept it as 0. "5x" fails because the parse stops at the x, and a number too
  // large for long fails through errno, which strtol sets but does not reset.
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && end != nullptr && *end == '\0';
}

// Where the window that receives the list's drops sits in the list. The generic list control
// hands its drop target to its rows window below the header: drop points and hit tests are in
// that window's coordinates, item rectangles in the list's.
wxPoint presetsDropWindowOffset(wxListCtrl* list) {
  wxDropTarget* target = list->GetDropTarget();
  for (wxWindow* child : list->GetChildren())
    if (target != nullptr && child->GetDropTarget() == target) return child->GetPosition();
  // Without such a child the list itself receives the drops, and both coordinate systems are the
  // same.
  return wxPoint(0, 0);
}

// The current row of a preset, found by item data since positions shift with each move; -1 when no
// row holds it.
long presetsRowOfItem(wxListCtrl* list, int64_t preset) {
  for (long row = 0; row < list->GetItemCount(); ++row)
    if (int64_t(list->GetItemData(row)) == preset) return row;
  return -1;
}

}  // namespace

PresetsDialog::PresetsDialog(wxWindow* parent, Zimble* module)
    : ModalDialog(parent, wxID_ANY, "Presets", wxDefaultPosition, wxDefaultSize,
                  kPresetsDialogStyle),
      module_(module) {
  list_ = buildPresetsDialog(this, kListId, kToggleReadOnlyId, "Toggle Read-Only");
  list_->InsertColumn(0, "Preset Name", wxLIST_FORMAT_LEFT, scaledLength(280));
  list_->InsertColumn(1, "Read Only", wxLIST_FORMAT_LEFT, scaledLength(70));
  fitColumnsToTitles(this, list_);
  const auto& presets = module_->getPresets();
  for (size_t i = 0; i < presets.size(); ++i) {
    const long row = list_->InsertItem(long(i), wxString::FromUTF8(presets[i]->name));
    list_->SetItem(row, 1, presets[i]->isStatic ? "X" : "");
    list_->SetItemData(row, long(i));
    // A working copy of the flags, keyed by opening index, so that toggling leaves the module
    // alone and a flag follows its preset when the row moves.
    readOnly_[int64_t(i)] = presets[i]->isStatic;
  }
  // The list takes ownership of the drop target.
  list_->SetDropTarget(new PresetsDialogDropTarget(this));
  centreWindow(this);
}

void PresetsDialog::OnToggleReadOnly(wxCommandEvent&) {
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = list_->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    // Each selected row is inverted by itself, so a mixed selection stays mixed. The reference
    // lets the cell text and the stored flag change together.
    bool& flag = readOnly_[int64_t(list_->GetItemData(row))];
    list_->SetItem(row, 1, flag ? "" : "X");
    flag = !flag;
  }
}

std::string PresetsDialog::takeSelectionForDrag() {
  std::string text;
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = list_->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    // Deselecting inside the loop is harmless to the search, which goes on from the row just
    // handled.
    list_->SetItemState(row, 0, wxLIST_STATE_SELECTED);
    text += std::to_string(row) + "," + std::to_string(int64_t(list_->GetItemData(row))) + "-";
  }
  return text;
}

void PresetsDialog::OnBeginDrag(wxListEvent&) {
  wxTextDataObject data(wxString::FromUTF8(takeSelectionForDrag()));
  wxDropSource source(data, this);
  // The call returns after the drop. A drop on this list has by then gone through dropItems, which
  // does the moving, so the result needs no handling here.
  source.DoDragDrop(wxDrag_AllowMove);
}

void PresetsDialog::setRow(long row, int32_t preset) {
  // The mark comes from readOnly_, not from the module, so a moved row keeps a toggle that has not
  // been confirmed yet.
  list_->SetItem(row, 1, readOnly_[preset] ? "X" : "");
  list_->SetItemData(row, preset);
}

void PresetsDialog::dropItems(wxCoord x, wxCoord y, const std::string& text) {
  int flags = 0;
  const long target = list_->HitTest(wxPoint(x, y), flags);
  // A drop below the last row or outside the rows hits no item and changes nothing.
  if (target < 0 || target >= list_->GetItemCount()) return;
  wxRect bounds;
  list_->GetItemRect(target, bounds);
  // Brings the row's rectangle into the coordinates of y. With a header 25 pixels high and a first
  // row 20 high, bounds.y goes from 25 to 0, and a drop at y = 10 counts as the upper half while y
  // = 11 does not.
  bounds.y -= presetsDropWindowOffset(list_).y;
  const bool toTop = target == 0 && y <= bounds.y + bounds.height / 2;

  // The dropped presets, once each, in drag order.
  const auto& presets = module_->getPresets();
  std::vector<int32_t> dropped;
  size_t start = 0;
  for (size_t dash = text.find('-'); dash != std::string::npos; dash = text.find('-', start)) {
    const std::string piece = text.substr(start, dash - start);
    start = dash + 1;
    const size_t comma = piece.find(',');
    if (comma == std::string::npos || piece.find(',', comma + 1) != std::string::npos) continue;
    long index = 0;
    if (!presetsDropIndex(piece.substr(comma + 1), index)) continue;
    if (index < 0 || index >= long(presets.size())) continue;
    // A repeated index would be deleted once but inserted twice.
    if (std::find(dropped.begin(), dropped.end(), int32_t(index)) != dropped.end()) continue;
    dropped.push_back(int32_t(index));
  }
  if (dropped.empty()) return;

  // The row the dropped ones follow; a dropped row under the drop point leaves them after the
  // nearest row above it that stays.
  int64_t anchor = -1;
  // With presets 0, 1, 2, 3 in order and 1 and 2 dropped on row 2, the search passes rows 2 and 1
  // and stops at preset 0. If no row above stays, the anchor remains -1 and the dropped rows go to
  // the top.
  if (!toTop) {
    for (long row = target; row >= 0; --row) {
      const int64_t preset = int64_t(list_->GetItemData(row));
      if (std::find(dropped.begin(), dropped.end(), int32_t(preset)) == dropped.end()) {
        anchor = preset;
        break;
      }
    }
  }
  for (int32_t preset : dropped) {
    const long row = presetsRowOfItem(list_, preset);
    if (row >= 0) list_->DeleteItem(row);
  }
  // The anchor is looked up again by preset because the deletions may have moved its row. It was
  // chosen among the rows that stay, so it is found.
  long at = anchor < 0 ? 0 : presetsRowOfItem(list_, anchor) + 1;
  for (int32_t preset : dropped) {
    const long row = list_->InsertItem(at++, wxString::FromUTF8(presets[size_t(preset)]->name));
    setRow(row, preset);
  }
}

void PresetsDialog::OnOK(wxCommandEvent&) {
  // An empty list passes nothing to the module. Otherwise the order lists opening indices by new
  // position: dragging the third of three presets to the top gives 2, 0, 1.
  if (list_->GetItemCount() > 0) {
    std::vector<int32_t> order;
    for (long row = 0; row < list_->GetItemCount(); ++row)
      order.push_back(int32_t(list_->GetItemData(row)));
    std::map<int32_t, bool> flags;
    for (const auto& [index, flag] : readOnly_) flags[int32_t(index)] = flag;
    module_->setPresets(order, flags);
  }
  EndModal(wxID_OK);
}

void PresetsDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// The drop is reported as accepted even when dropItems finds nothing to move.
bool PresetsDialogDropTarget::OnDropText(wxCoord x, wxCoord y, const wxString& text) {
  dialog->dropItems(x, y, text.utf8_string());
  return true;
}

DeletePresetsDialog::DeletePresetsDialog(wxWindow* parent, Zimble* module)
    : ModalDialog(parent, wxID_ANY, "Delete Presets", wxDefaultPosition, wxDefaultSize,
                  kPresetsDialogStyle),
      module_(module) {
  list_ = buildPresetsDialog(this, kListId, kDeleteId, "Delete");
  list_->InsertColumn(0, "Preset Name", wxLIST_FORMAT_LEFT, scaledLength(350));
  const auto& presets = module_->getPresets();
  for (size_t i = 0; i < presets.size(); ++i) {
    const long row = list_->InsertItem(long(i), wxString::FromUTF8(presets[i]->name));
    list_->SetItemData(row, long(i));
  }
  centreWindow(this);
}

void DeletePresetsDialog::OnDelete(wxCommandEvent&) {
  // The search restarts from the top because a deletion moves the following rows up. With rows 1
  // and 2 selected, deleting row 1 turns row 2 into row 1, which a search continuing after row 1
  // would miss.
  for (long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    // The index must be read before the row goes, as its item data goes with it.
    removed_.insert(int64_t(list_->GetItemData(row)));
    list_->DeleteItem(row);
  }
}

// With 1 and 3 removed, preset 3 is deleted first and 1 still names the same preset; the other way
// round, 3 would by then name the former 4. The set keeps the indices sorted and unique.
void DeletePresetsDialog::OnOK(wxCommandEvent&) {
  // Highest first, so that each index still names the preset it named when the dialog opened.
  for (auto it = removed_.rbegin(); it != removed_.rend(); ++it)
    module_->deletePreset(int32_t(*it));
  removed_.clear();
  EndModal(wxID_OK);
}

void DeletePresetsDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// clang-format off
wxBEGIN_EVENT_TABLE(PresetsDialog, ModalDialog)
  EVT_MENU(wxID_OK, PresetsDialog::OnOK)
  EVT_MENU(wxID_CANCEL, PresetsDialog::OnCancel)
  EVT_LIST_BEGIN_DRAG(PresetsDialog::kListId, PresetsDialog::OnBeginDrag)
  EVT_MENU(PresetsDialog::kToggleReadOnlyId, PresetsDialog::OnToggleReadOnly)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(DeletePresetsDialog, ModalDialog)
  EVT_MENU(wxID_OK, DeletePresetsDialog::OnOK)
  EVT_MENU(wxID_CANCEL, DeletePresetsDialog::OnCancel)
  EVT_MENU(DeletePresetsDialog::kDeleteId, DeletePresetsDialog::OnDelete)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
