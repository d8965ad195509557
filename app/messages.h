#pragma once
// The shell's small windows: the message box that can close itself, the wait dialog that ends
// when someone else's flag turns true, and the program's progress dialog. GUI thread; the wait
// dialog's flag may be set from any thread.

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>

class wxEventLoopBase;

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "model/gui_timer.h"
#include "widgets/modal_dialog.h"

namespace korvane {
namespace zimble {

// A modal message box (icon, text, buttons) that closes itself once autoCloseMs of GUI-idle
// time have passed. The automatic close ends only this box (EndModal on its own dialog), never
// another window of the same title.
class MessageDialog : public GuiIdleListener {
 public:
  enum Icon : int32_t { kInformation = 1, kError = 2, kWarning = 3 };
  enum Buttons : int32_t { kOk = 0, kOkCancel = 1, kYesNo = 2, kYesNoCancel = 3 };
  enum Answer : int { kAnswerOk = 0, kAnswerCancel = 1, kAnswerYes = 2, kAnswerNo = 3 };

  MessageDialog(wxWindow* owner, const std::string& caption, const std::string& message,
                int32_t iconKind, int32_t buttons);
  ~MessageDialog() override;

  void setAutoClose(bool on, uint32_t delayMs);
  // Shows the box modally: 0 OK (and any answer not listed), 1 Cancel, 2 Yes, 3 No.
  int show();
  void onGuiIdle(double elapsedMs) override;

  double elapsedMs() const { return elapsedMs_; }
  // The box while show runs, else null.
  wxDialog* dialog() const { return dialog_; }
  // Called once the box is up inside show (tests: look at it, press a button); a box that
  // closes itself calls it before it closes, should that come first.
  void setShownHook(std::function<void(MessageDialog&)> hook) { shownHook_ = std::move(hook); }

 private:
  void announceShown();

  wxWindow* owner_;
  std::string caption_;
  std::string message_;
  int32_t iconKind_;
  int32_t buttons_;
  bool autoClose_ = false;
  uint32_t autoCloseMs_ = 0;
  double elapsedMs_ = 0.0;
  wxDialog* dialog_ = nullptr;
  bool closing_ = false;
  bool announced_ = false;
  std::function<void(MessageDialog&)> shownHook_;
};

}  // namespace zimble

// Told when the user cancels or closes a wait dialog.
class WaitCancelListener {
 public:
  virtual ~WaitCancelListener() = default;
  virtual void waitCancelled() = 0;
};

// A modal text with a "Cancel" button that ends as soon as *doneFlag reads true (checked on each
// idle event). Ends with wxID_CANCEL in every case: the caller reads the flag afterwards.
class WaitDialog : public ModalDialog {
 public:
  WaitDialog(wxWindow* parent, const std::string& title, const std::string& message,
             WaitCancelListener* cancelListener, const std::atomic<bool>* doneFlag);

  void onCancel(wxCommandEvent& event);
  void onClose(wxCloseEvent& event);
  void onIdle(wxIdleEvent& event);
  bool handled() const { return handled_; }

 private:
  void finish();

  const std::atomic<bool>* doneFlag_;
  WaitCancelListener* cancelListener_;
  bool handled_ = false;
  // Wakes idle processing now and then: a flag set by another thread sends no event.
  wxTimer wakeTimer_;

  wxDECLARE_CLASS(WaitDialog);
  wxDECLARE_EVENT_TABLE();
};

// The program's progress dialog: a message, a gauge (maximum > 0) and optional "&Skip" and
// Cancel buttons; shown at once. Style bits are wx's wxPD_* values; the time labels are not
// shown.
// Runs the pending display events (paint, size, map) of the program's windows and nothing of
// the user's input; also before the main event loop runs (start-up's plug-in scans). GUI thread.
void drawPendingWindows();

class wxwxProgressDialog : public wxDialog {
 public:
  static constexpr int kSkipId = 32000;
  enum State : int32_t { kUncancelable = -1, kCanceled = 0, kContinue = 1, kFinished = 2 };

  wxwxProgressDialog(const std::string& title, const std::string& message, int maximum,
                     wxWindow* parent, int style);
  ~wxwxProgressDialog() override;

  // False once the user has cancelled.
  bool Update(int value, const std::string& newMessage = {}, bool* skip = nullptr);
  bool Show(bool show = true) override;

  void OnCancel(wxCommandEvent& event);
  void OnSkip(wxCommandEvent& event);
  void OnClose(wxCloseEvent& event);

  int32_t state() const { return state_; }
  int32_t maximum() const { return maximum_; }
  int32_t factor() const { return factor_; }
  wxGauge* gauge() const { return gauge_; }
  wxButton* abortButton() const { return buttonAbort_; }
  wxButton* skipButton() const { return buttonSkip_; }
  wxStaticText* messageText() const { return messageText_; }
  wxWindow* parentTop() const { return parentTop_; }
  // Runs when the finished dialog enters its modal phase (tests end it from here).
  void setModalHook(std::function<void(wxwxProgressDialog&)> hook) { modalHook_ = std::move(hook); }

 private:
  void reenableParent();
  void endModalPhase();
  // Paints what changed now (the whole window before the main event loop runs).
  void drawNow();

  wxEventLoopBase* modalLoop_ = nullptr;

  wxGauge* gauge_ = nullptr;
  wxStaticText* messageText_ = nullptr;
  wxWindow* parentTop_ = nullptr;
  wxButton* buttonAbort_ = nullptr;
  wxButton* buttonSkip_ = nullptr;
  int32_t state_ = kContinue;
  int32_t maximum_ = 0;
  int32_t factor_ = 1;
  bool skipRequested_ = false;
  bool canAbort_ = false;
  bool canSkip_ = false;
  int style_ = 0;
  bool painted_ = false;
  std::function<void(wxwxProgressDialog&)> modalHook_;

  wxDECLARE_CLASS(wxwxProgressDialog);
  wxDECLARE_EVENT_TABLE();
};

// Runs an event loop on the GUI thread until done() is true: the program's windows are drawn and
// take no input meanwhile, a progress dialog (title, message, a gauge at progress() from 0 to 1,
// Cancel) takes it, or none when shown is false. False when the user cancelled.
bool waitWithProgress(const std::string& title, const std::string& message,
                      const std::function<double()>& progress, const std::function<bool()>& done,
                      bool shown);

// The progress dialog of long loads and of the group cache update: a Cancel button always, and
// hidden once the value reaches the maximum. Shown at once; the owner deletes it.
class ProgressListenerDialog : public wxwxProgressDialog {
 public:
  ProgressListenerDialog(const std::string& title, const std::string& message, int maximum,
                         wxWindow* parent, int style)
      : wxwxProgressDialog(title, message, maximum, parent, style | wxPD_CAN_ABORT | wxPD_AUTO_HIDE) {}
  // The gauge at value with an empty message; false once the user has cancelled.
  bool update(unsigned value) { return Update(int(value), std::string()); }
};

}  // namespace korvane
