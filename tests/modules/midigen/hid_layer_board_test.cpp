// The HID layer under a HID Data Extractor on a board file: the layer over a fake gamepad is the
// process's HID manager, uninitialised, as the program installs it; the board opened through the
// document makes the first extractor bring the layer up and follow the saved device; what the
// gamepad reports while the board plays reaches the extractor's MIDI output and its mirrored
// parameters.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/hid_manager.h"
#include "modules/midigen/khid_to_midi.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"
#include "tests/devices/hid_fake_backend.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

// Gathers the MIDI at its input after every cycle, and counts the cycles.
class HIDMIDIHeard : public Recorder {
 public:
  HIDMIDIHeard() : Recorder(0) { setPortCounts(PortKind::MIDI, 1, 0); }
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    std::lock_guard<std::mutex> hold(mutex);
    ++cycles;
    for (const MIDIEvent& e : midiInput(0)) heard.push_back(e);
    changed.notify_all();
  }
  template <class Done>
  bool waitUntil(Done done) {
    std::unique_lock<std::mutex> hold(mutex);
    return changed.wait_for(hold, std::chrono::seconds(20), [&] { return done(); });
  }
  std::condition_variable changed;
  size_t cycles = 0;             // under mutex
  std::vector<MIDIEvent> heard;  // under mutex
};

class HIDLayerBoardTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    if (!BuiltinBindings::instance().isBound("com.korvane.KHIDToMIDI")) bindHIDToMIDIKinds();
    auto backend = std::make_unique<FakeInputBackend>();
    backend->add("/dev/input/event7", fakeGamepadCaps());
    fake = backend.get();
    layer = std::make_unique<InputHIDManager>(std::move(backend));
    KHIDManager::install(layer.get());
  }
  void TearDown() override {
    BoardFileRenderTest::TearDown();  // the board's modules leave the layer first
    KHIDManager::install(nullptr);
    layer.reset();
  }

  FakeInputBackend* fake = nullptr;
  std::unique_ptr<InputHIDManager> layer;
};

TEST_F(HIDLayerBoardTest, SavedExtractorBringsTheLayerUpAndTurnsTheGamepadIntoMIDI) {
  const std::string modules =
      "\t\t<Zimble id=\"hid\" type=\"com.korvane.KHIDToMIDI\" "
      "displayName=\"HID Data Extractor (MIDI)_1\" processingMode=\"process\">\r\n"
      "\t\t\t<Parameter id=\"0\">1.0</Parameter>\r\n"
      "\t\t</Zimble>\r\n";
  ZimbleGroup* board = openBoardFile("hid.zimble", boardFileText(modules, ""));
  ASSERT_NE(board, nullptr);
  auto* extractor = dynamic_cast<KHIDToMIDI*>(Zimble::findByUID("hid"));
  ASSERT_NE(extractor, nullptr);
  ASSERT_TRUE(layer->isInitialized());
  ASSERT_TRUE(testenv::eventually([&] { return layer->isRunning(); }));
  ASSERT_EQ(extractor->chosenDevice(), layer->getDevices().at(0));

  auto& heard = member<HIDMIDIHeard>(*board);
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("hid", 0, heard.getUID(), 0), true));
  instance->addPostClockListener(&heard);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(heard.waitUntil([&] { return heard.cycles > 0; }));  // playing: the module queues

  // South pressed (button 0), the stick right (axis 0, pitch bend), the right trigger full (RZ,
  // axis 3) and the hat right (axis 4), one report.
  fake->feed("/dev/input/event7")
      ->push({{EV_KEY, BTN_SOUTH, 1, 1},
              {EV_ABS, ABS_X, 32767, 1},
              {EV_ABS, ABS_RZ, 255, 1},
              {EV_ABS, ABS_HAT0X, 1, 1},
              {EV_SYN, SYN_REPORT, 0, 1}});
  const bool all = heard.waitUntil([&] { return heard.heard.size() >= 4; });
  EXPECT_TRUE(dm().playStopRequest(instance.get(), false));
  instance->removePostClockListener(&heard);
  ASSERT_TRUE(all);

  std::vector<MIDIEvent> got;
  {
    std::lock_guard<std::mutex> hold(heard.mutex);
    got = heard.heard;
  }
  ASSERT_EQ(got.size(), 4u);
  const struct {
    uint8_t status, data1, data2;
  } want[] = {{0x90, 0, 127}, {0xE0, 0x7F, 0x7F}, {0xB0, 3, 127}, {0xB0, 4, 31}};
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].status, want[i].status);
    EXPECT_EQ(got[i].data1, want[i].data1);
    EXPECT_EQ(got[i].data2, want[i].data2);
  }
  // Mirrored too: "Axis1" and "Button1" at their top.
  float axis = 0, button = 0;
  extractor->getParameter(KHIDToMIDI::kFirstAxisId)->getValue(axis);
  extractor->getParameter(KHIDToMIDI::kFirstButtonId)->getValue(button);
  EXPECT_FLOAT_EQ(axis, 1.0f);
  EXPECT_FLOAT_EQ(button, 1.0f);
}

}  // namespace
}  // namespace korvane::testing
