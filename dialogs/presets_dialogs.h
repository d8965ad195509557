#pragma once
// The presets dialogs of one module. "Presets" reorders the presets by dragging rows within its
// list and switches their read-only flags; "Delete Presets" removes several at once. Both work
// on their list and touch the module only on "OK". Each row keeps as its item data the index its
// preset had when the dialog opened. GUI thread; stack objects run modally.
//
// Drag text: one piece per dragged row, in list order: the row's position, a comma, its preset
// index and a hyphen ("0,0-2,5-"). Dropped rows go to the top when dropped on the upper half of
// the first row, else right after the row under the drop point, in their drag order; each row
// ends up in the list once. Pieces of another form, and indices outside the presets, move nothing.

#include <wx/dnd.h>
#include <wx/listctrl.h>

#include <map>
#include <set>
#include <string>

#include "widgets/modal_dialog.h"

namespace korvane {

class Zimble;

class PresetsDialog : public ModalDialog {
 public:
  static constexpr int kListId = 10000;
  static constexpr int kToggleReadOnlyId = 10001;

  PresetsDialog(wxWindow* parent, Zimble* module);

  // The drag text of the selected rows, top to bottom; they are deselected.
  std::string takeSelectionForDrag();
  // A text dropped at (x, y) in the list's coordinates.
  void dropItems(wxCoord x, wxCoord y, const std::string& text);

 public:
  // Event table handlers.
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnBeginDrag(wxListEvent& event);
  void OnToggleReadOnly(wxCommandEvent& event);

 private:
  void setRow(long row, int32_t preset);

  Zimble* module_;
  wxListCtrl* list_ = nullptr;
  std::map<int64_t, bool> readOnly_;

  wxDECLARE_EVENT_TABLE();
};

class DeletePresetsDialog : public ModalDialog {
 public:
  static constexpr int kListId = 10000;
  static constexpr int kDeleteId = 10001;

  DeletePresetsDialog(wxWindow* parent, Zimble* module);

 public:
  // Event table handlers.
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);

 private:

  Zimble* module_;
  wxListCtrl* list_ = nullptr;
  std::set<int64_t> removed_;

  wxDECLARE_EVENT_TABLE();
};

// The presets list's drop target: any text dropped goes to the dialog.
class PresetsDialogDropTarget : public wxTextDropTarget {
 public:
  explicit PresetsDialogDropTarget(PresetsDialog* dialog) : dialog(dialog) {}
  bool OnDropText(wxCoord x, wxCoord y, const wxString& text) override;

  PresetsDialog* dialog;
};

}  // namespace korvane
