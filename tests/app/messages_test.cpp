/*
 * Drives the message box, the wait dialog and the progress dialog as real wx windows, with no user
 * at the screen. A modal call blocks the test, so the checks and button presses that must happen
 * meanwhile sit in a hook set beforehand, and the result is read once the call returns. Time is
 * simulated: the milliseconds handed to onGuiIdle stand for the wait. Frames are made with new and
 * ended by Destroy(), whose deletion wx defers, hence the short pump after it.
 */
#include "app/messages.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>

#include <atomic>

#include "tests/app/main_test_env.h"

using namespace korvane;
using zimble::MessageDialog;

namespace {

// Sends the button event straight to the button's handler, so its effects are in place when this
// returns and no pointer or event loop is involved. A missing button ends only this helper; the
// calling test runs on with a recorded failure.
void press(wxWindow* dialog, wxWindowID id) {
  wxWindow* button = dialog->FindWindow(id);
  ASSERT_NE(button, nullptr);
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(click);
}

// The count is never reset, so later expectations in a test are running totals.
struct CountingListener : WaitCancelListener {
  int calls = 0;
  void waitCancelled() override { ++calls; }
};

}  // namespace

TEST(MessageBox, ClosesItselfAfterItsDelayAndOnlyItself) {
  APP_NEED_X(session);
  // Another window with the box's title, as another instance's box would have.
  auto* other = new wxFrame(nullptr, wxID_ANY, "Zimble");
  other->Show();
  MessageDialog box(nullptr, "Zimble", "Disk full", MessageDialog::kError, MessageDialog::kOk);
  box.setAutoClose(true, 5000);
  bool openAfterFourSeconds = false;
  box.setShownHook([&](MessageDialog& b) {
    // Four ticks make 4000 ms, short of the 5000 ms delay, so the box must still be modal; the
    // fifth reaches 5000 and closes it. Nothing is pressed, so show() returns through the delay
    // alone.
    for (int i = 0; i < 4; ++i) b.onGuiIdle(1000.0);
    openAfterFourSeconds = b.dialog() != nullptr && b.dialog()->IsModal();
    b.onGuiIdle(1000.0);
  });
  EXPECT_EQ(box.show(), MessageDialog::kAnswerOk);
  EXPECT_TRUE(openAfterFourSeconds);
  EXPECT_GE(box.elapsedMs(), 5000.0);
  EXPECT_TRUE(other->IsShown());
  EXPECT_FALSE(other->IsBeingDeleted());
  other->Destroy();
  session->pump(20);
}

TEST(MessageBox, AnswersAndCloseOfEachButtonSet) {
  APP_NEED_X(session);
  {
    MessageDialog box(nullptr, "Zimble", "Save?", MessageDialog::kWarning, MessageDialog::kYesNo);
    box.setAutoClose(true, 100);
    box.setShownHook([&](MessageDialog& b) {
      b.onGuiIdle(500.0);  // a Yes/No box has no close answer: it waits for the user
      ASSERT_TRUE(b.dialog()->IsModal());
      press(b.dialog(), wxID_NO);
    });
    EXPECT_EQ(box.show(), MessageDialog::kAnswerNo);
  }
  {
    MessageDialog box(nullptr, "Zimble", "Go on?", MessageDialog::kInformation,
                      MessageDialog::kOkCancel);
    box.setAutoClose(true, 100);
    // 200 ms is past the 100 ms delay. With a Cancel button present the timed close answers
    // Cancel, where the OK-only box answers OK.
    box.setShownHook([](MessageDialog& b) { b.onGuiIdle(200.0); });
    EXPECT_EQ(box.show(), MessageDialog::kAnswerCancel);
  }
  {
    MessageDialog box(nullptr, "Zimble", "Sure?", 7, 3);
    box.setShownHook([](MessageDialog& b) { press(b.dialog(), wxID_YES); });
    EXPECT_EQ(box.show(), MessageDialog::kAnswerYes);
  }
  {
    // Without auto-close the ticks change nothing.
    MessageDialog box(nullptr, "Zimble", "Note", MessageDialog::kInformation, 42);
    box.setShownHook([](MessageDialog& b) {
      b.onGuiIdle(60000.0);
      ASSERT_TRUE(b.dialog()->IsModal());
      press(b.dialog(), wxID_OK);
    });
    EXPECT_EQ(box.show(), MessageDialog::kAnswerOk);
  }
}

TEST(MessageBox, OwnedBoxHasItsOwnerAsParent) {
  APP_NEED_X(session);
  auto* owner = new wxFrame(nullptr, wxID_ANY, "Owner");
  owner->Show();
  MessageDialog box(owner, "Zimble", "text", MessageDialog::kInformation, MessageDialog::kOk);
  // Starts as a marker that is neither null nor a real window, so a hook that never ran differs
  // from a box without a parent. It is only compared, never dereferenced.
  wxWindow* parent = reinterpret_cast<wxWindow*>(1);
  box.setShownHook([&](MessageDialog& b) {
    parent = b.dialog()->GetParent();
    press(b.dialog(), wxID_OK);
  });
  box.show();
  EXPECT_EQ(parent, owner);
  owner->Destroy();
  session->pump(20);
}

TEST(WaitDialog, FlagAlreadySetEndsAtTheFirstIdle) {
  APP_NEED_X(session);
  testenv::CapturedLog log;
  // Set before the dialog is shown: no button is pressed here, so the flag alone must end
  // ShowModal().
  std::atomic<bool> done{true};
  CountingListener listener;
  WaitDialog dialog(nullptr, "Waiting", "Waiting for the host", &listener, &done);
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  EXPECT_TRUE(dialog.handled());
  EXPECT_EQ(listener.calls, 1);
  const std::string text = log.text();
  const size_t doneAt = text.find("WaitDialog::onIdle wait done");
  ASSERT_NE(doneAt, std::string::npos);
  // Searching from doneAt proves the order: the cancel step is logged after the wait was found
  // done, which fits the wxID_CANCEL result and the single listener call.
  EXPECT_NE(text.find("WaitDialog::onCancel", doneAt), std::string::npos);
  EXPECT_NE(text.find("WaitDialog::"), std::string::npos);
}

TEST(WaitDialog, CloseBoxTellsTheListenerAndStays) {
  APP_NEED_X(session);
  std::atomic<bool> done{false};
  CountingListener listener;
  auto* dialog = new WaitDialog(nullptr, "Waiting", "text", &listener, &done);
  dialog->Show();
  // Close(false) lets the dialog refuse to close. It does, yet the listener hears of it, so the
  // button press below brings the count to 2.
  dialog->Close(false);
  EXPECT_EQ(listener.calls, 1);
  EXPECT_TRUE(dialog->IsShown());
  // The Cancel button ends it.
  press(dialog, wxID_CANCEL);
  EXPECT_EQ(listener.calls, 2);
  EXPECT_FALSE(dialog->IsShown());
  EXPECT_EQ(dialog->GetReturnCode(), wxID_CANCEL);
  dialog->Destroy();
  session->pump(20);
}

TEST(ProgressDialog, LargeMaximumIsScaledAndFinishesOnce) {
  APP_NEED_X(session);
  wxwxProgressDialog dialog("Scanning", "Reading plug-ins", 100000, nullptr,
                            wxPD_CAN_ABORT | wxPD_AUTO_HIDE);
  // The range is halved: 100000 / 2 = 50000. In whole numbers 99999 / 2 is 49999, one step short,
  // so only Update(100000) finishes.
  EXPECT_EQ(dialog.factor(), 2);
  EXPECT_EQ(dialog.maximum(), 50000);
  ASSERT_NE(dialog.gauge(), nullptr);
  EXPECT_EQ(dialog.gauge()->GetRange(), 50000);
  EXPECT_TRUE(dialog.IsShown());
  EXPECT_TRUE(dialog.Update(99999));
  EXPECT_EQ(dialog.state(), wxwxProgressDialog::kContinue);
  EXPECT_TRUE(dialog.Update(100000));
  EXPECT_EQ(dialog.state(), wxwxProgressDialog::kFinished);
  EXPECT_FALSE(dialog.IsShown());
  EXPECT_TRUE(dialog.Update(100000));
}

TEST(ProgressDialog, WithoutAutoHideWaitsForClose) {
  APP_NEED_X(session);
  auto* parent = new wxFrame(nullptr, wxID_ANY, "Main");
  parent->Show();
  {
    // The inner scope matters: the parent is disabled while the dialog lives and is checked as
    // enabled again once it has been destroyed.
    wxwxProgressDialog dialog("Voices", "Copying", 10, parent, wxPD_CAN_ABORT);
    EXPECT_FALSE(parent->IsEnabled());
    std::string label, message;
    int modalPhases = 0;
    dialog.setModalHook([&](wxwxProgressDialog& d) {
      ++modalPhases;
      label = d.abortButton()->GetLabel().utf8_string();
      message = d.messageText()->GetLabel().utf8_string();
      press(&d, wxID_CANCEL);
    });
    // Without wxPD_AUTO_HIDE, reaching the maximum enters a modal phase inside Update(). The
    // button with the cancel id then reads "Close", and pressing it does not count as an abort, so
    // Update() still returns true. A repeated final value does not enter the phase again.
    EXPECT_TRUE(dialog.Update(10));
    EXPECT_EQ(modalPhases, 1);
    EXPECT_EQ(label, "Close");
    EXPECT_EQ(message, "Done.");
    EXPECT_TRUE(dialog.Update(10));
    EXPECT_EQ(modalPhases, 1);
  }
  EXPECT_TRUE(parent->IsEnabled());
  parent->Destroy();
  session->pump(20);
}

TEST(ProgressDialog, CancelSkipAndTheCloseBox) {
  APP_NEED_X(session);
  {
    wxwxProgressDialog dialog("Load", "Loading", 100, nullptr, wxPD_CAN_ABORT | wxPD_CAN_SKIP);
    ASSERT_NE(dialog.skipButton(), nullptr);
    press(&dialog, wxwxProgressDialog::kSkipId);
    bool skip = false;
    // The skip press is held until the next Update(), which reports it through the pointer and
    // leaves the button usable again.
    EXPECT_TRUE(dialog.Update(10, "", &skip));
    EXPECT_TRUE(skip);
    EXPECT_TRUE(dialog.skipButton()->IsEnabled());
    press(&dialog, wxID_CANCEL);
    EXPECT_FALSE(dialog.Update(20));
    EXPECT_FALSE(dialog.abortButton()->IsEnabled());
  }
  {
    wxwxProgressDialog dialog("Load", "Loading", 0, nullptr, 0);
    EXPECT_EQ(dialog.gauge(), nullptr);
    EXPECT_EQ(dialog.abortButton(), nullptr);
    EXPECT_EQ(dialog.state(), wxwxProgressDialog::kUncancelable);
    // With no abort style the close request is refused and the state stays as it was.
    EXPECT_FALSE(dialog.Close(false));
    EXPECT_TRUE(dialog.IsShown());
    EXPECT_EQ(dialog.state(), wxwxProgressDialog::kUncancelable);
  }
  {
    wxwxProgressDialog dialog("Load", "Loading", 5, nullptr, wxPD_CAN_ABORT);
    dialog.Close(false);
    EXPECT_EQ(dialog.state(), wxwxProgressDialog::kCanceled);
    // A cancelled dialog returns false but still shows the new message.
    EXPECT_FALSE(dialog.Update(1, "next"));
    EXPECT_EQ(dialog.messageText()->GetLabel(), "next");
  }
}

TEST(ClassRecords, ShellDialogsAreKnownByName) {
  for (const char* name : {"wxwxProgressDialog", "WaitDialog"}) {
    const wxClassInfo* info = wxClassInfo::FindClass(name);
    ASSERT_NE(info, nullptr) << name;
    // Not dynamic means wx cannot create the class from its name, only look it up.
    EXPECT_FALSE(info->IsDynamic()) << name;
  }
  EXPECT_TRUE(
      wxClassInfo::FindClass("WaitDialog")->IsKindOf(wxClassInfo::FindClass("ModalDialog")));
}
