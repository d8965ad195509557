#pragma once
// The real program on a board of MIDI modules the test writes: the board's text, the module
// bodies found on the screen and double-clicked, the 128-step graph and the saved parameters
// read back, and the fixture that starts the program on such a board.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/support/x_user.h"
#include "tests/support/x_window_close.h"

namespace realprogram::midi_panels {

using startup_test::Process;
using startup_test::readFile;


// One module of the written board: its id, type, name and place on the board.
struct PanelModule {
  const char* id;
  const char* type;
  const char* name;
  int x, y;
  const char* parameters = "";  // <Parameter> lines of the module, if any
};


inline std::string boardText(const std::vector<PanelModule>& modules, int midiIns, int midiOuts) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation='Zimble.xsd' scaleFactor=\"1\">\n"
      "\t<MediaPool>\n\t</MediaPool>\n"
      "\t<ZimbleGroup id=\"main\" displayName=\"Panels\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\n"
      "\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n";
  for (const PanelModule& m : modules) {
    text += std::string("\t\t<Zimble id=\"") + m.id + "\" type=\"" + m.type + "\" displayName=\"" +
            m.name + "\" processingMode=\"process\">\n" + "\t\t\t<Geometry x=\"" +
            std::to_string(m.x) + "\" y=\"" + std::to_string(m.y) +
            "\" w=\"0\" h=\"0\"/>\n"
            "\t\t\t<ChannelConfig numSampleIn=\"0\" numSampleOut=\"0\" numMidiIn=\"" +
            std::to_string(midiIns) + "\" numMidiOut=\"" + std::to_string(midiOuts) +
            "\" numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" "
            "numDiscIn=\"0\" numDiscOut=\"0\"/>\n"
            "\t\t\t<Gui state=\"normal\" hidden=\"true\" generic=\"true\">\n"
            "\t\t\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n\t\t\t</Gui>\n" +
            m.parameters + "\t\t</Zimble>\n";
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

inline Graph graphIn(const std::string& png, const Geometry& g, const std::string& folder) {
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
inline std::vector<double> savedCurve(const std::string& board, const std::string& id) {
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

// A settled screenshot shows the graph of the window falling from left to right (as a pasted
// falling curve draws it).
inline bool fallingGraphShown(const std::string& shot, const Geometry& g, const std::string& folder) {
  if (!settledScreenshot(shot)) return false;
  const Graph graph = graphIn(shot, g, folder);
  return graph.found() && graph.columns(0, 0.25) > 3 * graph.columns(0.75, 1.0);
}

// The saved curve of the module falls from 127 to 0, one a step.
inline bool savedCurveFalls(const std::string& board, const std::string& id) {
  const std::vector<double> saved = savedCurve(board, id);
  for (int i = 0; i < 128; ++i)
    if (saved[size_t(i)] != 127 - i) return false;
  return true;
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
  int bodyX(const PanelModule& m) const { return g_.x + g_.width / 2 + m.x + 15; }
  int bodyY(const PanelModule& m) const {
    return g_.y + rows_.first + (rows_.second - rows_.first) / 2 - m.y + 14;
  }

 private:
  std::string mainId_;
  Geometry g_;
  std::pair<int, int> rows_{0, 0};
};

// The panel window of a module, opened by a double click on its body, drawn and settled.
inline std::string openPanel(const Board& board, const PanelModule& m, const std::string& shot) {
  doubleClickAt(board.bodyX(m), board.bodyY(m));
  const std::string id = windowNamed(std::string("^") + m.name + "$", 60000);
  if (id.empty()) return id;
  if (!waitFor([&] { return settledScreenshot(shot) && graphIn(shot, geometryOf(id), std::filesystem::path(shot).parent_path()).found(); },
               60000))
    return "";
  return id;
}

// The program on a board the test wrote, with the module windows it opens.
class MIDIPanelsProgram : public RealProgram {
 protected:
  // Starts the program on `board` (a file name in the boards folder) and finds the board in its
  // main window.
  ::testing::AssertionResult startOn(const std::string& board) {
    zimble = std::make_unique<Process>(std::vector<std::string>{program, boards + "/" + board},
                                       home.path() + "/zimble.out");
    if (::testing::AssertionResult started = startedWith(board, mainId); !started) return started;
    onScreen = std::make_unique<Board>(mainId);
    return onScreen->find(shot);
  }
  // The window of a module titled with its name, opened by a double click on its body; empty
  // when none shows.
  std::string openWindowOf(const PanelModule& m) {
    doubleClickAt(onScreen->bodyX(m), onScreen->bodyY(m));
    return windowNamed(std::string("^") + m.name + "$", 60000);
  }
  std::string shot = home.path() + "/screen.png";
  std::unique_ptr<Process> zimble;
  std::string mainId;
  std::unique_ptr<Board> onScreen;
};

// The filter grid of a panel window: the grid container (the style's container grey) and the
// state of each switch button, read from its face colour near its left end (the style's "on"
// blue, or not).
struct FilterGrid {
  Graph pixels;  // the window's pixels
  int left = -1, top = -1;
  bool found() const { return left >= 0; }
  bool near(int x, int y, int r, int g, int b) const {
    const uint8_t* p = pixels.at(x, y);
    const int dr = p[0] - r, dg = p[1] - g, db = p[2] - b;
    return dr * dr + dg * dg + db * db < 15 * 15;
  }
  // Centre of button i of a grid of `columns` columns, rows 22 units apart.
  std::pair<int, int> centre(int i, int columns) const {
    return {left + 5 + (i % columns) * 63 + 27, top + 5 + (i / columns) * 22 + 7};
  }
  bool on(int i, int columns) const {
    const auto [x, y] = centre(i, columns);
    return near(x - 23, y, 46, 79, 110);
  }
};

inline FilterGrid filterGridIn(const std::string& png, const Geometry& g, const std::string& folder) {
  FilterGrid grid;
  grid.pixels = graphIn(png, g, folder);
  if (grid.pixels.rgb.empty()) {
    grid.pixels.width = g.width;
    grid.pixels.height = g.height;
    const std::string raw = folder + "/window.rgb";
    shellRun("convert " + png + " -crop " + cropOf(g) + " +repage -depth 8 rgb:" + raw);
    std::ifstream in(raw, std::ios::binary);
    grid.pixels.rgb.assign(size_t(g.width) * size_t(g.height) * 3, 0);
    in.read(reinterpret_cast<char*>(grid.pixels.rgb.data()), std::streamsize(grid.pixels.rgb.size()));
  }
  // The first row with a long run of the container grey, and that run's left end.
  for (int y = 0; y < g.height && grid.left < 0; ++y) {
    int run = 0;
    for (int x = 0; x < g.width; ++x) {
      run = grid.near(x, y, 160, 160, 160) ? run + 1 : 0;
      if (run == 200) {
        grid.left = x - 199;
        grid.top = y;
        break;
      }
    }
  }
  return grid;
}

}  // namespace realprogram::midi_panels
