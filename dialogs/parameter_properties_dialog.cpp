/*
 * Builds a modal dialog that edits the range, mutation amount and lock of a module's parameters.
 * The constructor lists the eligible parameters and maps each row to its parameter; the selection
 * handlers keep the selected row numbers and use them to fill, clear, enable or disable the
 * fields. Apply and Reset walk those rows, change each parameter directly, then write back to the
 * fields what it accepted. The two preset buttons run the same walk with a flag raised that also
 * copies the result into the module's presets. Bounds are held linear and converted to decibels
 * only for display and entry.
 */
#include "dialogs/parameter_properties_dialog.h"

#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cmath>

#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/zimble.h"
#include "runtime/text.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

bool propertiesInDecibels(const Parameter* p) {
  return p->getScaling() == kScalingGain || p->getScaling() == kScalingGainAlt;
}

// A bound as the fields show it: dB for the gain scalings (-99999 for nothing at all).
double propertiesShownBound(const Parameter* p, double linear) {
  // For a gain scaling a linear 1.0 shows as 0 and 0.5 as about -6.02. Zero and below have no
  // logarithm, hence the fixed floor, which applyTo turns back into 0 because 10^(-4999.95)
  // underflows.
  if (!propertiesInDecibels(p)) return linear;
  return linear <= 0.0 ? -99999.0 : 20.0 * std::log10(linear);
}

wxString propertiesNumberText(double value) {
  std::string text;
  formatDouble(text, value, false);
  return wxString::FromUTF8(text);
}

// The field's number when the whole text is one, else the fallback.
double propertiesFieldNumber(const wxTextCtrl* field, double fallback) {
  // Empty or partly numeric text yields the fallback, so a field that can't be read leaves its
  // setting at the current value instead of setting it to 0.
  double value = 0.0;
  return KStringToDouble(field->GetValue().utf8_string(), value) ? value : fallback;
}

}  // namespace

ParameterPropertiesDialog::ParameterPropertiesDialog(wxWindow* parent, Zimble* module)
    : ModalDialog(parent, wxID_ANY, "Parameters properties"), module_(module) {
  // The skin's background before the buttons are made: they take their parent's colour around
  // their rounded faces.
  auto* panel = new wxPanel(this, wxID_ANY);
  applySkinWindowBackground(panel);
  auto* outer = new wxFlexGridSizer(2, 1, 0, 0);
  auto* top = new wxBoxSizer(wxHORIZONTAL);

  auto* parametersBox = new wxStaticBoxSizer(wxVERTICAL, panel, "Parameters");
  // The controls of a group are children of its static box, not of the panel, as wxWidgets advises
  // for wxStaticBoxSizer.
  list_ = new wxListCtrl(parametersBox->GetStaticBox(), kListId, wxDefaultPosition,
                         scaledSize(205, 320), wxLC_REPORT | wxBORDER_SUNKEN);
  list_->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, scaledLength(200));
  parametersBox->Add(list_, 1, wxEXPAND);
  top->Add(parametersBox, 0, wxEXPAND);
  top->AddSpacer(10);

  auto* propertiesBox = new wxStaticBoxSizer(wxVERTICAL, panel, "Properties");
  wxWindow* box = propertiesBox->GetStaticBox();
  auto* fields = new wxFlexGridSizer(5, 3, 5, 5);
  auto label = [&](const char* text) { return new StaticText(box, wxID_ANY, text); };
  auto field = [&](int id) {
    return new TextBox(box, id, "0", wxDefaultPosition, wxDefaultSize, 0);
  };
  minField_ = field(kMinFieldId);
  maxField_ = field(kMaxFieldId);
  mutationField_ = field(kMutationFieldId);
  fullMin_ = new StaticText(box, kFullMinId, "");
  fullMax_ = new StaticText(box, kFullMaxId, "");
  increment_ = new StaticText(box, kIncrementId, "");
  locked_ = new CheckBox(box, kLockedBoxId, "");
  fields->Add(label("Min Value"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(minField_);
  fields->Add(fullMin_, 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(label("Max Value"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(maxField_);
  fields->Add(fullMax_, 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(label("Mutation Factor"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(mutationField_);
  fields->Add(label("%"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(label("Locked"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(locked_);
  // The grid fills row by row with three cells each, so a row without a third control needs this
  // empty cell; otherwise the next label would move up into it.
  fields->AddSpacer(0);
  fields->Add(label("Increment"), 0, wxALIGN_CENTER_VERTICAL);
  fields->Add(increment_, 0, wxALIGN_CENTER_VERTICAL);
  fields->AddSpacer(0);
  propertiesBox->Add(fields);

  auto* buttons = new wxGridSizer(2, 2, 3, 3);
  reset_ = new KButton(box, kResetId, "Reset", false);
  apply_ = new KButton(box, kApplyId, "Apply", false);
  resetAll_ = new KButton(box, kResetAllPresetsId, "Reset All Presets", false);
  applyAll_ = new KButton(box, kApplyAllPresetsId, "Apply to All Presets", false);
  for (KButton* b : {reset_, apply_, resetAll_, applyAll_}) buttons->Add(b, 0, wxEXPAND);
  propertiesBox->Add(buttons, 0, wxTOP, 5);
  top->Add(propertiesBox, 0, wxEXPAND);
  outer->Add(top, 0, wxALL, 5);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new KButton(panel, wxID_OK, "OK", false), 0, wxALL, 5);
  row->Add(new KButton(panel, wxID_CANCEL, "Cancel", false), 0, wxALL, 5);
  outer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
  panel->SetSizer(outer);
  // The sizer belongs to the panel, but the size hints go to the dialog, which is thereby fitted
  // to the content and can't be made smaller than it.
  outer->SetSizeHints(this);

  // Rows: the parameters randomize and mutate work with, and that have a name.
  std::vector<Parameter*> parameters;
  module_->collectAllParameters(parameters);
  for (Parameter* p : parameters) {
    if (p->getId() < 0 || p->getValueKind() == kParameterText || p->getControlType() == 8 ||
        p->getName().empty())
      continue;
    // The row number doubles as the key in rows_. That holds because rows are only appended here
    // and the list is neither sorted nor shortened afterwards; skipped parameters leave no gap in
    // the numbering.
    const int at = list_->GetItemCount();
    list_->InsertItem(at, wxString::FromUTF8(p->getName()));
    list_->SetItemData(at, at);
    rows_[at] = p;
  }
  // No row is selected yet, so there is nothing the fields or buttons could act on.
  enableProperties(false);

  centreWindow(this);
}

void ParameterPropertiesDialog::enableProperties(bool enable) {
  for (wxWindow* w : std::initializer_list<wxWindow*>{minField_, maxField_, mutationField_,
                                                      fullMin_, fullMax_, locked_, apply_, reset_})
    w->Enable(enable);
  // The preset buttons need a selection and also at least one preset in the module.
  const bool withPresets = enable && !module_->getPresets().empty();
  applyAll_->Enable(withPresets);
  resetAll_->Enable(withPresets);
}

void ParameterPropertiesDialog::OnItemSelected(wxListEvent& event) {
  event.Skip();
  selected_.push_back(int(event.GetIndex()));
  // Only the first row of a selection fills the fields. Rows added to it leave them as they are,
  // so values already typed survive extending the selection and can be applied to several
  // parameters.
  if (selected_.size() != 1) return;
  enableProperties(true);
  auto row = rows_.find(selected_.front());
  if (row != rows_.end()) fillFrom(row->second);
}

void ParameterPropertiesDialog::OnItemDeselected(wxListEvent& event) {
  event.Skip();
  auto found = std::find(selected_.begin(), selected_.end(), int(event.GetIndex()));
  if (found != selected_.end()) selected_.erase(found);
  // While other rows remain selected the fields keep their content; they are cleared and disabled
  // only when the last one goes.
  if (!selected_.empty()) return;
  clearFields();
  enableProperties(false);
}

void ParameterPropertiesDialog::fillFrom(Parameter* p) {
  showBounds(p, p->getRangeMin(), p->getRangeMax());
  fullMin_->SetLabel(propertiesNumberText(propertiesShownBound(p, p->getMin())));
  fullMax_->SetLabel(propertiesNumberText(propertiesShownBound(p, p->getMax())));
  // The parameter holds the mutation amount as a fraction and the field shows percent: 0.1 appears
  // as 10. ChangeValue, unlike SetValue, sends no text event.
  mutationField_->ChangeValue(propertiesNumberText(p->getMutateAmount() * 100.0));
  locked_->SetValue(p->isLocked());
  increment_->SetLabel(propertiesNumberText(p->getStep()));
}

void ParameterPropertiesDialog::clearFields() {
  for (wxTextCtrl* f : {minField_, maxField_, mutationField_}) f->ChangeValue("0");
  for (wxStaticText* t : {fullMin_, fullMax_, increment_}) t->SetLabel(" ");
  locked_->SetValue(false);
}

// Takes linear bounds, whatever the scaling, and converts them for the fields.
void ParameterPropertiesDialog::showBounds(Parameter* p, double min, double max) {
  minField_->ChangeValue(propertiesNumberText(propertiesShownBound(p, min)));
  maxField_->ChangeValue(propertiesNumberText(propertiesShownBound(p, max)));
}

// Called after the range has changed. A value outside the new range is replaced by the one the
// parameter converts from its normalized position, or kept if that conversion fails. The value is
// then set through the module and the update fired even when it did not move.
void ParameterPropertiesDialog::keepValueInRange(Parameter* p) {
  double value = 0.0;
  p->getValue(value);
  if (value < p->getRangeMin() || value > p->getRangeMax()) {
    double moved = value;
    if (p->fromNormalized(p->getNormalized(), moved)) value = moved;
  }
  module_->setParameterDouble(p, value);
  module_->fireParameterUpdate(p, true);
}

// Reads the fields, with the parameter's current settings as fallbacks, and brings the bounds into
// linear units within the full range before setting them. The mutation percentage is clamped to
// 0..100, so 150 is stored as 1.0.
void ParameterPropertiesDialog::applyTo(Parameter* p) {
  const bool decibels = propertiesInDecibels(p);
  double min = propertiesFieldNumber(minField_, propertiesShownBound(p, p->getRangeMin()));
  double max = propertiesFieldNumber(maxField_, propertiesShownBound(p, p->getRangeMax()));
  const double percent = std::clamp(
      propertiesFieldNumber(mutationField_, p->getMutateAmount() * 100.0), 0.0, 100.0);
  p->setMutateAmount(percent * 0.01);
  // Bounds typed the wrong way round are accepted: 5 and 2 become 2 and 5. Swapping before the
  // decibel conversion is sound because the conversion keeps their order.
  if (min > max) std::swap(min, max);
  if (decibels) {
    // An entry above this many decibels is not converted; that bound keeps its current value.
    // Below it, -6 becomes 10^(-0.3), about 0.501, and is then held to the full range.
    const double ceiling = p->getScaling() == kScalingGain ? 10.0 : 100.0;
    min = min > ceiling ? p->getRangeMin() : std::pow(10.0, min * 0.05);
    max = max > ceiling ? p->getRangeMax() : std::pow(10.0, max * 0.05);
    min = std::max(p->getMin(), min);
    max = std::min(p->getMax(), max);
  } else {
    min = std::max(p->getMin(), min);
    max = std::min(p->getMax(), max);
  }
  // The parameter refuses a minimum above its current maximum (and a maximum below its current
  // minimum): a range moved wholly above the old one takes its maximum first.
  if (min > p->getRangeMax()) {
    // With a current range of 0..4 and a new one of 6..8, a minimum of 6 would be refused while
    // the maximum is still 4.
    p->setRangeMax(max);
    p->setRangeMin(min);
  } else {
    // Here the new minimum is not above the current maximum, so it can go first. Moving from 6..8
    // down to 0..4 relies on this: a maximum of 4 would be refused while the minimum is still 6.
    p->setRangeMin(min);
    p->setRangeMax(max);
  }
  keepValueInRange(p);
  // What the parameter accepted is what the fields and the presets get.
  showBounds(p, p->getRangeMin(), p->getRangeMax());
  mutationField_->ChangeValue(propertiesNumberText(percent));
  p->setLocked(locked_->GetValue());
  // The presets get the bounds read back from the parameter, not the typed ones, and the mutation
  // amount as a fraction.
  if (toAllPresets_)
    module_->setParameterRangeInPresets(p->getId(), p->getRangeMin(), p->getRangeMax(),
                                        percent * 0.01, locked_->GetValue());
}

// Widens the range to the parameter's full limits, sets the mutation amount to 0.1 (shown as 10
// percent) and unlocks it. The field contents are not read, only overwritten.
void ParameterPropertiesDialog::resetOne(Parameter* p) {
  p->setRangeMin(p->getMin());
  p->setRangeMax(p->getMax());
  keepValueInRange(p);
  showBounds(p, p->getRangeMin(), p->getRangeMax());
  p->setMutateAmount(0.1);
  mutationField_->ChangeValue("10.0");
  p->setLocked(false);
  locked_->SetValue(false);
  if (toAllPresets_)
    module_->setParameterRangeInPresets(p->getId(), p->getRangeMin(), p->getRangeMax(), 0.1,
                                        false);
}

// Works in the order the rows were selected; a row without a parameter is passed over, and an
// empty selection changes nothing.
void ParameterPropertiesDialog::apply() {
  for (int row : selected_) {
    auto found = rows_.find(row);
    if (found != rows_.end()) applyTo(found->second);
  }
}

// Since resetOne rewrites the fields for every parameter, they end up showing the one selected
// last.
void ParameterPropertiesDialog::reset() {
  for (int row : selected_) {
    auto found = rows_.find(row);
    if (found != rows_.end()) resetOne(found->second);
  }
}

void ParameterPropertiesDialog::OnApply(wxCommandEvent&) { apply(); }

void ParameterPropertiesDialog::OnReset(wxCommandEvent&) { reset(); }

void ParameterPropertiesDialog::OnApplyToAllPresets(wxCommandEvent&) {
  // The flag is lowered again right after the walk; left up, a later Apply, Reset or OK would
  // write to the presets too. The parameters themselves change as with a plain Apply.
  toAllPresets_ = true;
  apply();
  toAllPresets_ = false;
}

void ParameterPropertiesDialog::OnResetAllPresets(wxCommandEvent&) {
  toAllPresets_ = true;
  reset();
  toAllPresets_ = false;
}

// Applies the fields to the selected rows once more, even if Apply was pressed before; with
// nothing selected it just closes.
void ParameterPropertiesDialog::OnOK(wxCommandEvent&) {
  apply();
  EndModal(wxID_OK);
}

// Discards only what is still unapplied in the fields. Changes made earlier with the Apply and
// Reset buttons stay, as no earlier state is kept.
void ParameterPropertiesDialog::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// clang-format off
wxBEGIN_EVENT_TABLE(ParameterPropertiesDialog, ModalDialog)
  EVT_MENU(wxID_OK, ParameterPropertiesDialog::OnOK)
  EVT_MENU(wxID_CANCEL, ParameterPropertiesDialog::OnCancel)
  EVT_MENU(ParameterPropertiesDialog::kApplyId, ParameterPropertiesDialog::OnApply)
  EVT_MENU(ParameterPropertiesDialog::kResetId, ParameterPropertiesDialog::OnReset)
  EVT_MENU(ParameterPropertiesDialog::kApplyAllPresetsId, ParameterPropertiesDialog::OnApplyToAllPresets)
  EVT_MENU(ParameterPropertiesDialog::kResetAllPresetsId, ParameterPropertiesDialog::OnResetAllPresets)
  EVT_LIST_ITEM_SELECTED(ParameterPropertiesDialog::kListId, ParameterPropertiesDialog::OnItemSelected)
  EVT_LIST_ITEM_DESELECTED(ParameterPropertiesDialog::kListId, ParameterPropertiesDialog::OnItemDeselected)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
