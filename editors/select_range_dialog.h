#pragma once
// "Select Range": a modal dialog that asks for a first and a last item of a list of names
// ("From ", "To "), confirmed with "OK" (or Return) and left with "Cancel" (or Escape). After
// the modal run the chosen indexes are read with from() and to(); a cancelled dialog leaves
// them at the first and the last name. GUI thread only.

#include <string>
#include <vector>

#include "widgets/modal_dialog.h"

namespace korvane {

class Choice;

class SelectRangeDialog : public ModalDialog {
 public:
  SelectRangeDialog(wxWindow* parent, const std::vector<std::string>& names);

  int from() const { return from_; }
  int to() const { return to_; }
  Choice* fromChoice() const { return fromChoice_; }
  Choice* toChoice() const { return toChoice_; }
  // "OK" takes the two choices and ends with OK; "Cancel" ends with Cancel.
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);

 private:
  Choice* fromChoice_ = nullptr;
  Choice* toChoice_ = nullptr;
  int from_ = 0;
  int to_ = 0;
  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
