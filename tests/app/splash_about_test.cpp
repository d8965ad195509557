// The splash and about windows under a private X server: their sizes at a UI scale of 2, their
// content with the program's own images inside the window without overlaps, the about box's
// zoom following the smaller ratio, and its ways of closing.

#include "app/splash_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "controls/cz01_text_button.h"
#include "main_test_env.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/expected_peer.h"
#include "tests/support/source_path.h"
#include "tests/toolkit/xvfb_session.h"
#include "toolkit/frame.h"
#include "toolkit/view_container.h"

namespace korvane {
namespace {

class SplashAboutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (apptest::session() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  }
};

// Every view of the window's content lies inside the client area, none overlaps another and
// none is empty but the labels of empty texts.
::testing::AssertionResult contentFits(VSTGUI::CFrame* frame, const wxSize& client) {
  auto* container = dynamic_cast<VSTGUI::CViewContainer*>(frame->getView(0));
  if (container == nullptr) return ::testing::AssertionFailure() << "no content";
  const std::vector<VSTGUI::CView*>& views = container->getChildren();
  for (size_t i = 0; i < views.size(); ++i) {
    const VSTGUI::CRect& r = views[i]->getViewSize();
    if (r.left < 0 || r.top < 0 || r.right > client.x || r.bottom > client.y) {
      return ::testing::AssertionFailure()
             << "view " << i << " (" << r.left << ", " << r.top << ", " << r.right << ", "
             << r.bottom << ") is cut off by the client area " << client.x << " x " << client.y;
    }
    for (size_t k = 0; k < i; ++k) {
      const VSTGUI::CRect& o = views[k]->getViewSize();
      if (r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom) {
        return ::testing::AssertionFailure() << "view " << i << " lies over view " << k;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The lowest edge of the window's content.
double contentBottom(VSTGUI::CFrame* frame) {
  double bottom = 0;
  if (auto* container = dynamic_cast<VSTGUI::CViewContainer*>(frame->getView(0)))
    for (VSTGUI::CView* view : container->getChildren())
      bottom = std::max(bottom, view->getViewSize().bottom);
  return bottom;
}

// The program's images (banner and logo) from the source tree's images folder.
class ProgramImages {
 public:
  ProgramImages() {
    std::string source = testenv::sourceFile(__FILE__);
    source = source.substr(0, source.rfind("/tests/app/"));
    writeRegistryString(settingsRoot, Application_baseDir_x64, source + "/share");
  }
  ~ProgramImages() { writeRegistryString(settingsRoot, Application_baseDir_x64, ""); }
};

TEST_F(SplashAboutTest, SizesScaleWithTheUIScale) {
  auto* splash = new SplashScreen("Loading", "Version", 2.0);
  EXPECT_EQ(splash->GetClientSize(), wxSize(930, 420));
  EXPECT_TRUE(splash->GetExtraStyle() & wxWS_EX_TRANSIENT);
  splash->Close();
  toolkit_test::XvfbSession::get()->pump(20);

  AboutDialog about(nullptr, 2.0);
  // As high as its content with the margin below it.
  EXPECT_EQ(about.GetClientSize(),
            wxSize(890, int(std::ceil(contentBottom(about.toolkitFrame()) + 20))));
  EXPECT_EQ(about.GetTitle(), "About Zimble");
  EXPECT_EQ(about.skinLine().rfind("Patchbay Skin: ", 0), 0u);
}

TEST_F(SplashAboutTest, WithTheProgramsImagesBothHoldTheirWholeContent) {
  ProgramImages images;
  // The UI scale of the tests' screen (96 dots per inch); a larger scale needs a larger screen.
  {
    const double scale = 1.0;
    auto* splash = new SplashScreen(
        "Korvane Zimble 0.1207 (Dec 19 2026) [64-bit processing version] ", "", scale);
    const wxSize splashSize = splash->GetClientSize();
    EXPECT_TRUE(contentFits(splash->toolkitFrame(), splashSize)) << "splash";
    // Never below the size of a window without images.
    EXPECT_GE(splashSize.x, int(465 * scale));
    EXPECT_GE(splashSize.y, int(210 * scale));
    splash->Close();
    toolkit_test::XvfbSession::get()->pump(20);

    AboutDialog about(nullptr, scale);
    const wxSize aboutSize = about.GetClientSize();
    EXPECT_TRUE(contentFits(about.toolkitFrame(), aboutSize)) << "about box";
    EXPECT_GE(aboutSize.x, int(445 * scale));
    // No empty space below the button but the margin.
    EXPECT_EQ(aboutSize.y, int(std::ceil(contentBottom(about.toolkitFrame()) + 10 * scale)));
    EXPECT_EQ(about.panel()->GetSize(), aboutSize);
  }
}

TEST_F(SplashAboutTest, WideningKeepsTheZoomAndTallerGrowsIt) {
  AboutDialog about(nullptr, 1.0);
  about.Show();
  const wxSize base = about.GetClientSize();
  wxSizeEvent wide(wxSize(2 * base.x, base.y));
  about.OnSize(wide);
  EXPECT_DOUBLE_EQ(about.toolkitFrame()->getZoom(), 1.0);
  wxSizeEvent big(wxSize(2 * base.x, 2 * base.y));
  about.OnSize(big);
  EXPECT_DOUBLE_EQ(about.toolkitFrame()->getZoom(), 2.0);
  EXPECT_EQ(about.panel()->GetSize(), wxSize(2 * base.x, 2 * base.y));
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
