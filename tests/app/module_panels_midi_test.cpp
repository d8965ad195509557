// The MIDI modules' own panels in the real program: a board with a CC value remapper and a note
// velocity remapper, each double-clicked on the board, opens a window titled with its name that
// shows the 128-step graph (the identity curve drawn as a rising triangle of bars), not the
// generic editor. A drag across the graph sets a flat curve; File > Save writes it and the
// reopened board shows it again; "Copy" puts it on the clipboard as text (read with xclip), and
// a text another program put there is set by "Paste" and saved.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/support/x_window_close.h"

namespace realprogram::module_panels_midi_test {

using startup_test::Process;
using startup_test::readFile;

using MIDIPanelsProgram = RealProgram;

// One module of the written board: its id, type, name and place on the board.
struct BoardModule {
  const char* id;
  const char* type;
  const char* name;
  int x, y;
};

const BoardModule kModules[] = {
    {"ccv", "com.korvane.MIDICCValueRemapper", "CCRemap", -300, 150},
    {"vel", "com.korvane.MIDINoteVelocityRemapper", "VelRemap", 100, 150},
};

std::string boardText() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation='Zimble.xsd' scaleFactor=\"1\">\n"
      "\t<MediaPool>\n\t</MediaPool>\n"
      "\t<ZimbleGroup id=\"main\" displayName=\"Panels\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\n"
      "\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n";
  for (const BoardModule& m : kModules) {
    text += std::string("\t\t<Zimble id=\"") + m.id + "\" type=\"" + m.type + "\" displayName=\"" +
            m.name + "\" processingMode=\"process\">\n" + "\t\t\t<Geometry x=\"" +
            std::to_string(m.x) + "\" y=\"" + std::to_string(m.y) +
            "\" w=\"0\" h=\"0\"/>\n"
            "\t\t\t<ChannelConfig numSampleIn=\"0\" numSampleOut=\"0\" numMidiIn=\"1\" "
            "numMidiOut=\"1\" numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" "
            "numDiscIn=\"0\" numDiscOut=\"0\"/>\n"
            "\t\t\t<Gui state=\"normal\" hidden=\"true\" generic=\"true\">\n"
            "\t\t\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n\t\t\t</Gui>\n"
            "\t\t</Zimble>\n";
  }
  text += "\t</ZimbleGroup>\n</BoardLayout>\n";
  return text;
}

// The graph of a panel window on a screenshot: its drawing area (the style's "ValueOff" grey
// with the "ValueOn" blue bars in it, and their blends at the bars' edges) and the bars.
struct Graph {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  int left = 0, top = 0, right = 0, bottom = 0;  // the drawing area, window coordinates
  bool found() const { return right - left > 300 && bottom - top > 100; }
  const uint8_t* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
  // A bar pixel: the blue within a small distance.
  bool bar(int x, int y) const {
    const uint8_t* p = at(x, y);
    const int dr = p[0] - 46, dg = p[1] - 79, db = p[2] - 110;
    return dr * dr + dg * dg + db * db < 15 * 15;
  }
  // Grey, blue or a blend of both.
  bool inArea(int x, int y) const {
    const uint8_t* p = at(x, y);
    const double t = std::clamp((124.0 - p[0]) / (124.0 - 46.0), 0.0, 1.0);
    const double r = 124 + (46 - 124) * t, g = 124 + (79 - 124) * t, b = 124 + (110 - 124) * t;
    return std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8;
  }
  // Bar pixels in one column of the drawing area.
  int column(int x) const {
    int n = 0;
    for (int y = top; y < bottom; ++y) n += bar(x, y) ? 1 : 0;
    return n;
  }
  // Bar pixels in the columns [from, to) of the drawing area, as fractions of its width.
  int columns(double from, double to) const {
    int n = 0;
    for (int x = left + int((right - left) * from); x < left + int((right - left) * to); ++x)
      n += column(x);
    return n;
  }
  // The tallest bar, in pixels.
  int tallest() const {
    int best = 0;
    for (int x = left; x < right; ++x) best = std::max(best, column(x));
    return best;
  }
};

Graph graphIn(const std::string& png, const Geometry& g, const std::string& folder) {
  Graph graph;
  graph.width = g.width;
  graph.height = g.height;
  const std::string raw = folder + "/window.rgb";
  shellRun("convert " + png + " -crop " + cropOf(g) + " +repage -depth 8 rgb:" + raw);
  std::ifstream in(raw, std::ios::binary);
  graph.rgb.assign(size_t(g.width) * size_t(g.height) * 3, 0);
  in.read(reinterpret_cast<char*>(graph.rgb.data()), std::streamsize(graph.rgb.size()));
  // The rows mostly inside the area, then the columns mostly inside within those rows.
  graph.top = graph.bottom = -1;
  for (int y = 0; y < g.height; ++y) {
    int n = 0;
    for (int x = 0; x < g.width; ++x) n += graph.inArea(x, y) ? 1 : 0;
    if (n < 300) continue;
    if (graph.top < 0) graph.top = y;
    graph.bottom = y + 1;
  }
  if (graph.top < 0) return Graph{};
  graph.left = graph.right = -1;
  for (int x = 0; x < g.width; ++x) {
    int n = 0;
    for (int y = graph.top; y < graph.bottom; ++y) n += graph.inArea(x, y) ? 1 : 0;
    if (n * 10 < (graph.bottom - graph.top) * 9) continue;
    if (graph.left < 0) graph.left = x;
    graph.right = x + 1;
  }
  if (graph.left < 0) return Graph{};
  return graph;
}

// The values of parameters 0..127 of the module with that id in a saved board.
std::vector<double> savedCurve(const std::string& board, const std::string& id) {
  const std::string text = readFile(board);
  std::vector<double> curve(128, -1);
  const size_t from = text.find("<Zimble id=\"" + id + "\"");
  const size_t to = text.find("</Zimble>", from);
  if (from == std::string::npos || to == std::string::npos) return curve;
  const std::string module = text.substr(from, to - from);
  const std::regex parameter("<Parameter id=\"([0-9]+)\"[^>]*>([^<]*)</Parameter>");
  for (std::sregex_iterator it(module.begin(), module.end(), parameter), end; it != end; ++it) {
    const int index = std::stoi((*it)[1]);
    if (index < 128) curve[size_t(index)] = std::atof((*it)[2].str().c_str());
  }
  return curve;
}

class Board {
 public:
  explicit Board(const std::string& mainId) : mainId_(mainId) {}
  ::testing::AssertionResult find(const std::string& shot) {
    g_ = geometryOf(mainId_);
    rows_ = drawnBoardRows(mainId_, shot);
    if (rows_.first <= 0 || rows_.second - rows_.first < 300)
      return ::testing::AssertionFailure() << "no board found in the window";
    return ::testing::AssertionSuccess();
  }
  // The body's name box of a module placed at (x, y) on the board, whose centre is the window's.
  int bodyX(const BoardModule& m) const { return g_.x + g_.width / 2 + m.x + 15; }
  int bodyY(const BoardModule& m) const {
    return g_.y + rows_.first + (rows_.second - rows_.first) / 2 - m.y + 14;
  }

 private:
  std::string mainId_;
  Geometry g_;
  std::pair<int, int> rows_{0, 0};
};

// The panel window of a module, opened by a double click on its body, drawn and settled.
std::string openPanel(const Board& board, const BoardModule& m, const std::string& shot) {
  doubleClickAt(board.bodyX(m), board.bodyY(m));
  const std::string id = windowNamed(std::string("^") + m.name + "$", 60000);
  if (id.empty()) return id;
  if (!waitFor([&] { return settledScreenshot(shot) && graphIn(shot, geometryOf(id), std::filesystem::path(shot).parent_path()).found(); },
               60000))
    return "";
  return id;
}

TEST_F(MIDIPanelsProgram, GraphRemappersOpenTheirGraphAndEditedOrPastedCurvesSurviveSaveAndReopen) {
  const std::string board = boards + "/panels.zimble";
  std::ofstream(board, std::ios::binary) << boardText();
  const std::string shot = home.path() + "/screen.png";
  Graph edited;
  {
    Process zimble({program, board}, home.path() + "/zimble.out");
    std::string mainId;
    ASSERT_TRUE(startedWith("panels.zimble", mainId));
    Board onScreen(mainId);
    ASSERT_TRUE(onScreen.find(shot));

    for (const BoardModule& m : kModules) {
      const std::string id = openPanel(onScreen, m, shot);
      ASSERT_FALSE(id.empty()) << m.name << ": no graph panel; windows: " << visibleWindows()
                               << "\n" << log();
      const Graph graph = graphIn(shot, geometryOf(id), home.path());
      // The identity curve: a rising triangle of bars in a drawing area of 370 x 128 units.
      EXPECT_NEAR(graph.right - graph.left, 370, 4) << m.name;
      EXPECT_NEAR(graph.bottom - graph.top, 128, 4) << m.name;
      EXPECT_NEAR(graph.tallest(), 128, 4) << m.name;
      EXPECT_LT(graph.columns(0, 0.25) * 3, graph.columns(0.75, 1.0)) << m.name;
      ASSERT_TRUE(testenv::closeWindowLikeTheUser(id)) << m.name;
      ASSERT_TRUE(waitFor([&] { return windowNamed(std::string("^") + m.name + "$", 100).empty(); }, 30000))
          << m.name << ": closing did not hide the panel";
    }

    // A drag across the CC value remapper's graph at half its height: a flat curve.
    const BoardModule& cc = kModules[0];
    const std::string id = openPanel(onScreen, cc, shot);
    ASSERT_FALSE(id.empty());
    const Geometry g = geometryOf(id);
    const Graph before = graphIn(shot, g, home.path());
    const int y = g.y + (before.top + before.bottom) / 2;
    const int fromX = g.x + before.left + 3, toX = g.x + before.right - 3;
    // The pointer walks across with the button held, each step once the bar under the pointer
    // shows the new height (the window takes the next move only after it handled the last one);
    // the button is let go at the end.
    const int flat = (before.bottom - before.top) / 2;
    shellRun("xdotool mousemove " + std::to_string(fromX) + " " + std::to_string(y) + " mousedown 1");
    bool followed = true;
    for (int step = 1; step <= 6 && followed; ++step) {
      const int x = fromX + (toX - fromX) * step / 6;
      shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
      followed = waitFor(
          [&] {
            if (shellRun("import -window root " + shot + " 2>/dev/null") != 0) return false;
            edited = graphIn(shot, g, home.path());
            const int bar = std::max(edited.column(x - g.x), edited.column(x - g.x - 1));
            return edited.found() && std::abs(bar - flat) <= 3;
          },
          60000);
    }
    shellRun("xdotool mouseup 1");
    ASSERT_TRUE(followed) << "the graph did not follow the drag";
    ASSERT_TRUE(settledScreenshot(shot));
    edited = graphIn(shot, g, home.path());
    const int leftPart = edited.columns(0.05, 0.25), rightPart = edited.columns(0.75, 0.95);
    EXPECT_LT(std::abs(leftPart - rightPart) * 10, rightPart) << "the dragged curve is not flat";

    keysTo(mainId, "ctrl+s");
    ASSERT_TRUE(waitFor(
        [&] {
          const std::vector<double> curve = savedCurve(board, cc.id);
          return curve[20] > 50 && curve[20] < 78 && curve[100] == curve[20];
        },
        30000))
        << "the saved board does not hold the flat curve:\n" << readFile(board);
    EXPECT_EQ(zimble.terminate(30000), 0);
  }
  const std::vector<double> curve = savedCurve(board, kModules[0].id);
  for (int i = 5; i < 120; ++i) EXPECT_EQ(curve[size_t(i)], curve[20]) << i;
  EXPECT_EQ(savedCurve(board, kModules[1].id)[100], 100) << "the other remapper kept its curve";

  // Reopened: the panel shows the saved curve.
  Process zimble({program, board}, home.path() + "/zimble2.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("panels.zimble", mainId));
  Board onScreen(mainId);
  ASSERT_TRUE(onScreen.find(shot));
  const std::string id = openPanel(onScreen, kModules[0], shot);
  ASSERT_FALSE(id.empty());
  const Graph reopened = graphIn(shot, geometryOf(id), home.path());
  const int left = reopened.columns(0.05, 0.25), right = reopened.columns(0.75, 0.95);
  EXPECT_LT(std::abs(left - right) * 10, right) << "the reopened graph is not flat";
  EXPECT_NEAR(reopened.column(reopened.left + 100), edited.column(edited.left + 100), 2);

  // "Copy" puts the curve on the clipboard as text; a text put there by another program and
  // "Paste" set the steps. The buttons sit right of the graph (panel units, the drawing area at
  // 8, 12 of the panel).
  const Geometry g = geometryOf(id);
  const int buttonX = g.x + reopened.left - 8 + 421;
  const int copyY = g.y + reopened.top - 12 + 69, pasteY = g.y + reopened.top - 12 + 94;
  std::string expected = "CZ01StepEditor;";
  for (double v : curve) expected += std::to_string(int(v)) + ";";
  shellRun("xdotool mousemove " + std::to_string(buttonX) + " " + std::to_string(copyY) +
           " click 1");
  std::string copied;
  EXPECT_TRUE(waitFor(
      [&] {
        copied = output("xclip -selection clipboard -o 2>/dev/null");
        return copied == expected;
      },
      30000))
      << "copied: " << copied;

  std::string falling = "CZ01StepEditor;";
  for (int i = 0; i < 128; ++i) falling += std::to_string(127 - i) + ";";
  shellRun("printf '%s' '" + falling + "' | xclip -selection clipboard -i");
  ASSERT_TRUE(waitFor([&] { return output("xclip -selection clipboard -o 2>/dev/null") == falling; },
                      30000));
  shellRun("xdotool mousemove " + std::to_string(buttonX) + " " + std::to_string(pasteY) +
           " click 1");
  EXPECT_TRUE(waitFor(
      [&] {
        if (!settledScreenshot(shot)) return false;
        const Graph pasted = graphIn(shot, g, home.path());
        return pasted.found() && pasted.columns(0, 0.25) > 3 * pasted.columns(0.75, 1.0);
      },
      60000))
      << "the pasted falling curve is not shown";
  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(waitFor(
      [&] {
        const std::vector<double> saved = savedCurve(board, kModules[0].id);
        for (int i = 0; i < 128; ++i)
          if (saved[size_t(i)] != 127 - i) return false;
        return true;
      },
      30000))
      << "the pasted curve was not saved";
  EXPECT_EQ(zimble.terminate(30000), 0);
}

}  // namespace realprogram::module_panels_midi_test
