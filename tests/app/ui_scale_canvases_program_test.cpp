// The real program on X servers of 96, 144 and 192 dots per inch, under a window manager: the
// editors' own drawn canvases follow the UI scale the display's density gives (1, 1.5, 2) as the
// rest of their windows do. Judged on the drawn pixels of the editor windows:
// - the XY pad: its marker, dragged from the middle of the pad (the values 0.5, 0.5 of a new
//   pad) out beyond its top-left corner, moves by half the pad's side, and the marker's glyph
//   grows with the scale;
// - the step sequencer's roll: the spacing of its step lines and of its note rows;
// - the spectral kinds' canvases (a graph, an analyser's display, an editor): the last frequency
//   label is drawn whole inside the window at every scale.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/app/program_at_density.h"

namespace realprogram::ui_scale_canvases_program_test {

struct Box {
  int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  void add(int x, int y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
  int height() const { return empty() ? 0 : bottom - top + 1; }
};

// The topmost dark mark of `now` that `before` did not have (or, with the two swapped, the one
// that went): the box of the dark pixels changed within a few rows of the first changed row.
Box topmostNewInk(const WindowPixels& before, const WindowPixels& now, int span) {
  Box box;
  int firstRow = -1;
  for (int y = 0; y < now.height && (firstRow < 0 || y <= firstRow + span); ++y)
    for (int x = 0; x < now.width; ++x)
      if (now.at(x, y) < 30 && before.at(x, y) > 60) {
        if (firstRow < 0) firstRow = y;
        box.add(x, y);
      }
  return box;
}

// The median of the distances between consecutive runs of `line` pixels along one row (or one
// column) of the roll: a step line, or a note row's line.
int medianSpacing(int length, const std::function<bool(int)>& line) {
  std::vector<int> starts;
  for (int i = 1; i < length; ++i)
    if (line(i) && !line(i - 1)) starts.push_back(i);
  std::vector<int> gaps;
  for (size_t i = 1; i < starts.size(); ++i) gaps.push_back(starts[i] - starts[i - 1]);
  if (gaps.empty()) return 0;
  std::sort(gaps.begin(), gaps.end());
  return gaps[gaps.size() / 2];
}

// A frequency label of a spectral canvas: the columns of its bright ink.
struct Label {
  int left = 0, right = 0;
  int width() const { return right - left + 1; }
};

// The labels below the plot's bottom line: the lowest long bright row of the window with at
// least four groups of bright ink in the rows below it (the labels and their ticks), the groups
// apart by more than a few pixels. Empty when none is found.
std::vector<Label> frequencyLabels(const WindowPixels& g, int dpi) {
  const int band = 32 * dpi / 96, gap = 6 * dpi / 96;
  for (int axis = g.height - 1; axis >= 0; --axis) {
    if (brightRun(g, axis).second < g.width / 3) continue;
    std::vector<Label> labels;
    int lastInk = -1 << 20;
    for (int x = 0; x < g.width; ++x) {
      bool ink = false;
      for (int y = axis + 2; y < std::min(g.height, axis + band) && !ink; ++y)
        ink = g.at(x, y) > 150;
      if (!ink) continue;
      if (x - lastInk > gap) labels.push_back({x, x});
      labels.back().right = x;
      lastInk = x;
    }
    if (labels.size() >= 4) return labels;
  }
  return {};
}

const std::vector<BoardModule> kModules = {
    {"com.korvane.XY", "XY", -300, 100, ""},
    {"com.korvane.MidiStepSequencer", "S", 0, 100, ""},
    {"com.korvane.SpectralGraph", "SG", 300, 100, ""},
    {"com.korvane.SpectralGraphAnalyzer_1", "SA", -300, -100, ""},
    {"com.korvane.SpectralGraphEditor", "SE", 0, -100, ""},
};

struct Measures {
  int padHalf = 0, markerHeight = 0, column = 0, row = 0;
};

TEST(UIScaleCanvasesProgram, PadRollAndSpectralLabelsFollowTheScaleOfTheDisplaysDensity) {
  if (!densityToolsPresent()) SKIP_OR_FAIL_WITHOUT_PEER("xdotool, ImageMagick or xwininfo");
  std::map<int, Measures> measured;
  for (const int dpi : {96, 144, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    ProgramAtDensity at(dpi);
    if (!at.up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
    ASSERT_TRUE(at.start("canvases", "Canvases", kModules));
    const std::string& shots = at.shots;
    const auto openEditor = [&](const BoardModule& m) {
      const auto [x, y] = at.bodyOf(m);
      doubleClickAt(x, y);
      const std::string id = windowNamed("^" + m.name + "$", 20000);
      if (id.empty()) return id;
      const std::string shot = shots + "-" + m.name;
      if (!waitFor([&] { return testenv::xWindowDrawn(id, shot + "-drawn.png"); }, 20000) ||
          !settledScreenshot(shot + "-settled.png"))
        return std::string();
      return id;
    };
    Measures& m = measured[dpi];

    // The XY pad.
    {
      const std::string id = openEditor(kModules[0]);
      ASSERT_FALSE(id.empty()) << "no XY editor: " << visibleWindows();
      WindowPixels middle, corner;
      ASSERT_TRUE(greyOf(id, shots + "-xy-middle", middle));
      const Geometry g = screenPlaceOf(id);
      // Pressed low in the window near its left edge (inside the pad at every scale), then, once
      // the marker stands there, dragged to the window's top-left corner (left of and above the
      // pad) and let go: the marker stops at the pad's corner.
      const int px = g.x + 10, py = g.y + g.height * 3 / 5;
      shellRun("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py) +
               " mousedown 1");
      WindowPixels pressed;
      ASSERT_TRUE(waitFor(
          [&] {
            return greyOf(id, shots + "-xy-pressed", pressed) &&
                   !topmostNewInk(middle, pressed, 4).empty();
          },
          20000))
          << "the marker did not move to the press";
      shellRun("xdotool mousemove " + std::to_string(g.x) + " " + std::to_string(g.y));
      ASSERT_TRUE(waitFor(
          [&] {
            if (!greyOf(id, shots + "-xy-corner", corner)) return false;
            const Box now = topmostNewInk(pressed, corner, 4);
            return !now.empty() && now.top < topmostNewInk(corner, pressed, 4).top - 20;
          },
          20000))
          << "the marker did not move to the pad's corner";
      shellRun("xdotool mouseup 1");
      const int glyph = 30 * dpi / 96;
      const Box went = topmostNewInk(corner, middle, glyph);
      const Box came = topmostNewInk(middle, corner, glyph);
      m.padHalf = went.left - came.left;
      m.markerHeight = came.height();
      EXPECT_EQ(went.top - came.top, m.padHalf) << "the marker moved along a slant";
      ASSERT_TRUE(closedLikeTheUser(id));
    }

    // The step sequencer's roll: black with grey lines, at the left of the window's lower part.
    {
      const std::string id = openEditor(kModules[1]);
      ASSERT_FALSE(id.empty()) << "no step sequencer editor: " << visibleWindows();
      WindowPixels roll;
      ASSERT_TRUE(windowPixels(id, shots + "-roll", false, roll));
      const auto grey = [&](int x, int y) {
        const int r = roll.at(x, y, 0);
        return r >= 100 && r == roll.at(x, y, 1) && r == roll.at(x, y, 2) && r <= 230;
      };
      // The row with the most grey pixels is a note row's line; a column below it with the most
      // a step line.
      int bestRow = 0, bestCount = 0;
      for (int y = 0; y < roll.height; ++y) {
        int n = 0;
        for (int x = 0; x < roll.width; ++x) n += grey(x, y) ? 1 : 0;
        if (n > bestCount) bestCount = n, bestRow = y;
      }
      int bestColumn = 0;
      bestCount = 0;
      for (int x = 0; x < roll.width; ++x) {
        int n = 0;
        for (int y = bestRow; y < roll.height; ++y) n += grey(x, y) ? 1 : 0;
        if (n > bestCount) bestCount = n, bestColumn = x;
      }
      m.column = medianSpacing(roll.width, [&](int x) { return grey(x, bestRow + 2); });
      m.row = medianSpacing(roll.height, [&](int y) { return grey(bestColumn + 2, y); });
      ASSERT_TRUE(closedLikeTheUser(id));
    }
    // The spectral kinds' frequency labels: the last (the Nyquist frequency, "22050.00") is
    // wider than the one before it ("4375.27") and ends inside the window.
    for (size_t k = 2; k < kModules.size(); ++k) {
      const std::string id = openEditor(kModules[k]);
      ASSERT_FALSE(id.empty()) << "no editor of " << kModules[k].type << ": " << visibleWindows();
      WindowPixels g;
      ASSERT_TRUE(greyOf(id, shots + "-" + kModules[k].name + "-labels", g));
      const std::vector<Label> labels = frequencyLabels(g, dpi);
      ASSERT_GE(labels.size(), 4u) << kModules[k].type << ": no frequency labels found";
      const Label& last = labels.back();
      const Label& before = labels[labels.size() - 2];
      EXPECT_GT(last.width(), before.width())
          << kModules[k].type << ": the last label is " << last.width()
          << " pixels wide, the one before " << before.width() << " (cut at the canvas's edge)";
      EXPECT_LE(last.right, g.width - 3) << kModules[k].type << ": the last label reaches the edge";
      ASSERT_TRUE(closedLikeTheUser(id));
    }
    // The board changed (the pad's values): the program is let go without its save question.
    at.program->terminate(1000);
  }
  // The measures grow with the density: 1.5 and 2 times their size at 96 dots per inch.
  const Measures& base = measured.at(96);
  EXPECT_GT(base.padHalf, 100);
  EXPECT_GT(base.column, 8);
  for (const auto& [dpi, factor] : {std::pair{144, 1.5}, std::pair{192, 2.0}}) {
    const Measures& m = measured.at(dpi);
    const auto ratio = [](int a, int b) { return double(a) / std::max(1, b); };
    EXPECT_NEAR(ratio(m.padHalf, base.padHalf), factor, 0.05)
        << "the XY pad at " << dpi << " dpi: half its side " << m.padHalf << " pixels, at 96 dpi "
        << base.padHalf;
    EXPECT_NEAR(ratio(m.markerHeight, base.markerHeight), factor, 0.35)
        << "the XY pad's marker at " << dpi << " dpi: " << m.markerHeight
        << " pixels high, at 96 dpi " << base.markerHeight;
    EXPECT_NEAR(ratio(m.column, base.column), factor, 0.1)
        << "the roll's steps at " << dpi << " dpi: " << m.column << " pixels wide, at 96 dpi "
        << base.column;
    EXPECT_NEAR(ratio(m.row, base.row), factor, 0.1)
        << "the roll's rows at " << dpi << " dpi: " << m.row << " pixels high, at 96 dpi "
        << base.row;
  }
}

}  // namespace realprogram::ui_scale_canvases_program_test
