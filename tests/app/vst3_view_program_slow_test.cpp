// The real program showing a VST3 plug-in's own view: a board holding the view fixture's module
// (its bundle in ~/.vst3, found by the scan at start), double-clicked on the board, opens a
// window titled with the module's name whose panel the view paints (red, its first paint on
// its own X connection) and, from the run loop's timer, asks for 400 x 300 and paints its right
// half green. Closing the window from its close box and double-clicking again opens a new view.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/app/real_program.h"
#include "tests/support/x_user.h"
#include "tests/support/x_window_close.h"

namespace realprogram::vst3_view_program_test {

using startup_test::Process;

constexpr int kModuleX = -100;
constexpr int kModuleY = 100;
constexpr const char* kRed = "#C81E1E";
constexpr const char* kGreen = "#1EC81E";

std::string boardText() {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
         "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:noNamespaceSchemaLocation='Zimble.xsd' scaleFactor=\"1\">\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Views\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\n"
         "\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n"
         "\t\t<Zimble id=\"v1\" type=\"{5A474E33-0000-0000-5A69-6D626C654733}_2_2\" "
         "displayName=\"ViewGain\" processingMode=\"process\">\n"
         "\t\t\t<Geometry x=\"" + std::to_string(kModuleX) + "\" y=\"" +
         std::to_string(kModuleY) + "\" w=\"0\" h=\"0\"/>\n"
         "\t\t</Zimble>\n"
         "\t</ZimbleGroup>\n</BoardLayout>\n";
}

// The share of region g of a screenshot in a colour ("#RRGGBB", within 1 %).
double shareOf(const std::string& png, const Geometry& g, const std::string& colour) {
  return std::atof(output("convert '" + png + "' -crop " + cropOf(g) + " +repage -fuzz 1% -fill white "
                          "-opaque '" + colour + "' -fill black +opaque white -colorspace Gray "
                          "-format %[fx:mean] info:")
                       .c_str());
}

class VST3ViewProgram : public RealProgram {
 protected:
  // The window the double click opened, once it has the size the view asked for (400 x 300
  // below the bars) and the view's two halves show in it: left red, right green; empty when no
  // window comes. left and right: the halves' shares in their colours.
  std::string openView(const std::pair<int, int>& body, double& left, double& right) {
    doubleClickAt(body.first, body.second);
    const std::string id = windowNamed("^ViewGain$", 60000);
    if (id.empty()) return id;
    const std::string shot = home.path() + "/view.png";
    waitFor(
        [&] {
          const Geometry g = geometryOf(id);
          if (g.width != 400 || !testenv::xScreenshot(shot)) return false;
          const Geometry half{g.x, g.y + g.height - 300, 200, 300};
          left = shareOf(shot, half, kRed);
          right = shareOf(shot, Geometry{half.x + 200, half.y, 200, 300}, kGreen);
          return left == 1.0 && right == 1.0;
        },
        60000);
    return id;
  }
};

TEST_F(VST3ViewProgram, ADoubleClickOpensTheViewWhichPaintsResizesAndComesBackAfterAClose) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(home.path()) / ".vst3");
  fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/view/GainView.vst3",
           fs::path(home.path()) / ".vst3/GainView.vst3", fs::copy_options::recursive);
  std::ofstream(boards + "/views.zimble") << boardText();
  Process zimble({program, boards + "/views.zimble"}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("views.zimble", mainId));
  const std::pair<int, int> rows = drawnBoardRows(mainId, home.path() + "/board.png");
  ASSERT_GT(rows.second - rows.first, 300) << "no board found in the window";
  const auto body = moduleBodyPoint(geometryOf(mainId), rows, kModuleX, kModuleY);

  double red = 0, green = 0;
  const std::string id = openView(body, red, green);
  ASSERT_FALSE(id.empty()) << "no view window; windows: " << visibleWindows() << "\n" << log();
  const Geometry window = geometryOf(id);
  // The bars above, the view's 400 x 300 below them.
  EXPECT_EQ(window.width, 400) << log();
  EXPECT_GT(window.height, 300);
  EXPECT_EQ(red, 1.0) << "the view's own paint";
  EXPECT_EQ(green, 1.0) << "the timer's repaint";
  EXPECT_TRUE(startup_test::inOrder(
      log(), {"w x h : 320 x 240", "HWND UI supported"}))
      << log();

  ASSERT_TRUE(testenv::closeWindowLikeTheUser(id));
  ASSERT_TRUE(waitFor([] { return windowNamed("^ViewGain$", 0).empty(); }, 30000))
      << "the window stayed";
  double red2 = 0, green2 = 0;
  const std::string again = openView(body, red2, green2);
  ASSERT_FALSE(again.empty()) << "no view window after the close";
  EXPECT_EQ(red2, 1.0);
  EXPECT_EQ(green2, 1.0);
  EXPECT_EQ(count(log(), "HWND UI supported"), 2u) << "a new view" << log();
  EXPECT_EQ(zimble.terminate(60000), 0);
}

}  // namespace realprogram::vst3_view_program_test
