// The program's editor dialogs answer the frame's MIDI learn questions with the real choice
// dialogs: the source (with its CC type under the advanced setting) and the CC type of the one
// source, each stored for the source chosen; cancelled choices give nothing.

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include <functional>

#include "dialogs/learn_dialogs.h"
#include "editors/editor_setup.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane {
namespace {

class LearnChoiceDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    // The cases store CC types by source name and expect 0 for names not stored yet, so they work
    // on temporary settings.
    testing::useTemporarySettings();
  }
  // Answers the next modal dialog of type D, once it runs, with `act`.
  template <typename D>
  static void answerNext(wxTimer& driver, std::function<void(D&)> act) {
    // A modal dialog blocks its caller but runs an event loop that still delivers timer events, so
    // the answer has to be armed before the call that opens the dialog. The handler outlives this
    // function, which is why it holds its own copy of act.
    driver.Bind(wxEVT_TIMER, [act](wxTimerEvent&) {
      for (wxWindow* top : wxTopLevelWindows) {
        auto* d = dynamic_cast<D*>(top);
        // A dialog is in the top-level list from its construction on; acting before it is modal
        // would press a button with no modal loop to end.
        if (d != nullptr && d->IsModal()) {
          act(*d);
          return;
        }
      }
    });
    // Repeats every 5 ms, since the first ticks may come before the dialog is up; those find
    // nothing and return.
    driver.Start(5);
  }
  static void choose(wxChoice* choice, int index) {
    choice->SetSelection(index);
    // SetSelection sends no event, so the one a user's pick would cause is made by hand; otherwise
    // the dialog's handlers would not hear of the change.
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
  }
  static void press(wxDialog& d, wxWindowID id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(d.FindWindow(id));
    // The button must exist in the dialog, as the result of FindWindow is used unchecked.
    d.FindWindow(id)->GetEventHandler()->ProcessEvent(event);
  }
  ProgramEditorDialogs dialogs;
};

TEST_F(LearnChoiceDialogsTest, AdvancedSourceChoiceGivesTheRowAndTheTypeStoredForIt) {
  EXPECT_TRUE(dialogs.offers(EditorDialogKind::LearnSourceChoice));
  wxTimer driver;
  answerNext<SingleCCSourceChoiceDialog>(driver, [](SingleCCSourceChoiceDialog& d) {
    // Row 1 is "Pads In", so type 2 must be stored under that name while "Keys In" stays at 0.
    d.list()->SetSelection(1);
    choose(d.ccTypeChoice(), 2);
    press(d, wxID_OK);
  });
  // Returns only after the timer's handler has pressed OK.
  const LearnSourceChoice choice = dialogs.chooseLearnSource(nullptr, {"Keys In", "Pads In"}, true);
  driver.Stop();
  EXPECT_TRUE(choice.confirmed);
  EXPECT_EQ(choice.index, 1);
  EXPECT_EQ(choice.ccType, 2);
  EXPECT_EQ(storedDefaultCCType("Pads In"), 2);
  EXPECT_EQ(storedDefaultCCType("Keys In"), 0);
}

TEST_F(LearnChoiceDialogsTest, PlainSourceChoiceAndCancelledChoices) {
  {
    wxTimer driver;
    answerNext<SingleCCChoiceDialog>(driver, [](SingleCCChoiceDialog& d) {
      d.list()->SetSelection(2);
      press(d, wxID_OK);
    });
    const LearnSourceChoice choice = dialogs.chooseLearnSource(nullptr, {"A", "B", "C"}, false);
    EXPECT_TRUE(choice.confirmed);
    EXPECT_EQ(choice.index, 2);
    EXPECT_EQ(choice.ccType, 0);
  }
  {
    // A fresh timer for each dialog: Bind adds to the handlers already there, so a reused one
    // would keep the earlier answer as well.
    wxTimer driver;
    answerNext<SingleCCChoiceDialog>(driver,
                                     [](SingleCCChoiceDialog& d) { press(d, wxID_CANCEL); });
    EXPECT_FALSE(dialogs.chooseLearnSource(nullptr, {"A", "B"}, false).confirmed);
  }
}

TEST_F(LearnChoiceDialogsTest, CCTypeOfTheOneSourceIsStoredOnOkOnly) {
  EXPECT_TRUE(dialogs.offers(EditorDialogKind::CCTypeChoice));
  // No row of a choice has index -1, so finding it unchanged later shows that cancelling wrote
  // nothing.
  int32_t type = -1;
  {
    wxTimer driver;
    answerNext<CCTypeChoiceDialog>(driver, [](CCTypeChoiceDialog& d) {
      // A type is picked before Cancel so that there is a change to discard; the same pick
      // followed by OK gives 3 below, both returned and stored.
      choose(d.ccTypeChoice(), 3);
      press(d, wxID_CANCEL);
    });
    EXPECT_FALSE(dialogs.chooseCCType(nullptr, "Solo In", type));
  }
  EXPECT_EQ(type, -1);
  EXPECT_EQ(storedDefaultCCType("Solo In"), 0);
  {
    wxTimer driver;
    answerNext<CCTypeChoiceDialog>(driver, [](CCTypeChoiceDialog& d) {
      choose(d.ccTypeChoice(), 3);
      press(d, wxID_OK);
    });
    EXPECT_TRUE(dialogs.chooseCCType(nullptr, "Solo In", type));
  }
  EXPECT_EQ(type, 3);
  EXPECT_EQ(storedDefaultCCType("Solo In"), 3);
}

}  // namespace
}  // namespace korvane
