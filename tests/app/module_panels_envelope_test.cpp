// The drawn envelopes' own panel in the real program, on a board the test writes with each kind:
// a double click on each body opens the frame titled with the module's name, and its "Edit
// Envelope" opens the curve editor (a second window of that title, its white paper), not the
// generic editor. A point added with a click in the curve editor marks the board changed (Ctrl+Q
// asks), is saved with File > Save (Ctrl+S) and drawn again by the curve editor after the
// program started anew on the board.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/real_program.h"
#include "tests/support/x_window_close.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::module_panels_envelope_test {

using startup_test::Process;
using startup_test::readFile;

struct EnvelopeKind {
  const char* type;
  const char* name;
  int x;  // on the board, from its centre
  int inputs, outputs;
};

constexpr int kEnvelopeRow = 150;
const EnvelopeKind kEnvelopeKinds[] = {
    {"com.korvane.GraphicalTriggeredEnvelope", "Triggered Envelope", -300, 1, 2},
    {"com.korvane.basic.GraphicalEnvelope_4", "Basic Envelope", 0, 4, 4},
    {"com.korvane.GraphicalTriggeredEnvelopeSynced", "Synced Envelope", 300, 1, 2},
};

std::string envelopeBoard() {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<BoardLayout scaleFactor=\"1\">\n<MediaPool>\n</MediaPool>\n"
      "<ZimbleGroup id=\"main\" displayName=\"Envelopes\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\n<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n";
  int n = 0;
  for (const EnvelopeKind& k : kEnvelopeKinds) {
    text += "<Zimble id=\"e" + std::to_string(n++) + "\" type=\"" + k.type + "\" displayName=\"" +
            k.name + "\" processingMode=\"process\">\n<Geometry x=\"" + std::to_string(k.x) +
            "\" y=\"" + std::to_string(kEnvelopeRow) + "\" w=\"0\" h=\"0\"/>\n" +
            "<ChannelConfig numSampleIn=\"" + std::to_string(k.inputs) + "\" numSampleOut=\"" +
            std::to_string(k.outputs) +
            "\" numMidiIn=\"0\" numMidiOut=\"0\" numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" "
            "numMagOut=\"0\" numDiscIn=\"0\" numDiscOut=\"0\"/>\n</Zimble>\n";
  }
  return text + "</ZimbleGroup>\n</BoardLayout>\n";
}

// The colour of a screen pixel of a screenshot as ImageMagick names it ("srgb(255,0,0)").
std::string pixelOf(const std::string& png, int x, int y) {
  return output("convert '" + png + "' -format '%[pixel:p{" + std::to_string(x) + "," +
                std::to_string(y) + "}]' info: 2>/dev/null");
}

bool reddish(const std::string& colour) {
  int r = 0, g = 0, b = 0;
  if (std::sscanf(colour.c_str(), "srgb(%d,%d,%d)", &r, &g, &b) != 3) return colour == "red";
  return r > 200 && g < 60 && b < 60;
}

// The graph pixel (128, 50) of the curve editor: x 1 at the first scale, in the upper half.
constexpr int kPointColumn = 128;
constexpr int kPointRow = 50;

class EnvelopePanels : public RealProgram {
 protected:
  void start(std::unique_ptr<Process>& zimble) {
    zimble = std::make_unique<Process>(std::vector<std::string>{program, board},
                                       home.path() + "/zimble.out");
    ASSERT_TRUE(startedWith("envelopes.zimble", mainId));
    main = geometryOf(mainId);
    rows = drawnBoardRows(mainId, home.path() + "/board.png");
    ASSERT_GT(rows.second - rows.first, 300) << "no board found in the window";
  }
  // The editor frame of the kind, opened by a double click on its body.
  std::string openEditorOf(const EnvelopeKind& k) {
    doubleClickAt(main.x + main.width / 2 + k.x + 15,
                  main.y + rows.first + (rows.second - rows.first) / 2 - kEnvelopeRow + 14);
    return windowNamed(std::string("^") + k.name + "$", 20000);
  }
  // The curve editor opened with the panel's "Edit Envelope": the button stands left of the
  // "Slide Mode" box, the white square at the left of the frame's lower half. Its window once
  // its white paper shows; empty when none.
  std::string openCurveEditor(const EnvelopeKind& k, const std::string& editor) {
    const Geometry e = geometryOf(editor);
    const Geometry lower{e.x, e.y + e.height / 2, std::min(e.width, 140), e.height / 2};
    testenv::XGeometry box;
    const std::string shot = home.path() + "/editor.png";
    waitFor(
        [&] {
          box = testenv::xScreenshot(shot) ? testenv::xBoxOfColour(shot, lower, "#FFFFFF", 5)
                                           : testenv::XGeometry{};
          return box.width > 6 && box.width < 30;
        },
        20000);
    if (box.width == 0) return {};
    testenv::xClick(box.x - 40, box.y + box.height / 2);
    std::string curve;
    waitFor(
        [&] {
          for (const std::string& id : testenv::xVisibleWindows(std::string("^") + k.name + "$")) {
            const Geometry g = geometryOf(id);
            if (id != editor && g.width == 640 &&
                testenv::xScreenshot(shot) && testenv::xBrightnessOf(shot, g) > 0.7) {
              curve = id;
              return true;
            }
          }
          return false;
        },
        20000);
    return curve;
  }
  // The screen point of a graph pixel of the curve editor.
  static std::pair<int, int> graphPoint(const Geometry& g, int column, int row) {
    return {g.x + column + 5, g.y + row + 12};
  }
  bool pointShown(const std::string& curve) {
    const auto [px, py] = graphPoint(geometryOf(curve), kPointColumn, kPointRow);
    const std::string shot = home.path() + "/curve.png";
    return waitFor([&] { return testenv::xScreenshot(shot) && reddish(pixelOf(shot, px, py)); },
                   10000);
  }

  const std::string board = boards + "/envelopes.zimble";
  std::string mainId;
  Geometry main;
  std::pair<int, int> rows;
};

TEST_F(EnvelopePanels, EachKindOpensTheCurveEditorAndAnAddedPointSurvivesSaveAndReopen) {
  std::ofstream(board) << envelopeBoard();
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(start(zimble));
  for (const EnvelopeKind& k : kEnvelopeKinds) {
    SCOPED_TRACE(k.name);
    const std::string editor = openEditorOf(k);
    ASSERT_FALSE(editor.empty()) << "no editor titled " << k.name << ": " << visibleWindows();
    const std::string curve = openCurveEditor(k, editor);
    ASSERT_FALSE(curve.empty()) << "no curve editor: " << visibleWindows();
    if (k.x == kEnvelopeKinds[0].x) {
      // A click on the paper adds a point, drawn red where it was made.
      const auto [px, py] = graphPoint(geometryOf(curve), kPointColumn, kPointRow);
      testenv::xClick(px, py);
      EXPECT_TRUE(pointShown(curve))
          << "no point drawn: " << pixelOf(home.path() + "/curve.png", px, py);
      // The curve editor is a window of its own over the frame: its edit marks the board too.
      EXPECT_TRUE(quitAsksThenSaveClears(mainId)) << "the added point";
    }
    EXPECT_TRUE(closedLikeTheUser(curve));
    EXPECT_TRUE(closedLikeTheUser(editor));
  }

  // File > Save: the point (x 1) in the board file.
  keysTo(mainId, "ctrl+s");
  const std::string saved = "<CustomData name=\"mapContents\">1.0;";
  ASSERT_TRUE(waitFor([&] { return readFile(board).find(saved) != std::string::npos; }, 20000))
      << readFile(board);
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();

  // Started anew on the saved board: the curve editor draws the point again.
  ASSERT_NO_FATAL_FAILURE(start(zimble));
  const std::string editor = openEditorOf(kEnvelopeKinds[0]);
  ASSERT_FALSE(editor.empty()) << visibleWindows();
  const std::string curve = openCurveEditor(kEnvelopeKinds[0], editor);
  ASSERT_FALSE(curve.empty()) << visibleWindows();
  EXPECT_TRUE(pointShown(curve)) << "the saved point is not drawn";
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0);
}

}  // namespace realprogram::module_panels_envelope_test
