// Small windows of the real program, opened from its menus and used as a user uses them: in the
// OSC Client window, Add takes the server typed into the fields (kept in the settings, and the
// server a board's entry of that name sends to), also typed with no row chosen, under a window
// manager, each field clicked or reached with Tab; a click in the free area below a filtered
// palette tree leaves the palette in place, while a click on its edge strip slides it out; the
// Preferences' device rows carry their labels.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/zimbles_palette.h"
#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/real_program.h"
#include "tests/support/free_port.h"
#include "tests/support/x_window_manager.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::small_windows_test {

using startup_test::Process;
using startup_test::readFile;



// ---- the OSC Client window ------------------------------------------------------------------

bool white(const WindowPixels& p, int x, int y) {
  return p.at(x, y, 0) >= 240 && p.at(x, y, 1) >= 240 && p.at(x, y, 2) >= 240;
}

// The window's parts on its screenshot, window pixels: the middle of the Add button and a point
// inside each of the fields Name, IP Address and Port.
struct ClientWindowParts {
  int addX = 0, addY = 0;
  std::vector<std::pair<int, int>> fields;
};

// The fields are the three white boxes a column of the right half crosses (the nearest to the
// right edge that crosses three), the server list the white box whose right edge is the last
// white pixel of the left half on the Name field's row; the Add button is the light face right of
// the list level with the Name field (the Delete button below it is dimmed while no row is
// selected).
::testing::AssertionResult findClientParts(const WindowPixels& p, ClientWindowParts& parts) {
  parts = {};
  int nameTop = 0, nameBottom = 0;
  for (int x = p.width - 1; x > p.width / 2 && parts.fields.empty(); --x) {
    std::vector<std::pair<int, int>> runs;
    for (int y = 0; y < p.height; ++y) {
      if (!white(p, x, y)) continue;
      const int start = y;
      while (y < p.height && white(p, x, y)) ++y;
      if (y - start >= 12) runs.emplace_back(start, y);
    }
    if (runs.size() != 3) continue;
    for (const auto& [top, bottom] : runs) parts.fields.emplace_back(x - 20, (top + bottom) / 2);
    nameTop = runs[0].first;
    nameBottom = runs[0].second;
  }
  if (parts.fields.empty()) return ::testing::AssertionFailure() << "no three fields";
  const int row = parts.fields[0].second;
  int listRight = p.width / 2;
  while (listRight > 0 && !white(p, listRight, row)) --listRight;
  int left = p.width, right = -1, top = p.height, bottom = -1;
  for (int y = nameTop; y < nameBottom; ++y)
    for (int x = listRight + 1; x < std::min(listRight + 60, p.width); ++x) {
      const int mean = (p.at(x, y, 0) + p.at(x, y, 1) + p.at(x, y, 2)) / 3;
      if (mean <= 150 || white(p, x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (right < 0) return ::testing::AssertionFailure() << "no Add button right of the list";
  parts.addX = (left + right) / 2;
  parts.addY = (top + bottom) / 2;
  return ::testing::AssertionSuccess();
}

class SmallWindows : public RealProgram {
 protected:
  // The program's window of that title, once drawn; empty when it does not come.
  std::string drawnWindow(const std::string& title) {
    const std::string id = windowNamed("^" + title + "$", 20000);
    if (id.empty()) return id;
    const std::string png = home.path() + "/drawn.png";
    return waitFor([&] { return testenv::xWindowDrawn(id, png); }, 20000) ? id : std::string();
  }
  // Tools > OSC Client, counted from the menu's end (the entries above it are enabled or not
  // as the program's mode is): the window drawn, its parts found on its screenshot (stem.png)
  // and its place on the screen.
  ::testing::AssertionResult openClientWindow(const std::string& mainId, std::string& client,
                                              WindowPixels& shot, ClientWindowParts& parts,
                                              Geometry& place) {
    keysTo(mainId, "alt+t");
    if (!waitFor(menuShown, 10000))
      return ::testing::AssertionFailure() << "the Tools menu did not open";
    shellRun("xdotool key --clearmodifiers End Up Up Up Return");
    client = drawnWindow("OSC Client Config");
    if (client.empty()) return ::testing::AssertionFailure() << "no window: " << visibleWindows();
    const std::string stem = home.path() + "/client";
    if (!waitFor([&] { return windowPixels(client, stem, false, shot) &&
                              findClientParts(shot, parts); },
                 20000))
      return ::testing::AssertionFailure()
             << findClientParts(shot, parts).message() << ": " << stem << ".png";
    place = screenPlaceOf(client);
    return ::testing::AssertionSuccess();
  }
  void endTheProgram(Process& zimble) {
    ::kill(zimble.pid(), SIGTERM);
    EXPECT_EQ(zimble.wait(30000), 0) << outputEnd();
  }
};

// A UDP port of this machine is bound (oscdump listening on it): a socket's local address in
// the kernel's tables ends with it.
bool udpPortBound(int port) {
  char local[8];
  std::snprintf(local, sizeof local, ":%04X", port);
  for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::istringstream lines(readFile(table));
    for (std::string line; std::getline(lines, line);) {
      std::istringstream fields(line);
      std::string slot, address;
      if (fields >> slot >> address && address.size() > 5 &&
          address.compare(address.size() - 5, 5, local) == 0)
        return true;
    }
  }
  return false;
}

TEST_F(SmallWindows, AddInTheOSCClientWindowTakesTheServerTypedIntoTheFields) {
  if (output("command -v oscdump").empty()) SKIP_OR_FAIL_WITHOUT_PEER("oscdump") << "liblo-tools";
  const int port = testenv::freeUdpPort();
  const std::string dump = home.path() + "/oscdump.out";
  Process oscdump({"/usr/bin/oscdump", "-L", std::to_string(port)}, dump);
  ASSERT_TRUE(waitFor([&] { return udpPortBound(port); }, 20000)) << readFile(dump);
  // The client on, and a loaded board's exported values sent as it loads; a board whose entry
  // "Desk" exports the Gain (the address in the file does not count: a configured server of that
  // name does).
  startup_test::writeProgramSetting(home, korvane::OSC_client, 1);
  startup_test::writeProgramSetting(home, korvane::OSC_updateOnLoad, 1);
  std::string board = readFile(exampleBoard());
  const size_t end = board.find("</BoardLayout>");
  ASSERT_NE(end, std::string::npos);
  board.insert(end,
               "\t<OSCServer name=\"Desk\" ipAddress=\"127.0.0.1\" portNumber=\"9\">\n"
               "\t\t<OSCExport zimbleID=\"gain\"/>\n\t</OSCServer>\n");
  std::ofstream(boards + "/osc.zimble") << board;

  Process zimble({program}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
  std::string client;
  WindowPixels shot;
  ClientWindowParts parts;
  Geometry g;
  ASSERT_TRUE(openClientWindow(mainId, client, shot, parts, g));
  const std::string stem = home.path() + "/client";
  ASSERT_TRUE(testenv::xFocus(client));
  // Add makes a new row and fills the Name field with its name.
  const WindowPixels empty = shot;
  const auto [nameX, nameY] = parts.fields[0];
  testenv::xClick(g.x + parts.addX, g.y + parts.addY);
  ASSERT_TRUE(waitFor(
      [&] {
        return windowPixels(client, stem, false, shot) &&
               differingIn(empty, shot, nameX - 60, nameY - 5, nameX, nameY + 5) > 20;
      },
      20000))
      << "Add filled no fields: " << stem << ".png";
  const std::string typed[] = {"Desk", "127.0.0.2", std::to_string(port)};
  for (size_t i = 0; i < 3; ++i) {
    testenv::xClick(g.x + parts.fields[i].first, g.y + parts.fields[i].second);
    testenv::xKeys("ctrl+a BackSpace");
    ASSERT_EQ(shellRun("xdotool type --delay 40 '" + typed[i] + "'"), 0);
  }
  testenv::xClick(g.x + parts.addX, g.y + parts.addY);
  // The server kept as typed (records of id, name, host and port, each ended by ';'), and no
  // other.
  EXPECT_TRUE(waitFor([&] { return !storedText(korvane::OSC_servers).empty(); }, 20000))
      << "no server added; the settings:\n"
      << readFile(home.path() + "/config/KorvaneZimble/settings.conf");
  const std::string servers = storedText(korvane::OSC_servers);
  const size_t idEnd = servers.find(';');
  EXPECT_EQ(idEnd == std::string::npos ? servers : servers.substr(idEnd + 1),
            "Desk;127.0.0.2;" + typed[2] + ";")
      << servers;
  ASSERT_TRUE(closedLikeTheUser(client));

  // The board's entry "Desk" binds to the added server, and the load sends the Gain's values to
  // the typed port.
  ASSERT_TRUE(openThroughTheChooser(mainId, "osc.zimble"));
  EXPECT_TRUE(startup_test::waitForText(dump, "/Gain_0/", 30000))
      << "oscdump received:\n"
      << readFile(dump) << "\nthe program's log:\n"
      << logAfter("XMLSerializer: OSC server");
  endTheProgram(zimble);
  oscdump.terminate();
}


// The servers kept in the settings' text (records of id, name, host and port, each ended by
// ';'): name;host;port of each, in order.
std::vector<std::string> keptServers(const std::string& text) {
  std::vector<std::string> fields, servers;
  std::istringstream in(text);
  for (std::string field; std::getline(in, field, ';');) fields.push_back(field);
  for (size_t i = 0; i + 3 < fields.size(); i += 4)
    servers.push_back(fields[i + 1] + ";" + fields[i + 2] + ";" + fields[i + 3]);
  std::sort(servers.begin(), servers.end());
  return servers;
}

// As on a desktop, under a window manager.
class FramedSmallWindows : public SmallWindows {
 protected:
  testenv::XWindowManager wm{home.path() + "/wm"};
  // Field i clicked, once it is drawn otherwise (it shows the keyboard in it): the window manager
  // holds the click, not the keys typed after it.
  bool fieldClicked(const Geometry& g, const ClientWindowParts& parts, size_t i) {
    const int x = g.x + parts.fields[i].first, y = g.y + parts.fields[i].second;
    return testenv::xClickDrawn(x, y, {x - 100, y - 14, 120, 28}, home.path() + "/field.png",
                                20000);
  }
};

// The window just opened, no row chosen (its list empty, or showing a stored server): a name, an
// address and a port typed into its fields, each field clicked or the next one reached with
// Tab, and Add clicked. The settings keep that server, beside any stored before.
TEST_F(FramedSmallWindows, AddInTheOSCClientWindowTakesTheServerTypedWithNoRowChosen) {
  if (!wm.ok()) SKIP_OR_FAIL_WITHOUT_PEER("openbox");
  const std::string typed[] = {"Desk", "127.0.0.2", "9123"};
  const struct {
    const char* how;
    bool tab;
    const char* stored;
    std::vector<std::string> kept;
  } cases[] = {
      {"each field clicked", false, "", {"Desk;127.0.0.2;9123"}},
      {"Tab after each field", true, "", {"Desk;127.0.0.2;9123"}},
      {"a stored server listed, Tab after each field", true, "1;Stage;127.0.0.1;9;",
       {"Desk;127.0.0.2;9123", "Stage;127.0.0.1;9"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    startup_test::writeProgramSetting(home, korvane::OSC_servers, std::string(c.stored));
    Process zimble({program}, home.path() + "/zimble.out");
    std::string mainId;
    ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
    ASSERT_GT(framedBoardRows(mainId, home.path() + "/board.png").first, 0);
    // The first start's plug-in scan may report what it found in a box the user answers.
    const std::string box = messageBox(0);
    if (!box.empty()) {
      ASSERT_TRUE(dismissMessageBox(box));
    }
    std::string client;
    WindowPixels shot;
    ClientWindowParts parts;
    Geometry g;
    ASSERT_TRUE(openClientWindow(mainId, client, shot, parts, g));
    ASSERT_TRUE(testenv::xFocus(client));
    for (size_t i = 0; i < 3; ++i) {
      if (i == 0 || !c.tab) {
        ASSERT_TRUE(fieldClicked(g, parts, i)) << "field " << i << " took no click";
      }
      ASSERT_EQ(shellRun("xdotool type --delay 40 '" + typed[i] + "'"), 0);
      if (c.tab) testenv::xKeys("Tab");
    }
    testenv::xClick(g.x + parts.addX, g.y + parts.addY);
    EXPECT_TRUE(waitFor([&] { return keptServers(storedText(korvane::OSC_servers)) == c.kept; },
                        20000))
        << "the servers kept: " << storedText(korvane::OSC_servers);
    endTheProgram(zimble);
  }
}

// ---- the palette ----------------------------------------------------------------------------

// The palette on a screenshot of the main window: its background colour, its first and last
// rows on the screen and its width.
struct PalettePlace {
  int colour = -1;
  int top = -1, bottom = -1;
  int width = 0;
};

// How far the palette's background reaches from the window's left edge along row y: the
// palette's width there, where no row of its tree is drawn.
int reachAt(const WindowPixels& p, int colour, int y) {
  int x = 0;
  while (x < p.width && colourAt(p, x, y) == colour) ++x;
  return x;
}

// The palette shown at the board's left edge as on a first run: its background is the commonest
// colour of the window's left 200 columns over the middle third of the rows, and its rows are
// those it spans at least 150 pixels of, narrower than the window (the board's background
// spans all of it).
bool findPalette(const WindowPixels& p, PalettePlace& place) {
  std::map<int, int> counts;
  for (int y = p.height / 3; y < 2 * p.height / 3; ++y)
    for (int x = 0; x < std::min(200, p.width); ++x) ++counts[colourAt(p, x, y)];
  if (counts.empty()) return false;
  place = {};
  place.colour = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                   return a.second < b.second;
                 })->first;
  for (int y = 0; y < p.height; ++y) {
    const int reach = reachAt(p, place.colour, y);
    if (reach < 150) continue;
    if (place.top < 0) {
      place.top = y;
      place.width = reach;
    }
    place.bottom = y;
  }
  return place.top >= 0 && place.width < p.width - 100;
}

// The lowest row of the palette's tree (below its filter row) holding more than its background;
// -1 when the tree is empty.
int lowestTreeRow(const WindowPixels& p, const PalettePlace& place) {
  for (int y = place.bottom; y > place.top + 30; --y)
    for (int x = 2; x < 188; ++x)
      if (colourAt(p, x, y) != place.colour) return y;
  return -1;
}

TEST_F(SmallWindows, AClickBelowAFilteredPaletteTreeLeavesThePaletteAndItsStripSlidesIt) {
  Process zimble({program}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
  const Geometry g = geometryOf(mainId);
  const std::string stem = home.path() + "/main";
  WindowPixels shot;
  PalettePlace palette;
  ASSERT_TRUE(waitFor(
      [&] {
        return windowPixels(mainId, stem, false, shot) && findPalette(shot, palette) &&
               lowestTreeRow(shot, palette) > 0;
      },
      30000))
      << "no palette with its tree: " << stem << ".png";
  ASSERT_TRUE(testenv::xFocus(mainId));
  // The filter field opens on a click (its place changes), takes "comment" and Return: the tree
  // narrows to the one kind, a few rows under the filter row.
  const WindowPixels shown = shot;
  testenv::xClick(g.x + 40, g.y + palette.top + 15);
  ASSERT_TRUE(waitFor(
      [&] {
        return windowPixels(mainId, stem, false, shot) &&
               differingIn(shown, shot, 5, palette.top + 5, 105, palette.top + 25) > 50;
      },
      20000))
      << "the filter field opened no edit: " << stem << ".png";
  ASSERT_EQ(shellRun("xdotool type --delay 40 comment"), 0);
  testenv::xKeys("Return");
  int lowest = -1;
  ASSERT_TRUE(waitFor(
      [&] {
        return windowPixels(mainId, stem, false, shot) &&
               (lowest = lowestTreeRow(shot, palette)) > 0 && lowest < palette.top + 120;
      },
      20000))
      << "the filter left a long tree: " << stem << ".png";
  const int below = lowest + 60;
  ASSERT_LT(below, palette.bottom - 20) << "no free area below the tree: " << stem << ".png";

  // A click below the last row, then the pointer onto that row: its highlight shows once the
  // click has been handled, and the palette is still as wide as it was.
  const WindowPixels filtered = shot;
  testenv::xClick(g.x + 100, g.y + below);
  shellRun("xdotool mousemove " + testenv::xAt(g.x + 100, g.y + lowest - 4));
  EXPECT_TRUE(waitFor(
      [&] {
        return windowPixels(mainId, stem, false, shot) &&
               differingIn(filtered, shot, 0, lowest - 10, 188, lowest + 2) > 100;
      },
      20000))
      << "the last row showed no highlight under the pointer: " << stem << ".png";
  EXPECT_EQ(reachAt(shot, palette.colour, below), palette.width)
      << "the click below the tree moved the palette: " << stem << ".png";

  // A click on the strip at the palette's right edge slides it out, leaving the strip.
  testenv::xClick(g.x + palette.width - 4, g.y + below);
  EXPECT_TRUE(waitFor(
      [&] {
        return windowPixels(mainId, stem, false, shot) &&
               reachAt(shot, palette.colour, below) == korvane::ZimblesPalette::kSlidOutStrip;
      },
      20000))
      << "the strip did not slide the palette out: " << stem << ".png";
  endTheProgram(zimble);
}

// ---- the Preferences ------------------------------------------------------------------------

// The dialog's texts as the program's test hook reports them (dialogs/toolkit_modal_dialog.h);
// empty until the report has ended.
std::string dialogTexts(const std::string& path) {
  const std::string text = readFile(path);
  return text.find("\nend\n") == std::string::npos ? std::string() : text;
}

TEST_F(SmallWindows, ThePreferencesDeviceRowsCarryTheirLabels) {
  const std::string report = home.path() + "/dialog.texts";
  home.setEnv("ZIMBLE_TEST_DIALOG_TEXTS", report);
  Process zimble({program}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
  keysTo(mainId, "alt+e");
  ASSERT_TRUE(waitFor(menuShown, 10000)) << "the Edit menu did not open";
  // Paste and Preferences share their letter: the first P selects Paste, the second Preferences.
  shellRun("xdotool key --clearmodifiers p p Return");
  const std::string preferences = drawnWindow("Preferences");
  ASSERT_FALSE(preferences.empty()) << visibleWindows();
  std::string texts;
  ASSERT_TRUE(waitFor([&] { return !(texts = dialogTexts(report)).empty(); }, 20000))
      << "no report of the dialog's texts";
  EXPECT_EQ(texts.rfind("dialog\tPreferences\n", 0), 0u) << texts;
  for (const char* label : {"(WASAPI) Exclusive mode", "(ASIO) Connected IOs only"})
    EXPECT_TRUE(texts.find(std::string("\ntext\t") + label + "\n") != std::string::npos)
        << label << " is not among:\n"
        << texts;
  keysTo(preferences, "Escape");
  ASSERT_TRUE(waitFor([] { return windowNamed("^Preferences$", 0).empty(); }, 10000));
  endTheProgram(zimble);
}

}  // namespace realprogram::small_windows_test
