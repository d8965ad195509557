// The splash and about windows under a private X server: their sizes at a UI scale of 2, the
// about box's zoom following the smaller ratio, and its ways of closing.

#include "app/splash_screen.h"

#include <gtest/gtest.h>

#include "controls/cz01_text_button.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"
#include "toolkit/view_container.h"

namespace korvane {
namespace {

class SplashAboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  }
};

TEST_F(SplashAboutTest, SizesScaleWithTheUIScale) {
  auto* splash = new SplashScreen("Loading", "Version", 2.0);
  EXPECT_EQ(splash->GetClientSize(), wxSize(930, 420));
  EXPECT_TRUE(splash->GetExtraStyle() & wxWS_EX_TRANSIENT);
  splash->Close();
  toolkit_test::XvfbSession::get()->pump(20);

  AboutDialog about(nullptr, 2.0);
  EXPECT_EQ(about.GetClientSize(), wxSize(890, 860));
  EXPECT_EQ(about.GetTitle(), "About Zimble");
  EXPECT_EQ(about.skinLine().rfind("Patchbay Skin: ", 0), 0u);
}

TEST_F(SplashAboutTest, WideningKeepsTheZoomAndTallerGrowsIt) {
  AboutDialog about(nullptr, 1.0);
  about.Show();
  wxSizeEvent wide(wxSize(900, 430));
  about.OnSize(wide);
  EXPECT_DOUBLE_EQ(about.toolkitFrame()->getZoom(), 1.0);
  wxSizeEvent big(wxSize(890, 860));
  about.OnSize(big);
  EXPECT_DOUBLE_EQ(about.toolkitFrame()->getZoom(), 2.0);
  EXPECT_EQ(about.panel()->GetSize(), wxSize(890, 860));
  about.Hide();
}

TEST_F(SplashAboutTest, EscapeReturnAndTheOkButtonCloseWithOk) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    AboutDialog about(nullptr, 1.0);
    about.CallAfter([&about, way] {
      if (way < 2) {
        VSTGUI::KeyCode key;
        key.virt = way == 0 ? VSTGUI::VKEY_ESCAPE : VSTGUI::VKEY_RETURN;
        about.onKeyDown(key);
      } else {
        VSTGUI::ButtonStyle style;
        VSTGUI::CZ01TextButton ok(style, &about, AboutDialog::kOkTag);
        ok.setValueSilently(1.0);
        about.valueChanged(&ok);
      }
    });
    EXPECT_EQ(about.ShowModal(), wxID_OK);
  }
}

}  // namespace
}  // namespace korvane
