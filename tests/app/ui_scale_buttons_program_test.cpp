// The real program on X servers of 96, 144 and 192 dots per inch, under a window manager: the
// owner-drawn buttons of the main window's toolbar, of the editor windows (their frame rows,
// "Edit Envelope", the CC Filter's commands, "Edit PlayList", the panels' own) and of the tool
// windows (Parameters, Group Manager, the OSC server and client windows) are drawn at the UI scale the
// display's density gives (1, 1.5, 2), each label whole inside its button and each button
// inside its window. Judged on the drawn pixels of the program's windows: a button is a blob
// of the skin's button colour; its label's dark pixels keep clear of the blob's ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/program_at_density.h"

namespace realprogram::ui_scale_buttons_program_test {

// The skin's button colours: up, and down or disabled.
constexpr const char* kButtonColours[] = {"#AAB0BA", "#6E747E"};

struct DrawnButton {
  int x = 0, y = 0, width = 0, height = 0;
};

// The buttons of a window's screenshot: blobs of a button colour of a button's shape.
std::vector<DrawnButton> buttonsOn(const std::string& png) {
  std::vector<DrawnButton> found;
  for (const char* colour : kButtonColours) {
    std::istringstream blobs(output(
        "convert '" + png + "' -fuzz 4% -fill white -opaque '" + colour +
        "' -fill black +opaque white -define connected-components:verbose=true "
        "-define connected-components:area-threshold=80 -connected-components 8 null: "
        "2>/dev/null | grep 'srgb(255,255,255)\\|gray(255)'"));
    for (std::string line; std::getline(blobs, line);) {
      DrawnButton b;
      if (std::sscanf(line.c_str(), " %*d: %dx%d+%d+%d", &b.width, &b.height, &b.x, &b.y) != 4)
        continue;
      // Wider than high (check boxes are square); a labelled one is a button.
      if (b.height >= 10 && b.height <= 90 && b.width > b.height + 2 && b.width <= 600)
        found.push_back(b);
    }
  }
  return found;
}

// Every button of the window drawn inside it with its whole label: the label's dark pixels
// (over the middle half of the button's rows) keep two pixels from each end of the button.
// Gives the buttons' heights, the margins of their drawn face (2 pixels above, 4 below) added.
::testing::AssertionResult buttonsWhole(const std::string& window, const std::string& what,
                                        const std::string& stem, std::vector<int>& heights,
                                        size_t atLeast) {
  WindowPixels grey;
  if (!greyOf(window, stem, grey)) return ::testing::AssertionFailure() << "no screenshot";
  const std::vector<DrawnButton> buttons = buttonsOn(stem + ".png");
  size_t labelled = 0;
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool whole = true;
  for (const DrawnButton& b : buttons) {
    int left = b.x + b.width, right = -1;
    for (int y = b.y + b.height / 4; y <= b.y + 3 * b.height / 4; ++y)
      for (int x = b.x; x < b.x + b.width; ++x)
        if (grey.at(x, y) < 100) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
    const bool inside = b.x > 0 && b.y > 0 && b.x + b.width < grey.width &&
                        b.y + b.height < grey.height;
    // A blob without a label is a bar of that colour (a slider's track), not a button.
    if (right < left) continue;
    ++labelled;
    const bool clear = left >= b.x + 2 && right <= b.x + b.width - 3;
    if (inside && clear) {
      heights.push_back(b.height + 6);
      continue;
    }
    if (whole) result = ::testing::AssertionFailure() << what << ":";
    whole = false;
    result << " the button at " << b.x << "," << b.y << " " << b.width << "x" << b.height
           << (inside ? "" : " (cut by the window's edge)")
           << (clear ? "" : " has its label cut (it runs from " + std::to_string(left - b.x) +
                                  " to " + std::to_string(right - b.x) + ")");
  }
  if (labelled < atLeast)
    return ::testing::AssertionFailure() << what << ": " << labelled << " buttons drawn, "
                                         << atLeast << " expected";
  return result;
}

int median(std::vector<int> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The modules whose editors are looked at: the generic editor and panels with buttons of
// their own.
const std::vector<BoardModule> kModules = {
    {"com.korvane.Gain", "G", -450, 100, ""},
    {"com.korvane.GraphicalTriggeredEnvelope", "E", -300, 100, ""},
    {"com.korvane.MIDICCFilter", "F", -150, 100, ""},
    {"com.korvane.MidiStepSequencer", "S", 0, 100, ""},
    {"com.korvane.Oscillator", "O", 150, 100, ""},
    {"com.korvane.XY", "XY", 300, 100, ""},
    {"com.korvane.SpectralGraph", "SG", -450, -100, ""},
    {"com.korvane.BasicADSREnvelope", "A", -300, -100, ""},
    {"com.korvane.MatrixMixer_4", "M", -150, -100, ""},
    {"com.korvane.Comment", "C", 0, -100, ""},
};

// The buttons an editor window shows at least: its frame's rows (Presets, Params, Lock, Random,
// Mutate, Rename, MIDI Learn) and its panel's own; fewer for kinds without presets (the XY pad),
// without them and the rest of the first row (the ADSR envelope, whose panel has three) or
// with only the second row (the comment).
size_t buttonsOfEditor(const std::string& name) {
  const std::map<std::string, size_t> fewer = {{"XY", 6}, {"A", 5}, {"C", 2}};
  const auto found = fewer.find(name);
  return found == fewer.end() ? 7 : found->second;
}

// The tool windows with buttons of their own, as the Tools menu lists them (the place of each
// among the menu's enabled items).
const struct {
  int place;
  const char* title;
} kToolWindows[] = {{1, "Parameters"}, {3, "Group Manager"}, {4, "OSC Server"},
                    {5, "OSC Client Config"}};

TEST(UIScaleButtonsProgram, ButtonsAreDrawnWholeAtTheScaleOfTheDisplaysDensity) {
  if (!densityToolsPresent()) SKIP_OR_FAIL_WITHOUT_PEER("xdotool, ImageMagick or xwininfo");
  std::map<int, int> toolbarHeight, editorHeight;
  for (const int dpi : {96, 144, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    ProgramAtDensity at(dpi);
    if (!at.up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
    ASSERT_TRUE(at.start("buttons", "Buttons", kModules));
    const std::string& mainId = at.mainId;
    const std::string& shots = at.shots;
    std::vector<int> heights;
    // New, Open, Save, Undo, Redo, Parent, Parameters, Media, Palette and the play toggle.
    EXPECT_TRUE(buttonsWhole(mainId, "the main window", shots + "-main", heights, 10));
    toolbarHeight[dpi] = median(heights);
    heights.clear();
    for (const BoardModule& m : kModules) {
      const auto [x, y] = at.bodyOf(m);
      doubleClickAt(x, y);
      const std::string id = windowNamed("^" + m.name + "$", 20000);
      ASSERT_FALSE(id.empty()) << "no editor of " << m.type << ": " << visibleWindows();
      const std::string shot = shots + "-" + m.name;
      ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(id, shot + "-drawn.png"); }, 20000));
      ASSERT_TRUE(settledScreenshot(shot + "-settled.png"));
      // The generic editor of the first kind has only its frame's buttons: their heights are
      // compared below.
      std::vector<int> own;
      EXPECT_TRUE(buttonsWhole(id, m.type, shot, own, buttonsOfEditor(m.name)));
      if (heights.empty()) heights = own;
      ASSERT_TRUE(closedLikeTheUser(id));
    }
    editorHeight[dpi] = median(heights);
    for (const auto& tool : kToolWindows) {
      shellRun("xdotool windowfocus --sync " + mainId + " key --clearmodifiers alt+t >/dev/null 2>&1");
      ASSERT_TRUE(waitFor(menuShown, 10000)) << "no Tools menu";
      for (int i = 0; i < tool.place; ++i)
        shellRun("xdotool key --clearmodifiers Down >/dev/null 2>&1");
      shellRun("xdotool key --clearmodifiers Return >/dev/null 2>&1");
      const std::string id = windowNamed(std::string("^") + tool.title + "$", 20000);
      ASSERT_FALSE(id.empty()) << "no " << tool.title << ": " << visibleWindows();
      const std::string shot = shots + "-tool" + std::to_string(tool.place);
      ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(id, shot + "-drawn.png"); }, 20000));
      ASSERT_TRUE(settledScreenshot(shot + "-settled.png"));
      std::vector<int> own;
      EXPECT_TRUE(buttonsWhole(id, tool.title, shot, own, 1));
      ASSERT_TRUE(closedLikeTheUser(id));
    }
    EXPECT_EQ(at.program->terminate(30000), 0);
  }
  // The buttons grow with the density: 1.5 and 2 times their height at 96 dots per inch.
  for (const auto& [dpi, factor] : {std::pair{144, 1.5}, std::pair{192, 2.0}}) {
    for (const auto* heights : {&toolbarHeight, &editorHeight}) {
      const double ratio = double(heights->at(dpi)) / std::max(1, heights->at(96));
      EXPECT_NEAR(ratio, factor, 0.2)
          << (heights == &toolbarHeight ? "toolbar" : "editor") << " buttons at " << dpi
          << " dpi are " << heights->at(dpi) << " pixels high, at 96 dpi " << heights->at(96);
    }
  }
}

}  // namespace realprogram::ui_scale_buttons_program_test
