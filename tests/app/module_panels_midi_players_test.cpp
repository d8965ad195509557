// The MIDI file player's and the note-on value list's own panels in the real program: each
// double-clicked on the board opens a window titled with its name that holds its panel (its
// container as wide as the panel, 330 and 220 units), not the generic editor. The player's loop
// button is clicked and the list gets a typed value list, each marking the board changed (Ctrl+Q
// asks); File > Save writes both, and the reopened board's panels look as they did after the
// edits. A file added with the player's "Add files" through the file chooser becomes its choice.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "mido_song.h"
#include "tests/app/midi_panels_program.h"

namespace realprogram::module_panels_midi_players_test {

using namespace realprogram::midi_panels;

const PanelModule kPlayer{"mfp", "com.korvane.MIDIFilePlayer_1", "SongPlayer", -300, 150};
const PanelModule kList{"nvl", "com.korvane.MIDINoteOnToValueList", "ValueList", 100, 150};

// The text of parameter `parameter` of the module with that id in a saved board ("" when none).
std::string savedText(const std::string& board, const std::string& id, int parameter) {
  const std::string text = readFile(board);
  const size_t from = text.find("<Zimble id=\"" + id + "\"");
  const size_t to = text.find("</Zimble>", from);
  if (from == std::string::npos || to == std::string::npos) return {};
  const std::string module = text.substr(from, to - from);
  const std::regex line("<Parameter id=\"" + std::to_string(parameter) + "\"[^>]*>([^<]*)</Parameter>");
  std::smatch m;
  return std::regex_search(module, m, line) ? m[1].str() : std::string();
}

// A toolkit panel on a window's screenshot: its container, the widest run of the style's
// container grey on one row, and where it starts.
struct PanelArea {
  FilterGrid pixels;
  int left = -1, top = -1, width = 0;
};

PanelArea panelAreaIn(const std::string& png, const Geometry& g, const std::string& folder) {
  PanelArea area;
  area.pixels = filterGridIn(png, g, folder);
  for (int y = 0; y < g.height; ++y) {
    int run = 0;
    for (int x = 0; x < g.width; ++x) {
      run = area.pixels.near(x, y, 160, 160, 160) ? run + 1 : 0;
      if (run > area.width) {
        area.width = run;
        area.left = x - run + 1;
        area.top = y;
      }
    }
  }
  return area;
}

// The panel's container of `width` units shown in the window, drawn and settled.
::testing::AssertionResult panelShown(const std::string& id, int width, const std::string& shot,
                                      const std::string& folder, PanelArea& area) {
  const bool shown = waitFor(
      [&] {
        if (!settledScreenshot(shot)) return false;
        area = panelAreaIn(shot, geometryOf(id), folder);
        return std::abs(area.width - width) <= 2;
      },
      60000);
  if (shown) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no panel " << width << " wide; widest container run "
                                       << area.width;
}

// A crop of the screen's panel area (width x height from its top-left) saved as png.
void cropPanel(const std::string& shot, const Geometry& g, const PanelArea& area, int width,
               int height, const std::string& png) {
  shellRun("convert " + shot + " -crop " + std::to_string(width) + "x" + std::to_string(height) +
           "+" + std::to_string(g.x + area.left) + "+" + std::to_string(g.y + area.top) +
           " +repage " + png);
}

// The first row below the top of a player panel crossed by the position slider's track: a run
// of over 270 pixels of one colour other than the container grey, right of the handle at 0.
int sliderTop(const PanelArea& area) {
  const FilterGrid& p = area.pixels;
  for (int y = area.top; y < area.top + 200 && y < p.pixels.height; ++y) {
    const uint8_t* first = p.pixels.at(area.left + 30, y);
    if (p.near(area.left + 30, y, 160, 160, 160)) continue;
    int run = 0;
    for (int x = area.left + 30; x < area.left + 330 && x < p.pixels.width; ++x) {
      const uint8_t* q = p.pixels.at(x, y);
      if (std::abs(q[0] - first[0]) + std::abs(q[1] - first[1]) + std::abs(q[2] - first[2]) > 12) break;
      ++run;
    }
    if (run > 270) return y - area.top;
  }
  return -1;
}

TEST_F(MIDIPanelsProgram, FilePlayerAndValueListOpenTheirPanelsAndTheirEditsSurviveSaveAndReopen) {
  const std::string board = boards + "/players.zimble";
  std::ofstream(board, std::ios::binary) << boardText({kPlayer, kList}, 1, 1);
  ASSERT_TRUE(startOn("players.zimble"));

  // The player: a click on its loop button, the fourth transport button (units: the buttons
  // start at 100, 20 apart plus 10, on the row 28 below the slider's top).
  std::string player = openWindowOf(kPlayer);
  ASSERT_FALSE(player.empty()) << visibleWindows();
  PanelArea area;
  ASSERT_TRUE(panelShown(player, 330, shot, home.path(), area));
  const int slider = sliderTop(area);
  ASSERT_GT(slider, 0) << "no position slider found";
  Geometry g = geometryOf(player);
  cropPanel(shot, g, area, 330, 200, home.path() + "/player-before.png");
  shellRun("xdotool mousemove " + std::to_string(g.x + area.left + 200) + " " +
           std::to_string(g.y + area.top + slider + 38) + " click 1");
  ASSERT_TRUE(waitFor([&] { return output("xdotool getwindowname " + mainId).find('*') != std::string::npos; },
                      30000))
      << "the loop button changed nothing";
  // The pointer off the panel, so that no control shows its hover colour.
  shellRun("xdotool mousemove 0 0");
  ASSERT_TRUE(settledScreenshot(shot));
  cropPanel(shot, g, area, 330, 200, home.path() + "/player-edited.png");
  EXPECT_GT(differingPixels(home.path() + "/player-before.png", home.path() + "/player-edited.png"), 20)
      << "the loop button does not show its new state";
  // Closed, so that it hides no body.
  ASSERT_TRUE(closedLikeTheUser(player));
  ASSERT_TRUE(waitFor([&] { return windowNamed("^SongPlayer$", 100).empty(); }, 30000));
  EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << "the player's loop";

  // The list: the editor (10, h + 16)-(210, h + 316) clicked, the list typed, and a click on the
  // panel's bottom edge, which takes the focus away and so commits it.
  std::string list = openWindowOf(kList);
  ASSERT_FALSE(list.empty()) << visibleWindows();
  ASSERT_TRUE(panelShown(list, 220, shot, home.path(), area));
  g = geometryOf(list);
  shellRun("xdotool mousemove " + std::to_string(g.x + area.left + 110) + " " +
           std::to_string(g.y + area.top + 150) + " click 1");
  ASSERT_TRUE(settledScreenshot(shot));
  shellRun("xdotool key --clearmodifiers ctrl+a");
  shellRun("xdotool type --delay 40 -- '4;5;6'");
  ASSERT_TRUE(settledScreenshot(shot));
  shellRun("xdotool mousemove " + std::to_string(g.x + area.left + 110) + " " +
           std::to_string(g.y + area.top + 337) + " click 1");
  ASSERT_TRUE(settledScreenshot(shot));
  cropPanel(shot, g, area, 220, 340, home.path() + "/list-edited.png");
  EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << "the typed list";

  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(waitFor(
      [&] { return savedText(board, kPlayer.id, 3) == "1" && savedText(board, kList.id, 1) == "4;5;6"; },
      30000))
      << readFile(board);
  EXPECT_EQ(zimble->terminate(30000), 0);

  // Reopened: both panels show what they showed after the edits.
  ASSERT_TRUE(startOn("players.zimble"));
  player = openWindowOf(kPlayer);
  ASSERT_FALSE(player.empty()) << visibleWindows();
  ASSERT_TRUE(panelShown(player, 330, shot, home.path(), area));
  cropPanel(shot, geometryOf(player), area, 330, 200, home.path() + "/player-reopened.png");
  EXPECT_LT(differingPixels(home.path() + "/player-edited.png", home.path() + "/player-reopened.png"), 20)
      << "the reopened player's panel differs from the edited one";
  ASSERT_TRUE(closedLikeTheUser(player));
  ASSERT_TRUE(waitFor([&] { return windowNamed("^SongPlayer$", 100).empty(); }, 30000));
  list = openWindowOf(kList);
  ASSERT_FALSE(list.empty()) << visibleWindows();
  ASSERT_TRUE(panelShown(list, 220, shot, home.path(), area));
  cropPanel(shot, geometryOf(list), area, 220, 340, home.path() + "/list-reopened.png");
  EXPECT_LT(differingPixels(home.path() + "/list-edited.png", home.path() + "/list-reopened.png"), 20)
      << "the reopened list's panel differs from the edited one";
  EXPECT_EQ(zimble->terminate(30000), 0);
}

// "Add files" (the button right of the file menu, in the panel's top row), the song given to the
// chooser: the menu and "MIDI File" choose it, and File > Save writes the choice.
TEST_F(MIDIPanelsProgram, AFileAddedWithAddFilesIsThePlayersChoice) {
  const std::string py = apptest::pythonWithMido();
  if (py.empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with mido");
  const std::string song = boards + "/scale.mid";
  ASSERT_TRUE(apptest::writeMidoSong(py, song));
  const std::string board = boards + "/adding.zimble";
  std::ofstream(board, std::ios::binary) << boardText({kPlayer}, 0, 1);
  ASSERT_TRUE(startOn("adding.zimble"));
  const std::string player = openWindowOf(kPlayer);
  ASSERT_FALSE(player.empty()) << visibleWindows();
  PanelArea area;
  ASSERT_TRUE(panelShown(player, 330, shot, home.path(), area));
  const Geometry g = geometryOf(player);
  shellRun("xdotool mousemove " + std::to_string(g.x + area.left + 295) + " " +
           std::to_string(g.y + area.top + 18) + " click 1");
  ASSERT_TRUE(chooseInTheChooser(song, home.path(), "Open a MIDI file"));
  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(waitFor([&] { return savedText(board, kPlayer.id, 5) == "scale.mid"; }, 30000))
      << readFile(board);
  EXPECT_EQ(zimble->terminate(30000), 0);
}

}  // namespace realprogram::module_panels_midi_players_test
