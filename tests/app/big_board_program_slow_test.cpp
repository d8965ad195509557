// A big board through the program's start-up in a process of its own: a board file of N chains
// Constant -> Oscillator -> Gain (3N modules, 2N cables, written here as the program writes its
// boards) opens with a body for every module and a cable for every link in the board window; a
// double click on a body opens that module's editor; File > Save (Ctrl+S) writes the file again
// byte for byte as it was, but for the board's rectangle, which holds where the main window is.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/toplevel.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/zimble_app.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"

namespace big_board_program_test {

using namespace korvane;
using namespace startup_test;

namespace {

// The sanitizer builds run many times slower: their board is smaller.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kChains = 334;
#else
constexpr int kChains = 3334;
#endif
constexpr int kPatienceMs = 300000;
// Chain 51's Constant sits at the board's origin, the centre of the board window.
constexpr int kClickedChain = 50;

const char* const kParameterLine =
    "\t\t\t<Parameter id=\"%s\" userMin=\"%s\" userMax=\"%s\" lockedForRandom=\"false\" "
    "mutationFactor=\"0.1\">%s</Parameter>\r\n";

std::string parameterLine(const char* id, const char* min, const char* max,
                          const std::string& value) {
  char line[256];
  std::snprintf(line, sizeof line, kParameterLine, id, min, max, value.c_str());
  return line;
}

// A module as the program saves it: place, ports, its editor's state and every parameter.
std::string moduleText(const std::string& id, const std::string& type, const std::string& name,
                       int x, int y, const std::string& ports,
                       const std::vector<std::string>& own) {
  std::string text = "\t\t<Zimble id=\"" + id + "\" type=\"com.korvane." + type +
                     "\" displayName=\"" + name + "\" processingMode=\"process\">\r\n";
  text += "\t\t\t<Geometry x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
          "\" w=\"0\" h=\"0\"/>\r\n";
  text += "\t\t\t<ChannelConfig " + ports +
          " numMidiIn=\"0\" numMidiOut=\"0\" numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" "
          "numMagOut=\"0\" numDiscIn=\"0\" numDiscOut=\"0\"/>\r\n";
  text += "\t\t\t<Gui state=\"normal\" hidden=\"true\" generic=\"true\">\r\n"
          "\t\t\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\r\n\t\t\t</Gui>\r\n";
  text += parameterLine("-9", "0", "0", "1.0") + parameterLine("-7", "0", "1", "1") +
          parameterLine("-5", "0", "0", "0.0") + parameterLine("-2", "0", "2", "0.0");
  for (const std::string& line : own) text += line;
  return text + "\t\t</Zimble>\r\n";
}

// The root group's rectangle: the main window's place and size.
std::string rootGeometryLine(int x, int y, int w, int h) {
  return "\t\t<Geometry x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" w=\"" +
         std::to_string(w) + "\" h=\"" + std::to_string(h) + "\"/>\r\n";
}

// The board file: the modules in the order of their ids, as the program writes them, then the
// cables chain by chain; chain c's modules in a row at y = -(c / 100) * 60.
std::string boardText(int chains) {
  std::map<std::string, std::string> modules;
  std::string links;
  for (int c = 0; c < chains; ++c) {
    const std::string n = std::to_string(c + 1);
    const int x = (c % 100) * 300 - kClickedChain * 300, y = -(c / 100) * 60;
    modules["k" + n] = moduleText(
        "k" + n, "Constant", "Constant " + n, x, y, "numSampleIn=\"0\" numSampleOut=\"1\"",
        {parameterLine("0", "0", "18", "0.0"),
         parameterLine("1", "-1e+08", "1e+08", std::to_string(110 + c % 100) + ".0")});
    modules["o" + n] = moduleText(
        "o" + n, "Oscillator", "Oscillator " + n, x + 100, y, "numSampleIn=\"4\" numSampleOut=\"1\"",
        {parameterLine("0", "0", "5", "0.0"), parameterLine("1", "0", "1", "1")});
    modules["g" + n] = moduleText("g" + n, "Gain", "Gain " + n, x + 200, y,
                                  "numSampleIn=\"2\" numSampleOut=\"2\"",
                                  {parameterLine("0", "0", "3.16228", "1.0")});
    for (const auto& [from, to] : {std::pair{"k", "o"}, std::pair{"o", "g"}})
      links += std::string("\t\t<Link producerId=\"") + from + n +
               "\" producerChannel=\"0\" listenerId=\"" + to + n + "\" listenerChannel=\"0\"/>\r\n";
  }
  std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
      "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation='Zimble.xsd' scaleFactor=\"1\">\r\n"
      "\t<MediaPool>\r\n\t</MediaPool>\r\n"
      "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\r\n" +
      rootGeometryLine(-1, -1, 0, 0);
  for (const char* line : {"\t\t<Parameter id=\"-11\" userMin=\"0\" userMax=\"1\"",
                           "\t\t<Parameter id=\"-10\" userMin=\"0\" userMax=\"1\""})
    text += std::string(line) + " lockedForRandom=\"false\" mutationFactor=\"0.1\">0</Parameter>\r\n";
  text += "\t\t<Parameter id=\"-9\" userMin=\"0\" userMax=\"0\" lockedForRandom=\"false\" "
          "mutationFactor=\"0.1\">1.0</Parameter>\r\n"
          "\t\t<Parameter id=\"-7\" userMin=\"0\" userMax=\"1\" lockedForRandom=\"false\" "
          "mutationFactor=\"0.1\">1</Parameter>\r\n"
          "\t\t<Parameter id=\"-5\" userMin=\"0\" userMax=\"0\" lockedForRandom=\"false\" "
          "mutationFactor=\"0.1\">0.0</Parameter>\r\n"
          "\t\t<Parameter id=\"-2\" userMin=\"0\" userMax=\"2\" lockedForRandom=\"false\" "
          "mutationFactor=\"0.1\">0.0</Parameter>\r\n";
  for (const auto& [id, module] : modules) text += module;
  return text + links + "\t</ZimbleGroup>\r\n</BoardLayout>\r\n";
}

// The bodies and cables on the scene, and whether every module and link of the group has one.
std::string sceneFault(Scene& scene, ZimbleGroup& group, int chains) {
  int bodies = 0, cables = 0;
  for (GLObject* child : scene.getChildren()) {
    bodies += dynamic_cast<Body*>(child) != nullptr;
    cables += dynamic_cast<Cable*>(child) != nullptr;
  }
  if (bodies != 3 * chains || cables != 2 * chains)
    return "the board window shows " + std::to_string(bodies) + " bodies and " +
           std::to_string(cables) + " cables";
  if (group.getChildren().size() != size_t(3 * chains)) return "the board lacks modules";
  std::vector<Body*> found;
  for (const auto& [uid, module] : group.getChildren()) {
    found.clear();
    scene.bodiesOf(module, found);
    if (found.empty()) return "no body for " + uid;
  }
  const std::vector<ZimbleLink> links = group.getLinks();
  if (links.size() != size_t(2 * chains)) return "the board lacks links";
  for (const ZimbleLink& link : links) {
    if (scene.findCable(ConnectionInfo(link)) == nullptr) return "a link has no cable";
  }
  return {};
}

// A shell command run beside the main loop, which goes on meanwhile (xdotool's events reach
// the program only while it runs).
class Beside {
 public:
  explicit Beside(std::string command)
      : thread_([this, c = std::move(command)] {
          std::system(c.c_str());
          done_.store(true);
        }) {}
  ~Beside() { thread_.join(); }
  bool done() const { return done_.load(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

bool editorShown(const std::string& title) {
  for (wxWindow* window : wxTopLevelWindows)
    if (window->IsShown() && window->GetLabel().utf8_string() == title) return true;
  return false;
}

ino_t inodeOf(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 ? s.st_ino : 0;
}

std::string checkBigBoard(ZimbleApp& app, const std::string& path, const std::string& bytes) {
  ZimbleMainWindow* window = ZimbleMainWindow::current();
  if (window == nullptr || window->getBoardWindow() == nullptr) return "no board window";
  Patchbay& board = *window->getBoardWindow();
  ZimbleGroup* group = app.getZimbleInstance()->getDocument()->getMainGroup();
  if (group == nullptr) return "no board";
  if (!pumpUntil([&] { return board.IsShownOnScreen() && board.getFrameCount() > 0; },
                 kPatienceMs))
    return "the board was not drawn";
  if (std::string fault = sceneFault(*board.getScene(), *group, kChains); !fault.empty())
    return fault;

  // The user double-clicks the name of the Constant at the board's origin.
  const wxPoint corner = board.GetScreenPosition();
  const wxSize size = board.GetClientSize();
  const int x = corner.x + size.x / 2 + 15, y = corner.y + size.y / 2 + 14;
  const std::string editor = "Constant " + std::to_string(kClickedChain + 1);
  {
    Beside click("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                 " click --repeat 2 --delay 80 1");
    if (!pumpUntil([&] { return click.done() && editorShown(editor); }, kPatienceMs))
      return "no editor \"" + editor + "\" after the double click";
  }

  // File > Save from its key in the main window: the file is replaced (a new one renamed over it).
  const ino_t before = inodeOf(path);
  {
    Beside save("xdotool search --onlyvisible --name '" + path +
                "' windowfocus --sync key --clearmodifiers ctrl+s");
    if (!pumpUntil([&] { return save.done() && inodeOf(path) != before; }, kPatienceMs))
      return "Ctrl+S did not save the board";
  }
  // The board's own rectangle is where the main window stands when it is saved (the program
  // writes the window's current rectangle there); every other byte is the opened file's.
  const WindowRect r = group->getViewRect(0);
  std::string expected = bytes;
  const std::string opened = rootGeometryLine(-1, -1, 0, 0);
  expected.replace(expected.find(opened), opened.size(),
                   rootGeometryLine(int(r.x), int(r.y), int(r.width), int(r.height)));
  const std::string saved = readFile(path);
  if (saved == expected) return {};
  size_t at = 0;
  while (at < saved.size() && at < expected.size() && saved[at] == expected[at]) ++at;
  const size_t from =
      expected.rfind('\n', at) == std::string::npos ? 0 : expected.rfind('\n', at) + 1;
  return "the saved file differs at byte " + std::to_string(at) + ": opened \"" +
         expected.substr(from, 200) + "\", saved \"" + saved.substr(from, 200) + "\"";
}

#define NEED_DISPLAY() \
  if (!ensureDisplay()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << "no X server for the scenario"

class BigBoard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void SetUp() override {
    home.setEnv("JACK_DEFAULT_SERVER", "zimble-no-server-" + std::to_string(::getpid()));
    home.setEnv("JACK_NO_START_SERVER", "1");
    // GTK finds the system's icon theme and settings schemas after the private data folder.
    home.setEnv("XDG_DATA_DIRS", home.path() + "/sysdata:/usr/local/share:/usr/share");
    quietLibraryLeaks(home);
  }
  ScenarioHome home;
};

}  // namespace

TEST_F(BigBoard, EveryModuleAndCableShowsAnEditorOpensAndSaveWritesTheSameFile) {
  NEED_DISPLAY();
  const std::string path = home.path() + "/big.zimble";
  const std::string bytes = boardText(kChains);
  if (!inChild()) std::ofstream(path, std::ios::binary) << bytes;
  EXPECT_EXIT(std::exit(runChild({{path}, nullptr,
                                  [&](ZimbleApp& app) { return checkBigBoard(app, path, bytes); }})),
              ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(endsWithSuccessfulExit(home.log())) << home.log().substr(0, 3000);
}

}  // namespace big_board_program_test
