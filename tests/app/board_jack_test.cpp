// A board with an audio output device module in the main window plays through a private JACK
// server (dummy back end): the program's ports show in jack_lsp while it plays, the status bar's
// play field shows the playing text, and the play toggle stops and starts it again.

#include <gtest/gtest.h>
#include <wx/statusbr.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/main_window.h"
#include "app/status_bar.h"
#include "app/command_manager.h"
#include "devices/audio_device.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "engine/device_manager.h"
#include "engine/timers.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "jack_audio_suite.h"
#include "main_test_env.h"
#include "model/gui_timer.h"
#include "tests/devices/jack_support.h"
#include "tests/support/expected_peer.h"

namespace korvane {
namespace {

using testing::otherJackPorts;

// Builds an engine instance with an empty main group before the test, so that the test body has
// only to add the output device module and open the window on that instance. Playback is started
// and stopped through the window, while the device manager, the JACK port list and the status bar
// are each asked for the result. Teardown takes things down from the outside in: playback, window,
// group, instance, then the two singletons.
class JackBoardTest : public apptest::JackWindowTest {
 protected:
  void SetUp() override {
    JackWindowTest::SetUp();
    // TearDown makes the same check, so when the base is not ready nothing is built and nothing is
    // torn down.
    if (!ready()) return;
    HostGUITimer::instance()->start();
    instance = std::make_unique<ZimbleInstance>();
    instance->init(48000, 256);
    group = ZimbleGroup::create();
    group->init(instance.get(), instance->getDSPInfo());
    instance->setMainGroup(group.get());
  }
  void TearDown() override {
    if (!ready()) return;
    DeviceManager* dm = DeviceManager::instance();
    if (dm->isPlaying(instance.get(), true)) dm->playStopRequest(instance.get(), false);
    if (window != nullptr) {
      window->Close(true);
      // Closing a wxWidgets frame only schedules its deletion, so events are pumped until no main
      // window is left; the instance it was given must outlive it.
      x->pumpUntil([] { return ZimbleMainWindow::current() == nullptr; }, 2000);
    }
    // The instance was given a plain pointer to the group, so it lets go of it before the group is
    // released.
    instance->setMainGroup(static_cast<ZimbleGroup*>(nullptr));
    group.reset(nullptr);
    instance.reset();
    CommandManager::destroy();
    HostGUITimer::destroy();
  }
  // The first offered entry of the JACK host API with outputs (the server's one device is duplex).
  int jackOutput() {
    // The position in this list also serves as the device index for the lookup, the module and the
    // claim: with JACK's entry third, 2 is returned. With no match, -1 makes the test fail at its
    // first assertion.
    AudioDeviceEnumerator* e = AudioDeviceEnumerator::instance();
    for (int i = 0; i < e->detailsCount(); ++i) {
      const AudioDeviceDetails* d = e->details(i);
      if (d->offered && d->kind != 0 && d->hostApiName.find("JACK") != std::string::npos) return i;
    }
    return -1;
  }
  bool playing() { return DeviceManager::instance()->isPlaying(instance.get(), true); }
  std::string playField() {
    return std::string(window->GetStatusBar()->GetStatusText(3).utf8_str());
  }

  std::unique_ptr<ZimbleInstance> instance;
  ZimbleGroupPtr group;
  // Not owned here, since wxWidgets deletes the frame itself; it stays null if the test ends
  // before opening one.
  ZimbleMainWindow* window = nullptr;
};

TEST_F(JackBoardTest, OutputDeviceBoardPlaysThroughJackAndTogglesFromTheWindow) {
  const int index = jackOutput();
  ASSERT_GE(index, 0) << "no JACK output device offered";
  AudioDeviceEntry* entry = DeviceManager::instance()->getAudioDevice(index);
  ASSERT_NE(entry, nullptr);
  auto* device = new AudioDevice("AudioOutput_" + entry->name, index, 0,
                                 uint32_t(entry->outputChannels), 1);
  ASSERT_TRUE(device->init(instance.get(), instance->getDSPInfo()));
  group->addZimble(device);
  ASSERT_TRUE(DeviceManager::instance()->claimAudioDevice(instance.get(), index));
  device->acquire();

  window = new ZimbleMainWindow(nullptr, wxID_ANY, "Korvane Zimble", wxPoint(0, 0), wxDefaultSize,
                                wxDEFAULT_FRAME_STYLE, instance.get());
  window->buildGUI();
  window->Show();
  x->pump(50);

  window->togglePlay(false, false);
  ASSERT_TRUE(x->pumpUntil([&] { return playing(); }, 5000));
  x->pumpUntil([&] { return !otherJackPorts().empty(); }, 5000);
  EXPECT_NE(otherJackPorts(), "") << "no port of the program on the JACK server";
  // The wait's result is ignored because the comparison after it reports the text actually shown.
  // The rate and block size are those given to the instance in SetUp.
  x->pumpUntil([&] { return playField() == playingText(48000, 256); }, 3000);
  EXPECT_EQ(playField(), playingText(48000, 256));

  // The same call stops and starts, so each change is awaited before the next toggle. The last one
  // leaves the board playing, and TearDown stops it.
  window->togglePlay(false, false);
  EXPECT_TRUE(x->pumpUntil([&] { return !playing(); }, 5000));
  window->togglePlay(false, false);
  EXPECT_TRUE(x->pumpUntil([&] { return playing(); }, 5000));
}

}  // namespace
}  // namespace korvane
