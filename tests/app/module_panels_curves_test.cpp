// The drawn-curve modules' own panels in the real program, on a board the test writes: a double
// click on each body opens the frame titled with the module's name, and the frame holds the
// curve canvas (its zero curve drawn as one long line along the plot's bottom), not the generic
// editor. A curve drawn with the mouse on the Spectral Graph marks the board changed (Ctrl+Q
// asks), is saved with File > Save (Ctrl+S) and shown again by its panel after the program
// started anew on the saved board. An analyser and a Magnitude Value Display that no cable
// leaves, fed an oscillator through an FFT, show its spectrum and its bin's value.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/support/x_window_close.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::module_panels_curves_test {

using startup_test::Process;
using startup_test::readFile;

using CurvePanelsProgram = BoardProgram;

struct Kind {
  const char* type;
  const char* name;
  int x;  // on the board, from its centre (y grows upwards there)
  const char* ports;
};

constexpr int kBodyRow = 150;
const Kind kKinds[] = {
    {"com.korvane.SpectralGraph", "Spectral Graph", -420,
     R"(numFreqIn="0" numFreqOut="1" numMagIn="0" numMagOut="1")"},
    {"com.korvane.SpectralBinDelay2", "Bin Delay", -180,
     R"(numFreqIn="1" numFreqOut="1" numMagIn="1" numMagOut="1")"},
    {"com.korvane.SpectralGraphAnalyzer_1", "Spectral Graph Analyzer", 60,
     R"(numFreqIn="0" numFreqOut="0" numMagIn="1" numMagOut="1")"},
    {"com.korvane.SpectralGraphEditor", "Magnitude EQ", 300,
     R"(numFreqIn="0" numFreqOut="0" numMagIn="1" numMagOut="1")"},
};

std::string boardText() {
  std::vector<BoardModule> modules;
  for (const Kind& k : kKinds)
    modules.push_back({k.type, k.name, k.x, kBodyRow,
                       std::string("numSampleIn=\"0\" numSampleOut=\"0\" numMidiIn=\"0\" "
                                   "numMidiOut=\"0\" ") +
                           k.ports + " numDiscIn=\"0\" numDiscOut=\"0\""});
  return boardFileText("Curves", modules);
}

class CurvePanels : public CurvePanelsProgram {
 protected:
  // The program on the board, the main window drawn; the board's rows in it.
  void start(std::unique_ptr<Process>& zimble) { startOn(board, "curves.zimble", zimble); }
  // The editor of the kind opened by a double click on its body.
  std::string openEditorOf(const Kind& k) { return openEditorAt(k.x, kBodyRow, k.name); }
  // The window's screenshot once it shows a long line (the plot), with the line's row.
  bool plotShown(const std::string& id, WindowPixels& shot, int& line) {
    return waitFor(
        [&] {
          line = greyOf(id, home.path() + "/editor", shot) ? lowestLongLine(shot, 300) : -1;
          return line >= 0;
        },
        20000);
  }

  const std::string board = boards + "/curves.zimble";
  // The row of the drawn stretch in the Spectral Graph's window.
  int y = -1;
};

TEST_F(CurvePanels, EachKindOpensItsCurvePanelAndADrawnCurveSurvivesSaveAndReopen) {
  std::ofstream(board) << boardText();
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(start(zimble));
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string id = openEditorOf(k);
    ASSERT_FALSE(id.empty()) << "no editor titled " << k.name << ": " << visibleWindows();
    WindowPixels shot;
    int line = -1;
    EXPECT_TRUE(plotShown(id, shot, line)) << "no curve canvas in the editor";
    if (k.x != kKinds[0].x) {
      EXPECT_TRUE(closedLikeTheUser(id));
      continue;
    }
    // The Spectral Graph: a drag along a row 100 pixels above the bottom line, one motion at a
    // time, each waited for until the curve shows under the pointer.
    const Geometry g = geometryOf(id);
    const int left = brightRun(shot, line).first;
    y = line - 100;
    auto at = [&](int x) { return std::to_string(g.x + x) + " " + std::to_string(g.y + y); };
    // The pointer over the canvas first: once the hover readout has changed the status line
    // below the plot, the canvas takes the pointer, and the press goes to it.
    const WindowPixels before = shot;
    ASSERT_EQ(shellRun("xdotool mousemove " + at(left + 20)), 0);
    auto statusChanged = [&] {
      if (!greyOf(id, home.path() + "/hover", shot) || shot.height != before.height) return false;
      for (int row = line + 1; row < shot.height; ++row)
        for (int col = 0; col < shot.width; ++col)
          if (shot.at(col, row) != before.at(col, row)) return true;
      return false;
    };
    ASSERT_TRUE(waitFor(statusChanged, 10000)) << "no hover readout";
    ASSERT_EQ(shellRun("xdotool mousedown 1"), 0);
    // The plot's 256 positions over fewer than twice as many columns: a column between two
    // positions shows the edited one in the column left of it.
    for (int x = left + 40; x <= left + 240; x += 40) {
      shellRun("xdotool mousemove " + at(x));
      EXPECT_TRUE(waitFor(
          [&] {
            return greyOf(id, home.path() + "/drag", shot) &&
                   (brightNear(shot, x, y) || brightNear(shot, x - 1, y));
          },
          10000))
          << "no curve under the pointer at " << x;
    }
    shellRun("xdotool mouseup 1");
    EXPECT_GE(brightRunNear(shot, y), 150) << "the drawn stretch";
    EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << "the drawn curve";
    ASSERT_TRUE(closedLikeTheUser(id));
  }

  // File > Save: the curve's values in the board file.
  keysTo(mainId, "ctrl+s");
  auto savedCurve = [&] {
    const std::string text = readFile(board);
    const size_t at = text.find("valuesForBin");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('"', at + 14) - at);
  };
  ASSERT_TRUE(waitFor([&] { return savedCurve().find_first_of("123456789") != std::string::npos; },
                      20000))
      << savedCurve().substr(0, 200);
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();

  // Started anew on the saved board: the panel shows the drawn stretch again.
  ASSERT_NO_FATAL_FAILURE(start(zimble));
  const std::string id = openEditorOf(kKinds[0]);
  ASSERT_FALSE(id.empty()) << visibleWindows();
  WindowPixels shot;
  EXPECT_TRUE(waitFor([&] { return greyOf(id, home.path() + "/editor", shot) && brightRunNear(shot, y) >= 150; },
                      20000))
      << "the saved curve is not drawn";
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0);
}

// The example board's 220 Hz oscillator -> FFT "Samples" -> "Magnitude Output Port 1" -> the
// analyser's "Magnitude Input Channel 1" and a Magnitude Value Display reading bin 3; nothing
// leaves either, so no pull reaches them.
std::string spectrumBoardText() {
  const std::string none = "numMidiIn=\"0\" numMidiOut=\"0\" numDiscIn=\"0\" numDiscOut=\"0\" ";
  const std::string value = none + "numSampleIn=\"0\" numSampleOut=\"1\" numFreqIn=\"0\" "
                                   "numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\"";
  const std::vector<BoardModule> modules = {
      {"com.korvane.Constant", "Frequency", -300, 150, value, {{1, "220.0"}}},
      {"com.korvane.Constant", "Amplitude", -300, 0, value, {{1, "0.5"}}},
      {"com.korvane.Oscillator", "Oscillator_0", -150, 150,
       none + "numSampleIn=\"4\" numSampleOut=\"1\" numFreqIn=\"0\" numFreqOut=\"0\" "
              "numMagIn=\"0\" numMagOut=\"0\""},
      {"com.korvane.FFT", "FFT", 0, 150,
       none + "numSampleIn=\"1\" numSampleOut=\"0\" numFreqIn=\"0\" numFreqOut=\"1\" "
              "numMagIn=\"0\" numMagOut=\"1\""},
      {"com.korvane.SpectralGraphAnalyzer_1", "Spectral Graph Analyzer", 150, 150,
       none + "numSampleIn=\"0\" numSampleOut=\"0\" numFreqIn=\"0\" numFreqOut=\"0\" "
              "numMagIn=\"1\" numMagOut=\"1\""},
      {"com.korvane.Constant", "Bin", 0, -50, value, {{1, "3.0"}}},
      {"com.korvane.MagnitudeValueDisplay", "Magnitude Value Display", 150, -50,
       none + "numSampleIn=\"1\" numSampleOut=\"0\" numFreqIn=\"0\" numFreqOut=\"0\" "
              "numMagIn=\"1\" numMagOut=\"1\""},
  };
  const std::vector<BoardCable> cables = {
      {0, 0, 2, 0}, {1, 0, 2, 1}, {2, 0, 3, 0}, {3, 1, 4, 0}, {3, 1, 6, 1}, {5, 0, 6, 0}};
  return boardFileText("Spectra", modules, cables);
}

// The analyser's window shows a spectrum: over the flat stretch at the plot's bottom (the bins
// at -oo above the sine), the curve rises 100 to 230 pixels (of the plot's 240) left of that
// stretch, where the sine's bins lie. A flat curve along the whole bottom has nothing there.
bool spectrumDrawn(const WindowPixels& g) {
  int bottom = -1;
  for (int y = g.height - 1; y >= 0 && bottom < 0; --y)
    if (brightRun(g, y).second >= 100) bottom = y;
  if (bottom < 0) return false;
  const int flatFrom = brightRun(g, bottom).first;
  for (int y = std::max(0, bottom - 230); y <= bottom - 100; ++y)
    for (int x = g.width / 5; x < flatFrom; ++x)
      if (g.at(x, y) > 120) return true;
  return false;
}

TEST_F(CurvePanels, AnAnalyserAndAValueDisplayThatNoCableLeavesShowTheSpectrumOfAnOscillator) {
  const std::string spectra = boards + "/spectra.zimble";
  std::ofstream(spectra) << spectrumBoardText();
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOn(spectra, "spectra.zimble", zimble));
  const std::string id = openEditorAt(150, 150, "Spectral Graph Analyzer");
  ASSERT_FALSE(id.empty()) << visibleWindows();
  WindowPixels shot;
  EXPECT_TRUE(waitFor([&] { return greyOf(id, home.path() + "/spectrum", shot) && spectrumDrawn(shot); },
                      20000))
      << "no spectrum in the analyser's window (" << home.path() << "/spectrum.png)";
  ASSERT_TRUE(closedLikeTheUser(id));

  // The display's name on the board is the value of bin 3 (its name saved with File > Save).
  keysTo(mainId, "ctrl+s");
  auto shownValue = [&] {
    const std::string text = readFile(spectra);
    const size_t at = text.find("type=\"com.korvane.MagnitudeValueDisplay\" displayName=\"");
    if (at == std::string::npos) return 0.0;
    return std::atof(text.c_str() + text.find("displayName=\"", at) + 13);
  };
  EXPECT_TRUE(waitFor([&] { return shownValue() > 0.001; }, 20000))
      << readFile(spectra).substr(0, 4000);
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();
}

}  // namespace realprogram::module_panels_curves_test
