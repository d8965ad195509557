// Small windows of the real program as a user first opens them: the About box holds its content
// down to its bottom edge, with no empty half below the OK button, and draws its skin line whole
// (inside the box, within its label's place, nothing cut off at the label's edges); the media
// pool window opens at the size its text is drawn for (not zoomed down to a few pixels).

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/real_program.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::shell_windows_test {

using startup_test::Process;

using ShellWindows = RealProgram;

// A view of the about box as the program's test hook reports it (app/splash_screen.h).
struct ReportedView {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
};

// The about box's report: its client size and zoom, and its views; false until it has ended.
bool readAboutReport(const std::string& path, Geometry& client, double& zoom,
                     std::vector<ReportedView>& views) {
  const std::string text = startup_test::readFile(path);
  if (text.find("\nend\n") == std::string::npos) return false;
  views.clear();
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string kind;
    std::getline(fields, kind, '\t');
    if (kind == "client") {
      fields >> client.width >> client.height >> zoom;
    } else if (kind == "view") {
      ReportedView v;
      fields >> v.left >> v.top >> v.right >> v.bottom;
      fields.get();
      std::getline(fields, v.text);
      views.push_back(v);
    }
  }
  return true;
}

// The text drawn in the place of a label (client pixels of the box's screenshot g, x0 .. x1 - 1
// by y0 .. y1 - 1): some of it differs from the background, which its top-left corner shows, and
// none touches the place's edges, where a text cut off by it would end.
::testing::AssertionResult drawnWhole(const WindowPixels& g, int x0, int y0, int x1, int y1) {
  const int background = g.at(x0, y0);
  const auto ink = [&](int x, int y) { return std::abs(g.at(x, y) - background) > 60; };
  int inked = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (!ink(x, y)) continue;
      ++inked;
      if (x == x0 || x == x1 - 1 || y == y0 || y == y1 - 1)
        return ::testing::AssertionFailure()
               << "the text reaches the edge of its place at (" << x << ", " << y << ")";
    }
  if (inked == 0) return ::testing::AssertionFailure() << "nothing drawn";
  return ::testing::AssertionSuccess();
}

TEST_F(ShellWindows, TheAboutBoxEndsBelowItsButtonAndShowsItsSkinLineWhole) {
  const std::string report = home.path() + "/about.layout";
  home.setEnv("ZIMBLE_TEST_ABOUT_LAYOUT", report);
  Process zimble({program}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
  keysTo(mainId, "alt+h");
  ASSERT_TRUE(waitFor(menuShown, 10000)) << "the Help menu did not open";
  shellRun("xdotool key --clearmodifiers a");
  const std::string about = windowNamed("^About Zimble$", 20000);
  ASSERT_FALSE(about.empty()) << visibleWindows();
  const std::string png = home.path() + "/about.png";
  ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(about, png); }, 20000));
  // The lowest fifth of the box comes to hold more than its background: the OK button. The box
  // paints its parts one after another, and a busy machine may show it drawn before the button.
  const Geometry g = geometryOf(about);
  const Geometry low{g.x, g.y + g.height * 4 / 5, g.width, g.height / 5};
  EXPECT_TRUE(waitFor(
      [&] { return testenv::xScreenshot(png) && testenv::xColoursIn(png, low) > 2; }, 20000))
      << "an empty lower part: " << png;
  // The skin line inside the box and drawn whole in its label's place.
  Geometry client;
  double zoom = 0;
  std::vector<ReportedView> views;
  ASSERT_TRUE(waitFor([&] { return readAboutReport(report, client, zoom, views); }, 20000))
      << "no report of the about box";
  EXPECT_EQ(client.width, g.width);
  EXPECT_EQ(client.height, g.height);
  const ReportedView* skin = nullptr;
  for (const ReportedView& v : views)
    if (v.text.rfind("Patchbay Skin: ", 0) == 0) skin = &v;
  ASSERT_NE(skin, nullptr) << startup_test::readFile(report);
  const int x0 = int(std::floor(skin->left * zoom)), y0 = int(std::floor(skin->top * zoom));
  const int x1 = int(std::ceil(skin->right * zoom)), y1 = int(std::ceil(skin->bottom * zoom));
  EXPECT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= g.width && y1 <= g.height)
      << "the skin line's place (" << x0 << ", " << y0 << ", " << x1 << ", " << y1
      << ") leaves the box of " << g.width << " x " << g.height;
  WindowPixels pixels;
  ASSERT_TRUE(greyOf(about, home.path() + "/about-window", pixels));
  EXPECT_TRUE(drawnWhole(pixels, x0, y0, x1, y1))
      << "the skin line \"" << skin->text << "\": " << home.path() << "/about-window.png";
  keysTo(about, "Escape");
  ASSERT_TRUE(waitFor([] { return windowNamed("^About Zimble$", 0).empty(); }, 10000));
  ::kill(zimble.pid(), SIGTERM);
  EXPECT_EQ(zimble.wait(30000), 0);
}

TEST_F(ShellWindows, TheMediaPoolOpensAtItsDesignSize) {
  Process zimble({program}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
  keysTo(mainId, "ctrl+m");
  const std::string pool = windowNamed("^Media Pool$", 20000);
  ASSERT_FALSE(pool.empty()) << visibleWindows();
  // 850 by 440 at the UI scale of this screen (1): the content at zoom 1.
  const Geometry g = geometryOf(pool);
  EXPECT_GE(g.width, 850);
  EXPECT_GE(g.height, 440);
  ::kill(zimble.pid(), SIGTERM);
  EXPECT_EQ(zimble.wait(30000), 0);
}

}  // namespace realprogram::shell_windows_test
