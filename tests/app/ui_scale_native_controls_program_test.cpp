// The real program on X servers of 96, 144 and 192 dots per inch whose desktop text density
// (Xft.dpi) is the same, under a window manager: the controls GTK draws (labels, check boxes,
// text fields, list headers, the main window's menu bar and status bar) in the main window, the
// tool windows and the Find dialog show each label whole at the text size GTK draws them with.
// The Gain editor's Lock button opens the Locked Parameters dialog, whose list header is read
// too. The main window's owner-drawn toolbar buttons, sized for their labels, stay inside it.
// Judged on the drawn pixels: every label is read back from a screenshot of its window with
// tesseract; a text field holding a text is a white box whose text's dark pixels keep clear of its
// top and bottom.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/drawn_buttons.h"
#include "tests/app/drawn_words.h"
#include "tests/app/program_at_density.h"

namespace realprogram::ui_scale_native_controls_program_test {

::testing::AssertionResult allRead(const std::set<std::string>& read,
                                   const std::vector<std::string>& expected,
                                   const std::string& what) {
  std::string missing;
  for (const std::string& w : expected)
    if (read.count(w) == 0) missing += " \"" + w + "\"";
  if (missing.empty()) return ::testing::AssertionSuccess();
  std::string all;
  for (const std::string& w : read) all += " " + w;
  return ::testing::AssertionFailure()
         << what << ": not read whole:" << missing << " (read:" << all << ")";
}

// The window's rows above its first row that is mostly black (an editor's canvas), which
// tesseract would read as text: ImageMagick's crop of them.
std::string aboveCanvas(const WindowPixels& grey) {
  int y = 0;
  for (; y < grey.height; ++y) {
    int black = 0;
    for (int x = 0; x < grey.width; ++x) black += grey.at(x, y) < 16 ? 1 : 0;
    if (black > grey.width / 2) break;
  }
  return std::to_string(grey.width) + "x" + std::to_string(y) + "+0+0";
}

// The text fields of a window's screenshot that hold a text: white boxes of a field's shape
// with dark pixels in them; each with the rows and columns its text's dark pixels span.
struct FilledField {
  DrawnButton box;
  int top = 0, bottom = 0, left = 0, right = 0;
};
std::vector<FilledField> filledFields(const std::string& png, const WindowPixels& grey) {
  std::vector<FilledField> found;
  for (const DrawnButton& b : whiteBlobsOf(png, "-fill black +opaque white", 200, 4)) {
    if (b.height < 8 || b.height > 120 || b.width < b.height) continue;
    FilledField f{b, b.y + b.height, -1, b.x + b.width, -1};
    for (int y = b.y; y < b.y + b.height; ++y)
      for (int x = b.x + 2; x < b.x + b.width - 2; ++x)
        if (grey.at(x, y) < 100) {
          f.top = std::min(f.top, y);
          f.bottom = std::max(f.bottom, y);
          f.left = std::min(f.left, x);
          f.right = std::max(f.right, x);
        }
    if (f.bottom >= f.top) found.push_back(f);
  }
  return found;
}

// Every filled text field of the window holds its text whole: the text's dark pixels keep two
// rows from the field's white box's top and bottom. atLeast: the fields expected.
::testing::AssertionResult fieldsWhole(const std::string& png, const WindowPixels& grey,
                                       const std::string& what, size_t atLeast) {
  const std::vector<FilledField> fields = filledFields(png, grey);
  if (fields.size() < atLeast)
    return ::testing::AssertionFailure()
           << what << ": " << fields.size() << " text fields with a text drawn, " << atLeast
           << " expected";
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool whole = true;
  for (const FilledField& f : fields) {
    if (f.top >= f.box.y + 2 && f.bottom <= f.box.y + f.box.height - 3) continue;
    if (whole) result = ::testing::AssertionFailure() << what << ":";
    whole = false;
    result << " the field at " << f.box.x << "," << f.box.y << " " << f.box.width << "x"
           << f.box.height << " cuts its text (its rows " << f.top - f.box.y << " to "
           << f.bottom - f.box.y << ")";
  }
  return result;
}

// Escape in the window `id` closes it: no window titled `title` is left.
bool escapeCloses(const std::string& id, const std::string& title) {
  shellRun("xdotool windowfocus --sync " + id + " key --clearmodifiers Escape >/dev/null 2>&1");
  return waitFor([&] { return windowNamed("^" + title + "$", 0).empty(); }, 15000);
}

// The modules on the board: the step sequencer's editor has native fields, choices and labels.
const std::vector<BoardModule> kModules = {{"com.korvane.Gain", "G", -200, 100, ""},
                                           {"com.korvane.MidiStepSequencer", "S", 100, 100, ""}};

// The windows looked at: a tool window as the Tools menu lists it (the place of each among the
// menu's enabled items), or a module's editor opened with a double click on its body (place
// -1, the module's name as its title); the labels GTK draws in it and the text fields holding
// a text; text typed into its field first where given.
const struct {
  int place;
  const char* title;
  std::vector<std::string> labels;
  size_t filledFields;
  const char* typed;
} kWindows[] = {
    {-1, "S", {"Steps", "Channel", "Sequence", "Playlist"}, 1, nullptr},
    {1, "Parameters", {"Source", "Target", "Parameters"}, 0, nullptr},
    {3,
     "Group Manager",
     {"Remote", "Description", "Local", "Name", "Version", "Author"},
     0,
     nullptr},
    {4,
     "OSC Server",
     {"Address", "Space", "OSC", "Server", "Enable", "Incoming", "values", "are", "normalized",
      "Port", "3210", "Information"},
     1,
     nullptr},
    {5,
     "OSC Client Config",
     {"Servers", "Name", "IP", "Address", "Port", "Enable", "OSC", "Client", "Normalize", "zimble",
      "parameter", "values", "Send", "updated", "on", "file", "load"},
     0,
     nullptr},
    {7, "Highlight zimble by name", {"Name", "OK", "Cancel", "Gain"}, 1, "Gain"},
};

TEST(UIScaleNativeControlsProgram, NativeLabelsAndFieldsAreDrawnWholeAtTheDesktopsTextDensity) {
  if (!densityToolsPresent() || output("command -v tesseract").empty() ||
      output("command -v xprop").empty())
    SKIP_OR_FAIL_WITHOUT_PEER("xdotool, ImageMagick, xwininfo, xprop or tesseract");
  for (const int dpi : {96, 144, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    ProgramAtDensity at(dpi, true);
    if (!at.up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
    ASSERT_TRUE(at.start("labels", "Labels", kModules));
    const std::string& shots = at.shots;
    // New, Open, Save, Undo, Redo, Parent, Parameters, Media, Palette and the play toggle.
    std::vector<int> heights;
    EXPECT_TRUE(
        buttonsWhole(at.mainId, "the main window's toolbar", shots + "-toolbar", heights, 10));
    // The menu bar's titles and the status bar's disk and play fields (the load field gives
    // way first when the bar is too narrow for all its figures).
    {
      WindowPixels grey;
      ASSERT_TRUE(greyOf(at.mainId, shots + "-main", grey));
      const int band = std::max(40, grey.height / 10);
      const std::string png = shots + "-main.png";
      EXPECT_TRUE(
          allRead(wordsRead(png, std::to_string(grey.width) + "x" + std::to_string(band) + "+0+0",
                            shots + "-menus"),
                  {"File", "Edit", "Tools", "Help"}, "the menu bar"));
      EXPECT_TRUE(allRead(wordsRead(png,
                                    std::to_string(grey.width) + "x" + std::to_string(band) +
                                        "+0+" + std::to_string(grey.height - band),
                                    shots + "-status"),
                          {"dsp", "disk", "Playing", "44100"}, "the status bar"));
    }
    for (const auto& window : kWindows) {
      std::string id;
      if (window.place >= 0) {
        id = openedFromToolsMenu(at.mainId, window.place, window.title);
      } else {
        for (const BoardModule& m : kModules)
          if (m.name == window.title) {
            const auto [x, y] = at.bodyOf(m);
            doubleClickAt(x, y);
          }
        id = windowNamed(std::string("^") + window.title + "$", 20000);
      }
      ASSERT_FALSE(id.empty()) << "no " << window.title << ": " << visibleWindows();
      const std::string shot = shots + "-window" + std::to_string(&window - kWindows);
      ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(id, shot + "-drawn.png"); }, 20000));
      WindowPixels grey;
      if (window.typed != nullptr) {
        shellRun(std::string("xdotool windowfocus --sync ") + id + " type '" + window.typed +
                 "' >/dev/null 2>&1");
        // Typed once the field shows a text wider than its cursor.
        ASSERT_TRUE(waitFor(
            [&] {
              if (!greyOf(id, shot + "-typed", grey)) return false;
              for (const FilledField& f : filledFields(shot + "-typed.png", grey))
                if (f.right - f.left >= f.box.height / 2) return true;
              return false;
            },
            20000))
            << "the typed text did not show in " << window.title;
      }
      ASSERT_TRUE(settledScreenshot(shot + "-settled.png"));
      ASSERT_TRUE(greyOf(id, shot, grey));
      EXPECT_TRUE(
          allRead(wordsRead(shot + ".png", aboveCanvas(grey), shot), window.labels, window.title));
      if (window.filledFields > 0) {
        EXPECT_TRUE(fieldsWhole(shot + ".png", grey, window.title, window.filledFields));
      }
      if (window.typed != nullptr) {
        ASSERT_TRUE(escapeCloses(id, window.title));
      } else {
        ASSERT_TRUE(closedLikeTheUser(id));
      }
    }
    // The Gain editor's Lock button (the third button of its first row: Presets, Params, Lock)
    // opens the Locked Parameters dialog: its list's header and its tree's items.
    {
      const auto [x, y] = at.bodyOf(kModules[0]);
      doubleClickAt(x, y);
      const std::string editor = windowNamed("^G$", 20000);
      ASSERT_FALSE(editor.empty()) << "no editor of the Gain: " << visibleWindows();
      const std::string shot = shots + "-gain";
      ASSERT_TRUE(
          waitFor([&] { return testenv::xWindowDrawn(editor, shot + "-drawn.png"); }, 20000));
      ASSERT_TRUE(settledScreenshot(shot + "-settled.png"));
      WindowPixels grey;
      ASSERT_TRUE(greyOf(editor, shot, grey));
      std::vector<DrawnButton> row;
      for (const DrawnButton& b : buttonsOn(shot + ".png"))
        if (row.empty() || b.y < row.front().y - 4) {
          row.assign(1, b);
        } else if (b.y <= row.front().y + 4) {
          row.push_back(b);
        }
      ASSERT_GE(row.size(), 3u) << "the Gain editor's first row of buttons not found";
      std::sort(row.begin(), row.end(),
                [](const DrawnButton& a, const DrawnButton& b) { return a.x < b.x; });
      const Geometry place = screenPlaceOf(editor);
      const DrawnButton& lock = row[2];
      shellRun("xdotool mousemove " + std::to_string(place.x + lock.x + lock.width / 2) + " " +
               std::to_string(place.y + lock.y + lock.height / 2) + " click 1 >/dev/null 2>&1");
      const std::string dialog = windowNamed("^Locked Parameters$", 20000);
      ASSERT_FALSE(dialog.empty()) << "no Locked Parameters dialog: " << visibleWindows();
      const std::string dialogShot = shots + "-locked";
      ASSERT_TRUE(
          waitFor([&] { return testenv::xWindowDrawn(dialog, dialogShot + "-drawn.png"); }, 20000));
      ASSERT_TRUE(settledScreenshot(dialogShot + "-settled.png"));
      ASSERT_TRUE(greyOf(dialog, dialogShot, grey));
      EXPECT_TRUE(allRead(wordsRead(dialogShot + ".png", "", dialogShot),
                          {"Locked", "Parameters", "Amplitude"}, "Locked Parameters"));
      ASSERT_TRUE(escapeCloses(dialog, "Locked Parameters"));
      ASSERT_TRUE(closedLikeTheUser(editor));
    }
    EXPECT_EQ(at.program->terminate(30000), 0);
  }
}

}  // namespace realprogram::ui_scale_native_controls_program_test
