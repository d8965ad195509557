#pragma once
// The real program started on a board the test writes (as tools/run starts it), with its main
// window and the rows of the board drawn in it, and a module's editor opened as the user opens
// it: a double click on the module's body.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/real_program.h"

namespace realprogram {

// One module of a written board: its type, display name, place (x from the board's centre, y
// upwards) and its ChannelConfig attributes.
struct BoardModule {
  std::string type;
  std::string name;
  int x = 0;
  int y = 0;
  std::string channels;
};

// A board file's text: one group named groupName holding the modules, ids m0, m1, ...
inline std::string boardFileText(const std::string& groupName,
                                 const std::vector<BoardModule>& modules) {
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
            m.channels + "/>\n</Zimble>\n";
  }
  return text + "</ZimbleGroup>\n</BoardLayout>\n";
}

// A window's pixels, 8 bits a channel (one channel in grey, else three), from its screenshot.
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

class BoardPanelsProgram : public RealProgram {
 protected:
  // The program on the board file, the main window titled with its name drawn; the board's rows.
  void startOn(std::unique_ptr<startup_test::Process>& zimble, const std::string& boardFile,
               const std::string& title) {
    zimble = std::make_unique<startup_test::Process>(std::vector<std::string>{program, boardFile},
                                                     home.path() + "/zimble.out");
    ASSERT_TRUE(startedWith(title, mainId));
    main = geometryOf(mainId);
    rows = drawnBoardRows(mainId, home.path() + "/board.png");
    ASSERT_GT(rows.second - rows.first, 300) << "no board found in the window";
  }
  // The editor window of the module at board point (x, y), titled name, opened by a double click
  // on its body; empty when none shows.
  std::string openEditorAt(int x, int y, const std::string& name) {
    doubleClickAt(main.x + main.width / 2 + x + 15,
                  main.y + rows.first + (rows.second - rows.first) / 2 - y + 14);
    return windowNamed("^" + name + "$", 20000);
  }

  std::string mainId;
  Geometry main;
  std::pair<int, int> rows;
};

}  // namespace realprogram
