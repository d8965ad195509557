#include "app/messages.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/sizer.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <algorithm>

#include "app/zimble_app.h"
#include "runtime/log.h"
#include "widgets/static_text.h"

namespace korvane {

namespace {

wxString toWx(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

constexpr long kSmallDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// The box's icon, drawn here: the desktop's icon theme may be missing or unreadable, and a
// message must show whatever state the system is in.
class MessageIcon : public wxWindow {
 public:
  MessageIcon(wxWindow* parent, int32_t kind)
      : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(36, 36)), kind_(kind) {
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
  }

 private:
  void paint() {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    const int d = std::min(size.x, size.y) - 2;
    const wxColour fill = kind_ == zimble::MessageDialog::kInformation ? wxColour(52, 101, 164)
                          : kind_ == zimble::MessageDialog::kError     ? wxColour(204, 0, 0)
                                                                       : wxColour(237, 164, 0);
    dc.SetPen(wxPen(fill));
    dc.SetBrush(wxBrush(fill));
    dc.DrawEllipse(1, 1, d, d);
    const wxString glyph = kind_ == zimble::MessageDialog::kInformation ? "i"
                           : kind_ == zimble::MessageDialog::kError     ? "x"
                                                                        : "!";
    wxFont font = GetFont();
    font.SetPointSize(16);
    font.SetWeight(wxFONTWEIGHT_BOLD);
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    const wxSize text = dc.GetTextExtent(glyph);
    dc.DrawText(glyph, 1 + (d - text.x) / 2, 1 + (d - text.y) / 2);
  }
  int32_t kind_;
};

// The box behind MessageDialog: icon, text and a row of buttons; every button ends the modal
// loop with its own id.
class MessageBoxWindow : public ModalDialog {
 public:
  MessageBoxWindow(wxWindow* owner, const std::string& caption, const std::string& message,
                   int32_t iconKind, int32_t buttons)
      : ModalDialog(owner, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, kSmallDialogStyle) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    body->Add(new MessageIcon(this, iconKind), 0, wxALL, 10);
    body->Add(CreateTextSizer(toWx(message)), 1, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    top->Add(body, 1, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto add = [&](wxWindowID id, const char* label) {
      auto* button = new wxButton(this, id, label, wxDefaultPosition, wxDefaultSize, 0,
                                  wxDefaultValidator, "button");
      button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { EndModal(id); });
      row->Add(button, 0, wxLEFT | wxRIGHT, 6);
      if (row->GetItemCount() == 1) button->SetDefault();
    };
    switch (buttons) {
      case zimble::MessageDialog::kOkCancel:
        add(wxID_OK, "OK");
        add(wxID_CANCEL, "Cancel");
        break;
      case zimble::MessageDialog::kYesNo:
        add(wxID_YES, "&Yes");
        add(wxID_NO, "&No");
        break;
      case zimble::MessageDialog::kYesNoCancel:
        add(wxID_YES, "&Yes");
        add(wxID_NO, "&No");
        add(wxID_CANCEL, "Cancel");
        break;
      default:
        add(wxID_OK, "OK");
        break;
    }
    top->Add(row, 0, wxALIGN_RIGHT | wxALL, 10);
    SetSizerAndFit(top);
    Centre(wxBOTH);
    // Without a Cancel button the close box and Escape answer as the box's only way out.
    SetEscapeId(buttons == zimble::MessageDialog::kOk ? wxID_OK
                : FindWindow(wxID_CANCEL) != nullptr  ? wxID_CANCEL
                                                      : wxID_NONE);
  }
};

}  // namespace

namespace zimble {

MessageDialog::MessageDialog(wxWindow* owner, const std::string& caption,
                             const std::string& message, int32_t iconKind, int32_t buttons)
    : owner_(owner), caption_(caption), message_(message), iconKind_(iconKind), buttons_(buttons) {}

MessageDialog::~MessageDialog() = default;

void MessageDialog::setAutoClose(bool on, uint32_t delayMs) {
  autoClose_ = on;
  autoCloseMs_ = delayMs;
}

int MessageDialog::show() {
  const int32_t buttons = buttons_ >= kOk && buttons_ <= kYesNoCancel ? buttons_ : kOk;
  MessageBoxWindow box(owner_, caption_, message_, iconKind_, buttons);
  dialog_ = &box;
  closing_ = false;
  announced_ = false;
  if (shownHook_) box.CallAfter([this] { announceShown(); });
  const int result = box.ShowModal();
  dialog_ = nullptr;
  switch (result) {
    case wxID_CANCEL:
      return kAnswerCancel;
    case wxID_YES:
      return kAnswerYes;
    case wxID_NO:
      return kAnswerNo;
    default:
      return kAnswerOk;
  }
}

void MessageDialog::announceShown() {
  if (dialog_ == nullptr || !shownHook_ || announced_) return;
  announced_ = true;
  shownHook_(*this);
}

void MessageDialog::onGuiIdle(double elapsedMs) {
  elapsedMs_ += elapsedMs;
  if (!autoClose_ || elapsedMs_ < double(autoCloseMs_)) return;
  // Only this box is ended, never another window that shares its title. It closes the way its
  // close box would: OK for an OK box, Cancel where there is one; a Yes/No box has no such
  // answer and stays for the user.
  if (dialog_ == nullptr || !dialog_->IsModal() || closing_) return;
  const int escape = dialog_->GetEscapeId();
  if (escape == wxID_NONE) return;
  // A tick may come before the box's pending calls: the box was up all the same.
  announceShown();
  if (dialog_ == nullptr || !dialog_->IsModal()) return;
  closing_ = true;
  dialog_->EndModal(escape);
}

}  // namespace zimble

// ---- wait dialog -------------------------------------------------------------------------

wxIMPLEMENT_CLASS(WaitDialog, ModalDialog);

WaitDialog::WaitDialog(wxWindow* parent, const std::string& title, const std::string& message,
                       WaitCancelListener* cancelListener, const std::atomic<bool>* doneFlag)
    : ModalDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, kSmallDialogStyle),
      doneFlag_(doneFlag),
      cancelListener_(cancelListener),
      wakeTimer_(this) {
  logInfo("WaitDialog::");
  auto* grid = new wxFlexGridSizer(1, 5, 5);
  grid->AddGrowableRow(0);
  grid->AddGrowableCol(0);
  grid->Add(new StaticText(this, wxID_ANY, toWx(message)), 1, wxALL, 5);
  grid->Add(new wxButton(this, wxID_CANCEL, "Cancel", wxDefaultPosition, wxDefaultSize, 0,
                         wxDefaultValidator, "button"),
            1, wxALL | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL, 5);
  SetSizer(grid);
  grid->SetSizeHints(this);
  // The idle handler watches the done flag.
  SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
  Bind(
      wxEVT_TIMER, [](wxTimerEvent&) { wxWakeUpIdle(); }, wakeTimer_.GetId());
  wakeTimer_.Start(50);
}

void WaitDialog::finish() {
  if (cancelListener_ != nullptr) cancelListener_->waitCancelled();
  wakeTimer_.Stop();
  SetReturnCode(wxID_CANCEL);
  if (IsModal()) {
    EndModal(wxID_CANCEL);
  } else {
    Hide();
  }
}

void WaitDialog::onCancel(wxCommandEvent& event) {
  (void)event;
  logInfo("WaitDialog::onCancel");
  finish();
}

void WaitDialog::onClose(wxCloseEvent& event) {
  (void)event;
  logInfo("WaitDialog::onClose ");
  if (cancelListener_ != nullptr) cancelListener_->waitCancelled();
}

void WaitDialog::onIdle(wxIdleEvent& event) {
  if (!handled_ && doneFlag_ != nullptr && doneFlag_->load(std::memory_order_acquire)) {
    handled_ = true;
    logInfo("WaitDialog::onIdle wait done");
    wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
    onCancel(cancel);
  }
  event.Skip();
}

// ---- progress dialog ---------------------------------------------------------------------

wxIMPLEMENT_CLASS(wxwxProgressDialog, wxDialog);

namespace {
bool usableParent(wxWindow* window) {
  return window != nullptr && window->IsShownOnScreen() &&
         !window->HasExtraStyle(wxWS_EX_TRANSIENT) && !window->IsBeingDeleted();
}

wxWindow* chooseParent(wxWindow* parent) {
  wxWindow* top = parent != nullptr ? wxGetTopLevelParent(parent) : nullptr;
  if (usableParent(top)) return top;
  wxWindow* appTop = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
  if (usableParent(appTop)) return appTop;
  return nullptr;
}

}  // namespace

void drawPendingWindows() {
  // Only display events are taken, so no input reaches a window meanwhile. Without a running
  // event loop (start-up) a loop of its own takes them.
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
    loop->YieldFor(wxEVT_CATEGORY_UI);
    return;
  }
  wxEventLoop own;
  own.YieldFor(wxEVT_CATEGORY_UI);
}

bool waitWithProgress(const std::string& title, const std::string& message,
                      const std::function<double()>& progress, const std::function<bool()>& done,
                      bool shown) {
  if (done()) return true;
  ProgressListenerDialog* dialog =
      shown ? new ProgressListenerDialog(title, message, 1000, nullptr, 0) : nullptr;
  bool cancelled = false;
  {
    wxWindowDisabler others(static_cast<wxWindow*>(dialog));
    wxEventLoop loop;
    // The work ends on another thread, which sends no event: the gauge and the end are looked
    // at on a timer of the loop.
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      if (dialog != nullptr && !dialog->update(unsigned(std::clamp(progress(), 0.0, 1.0) * 999.0)))
        cancelled = true;
      if ((cancelled || done()) && loop.IsRunning()) loop.Exit();
    });
    look.Start(30);
    loop.Run();
    look.Stop();
  }
  if (dialog != nullptr) dialog->Destroy();
  return !cancelled;
}

wxwxProgressDialog::wxwxProgressDialog(const std::string& title, const std::string& message,
                                       int maximum, wxWindow* parent, int style)
    : wxDialog(chooseParent(parent), wxID_ANY, toWx(title), wxDefaultPosition, wxDefaultSize,
               kSmallDialogStyle, "dialog") {
  SetExtraStyle(GetExtraStyle() | wxWS_EX_TRANSIENT);
  style_ = style;
  SetWindowStyle(GetWindowStyle() | style);
  canAbort_ = (style & wxPD_CAN_ABORT) != 0;
  canSkip_ = (style & wxPD_CAN_SKIP) != 0;
  if (!canAbort_) EnableCloseButton(false);
  state_ = canAbort_ ? kContinue : kUncancelable;
  factor_ = maximum / 65536 + 1;
  maximum_ = maximum / factor_;
  parentTop_ = parent != nullptr ? wxGetTopLevelParent(parent) : nullptr;

  const double s = currentUIScale();
  auto* top = new wxBoxSizer(wxVERTICAL);
  messageText_ = new wxStaticText(this, wxID_ANY, toWx(message), wxDefaultPosition, wxDefaultSize,
                                  0, "staticText");
  const wxSize natural = messageText_->GetBestSize();
  messageText_->SetSize(int(natural.x * s), int(natural.y * s));
  messageText_->SetMinSize(wxSize(int(natural.x * s), int(natural.y * s)));
  top->Add(messageText_, 0, wxLEFT | wxTOP, 16);
  if (maximum_ > 0) {
    int width = int(300 * s);
    const wxRect work = wxDisplay(0u).GetClientArea();
    width = std::max(width, int(work.width * s / 3));
    long gaugeStyle = wxGA_HORIZONTAL;
    if (style & wxPD_SMOOTH) gaugeStyle |= wxGA_SMOOTH;
    gauge_ = new wxGauge(this, wxID_ANY, maximum_, wxDefaultPosition, wxSize(width, -1), gaugeStyle,
                         wxDefaultValidator, "gauge");
    top->Add(gauge_, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 16);
    gauge_->SetValue(0);
  }
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  if (canSkip_) {
    buttonSkip_ = new wxButton(this, kSkipId, "&Skip");
    row->Add(buttonSkip_, 0, wxALL, 8);
  }
  if (canAbort_) {
    buttonAbort_ = new wxButton(this, wxID_CANCEL, "Cancel");
    row->Add(buttonAbort_, 0, wxALL, 8);
  }
  top->Add(row, 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(top);
  Centre(wxBOTH);
  if (!(style & wxPD_APP_MODAL) && parentTop_ != nullptr) parentTop_->Disable();
  Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
    painted_ = true;
    event.Skip();
  });
  wxDialog::Show(true);
  Enable();
  // The text and the bar are there from the first frame: the window is painted before the
  // caller's work holds the GUI thread (at most a second is waited for the display).
  const wxLongLong until = wxGetLocalTimeMillis() + 1000;
  while (!painted_ && wxGetLocalTimeMillis() < until) {
    wxDialog::Update();
    drawPendingWindows();
    if (!painted_) wxMilliSleep(5);
  }
}

void wxwxProgressDialog::drawNow() {
  wxDialog::Update();
  // Before the main event loop runs nothing else would paint the new text and bar; a running
  // loop leaves that to the caller's own idle handling (the scans' keep-alive).
  if (wxEventLoopBase::GetActive() == nullptr) drawPendingWindows();
}

wxwxProgressDialog::~wxwxProgressDialog() { reenableParent(); }

void wxwxProgressDialog::reenableParent() {
  if (!(style_ & wxPD_APP_MODAL) && parentTop_ != nullptr) parentTop_->Enable();
}

bool wxwxProgressDialog::Show(bool show) {
  if (!show) reenableParent();
  return wxDialog::Show(show);
}

bool wxwxProgressDialog::Update(int value, const std::string& newMessage, bool* skip) {
  value /= factor_;
  if (gauge_ != nullptr) gauge_->SetValue(std::min(value, maximum_));
  if (!newMessage.empty() && toWx(newMessage) != messageText_->GetLabel()) {
    messageText_->SetLabel(toWx(newMessage));
  }
  if (value != maximum_) {
    drawNow();
    if (skipRequested_ && skip != nullptr && !*skip) {
      *skip = true;
      skipRequested_ = false;
      if (buttonSkip_ != nullptr) buttonSkip_->Enable();
    }
    return state_ != kCanceled;
  }
  if (state_ == kFinished) return true;
  state_ = kFinished;
  if (style_ & wxPD_AUTO_HIDE) {
    reenableParent();
    wxDialog::Show(false);
  } else {
    if (buttonAbort_ != nullptr) {
      buttonAbort_->Enable();
      buttonAbort_->SetLabel("Close");
    }
    if (buttonSkip_ != nullptr) buttonSkip_->Disable();
    EnableCloseButton(true);
    if (newMessage.empty()) messageText_->SetLabel("Done.");
    // The modal phase: the dialog alone takes input until the user closes it.
    wxEventLoop loop;
    modalLoop_ = &loop;
    {
      wxWindowDisabler disabler(this);
      if (modalHook_)
        CallAfter([this] {
          if (modalHook_) modalHook_(*this);
        });
      loop.Run();
    }
    modalLoop_ = nullptr;
  }
  wxDialog::Update();
  return state_ != kCanceled;
}

void wxwxProgressDialog::endModalPhase() {
  if (modalLoop_ != nullptr && modalLoop_->IsRunning()) modalLoop_->Exit(wxID_CANCEL);
}

void wxwxProgressDialog::OnCancel(wxCommandEvent& event) {
  if (state_ == kFinished) {
    endModalPhase();
    event.Skip();
    return;
  }
  state_ = kCanceled;
  if (buttonAbort_ != nullptr) buttonAbort_->Disable();
  if (buttonSkip_ != nullptr) buttonSkip_->Disable();
}

void wxwxProgressDialog::OnSkip(wxCommandEvent& event) {
  (void)event;
  if (buttonSkip_ != nullptr) buttonSkip_->Disable();
  skipRequested_ = true;
}

void wxwxProgressDialog::OnClose(wxCloseEvent& event) {
  if (state_ == kUncancelable) {
    if (event.CanVeto()) event.Veto();
    return;
  }
  if (state_ == kFinished) {
    endModalPhase();
    event.Skip();
    return;
  }
  state_ = kCanceled;
  if (buttonAbort_ != nullptr) buttonAbort_->Disable();
  if (buttonSkip_ != nullptr) buttonSkip_->Disable();
}

// ---- event tables ------------------------------------------------------------------------

// clang-format off
wxBEGIN_EVENT_TABLE(WaitDialog, ModalDialog)
  EVT_BUTTON(wxID_CANCEL, WaitDialog::onCancel)
  EVT_IDLE(WaitDialog::onIdle)
  EVT_CLOSE(WaitDialog::onClose)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(wxwxProgressDialog, wxDialog)
  EVT_BUTTON(wxID_CANCEL, wxwxProgressDialog::OnCancel)
  EVT_BUTTON(wxwxProgressDialog::kSkipId, wxwxProgressDialog::OnSkip)
  EVT_CLOSE(wxwxProgressDialog::OnClose)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
