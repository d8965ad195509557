#pragma once
// MIDI learn of one parameter and the small dialogs that choose the MIDI source and the CC type
// before it starts.
//
// LearnDialog polls its MIDI source while shown: the first poll arms learning, a later one hands
// over the source parameter of the first control the source accepted; the dialog then links it
// to the parameter being learned through the parameter pool, ends its modal run and confirms the
// link (only a link that was made). The poll runs on idle events and from a 20 ms timer, because
// the GUI library sends idle events only after other events: a controller moved while the mouse
// rests would otherwise wait. Cancel, Escape and the close box disarm the source and end the run
// with wxID_CANCEL.
//
// The CC type a user chooses for a controller source is kept per source name
// ("MIDICCSources.<name>.DefaultCCType") and preselected by every one of these dialogs.
//
// GUI thread only; stack objects of their openers.

#include <wx/timer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "widgets/modal_dialog.h"

class wxChoice;
class wxListBox;

namespace korvane {

class MIDICCSource;
class MIDIParamsSource;
class Parameter;

// Window ids of the dialogs' controls.
inline constexpr int kLearnCCTypeChoiceId = 30000;
inline constexpr int kSourceListId = 6666;

// The stored default CC type of the source name (0 when absent or outside 0..4); storing one.
int32_t storedDefaultCCType(const std::string& sourceName);
void storeDefaultCCType(const std::string& sourceName, int32_t type);

class LearnDialog : public ModalDialog {
 public:
  static constexpr int kPollIntervalMs = 20;

  LearnDialog(wxWindow* parent, Parameter* parameter, MIDIParamsSource* source);
  ~LearnDialog() override;

  // One poll of the source (what idle events and the timer do); true when it took a parameter.
  bool poll();
  bool learned() const { return learned_; }
  wxChoice* ccTypeChoice() { return ccTypes_; }

  // Event table handlers.
  void OnCancel(wxCommandEvent& event);
  void OnIdle(wxIdleEvent& event);
  void OnClose(wxCloseEvent& event);
  void OnCCType(wxCommandEvent& event);

 private:
  void onTimer(wxTimerEvent& event);
  void cancelLearning();

  Parameter* parameter_;
  MIDIParamsSource* source_;
  MIDICCSource* ccSource_;
  bool learned_ = false;
  wxChoice* ccTypes_ = nullptr;
  wxTimer pollTimer_;

  wxDECLARE_EVENT_TABLE();
};

// "Select MIDI device": a source and its CC type (stored for that source on OK).
class SingleCCSourceChoiceDialog : public ModalDialog {
 public:
  SingleCCSourceChoiceDialog(wxWindow* parent, const std::vector<std::string>& names);
  int getSource() const { return source_; }
  int32_t getCCType() const { return ccType_; }
  wxListBox* list() { return list_; }
  wxChoice* ccTypeChoice() { return ccTypes_; }

  // Event table handlers; a double-click in the list acts as OK.
  void OnOK(wxCommandEvent& event);
  void OnDoubleClick(wxCommandEvent& event);
  void OnListSelect(wxCommandEvent& event);

 private:
  void showStoredType();

  int source_ = -1;
  int32_t ccType_ = 0;
  wxListBox* list_ = nullptr;
  wxChoice* ccTypes_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// One row of a list; "Select MIDI device" over source names, or any caller's title and prompt.
class SingleChoiceDialog : public ModalDialog {
 public:
  SingleChoiceDialog(wxWindow* parent, const std::string& title, const std::string& prompt,
                     const std::vector<std::string>& items);
  int getSelection() const { return selection_; }
  wxListBox* list() { return list_; }

  // Event table handlers: OK and a double-click in the list take the selected row.
  void OnOK(wxCommandEvent& event);
  void OnDoubleClick(wxCommandEvent& event);

 private:
  int selection_ = -1;
  wxListBox* list_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// The list of MIDI devices to learn from; its table has handlers of its own over the same rule.
class SingleCCChoiceDialog : public SingleChoiceDialog {
 public:
  SingleCCChoiceDialog(wxWindow* parent, const std::vector<std::string>& names);

  void OnOK(wxCommandEvent& event) { SingleChoiceDialog::OnOK(event); }
  void OnDoubleClick(wxCommandEvent& event) { SingleChoiceDialog::OnDoubleClick(event); }

 private:
  wxDECLARE_EVENT_TABLE();
};

// "Select CCType" of one named source (stored for it on OK).
class CCTypeChoiceDialog : public ModalDialog {
 public:
  CCTypeChoiceDialog(wxWindow* parent, const std::string& sourceName);
  int32_t getCCType() const { return ccType_; }
  wxChoice* ccTypeChoice() { return ccTypes_; }

  void OnOK(wxCommandEvent& event);

 private:
  int32_t ccType_ = 0;
  std::string sourceName_;
  wxChoice* ccTypes_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// What the board and the editor frames run: the learn dialog over parent, and the source
// choices (the chosen index, -1 unless confirmed with a row).
void runLearnDialog(wxWindow* parent, Parameter* parameter, MIDIParamsSource* source);
int chooseMIDIDeviceRow(wxWindow* parent, const std::vector<std::string>& names);

}  // namespace korvane
