// The generic parameter window of a VST 2.x plug-in without an editor, under a private X
// server: its rows and their ids, the slider and text box rules, the title-bar close.

#include <gtest/gtest.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include "hosts/vst2/vst2_generic_gui.h"
#include "tests/hosts/vst_module_test_support.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane::testing {
namespace {

class VSTGenericWindowTest : public VSTModuleFixture {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    VSTModuleFixture::SetUp();
    module = place("module_gain", kModuleGainId, 2, 2);
    ASSERT_NE(module, nullptr);
    module->openGUI(nullptr);
    window = module->getGenericWindow();
    ASSERT_NE(window, nullptr);
    toolkit_test::XvfbSession::get()->pump(50);
  }
  void TearDown() override {
    if (module != nullptr) module->closeGUI();
    if (auto* s = toolkit_test::XvfbSession::get()) s->pump(20);
    VSTModuleFixture::TearDown();
  }
  template <class W>
  W* control(int id) {
    return dynamic_cast<W*>(window->FindWindow(id));
  }
  void commitText(int id, const std::string& text) {
    auto* box = control<wxTextCtrl>(id);
    ASSERT_NE(box, nullptr);
    box->ChangeValue(wxString::FromUTF8(text));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, id);
    enter.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(enter);
  }
  double value(int32_t id) {
    double v = -1.0;
    module->getParameter(id)->getValue(v);
    return v;
  }
  ZimbleVST* module = nullptr;
  VSTGUIGeneric* window = nullptr;
};

TEST_F(VSTGenericWindowTest, OneRowOfSliderTextAndDisplayPerPluginParameter) {
  EXPECT_EQ(module->getGUI(), static_cast<ZimbleGUI*>(window));
  EXPECT_TRUE(window->IsShown());
  for (int k = 0; k < 3; ++k) {
    EXPECT_NE(control<wxSlider>(11000 + 3 * k), nullptr) << k;
    EXPECT_NE(control<wxTextCtrl>(11000 + 3 * k + 1), nullptr) << k;
    EXPECT_NE(control<wxStaticText>(11000 + 3 * k + 2), nullptr) << k;
  }
  EXPECT_EQ(window->FindWindow(11009), nullptr);
  // The slider's parameter menu acts on the row's plug-in parameter.
  EXPECT_EQ(window->getParameter(11006), module->getParameter(2));
  EXPECT_EQ(window->getParameter(9999), module->getParameter(kParamPresetNumber));
  EXPECT_EQ(window->getParameter(11007), nullptr);
  // The Sync choice is hidden for a module that follows no source.
  EXPECT_FALSE(window->FindWindow(205)->IsShown());
}

TEST_F(VSTGenericWindowTest, ChangesElsewhereReachTheRowAtIdleAndTheSliderSetsTheParameter) {
  setValue(*module, 0, 0.5);
  window->onGuiIdle(0.0);
  EXPECT_EQ(control<wxSlider>(11000)->GetValue(), 127);
  EXPECT_EQ(control<wxTextCtrl>(11001)->GetValue().utf8_string(),
            module->getParameter(0)->getText());
  std::string shown;
  module->formatValue(module->getParameter(0), shown);
  EXPECT_EQ(control<wxStaticText>(11002)->GetLabel().utf8_string(), shown);
  EXPECT_NE(window->statusBar()->GetStatusText().Find("Gain: "), wxNOT_FOUND);

  auto* slider = control<wxSlider>(11000);
  slider->SetValue(255);
  wxCommandEvent moved(wxEVT_SLIDER, 11000);
  moved.SetInt(255);
  moved.SetEventObject(slider);
  slider->GetEventHandler()->ProcessEvent(moved);
  EXPECT_DOUBLE_EQ(module->getParameter(0)->getNormalized(), 1.0);
  EXPECT_FLOAT_EQ(module->getPluginParameter(0), 1.0f);
}

TEST_F(VSTGenericWindowTest, TypedValuesOutsideTheRangeOrNotNumbersRestoreTheText) {
  struct Case {
    const char* typed;
    double expected;
  };
  for (const Case& c : {Case{"0,25", 0.25}, Case{"2", 0.25}, Case{"letters", 0.25},
                        Case{"0.75", 0.75}, Case{"-0.1", 0.75}}) {
    commitText(11004, c.typed);
    EXPECT_NEAR(value(1), c.expected, 1e-6) << c.typed;
    EXPECT_EQ(control<wxTextCtrl>(11004)->GetValue().utf8_string(),
              module->getParameter(1)->getText())
        << c.typed;
    EXPECT_EQ(control<wxSlider>(11003)->GetValue(), static_cast<int>(c.expected * 255)) << c.typed;
  }
}

TEST_F(VSTGenericWindowTest, TitleBarCloseTurnsOpenUIOffAndTheModuleDeletesTheWindow) {
  bool open = false;
  module->getParameter(kParamOpenUI)->getValue(open);
  window->Close();
  module->getParameter(kParamOpenUI)->getValue(open);
  EXPECT_FALSE(open);
  EXPECT_EQ(module->getGenericWindow(), window);  // the close was vetoed
  module->closeGUI();
  EXPECT_EQ(module->getGenericWindow(), nullptr);
  EXPECT_EQ(module->getGUI(), nullptr);
  // Opened again, the window is built anew.
  module->openGUI(nullptr);
  ASSERT_NE(module->getGenericWindow(), nullptr);
  window = module->getGenericWindow();
  EXPECT_NE(window->FindWindow(11008), nullptr);
}

TEST_F(VSTGenericWindowTest, SavedPlacementGivesThePositionAndTheWindowStoresItsGeometry) {
  module->closeGUI();
  module->setGUIRect(WindowRect{100.0f, 120.0f, 900.0f, 700.0f});
  module->openGUI(nullptr);
  window = module->getGenericWindow();
  ASSERT_NE(window, nullptr);
  toolkit_test::XvfbSession::get()->pumpUntil([&] { return window->GetPosition().x >= 90; }, 1000);
  const wxSize fitted = window->GetSize();
  EXPECT_NE(fitted.GetWidth(), 900);
  module->closeGUI();
  const WindowRect stored = module->getGUIRect();
  EXPECT_EQ(static_cast<int>(stored.width), fitted.GetWidth());
  EXPECT_EQ(static_cast<int>(stored.height), fitted.GetHeight());
  module->openGUI(nullptr);
  window = module->getGenericWindow();
}

}  // namespace
}  // namespace korvane::testing
