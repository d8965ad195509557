/*
 * Runs MIDI learn for one parameter and the modal choices of a MIDI source and CC type. A learn
 * run has two triggers, idle events and a timer, that meet in one poll; the first poll that yields
 * a source parameter stops the timer, asks the pool for the link and ends the dialog. The choice
 * dialogs copy their control state into plain fields on OK, so openers read the results after the
 * modal run. Stored CC types are keyed by source name and go through one read and one write
 * function, with the range checked on reading.
 */
#include "dialogs/learn_dialogs.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "model/midi_parameter_source.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "widgets/contained_gui.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

// The std::string text is taken as UTF-8. FromUTF8 gives an empty string for malformed input, so
// such a name would show as a blank row.
wxString learnText(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

// The name is the only part of the key that varies, so two sources with the same name share one
// stored type, and a renamed source starts again from the default.
std::string defaultCCTypeKey(const std::string& sourceName) {
  return composeKey({MIDICCSources, sourceName, DefaultCCType});
}

// The five CC types in index order, with the stored type of the source selected.
wxChoice* makeCCTypeChoice(wxWindow* parent, wxWindowID id) {
  // The choice is returned without a selection; each dialog selects the stored type itself once it
  // knows which source is meant. Rows are appended in type order, so a row index is the CC type
  // and needs no mapping.
  auto* choice = new wxChoice(parent, id);
  for (int32_t type = 0; type < kCCTypeCount; ++type) choice->Append(ccTypeText(type));
  return choice;
}

// "CC Type" and the choice, side by side.
wxFlexGridSizer* ccTypeRow(wxWindow* parent, wxChoice* choice) {
  auto* row = new wxFlexGridSizer(2, 5, 5);
  row->Add(new wxStaticText(parent, wxID_ANY, "CC Type"), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
  row->Add(choice, 0, wxALL, 5);
  return row;
}

// The centred "OK" (default) and "Cancel" row.
wxBoxSizer* learnOkCancelRow(wxWindow* parent) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* ok = new wxButton(parent, wxID_OK, "OK");
  ok->SetDefault();
  row->Add(ok, 0, wxLEFT | wxRIGHT, 6);
  row->Add(new wxButton(parent, wxID_CANCEL, "Cancel"), 0, wxLEFT | wxRIGHT, 6);
  return row;
}

// Rows keep the order of names, so a selected row can serve the caller as an index into its own
// vector.
wxListBox* sourceList(wxWindow* parent, const std::vector<std::string>& names, wxSize size) {
  wxArrayString rows;
  for (const std::string& name : names) rows.Add(learnText(name));
  auto* list = new wxListBox(parent, kSourceListId, wxDefaultPosition, size, rows, wxLB_SINGLE);
  // Row 0 exists only when there are names. Preselecting it lets a plain Enter confirm a device;
  // an empty list stays at wxNOT_FOUND.
  if (!names.empty()) list->SetSelection(0);
  return list;
}

// Fitted, at least that size, centred.
void fitChoiceDialog(wxDialog* dialog, wxSizer* sizer) {
  // Fitting comes first because the minimum size is taken from the fitted size, and centring needs
  // the final one.
  dialog->SetSizerAndFit(sizer);
  dialog->SetMinSize(dialog->GetSize());
  centreWindow(dialog);
}

// Maps "nothing selected" (-1) to type 0, so the value can be stored and returned as a type
// without another check.
int32_t choiceType(wxChoice* choice) {
  const int selected = choice->GetSelection();
  return selected == wxNOT_FOUND ? 0 : selected;
}

}  // namespace

// The variable starts at the default, which is the result if the read leaves it untouched. A
// stored number outside the choice's rows is replaced too: 7 or -1 gives DefaultCCTypeDefault, so
// the result can go straight to SetSelection.
int32_t storedDefaultCCType(const std::string& sourceName) {
  int type = DefaultCCTypeDefault;
  readRegistryInt(settingsRoot, defaultCCTypeKey(sourceName), type);
  return type >= 0 && type < kCCTypeCount ? type : DefaultCCTypeDefault;
}

// Writes the type unchecked. The callers here pass either a range-checked selection or the result
// of choiceType.
void storeDefaultCCType(const std::string& sourceName, int32_t type) {
  writeRegistryInt(settingsRoot, defaultCCTypeKey(sourceName), type);
}

// ---- LearnDialog ------------------------------------------------------------------------------

LearnDialog::LearnDialog(wxWindow* parent, Parameter* parameter, MIDIParamsSource* source)
    : ModalDialog(parent, wxID_ANY, "Learning parameter..."),
      parameter_(parameter),
      source_(source),
      ccSource_(dynamic_cast<MIDICCSource*>(source)),
      pollTimer_(this) {
  if (ccSource_ != nullptr) ccSource_->setLearnCCType(0);
  auto* grid = new wxFlexGridSizer(1, 5, 5);
  grid->AddGrowableCol(0);
  grid->AddGrowableRow(0);
  const std::string name = parameter_ != nullptr ? parameter_->getName() : std::string();
  grid->Add(new wxStaticText(this, wxID_ANY,
                             learnText("Learning parameter: " + name +
                                       "\n\nUse the slider/knob/button on your MIDI controller\n"
                                       "that will control the parameter")),
            1, wxALL | wxEXPAND, 5);
  ccTypes_ = makeCCTypeChoice(this, kLearnCCTypeChoiceId);
  grid->Add(ccTypeRow(this, ccTypes_), 0, wxALL, 5);
  grid->Add(new wxButton(this, wxID_CANCEL, "Cancel"), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
  // Only a controller source has CC types. For another kind of source the choice stays unselected
  // and OnCCType ignores it. Here the source gets the same type that the choice shows, before the
  // first poll can arm it.
  if (ccSource_ != nullptr) {
    const int32_t type = storedDefaultCCType(ccSource_->getName());
    ccTypes_->SetSelection(type);
    ccSource_->setLearnCCType(type);
  }
  SetSizerAndFit(grid);
  centreWindow(this);

  // Idle events come only after other events: the timer polls while the mouse rests.
  SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
  // The timer was built without an explicit id, so the handler is bound to the id the timer got
  // for itself. Binding before Start means that no tick goes unhandled.
  Bind(wxEVT_TIMER, &LearnDialog::onTimer, this, pollTimer_.GetId());
  pollTimer_.Start(kPollIntervalMs);
}

// Covers a dialog destroyed without a take or a cancel; after those the timer is already stopped.
LearnDialog::~LearnDialog() { pollTimer_.Stop(); }

// A dialog takes at most one parameter: learned_ ends all later polls. The IsShown test matters
// because polling also arms the source, so a hidden dialog must not reach it.
bool LearnDialog::poll() {
  if (learned_ || source_ == nullptr || !IsShown()) return false;
  Parameter* taken = nullptr;
  if (!source_->pollLearnedParameter(taken) || taken == nullptr) return false;
  // Set before linking and ending the run, so that a poll arriving during either of them returns
  // at once instead of taking a second parameter.
  learned_ = true;
  pollTimer_.Stop();
  const bool linked = ParameterPool::instance()->link(taken, parameter_, nullptr, false);
  // The source is disarmed whether or not the link was made. A refused link also ends the dialog
  // with wxID_OK and makes poll return true: both mean "a control was taken", not "linked".
  source_->cancelLearn();
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    Hide();
  }
  // A refused link was reported by the pool itself; only a made link is confirmed.
  if (linked) {
    // The message belongs to the parent window, since this dialog is already closing or hidden.
    showEditorMessage(GetParent(),
                      "MIDI Learn\nParameter " + parameter_->getName() + " controlled by " +
                          taken->getName(),
                      EditorMessageKind::Information, 5000);
  }
  return true;
}

// Skip lets the default idle handling of the window go on after the poll.
void LearnDialog::OnIdle(wxIdleEvent& event) {
  poll();
  event.Skip();
}

void LearnDialog::onTimer(wxTimerEvent& event) {
  (void)event;
  poll();
}

// The timer stops before the source is disarmed; a later tick on a visible dialog would arm it
// again.
void LearnDialog::cancelLearning() {
  pollTimer_.Stop();
  if (source_ != nullptr) source_->cancelLearn();
}

void LearnDialog::OnCancel(wxCommandEvent& event) {
  (void)event;
  cancelLearning();
  // EndModal is valid only during a modal run, so a dialog shown modelessly is hidden instead. In
  // neither case is it destroyed here, as the opener owns it.
  if (IsModal()) {
    EndModal(wxID_CANCEL);
  } else {
    Hide();
  }
}

void LearnDialog::OnClose(wxCloseEvent& event) {
  (void)event;
  // The close box is Cancel: a dialog left open would arm the source again on its next poll.
  wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
  OnCancel(cancel);
}

// Takes effect at once and is stored at once, so a later Cancel of the learn run does not undo the
// chosen CC type.
void LearnDialog::OnCCType(wxCommandEvent& event) {
  if (ccSource_ == nullptr) return;
  const int32_t type = event.GetSelection();
  if (type < 0 || type >= kCCTypeCount) return;
  storeDefaultCCType(ccSource_->getName(), type);
  ccSource_->setLearnCCType(type);
}

// ---- source and CC type choices ---------------------------------------------------------------

SingleCCSourceChoiceDialog::SingleCCSourceChoiceDialog(wxWindow* parent,
                                                       const std::vector<std::string>& names)
    : ModalDialog(parent, wxID_ANY, "Select MIDI device", wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  auto* grid = new wxFlexGridSizer(1, 0, 0);
  grid->AddGrowableCol(0);
  // Sizer rows count from 0: the prompt is row 0 and the list row 1, so extra height from resizing
  // goes to the list.
  grid->AddGrowableRow(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "Learn parameters from which MIDI device?"), 0,
            wxALL, 10);
  list_ = sourceList(this, names, scaledSize(200, 100));
  grid->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);
  ccTypes_ = makeCCTypeChoice(this, wxID_ANY);
  grid->Add(ccTypeRow(this, ccTypes_), 0, wxALIGN_CENTER_HORIZONTAL);
  grid->Add(learnOkCancelRow(this), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
  // Selecting row 0 from code sends no list event, so the type of the first source must be shown
  // explicitly, after both controls exist.
  showStoredType();
  fitChoiceDialog(this, grid);
  list_->SetFocus();
}

// Reloads the type for the row now selected. A type picked for the previous row but not confirmed
// is dropped: it is stored only on OK.
void SingleCCSourceChoiceDialog::showStoredType() {
  const int row = list_->GetSelection();
  if (row == wxNOT_FOUND) return;
  ccTypes_->SetSelection(storedDefaultCCType(list_->GetString(row).utf8_string()));
}

void SingleCCSourceChoiceDialog::OnListSelect(wxCommandEvent& event) {
  (void)event;
  showStoredType();
}

void SingleCCSourceChoiceDialog::OnDoubleClick(wxCommandEvent& event) { OnOK(event); }

// With an empty list this still ends with wxID_OK but leaves source_ at -1 and stores nothing, so
// callers need to check getSource as well as the modal result.
void SingleCCSourceChoiceDialog::OnOK(wxCommandEvent& event) {
  (void)event;
  source_ = list_->GetSelection();
  ccType_ = choiceType(ccTypes_);
  if (source_ != wxNOT_FOUND) {
    storeDefaultCCType(list_->GetString(source_).utf8_string(), ccType_);
  }
  EndModal(wxID_OK);
}

SingleChoiceDialog::SingleChoiceDialog(wxWindow* parent, const std::string& title,
                                       const std::string& prompt,
                                       const std::vector<std::string>& items)
    : ModalDialog(parent, wxID_ANY, title) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(new wxStaticText(this, wxID_ANY, learnText(prompt)), 0, wxALL, 10);
  list_ = sourceList(this, items, scaledSize(200, 300));
  box->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 15);
  box->Add(learnOkCancelRow(this), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
  fitChoiceDialog(this, box);
  list_->SetFocus();
}

void SingleChoiceDialog::OnOK(wxCommandEvent& event) {
  (void)event;
  // Copied only on OK; after Cancel selection_ keeps its initial -1.
  selection_ = list_->GetSelection();
  EndModal(wxID_OK);
}

// The double-click has selected the clicked row before the event arrives.
void SingleChoiceDialog::OnDoubleClick(wxCommandEvent& event) { OnOK(event); }

SingleCCChoiceDialog::SingleCCChoiceDialog(wxWindow* parent, const std::vector<std::string>& names)
    : SingleChoiceDialog(parent, "Select MIDI device", "Learn parameters from which MIDI device?",
                         names) {}

CCTypeChoiceDialog::CCTypeChoiceDialog(wxWindow* parent, const std::string& sourceName)
    : ModalDialog(parent, wxID_ANY, "Select CCType"), sourceName_(sourceName) {
  auto* box = new wxBoxSizer(wxVERTICAL);
  ccTypes_ = makeCCTypeChoice(this, wxID_ANY);
  ccTypes_->SetSelection(storedDefaultCCType(sourceName_));
  box->Add(ccTypeRow(this, ccTypes_), 0, wxALL, 5);
  box->Add(learnOkCancelRow(this), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 10);
  fitChoiceDialog(this, box);
}

// The type is stored under the name given at construction, so it becomes the preselection the next
// time that source is used.
void CCTypeChoiceDialog::OnOK(wxCommandEvent& event) {
  (void)event;
  ccType_ = choiceType(ccTypes_);
  storeDefaultCCType(sourceName_, ccType_);
  EndModal(wxID_OK);
}

// ---- event tables ---------------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(LearnDialog, ModalDialog)
  EVT_BUTTON(wxID_CANCEL, LearnDialog::OnCancel)
  EVT_IDLE(LearnDialog::OnIdle)
  EVT_CLOSE(LearnDialog::OnClose)
  EVT_CHOICE(kLearnCCTypeChoiceId, LearnDialog::OnCCType)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(SingleCCSourceChoiceDialog, ModalDialog)
  EVT_BUTTON(wxID_OK, SingleCCSourceChoiceDialog::OnOK)
  EVT_LISTBOX_DCLICK(kSourceListId, SingleCCSourceChoiceDialog::OnDoubleClick)
  EVT_LISTBOX(kSourceListId, SingleCCSourceChoiceDialog::OnListSelect)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(SingleChoiceDialog, ModalDialog)
  EVT_BUTTON(wxID_OK, SingleChoiceDialog::OnOK)
  EVT_LISTBOX_DCLICK(kSourceListId, SingleChoiceDialog::OnDoubleClick)
wxEND_EVENT_TABLE()

// Skips SingleChoiceDialog's table: its own entries cover the same events.
wxBEGIN_EVENT_TABLE(SingleCCChoiceDialog, ModalDialog)
  EVT_BUTTON(wxID_OK, SingleCCChoiceDialog::OnOK)
  EVT_LISTBOX_DCLICK(kSourceListId, SingleCCChoiceDialog::OnDoubleClick)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(CCTypeChoiceDialog, ModalDialog)
  EVT_BUTTON(wxID_OK, CCTypeChoiceDialog::OnOK)
wxEND_EVENT_TABLE()
// clang-format on

// ---- openers ----------------------------------------------------------------------------------

void runLearnDialog(wxWindow* parent, Parameter* parameter, MIDIParamsSource* source) {
  // The dialog names the parameter and polls the source, so without either there is nothing to
  // run. The stack object blocks here until the run ends.
  if (parameter == nullptr || source == nullptr) return;
  LearnDialog dialog(parent, parameter, source);
  dialog.ShowModal();
}

// Gives -1 both for Cancel and for OK on an empty list; OK on the third name gives 2.
int chooseMIDIDeviceRow(wxWindow* parent, const std::vector<std::string>& names) {
  SingleCCChoiceDialog dialog(parent, names);
  if (dialog.ShowModal() != wxID_OK) return -1;
  return dialog.getSelection();
}

}  // namespace korvane
