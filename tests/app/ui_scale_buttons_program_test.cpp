// The real program on X servers of 96, 144 and 192 dots per inch, and of 96 under GDK_SCALE=2,
// under a window manager: the owner-drawn buttons of the main window's toolbar, of the editor
// windows (their frame rows, "Edit Envelope", the CC Filter's commands, "Edit PlayList", the
// panels' own) and of the tool windows (Parameters, Group Manager, the OSC server and client
// windows) are drawn at the scale the display's density gives (1, 1.5, 2) or GDK's factor alone
// gives (2: GDK doubles what the program draws, which does not scale it again), each label whole
// inside its button and each button inside its window. Judged on the drawn pixels of the
// program's windows: a button is a blob of the skin's button colour; its label's dark pixels keep
// clear of the blob's ends.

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

#include "tests/app/drawn_buttons.h"
#include "tests/app/program_at_density.h"

namespace realprogram::ui_scale_buttons_program_test {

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

// The screens the program is looked at on: density, GDK's factor, and the scale the buttons
// are drawn at in the screen's pixels.
const struct Screen {
  int dpi, gdkScale;
  double scale;
  std::string name() const {
    return std::to_string(dpi) + " dpi" +
           (gdkScale > 1 ? " under GDK_SCALE=" + std::to_string(gdkScale) : "");
  }
} kScreens[] = {{96, 1, 1.0}, {144, 1, 1.5}, {192, 1, 2.0}, {96, 2, 2.0}};

TEST(UIScaleButtonsProgram, ButtonsAreDrawnWholeAtTheScaleOfTheDisplaysDensity) {
  if (!densityToolsPresent()) SKIP_OR_FAIL_WITHOUT_PEER("xdotool, ImageMagick or xwininfo");
  std::map<const Screen*, int> toolbarHeight, editorHeight;
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name());
    ProgramAtDensity at(screen.dpi, false, screen.gdkScale);
    if (!at.up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
    ASSERT_TRUE(at.start("buttons", "Buttons", kModules));
    const std::string& mainId = at.mainId;
    const std::string& shots = at.shots;
    std::vector<int> heights;
    // New, Open, Save, Undo, Redo, Parent, Parameters, Media, Palette and the play toggle.
    EXPECT_TRUE(
        buttonsWhole(mainId, "the main window", shots + "-main", heights, 10, at.rows.first));
    toolbarHeight[&screen] = median(heights);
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
    editorHeight[&screen] = median(heights);
    for (const auto& tool : kToolWindows) {
      const std::string id = openedFromToolsMenu(mainId, tool.place, tool.title);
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
  // The buttons grow with the scale: 1.5 and 2 times their height at 96 dots per inch.
  const Screen* plain = &kScreens[0];
  for (const Screen& screen : kScreens) {
    if (&screen == plain || toolbarHeight.count(&screen) == 0) continue;
    for (const auto* heights : {&toolbarHeight, &editorHeight}) {
      const double ratio = double(heights->at(&screen)) / std::max(1, heights->at(plain));
      EXPECT_NEAR(ratio, screen.scale, 0.2)
          << (heights == &toolbarHeight ? "toolbar" : "editor") << " buttons at "
          << screen.name() << " are " << heights->at(&screen) << " pixels high, at 96 dpi "
          << heights->at(plain);
    }
  }
}

}  // namespace realprogram::ui_scale_buttons_program_test
