// The value, transport, monitor, map and key stroke panels in the real program, on a board the
// test writes with one module of each kind: a double click on each body opens a frame titled
// with the module's name that holds the kind's own panel (a screenshot finds the panel's
// container at its design width, the XY marker, the variables multi scale); a modulator bound
// and the transport's in point typed into the panels mark the board changed (Ctrl+Q asks), are
// saved with File > Save and show again in the panels of the reopened board.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/support/x_user.h"
#include "tests/support/x_window_close.h"
#include "widgets/ui_styles.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::module_panels_values_test {

using startup_test::Process;
using startup_test::readFile;

// How the screenshot tells the panel: the longest run of the style's container colour on one
// row is the toolkit panel's design width; or the pure black pixels of a canvas drawn with the
// stock black pen lie within a box of at most that size (the XY marker) or at least that
// height (the variables multi scale labels).
enum class Probe { ContainerWidth, SmallBlackMark, TallBlackColumn, None };

struct PanelCase {
  const char* name;
  const char* type;
  int x, y;  // board position
  Probe probe;
  int size;  // the design width, the marker's largest side, the labels' least height
};

const std::vector<PanelCase>& panelCases() {
  static const std::vector<PanelCase> cases = {
      {"VarA", "com.korvane.Variable", -350, -250, Probe::ContainerWidth, 270},
      {"FreqVar", "com.korvane.FrequencyVariable", -150, -250, Probe::ContainerWidth, 270},
      {"MagVar", "com.korvane.MagnitudeVariable", 50, -250, Probe::ContainerWidth, 270},
      {"Modul", "com.korvane.ParameterModulator", 250, -250, Probe::ContainerWidth, 194},
      {"Note", "com.korvane.Comment", 450, -250, Probe::ContainerWidth, 360},
      {"Bank", "com.korvane.VariablesMulti_8", -350, -50, Probe::TallBlackColumn, 200},
      {"Pad", "com.korvane.XY", -150, -50, Probe::SmallBlackMark, 12},
      // The transport is 580 wide or as wide as its position display ("9999.99.999" in the
      // large font, 264 units here) needs from 329 on with 10 to spare.
      {"Transport", "com.korvane.SyncTransport", 50, -50, Probe::ContainerWidth, 603},
      // The monitor panels are one pixel larger than their content, which zooms to fit: by
      // 341 / 340 across the audio monitor's, by 431 / 430 down the others'.
      {"AMon", "com.korvane.AudioMonitor", 250, -50, Probe::ContainerWidth, 341},
      {"MMon", "com.korvane.MIDIMonitor", 450, -50, Probe::ContainerWidth, 340},
      {"MMonB", "com.korvane.MIDIMonitor2", -350, 150, Probe::ContainerWidth, 340},
      {"DMon", "com.korvane.discrete.Monitor", -150, 150, Probe::ContainerWidth, 340},
      {"SMap", "com.korvane.SampleMap", 50, 150, Probe::None, 0},
      {"MMap", "com.korvane.MIDIMap", 250, 150, Probe::None, 0},
      {"Keys", "com.korvane.KeyStroke", 450, 150, Probe::None, 0},
  };
  return cases;
}

std::string boardText() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout scaleFactor=\"1\">\n"
      "\t<MediaPool>\n\t</MediaPool>\n"
      "\t<ZimbleGroup id=\"main\" displayName=\"Panels\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\n\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n";
  int index = 0;
  for (const PanelCase& c : panelCases()) {
    text += "\t\t<Zimble id=\"m" + std::to_string(index++) + "\" type=\"" + c.type +
            "\" displayName=\"" + c.name + "\" processingMode=\"process\">\n" +
            "\t\t\t<Geometry x=\"" + std::to_string(c.x) + "\" y=\"" + std::to_string(c.y) +
            "\" w=\"0\" h=\"0\"/>\n\t\t</Zimble>\n";
  }
  return text + "\t</ZimbleGroup>\n</BoardLayout>\n";
}

// The RGB pixels of a window's place on a screenshot.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
  bool is(int x, int y, const korvane::CColor& c) const {
    const unsigned char* p = at(x, y);
    return p[0] == c.red && p[1] == c.green && p[2] == c.blue;
  }
};

Pixels pixelsOf(const std::string& png, const Geometry& g, const std::string& rawPath) {
  Pixels out;
  if (shellRun("convert " + png + " -crop " + cropOf(g) + " +repage -depth 8 rgb:" + rawPath) != 0)
    return out;
  out.width = g.width;
  out.height = g.height;
  std::ifstream in(rawPath, std::ios::binary);
  out.rgb.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (out.rgb.size() != size_t(g.width) * g.height * 3) out = Pixels{};
  return out;
}

int longestRunOf(const Pixels& p, const korvane::CColor& c) {
  int longest = 0;
  for (int y = 0; y < p.height; ++y) {
    int run = 0;
    for (int x = 0; x < p.width; ++x) {
      run = p.is(x, y, c) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

// Width and height of the box around the pure black pixels; 0, 0 without any.
std::pair<int, int> blackBoxOf(const Pixels& p) {
  const korvane::CColor black(0, 0, 0, 255);
  int left = p.width, right = -1, top = p.height, bottom = -1;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.is(x, y, black)) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  if (right < 0) return {0, 0};
  return {right - left + 1, bottom - top + 1};
}

class ModulePanelsProgram : public RealProgram {
 protected:
  // The board's centre on the screen once the main window shows it.
  ::testing::AssertionResult findBoardCentre(const std::string& mainId) {
    const Geometry g = geometryOf(mainId);
    const auto [top, bottom] = drawnBoardRows(mainId, home.path() + "/board.png");
    if (top <= 0 || bottom - top < 300)
      return ::testing::AssertionFailure() << "no board found in the main window";
    centreX = g.x + g.width / 2;
    centreY = g.y + top + (bottom - top) / 2;
    return ::testing::AssertionSuccess();
  }
  // The double click on the module's body and its frame, mapped and drawn: the frame's id.
  std::string openPanel(const PanelCase& c) {
    doubleClickAt(centreX + c.x + 15, centreY - c.y + 14);
    const std::string id = windowNamed(std::string("^") + c.name + "$", 20000);
    if (!id.empty()) settledScreenshot(home.path() + "/frame.png", 20000);
    return id;
  }
  void closePanel(const std::string& id) {
    const std::string frame = testenv::xFrameOf(id);
    testenv::closeWindowLikeTheUser(id);
    waitFor([&] { return testenv::xOffScreen(id, frame); }, 10000);
  }
  Pixels framePixels(const std::string& id) {
    const std::string png = home.path() + "/frame.png";
    settledScreenshot(png, 20000);
    return pixelsOf(png, geometryOf(id), home.path() + "/frame.rgb");
  }
  // The top-left corner of the toolkit panel in the frame: the first pixel of the first row
  // whose container run is the design width.
  std::pair<int, int> panelOrigin(const Pixels& p, int width) {
    for (int y = 0; y < p.height; ++y) {
      int run = 0;
      for (int x = 0; x < p.width; ++x) {
        run = p.is(x, y, container) ? run + 1 : 0;
        if (run == width && (x + 1 == p.width || !p.is(x + 1, y, container)))
          return {x + 1 - width, y};
      }
    }
    return {-1, -1};
  }

  int centreX = 0, centreY = 0;
  const korvane::CColor container =
      korvane::UIStyles("").getColour("Default", korvane::kStyleContainerBackground, 1);
};

TEST_F(ModulePanelsProgram, EachKindsDoubleClickOpensItsOwnPanelInAFrameTitledWithItsName) {
  const std::string board = boards + "/panels.zimble";
  std::ofstream(board) << boardText();
  Process zimble({program, board}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("panels.zimble", mainId));
  ASSERT_TRUE(findBoardCentre(mainId));

  for (const PanelCase& c : panelCases()) {
    SCOPED_TRACE(c.name);
    const std::string id = openPanel(c);
    ASSERT_FALSE(id.empty()) << "no frame titled " << c.name << "; windows: " << visibleWindows();
    const Pixels p = framePixels(id);
    ASSERT_GT(p.width, 0) << "no screenshot of the frame";
    switch (c.probe) {
      case Probe::ContainerWidth:
        EXPECT_EQ(longestRunOf(p, container), c.size);
        break;
      case Probe::SmallBlackMark: {
        const auto [w, h] = blackBoxOf(p);
        EXPECT_GT(w, 0);
        EXPECT_LE(w, c.size);
        EXPECT_LE(h, c.size);
        break;
      }
      case Probe::TallBlackColumn:
        EXPECT_GE(blackBoxOf(p).second, c.size);
        break;
      case Probe::None:
        break;
    }
    closePanel(id);
  }
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble.wait(60000), 0) << "windows: " << visibleWindows();
}

// The case of a name.
const PanelCase& panelCase(const std::string& name) {
  for (const PanelCase& c : panelCases())
    if (name == c.name) return c;
  return panelCases().front();
}

// A click into a field of the panel at design point (x, y) of the frame's panel, keys that
// replace the field's text, Return.
void typeIntoField(const std::string& frameId, std::pair<int, int> origin, int x, int y,
                   const std::string& text) {
  const Geometry g = geometryOf(frameId);
  shellRun("xdotool windowfocus --sync " + frameId + " >/dev/null 2>&1");
  shellRun("xdotool mousemove " + std::to_string(g.x + origin.first + x) + " " +
           std::to_string(g.y + origin.second + y) + " click 1");
  shellRun("xdotool key --clearmodifiers --delay 40 ctrl+a BackSpace");
  shellRun("xdotool type --delay 40 '" + text + "'");
  shellRun("xdotool key --clearmodifiers Return");
  // A click on the panel's empty corner takes the keyboard focus from the field, which a
  // focused field shows.
  shellRun("xdotool mousemove " + std::to_string(g.x + origin.first + 3) + " " +
           std::to_string(g.y + origin.second + 3) + " click 1");
}

TEST_F(ModulePanelsProgram, AModulatorBoundAndAnInPointTypedInTheirPanelsAreSavedAndShownOnReopen) {
  const std::string board = boards + "/panels.zimble";
  std::ofstream(board) << boardText();
  const PanelCase& modulator = panelCase("Modul");
  const PanelCase& transport = panelCase("Transport");
  // The rows of the two fields edited, as the panels draw them, in the first run and after.
  std::vector<Pixels> shown[2];
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "edited" : "reopened");
    Process zimble({program, board}, home.path() + "/zimble" + std::to_string(run) + ".out");
    std::string mainId;
    ASSERT_TRUE(startedWith("panels.zimble", mainId));
    ASSERT_TRUE(findBoardCentre(mainId));
    for (const PanelCase* c : {&modulator, &transport}) {
      std::string id = openPanel(*c);
      ASSERT_FALSE(id.empty()) << "no frame titled " << c->name;
      Pixels p = framePixels(id);
      std::pair<int, int> origin = panelOrigin(p, c->size);
      ASSERT_GE(origin.first, 0) << "no panel of width " << c->size << " in " << c->name;
      if (run == 0) {
        // The Max field, and the In editor (its musical time); then the panel afresh, as the
        // reopened board will show it, without a focused control.
        if (c == &modulator)
          typeIntoField(id, origin, 150, 20, "5");
        else
          typeIntoField(id, origin, 60, 14, "2.1.0");
        closePanel(id);
        EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << c->name;
        id = openPanel(*c);
        ASSERT_FALSE(id.empty()) << "no frame titled " << c->name << " again";
        p = framePixels(id);
        origin = panelOrigin(p, c->size);
      }
      // The row of the fields: 40 units of the modulator, the In row of the transport.
      Geometry rows = geometryOf(id);
      rows.x += origin.first;
      rows.y += origin.second;
      rows.width = c->size;
      rows.height = c == &modulator ? 40 : 22;
      shown[run].push_back(pixelsOf(home.path() + "/frame.png", rows, home.path() + "/rows.rgb"));
      closePanel(id);
    }
    if (run == 0) {
      keysTo(mainId, "ctrl+s");
      ASSERT_TRUE(waitFor(
          [&] { return readFile(board).find("userMax=\"5\"") != std::string::npos; }, 20000))
          << readFile(board);
    }
    keysTo(mainId, "ctrl+q");
    EXPECT_EQ(zimble.wait(60000), 0) << "windows: " << visibleWindows();
  }
  // The saved board holds the modulator's range maximum and the in point, 4 quarter notes.
  const std::string saved = readFile(board);
  EXPECT_NE(saved.find("userMax=\"5\""), std::string::npos) << saved;
  const size_t transportAt = saved.find("displayName=\"Transport\"");
  ASSERT_NE(transportAt, std::string::npos);
  const std::string transportPart =
      saved.substr(transportAt, saved.find("</Zimble>", transportAt) - transportAt);
  const size_t inAt = transportPart.find("<Parameter id=\"10\"");
  ASSERT_NE(inAt, std::string::npos) << transportPart;
  const size_t valueAt = transportPart.find('>', inAt) + 1;
  EXPECT_DOUBLE_EQ(std::atof(transportPart.c_str() + valueAt), 4.0) << transportPart;
  ASSERT_EQ(shown[0].size(), 2u);
  ASSERT_EQ(shown[1].size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    ASSERT_GT(shown[0][k].width, 0);
    EXPECT_TRUE(shown[0][k].rgb == shown[1][k].rgb) << "panel " << k << " shows other values";
  }
}

}  // namespace realprogram::module_panels_values_test
