#include "widgets/modal_dialog.h"

#include <gtest/gtest.h>
#include <wx/button.h>

#include "tests/support/expected_peer.h"
#include "tests/widgets/xvfb_session.h"
#include "widgets/k_buttons.h"

using namespace korvane;

namespace {

#define NEED_X()                                   \
  if (toolkit_test::XvfbSession::get() == nullptr) \
  SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason()

wxKeyEvent keyPress(wxWindow* window, int code) {
  wxKeyEvent key(wxEVT_CHAR_HOOK);
  key.m_keyCode = code;
  key.SetEventObject(window);
  return key;
}

// A dialog without an OK child that records the menu commands it receives.
class PlainDialog : public ModalDialog {
 public:
  PlainDialog(bool confirm) : ModalDialog(nullptr, wxID_ANY, "Plain"), confirm_(confirm) {
    Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(e.GetId()); });
  }
  bool confirmOnEnter() override { return confirm_; }
  std::vector<int> commands;

 private:
  bool confirm_;
};

}  // namespace

TEST(ModalDialogKeys, EnterConfirmsOnlyWhenTheDialogSaysSo) {
  NEED_X();
  for (bool confirm : {false, true}) {
    for (int code : {int(WXK_RETURN), int(WXK_NUMPAD_ENTER)}) {
      PlainDialog dialog(confirm);
      wxKeyEvent key = keyPress(&dialog, code);
      dialog.OnCharHook(key);
      EXPECT_EQ(key.GetSkipped(), !confirm) << code;
      EXPECT_EQ(dialog.commands, confirm ? std::vector<int>{wxID_OK} : std::vector<int>{});
    }
  }
}

TEST(ModalDialogKeys, OwnerDrawnButtonsGetTheirMenuCommand) {
  NEED_X();
  PlainDialog dialog(false);
  new KButton(&dialog, wxID_OK, "OK", false);
  new KButton(&dialog, wxID_CANCEL, "Cancel", false);
  wxKeyEvent enter = keyPress(&dialog, WXK_NUMPAD_ENTER);
  dialog.OnCharHook(enter);
  wxKeyEvent escape = keyPress(&dialog, WXK_ESCAPE);
  dialog.OnCharHook(escape);
  EXPECT_FALSE(enter.GetSkipped());
  EXPECT_FALSE(escape.GetSkipped());
  EXPECT_EQ(dialog.commands, (std::vector<int>{wxID_OK, wxID_CANCEL}));
  // Other keys pass on.
  wxKeyEvent other = keyPress(&dialog, 'A');
  dialog.OnCharHook(other);
  EXPECT_TRUE(other.GetSkipped());
}

TEST(ModalDialogKeys, StandardButtonsKeepTheLibraryEscape) {
  NEED_X();
  TextEntryDialog dialog(nullptr, "New name :", "Rename", "Gain");
  wxKeyEvent escape = keyPress(&dialog, WXK_ESCAPE);
  dialog.OnCharHook(escape);
  EXPECT_TRUE(escape.GetSkipped());
}

TEST(TextEntryDialog, EnterConfirmsTheTypedText) {
  NEED_X();
  TextEntryDialog dialog(nullptr, "New name :", "Rename", "Gain_0");
  EXPECT_EQ(dialog.getValue(), "Gain_0");
  EXPECT_EQ(dialog.textField()->GetId(), TextEntryDialog::kTextFieldId);
  EXPECT_EQ(dialog.GetName(), "dialog");
  dialog.CallAfter([&] {
    dialog.textField()->SetValue("Lead gain");
    wxKeyEvent enter = keyPress(&dialog, WXK_RETURN);
    dialog.OnCharHook(enter);
  });
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(dialog.getValue(), "Lead gain");
}

TEST(TextEntryDialog, CancelKeepsTheInitialValue) {
  NEED_X();
  for (const char* initial : {"Pan", ""}) {
    TextEntryDialog dialog(nullptr, "New name :", "Rename", initial);
    dialog.CallAfter([&] {
      dialog.textField()->SetValue("edited");
      dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(dialog.getValue(), initial);
  }
  TextEntryDialog dialog(nullptr, "Value", "Edit", "1");
  dialog.setValue("2");
  EXPECT_EQ(dialog.getValue(), "2");
  EXPECT_EQ(dialog.textField()->GetValue(), "2");
}

TEST(MultipleTextEntryDialog, FieldsValuesAndBounds) {
  NEED_X();
  MultipleTextEntryDialog dialog(nullptr, "Range", {"Start", "End"}, {"0", "1"});
  ASSERT_EQ(dialog.fieldCount(), 2u);
  EXPECT_EQ(dialog.field(1)->GetId(), MultipleTextEntryDialog::kFirstFieldId + 1);
  EXPECT_EQ(dialog.getValue(5), "");
  dialog.setValue(7, "x");  // past the end: nothing
  dialog.setFocusField(9);
  dialog.setValue(1, "10");
  EXPECT_EQ(dialog.field(1)->GetValue(), "10");
  dialog.setFocusField(1);
  dialog.CallAfter([&] {
    dialog.field(0)->SetValue("-5");
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog.FindWindow(wxID_OK));
    dialog.GetEventHandler()->ProcessEvent(ok);
  });
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_EQ(dialog.getValue(0), "-5");
  EXPECT_EQ(dialog.getValue(1), "10");
}

TEST(DialogClassRecords, RegisteredByName) {
  const wxClassInfo* modal = wxClassInfo::FindClass("ModalDialog");
  ASSERT_NE(modal, nullptr);
  EXPECT_TRUE(modal->IsDynamic());
  EXPECT_TRUE(modal->IsKindOf(wxClassInfo::FindClass("wxDialog")));
  for (const char* name : {"TextEntryDialog", "MultipleTextEntryDialog"}) {
    const wxClassInfo* info = wxClassInfo::FindClass(name);
    ASSERT_NE(info, nullptr) << name;
    EXPECT_FALSE(info->IsDynamic()) << name;
    EXPECT_TRUE(info->IsKindOf(modal)) << name;
  }
  NEED_X();
  wxObject* made = modal->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_NE(dynamic_cast<ModalDialog*>(made), nullptr);
  delete made;
}
