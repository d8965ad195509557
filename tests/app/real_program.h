#pragma once
// The real program under a private X server, driven like a user with xdotool: its windows
// found by their titles, the File menu opened from the keyboard, the GTK file chooser given a
// path, boards written, modules double-clicked on the board, screenshots compared and read as
// pixels with ImageMagick. The fixture RealProgram starts the X server and a fresh scenario home
// for each test.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/settings_store.h"
#include "runtime/settings.h"
#include "tests/app/startup_support.h"
#include "tests/support/command_output.h"
#include "tests/support/expected_peer.h"
#include "tests/support/x_user.h"
#include "tests/support/x_window_close.h"
#include "tests/support/xvfb_display.h"

namespace realprogram {

inline std::string output(const std::string& command) {
  return testenv::trimmedCommandOutput(command);
}

inline int shellRun(const std::string& command) { return std::system(command.c_str()); }

inline bool waitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// The visible message boxes and questions of the program ("Zimble" dialogs).
inline std::vector<std::string> messageBoxes() {
  std::vector<std::string> boxes;
  for (const std::string& id : testenv::xVisibleWindows("^zimble$"))
    if (output("xdotool getwindowname " + id + " 2>/dev/null") == "Zimble" &&
        output("xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null")
                .find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos)
      boxes.push_back(id);
  return boxes;
}

// The first visible X window whose name matches the pattern (xdotool's regular expression);
// empty after the time-out.
inline std::string windowNamed(const std::string& pattern, int timeoutMs) {
  std::string id;
  waitFor(
      [&] {
        id = output("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -1");
        return !id.empty();
      },
      timeoutMs);
  return id;
}

// A visible dialog titled exactly "Zimble": the program's message boxes and questions.
// xdotool matches names without regard to case, and GTK names the popup of an open menu
// "zimble", so each match's name is compared here.
inline std::string messageBox(int timeoutMs) {
  std::string found;
  waitFor(
      [&] {
        std::istringstream ids(
            output("xdotool search --onlyvisible --name '^zimble$' 2>/dev/null"));
        for (std::string id; std::getline(ids, id);) {
          // The splash screen has no title of its own, so GTK names it after the program too:
          // only a dialog is a message box.
          if (output("xdotool getwindowname " + id + " 2>/dev/null") == "Zimble" &&
              output("xprop -id " + id + " _NET_WM_WINDOW_TYPE 2>/dev/null")
                      .find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos) {
            found = id;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

// The names of the visible windows, one a line (for failure messages).
inline std::string visibleWindows() {
  return output(
      "for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname "
      "$w; done");
}

inline size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

using Geometry = testenv::XGeometry;

inline Geometry geometryOf(const std::string& id) { return testenv::xGeometryOf(id); }

// A window's place on the screen as the X server has it, its window manager's frame left out
// (xdotool, under a window manager, counts the frame twice).
inline Geometry screenPlaceOf(const std::string& id) {
  Geometry g;
  const std::string info = output("xwininfo -id " + id + " 2>/dev/null");
  const auto field = [&](const std::string& name) {
    const size_t at = info.find(name);
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + name.size());
  };
  g.x = field("Absolute upper-left X:");
  g.y = field("Absolute upper-left Y:");
  g.width = field("Width:");
  g.height = field("Height:");
  return g;
}

// ImageMagick's crop geometry of a window's place.
inline std::string cropOf(const Geometry& g) { return testenv::xCrop(g); }

// Pixels that differ between two screenshots.
inline long differingPixels(const std::string& a, const std::string& b) {
  return std::atol(output("compare -metric AE " + a + " " + b + " null: 2>&1").c_str());
}

// A screenshot of the whole screen once the drawing has settled: two shots in a row differ in
// fewer pixels than the status line's running figures change. False when it does not settle
// within the time-out.
inline bool settledScreenshot(const std::string& png, int timeoutMs = 60000) {
  const std::string previous = png + ".previous.png";
  if (shellRun("import -window root " + previous + " 2>/dev/null") != 0) return false;
  return waitFor(
      [&] {
        if (shellRun("import -window root " + png + " 2>/dev/null") != 0) return false;
        const long changed = differingPixels(previous, png);
        std::filesystem::copy_file(png, previous,
                                   std::filesystem::copy_options::overwrite_existing);
        return changed >= 0 && changed < 1000;
      },
      timeoutMs);
}

// The board's rows in the window that placeOf() places, from settled screenshots until a board
// shows there (a busy machine draws it late); {0, 0} when none was found.
template <typename Place>
std::pair<int, int> boardRowsIn(const std::string& png, Place placeOf) {
  std::pair<int, int> rows{0, 0};
  for (int attempt = 0; attempt < 40 && rows.first == 0; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (!settledScreenshot(png)) return {0, 0};
    rows = testenv::xBoardRowsOf(png, placeOf());
  }
  return rows;
}

// The board's rows in the main window, from a settled screenshot taken after the menu bar and
// the toolbar were drawn above the board; {0, 0} when none were found.
inline std::pair<int, int> drawnBoardRows(const std::string& mainId, const std::string& png) {
  const Geometry g = geometryOf(mainId);
  return boardRowsIn(png, [&] { return g; });
}

// The board's rows in a main window framed by a window manager (its place from screenPlaceOf),
// from a settled screenshot; {0, 0} when none were found.
inline std::pair<int, int> framedBoardRows(const std::string& mainId, const std::string& png) {
  return boardRowsIn(png, [&] { return screenPlaceOf(mainId); });
}

// The screen point of the name box of a module body placed at (x, y) on the board (the board's
// centre is the middle of its rows in the main window g); pixels: the screen's pixels a board
// unit takes (GDK's own factor).
inline std::pair<int, int> moduleBodyPoint(const Geometry& g, std::pair<int, int> rows, int x,
                                           int y, int pixels = 1) {
  return {g.x + g.width / 2 + (x + 15) * pixels,
          g.y + rows.first + (rows.second - rows.first) / 2 - (y - 14) * pixels};
}

// A window closed with its close box, and gone from the screen. The program hides it a moment
// after the request; until the X server has unmapped it, and the window manager its frame, a
// click where it stood still lands there and not on the board below.
inline ::testing::AssertionResult closedLikeTheUser(const std::string& id) {
  const std::string frame = testenv::xFrameOf(id);
  if (!testenv::closeWindowLikeTheUser(id))
    return ::testing::AssertionFailure() << "no close request sent to " << id;
  if (!waitFor([&] { return testenv::xOffScreen(id, frame); }, 20000))
    return ::testing::AssertionFailure() << "window " << id << " stayed on the screen";
  return ::testing::AssertionSuccess();
}

// A double click of the left button at a screen point.
inline void doubleClickAt(int x, int y) {
  shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
           " click --repeat 2 --delay 80 1");
}

// A menu of the program is up: GTK maps its popup as a top-level window named after the program.
inline bool menuShown() {
  return !output("xdotool search --onlyvisible --maxdepth 1 --name '^zimble$' 2>/dev/null").empty();
}

// A right-click at the screen point (a body's menu) and the item of the access key.
inline ::testing::AssertionResult menuItemAt(int x, int y, const std::string& key) {
  testenv::xClick(x, y, 3);
  if (!waitFor(menuShown, 10000))
    return ::testing::AssertionFailure() << "no menu on the body; windows: " << visibleWindows();
  testenv::xKeys(key);
  if (!waitFor([] { return !menuShown(); }, 10000))
    return ::testing::AssertionFailure() << "the menu stayed";
  return ::testing::AssertionSuccess();
}

// Alt+F and the File menu mapped on the screen, ready for an item's letter.
inline ::testing::AssertionResult openFileMenu() {
  shellRun("xdotool key --clearmodifiers alt+f");
  if (waitFor(menuShown, 10000)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the File menu did not open";
}

// A chooser titled `title` (the program's board and file dialogs are "Select a file"; the editor
// panels' media dialogs say what they open) is on the screen.
inline bool chooserOpen(const std::string& title = "Select a file") {
  return !output("xdotool search --onlyvisible --name '" + title + "'").empty();
}

// The chooser window `id` drawn on a screenshot (saved to png): its place mostly light, as the
// dialog's background is, where the dark board or the empty screen showed before.
inline bool chooserDrawn(const std::string& id, const std::string& png) {
  const Geometry g = geometryOf(id);
  if (g.width <= 0 || g.height <= 0) return false;
  if (shellRun("import -window root " + png + " 2>/dev/null") != 0) return false;
  const std::string mean = output("convert " + png + " -crop " + cropOf(g) +
                                  " +repage -colorspace Gray -format %[fx:mean] info:");
  return std::atof(mean.c_str()) > 0.6;
}

// The GTK chooser ("Select a file", to open or to save) given a file name (of the folder it
// shows) or a path, each key once: when the chooser is drawn, settled and focused, a click in its
// file list (so that Ctrl+L shows the location entry or focuses the name entry; on a focused
// entry it would hide it), Ctrl+L, Ctrl+A, the path pasted whole (typed a letter at a time, the
// entry's completion of a name typed so far can land after later letters), and Return once the
// entry shows it. shotFolder holds the screenshots taken meanwhile.
inline ::testing::AssertionResult chooseInTheChooser(const std::string& path,
                                                     const std::string& shotFolder,
                                                     const std::string& title = "Select a file") {
  const std::string chooser = windowNamed(title, 15000);
  if (chooser.empty()) {
    return ::testing::AssertionFailure() << "no file chooser; windows: " << visibleWindows();
  }
  // GTK maps the chooser before it has drawn it, and keys sent before then are lost.
  const std::string shot = shotFolder + "/chooser-screen.png";
  if (!waitFor([&] { return chooserDrawn(chooser, shot); }, 30000))
    return ::testing::AssertionFailure() << "the chooser was not drawn";
  if (!testenv::xSettledScreenshot(shot, 30000))
    return ::testing::AssertionFailure() << "the chooser kept changing";
  if (!testenv::xFocus(chooser)) return ::testing::AssertionFailure() << "the chooser took no focus";
  if (shellRun("printf %s '" + path + "' | xclip -selection clipboard") != 0)
    return ::testing::AssertionFailure() << "xclip did not take the path";
  const Geometry g = geometryOf(chooser);
  testenv::xClick(g.x + g.width * 6 / 10, g.y + g.height * 7 / 10);
  testenv::xKeys("ctrl+l");
  testenv::xKeys("ctrl+a");
  if (!testenv::xSettledScreenshot(shot, 30000))
    return ::testing::AssertionFailure() << "the chooser kept changing";
  // The paste arrives after the key, once the clipboard's owner has answered: Return waits until
  // the chooser's entry (its top rows) shows it.
  const std::string before = shot + ".before.png", pasted = shot + ".pasted.png";
  std::filesystem::copy_file(shot, before, std::filesystem::copy_options::overwrite_existing);
  const testenv::XGeometry entry{g.x, g.y, g.width, 60};
  testenv::xKeys("ctrl+v");
  if (!waitFor([&] { return testenv::xScreenshot(pasted) &&
                            testenv::xDifferingPixels(before, pasted, &entry) > 50; },
               30000))
    return ::testing::AssertionFailure() << "the path was not pasted into the chooser";
  // GTK's chooser takes the entry's changed text a moment after the change and drops a Return
  // that comes before then (seen: a Return 10 ms after the paste was seen was dropped, one 30 ms
  // after was taken); nothing on the screen shows that moment. Return waits until the entry has
  // shown the path unchanged (but for its caret) for half a second.
  if (!testenv::xRegionStill(pasted, entry, 500, 20, 30000))
    return ::testing::AssertionFailure() << "the chooser's entry kept changing";
  testenv::xKeys("Return");
  if (!waitFor([&] { return !chooserOpen(title); }, 15000))
    return ::testing::AssertionFailure() << "the chooser stayed open";
  return ::testing::AssertionSuccess();
}

// A window's pixels, 8 bits a channel (one channel in grey, else three), from its screenshot
// (the drawn curves, tables and waveforms of the editor panels are found in them).
struct WindowPixels {
  int width = 0, height = 0, channels = 1;
  std::vector<unsigned char> bytes;
  // Channel c of the pixel (0 outside the window).
  int at(int x, int y, int c = 0) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    return bytes[(size_t(y) * size_t(width) + size_t(x)) * size_t(channels) + size_t(c)];
  }
};

// The window's screenshot (files stem.png and the converted one), in grey or in colour.
inline bool windowPixels(const std::string& window, const std::string& stem, bool grey,
                         WindowPixels& out) {
  const std::string png = stem + ".png", raw = stem + (grey ? ".pgm" : ".ppm");
  if (shellRun("import -window " + window + " " + png + " 2>/dev/null") != 0) return false;
  if (shellRun("convert " + png + (grey ? " -colorspace Gray" : "") + " -depth 8 " + raw +
               " 2>/dev/null") != 0)
    return false;
  const std::string bytes = startup_test::readFile(raw);
  int maxValue = 0, used = 0;
  out.channels = grey ? 1 : 3;
  if (std::sscanf(bytes.c_str(), grey ? "P5 %d %d %d%n" : "P6 %d %d %d%n", &out.width,
                  &out.height, &maxValue, &used) != 3)
    return false;
  const size_t start = size_t(used) + 1;
  const size_t count = size_t(out.width) * size_t(out.height) * size_t(out.channels);
  if (bytes.size() < start + count) return false;
  out.bytes.assign(bytes.begin() + long(start), bytes.begin() + long(start + count));
  return true;
}

inline int colourAt(const WindowPixels& p, int x, int y) {
  return p.at(x, y, 0) << 16 | p.at(x, y, 1) << 8 | p.at(x, y, 2);
}

// Pixels of the rectangle x0 .. x1 - 1 by y0 .. y1 - 1 that differ between two screenshots of a
// window (in colour).
inline int differingIn(const WindowPixels& a, const WindowPixels& b, int x0, int y0, int x1,
                       int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += colourAt(a, x, y) != colourAt(b, x, y) ? 1 : 0;
  return n;
}

// The window's screenshot in grey.
inline bool greyOf(const std::string& window, const std::string& stem, WindowPixels& out) {
  return windowPixels(window, stem, true, out);
}

// The longest run of columns 0 .. width - 1 for which `in` holds: its start and length.
inline std::pair<int, int> longestRun(int width, const std::function<bool(int)>& in) {
  int bestStart = 0, best = 0, start = 0, run = 0;
  for (int x = 0; x < width; ++x) {
    if (in(x)) {
      if (run++ == 0) start = x;
      if (run > best) {
        best = run;
        bestStart = start;
      }
    } else {
      run = 0;
    }
  }
  return {bestStart, best};
}

// The longest run of bright pixels (the curves' white and grey over the skin's dark background)
// in a row of a grey screenshot: its start and length.
inline std::pair<int, int> brightRun(const WindowPixels& g, int y) {
  return longestRun(g.width, [&](int x) { return g.at(x, y) > 120; });
}

// The longest bright run of the rows y - 1 .. y + 1 (a value's row may round either way).
inline int brightRunNear(const WindowPixels& g, int y) {
  int best = 0;
  for (int r = y - 1; r <= y + 1; ++r) best = std::max(best, brightRun(g, r).second);
  return best;
}

inline bool brightNear(const WindowPixels& g, int x, int y) {
  return g.at(x, y - 1) > 120 || g.at(x, y) > 120 || g.at(x, y + 1) > 120;
}

// The lowest row of the window holding a bright run of at least minLength pixels (the plot's
// bottom line while the curve there is zero), -1 without one.
inline int lowestLongLine(const WindowPixels& g, int minLength) {
  for (int y = g.height - 1; y >= 0; --y)
    if (brightRun(g, y).second >= minLength) return y;
  return -1;
}

// One module of a written board: its type, display name, place (x from the board's centre, y
// upwards), its ChannelConfig attributes and the values of some of its parameters (id, text).
struct BoardModule {
  std::string type;
  std::string name;
  int x = 0;
  int y = 0;
  std::string channels;
  std::vector<std::pair<int, std::string>> parameters = {};
};

// A cable of a written board: output `out` of module number `from` to input `in` of `to`.
struct BoardCable {
  int from = 0;
  int out = 0;
  int to = 0;
  int in = 0;
};

// A parameter link of a written board: parameter `fromParameter` of module number `from` leads
// parameter `toParameter` of `to`.
struct BoardParameterLink {
  int from = 0;
  int fromParameter = 0;
  int to = 0;
  int toParameter = 0;
};

// A board file's text: one group named groupName holding the modules, ids m0, m1, ..., the
// cables between them and the parameter links.
inline std::string boardFileText(const std::string& groupName,
                                 const std::vector<BoardModule>& modules,
                                 const std::vector<BoardCable>& cables = {},
                                 const std::vector<BoardParameterLink>& parameterLinks = {}) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<BoardLayout scaleFactor=\"1\">\n<MediaPool>\n</MediaPool>\n"
      "<ZimbleGroup id=\"main\" displayName=\"" + groupName + "\" zoom=\"1\" "
      "processingMode=\"process\" version=\"1.0\">\n<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n";
  int n = 0;
  for (const BoardModule& m : modules) {
    text += "<Zimble id=\"m" + std::to_string(n++) + "\" type=\"" + m.type + "\" displayName=\"" +
            m.name + "\" processingMode=\"process\">\n<Geometry x=\"" + std::to_string(m.x) +
            "\" y=\"" + std::to_string(m.y) + "\" w=\"0\" h=\"0\"/>\n" + "<ChannelConfig " +
            m.channels + "/>\n";
    for (const auto& [id, value] : m.parameters)
      text += "<Parameter id=\"" + std::to_string(id) + "\">" + value + "</Parameter>\n";
    text += "</Zimble>\n";
  }
  for (const BoardCable& c : cables)
    text += "<Link producerId=\"m" + std::to_string(c.from) + "\" producerChannel=\"" +
            std::to_string(c.out) + "\" listenerId=\"m" + std::to_string(c.to) +
            "\" listenerChannel=\"" + std::to_string(c.in) + "\"/>\n";
  text += "</ZimbleGroup>\n";
  // A board's parameter links follow its group.
  for (const BoardParameterLink& l : parameterLinks)
    text += "<ParameterLink producerId=\"m" + std::to_string(l.from) + "\" producerParamId=\"" +
            std::to_string(l.fromParameter) + "\" listenerId=\"m" + std::to_string(l.to) +
            "\" listenerParamId=\"" + std::to_string(l.toParameter) + "\"/>\n";
  return text + "</BoardLayout>\n";
}

// The program beside the test programs' folder.
inline std::string builtProgram() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
         "/app/zimble";
}

// The program's own example board, beside it.
inline std::string exampleBoard() {
  return std::filesystem::path(builtProgram()).parent_path().string() + "/layouts/example.zimble";
}

// The real program on an X server of its own, 1280 by 1024; DISPLAY is given back after. The
// user's home is a scenario folder; the GTK file chooser finds the system's icons and schemas.
class RealProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
    if (output("command -v xdotool").empty() || output("command -v import").empty()) {
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool or ImageMagick");
    }
    if (!std::filesystem::exists(program)) FAIL() << "program not built: " << program;
    // The leak checker of a sanitizer build leaves the GUI and MIDI libraries' own allocations
    // alone.
    const std::string suppressions = home.path() + "/lsan.supp";
    std::ofstream(suppressions) << "leak:libfontconfig\nleak:libgtk-3\nleak:libgdk-3\n"
                                   "leak:libpango\nleak:MidiOutJack\nleak:MidiInJack\n";
    home.setEnv("LSAN_OPTIONS", "suppressions=" + suppressions);
    // Without the system's icon theme and settings schemas GTK aborts in the file chooser.
    home.setEnv("XDG_DATA_DIRS", home.path() + "/sysdata:/usr/local/share:/usr/share");
    std::filesystem::create_directories(boards);
  }

  std::string logPath() const { return home.logFolder() + "/zimble.log"; }
  // The last 3000 bytes the program wrote to its standard output and error ("zimble.out" in the
  // home, as the tests start it).
  std::string outputEnd() const { return startup_test::fileEnd(home.path() + "/zimble.out"); }
  // The value a setting of the program holds in this home (empty when it has none).
  std::string storedText(const char* name) const {
    const auto value = platform::SettingsFile(home.path() + "/config/KorvaneZimble")
                           .get(korvane::settingsRoot, name);
    return value ? value->text : std::string();
  }
  std::string log() const { return startup_test::readFile(logPath()); }
  // The log from the line holding text on (all of it when no line does).
  std::string logAfter(const std::string& text) const {
    const std::string all = log();
    const size_t at = all.find(text);
    return at == std::string::npos ? all : all.substr(all.rfind('\n', at) + 1);
  }
  // Waits for the end of start-up and gives the main window, whose title matches titlePattern.
  // A program started before in the same home left that line in its log until this one truncates
  // it, so the window may still be the whole start-up away: it has what is left of the bound.
  ::testing::AssertionResult startedWith(const std::string& titlePattern, std::string& mainId) {
    constexpr int kStartUpMs = 180000;
    const auto begin = std::chrono::steady_clock::now();
    if (!startup_test::waitForText(logPath(), "OnInit end: ", kStartUpMs))
      return ::testing::AssertionFailure() << "no end of start-up:\n" << log();
    const int spent = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - begin)
                              .count());
    mainId = windowNamed(titlePattern, std::max(20000, kStartUpMs - spent));
    if (mainId.empty())
      return ::testing::AssertionFailure()
             << "no main window titled " << titlePattern << "; windows: " << visibleWindows()
             << "\nthe program's log after its start-up:\n" << logAfter("OnInit end: ")
             << "\nits standard output and error (the end):\n" << outputEnd();
    return ::testing::AssertionSuccess();
  }
  // The main window's keyboard focus, then the keys (xdotool's names).
  void keysTo(const std::string& id, const std::string& keys) {
    shellRun("xdotool windowfocus --sync " + id + " >/dev/null 2>&1");
    shellRun("xdotool key --clearmodifiers " + keys + " >/dev/null 2>&1");
  }
  // The program's message box ("Zimble") answered with Return, as a user dismisses it, and gone.
  ::testing::AssertionResult dismissMessageBox(const std::string& box) {
    shellRun("xdotool windowfocus --sync " + box + " key --clearmodifiers Return >/dev/null 2>&1");
    if (!waitFor([] { return messageBox(0).empty(); }, 15000))
      return ::testing::AssertionFailure() << "the message box stayed";
    return ::testing::AssertionSuccess();
  }
  // The main window's title marks the board changed.
  static bool boardMarked(const std::string& mainId) {
    return output("xdotool getwindowname " + mainId + " 2>/dev/null").find("]*") !=
           std::string::npos;
  }
  // What the user sees of an edit not saved yet: the title marks the board changed and Ctrl+Q
  // asks to save (answered with Cancel: the program goes on); then Ctrl+S saves and the mark goes.
  ::testing::AssertionResult quitAsksThenSaveClears(const std::string& mainId) {
    if (!waitFor([&] { return boardMarked(mainId); }, 30000))
      return ::testing::AssertionFailure() << "the board is not marked changed";
    keysTo(mainId, "ctrl+q");
    const std::string box = messageBox(30000);
    if (box.empty())
      return ::testing::AssertionFailure() << "Ctrl+Q did not ask; windows: " << visibleWindows();
    keysTo(box, "Escape");
    if (!waitFor([] { return messageBox(0).empty(); }, 15000))
      return ::testing::AssertionFailure() << "the question stayed";
    keysTo(mainId, "ctrl+s");
    if (!waitFor([&] { return !boardMarked(mainId); }, 30000))
      return ::testing::AssertionFailure() << "Ctrl+S left the board marked";
    return ::testing::AssertionSuccess();
  }
  // Ctrl+Q ends the program at once, with status 0, asking nothing: the board is as its file
  // holds it. A question is a failure (answered No, so that the program still ends).
  ::testing::AssertionResult quitsWithoutAsking(const std::string& mainId,
                                                startup_test::Process& zimble) {
    keysTo(mainId, "ctrl+q");
    int status = -1;
    std::string box;
    if (!waitFor(
            [&] {
              status = zimble.wait(1);
              if (status < 0) box = messageBox(0);
              return status >= 0 || !box.empty();
            },
            60000))
      return ::testing::AssertionFailure() << "Ctrl+Q did not end the program: " << visibleWindows();
    if (!box.empty()) {
      keysTo(box, "alt+n");
      zimble.wait(60000);
      return ::testing::AssertionFailure() << "Ctrl+Q asked to save the board";
    }
    if (status != 0) return ::testing::AssertionFailure() << "exit status " << status;
    return ::testing::AssertionSuccess();
  }
  // The program ended as the session's end ends it (SIGTERM), a question about unsaved changes
  // answered No; its exit status (-1 when it did not end).
  int terminatedAnsweringNo(startup_test::Process& zimble) {
    ::kill(zimble.pid(), SIGTERM);
    int status = -1;
    std::string box;
    waitFor([&] { return (status = zimble.wait(50)) != -1 || !(box = messageBox(0)).empty(); },
            30000);
    if (!box.empty()) {
      keysTo(box, "alt+n");
      status = zimble.wait(30000);
    }
    return status;
  }
  // SIGTERM to the program, as the session's end sends it; a question about unsaved changes is
  // answered No. It ends with status 0.
  void endAnsweringNo(startup_test::Process& zimble) {
    EXPECT_EQ(terminatedAnsweringNo(zimble), 0) << outputEnd();
  }
  // File > Open from the keyboard and the name (or path) given to the chooser.
  ::testing::AssertionResult openThroughTheChooser(const std::string& mainId,
                                                   const std::string& path) {
    shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
    if (::testing::AssertionResult menu = openFileMenu(); !menu) return menu;
    shellRun("xdotool key --clearmodifiers o");
    return chooseInTheChooser(path, home.path());
  }

  startup_test::KeptDisplay kept;
  testenv::XvfbDisplay display;
  startup_test::ScenarioHome home;
  const std::string program = builtProgram();
  // The user's own boards folder, where the file chooser starts: a chooser is given bare
  // names there. A typed path would make its entry complete folder names from a popup that
  // takes the keyboard for a moment, and keys typed meanwhile are lost on a loaded machine.
  const std::string boards = home.path() + "/docs/Korvane/Zimble/layouts";
};

// The real program started on a board the test wrote, its main window drawn with the board's
// rows found in it; a module's editor opened as a user opens it, by a double click on its body.
class BoardProgram : public RealProgram {
 protected:
  // launcher: the command the program is started through and its arguments (none: directly).
  void startOn(const std::string& board, const std::string& titlePattern,
               std::unique_ptr<startup_test::Process>& zimble,
               const std::vector<std::string>& launcher = {}) {
    std::vector<std::string> argv = launcher;
    argv.insert(argv.end(), {program, board});
    zimble = std::make_unique<startup_test::Process>(argv, home.path() + "/zimble.out");
    ASSERT_TRUE(startedWith(titlePattern, mainId));
    main = geometryOf(mainId);
    rows = drawnBoardRows(mainId, home.path() + "/board.png");
    ASSERT_GT(rows.second - rows.first, 300) << "no board found in the window";
  }
  // Ctrl+Q ends the program with status 0 (a question about changes answered "Save").
  void quitEnds(startup_test::Process& zimble) {
    keysTo(mainId, "ctrl+q");
    int status = -1;
    ASSERT_TRUE(waitFor(
        [&] {
          if (const std::string question = messageBox(0); !question.empty())
            shellRun("xdotool windowfocus --sync " + question + " key --clearmodifiers Return >/dev/null 2>&1");
          return (status = zimble.wait(50)) != -1;
        },
        60000))
        << "Ctrl+Q did not end the program; windows: " << visibleWindows() << "\n" << log();
    EXPECT_EQ(status, 0) << outputEnd();
  }
  // The editor titled name of the module whose body sits at (x, y) on the board, from its centre
  // (y grows upwards there); empty when none shows.
  std::string openEditorAt(int x, int y, const std::string& name) {
    doubleClickAt(main.x + main.width / 2 + x + 15,
                  main.y + rows.first + (rows.second - rows.first) / 2 - y + 14);
    return windowNamed("^" + name + "$", 20000);
  }

  // The "Rename" dialog on the screen, given a name and Return.
  ::testing::AssertionResult renameTo(const std::string& name) {
    const std::string dialog = windowNamed("^Rename$", 15000);
    if (dialog.empty())
      return ::testing::AssertionFailure() << "no Rename dialog; windows: " << visibleWindows();
    if (!testenv::xFocus(dialog)) return ::testing::AssertionFailure() << "it took no focus";
    testenv::xKeys("ctrl+a");
    testenv::xType(name);
    testenv::xKeys("Return");
    if (!waitFor([] { return windowNamed("^Rename$", 0).empty(); }, 15000))
      return ::testing::AssertionFailure() << "the Rename dialog stayed";
    return ::testing::AssertionSuccess();
  }
  // The Edit menu as the user opens it (Alt+E), shot from the screen into png.
  ::testing::AssertionResult editMenuShot(const std::string& png) {
    keysTo(mainId, "alt+e");
    std::string popup;
    if (!waitFor([&] { return !(popup = output("xdotool search --onlyvisible --maxdepth 1 --name "
                                               "'^zimble$' 2>/dev/null | head -1")).empty(); },
                 10000))
      return ::testing::AssertionFailure() << "the Edit menu did not open";
    const bool shot = waitFor([&] { return testenv::xWindowDrawn(popup, png); }, 10000) &&
                      testenv::xSettledScreenshot(png + ".screen.png", 10000) &&
                      shellRun("import -window " + popup + " " + png + " 2>/dev/null") == 0;
    testenv::xKeys("Escape");
    waitFor([] { return !menuShown(); }, 10000);
    if (!shot) return ::testing::AssertionFailure() << "the Edit menu was not drawn";
    return ::testing::AssertionSuccess();
  }

  std::string mainId;
  Geometry main;
  std::pair<int, int> rows;
};

}  // namespace realprogram
