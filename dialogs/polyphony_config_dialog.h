#pragma once
// "Polyphonic Adapter": the voices, note protection, stealing priority and retrigger of a group
// made polyphonic, or of a polyphonic group, and its "UnPolyphonize" button. Only collects the
// choices: the opener reads them after the run ended with 5100, or acts on 1000. GUI thread;
// one modal run on the opener's stack.

#include <cstdint>

#include "dialogs/toolkit_modal_dialog.h"
#include "toolkit/control.h"

namespace korvane {

class Zimble;

class PolyphonyConfigDialog : public ToolkitModalDialog, public VSTGUI::CControlListener {
 public:
  static constexpr int32_t kVoicesTag = 400;
  static constexpr int32_t kNoteProtectionTag = 401;
  static constexpr int32_t kStealingPriorityTag = 402;
  static constexpr int32_t kRetriggerTag = 403;
  static constexpr int32_t kUnpolyphonizeTag = 404;
  static constexpr int32_t kOkTag = 405;
  static constexpr int32_t kCancelTag = 406;

  // Module: a group, or a polyphonic group whose settings the dialog starts from.
  PolyphonyConfigDialog(wxWindow* parent, Zimble* module);

  void valueChanged(VSTGUI::CControl* control) override;

  int getVoices() const { return voices_; }
  int getNoteProtection() const { return noteProtection_; }
  int getStealingPriority() const { return stealingPriority_; }
  int getRetrigger() const { return retrigger_; }
  VSTGUI::CControl* retriggerButton() const { return retriggerButton_; }

  // Event table handlers: 5100 confirms, resizing zooms the content to fit, activation gives
  // the keyboard focus to the frame.
  void OnOK(wxCommandEvent& event) { confirmCommand(event); }
  void OnSize(wxSizeEvent& event) { zoomToFit(event); }
  void OnActivate(wxActivateEvent& event) { focusFrameOnActivate(event); }

 private:
  Zimble* module_;
  int voices_ = 12;
  int noteProtection_ = 0;
  int stealingPriority_ = 0;
  int retrigger_ = 0;
  VSTGUI::CControl* retriggerButton_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
