// The real program on X servers of 96, 144 and 192 dots per inch whose desktop text density
// (Xft.dpi) is the same, and of 96 under GDK_SCALE=2, 1920 by 1080, under a window manager: each
// editor window opens whole. Its window lies on the screen with its frame; nothing drawn in it
// runs into its lower or right edge; its last controls (those the design puts lowest and
// rightmost) are read whole from its drawn pixels with tesseract; the Audio Matrix shows its 8
// rows of 8 cells, the step sequencer its roll's 12 note rows whole and the bank of values its
// strokes at the scale (20 view units wide, side by side). A window too small for its
// panel scrolls it and hides its last rows, which the pixels show.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/app/drawn_buttons.h"
#include "tests/app/drawn_words.h"
#include "tests/app/program_at_density.h"

namespace realprogram::ui_scale_editors_program_test {

// What an editor shows besides its words: the Audio Matrix its cells, the step sequencer its
// roll's note rows, the bank of values its value strokes.
enum class Drawn { Words, MatrixCells, RollRows, ValueStrokes };

// The editors looked at (the kinds of the 11 whose editors a user opened cut under GDK_SCALE=2
// among them: the ADSR and AHDSR envelopes, the Audio Matrix, the step sequencer): the module
// (its name the window's title), the words of its last controls (those lowest and rightmost in
// its design, and the frame's rows) and what else it draws.
const struct Editor {
  BoardModule module;
  std::vector<std::string> words;
  Drawn drawn = Drawn::Words;
} kEditors[] = {
    {{"com.korvane.Gain", "G", -450, 100, ""}, {"Amplitude", "Mutate", "Learn"}},
    {{"com.korvane.GraphicalTriggeredEnvelope", "E", -300, 100, ""},
     {"Edit", "Envelope", "Slide", "Force", "zero", "retrigger"}},
    {{"com.korvane.MIDICCFilter", "F", -150, 100, ""},
     {"127", "Send", "non", "messages", "rejected", "output", "Range"}},
    {{"com.korvane.MidiStepSequencer", "S", 0, 100, ""},
     {"Playlist", "Edit", "PlayList", "Open", "Save"},
     Drawn::RollRows},
    {{"com.korvane.Oscillator", "O", 150, 100, ""}, {"Wave", "Type", "Sine", "Band", "Limited"}},
    {{"com.korvane.XY", "XY", 300, 100, ""}, {"Origin", "bottom", "left"}},
    {{"com.korvane.SpectralGraph", "SG", -450, -100, ""},
     {"PVOC", "Select", "file", "22050", "Inverse"}},
    {{"com.korvane.BasicADSREnvelope", "A", -300, -100, ""},
     {"Zero", "Retrigger", "Smooth", "Release", "current", "value"}},
    {{"com.korvane.MatrixMixer_4", "M", -150, -100, ""}, {"In", "Out"}},
    {{"com.korvane.Comment", "C", 0, -100, ""}, {"Presets", "Rename"}},
    {{"com.korvane.ADSREnvelope", "AD", 150, -100, ""},
     {"Attack", "Decay", "Sustain", "Release", "Zero", "Retrigger", "Smooth", "current", "value"}},
    {{"com.korvane.AHDSREnvelope", "AH", 300, -100, ""},
     {"Attack", "Hold", "Decay", "Sustain", "Release", "Zero", "Retrigger", "Smooth", "current",
      "value"}},
    {{"com.korvane.AudioMatrix", "AM", 450, 100, ""},
     {"Use", "fade", "windows"},
     Drawn::MatrixCells},
    // Its values a quarter and three quarters up in turn: each stroke apart from its neighbours.
    {{"com.korvane.VariablesMulti_8",
      "V",
      450,
      -100,
      "",
      {{0, "0.25"},
       {1, "0.75"},
       {2, "0.25"},
       {3, "0.75"},
       {4, "0.25"},
       {5, "0.75"},
       {6, "0.25"},
       {7, "0.75"}}},
     {"Presets", "Rename"},
     Drawn::ValueStrokes},
};

// The screens: density, whether the desktop's text density is set as well, GDK's factor, and
// the scale the program's drawing takes in the screen's pixels.
const struct Screen {
  int dpi;
  bool desktopText;
  int gdkScale;
  double scale;
  std::string name() const {
    return std::to_string(dpi) + " dpi" +
           (gdkScale > 1 ? " under GDK_SCALE=" + std::to_string(gdkScale) : "");
  }
} kScreens[] = {{96, true, 1, 1.0}, {144, true, 1, 1.5}, {192, true, 1, 2.0}, {96, false, 2, 2.0}};

// The grounds of the labelled boxes an editor draws: the skin's buttons (up, down), and the
// panels' own toggles (off, on), with the grey level of each colour.
const struct {
  const char* colour;
  int grey;
} kLabelGrounds[] = {
    {kButtonColours[0], 176}, {kButtonColours[1], 116}, {"#7C7C7C", 124}, {"#2E4F6E", 74}};

// The words of an editor's screenshot: read on the whole window (its greys spread, for the dark
// labels on the dark ground, and in black and white), and on a page of its labelled boxes alone, in
// their places, each made black on white a quarter of the way from its ground to its text (dark on
// a light ground, light on a dark one).
std::set<std::string> editorWords(const std::string& png, const std::string& stem) {
  std::set<std::string> words = wordsOf(textRead(png, "", stem, true));
  words.merge(wordsReadAtThreshold(png, "", stem, 45));
  std::string boxes;
  for (const auto& ground : kLabelGrounds) {
    const bool lightText = ground.grey < 100;
    const int percent = lightText ? (255 - ground.grey) * 75 / 255 : ground.grey * 75 / 255;
    for (const DrawnButton& b : whiteBlobsOf(png,
                                             std::string("-fuzz 4% -fill white -opaque '") +
                                                 ground.colour + "' -fill black +opaque white",
                                             80, 8)) {
      if (b.height < 10 || b.height > 90 || b.width <= b.height + 2 || b.width > 1000) continue;
      boxes += " \\( '" + png + "' -crop " + std::to_string(b.width) + "x" +
               std::to_string(b.height) + "+" + std::to_string(b.x) + "+" + std::to_string(b.y) +
               " +repage -colorspace Gray" + (lightText ? " -negate" : "") + " -threshold " +
               std::to_string(percent) + "% \\) -geometry +" + std::to_string(b.x) + "+" +
               std::to_string(b.y) + " -composite";
    }
  }
  if (boxes.empty()) return words;
  const std::string page = stem + "-boxes-ocr.png";
  shellRun("convert '" + png + "' -fill white -colorize 100%" + boxes +
           " -resize 300% -bordercolor white -border 20 '" + page + "' 2>/dev/null");
  words.merge(wordsOf(output("tesseract '" + page + "' - --psm 11 2>/dev/null")));
  return words;
}

// The skin's window background, or the bar behind the frame's rows.
bool isBackground(const WindowPixels& p, int x, int y) {
  const auto near = [&](int r, int g, int b) {
    return std::abs(p.at(x, y, 0) - r) <= 6 && std::abs(p.at(x, y, 1) - g) <= 6 &&
           std::abs(p.at(x, y, 2) - b) <= 6;
  };
  return near(72, 76, 84) || near(60, 64, 70);
}

// Nothing drawn runs into the window's lower or right edge: its last rows (left of the size
// grip in the status line's corner) and its last columns (above that corner) are background, as
// many as the design leaves (`right` at the right edge).
::testing::AssertionResult marginsKept(const WindowPixels& p, double scale, int bottom, int right,
                                       const std::string& what) {
  const int grip = int(30 * scale);
  const auto rowClear = [&](int y) {
    for (int x = 0; x < p.width - grip; ++x)
      if (!isBackground(p, x, y)) return false;
    return true;
  };
  const auto columnClear = [&](int x) {
    for (int y = 0; y < p.height - grip; ++y)
      if (!isBackground(p, x, y)) return false;
    return true;
  };
  int rows = 0, columns = 0;
  while (rows < p.height && rowClear(p.height - 1 - rows)) ++rows;
  while (columns < p.width && columnClear(p.width - 1 - columns)) ++columns;
  if (rows >= bottom && columns >= right) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << what << ": its drawing reaches " << rows << " rows from its lower edge and " << columns
         << " columns from its right edge (" << bottom << " and " << right
         << " left clear by its design)";
}

// The Audio Matrix's cells: squares of the cells' grey, 10 view units a side or more at the
// scale, grouped in rows; the rows holding 8 cells whole.
int matrixRowsOfEightCells(const std::string& png, double scale) {
  const int least = int(10 * scale);
  std::vector<DrawnButton> cells;
  for (const DrawnButton& b :
       whiteBlobsOf(png, "-fuzz 4% -fill white -opaque '#7C7C7C' -fill black +opaque white",
                    least * least / 2, 4))
    if (b.width >= least && b.height >= least && std::abs(b.width - b.height) <= 2)
      cells.push_back(b);
  std::sort(cells.begin(), cells.end(),
            [](const DrawnButton& a, const DrawnButton& b) { return a.y < b.y; });
  int rows = 0;
  for (size_t i = 0; i < cells.size();) {
    size_t j = i;
    while (j < cells.size() && cells[j].y - cells[i].y <= cells[i].height / 2) ++j;
    rows += j - i == 8 ? 1 : 0;
    i = j;
  }
  return rows;
}

// The step sequencer's roll: its whole note rows, between the horizontal lines of its grid (rows
// over half of whose width bright pixels run) on its black canvas (from the window's first row
// that is mostly black, below the frame's rows and the panel's controls).
int rollRowsWhole(const WindowPixels& grey) {
  const auto share = [&](int y, const std::function<bool(int)>& in) {
    int n = 0;
    for (int x = 0; x < grey.width; ++x) n += in(grey.at(x, y)) ? 1 : 0;
    return n > grey.width / 2;
  };
  int y = 0;
  while (y < grey.height && !share(y, [](int v) { return v < 16; })) ++y;
  int lines = 0;
  for (bool inLine = false; y < grey.height; ++y) {
    const bool line = share(y, [](int v) { return v >= 80; });
    if (line && !inLine) ++lines;
    inLine = line;
  }
  return std::max(0, lines - 1);
}

// The bank of values' strokes: the horizontal runs of black (a stroke is 20 view units wide
// at the scale; a label's glyphs are far shorter), left to right; each 20 units wide and
// 20 units right of the one before.
::testing::AssertionResult strokesAtScale(const WindowPixels& grey, double scale, size_t count) {
  const int width = int(20 * scale + 0.5);
  std::vector<std::pair<int, int>> runs;  // left, length
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width;) {
      int end = x;
      while (end < grey.width && grey.at(end, y) < 40) ++end;
      if (end - x >= width * 2 / 3 && end - x <= width * 5 / 4) runs.push_back({x, end - x});
      x = end + 1;
    }
  std::sort(runs.begin(), runs.end());
  // A stroke drawn with a pen of two rows gives a run on each: one a stroke.
  runs.erase(std::unique(runs.begin(), runs.end()), runs.end());
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  std::string seen;
  for (const auto& [left, length] : runs)
    seen += " " + std::to_string(length) + "@" + std::to_string(left);
  if (runs.size() != count)
    return ::testing::AssertionFailure() << runs.size() << " strokes of about " << width
                                         << " pixels, not " << count << ":" << seen;
  for (size_t i = 0; i < runs.size(); ++i)
    if (std::abs(runs[i].second - width) > 2 ||
        (i > 0 && std::abs(runs[i].first - runs[i - 1].first - width) > 2))
      return ::testing::AssertionFailure()
             << "stroke " << i << " not " << width << " pixels wide at " << width
             << " from the one before:" << seen;
  return result;
}

// A screen and the editors looked at on it (a half of them: each half a program of its own, its
// test entry within the per-case limit on a busy machine).
struct Part {
  const Screen* screen;
  size_t from, to;
};

class UIScaleEditorsProgram : public ::testing::TestWithParam<Part> {};

TEST_P(UIScaleEditorsProgram, EveryEditorWindowOpensWhole) {
  if (!densityToolsPresent() || output("command -v tesseract").empty() ||
      output("command -v xprop").empty())
    SKIP_OR_FAIL_WITHOUT_PEER("xdotool, ImageMagick, xwininfo, xprop or tesseract");
  const Part& part = GetParam();
  const std::vector<Editor> editors(std::begin(kEditors) + part.from,
                                    std::begin(kEditors) + part.to);
  std::vector<BoardModule> modules;
  for (const Editor& e : editors) modules.push_back(e.module);
  const Screen& screen = *part.screen;
  SCOPED_TRACE(screen.name());
  ProgramAtDensity at(screen.dpi, screen.desktopText, screen.gdkScale);
  if (!at.up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
  ASSERT_TRUE(at.start("editors", "Editors", modules));
  for (const Editor& editor : editors) {
    const BoardModule& m = editor.module;
    const auto [x, y] = at.bodyOf(m);
    doubleClickAt(x, y);
    const std::string id = windowNamed("^" + m.name + "$", 20000);
    ASSERT_FALSE(id.empty()) << "no editor of " << m.type << ": " << visibleWindows();
    const std::string shot = at.shots + "-" + m.name;
    ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(id, shot + "-drawn.png"); }, 20000));
    ASSERT_TRUE(settledScreenshot(shot + "-settled.png"));
    EXPECT_TRUE(wholeOnScreen(id, m.type));
    WindowPixels colour, grey;
    ASSERT_TRUE(windowPixels(id, shot, false, colour));
    ASSERT_TRUE(greyOf(id, shot + "-grey", grey));
    EXPECT_TRUE(marginsKept(colour, screen.scale, 2, 2, m.type));
    EXPECT_TRUE(allRead(editorWords(shot + ".png", shot), editor.words, m.type));
    if (editor.drawn == Drawn::MatrixCells) {
      EXPECT_EQ(matrixRowsOfEightCells(shot + ".png", screen.scale), 8)
          << m.type << ": rows of 8 cells drawn whole";
    }
    if (editor.drawn == Drawn::RollRows) {
      EXPECT_GE(rollRowsWhole(grey), 12) << m.type << ": the roll's note rows drawn whole";
    }
    if (editor.drawn == Drawn::ValueStrokes) {
      EXPECT_TRUE(strokesAtScale(grey, screen.scale, 8)) << m.type;
    }
    ASSERT_TRUE(closedLikeTheUser(id));
  }
  EXPECT_EQ(at.program->terminate(30000), 0);
}

// One suite a screen and half of the editors: each runs as a test entry of its own, in parallel
// with the others.
constexpr size_t kHalf = std::size(kEditors) / 2, kAll = std::size(kEditors);
INSTANTIATE_TEST_SUITE_P(At96, UIScaleEditorsProgram,
                         ::testing::Values(Part{&kScreens[0], 0, kHalf}));
INSTANTIATE_TEST_SUITE_P(At96Rest, UIScaleEditorsProgram,
                         ::testing::Values(Part{&kScreens[0], kHalf, kAll}));
INSTANTIATE_TEST_SUITE_P(At144, UIScaleEditorsProgram,
                         ::testing::Values(Part{&kScreens[1], 0, kHalf}));
INSTANTIATE_TEST_SUITE_P(At144Rest, UIScaleEditorsProgram,
                         ::testing::Values(Part{&kScreens[1], kHalf, kAll}));
INSTANTIATE_TEST_SUITE_P(At192, UIScaleEditorsProgram,
                         ::testing::Values(Part{&kScreens[2], 0, kHalf}));
INSTANTIATE_TEST_SUITE_P(At192Rest, UIScaleEditorsProgram,
                         ::testing::Values(Part{&kScreens[2], kHalf, kAll}));
INSTANTIATE_TEST_SUITE_P(At96UnderGdkScale2, UIScaleEditorsProgram,
                         ::testing::Values(Part{&kScreens[3], 0, kHalf}));
INSTANTIATE_TEST_SUITE_P(At96UnderGdkScale2Rest, UIScaleEditorsProgram,
                         ::testing::Values(Part{&kScreens[3], kHalf, kAll}));

}  // namespace realprogram::ui_scale_editors_program_test
