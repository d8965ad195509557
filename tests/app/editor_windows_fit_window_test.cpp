// Every module kind of the program's catalogue opens its editor window in the real program, in a
// new home under a window manager, at the size its rows and panel ask for: no control of the
// window (nor a drawn control of a panel) lies outside it or over another one, and no text
// control is smaller than its text needs; at UI scale 1 and 1.5. A window made taller keeps its
// panel right below its rows. The program lays the windows out and reports their geometry through
// its test hook (app/editor_layout_report.h); Ctrl+Space in an editor plays and stops the board.

#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/device_manager.h"
#include "module_panels_window_fixture.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_keys.h"
#include "modules/audio/bind_matrices.h"
#include "modules/audio/bind_mixers.h"
#include "modules/audio/bind_monitors.h"
#include "modules/audio/bind_switchers.h"
#include "modules/audiofile/bind_audiofile.h"
#include "modules/control/bind_control.h"
#include "modules/control/bind_formula.h"
#include "modules/control/bind_midi_values.h"
#include "modules/control/bind_triggers.h"
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/midi/bind_midi.h"
#include "modules/midigen/bind_midigen.h"
#include "modules/spectral/bind_spectral.h"
#include "modules/utility/bind_utility.h"
#include "registry/factory.h"
#include "tests/app/startup_support.h"
#include "tests/support/command_output.h"
#include "tests/support/x_window_manager.h"
#include "tests/support/xvfb_display.h"

namespace apptest {
namespace {

using korvane::Zimble;

// Every kind the program's catalogue holds, bound once.
void bindEveryKind() {
  static const int bound =
      korvane::bindControlKinds() + korvane::bindFormulaKinds() + korvane::bindMIDIValueKinds() +
      korvane::bindTriggerKinds() + korvane::bindMixerKinds() + korvane::bindMatrixKinds() +
      korvane::bindSwitcherKinds() + korvane::bindMonitorKinds() + korvane::bindKeyKinds() +
      korvane::bindGeneratorKinds() + korvane::bindEnvelopeFilterKinds() +
      korvane::bindMIDIProcessingKinds() + korvane::bindMIDIGeneratorKinds() +
      korvane::bindUtilityKinds() + korvane::bindAudioFileKinds() + korvane::bindSpectralKinds();
  (void)bound;
}

// One record of the program's report, its fields split at tabs.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

struct ReportedWindow {
  int parent = 0;
  wxRect rect;
  wxSize needs;
  std::string name;
};

struct ReportedView {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool control = false;
};

// What the program reported of one kind's editor window.
struct ReportedEditor {
  std::string none;  // why no window opened; empty when one did
  std::vector<std::string> messages;  // what the program told the user as it refused the kind
  bool framed = false;
  wxSize client;
  std::string xWindow;  // the X window of the frame
  std::map<int, ReportedWindow> windows;
  int contained = -1;  // the window of the module's own panel
  double panelWidth = 0, panelHeight = 0;
  std::vector<ReportedView> views;
};

std::map<std::string, ReportedEditor> readReport(const std::string& text, bool& done) {
  std::map<std::string, ReportedEditor> kinds;
  ReportedEditor* current = nullptr;
  std::istringstream in(text);
  done = false;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = fieldsOf(line);
    if (f.empty()) continue;
    const auto n = [&](size_t i) { return i < f.size() ? std::atof(f[i].c_str()) : 0.0; };
    if (f[0] == "done") done = true;
    // A kind reported again (its window resized) is taken as last reported.
    if (f[0] == "kind" && f.size() > 1) {
      current = &kinds[f[1]];
      *current = ReportedEditor{};
    }
    if (current == nullptr) continue;
    if (f[0] == "none") current->none = f.size() > 1 ? f[1] : "?";
    if (f[0] == "message") current->messages.push_back(f.size() > 1 ? f[1] : "");
    if (f[0] == "contained") current->contained = int(n(1));
    if (f[0] == "frame") {
      current->framed = true;
      current->client = wxSize(int(n(3)), int(n(4)));
      current->xWindow = f.size() > 7 ? f[7] : "";
    }
    if (f[0] == "window") {
      ReportedWindow& w = current->windows[int(n(1))];
      w.parent = int(n(2));
      w.rect = wxRect(int(n(3)), int(n(4)), int(n(5)), int(n(6)));
      w.needs = wxSize(int(n(7)), int(n(8)));
      w.name = (f.size() > 9 ? f[9] : "?") + (f.size() > 10 && !f[10].empty() ? " \"" + f[10] + "\"" : "");
    }
    if (f[0] == "panel") {
      current->panelWidth = n(2);
      current->panelHeight = n(3);
    }
    if (f[0] == "view") current->views.push_back({n(2), n(3), n(4), n(5), f.size() > 6 && f[6] == "1"});
  }
  return kinds;
}

std::string rectText(const wxRect& r) {
  std::ostringstream out;
  out << r.x << "," << r.y << " " << r.width << "x" << r.height;
  return out.str();
}

// Every control of the kind's window inside it, beside (not over) its siblings and as large as
// its text needs; every drawn control of its panel inside the panel and beside the others.
void expectAllControlsShown(const std::string& kind, const ReportedEditor& e) {
  for (const auto& [n, w] : e.windows) {
    EXPECT_TRUE(wxRect(e.client).Contains(w.rect))
        << kind << ": " << w.name << " at " << rectText(w.rect) << " outside the window's "
        << e.client.x << "x" << e.client.y;
    EXPECT_TRUE(w.rect.width >= w.needs.x && w.rect.height >= w.needs.y)
        << kind << ": " << w.name << " is " << w.rect.width << "x" << w.rect.height
        << ", its text needs " << w.needs.x << "x" << w.needs.y;
  }
  for (auto a = e.windows.begin(); a != e.windows.end(); ++a)
    for (auto b = std::next(a); b != e.windows.end(); ++b) {
      if (a->second.parent != b->second.parent) continue;
      EXPECT_FALSE(a->second.rect.Intersects(b->second.rect))
          << kind << ": " << a->second.name << " at " << rectText(a->second.rect) << " over "
          << b->second.name << " at " << rectText(b->second.rect);
    }
  // The panel sits where the frame places it: right below its rows, across the window's whole
  // width, inside the window.
  const auto panel = e.windows.find(e.contained);
  if (panel == e.windows.end()) {
    ADD_FAILURE() << kind << ": the module's panel is not among the window's controls";
  } else {
    int rowsBottom = 0;
    for (const auto& [n, w] : e.windows)
      if (n != e.contained && w.parent == 0 && w.rect.y < panel->second.rect.y)
        rowsBottom = std::max(rowsBottom, w.rect.GetBottom() + 1);
    const wxRect& p = panel->second.rect;
    EXPECT_TRUE(p.x == 0 && p.y == rowsBottom && p.width == e.client.x &&
                p.GetBottom() < e.client.y)
        << kind << ": the panel at " << rectText(panel->second.rect) << " in a window of "
        << e.client.x << "x" << e.client.y << " whose rows end at " << rowsBottom;
  }
  for (const ReportedView& v : e.views)
    EXPECT_TRUE(v.left >= -0.5 && v.top >= -0.5 && v.right <= e.panelWidth + 0.5 &&
                v.bottom <= e.panelHeight + 0.5)
        << kind << ": a view at " << v.left << "," << v.top << " - " << v.right << "," << v.bottom
        << " outside the panel's " << e.panelWidth << "x" << e.panelHeight;
  for (size_t i = 0; i < e.views.size(); ++i)
    for (size_t j = i + 1; j < e.views.size(); ++j) {
      const ReportedView &a = e.views[i], &b = e.views[j];
      if (!a.control || !b.control) continue;
      const bool apart = a.right <= b.left + 0.5 || b.right <= a.left + 0.5 ||
                         a.bottom <= b.top + 0.5 || b.bottom <= a.top + 0.5;
      EXPECT_TRUE(apart) << kind << ": controls over each other at " << a.left << "," << a.top
                         << " and " << b.left << "," << b.top;
    }
}

// The real program in a new home on a display large enough for the largest editor window (the
// widest mixers, the 16 x 16 knob grid and the 8 x 8 sequencer cells at the larger scale), with
// a window manager framing and placing its windows.
class EditorWindowsProgram {
 public:
  bool up() { return display.ok() && wm.ok(); }

  // The program started with the hook at the UI scale (over the kinds named, all when empty)
  // until it reported its last kind; then ended, or with keep left running with the editors open.
  ::testing::AssertionResult report(const std::string& scale, const std::string& kinds,
                                    std::map<std::string, ReportedEditor>& out, bool keep = false) {
    const std::string program =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
        "/app/zimble";
    if (!std::filesystem::exists(program))
      return ::testing::AssertionFailure() << "program not built: " << program;
    const std::string suppressions = home.path() + "/lsan.supp";
    std::ofstream(suppressions) << "leak:libfontconfig\nleak:libgtk-3\nleak:libgdk-3\n"
                                   "leak:libpango\nleak:MidiOutJack\nleak:MidiInJack\n";
    home.setEnv("LSAN_OPTIONS", "suppressions=" + suppressions);
    const std::string reportPath = home.path() + "/editors.txt";
    std::filesystem::remove(reportPath);
    home.setEnv("ZIMBLE_TEST_EDITOR_LAYOUT", reportPath);
    home.setEnv("ZIMBLE_TEST_UI_SCALE", scale);
    if (kinds.empty()) {
      home.unsetEnv("ZIMBLE_TEST_EDITOR_LAYOUT_KINDS");
    } else {
      home.setEnv("ZIMBLE_TEST_EDITOR_LAYOUT_KINDS", kinds);
    }
    if (keep) {
      home.setEnv("ZIMBLE_TEST_EDITOR_LAYOUT_KEEP", "1");
    } else {
      home.unsetEnv("ZIMBLE_TEST_EDITOR_LAYOUT_KEEP");
    }
    running = std::make_unique<startup_test::Process>(std::vector<std::string>{program},
                                                      home.path() + "/zimble.out");
    if (!startup_test::waitForText(reportPath, "done\n", 600000))
      return ::testing::AssertionFailure()
             << "the program did not open every kind's editor; the report's end:\n"
             << startup_test::fileEnd(reportPath) << "\nits output's end:\n"
             << startup_test::fileEnd(home.path() + "/zimble.out");
    if (!keep) running->terminate();
    bool done = false;
    out = readReport(startup_test::readFile(reportPath), done);
    if (!done) return ::testing::AssertionFailure() << "the report has no end";
    return ::testing::AssertionSuccess();
  }

  // What the kept program reported since its first "done" (the editors resized since), once
  // `reported` holds for it.
  ::testing::AssertionResult reportedAgain(
      const std::function<bool(const std::map<std::string, ReportedEditor>&)>& reported,
      std::map<std::string, ReportedEditor>& out) {
    const std::string reportPath = home.path() + "/editors.txt";
    const auto since = [&] {
      const std::string text = startup_test::readFile(reportPath);
      const size_t first = text.find("done\n");
      bool done = false;
      out = readReport(first == std::string::npos ? "" : text.substr(first + 5), done);
      return reported(out);
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!since()) {
      if (std::chrono::steady_clock::now() > end)
        return ::testing::AssertionFailure()
               << "the resized windows were not reported; the report's end:\n"
               << startup_test::fileEnd(reportPath);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionSuccess();
  }

  startup_test::KeptDisplay kept;
  testenv::XvfbDisplay display{"4096x3072x24"};
  startup_test::ScenarioHome home;
  testenv::XWindowManager wm{home.path() + "/config"};
  std::unique_ptr<startup_test::Process> running;
};

class EditorWindowsProgramTest : public ::testing::TestWithParam<const char*> {
 protected:
  EditorWindowsProgram zimble;
};

TEST_P(EditorWindowsProgramTest, EveryKindsEditorWindowHoldsAllItsControlsSideBySide) {
  if (!zimble.up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
  std::map<std::string, ReportedEditor> report;
  ASSERT_TRUE(zimble.report(GetParam(), "", report));
  bindEveryKind();
  std::vector<korvane::ZimbleInfo> infos;
  korvane::Factory::instance()->getInfos(infos);
  for (const korvane::ZimbleInfo& info : infos) {
    SCOPED_TRACE(info.typeId);
    const auto found = report.find(info.typeId);
    ASSERT_NE(found, report.end()) << "the program's catalogue has no " << info.typeId;
    const ReportedEditor& e = found->second;
    // Only a kind without an editor window of this frame, or one the program refuses to place
    // and tells the user why (a kind whose device layer this machine lacks), is left out; an
    // editor that did not open is a fault.
    if (!e.framed) {
      if (e.none == "not placed") {
        EXPECT_FALSE(e.messages.empty()) << "the program refused the kind without a word";
        for (const std::string& m : e.messages) EXPECT_FALSE(m.empty()) << "an empty message";
      } else {
        EXPECT_EQ(e.none, "no editor");
      }
      continue;
    }
    expectAllControlsShown(info.typeId, e);
  }
}

INSTANTIATE_TEST_SUITE_P(UIScales, EditorWindowsProgramTest, ::testing::Values("1", "1.5"),
                         [](const auto& p) {
                           return std::string(p.param) == "1" ? std::string("Scale1")
                                                              : std::string("Scale1_5");
                         });

// The first editor window a program opens is framed by the window manager only after it was
// shown (the toolkit knows no frame of that kind of window yet): each of these kinds, seen cut
// then, opened first in a program of its own holds all its controls.
class EditorWindowsFirstOpening : public ::testing::TestWithParam<const char*> {
 protected:
  EditorWindowsProgram zimble;
};

TEST_P(EditorWindowsFirstOpening, TheKindOpenedFirstHoldsAllItsControls) {
  if (!zimble.up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
  const std::string kind = GetParam();
  std::map<std::string, ReportedEditor> report;
  ASSERT_TRUE(zimble.report("1", kind, report));
  ASSERT_EQ(report.count(kind), 1u) << "no such kind";
  EXPECT_TRUE(report[kind].framed) << report[kind].none;
  expectAllControlsShown(kind, report[kind]);
}

INSTANTIATE_TEST_SUITE_P(
    KindsSeenCut, EditorWindowsFirstOpening,
    ::testing::Values("com.korvane.Gain", "com.korvane.GraphicalTriggeredEnvelope",
                      "com.korvane.XY", "com.korvane.MIDICCFilter", "com.korvane.MatrixMixer_4",
                      "com.korvane.SyncTransport", "com.korvane.Comment",
                      "com.korvane.Oscillator", "com.korvane.BasicADSREnvelope",
                      "com.korvane.SpectralGraph", "com.korvane.SpectralGraphAnalyzer_1"),
    [](const auto& p) { return std::string(p.param).substr(std::string("com.korvane.").size()); });

// An editor window made taller, as the user or the window manager resizes it, keeps its rows and
// its panel where they were: the panel stays right below the rows at its own size, and the extra
// height lies below it. Kinds of the generic editor and of panels of their own, one of them
// adding rows of its own to the frame.
TEST(EditorWindowsMadeTaller, ThePanelStaysRightBelowTheRows) {
  EditorWindowsProgram zimble;
  if (!zimble.up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
  if (testenv::trimmedCommandOutput("command -v xdotool").empty())
    SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
  const std::vector<std::string> kinds = {"com.korvane.BasicADSREnvelope", "com.korvane.Gain",
                                          "com.korvane.XY", "com.korvane.WaveViewer_1",
                                          "com.korvane.SpectralGraph"};
  constexpr int kTaller = 200;
  std::string list;
  for (const std::string& kind : kinds) list += (list.empty() ? "" : ",") + kind;
  std::map<std::string, ReportedEditor> opened, taller;
  ASSERT_TRUE(zimble.report("1", list, opened, true));
  for (const std::string& kind : kinds) {
    ASSERT_EQ(opened.count(kind), 1u) << kind;
    ASSERT_TRUE(opened[kind].framed) << kind << ": " << opened[kind].none;
    ASSERT_EQ(opened[kind].windows.count(opened[kind].contained), 1u) << kind << ": no panel";
    const std::string& id = opened[kind].xWindow;
    const std::string size = testenv::trimmedCommandOutput("xdotool getwindowgeometry " + id +
                                                           " | sed -n 's/.*Geometry: //p'");
    const size_t x = size.find('x');
    ASSERT_NE(x, std::string::npos) << kind << ": no geometry of window " << id;
    const int width = std::atoi(size.c_str()), height = std::atoi(size.c_str() + x + 1);
    ASSERT_EQ(std::system(("xdotool windowsize " + id + " " + std::to_string(width) + " " +
                           std::to_string(height + kTaller))
                              .c_str()),
              0);
  }
  ASSERT_TRUE(zimble.reportedAgain(
      [&](const std::map<std::string, ReportedEditor>& r) {
        for (const std::string& kind : kinds) {
          const auto found = r.find(kind);
          if (found == r.end() || found->second.client.y < opened[kind].client.y + kTaller)
            return false;
        }
        return true;
      },
      taller));
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    const ReportedEditor &before = opened[kind], &after = taller[kind];
    EXPECT_EQ(after.client, before.client + wxSize(0, kTaller));
    expectAllControlsShown(kind, after);
    ASSERT_EQ(after.windows.count(after.contained), 1u);
    EXPECT_EQ(rectText(after.windows.at(after.contained).rect),
              rectText(before.windows.at(before.contained).rect))
        << "the panel moved or changed its size in the taller window";
  }
  zimble.running->terminate();
}

class EditorWindowsFitTest : public ModulePanelsWindowFixture {};

// The X window of a visible window titled exactly `name`; empty when none shows.
std::string xWindowNamed(const std::string& name) {
  return testenv::trimmedCommandOutput("xdotool search --onlyvisible --name '^" + name +
                                       "$' 2>/dev/null | head -1");
}

// Ctrl+Space typed into an editor window plays and stops the board as in the main window, and
// goes to a text entry of the editor that has the focus.
TEST_F(EditorWindowsFitTest, CtrlSpaceInAnEditorPlaysAndStopsUnlessATextEntryHasTheFocus) {
  if (!toolsPresent({"xdotool"})) return;
  bindEveryKind();
  open();
  Zimble* gain = korvane::Factory::instance()->newInstance(instance.get(), "com.korvane.Gain", "");
  Zimble* steps = korvane::Factory::instance()->newInstance(instance.get(),
                                                            "com.korvane.MidiStepSequencer", "");
  ASSERT_TRUE(gain != nullptr && steps != nullptr);
  for (Zimble* m : {gain, steps}) {
    ASSERT_TRUE(m->init(instance.get(), instance->getDSPInfo()));
    group->addZimble(m);
    m->openGUI(window);
    ASSERT_TRUE(x->pumpUntil([&] { return editorFrameOf(m)->IsShownOnScreen(); }, 4000));
  }
  korvane::DeviceManager* dm = korvane::DeviceManager::instance();
  const auto plays = [&](bool playing) {
    return x->pumpUntil([&] { return dm->isPlaying(instance.get(), true) == playing; }, 3000);
  };
  const auto typeInto = [&](Zimble* m) {
    const std::string id = xWindowNamed(m->getName());
    ASSERT_FALSE(id.empty()) << m->getName();
    ASSERT_EQ(shell("xdotool windowfocus --sync " + id + " >/dev/null 2>&1"), 0);
    x->pumpUntil([&] { return wxGetTopLevelParent(wxWindow::FindFocus()) == editorFrameOf(m); },
                 3000);
    keys("ctrl+space");
  };
  ASSERT_TRUE(plays(false));
  typeInto(gain);
  EXPECT_TRUE(plays(true)) << "Ctrl+Space in the gain's editor";
  typeInto(gain);
  EXPECT_TRUE(plays(false)) << "Ctrl+Space again";

  // The step sequencer's tempo entry clicked and focused: the key is the entry's.
  wxWindow* entry = nullptr;
  for (wxWindow* w : editorFrameOf(steps)->GetChildren())
    if (auto* panel = dynamic_cast<wxPanel*>(w))
      for (wxWindow* c : panel->GetChildren())
        if (dynamic_cast<wxTextCtrl*>(c) != nullptr) entry = c;
  ASSERT_NE(entry, nullptr);
  // The gain's editor out of the way (both open centred over the main window).
  editorFrameOf(gain)->Move(0, 0);
  editorFrameOf(steps)->Move(300, 300);
  editorFrameOf(steps)->Raise();
  x->pumpUntil([&] { return entry->GetScreenPosition().y >= 300; }, 3000);
  x->pump(100);
  const wxPoint at =
      entry->GetScreenPosition() + wxPoint(entry->GetSize().x / 2, entry->GetSize().y / 2);
  shell("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) + " click 1");
  ASSERT_TRUE(x->pumpUntil([&] { return wxWindow::FindFocus() == entry; }, 3000));
  keys("ctrl+space");
  EXPECT_FALSE(plays(true)) << "Ctrl+Space played while the tempo entry had the focus";
}

}  // namespace
}  // namespace apptest
