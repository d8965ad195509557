// The real program showing a VST3 plug-in's own view: a board holding the view fixture's module
// (its bundle in ~/.vst3, found by the scan at start), double-clicked on the board, opens a
// window titled with the module's name whose panel the view paints (red, its first paint on
// its own X connection) and, from the run loop's timer, asks for 400 x 300 and paints its right
// half green. Closing the window from its close box and double-clicking again opens a new view.
// With the OSC server on, oscsend to the gain bundle's parameter address moves its value, and a
// board saved through OSC holds the value and the plug-in's state (read by the python3 reader).
// A preset file in a sub-folder of the user's preset folder, chosen from the preset button's
// menu with the keyboard (folder by folder as each submenu shows), loads into the plug-in.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/config_keys.h"
#include "tests/app/real_program.h"
#include "tests/hosts/vst3/vst3_state_support.h"
#include "tests/support/free_port.h"
#include "tests/support/source_path.h"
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
  // A fixture bundle (its path below the fixtures' folder) in the private home's ~/.vst3.
  void installBundle(const std::string& bundle) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(home.path()) / ".vst3");
    fs::copy(std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/" + bundle,
             fs::path(home.path()) / ".vst3" / fs::path(bundle).filename(),
             fs::copy_options::recursive);
  }
  // Start-up done with the views board, and the view opened by a double click on its module:
  // the module's body on the board, the window and the halves' shares as openView gives them.
  ::testing::AssertionResult viewOpenedOnBoard(std::pair<int, int>& body, std::string& id,
                                               double& left, double& right) {
    std::string mainId;
    if (::testing::AssertionResult started = startedWith("views.zimble", mainId); !started)
      return started;
    const std::pair<int, int> rows = drawnBoardRows(mainId, home.path() + "/board.png");
    if (rows.second - rows.first <= 300)
      return ::testing::AssertionFailure() << "no board found in the window";
    body = moduleBodyPoint(geometryOf(mainId), rows, kModuleX, kModuleY);
    id = openView(body, left, right);
    if (id.empty())
      return ::testing::AssertionFailure()
             << "no view window; windows: " << visibleWindows() << "\n" << log();
    return ::testing::AssertionSuccess();
  }
  // The OSC server on a free port; the port.
  int serveOsc() {
    const int port = testenv::freeUdpPort();
    startup_test::writeProgramSetting(home, korvane::OSC_server, 1);
    startup_test::writeProgramSetting(home, korvane::OSC_serverPort, port);
    return port;
  }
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
          if (g.width < 400 || !testenv::xScreenshot(shot)) return false;
          const Geometry half{g.x, g.y + g.height - 300, 200, 300};
          left = shareOf(shot, half, kRed);
          right = shareOf(shot, Geometry{half.x + 200, half.y, 200, 300}, kGreen);
          return left == 1.0 && right == 1.0;
        },
        60000);
    return id;
  }
  // The program started on the views board with the view fixture's bundle installed, and the
  // view opened by a double click: body, id, red and green as viewOpenedOnBoard gives them.
  void startWithTheViewOpen() {
    installBundle("view/GainView.vst3");
    std::ofstream(boards + "/views.zimble") << boardText();
    // The boxes telling what the scans found wait for the user, who answers them.
    answerer = std::make_unique<startup_test::MessageBoxAnswerer>();
    program_ = std::make_unique<Process>(std::vector<std::string>{program, boards + "/views.zimble"},
                                         home.path() + "/zimble.out");
    ASSERT_TRUE(viewOpenedOnBoard(body, id, red, green));
  }

  std::unique_ptr<startup_test::MessageBoxAnswerer> answerer;
  std::unique_ptr<Process> program_;
  std::pair<int, int> body;
  std::string id;
  double red = 0, green = 0;
};

TEST_F(VST3ViewProgram, ADoubleClickOpensTheViewWhichPaintsResizesAndComesBackAfterAClose) {
  ASSERT_NO_FATAL_FAILURE(startWithTheViewOpen());
  Process& zimble = *program_;
  const Geometry window = geometryOf(id);
  // The bars above, the view's 400 x 300 below them; the window is as wide as the view, or as
  // the bars where they need more.
  EXPECT_GE(window.width, 400) << log();
  EXPECT_GT(window.height, 300);
  EXPECT_EQ(red, 1.0) << "the view's own paint";
  EXPECT_EQ(green, 1.0) << "the timer's repaint";
  EXPECT_TRUE(startup_test::inOrder(
      log(), {"w x h : 320 x 240", "HWND UI supported"}))
      << log();

  const std::string frame = testenv::xFrameOf(id);
  ASSERT_TRUE(testenv::closeWindowLikeTheUser(id));
  ASSERT_TRUE(waitFor(
      [&] { return windowNamed("^ViewGain$", 0).empty() && testenv::xOffScreen(id, frame); },
      30000))
      << "the window stayed";
  double red2 = 0, green2 = 0;
  const std::string again = openView(body, red2, green2);
  ASSERT_FALSE(again.empty()) << "no view window after the close";
  EXPECT_EQ(red2, 1.0);
  EXPECT_EQ(green2, 1.0);
  EXPECT_EQ(count(log(), "HWND UI supported"), 2u) << "a new view" << log();
  EXPECT_EQ(zimble.terminate(60000), 0);
}

// The window moved (as a window manager moves it) and closed with its close box: Ctrl+S writes
// its place into the module's "Gui" element, as the windows of the other formats keep theirs.
TEST_F(VST3ViewProgram, TheWindowsPlaceIsKeptAfterItsClose) {
  ASSERT_NO_FATAL_FAILURE(startWithTheViewOpen());
  Process& zimble = *program_;
  ASSERT_EQ(shellRun("xdotool windowmove " + id + " 333 222"), 0);
  ASSERT_TRUE(waitFor([&] { return geometryOf(id).x == 333 && geometryOf(id).y == 222; }, 20000))
      << "the window did not move";
  ASSERT_TRUE(testenv::closeWindowLikeTheUser(id));
  ASSERT_TRUE(waitFor([] { return windowNamed("^ViewGain$", 0).empty(); }, 30000))
      << "the window stayed";
  const std::string mainId = windowNamed("views.zimble", 20000);
  ASSERT_FALSE(mainId.empty()) << visibleWindows();
  const std::string board = boards + "/views.zimble";
  const std::string before = startup_test::readFile(board);
  keysTo(mainId, "ctrl+s");
  ASSERT_TRUE(waitFor([&] { return startup_test::readFile(board) != before; }, 30000))
      << "Ctrl+S wrote nothing";
  const std::string saved = startup_test::readFile(board);
  const size_t gui = saved.find("<Gui ");
  ASSERT_NE(gui, std::string::npos) << saved;
  EXPECT_NE(saved.find("<Geometry x=\"333\" y=\"222\"", gui), std::string::npos) << saved;
  EXPECT_EQ(zimble.terminate(60000), 0);
}

TEST_F(VST3ViewProgram, OscsendToAParameterAddressMovesItAndTheSavedBoardHoldsTheState) {
  namespace fs = std::filesystem;
  if (!fs::exists("/usr/bin/oscsend")) SKIP_OR_FAIL_WITHOUT_PEER("oscsend (liblo-tools)");
  installBundle("Gain.vst3");
  const int port = serveOsc();
  startup_test::writeProgramSetting(home, korvane::Application_autoProcess, 0);
  std::string board = boardText();
  board.replace(board.find("{5A474E33-0000-0000-5A69-6D626C654733}"), 38,
                "{5A474E31-0000-0000-5A69-6D626C654731}");
  board.replace(board.find("ViewGain"), 8, "Plug");
  std::ofstream(boards + "/osc.zimble") << board;
  // The boxes telling what the scans found wait for the user, who answers them.
  startup_test::MessageBoxAnswerer answerer;
  Process zimble({program, boards + "/osc.zimble"}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("osc.zimble", mainId));
  ASSERT_NE(log().find("OSCThread started on port " + std::to_string(port)), std::string::npos);
  const std::string send = "/usr/bin/oscsend 127.0.0.1 " + std::to_string(port) + " ";
  ASSERT_EQ(shellRun(send + "/Plug/Gain f 0.25"), 0);
  const std::string saved = boards + "/saved.zimble";
  ASSERT_EQ(shellRun(send + "/file_saveas s '" + saved + "'"), 0);
  ASSERT_TRUE(waitFor([&] {
    return startup_test::readFile(saved).find("</BoardLayout>") != std::string::npos;
  }, 30000)) << log();
  const std::string text = startup_test::readFile(saved);
  EXPECT_NE(text.find("<Parameter id=\"1\" userMin=\"0\" userMax=\"1\" lockedForRandom=\"false\" "
                      "mutationFactor=\"0.1\">0.250000</Parameter>"),
            std::string::npos)
      << text;
  const std::string reader =
      output("python3 " + testenv::sourceFolder(__FILE__) + "/../hosts/vst3/read_vst3_state.py board '" +
             saved + "'");
  EXPECT_NE(reader.find("v1 VST3ComponentState 12 ZGST"), std::string::npos) << reader;
  EXPECT_NE(reader.find("v1 VST3ControllerState 12 ZGCT"), std::string::npos) << reader;
  EXPECT_EQ(zimble.terminate(60000), 0);
}

// The menus of the program up on the screen: GTK maps each popup as a top-level window named
// after the program (beside an input-only window of the same name that holds its grab).
size_t menusShown() {
  std::istringstream ids(
      output("xdotool search --onlyvisible --maxdepth 1 --name '^zimble$' 2>/dev/null"));
  size_t count = 0;
  for (std::string id; std::getline(ids, id);) {
    if (!id.empty() &&
        output("xwininfo -id " + id + " 2>/dev/null").find("Class: InputOutput") != std::string::npos)
      ++count;
  }
  return count;
}

TEST_F(VST3ViewProgram, APresetFileInASubfolderChosenInThePresetButtonsMenuLoadsIntoThePlugin) {
  namespace fs = std::filesystem;
  if (!fs::exists("/usr/bin/oscsend")) SKIP_OR_FAIL_WITHOUT_PEER("oscsend (liblo-tools)");
  installBundle("view/GainView.vst3");
  const std::vector<uint8_t> preset =
      vst3test::gainPresetFile("{5A474E33-0000-0000-5A69-6D626C654733}", 0.3);
  // The module is named after the class and its bus configuration, and so is its folder.
  const fs::path folder = fs::path(home.path()) /
                          ".vst3/presets/Zimble Tests/Fixture Gain View 02 ins 02 outs/Bass/Deep";
  fs::create_directories(folder);
  std::ofstream(folder / "Low.vstpreset", std::ios::binary)
      .write(reinterpret_cast<const char*>(preset.data()), std::streamsize(preset.size()));
  const int port = serveOsc();
  std::ofstream(boards + "/views.zimble") << boardText();
  // The boxes telling what the scans found wait for the user, who answers them.
  startup_test::MessageBoxAnswerer answerer;
  Process zimble({program, boards + "/views.zimble"}, home.path() + "/zimble.out");
  std::pair<int, int> body;
  std::string id;
  double red = 0, green = 0;
  ASSERT_TRUE(viewOpenedOnBoard(body, id, red, green));

  // The menu: Bass (Deep (Low)), Full, Half, Soft. The button is the program bar's first.
  ASSERT_EQ(menusShown(), 0u);
  ASSERT_EQ(shellRun("xdotool mousemove --window " + id + " 75 11 click 1"), 0);
  for (const auto& [shown, keys] : std::vector<std::pair<size_t, std::string>>{
           {1, "Down Right"}, {2, "Right"}, {3, "Return"}}) {
    ASSERT_TRUE(waitFor([&, n = shown] { return menusShown() == n; }, 20000))
        << "menus up: " << menusShown() << ", waiting for " << shown;
    ASSERT_EQ(shellRun("xdotool key " + keys), 0);
  }
  ASSERT_TRUE(waitFor([] { return menusShown() == 0; }, 20000));

  // The board saved through OSC holds the preset's gain once the program has loaded it.
  const std::string send = "/usr/bin/oscsend 127.0.0.1 " + std::to_string(port) + " ";
  const std::string gainLine =
      "<Parameter id=\"1\" userMin=\"0\" userMax=\"1\" lockedForRandom=\"false\" "
      "mutationFactor=\"0.1\">0.300000</Parameter>";
  std::string text;
  int saves = 0;
  EXPECT_TRUE(waitFor(
      [&] {
        const std::string saved = boards + "/saved" + std::to_string(++saves) + ".zimble";
        if (shellRun(send + "/file_saveas s '" + saved + "'") != 0) return false;
        if (!waitFor([&] {
              return startup_test::readFile(saved).find("</BoardLayout>") != std::string::npos;
            }, 30000))
          return false;
        text = startup_test::readFile(saved);
        return text.find(gainLine) != std::string::npos;
      },
      30000))
      << text << log();
  EXPECT_EQ(zimble.terminate(60000), 0);
}

}  // namespace realprogram::vst3_view_program_test
