// The name and number prompts run modally under a private X server: the initial text selected,
// the rename prompt's texts, numbers shown and parsed, texts that do not parse keeping the
// initial value, Escape cancelling.

#include "dialogs/entry_dialogs.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <functional>

#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane {
namespace {

class EntryDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  }
  // Shows the dialog modally; once it runs, `act` types into it and ends it.
  static int runModal(TextEntryDialog& d, const std::function<void(TextEntryDialog&)>& act) {
    d.CallAfter([&d, act] { act(d); });
    return d.ShowModal();
  }
  static void pressOk(TextEntryDialog& d, const std::string& text) {
    d.textField()->ChangeValue(wxString::FromUTF8(text));
    wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
    click.SetEventObject(d.FindWindow(wxID_OK));
    d.GetEventHandler()->ProcessEvent(click);
  }
  static bool hasLabel(wxWindow* w, const wxString& text) {
    for (wxWindow* child : w->GetChildren()) {
      if (auto* s = dynamic_cast<wxStaticText*>(child); s && s->GetLabel() == text) return true;
      if (hasLabel(child, text)) return true;
    }
    return false;
  }
};

TEST_F(EntryDialogsTest, RenameShowsTheNameSelectedAndReturnsTheNewOne) {
  RenameDialog d(nullptr, "Mixer_1");
  EXPECT_EQ(d.GetTitle(), "Rename");
  EXPECT_TRUE(hasLabel(&d, "New name :"));
  long from = -1, to = -1;
  const int result = runModal(d, [&](TextEntryDialog& dlg) {
    dlg.textField()->GetSelection(&from, &to);
    EXPECT_EQ(dlg.textField()->GetValue(), "Mixer_1");
    pressOk(dlg, "Bus");
  });
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(from, 0);
  EXPECT_EQ(to, 7);
  EXPECT_EQ(d.getValue(), "Bus");
}

TEST_F(EntryDialogsTest, NumberDialogsShowTheirValueAndTakeOnlyWholeNumbers) {
  struct DoubleCase {
    double initial;
    const char* shown;
    const char* typed;
    double result;
  };
  // "%.16e" of 1e-7 as printf writes it.
  for (const DoubleCase& c : {DoubleCase{2, "2.0", "1,5", 1.5}, DoubleCase{0.25, "0.250000", "1.5x", 0.25},
                              DoubleCase{1e-7, "9.9999999999999995e-08", "", 1e-7}}) {
    SCOPED_TRACE(c.shown);
    SelectedDoubleEntryDialog d(nullptr, "Value", "Number", c.initial);
    EXPECT_EQ(d.textField()->GetValue(), c.shown);
    EXPECT_EQ(runModal(d, [&](TextEntryDialog& dlg) { pressOk(dlg, c.typed); }), wxID_OK);
    EXPECT_DOUBLE_EQ(d.getValue(), c.result);
  }
  struct IntCase {
    const char* typed;
    int result;
  };
  for (const IntCase& c : {IntCase{" 42", 42}, IntCase{"42 ", 7}, IntCase{"4.2", 7},
                           IntCase{"0x10", 7}, IntCase{"99999999999", 2147483647}}) {
    SCOPED_TRACE(c.typed);
    SelectedIntegerEntryDialog d(nullptr, "Count", "Number", 7);
    EXPECT_EQ(d.textField()->GetValue(), "7");
    EXPECT_EQ(runModal(d, [&](TextEntryDialog& dlg) { pressOk(dlg, c.typed); }), wxID_OK);
    EXPECT_EQ(d.getValue(), c.result);
  }
}

TEST_F(EntryDialogsTest, CancelKeepsTheInitialValue) {
  SelectedDoubleEntryDialog d(nullptr, "Value", "Number", 3.5);
  const int result = runModal(d, [](TextEntryDialog& dlg) {
    dlg.textField()->ChangeValue("9");
    dlg.EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(result, wxID_CANCEL);
  EXPECT_DOUBLE_EQ(d.getValue(), 3.5);
  SelectedTextEntryDialog t(nullptr, "Name", "Caption", "abc");
  EXPECT_EQ(runModal(t, [](TextEntryDialog& dlg) { dlg.EndModal(wxID_CANCEL); }), wxID_CANCEL);
  EXPECT_EQ(t.getValue(), "abc");
}

}  // namespace
}  // namespace korvane
