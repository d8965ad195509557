// The port monitor and the level meter's panel as the program installs them, on a real main
// window and board under the private X server, playing on the timer driver: Ctrl+8 on a selected
// level meter fed by a sine a little above full scale opens its monitor, which shows a "+0.0"
// hold and lights the clip LEDs; the close box closes the monitor and Ctrl+8 opens a new one;
// double-clicking the level meter's body shows its meters in its editor frame; a monitored
// module deleted from the board or deleted outside any group closes its monitor.

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/cmdproc.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/program_window_parts.h"
#include "board/board_menus.h"
#include "board/board_services.h"
#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "editors/editor_setup.h"
#include "main_window_fixture.h"
#include "sine_source.h"
#include "model/dsp_info.h"
#include "model/records.h"
#include "model/zimble.h"
#include "model/zimble_commands.h"
#include "modules/audio/audio_level_meter.h"
#include "modules/audio/dummy_modules.h"
#include "tests/support/x_window_close.h"
#include "tests/support/command_output.h"
#include "toolkit/text_label2.h"
#include "widgets/cz01_led.h"
#include "widgets/monitor_gui.h"

namespace apptest {
namespace {

using korvane::AudioLevelMeter;
using korvane::AudioLevelMeterGUI;
using korvane::MonitorGUI;
using korvane::Zimble;

// A sine of amplitude 1.001 (0 dBFS, just over the clip threshold) on its one output.
class MonitorSine : public SineSource {
 public:
  MonitorSine() : SineSource(1.001, 441.0, "test.MonitorSine") {}
};

std::string monitorOutput(const std::string& command) { return testenv::trimmedCommandOutput(command); }

class MonitorWindowsTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (shell("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    previousFeatures = korvane::boardMenuFeatures();
    korvane::installProgramWindowParts();
    korvane::installModuleEditors();
    korvane::installMonitorWindows();
    sine = new MonitorSine;
    ASSERT_TRUE(sine->init(instance.get(), instance->getDSPInfo()));
    sine->setViewRect(0, korvane::WindowRect(0, 60, 0, 0));
    group->addZimble(sine);
    meter = new AudioLevelMeter;
    ASSERT_TRUE(meter->init(instance.get(), instance->getDSPInfo()));
    meter->setViewRect(0, korvane::WindowRect(110, 60, 0, 0));
    group->addZimble(meter);
    // The terminal pulls the meter every cycle.
    auto* sink = new korvane::AudioDummy(2, true);
    ASSERT_TRUE(sink->init(instance.get(), instance->getDSPInfo()));
    sink->setViewRect(0, korvane::WindowRect(220, 60, 0, 0));
    group->addZimble(sink);
    for (uint32_t channel : {0u, 1u}) {
      ASSERT_TRUE(group->linkZimbles(
          korvane::ZimbleLink(sine->getUID(), 0, meter->getUID(), channel), true));
      ASSERT_TRUE(group->linkZimbles(
          korvane::ZimbleLink(meter->getUID(), channel, sink->getUID(), channel), true));
    }
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    if (!x) return;
    korvane::setAudioLevelMeterEditorFactory(nullptr);
    korvane::setMonitorGUIActions({});
    korvane::setMonitorGUIFactory(nullptr);
    korvane::setBoardMenuFeatures(previousFeatures);
    korvane::clearModuleEditors();
  }

  // The main window playing, the level meter alone selected and the frame focused.
  void openPlayingWithTheMeterSelected() {
    open();
    window->togglePlay(false, false);
    ASSERT_TRUE(korvane::DeviceManager::instance()->isPlaying(instance.get(), true));
    ASSERT_NO_FATAL_FAILURE(selectOnBoard(meter));
    ASSERT_NO_FATAL_FAILURE(focusFrame());
  }
  MonitorGUI* monitorByCtrl8() {
    keys("ctrl+8");
    x->pumpUntil([&] { return meter->getMonitorGUI() != nullptr; }, 3000);
    return meter->getMonitorGUI();
  }

  korvane::BoardMenuFeatures previousFeatures;
  MonitorSine* sine = nullptr;
  AudioLevelMeter* meter = nullptr;
};

TEST_F(MonitorWindowsTest, Ctrl8ShowsTheHeldFullScalePeakAndTheClipLedThenCloseAndReopen) {
  ASSERT_NO_FATAL_FAILURE(openPlayingWithTheMeterSelected());
  EXPECT_TRUE(window->isCommandEnabled(korvane::kCmdMonitoring));
  MonitorGUI* monitor = monitorByCtrl8();
  ASSERT_NE(monitor, nullptr) << "Ctrl+8 opened no monitor";
  EXPECT_TRUE(monitor->IsShown());
  EXPECT_EQ(monitor->GetTitle(), "Level Meter");
  EXPECT_TRUE(meter->isMonitoring());
  // Two audio inputs over two audio outputs: 2 columns, 2 rows.
  ASSERT_EQ(monitor->audioInputStrips().size(), 2u);
  ASSERT_EQ(monitor->audioOutputStrips().size(), 2u);
  const double scale = monitor->getBaseWidth() / 95.0;
  EXPECT_DOUBLE_EQ(monitor->getBaseHeight(), 615.0 * scale);
  EXPECT_STREQ(monitor->audioInputStrips()[1]->nameLabel->getText(), "Chn 2");

  for (const auto* strips : {&monitor->audioInputStrips(), &monitor->audioOutputStrips()}) {
    for (const korvane::AudioMeterStrip* strip : *strips) {
      EXPECT_TRUE(x->pumpUntil(
          [&] { return std::string(strip->holdLabel->getText()) == "+0.0" && strip->led->isLit(); },
          3000))
          << strip->nameLabel->getText() << " hold " << strip->holdLabel->getText();
      EXPECT_GT(strip->meter->getLevel(), 0.9);
    }
  }

  // The close box closes it: metering off, and Ctrl+8 makes a new window.
  const std::string id = monitorOutput("xdotool search --onlyvisible --name '^Level Meter$' | head -1");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(testenv::closeWindowLikeTheUser(id));
  ASSERT_TRUE(x->pumpUntil([&] { return meter->getMonitorGUI() == nullptr; }, 3000));
  EXPECT_FALSE(meter->isMonitoring());
  ASSERT_NO_FATAL_FAILURE(focusFrame());
  MonitorGUI* again = monitorByCtrl8();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(x->pumpUntil(
      [&] { return std::string(again->audioInputStrips()[0]->holdLabel->getText()) == "+0.0"; },
      3000));
}

TEST_F(MonitorWindowsTest, DoubleClickOnTheLevelMeterShowsItsMetersInItsFrame) {
  ASSERT_NO_FATAL_FAILURE(openPlayingWithTheMeterSelected());
  korvane::Patchbay* board = window->getBoardWindow();
  std::vector<korvane::Body*> bodies;
  board->getScene()->bodiesOf(meter, bodies);
  ASSERT_FALSE(bodies.empty());
  board->refresh();
  ASSERT_TRUE(x->pumpUntil([&] { return bodies.front()->getScreenRect().width > 0; }, 3000));
  const korvane::ScreenRect r = bodies.front()->getScreenRect();
  const wxPoint origin = board->GetScreenPosition();
  const int px = origin.x + int(r.x + 12), py = origin.y + int(r.y + 8);
  AudioLevelMeterGUI* panel = nullptr;
  shell("xdotool mousemove --sync " + std::to_string(px) + " " + std::to_string(py) +
        " click --repeat 2 --delay 80 1");
  x->pumpUntil(
      [&] {
        for (wxWindow* top : wxTopLevelWindows) {
          for (wxWindow* child : top->GetChildren()) {
            if ((panel = dynamic_cast<AudioLevelMeterGUI*>(child)) != nullptr) return true;
          }
        }
        return false;
      },
      3000);
  ASSERT_NE(panel, nullptr) << "no level meter panel in an editor frame";
  EXPECT_TRUE(panel->GetParent()->IsShown());
  ASSERT_EQ(panel->getStrips().size(), 2u);
  EXPECT_STREQ(panel->getStrips()[0]->nameLabel->getText(), "Chn 1");
  // The panel's value label shows four decimals.
  EXPECT_TRUE(x->pumpUntil(
      [&] {
        const auto* s = panel->getStrips()[0];
        const std::string v = s->valueLabel->getText();
        return std::string(s->holdLabel->getText()) == "+0.0" && v.size() > 2 &&
               v.size() - v.find('.') == 5;
      },
      3000))
      << panel->getStrips()[0]->valueLabel->getText();
}

bool anyMonitorWindow() {
  for (wxWindow* top : wxTopLevelWindows)
    if (dynamic_cast<MonitorGUI*>(top) != nullptr) return true;
  return false;
}

TEST_F(MonitorWindowsTest, DeletingMonitoredModulesClosesTheirMonitors) {
  ASSERT_NO_FATAL_FAILURE(openPlayingWithTheMeterSelected());
  // Deleted from the board with Delete (its group tells the monitor), then dropped from the
  // undo history.
  ASSERT_NE(monitorByCtrl8(), nullptr);
  ASSERT_NO_FATAL_FAILURE(focusFrame());
  window->getBoardWindow()->onContextCommand(korvane::menuid::kDelete);
  x->pumpUntil([] { return !anyMonitorWindow(); }, 3000);
  EXPECT_FALSE(anyMonitorWindow());
  if (wxCommandProcessor* history = korvane::undoHistoryOf(instance.get())) history->ClearCommands();
  x->pump(200);

  // A module in no group, monitored through its own monitor command and then deleted: no group
  // event comes, the module closes its monitor itself.
  auto* loose = new AudioLevelMeter;
  ASSERT_TRUE(loose->init(instance.get(), instance->getDSPInfo()));
  loose->executeCommand("ZIM_monitor", "");
  ASSERT_NE(loose->getMonitorGUI(), nullptr);
  EXPECT_TRUE(anyMonitorWindow());
  x->pump(200);  // a few idle ticks read the module
  delete loose;
  x->pump(300);
  EXPECT_FALSE(anyMonitorWindow());
}

}  // namespace
}  // namespace apptest
