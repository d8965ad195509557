// The undo history in the real program, driven with real key and mouse events: a module added
// from the palette, deleted, and both steps undone leaves the program running and the board as it
// was opened; renames from the board (F2) are steps of the history, undone and redone with the
// others, the title's change mark following them; "ReInit" on a rate adapter or a polyphonic
// group renews what it wraps, undone and redone. Judged by the files Ctrl+S writes, the title,
// the Edit menu and the board drawn.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/real_program.h"

namespace realprogram::edit_history_program_test {

using startup_test::Process;
using startup_test::readFile;

class EditHistoryProgram : public BoardProgram {
 protected:
  void TearDown() override {
    if (zimble) endAnsweringNo(*zimble);
  }
  // The screen point of a board point (x, y from the board's centre, y upwards).
  std::pair<int, int> screenOf(int x, int y) const {
    return {main.x + main.width / 2 + x, main.y + rows.first + (rows.second - rows.first) / 2 - y};
  }
  // A click on the body of the module placed at (x, y): it alone is selected.
  void select(int x, int y) {
    const auto [sx, sy] = moduleBodyPoint(main, rows, x, y);
    testenv::xClick(sx, sy);
  }
  // The keys, then the mark as it must be after them, read from the main window's title (the
  // window gone, or the program ended, is a failure).
  ::testing::AssertionResult keysThenMark(const std::string& keys, bool marked) {
    keysTo(mainId, keys);
    std::string title;
    int status = -1;
    const auto ended = [&] {
      if (status == -1) status = zimble->wait(1);
      return status != -1 || title.empty();
    };
    waitFor(
        [&] {
          title = output("xdotool getwindowname " + mainId + " 2>/dev/null");
          return ended() || (title.find("]*") != std::string::npos) == marked;
        },
        30000);
    if (ended()) {
      if (status == -1) status = zimble->wait(10000);
      if (status != -1) zimble.reset();  // nothing left to end
      return ::testing::AssertionFailure()
             << keys << " ended the program (status " << status << "): " << outputEnd();
    }
    if ((title.find("]*") != std::string::npos) != marked)
      return ::testing::AssertionFailure() << "after " << keys << " the title reads " << title;
    return ::testing::AssertionSuccess();
  }
  // Ctrl+S on a marked board: the file written.
  std::string saved() {
    EXPECT_TRUE(keysThenMark("ctrl+s", false)) << "Ctrl+S saved nothing";
    return readFile(board);
  }

  std::string board;
  std::unique_ptr<Process> zimble;
};

// On the example board: a click on an empty spot, "Gain" typed into the palette's filter, the row
// "Gain" double-clicked (a Gain is added at the spot), the new module clicked, Delete, Ctrl+Z (it
// comes back), Ctrl+Z (the add undone).
TEST_F(EditHistoryProgram, AnAddedModuleDeletedAndBothStepsUndoneLeavesTheBoardAsOpened) {
  board = boards + "/example.zimble";
  std::filesystem::copy_file(exampleBoard(), board);
  const std::string opened = readFile(board);
  const size_t gains = count(opened, "type=\"com.korvane.Gain\"");
  ASSERT_NO_FATAL_FAILURE(startOn(board, "example.zimble", zimble));

  // The palette at the board's top left, found by its colour.
  const testenv::XGeometry left{main.x, main.y + rows.first, 260, rows.second - rows.first};
  const testenv::XGeometry palette =
      testenv::xBoxOfColour(home.path() + "/board.png", left, "#A0A0A0");
  ASSERT_GT(palette.width, 100) << "no palette drawn: " << home.path() << "/board.png";
  // The empty spot: right of the constants, above the cable from the noise's gain to the mixer.
  constexpr int kSpotX = 100, kSpotY = 30;
  const auto [spotX, spotY] = screenOf(kSpotX, kSpotY);
  testenv::xClick(spotX, spotY);
  testenv::xClick(palette.x + 50, palette.y + 14);
  shellRun("xdotool sleep 0.3 type --delay 60 Gain");
  testenv::xKeys("Return");
  const std::string filtered = home.path() + "/filtered.png";
  // The row "Gain (unlimited)" under "Gain" shows.
  ASSERT_TRUE(waitFor(
      [&] {
        return testenv::xScreenshot(filtered) &&
               testenv::xBrightnessOf(filtered, {palette.x + 20, palette.y + 92, 100, 8}) < 0.6;
      },
      10000))
      << "the filter found no Gain: " << filtered;
  testenv::xDoubleClick(palette.x + 40, palette.y + 76);
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "no module added";

  select(kSpotX, kSpotY);
  keysTo(mainId, "Delete");
  // Undo brings the module back, and undoing the add leaves the board as it was opened.
  ASSERT_TRUE(keysThenMark("ctrl+z", true));
  ASSERT_TRUE(keysThenMark("ctrl+z", false));
  // Both steps redone: the board holds what it held; the delete undone: the added Gain is back.
  ASSERT_TRUE(keysThenMark("ctrl+y", true));
  ASSERT_TRUE(keysThenMark("ctrl+y", true));
  std::string file = saved();
  EXPECT_EQ(count(file, "type=\"com.korvane.Gain\""), gains) << file;
  ASSERT_TRUE(keysThenMark("ctrl+z", true));
  file = saved();
  EXPECT_EQ(count(file, "type=\"com.korvane.Gain\""), gains + 1) << file;
  EXPECT_TRUE(quitsWithoutAsking(mainId, *zimble));
  zimble.reset();
}

constexpr const char* kGainChannels =
    "numSampleIn=\"2\" numSampleOut=\"2\" numMidiIn=\"0\" numMidiOut=\"0\" numDiscIn=\"0\" "
    "numDiscOut=\"0\"";

// Gain_0, Gain_1 and Gain_4 side by side, the palette hidden.
class RenameHistoryProgram : public EditHistoryProgram {
 protected:
  static constexpr int kPlaces[3][2] = {{-250, 100}, {0, 100}, {250, 100}};
  void SetUp() override {
    EditHistoryProgram::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    std::vector<BoardModule> modules;
    const char* names[3] = {"Gain_0", "Gain_1", "Gain_4"};
    for (int i = 0; i < 3; ++i)
      modules.push_back(
          {"com.korvane.Gain", names[i], kPlaces[i][0], kPlaces[i][1], kGainChannels});
    board = boards + "/names.zimble";
    std::ofstream(board) << boardFileText("Names", modules);
    // The whole board in view: the palette hidden.
    startup_test::writeProgramSetting(home, korvane::Palette_shown, 0);
    ASSERT_NO_FATAL_FAILURE(startOn(board, "names.zimble", zimble));
  }
};

TEST_F(RenameHistoryProgram, ARenameWithF2IsOneStepOfTheHistory) {
  const std::string before = home.path() + "/edit-before.png", after = home.path() + "/edit-after.png";
  ASSERT_TRUE(editMenuShot(before));
  select(kPlaces[0][0], kPlaces[0][1]);
  keysTo(mainId, "F2");
  ASSERT_TRUE(renameTo("Gain_2"));
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "the rename marked nothing";
  // Edit > Undo offers the rename: the menu is drawn otherwise than before it.
  ASSERT_TRUE(editMenuShot(after));
  EXPECT_GT(differingPixels(before, after), 0) << before << " " << after;
  // Ctrl+Z gives the name back (the board as opened), Ctrl+Y the new one.
  ASSERT_TRUE(keysThenMark("ctrl+z", false));
  ASSERT_TRUE(keysThenMark("ctrl+y", true));
  std::string file = saved();
  EXPECT_NE(file.find("displayName=\"Gain_2\""), std::string::npos) << file;
  EXPECT_EQ(file.find("displayName=\"Gain_0\""), std::string::npos) << file;
  ASSERT_TRUE(keysThenMark("ctrl+z", true));
  file = saved();
  EXPECT_NE(file.find("displayName=\"Gain_0\""), std::string::npos) << file;
  EXPECT_EQ(file.find("displayName=\"Gain_2\""), std::string::npos) << file;
}

// Gain_0 and Gain_1 grouped as "Voice" (rubber band, Ctrl+G, the name typed into Group
// Properties), the group renamed "Lead" (F2), Ctrl+S, Ctrl+Z, Ctrl+Y: "Lead" is drawn, saved, and
// the title marks the board changed exactly while it differs from its file.
TEST_F(RenameHistoryProgram, AGroupsRenameIsUndoneAndRedoneWithTheOtherSteps) {
  // The rubber band around the first two bodies.
  const auto [fromX, fromY] = screenOf(-290, 140);
  const auto [toX, toY] = screenOf(130, 40);
  testenv::xDrag(fromX, fromY, toX, toY);
  keysTo(mainId, "ctrl+g");
  const std::string dialog = windowNamed("^Group Properties$", 15000);
  ASSERT_FALSE(dialog.empty()) << "Ctrl+G opened nothing: " << visibleWindows();
  ASSERT_TRUE(
      waitFor([&] { return testenv::xWindowDrawn(dialog, home.path() + "/g.png"); }, 20000));
  ASSERT_TRUE(testenv::xFocus(dialog));
  // The Name field: right of the label "Name", 70 to 190 by 158 to 178 of the dialog's 510 by 360.
  const Geometry g = geometryOf(dialog);
  testenv::xClick(g.x + g.width * 130 / 510, g.y + g.height * 168 / 360);
  testenv::xKeys("ctrl+a");
  testenv::xType("Voice");
  testenv::xKeys("Return");
  if (!windowNamed("^Group Properties$", 2000).empty()) testenv::xKeys("Return");
  ASSERT_TRUE(waitFor([] { return windowNamed("^Group Properties$", 0).empty(); }, 15000))
      << "Group Properties stayed open";
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "no group made";
  std::string file = saved();
  // The group's place, as the file gives it.
  std::smatch place;
  ASSERT_TRUE(std::regex_search(
      file, place,
      std::regex("<ZimbleGroup [^>]*displayName=\"Voice\"[^>]*>\\s*<Geometry x=\"(-?[0-9]+)\" "
                 "y=\"(-?[0-9]+)\"")))
      << file;
  const int kGroupX = std::stoi(place[1]), kGroupY = std::stoi(place[2]);

  // The group's body as drawn under each name.
  const std::string stem = home.path() + "/group";
  const auto [bodyX, bodyY] = moduleBodyPoint(main, rows, kGroupX, kGroupY);
  const int x0 = bodyX - main.x - 20, y0 = bodyY - main.y - 20;
  const auto shotOfBody = [&](WindowPixels& out) {
    return testenv::xSettledScreenshot(stem + ".screen.png", 10000) && windowPixels(mainId, stem, false, out);
  };
  WindowPixels voice, lead, now;
  select(kGroupX, kGroupY);
  ASSERT_TRUE(shotOfBody(voice));
  keysTo(mainId, "F2");
  ASSERT_TRUE(renameTo("Lead"));
  ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "the rename marked nothing";
  ASSERT_TRUE(shotOfBody(lead));
  ASSERT_GT(differingIn(voice, lead, x0, y0, x0 + 120, y0 + 50), 0) << "the new name is not drawn";
  file = saved();
  EXPECT_NE(file.find("displayName=\"Lead\""), std::string::npos) << file;

  // Ctrl+Z: the old name, the board differs from its file; Ctrl+Y: "Lead" again, the board as saved.
  ASSERT_TRUE(keysThenMark("ctrl+z", true));
  ASSERT_TRUE(waitFor([&] {
    return shotOfBody(now) && differingIn(voice, now, x0, y0, x0 + 120, y0 + 50) == 0;
  }, 20000)) << "Ctrl+Z did not draw the old name: " << stem << ".png";
  ASSERT_TRUE(keysThenMark("ctrl+y", false));
  ASSERT_TRUE(waitFor([&] {
    return shotOfBody(now) && differingIn(lead, now, x0, y0, x0 + 120, y0 + 50) == 0;
  }, 20000)) << "Ctrl+Y did not draw \"Lead\": " << stem << ".png";
  // Nothing to save: the program ends at once, and the file holds "Lead".
  EXPECT_TRUE(quitsWithoutAsking(mainId, *zimble));
  zimble.reset();
  file = readFile(board);
  EXPECT_NE(file.find("displayName=\"Lead\""), std::string::npos) << file;
  EXPECT_EQ(file.find("displayName=\"Voice\""), std::string::npos) << file;
}

// A group at twice the rate ("DSP Adapter") and a polyphonic group of two voices, each around a
// Gain wired to the group's ports, the palette hidden.
class WrappedGroupsProgram : public EditHistoryProgram {
 protected:
  // The bodies' places.
  static constexpr int kRate[2] = {-150, 100};
  static constexpr int kVoice[2] = {150, 100};
  // A group around a Gain: audio in 0 -> Gain -> audio out 0, and with activity a second output
  // fed by the Gain's second output.
  static std::string wrappedGroup(const std::string& id, const std::string& name, const int* at,
                                  bool activity) {
    const std::string gain = id + "Gain";
    std::string text = "<ZimbleGroup id=\"" + id + "Group\" displayName=\"" + name +
                       "\" zoom=\"1\" processingMode=\"process\" version=\"1.0\">\n"
                       "<Geometry x=\"" + std::to_string(at[0]) + "\" y=\"" +
                       std::to_string(at[1]) + "\" w=\"0\" h=\"0\"/>\n"
                       "<Channel index=\"0\" name=\"In\" direction=\"input\" type=\"samples\"/>\n"
                       "<Channel index=\"0\" name=\"Out\" direction=\"output\" type=\"samples\"/>\n";
    if (activity)
      text += "<Channel index=\"1\" name=\"Activity\" direction=\"output\" type=\"samples\"/>\n";
    text += "<Zimble id=\"" + gain + "\" type=\"com.korvane.Gain\" displayName=\"" + name +
            " gain\" processingMode=\"process\">\n<ChannelConfig " + kGainChannels +
            "/>\n</Zimble>\n";
    auto link = [](const std::string& from, int out, const std::string& to, int in) {
      return "<Link producerId=\"" + from + "\" producerChannel=\"" + std::to_string(out) +
             "\" listenerId=\"" + to + "\" listenerChannel=\"" + std::to_string(in) + "\"/>\n";
    };
    text += link(id + "Group", 0, gain, 0) + link(gain, 0, id + "Group", 0);
    if (activity) text += link(gain, 1, id + "Group", 1);
    return text + "</ZimbleGroup>\n";
  }
  void SetUp() override {
    EditHistoryProgram::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
        "<BoardLayout scaleFactor=\"1\">\n<MediaPool>\n</MediaPool>\n"
        "<ZimbleGroup id=\"main\" displayName=\"Wrapped\" zoom=\"1\" processingMode=\"process\" "
        "version=\"1.0\">\n<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n"
        "<DSPAdapter id=\"rate\" processingMode=\"process\" displayName=\"Rate\" "
        "sampleRateMultiplier=\"2\" resamplingAlgorithm=\"default\">\n" +
        wrappedGroup("rate", "Rate", kRate, false) +
        "</DSPAdapter>\n"
        "<PolyphonyAdapter id=\"voice\" displayName=\"Voice\" processingMode=\"process\" "
        "retrigger=\"false\" noteProtection=\"none\" stealingPriority=\"arbitrary\" "
        "polyphony=\"2\">\n" +
        wrappedGroup("voice", "Voice", kVoice, true) +
        "</PolyphonyAdapter>\n"
        "<Link producerId=\"rate\" producerChannel=\"0\" listenerId=\"voice\" "
        "listenerChannel=\"0\"/>\n</ZimbleGroup>\n</BoardLayout>\n";
    board = boards + "/wrapped.zimble";
    std::ofstream(board) << text;
    startup_test::writeProgramSetting(home, korvane::Palette_shown, 0);
    ASSERT_NO_FATAL_FAILURE(startOn(board, "wrapped.zimble", zimble));
  }
  // The body's menu (a right-click on it) and the item of the access key.
  ::testing::AssertionResult menuItemOn(const int* at, const std::string& key) {
    const auto [x, y] = moduleBodyPoint(main, rows, at[0], at[1]);
    return menuItemAt(x, y, key);
  }
};

// The id of the Gain inside the written group, or "" (none, or more than one module inside).
std::string gainInside(const std::string& file, const std::string& groupId) {
  std::smatch group;
  if (!std::regex_search(file, group,
                         std::regex("<ZimbleGroup id=\"" + groupId + "\"[\\s\\S]*?</ZimbleGroup>")))
    return "";
  const std::string inside = group[0];
  std::smatch gain;
  if (count(inside, "<Zimble ") != 1 ||
      !std::regex_search(inside, gain,
                         std::regex("<Zimble id=\"([^\"]+)\" type=\"com.korvane.Gain\"")))
    return "";
  return gain[1];
}

// "ReInit" (right-click on the body, I) on a rate adapter and on a polyphonic group renews the
// Gain inside: the adapter and the polyphonic group stay as they were (ids, rate, voices, ports,
// cables), the Gain is a new one wired as the old one was; Ctrl+Z brings the old Gain back and
// Ctrl+Y the new one, each written by Ctrl+S.
TEST_F(WrappedGroupsProgram, ReInitOfARateAdapterOrAPolyphonicGroupRenewsWhatItWraps) {
  struct Case {
    const char* what;
    const int* at;
    const char* id;
    const char* element;  // the module's element as written, up to its first attribute after id
  };
  const Case cases[] = {
      {"rate adapter", kRate, "rate", "<DSPAdapter id=\"rate\" "},
      {"polyphonic group", kVoice, "voice", "<PolyphonyAdapter id=\"voice\" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string group = std::string(c.id) + "Group", old = std::string(c.id) + "Gain";
    ASSERT_TRUE(menuItemOn(c.at, "i"));
    ASSERT_TRUE(waitFor([&] { return boardMarked(mainId); }, 30000)) << "ReInit changed nothing";
    std::string file = saved();
    EXPECT_EQ(file.find("UnknownZimble"), std::string::npos) << file;
    EXPECT_NE(file.find(c.element), std::string::npos) << file;
    EXPECT_NE(file.find("sampleRateMultiplier=\"2\""), std::string::npos) << file;
    EXPECT_NE(file.find("polyphony=\"2\""), std::string::npos) << file;
    EXPECT_NE(file.find("<Link producerId=\"rate\" producerChannel=\"0\" listenerId=\"voice\" "
                        "listenerChannel=\"0\"/>"),
              std::string::npos)
        << file;
    const std::string renewed = gainInside(file, group);
    ASSERT_FALSE(renewed.empty()) << file;
    EXPECT_NE(renewed, old) << "the Gain is not renewed: " << file;
    EXPECT_NE(file.find("<Link producerId=\"" + group + "\" producerChannel=\"0\" listenerId=\"" +
                        renewed + "\" listenerChannel=\"0\"/>"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("<Link producerId=\"" + renewed + "\" producerChannel=\"0\" listenerId=\"" +
                        group + "\" listenerChannel=\"0\"/>"),
              std::string::npos)
        << file;

    ASSERT_TRUE(keysThenMark("ctrl+z", true));
    file = saved();
    EXPECT_EQ(gainInside(file, group), old) << file;
    EXPECT_NE(file.find(c.element), std::string::npos) << file;
    ASSERT_TRUE(keysThenMark("ctrl+y", true));
    file = saved();
    EXPECT_EQ(gainInside(file, group), renewed) << file;
    EXPECT_EQ(file.find("UnknownZimble"), std::string::npos) << file;
  }
  EXPECT_TRUE(quitsWithoutAsking(mainId, *zimble));
  zimble.reset();
}

}  // namespace realprogram::edit_history_program_test
