// Small windows of the real program as a user first opens them: the About box holds its content
// down to its bottom edge, with no empty half below the OK button; the media pool window opens
// at the size its text is drawn for (not zoomed down to a few pixels).

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/app/real_program.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::shell_windows_test {

using startup_test::Process;

using ShellWindows = RealProgram;

TEST_F(ShellWindows, TheAboutBoxEndsBelowItsButton) {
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
  // The lowest fifth of the box holds more than its background: the OK button.
  const Geometry g = geometryOf(about);
  const Geometry low{g.x, g.y + g.height * 4 / 5, g.width, g.height / 5};
  EXPECT_GT(testenv::xColoursIn(png, low), 2) << "an empty lower part: " << png;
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
