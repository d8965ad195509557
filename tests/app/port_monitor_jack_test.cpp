// The port monitor of a JACK MIDI input module in the main window, with a private JACK server
// (dummy back end) and the peer client: Ctrl+8 on the MIDI terminal the input feeds opens its
// monitor with one MIDI strip, and a note from the peer on channel 3 flashes that channel's LED
// only.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_manager.h"
#include "board/body.h"
#include "board/board_menus.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "devices/midi_device.h"
#include "jack_peer_window.h"
#include "main_window_fixture.h"
#include "model/records.h"
#include "model/zimble_commands.h"
#include "modules/audio/dummy_modules.h"
#include "registry/factory.h"
#include "tests/devices/jack_midi_support.h"
#include "tests/model/zimble_test_support.h"
#include "toolkit/text_label2.h"
#include "widgets/cz01_led.h"
#include "widgets/monitor_gui.h"

namespace korvane {
namespace {

class PortMonitorJackTest : public apptest::JackPeerWindowFixture<apptest::MainWindowFixture> {
 protected:
  void SetUp() override {
    JackPeerWindowFixture::SetUp();
    if (!ready()) return;
    if (apptest::shell("command -v xdotool >/dev/null 2>&1") != 0)
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    testing::useTemporarySettings();
    ASSERT_TRUE(peer.start()) << "the peer client did not start";
    ASSERT_EQ(peer.ask("midi open"), "ok");
    testing::useJackMIDIWithKnobs();
    previousFeatures = boardMenuFeatures();
    installMonitorWindows();
    input = testing::newFromCatalogue<MIDIDevice>(
        *instance, testing::midiDeviceKind("zimble_peer:midi_out", true));
    ASSERT_NE(input, nullptr);
    input->setName("Keys In");
    input->setViewRect(0, WindowRect(100, 100, 0, 0));
    group->addZimble(input);
    // The terminal pulls the input every cycle.
    sink = new MIDIDummy(true);
    ASSERT_TRUE(sink->init(instance.get(), instance->getDSPInfo()));
    sink->setViewRect(0, WindowRect(300, 100, 0, 0));
    group->addZimble(sink);
    ASSERT_TRUE(group->linkZimbles(ZimbleLink(input->getUID(), 0, sink->getUID(), 0), true));
    open();
    ASSERT_TRUE(DeviceManager::instance()->playStopRequest(instance.get(), true));
  }
  void TearDown() override {
    if (!jack.up() || x == nullptr) return;
    JackPeerWindowFixture::TearDown();
    setMonitorGUIActions({});
    setMonitorGUIFactory(nullptr);
    setBoardMenuFeatures(previousFeatures);
    MIDIDriverFactory::instance()->setListener(nullptr);
    Factory::destroy();
    Factory::setEnvironment({});
    peer.stop();
  }

  testing::Peer peer;
  MIDIDevice* input = nullptr;
  MIDIDummy* sink = nullptr;
  BoardMenuFeatures previousFeatures;
};

TEST_F(PortMonitorJackTest, ANoteFromThePeerFlashesItsChannelLed) {
  ASSERT_NO_FATAL_FAILURE(selectOnBoard(sink));
  ASSERT_NO_FATAL_FAILURE(focusFrame());
  keys("ctrl+8");
  ASSERT_TRUE(x->pumpUntil([&] { return sink->getMonitorGUI() != nullptr; }, 3000))
      << "Ctrl+8 opened no monitor";
  MonitorGUI* monitor = sink->getMonitorGUI();
  ASSERT_EQ(monitor->midiInputStrips().size(), 1u);
  EXPECT_TRUE(monitor->midiOutputStrips().empty());
  const MidiActivityStrip& strip = *monitor->midiInputStrips()[0];
  EXPECT_STREQ(strip.nameLabel->getText(), "MIDI 1");
  x->pump(600);  // anything from the start-up has faded
  for (const VSTGUI::CZ01LED* led : strip.leds) EXPECT_FALSE(led->isLit());

  ASSERT_EQ(peer.ask("midi send 92 3c 64"), "ok");  // note on, channel 3
  ASSERT_TRUE(x->pumpUntil([&] { return strip.leds[2]->isLit(); }, 3000))
      << "channel 3's LED did not flash";
  for (int k = 0; k < 16; ++k)
    if (k != 2) { EXPECT_FALSE(strip.leds[k]->isLit()) << "channel " << k + 1; }
  // The flash ends on its own.
  EXPECT_TRUE(x->pumpUntil([&] { return !strip.leds[2]->isLit(); }, 3000));
}

}  // namespace
}  // namespace korvane
