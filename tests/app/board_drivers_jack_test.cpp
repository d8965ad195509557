// Exactly one driver runs a playing board in the main window, through every way an audio device
// module comes and goes, with a private JACK server (dummy back end): a device added from the
// board's menu while the board plays on its timer, the add undone and redone, the device
// replaced, deleted and the delete undone, File > New and File > Open of a board file with the
// device, and the JACK server killed and started again. After each the board runs on the one
// driver it should (the device's stream or the timer, never both), its cycles go on, no block is
// skipped while no edit goes on, the status line says "Playing" and its tool tip names the driver,
// and the play toggle stops it and plays it again.

#include <gtest/gtest.h>
#include <wx/cmdproc.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command_manager.h"
#include "app/main_window.h"
#include "app/status_bar.h"
#include "app/wx_timer_driver.h"
#include "board/board_services.h"
#include "board/body.h"
#include "board/commands/replace_command.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "devices/audio_device.h"
#include "devices/audio_device_watch.h"
#include "devices/audio_enumeration.h"
#include "devices/device_factories.h"
#include "engine/device_manager.h"
#include "engine/timers.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "files/board_io_binding.h"
#include "jack_audio_suite.h"
#include "main_test_env.h"
#include "model/gui_timer.h"
#include "registry/factory.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

enum class Driver { Timer, Device };

const char* nameOf(Driver d) { return d == Driver::Timer ? "the timer" : "the device"; }

class BoardDriversJackTest : public apptest::JackWindowTest {
 protected:
  void SetUp() override {
    JackWindowTest::SetUp();
    if (!ready()) return;
    // As the program: the GUI timer on the window's event loop, the device watcher on it.
    HostGUITimer::setTimerDriver(wxGuiTimerDriver());
    HostGUITimer::instance()->start();
    HostGUITimer::instance()->addListener(AudioDeviceWatcher::instance());
    FactoryEnvironment env;
    env.provideFactory = [](FactorySlot slot) {
      return slot == FactorySlot::AudioDevice ? provideDeviceFactory(slot) : ProvidedFactory{};
    };
    Factory::setEnvironment(env);
    installBoardFileSerializer();
    std::filesystem::create_directories(tmp / "base/layouts");
    writeRegistryString(settingsRoot, Application_baseDir_x64, tmp / "base");
    writeRegistryInt(settingsRoot, Application_neverAskAboutChanges, 1);
    instance = std::make_unique<ZimbleInstance>();
    instance->init(48000, 256);
    instance->getDocument()->openDefault();
    window = new ZimbleMainWindow(nullptr, wxID_ANY, "Korvane Zimble", wxPoint(0, 0),
                                  wxDefaultSize, wxDEFAULT_FRAME_STYLE, instance.get());
    window->buildGUI();
    window->Show();
    x->pump(50);
  }
  void TearDown() override {
    if (!ready()) return;
    DeviceManager* dm = DeviceManager::instance();
    if (dm->isPlaying(instance.get(), true)) dm->playStopRequest(instance.get(), false);
    instance->modifiedFlag.store(0);
    window->Close(true);
    x->pumpUntil([] { return ZimbleMainWindow::current() == nullptr; }, 2000);
    instance.reset();
    HostGUITimer::instance()->removeListener(AudioDeviceWatcher::instance());
    Factory::destroy();
    Factory::setEnvironment({});
    writeRegistryString(settingsRoot, Application_baseDir_x64, "");
    writeRegistryInt(settingsRoot, Application_neverAskAboutChanges, 0);
    CommandManager::destroy();
    HostGUITimer::destroy();
    HostGUITimer::setTimerDriver(nullptr);
  }

  ZimbleGroup* board() { return instance->getDocument()->getMainGroup(); }
  // The catalogue's kind of the JACK server's own device ("system").
  std::string systemDeviceKind() {
    AudioDeviceEnumerator* e = AudioDeviceEnumerator::instance();
    std::string name;
    for (int i = 0; i < e->detailsCount(); ++i) {
      const AudioDeviceDetails* d = e->details(i);
      if (d->offered && d->kind != 0 && d->uniqueName == "system")
        name = DeviceManager::instance()->getAudioDevice(i)->name;
    }
    deviceName = name;
    std::vector<ZimbleInfo> infos;
    Factory::instance()->getInfos(infos);
    for (const ZimbleInfo& info : infos) {
      if (!name.empty() && info.displayName == name && info.typeId.rfind("Audio", 0) == 0)
        return info.typeId;
    }
    return {};
  }
  // The audio device module on the shown board, or null.
  AudioDevice* device() {
    ZimbleGroup* group = board();
    if (group == nullptr) return nullptr;
    for (const auto& [uid, m] : group->getChildren()) {
      if (auto* d = dynamic_cast<AudioDevice*>(m)) return d;
    }
    return nullptr;
  }
  bool timerRuns() {
    Timer* t = DeviceManager::instance()->getTimer(instance.get());
    return t != nullptr && t->isRunning();
  }
  bool deviceStreams() {
    AudioDevice* d = device();
    return d != nullptr && d->isPlaying();
  }
  uint64_t stamp() { return DeviceManager::instance()->getCycleStamp(instance.get()); }
  uint64_t skipped() { return DeviceManager::instance()->getSkippedBlocks(instance.get()); }
  std::string playField() { return window->statusText(kStatusPlayField); }
  std::string statusToolTip() {
    return std::string(window->GetStatusBar()->GetToolTipText().utf8_str());
  }
  void menu(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    window->GetEventHandler()->ProcessEvent(event);
    x->pump(20);
  }
  // The cycles of the board go on: 50 more blocks (0.27 s) within 5 s.
  bool cyclesRun() {
    const uint64_t from = stamp();
    return x->pumpUntil([&] { return stamp() >= from + 50 * 256; }, 5000);
  }
  // The board plays on that driver alone, its cycles run and the status line says so.
  void expectPlayingOn(Driver want) {
    EXPECT_TRUE(DeviceManager::instance()->isPlaying(instance.get(), true));
    EXPECT_EQ(timerRuns(), want == Driver::Timer) << "the timer";
    EXPECT_EQ(deviceStreams(), want == Driver::Device) << "the device's stream";
    EXPECT_TRUE(cyclesRun()) << "no cycles on " << nameOf(want);
    // A slow build may overload a cycle now and then: "CPU Overload" is shown for a while then.
    EXPECT_TRUE(x->pumpUntil(
        [&] { return playField() == playingText(48000, 256) || playField() == "CPU Overload"; },
        3000))
        << "the status line says \"" << playField() << "\"";
    // Its tool tip names the driver.
    const std::string driver = want == Driver::Timer ? "the timer" : deviceName;
    EXPECT_TRUE(x->pumpUntil([&] { return statusToolTip() == "Driver: " + driver; }, 3000))
        << "the status line's tool tip says \"" << statusToolTip() << "\"";
  }
  // The play toggle stops the board (nothing runs, "Stopped") and plays it again on that driver.
  void expectStopAndPlayAgain(Driver want) {
    menu(ZimbleMainWindow::kPlayToggleMenuId);
    EXPECT_FALSE(DeviceManager::instance()->isPlaying(instance.get(), true));
    EXPECT_FALSE(timerRuns()) << "the timer runs on after the stop";
    EXPECT_FALSE(deviceStreams()) << "the device's stream runs on after the stop";
    EXPECT_EQ(playField(), stoppedWord());
    EXPECT_TRUE(x->pumpUntil([&] { return statusToolTip().empty(); }, 3000))
        << "the stopped board's tool tip says \"" << statusToolTip() << "\"";
    menu(ZimbleMainWindow::kPlayToggleMenuId);
    expectPlayingOn(want);
  }
  void select(Zimble* module) {
    Scene* scene = window->getBoardWindow()->getScene();
    scene->unselectAll();
    std::vector<Body*> bodies;
    scene->bodiesOf(module, bodies);
    ASSERT_FALSE(bodies.empty());
    bodies.front()->setSelected(true);
  }

  testenv::TempDir tmp;
  std::string deviceName;  // the JACK server's device as the device manager names it
  std::unique_ptr<ZimbleInstance> instance;
  ZimbleMainWindow* window = nullptr;
};

TEST_F(BoardDriversJackTest, OneDriverRunsThePlayingBoardWheneverADeviceComesOrGoes) {
  const std::string kind = systemDeviceKind();
  ASSERT_FALSE(kind.empty()) << "the catalogue offers no module for the JACK server's device";
  const std::string withDevice = tmp / "with device.zimble";
  testenv::CapturedLog log;

  // The empty board plays on its timer.
  menu(ZimbleMainWindow::kPlayToggleMenuId);
  ASSERT_NO_FATAL_FAILURE(expectPlayingOn(Driver::Timer));

  struct Step {
    const char* what;
    std::function<void()> action;
    Driver driver;
  };
  const std::vector<Step> steps = {
      {"the device added from the board's menu",
       [&] { window->getBoardWindow()->addZimble(kind, 0, 0); }, Driver::Device},
      {"the add undone", [&] { menu(wxID_UNDO); }, Driver::Timer},
      {"the add redone", [&] { menu(wxID_REDO); }, Driver::Device},
      {"the device replaced by one of its kind",
       [&] {
         ASSERT_TRUE(submitCommand(instance.get(), new ReplaceZimbleCommand(
                                                       board(), device(), kind, instance.get())));
       },
       Driver::Device},
      {"the replace undone", [&] { menu(wxID_UNDO); }, Driver::Device},
      {"the device deleted",
       [&] {
         select(device());
         menu(kCmdSceneDelete);
       },
       Driver::Timer},
      {"the delete undone", [&] { menu(wxID_UNDO); }, Driver::Device},
      {"File > New",
       [&] {
         ASSERT_TRUE(window->saveFile(withDevice, false));
         menu(kCmdNew);
       },
       Driver::Timer},
      {"File > Open of the board with the device", [&] { window->openFile(withDevice); },
       Driver::Device},
      {"the JACK server killed",
       [&] {
         jack.server().kill();
         EXPECT_TRUE(x->pumpUntil([&] { return device() && device()->isDeviceLost(); }, 10000))
             << "the lost device was not noticed";
       },
       Driver::Timer},
      {"the JACK server started again",
       [&] {
         ASSERT_TRUE(jack.server().start());
         EXPECT_TRUE(x->pumpUntil([&] { return device() && !device()->isDeviceLost(); }, 10000))
             << "the device that came back was not noticed";
       },
       Driver::Device},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    ASSERT_NO_FATAL_FAILURE(step.action());
    // A block that meets the edit itself is skipped by design; with no edit going on none is.
    const uint64_t skippedBefore = skipped();
    ASSERT_NO_FATAL_FAILURE(expectPlayingOn(step.driver));
    ASSERT_NO_FATAL_FAILURE(expectStopAndPlayAgain(step.driver));
    EXPECT_EQ(skipped(), skippedBefore) << "blocks skipped with no edit going on";
  }
  const std::string text = log.text();
  EXPECT_EQ(text.find("no driver started"), std::string::npos);
  // The program's log of a failed run, for its diagnosis.
  if (HasFailure()) std::cerr << text;
}

}  // namespace
}  // namespace korvane
