#pragma once
// "Parameters properties": the user range, mutation factor and lock of a module's parameters,
// and their increment. The fields show the first selected parameter; "Apply" gives every
// selected parameter the fields' values (each pulled into its own full range), "Reset" the full
// range, a mutation of 10 % and no lock; the "All Presets" variants also store that in every
// preset. Bounds of the dB scalings are shown in dB, the mutation factor in percent. OK applies
// and closes; Cancel keeps what Apply or Reset already did. GUI thread; a stack object.

#include <wx/listctrl.h>

#include <map>
#include <vector>

#include "widgets/modal_dialog.h"

class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

namespace korvane {

class KButton;
class Parameter;
class Zimble;

class ParameterPropertiesDialog : public ModalDialog {
 public:
  static constexpr int kListId = 1001;
  static constexpr int kApplyId = 1002;
  static constexpr int kResetId = 1003;
  static constexpr int kApplyAllPresetsId = 1004;
  static constexpr int kResetAllPresetsId = 1005;
  // The fields and the check box (not named by the layout; ids for finding them).
  static constexpr int kMinFieldId = 1010;
  static constexpr int kMaxFieldId = 1011;
  static constexpr int kMutationFieldId = 1012;
  static constexpr int kLockedBoxId = 1013;
  static constexpr int kFullMinId = 1014;
  static constexpr int kFullMaxId = 1015;
  static constexpr int kIncrementId = 1016;

  ParameterPropertiesDialog(wxWindow* parent, Zimble* module);

 private:
  void apply();
  void reset();
  void applyTo(Parameter* p);
  void resetOne(Parameter* p);
  void keepValueInRange(Parameter* p);
  void showBounds(Parameter* p, double min, double max);
  void fillFrom(Parameter* p);
  void clearFields();
  void enableProperties(bool enable);

 public:
  // Event table handlers.
  void OnOK(wxCommandEvent& event);
  void OnCancel(wxCommandEvent& event);
  void OnApply(wxCommandEvent& event);
  void OnReset(wxCommandEvent& event);
  void OnApplyToAllPresets(wxCommandEvent& event);
  void OnResetAllPresets(wxCommandEvent& event);
  void OnItemSelected(wxListEvent& event);
  void OnItemDeselected(wxListEvent& event);

 private:

  Zimble* module_;
  std::map<int, Parameter*> rows_;
  std::vector<int> selected_;
  bool toAllPresets_ = false;
  wxListCtrl* list_ = nullptr;
  wxTextCtrl* minField_ = nullptr;
  wxTextCtrl* maxField_ = nullptr;
  wxTextCtrl* mutationField_ = nullptr;
  wxStaticText* fullMin_ = nullptr;
  wxStaticText* fullMax_ = nullptr;
  wxStaticText* increment_ = nullptr;
  wxCheckBox* locked_ = nullptr;
  KButton* apply_ = nullptr;
  KButton* reset_ = nullptr;
  KButton* applyAll_ = nullptr;
  KButton* resetAll_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
