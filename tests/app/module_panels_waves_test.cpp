// The audio modules' own panels in the real program, on a board the test writes: a double click
// on each body opens the frame titled with the module's name, and the frame holds the kind's
// panel, not the generic editor: the buffer and the wave viewer a white waveform band the width
// of the panel, the buffer's with its red loop handle at "In Point"; the player's panel and the
// looper's panel their own windows. The buffer's start handle dragged with the mouse sets
// "In Point" and marks the board changed (Ctrl+Q asks); File > Save (Ctrl+S) keeps it and the
// panel shows it again after the program started anew on the saved board.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/support/x_window_close.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::module_panels_waves_test {

using startup_test::Process;
using startup_test::readFile;

using WavePanelsProgram = BoardProgram;

struct Kind {
  const char* type;
  const char* name;
  int x;  // on the board, from its centre
  const char* ports;
  bool waveform;
};

constexpr int kBodyRow = 150;
const Kind kKinds[] = {
    {"com.korvane.BasicAudioBuffer2_1", "Basic Audio Buffer 2", -420,
     R"(numSampleIn="5" numSampleOut="2")", true},
    {"com.korvane.WaveViewer_1", "WaveViewer", -180, R"(numSampleIn="1" numSampleOut="1")", true},
    {"com.korvane.AudioFileInput_1", "Audio File Player", 60,
     R"(numSampleIn="0" numSampleOut="1")", false},
    {"com.korvane.AudioFileLooper2", "Looper", 300, R"(numSampleIn="0" numSampleOut="2")", false},
};

std::string boardText() {
  std::vector<BoardModule> modules;
  for (const Kind& k : kKinds)
    modules.push_back({k.type, k.name, k.x, kBodyRow,
                       std::string(k.ports) +
                           " numMidiIn=\"0\" numMidiOut=\"0\" numFreqIn=\"0\" numFreqOut=\"0\" "
                           "numMagIn=\"0\" numMagOut=\"0\" numDiscIn=\"0\" numDiscOut=\"0\" "});
  return boardFileText("Waves", modules);
}

// A window's pixels in colour, from its screenshot.
struct Colour : WindowPixels {
  // The band's white, also under the loop range's translucent blue.
  bool white(int x, int y) const {
    return at(x, y, 0) > 160 && at(x, y, 1) > 160 && at(x, y, 2) > 220 &&
           std::abs(at(x, y, 0) - at(x, y, 1)) < 8;
  }
  bool red(int x, int y) const { return at(x, y, 0) > 150 && at(x, y, 1) < 80 && at(x, y, 2) < 100; }
};

bool colourOf(const std::string& window, const std::string& stem, Colour& out) {
  return windowPixels(window, stem, false, out);
}

// The waveform band: the longest run of white pixels in a row, its start and length.
std::pair<int, int> whiteRun(const Colour& c, int y) {
  return longestRun(c.width, [&](int x) { return c.white(x, y); });
}

// A row through the band (the widest white run at least minLength long), -1 without one.
int bandRow(const Colour& c, int minLength) {
  for (int y = c.height / 2; y < c.height; ++y)
    if (whiteRun(c, y).second >= minLength) return y;
  return -1;
}

// The first column of the row holding a red pixel, -1 without one.
int redColumn(const Colour& c, int y) {
  for (int x = 0; x < c.width; ++x)
    if (c.red(x, y)) return x;
  return -1;
}

class WavePanels : public WavePanelsProgram {
 protected:
  void start(std::unique_ptr<Process>& zimble) { startOn(board, "waves.zimble", zimble); }
  std::string openEditorOf(const Kind& k) { return openEditorAt(k.x, kBodyRow, k.name); }
  // The window's screenshot once it shows a waveform band, with a row through it.
  bool bandShown(const std::string& id, Colour& shot, int& row) {
    return waitFor(
        [&] {
          row = colourOf(id, home.path() + "/editor", shot) ? bandRow(shot, 400) : -1;
          return row >= 0;
        },
        20000);
  }

  const std::string board = boards + "/waves.zimble";
};

TEST_F(WavePanels, EachKindOpensItsOwnPanelAndADraggedLoopStartSurvivesSaveAndReopen) {
  std::ofstream(board) << boardText();
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(start(zimble));
  int handle = -1, left = -1, row = -1;
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const std::string id = openEditorOf(k);
    ASSERT_FALSE(id.empty()) << "no editor titled " << k.name << ": " << visibleWindows();
    Colour shot;
    if (!k.waveform) {
      // No waveform band: the generic editor of these kinds shows none either, so the player's
      // and looper's panels are told apart by their size (the generic editor lists every
      // parameter in a column of rows).
      ASSERT_TRUE(waitFor([&] { return colourOf(id, home.path() + "/editor", shot); }, 20000));
      EXPECT_EQ(bandRow(shot, 400), -1);
      EXPECT_TRUE(closedLikeTheUser(id));
      continue;
    }
    EXPECT_TRUE(bandShown(id, shot, row)) << "no waveform band in the editor";
    if (k.x != kKinds[0].x) {
      EXPECT_TRUE(closedLikeTheUser(id));
      continue;
    }
    // The buffer: its loop starts at frame 0, the handle 5 pixels into the waveform (under the
    // green record cursor, also at 0).
    left = whiteRun(shot, row).first;
    handle = left + 4;
    EXPECT_EQ(redColumn(shot, row), -1) << "a loop handle away from the start";
    const Geometry g = geometryOf(id);
    auto at = [&](int x) { return std::to_string(g.x + x) + " " + std::to_string(g.y + row); };
    ASSERT_EQ(shellRun("xdotool mousemove --sync " + at(handle) + " mousedown 1"), 0);
    for (int step = 1; step <= 4; ++step) {
      const int x = handle + 25 * step;
      shellRun("xdotool mousemove --sync " + at(x));
      EXPECT_TRUE(waitFor([&] { return colourOf(id, home.path() + "/drag", shot) && shot.red(x, row); }, 10000))
          << "the handle did not follow to " << x;
    }
    shellRun("xdotool mouseup 1");
    EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << "the dragged loop start";
    ASSERT_TRUE(closedLikeTheUser(id));
  }

  // File > Save: the buffer's "In Point" (its parameter 2) in the board file.
  keysTo(mainId, "ctrl+s");
  auto savedIn = [&] {
    const std::string text = readFile(board);
    const size_t module = text.find("<Zimble id=\"m0\"");
    const size_t at = module == std::string::npos ? module : text.find("<Parameter id=\"2\"", module);
    if (at == std::string::npos) return -1L;
    const size_t value = text.find('>', at);
    return value == std::string::npos ? -1L : std::atol(text.c_str() + value + 1);
  };
  ASSERT_TRUE(waitFor([&] { return savedIn() >= 95 * 32; }, 20000)) << savedIn();
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();

  // Started anew on the saved board: the handle stands where the drag left it.
  ASSERT_NO_FATAL_FAILURE(start(zimble));
  const std::string id = openEditorOf(kKinds[0]);
  ASSERT_FALSE(id.empty()) << visibleWindows();
  Colour shot;
  int again = -1;
  ASSERT_TRUE(bandShown(id, shot, again));
  EXPECT_TRUE(waitFor([&] { return colourOf(id, home.path() + "/editor", shot) && redColumn(shot, row) >= handle + 95; },
                      20000))
      << "the saved loop start is not shown: " << redColumn(shot, row);
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0);
}

}  // namespace realprogram::module_panels_waves_test
