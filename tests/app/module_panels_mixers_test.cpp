// The modules' own panels in the real program: on a board the test writes, a double click on
// each body of the mixers, the matrices, the matrix sequencer, the LFSR, the gate sequencer, the
// clip and the counter opens a frame titled with the module's name that holds that kind's panel
// (its size at UI scale 1, found on the screen as the panel's background), not the generic
// editor; a strip name and a matrix input name typed into the panels mark the board changed
// (Ctrl+Q asks), are saved with the board and shown again after it is reopened; "cell_set" sent
// by oscsend to the 8 x 8 audio matrix lights the cell of input 2 and output 3 in its open panel.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/real_program.h"
#include "tests/support/free_port.h"
#include "tests/support/x_user.h"

namespace realprogram::module_panels_mixers_test {

using startup_test::Process;
using startup_test::readFile;

using ModulePanelsProgram = RealProgram;

namespace {

struct PanelCase {
  const char* type;
  const char* name;
  int x, y;           // the body's place on the board (y grows upwards)
  int width, height;  // the panel's size in view units
  const char* element;  // the colour of the panel's own element (empty: none probed)
};

// The style's Knob colour (fader handles), the ValueOff face of unlit cells and knob tracks
// (over the panel background) and the ValueOn face of lit cells (the sequencer's enabled cells).
constexpr const char* kHandle = "#5A7B9A";
constexpr const char* kCellFace = "#7B7B7B";
constexpr const char* kLit = "#2E4F6E";

// Left column at x -330, right column at x 230; the panels' sizes at UI scale 1.
const std::vector<PanelCase>& panelCases() {
  static const std::vector<PanelCase> cases = {
      {"MonoMixer8", "Mono Mixer 8_0", -330, 200, 9 * 48 + 10 + 60, 99 + 220 + 5, kHandle},
      {"MultiGain4", "Multi Gain 4_0", -330, 120, 4 * 65 + 20, 48 + 220 + 5, kHandle},
      {"MatrixMixer_4", "Matrix Mixer 4_0", -330, 40, 55 * 4 + 5, 56 * 4 + 8, kCellFace},
      {"AudioMatrix", "Audio Matrix_0", -330, -40, 200, 252, kCellFace},
      {"MatrixSequencer_4", "Matrix Sequencer_0", -330, -120, 220, 412, kLit},
      {"LFSR", "LFSR_0", 230, 200, 660, 60, kCellFace},
      {"GateTriggerSequencer_32", "Gate Sequencer_0", 230, 120, 660, 60, kCellFace},
      {"Clip", "Clip_0", 230, 40, 194, 80, ""},
      {"Counter", "Counter_0", 230, -40, 194, 80, ""},
  };
  return cases;
}

void writeBoard(const std::string& path) {
  std::ofstream out(path);
  out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout scaleFactor=\"1\">\n"
         "\t<MediaPool>\n\t</MediaPool>\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Panels\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\n\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n";
  int index = 0;
  for (const PanelCase& c : panelCases()) {
    out << "\t\t<Zimble id=\"m" << index++ << "\" type=\"com.korvane." << c.type
        << "\" displayName=\"" << c.name << "\" processingMode=\"process\">\n"
        << "\t\t\t<Geometry x=\"" << c.x << "\" y=\"" << c.y << "\" w=\"0\" h=\"0\"/>\n"
        << "\t\t</Zimble>\n";
  }
  out << "\t</ZimbleGroup>\n</BoardLayout>\n";
}

// The bounding box, in screen pixels, of the panel background (#A0A0A0) inside a window on a
// screenshot; width 0 when there is none.
Geometry panelBackgroundIn(const std::string& png, const Geometry& window) {
  Geometry box;
  const std::string text = output("convert '" + png + "' -crop " + cropOf(window) +
                                  " +repage -fill black +opaque '#A0A0A0' -format '%@' info: "
                                  "2>/dev/null");
  int w = 0, h = 0, x = 0, y = 0;
  if (std::sscanf(text.c_str(), "%dx%d+%d+%d", &w, &h, &x, &y) == 4 && w > 1) {
    box = {window.x + x, window.y + y, w, h};
  }
  return box;
}

// The bounding box of a colour's pixels (within 3%) in a screenshot region, in screen pixels;
// width 0 when none.
Geometry boxOfColour(const std::string& png, const Geometry& g, const std::string& colour) {
  const testenv::XGeometry box =
      testenv::xBoxOfColour(png, {g.x, g.y, g.width, g.height}, colour);
  return {box.x, box.y, box.width, box.height};
}

// Pixels of a screenshot region within 3% of a colour.
long pixelsOfColour(const std::string& png, const Geometry& g, const std::string& colour) {
  return std::atol(output("convert '" + png + "' -crop " + cropOf(g) + " +repage -fuzz 3% -fill white -opaque '" +
                          colour + "' -fill black +opaque white -format '%[fx:int(mean*w*h+0.5)]' info: "
                          "2>/dev/null")
                       .c_str());
}

}  // namespace

class ModulePanelsOnTheBoard : public ModulePanelsProgram {
 protected:
  // Starts the program on the board and finds the board's centre on the screen.
  void start(const std::string& board) {
    zimble = std::make_unique<Process>(std::vector<std::string>{program, board},
                                       home.path() + "/zimble.out");
    ASSERT_TRUE(startedWith(std::filesystem::path(board).filename().string(), mainId));
    const Geometry g = geometryOf(mainId);
    const auto [top, bottom] = drawnBoardRows(mainId, home.path() + "/board.png");
    ASSERT_GT(top, 0) << "no menu bar above the board";
    ASSERT_GT(bottom - top, 420) << "no board found in the window";
    centreX = g.x + g.width / 2;
    centreY = g.y + top + (bottom - top) / 2;
  }

  // Double-clicks the body, moves its frame to the top left and waits for it to show a drawn
  // panel of the given size; gives the frame's id and the panel's place.
  ::testing::AssertionResult openPanel(const PanelCase& c, std::string& frameId, Geometry& panel) {
    doubleClickAt(centreX + c.x + 15, centreY - c.y + 14);
    frameId = windowNamed(std::string("^") + c.name + "$", 20000);
    if (frameId.empty())
      return ::testing::AssertionFailure() << "no frame titled " << c.name << ": "
                                           << visibleWindows();
    // A frame reopened from a saved board comes back where it was put away.
    shellRun("xdotool windowmove " + frameId + " 20 20 >/dev/null 2>&1");
    const std::string png = home.path() + "/panel.png";
    const bool found = waitFor(
        [&] {
          if (shellRun("import -window root '" + png + "' 2>/dev/null") != 0) return false;
          panel = panelBackgroundIn(png, geometryOf(frameId));
          return panel.width == c.width && panel.height == c.height;
        },
        20000);
    if (!found)
      return ::testing::AssertionFailure()
             << c.name << ": the panel is " << panel.width << " x " << panel.height
             << ", not " << c.width << " x " << c.height;
    // The kind's own element: fader handles, knob tracks or the faces of its cells.
    if (*c.element != '\0') {
      const long seen = pixelsOfColour(png, panel, c.element);
      if (seen < 40)
        return ::testing::AssertionFailure()
               << c.name << ": " << seen << " pixels of " << c.element << " in the panel";
    }
    return ::testing::AssertionSuccess();
  }

  // Moves a frame out of the way of the board's bodies (near the screen's bottom edge).
  void putAway(const std::string& frameId) {
    shellRun("xdotool windowmove " + frameId + " 0 1010 >/dev/null 2>&1");
    waitFor([&] { return geometryOf(frameId).y >= 1000; }, 10000);
  }

  std::unique_ptr<Process> zimble;
  std::string mainId;
  int centreX = 0, centreY = 0;
};

TEST_F(ModulePanelsOnTheBoard, EachKindsDoubleClickOpensItsOwnPanelInTheFrameNamedAfterIt) {
  const std::string board = boards + "/panels.zimble";
  writeBoard(board);
  ASSERT_NO_FATAL_FAILURE(start(board));
  for (const PanelCase& c : panelCases()) {
    std::string frameId;
    Geometry panel;
    EXPECT_TRUE(openPanel(c, frameId, panel));
    if (!frameId.empty()) putAway(frameId);
  }
}

// The third strip's name editor of the mono mixer and the first input's name editor of the
// audio matrix, in view units from the panel's top left corner.
TEST_F(ModulePanelsOnTheBoard, StripAndInputNamesTypedIntoThePanelsAreSavedAndShownAfterReopening) {
  const std::string board = boards + "/names.zimble";
  writeBoard(board);
  ASSERT_NO_FATAL_FAILURE(start(board));
  const PanelCase& mixer = panelCases()[0];
  const PanelCase& matrix = panelCases()[3];
  struct Edit {
    const PanelCase* kind;
    int x, y, width, height;  // the name editor inside the panel
    const char* text;
  };
  const Edit edits[] = {{&mixer, 2 * 48 + 11, 80, 30, 14, "Bass"},
                        {&matrix, 30, 8, 20, 10, "Kik"}};
  // The name inside the editor, without its outline (whose hover shade the edit may leave).
  auto nameArea = [](const Geometry& panel, const Edit& e) {
    return Geometry{panel.x + e.x + 2, panel.y + e.y + 2, e.width - 4, e.height - 4};
  };
  std::vector<std::string> shown;
  for (const Edit& e : edits) {
    std::string frameId;
    Geometry panel;
    ASSERT_TRUE(openPanel(*e.kind, frameId, panel));
    shellRun("xdotool windowfocus --sync " + frameId + " >/dev/null 2>&1");
    shellRun("xdotool mousemove " + std::to_string(panel.x + e.x + e.width / 2) + " " +
             std::to_string(panel.y + e.y + e.height / 2) + " click 1");
    shellRun("xdotool key --clearmodifiers ctrl+a BackSpace");
    shellRun(std::string("xdotool type --delay 20 '") + e.text + "'");
    // Return commits the name; Tab takes the focus to the next control, so the editor shows the
    // name as it does when the panel opens.
    shellRun("xdotool key --clearmodifiers Return Tab");
    shellRun("xdotool mousemove 5 5");
    const std::string png = home.path() + "/edited.png";
    ASSERT_TRUE(settledScreenshot(png));
    const Geometry editor = nameArea(panel, e);
    shown.push_back(output("convert '" + png + "' -crop " + cropOf(editor) +
                           " +repage -format '%#' info:"));
    // The name is no parameter, but an edit of the board all the same.
    EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << e.kind->name;
    putAway(frameId);
  }
  keysTo(mainId, "ctrl+s");
  ASSERT_TRUE(waitFor(
      [&] {
        const std::string saved = readFile(board);
        return saved.find("Bass") != std::string::npos && saved.find("Kik") != std::string::npos;
      },
      20000))
      << readFile(board);

  keysTo(mainId, "ctrl+q");
  ASSERT_EQ(zimble->wait(60000), 0) << visibleWindows();
  ASSERT_NO_FATAL_FAILURE(start(board));
  for (size_t k = 0; k < 2; ++k) {
    const Edit& e = edits[k];
    std::string frameId;
    Geometry panel;
    ASSERT_TRUE(openPanel(*e.kind, frameId, panel));
    shellRun("xdotool mousemove 5 5");
    const std::string png = home.path() + "/reopened.png";
    const Geometry editor = nameArea(panel, e);
    // The panel settles as a whole before its small name editor has always been drawn: the
    // editor is watched until it shows the name as it did before, or the time is up.
    std::string seen;
    waitFor(
        [&] {
          if (!settledScreenshot(png)) return false;
          seen = output("convert '" + png + "' -crop " + cropOf(editor) +
                        " +repage -format '%#' info:");
          return seen == shown[k];
        },
        20000);
    EXPECT_EQ(seen, shown[k]) << e.kind->name << ": the reopened name editor does not show \""
                              << e.text << "\"";
    putAway(frameId);
  }
}

// Input 2, output 3 of the 8 x 8 audio matrix: "cell_set" 1 2 1 (0-based) sets parameter 10 and
// its button lights (the ValueOn face) in the open panel, two cells right of the grid's left
// edge and three rows down.
TEST_F(ModulePanelsOnTheBoard, CellSetByOscsendLightsThatCellInTheOpenMatrixPanel) {
  if (output("command -v oscsend").empty()) SKIP_OR_FAIL_WITHOUT_PEER("oscsend (liblo-tools)");
  const int port = testenv::freeUdpPort();
  {
    const std::string previous = platform::settingsFolder();
    platform::setSettingsFolder(home.path() + "/config/KorvaneZimble");
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::OSC_server, 1);
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::OSC_serverPort, port);
    platform::setSettingsFolder(previous);
  }
  const std::string board = boards + "/cells.zimble";
  writeBoard(board);
  ASSERT_NO_FATAL_FAILURE(start(board));
  ASSERT_NE(log().find("OSCThread started on port " + std::to_string(port)), std::string::npos);
  std::string frameId;
  Geometry panel;
  ASSERT_TRUE(openPanel(panelCases()[3], frameId, panel));
  shellRun("xdotool mousemove 5 5");
  ASSERT_EQ(shellRun("oscsend 127.0.0.1 " + std::to_string(port) +
                     " /Audio_Matrix_0/cell_set iii 1 2 1 >/dev/null 2>&1"),
            0);
  const std::string png = home.path() + "/cell.png";
  Geometry lit;
  ASSERT_TRUE(waitFor(
      [&] {
        if (shellRun("import -window root '" + png + "' 2>/dev/null") != 0) return false;
        lit = boxOfColour(png, panel, "#2E4F6E");
        return lit.width > 0;
      },
      20000))
      << "no lit cell";
  // One lit face: the cell's 12-unit inner square (11 or 12 whole pixels, as the rows start at
  // 8 units plus the name editors' text height), in grid column 1 (cells from x 30, 20 wide) and
  // grid row 2 (rows from y 8 + that height, under 20, and 20 high).
  EXPECT_EQ(lit.width, 12);
  EXPECT_GE(lit.height, 11);
  EXPECT_LE(lit.height, 12);
  EXPECT_EQ(lit.x - panel.x, 30 + 20 * 1 + 4);
  EXPECT_EQ((lit.y - panel.y - 8 - 4) / 20, 2);
}

}  // namespace realprogram::module_panels_mixers_test
