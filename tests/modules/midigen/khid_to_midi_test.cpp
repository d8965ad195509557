// HID Data Extractor (MIDI) on a fake HID layer: axes, pitch bend, buttons and triggers as MIDI
// and as mirrored parameters, the block-length limit, the mapping text and parameter names,
// start and stop, the device list changing under the module, a missing layer, and records lost
// only when no memory can be had.

#include "modules/midigen/khid_to_midi.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/log.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/midigen/fake_hid_layer.h"

namespace korvane::testing {
namespace {

// Captures the log lines written while it lives.
class HIDCapturedLog {
 public:
  // Swapping the buffer in the initialiser works because text_ is declared before old_ and so
  // already exists. The swap returns cout's former buffer, which the destructor must put back
  // before text_ goes, or cout would write into a dead buffer.
  HIDCapturedLog() : old_(std::cout.rdbuf(text_.rdbuf())) {}
  ~HIDCapturedLog() { std::cout.rdbuf(old_); }
  // Lines of processing threads are queued; they are written first.
  int count(const std::string& line) {
    writeQueuedLogLines();
    int n = 0;
    const std::string all = text_.str();
    // Counts occurrences of the text, not whole lines, so a prefix or level that the logger adds
    // does not matter.
    for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
    return n;
  }

 private:
  std::ostringstream text_;
  std::streambuf* old_;
};

// The tests choose a device by parameter, dispatch values on the fake device as if the hardware
// had sent them, then run a block and compare the MIDI events that come out. The default device
// list is mouse (0), keyboard (1), joystick (2). The device parameter is one higher than the list
// index, because 0 stands for "None".
class HIDToMIDITest : public ::testing::Test {
 protected:
  // The layer outlives the board and its modules.
  InstalledFakeHID hid;
  // The block size of 64 frames matters: a block gives each queued record its own frame offset, so
  // it is also the number of records one block can take.
  MIDIFileBoard board{48000, 64};

  static KHIDToMIDI& make(MIDIFileBoard& on) {
    // The module queues records only between start() and stop(), so a module added without this
    // call yields no events.
    KHIDToMIDI& m = on.add<KHIDToMIDI>();
    m.start();
    return m;
  }
  KHIDToMIDI& make() { return make(board); }
  static void set(KHIDToMIDI& m, int32_t id, double value) {
    Parameter* p = m.getParameter(id);
    m.setParameterDouble(p, value);
    m.fireParameterUpdate(p, true);
  }
  static double valueOf(KHIDToMIDI& m, int32_t id) {
    // -1 lies outside the values these tests expect, so a read that does not write v fails the
    // comparison instead of passing as 0.
    double v = -1.0;
    m.getParameter(id)->getValue(v);
    return v;
  }
  static std::string textOf(KHIDToMIDI& m, int32_t id) {
    std::string text;
    m.getParameter(id)->getValue(text);
    return text;
  }
  std::shared_ptr<KHIDDevice> device(size_t index) { return hid.manager.getDevices().at(index); }
  // One block, every event checked against the event rule.
  static std::vector<MIDIEvent> block(KHIDToMIDI& m, MIDIFileBoard& on) {
    std::vector<MIDIEvent> out = on.cycleOne(m);
    expectEventRule(out, on.dsp.bufferSize);
    return out;
  }
  std::vector<MIDIEvent> block(KHIDToMIDI& m) { return block(m, board); }
};

// The event fields that are not listed here (data3, timeStamp, tag) are expected to be zero.
struct HIDExpected {
  int32_t offset;
  uint8_t status, data1, data2;
};

void expectHIDEvents(const std::vector<MIDIEvent>& got, const std::vector<HIDExpected>& want) {
  // A failed ASSERT leaves this helper, not the calling test; it keeps the loop from indexing past
  // the end of the shorter list.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].offset, want[i].offset);
    EXPECT_EQ(got[i].status, want[i].status);
    EXPECT_EQ(got[i].data1, want[i].data1);
    EXPECT_EQ(got[i].data2, want[i].data2);
    EXPECT_EQ(got[i].data3, 0);
    EXPECT_EQ(got[i].timeStamp, 0u);
    EXPECT_EQ(got[i].tag, 0.0f);
  }
}

struct HIDAxisCase {
  const char* what;
  size_t device;  // 0 mouse (relative), 2 joystick (absolute)
  bool pitchBend;
  uint32_t offset;  // the element's data offset
  std::vector<int32_t> values;
  std::vector<HIDExpected> events;
};

// Offsets count queued records, not sent events. In the first case the values 3, 5, -10, -4, 200
// take positions 0 to 4; -4 leaves the controller at 0 and sends nothing, yet 200 still lands on
// offset 4, clipped to 127. Absolute values are scaled to the range and truncated: 32767 of 65535
// gives 63.5, sent as 63, and as pitch bend 8191, which splits into 127 (low seven bits) and 63
// (high seven bits).
TEST_F(HIDToMIDITest, AxesBecomeControllersOrPitchBendAndRelativeOnesSendOnlyChanges) {
  const std::vector<HIDAxisCase> cases = {
      // Relative controller 1 at 3, moved by +5 and -10; a further -4 changes nothing.
      {"relative controller",
       0,
       true,
       0x4,
       {3, 5, -10, -4, 200},
       {{0, 0xB0, 1, 3}, {1, 0xB0, 1, 8}, {2, 0xB0, 1, 0}, {4, 0xB0, 1, 127}}},
      {"absolute controller",
       2,
       true,
       0x4,
       {65535, 32767, 0},
       {{0, 0xB0, 1, 127}, {1, 0xB0, 1, 63}, {2, 0xB0, 1, 0}}},
      // A value above the element's maximum is ignored and takes no position.
      {"absolute above maximum", 2, true, 0x4, {65536, 100000, 65535}, {{0, 0xB0, 1, 127}}},
      {"absolute pitch bend",
       2,
       true,
       0x0,
       {65535, 0, 32767},
       {{0, 0xE0, 127, 127}, {1, 0xE0, 0, 0}, {2, 0xE0, 127, 63}}},
      {"axis 0 as controller 0", 2, false, 0x0, {65535}, {{0, 0xB0, 0, 127}}},
      // From the centre 8191: +100 gives 8291, +20000 stops at 16383, +5 changes nothing.
      {"relative pitch bend",
       0,
       true,
       0x0,
       {100, 20000, 5, -16383},
       {{0, 0xE0, 8291 & 127, 8291 >> 7}, {1, 0xE0, 127, 127}, {3, 0xE0, 0, 0}}},
      {"relative axis 0 without pitch bend", 0, false, 0x0, {-5, 7}, {{1, 0xB0, 0, 7}}},
      {"hat", 2, true, 0x20, {36000, 9000}, {{0, 0xB0, 2, 127}, {1, 0xB0, 2, 31}}},
  };
  for (const HIDAxisCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new module for each case starts the relative positions afresh: controllers at 0, pitch
    // bend at the centre. Reusing one would carry the end position of an earlier mouse case into
    // the next.
    KHIDToMIDI& m = make();
    set(m, KHIDToMIDI::kPitchBendId, c.pitchBend ? 1.0 : 0.0);
    set(m, KHIDToMIDI::kDeviceId, double(c.device + 1));
    ASSERT_EQ(m.chosenDevice(), device(c.device));
    for (int32_t v : c.values) device(c.device)->dispatch(c.offset, 0, v);
    expectHIDEvents(block(m), c.events);
    EXPECT_TRUE(block(m).empty());  // drained once
  }
}

TEST_F(HIDToMIDITest, AxesAreMirroredInTheirParameters) {
  KHIDToMIDI& m = make();
  set(m, KHIDToMIDI::kDeviceId, 3.0);  // joystick
  // 32768 / 65535 is 0.500008, hence the tolerance of 1e-4.
  device(2)->dispatch(0x4, 0, 32768);
  EXPECT_NEAR(valueOf(m, KHIDToMIDI::kFirstAxisId + 1), 0.5, 1e-4);
  device(2)->dispatch(0x4, 0, 70000);  // above the maximum: ignored
  EXPECT_NEAR(valueOf(m, KHIDToMIDI::kFirstAxisId + 1), 0.5, 1e-4);

  set(m, KHIDToMIDI::kDeviceId, 1.0);  // mouse: relative axes step their parameter
  device(0)->dispatch(0x8, 0, 30);
  // A relative step moves the mirror by a hundredth per count: 30 gives 0.3, then -10 brings it
  // back to 0.2.
  EXPECT_NEAR(valueOf(m, KHIDToMIDI::kFirstAxisId + 2), 0.3, 1e-9);
  device(0)->dispatch(0x8, 0, -10);
  EXPECT_NEAR(valueOf(m, KHIDToMIDI::kFirstAxisId + 2), 0.2, 1e-9);
  // Only the chosen device reaches the module.
  device(2)->dispatch(0x4, 0, 0);
  // Still the joystick's old value: choosing another device does not reset the mirrors, and the 0
  // just dispatched by the joystick must not arrive.
  EXPECT_NEAR(valueOf(m, KHIDToMIDI::kFirstAxisId + 1), 0.5, 1e-4);
  // The mirrors are not saved with the board.
  EXPECT_FALSE(m.getParameter(KHIDToMIDI::kFirstAxisId)->isSaveable());
  EXPECT_FALSE(m.getParameter(KHIDToMIDI::kFirstButtonId)->isSaveable());
}

// Notes follow the button's index, not its data offset: offset 0x2 is button 1 and sends note 1.
// Fully pressed is 128. An index above 127 wraps for the note (200 - 128 = 72), while the mirrored
// parameter keeps the full index.
TEST_F(HIDToMIDITest, ButtonsBecomeNotesAndTriggersSendNoRelease) {
  KHIDToMIDI& m = make();
  set(m, KHIDToMIDI::kDeviceId, 2.0);  // keyboard: keys 0, 1 and 200
  device(1)->dispatch(0x2, 0, 128);
  device(1)->dispatch(0x2, 0, 0);
  device(1)->dispatch(0xC8, 0, 128);  // key 200 wraps to note 72
  device(1)->dispatch(0xC8, 0, 64);   // not fully pressed: a release
  expectHIDEvents(block(m),
                  {{0, 0x90, 1, 127}, {1, 0x80, 1, 0}, {2, 0x90, 72, 127}, {3, 0x80, 72, 0}});
  EXPECT_EQ(valueOf(m, KHIDToMIDI::kFirstButtonId + 1), 0.0);
  // The mirror holds the pressure as a fraction, 64 / 128, although the same value counted as a
  // release for the note.
  EXPECT_EQ(valueOf(m, KHIDToMIDI::kFirstButtonId + 200), 0.5);

  set(m, KHIDToMIDI::kTriggersId, 1.0);
  device(1)->dispatch(0x1, 0, 128);
  device(1)->dispatch(0x1, 0, 0);
  device(1)->dispatch(0x1, 0, 128);
  // The release sends nothing but still takes position 1, so the second press comes at offset 2.
  expectHIDEvents(block(m), {{0, 0x90, 0, 127}, {2, 0x90, 0, 127}});
  EXPECT_EQ(valueOf(m, KHIDToMIDI::kFirstButtonId), 1.0);  // a trigger keeps its parameter
}

TEST_F(HIDToMIDITest, RecordsBeyondTheBlockAreDroppedWithOneLineEach) {
  KHIDToMIDI& m = make();
  set(m, KHIDToMIDI::kDeviceId, 2.0);
  // 70 records against 64 frames leave 6 over. They are discarded with the block rather than kept
  // for the next one, which must come out empty.
  for (int i = 0; i < 70; ++i) device(1)->dispatch(0x1, 0, i % 2 == 0 ? 128 : 0);
  HIDCapturedLog log;
  const std::vector<MIDIEvent> out = block(m);
  ASSERT_EQ(out.size(), 64u);
  for (int k = 0; k < 64; ++k) EXPECT_EQ(out[size_t(k)].offset, k);
  EXPECT_EQ(log.count("KHIDToMIDI::process() too many events!!!"), 6);
  EXPECT_TRUE(block(m).empty());
}

TEST_F(HIDToMIDITest, NothingIsQueuedWhileStoppedAndStartAndStopEmptyTheQueue) {
  KHIDToMIDI& m = board.add<KHIDToMIDI>();  // not started
  set(m, KHIDToMIDI::kDeviceId, 2.0);
  device(1)->dispatch(0x1, 0, 128);
  EXPECT_EQ(valueOf(m, KHIDToMIDI::kFirstButtonId), 1.0);  // the mirror still follows
  EXPECT_TRUE(block(m).empty());
  m.start();
  device(1)->dispatch(0x1, 0, 0);
  // The release dispatched above was queued while running and is still waiting here; stopping and
  // starting again must discard it, or a stale event would open the next block.
  m.stop();
  m.start();
  EXPECT_TRUE(block(m).empty());
  device(1)->dispatch(0x1, 0, 128);
  expectHIDEvents(block(m), {{0, 0x90, 0, 127}});
}

// A mapping line is the data offset in four hex digits, the name cut or padded to 16 characters,
// then the target. The long button name shows the cut.
TEST_F(HIDToMIDITest, MappingTextListsEveryElementAndFollowsThePitchBendSwitch) {
  KHIDToMIDI& m = make();
  EXPECT_EQ(textOf(m, KHIDToMIDI::kMappingId), "no info yet, device not chosen");
  EXPECT_FALSE(m.getParameter(KHIDToMIDI::kMappingId)->isSaveable());
  set(m, KHIDToMIDI::kDeviceId, 3.0);
  EXPECT_EQ(textOf(m, KHIDToMIDI::kMappingId),
            "0000 X Axis           Pitch Bend(abs)\n"
            "0004 Y Axis           CC: 1(abs)\n"
            "0020 Hat Switch       CC: 2(abs)\n"
            "0030 Trigger          NOTE:C0\n"
            "0031 A very long butt NOTE:C#0\n");
  set(m, KHIDToMIDI::kPitchBendId, 0.0);
  // 29 characters reach just past "CC: 0" on the first line: 4 for the offset, 16 for the name, 2
  // separating spaces and 7 of the target.
  EXPECT_EQ(textOf(m, KHIDToMIDI::kMappingId).substr(0, 29), "0000 X Axis           CC: 0(a");
  set(m, KHIDToMIDI::kDeviceId, 2.0);
  // Note names also go by index, so button 0 is C0. Button 200 is past the last MIDI note and is
  // listed as WRAP, although it does play note 72.
  EXPECT_EQ(textOf(m, KHIDToMIDI::kMappingId),
            "0001 Esc              NOTE:C0\n"
            "0002 1                NOTE:C#0\n"
            "00C8 Pause            NOTE:WRAP\n");
  set(m, KHIDToMIDI::kCopyId, 1.0);
  ASSERT_EQ(hid.copied.size(), 1u);
  EXPECT_EQ(hid.copied[0], textOf(m, KHIDToMIDI::kMappingId));
  set(m, KHIDToMIDI::kDeviceId, 0.0);
  EXPECT_EQ(textOf(m, KHIDToMIDI::kMappingId), "no info yet, device not chosen");
  EXPECT_EQ(m.chosenDevice(), nullptr);
  // Choosing "None" must also detach the module from the device it had, or the old device would go
  // on calling it.
  EXPECT_FALSE(device(1)->hasListener(&m));
}

TEST_F(HIDToMIDITest, IdleTickNamesTheParametersAfterTheChosenDevice) {
  KHIDToMIDI& m = make();
  set(m, KHIDToMIDI::kDeviceId, 1.0);
  EXPECT_EQ(m.getParameter(KHIDToMIDI::kFirstAxisId)->getName(), "Axis1");  // not before idle
  board.context.tickIdle();
  EXPECT_EQ(m.getParameter(KHIDToMIDI::kFirstAxisId)->getName(), "X-axis");
  EXPECT_EQ(m.getParameter(KHIDToMIDI::kFirstButtonId + 2)->getName(), "Middle");
  // The mouse has no fourth axis, so that parameter keeps its default name, which counts from 1.
  EXPECT_EQ(m.getParameter(KHIDToMIDI::kFirstAxisId + 3)->getName(), "Axis4");
  set(m, KHIDToMIDI::kDeviceId, 2.0);
  board.context.tickIdle();
  // Names left by the previous device must go back to the default where the new one has no such
  // element: the keyboard has no axes and no button 2, so "X-axis" and "Middle" disappear.
  EXPECT_EQ(m.getParameter(KHIDToMIDI::kFirstAxisId)->getName(), "Axis1");
  EXPECT_EQ(m.getParameter(KHIDToMIDI::kFirstButtonId)->getName(), "Esc");
  EXPECT_EQ(m.getParameter(KHIDToMIDI::kFirstButtonId + 2)->getName(), "Button3");
  EXPECT_EQ(m.getParameter(KHIDToMIDI::kFirstButtonId + 200)->getName(), "Pause");
}

TEST_F(HIDToMIDITest, ChangedDeviceListRebuildsTheChoicesAndReappliesTheChoice) {
  KHIDToMIDI& m = make();
  set(m, KHIDToMIDI::kDeviceId, 1.0);  // the mouse
  // Holding the old device keeps it alive after the list is replaced, so that its listeners can
  // still be asked for.
  const std::shared_ptr<KHIDDevice> oldMouse = device(0);
  // The mouse moves to the end of the list: the kind the choice was made for is found again.
  hid.manager.setDevices({fakeKeyboard("Other keys"), fakeJoystick(), fakeMouse("New mouse")},
                         true);
  // The mouse is now at index 2, and "None" comes first in the choices, which makes the parameter
  // 3.
  EXPECT_EQ(valueOf(m, KHIDToMIDI::kDeviceId), 3.0);
  EXPECT_EQ(m.chosenDevice(), device(2));
  EXPECT_FALSE(oldMouse->hasListener(&m));
  EXPECT_TRUE(device(2)->hasListener(&m));
  const std::vector<std::string> choices = m.getParameter(KHIDToMIDI::kDeviceId)->getChoices();
  EXPECT_EQ(choices, (std::vector<std::string>{"None", "Other keys", "Gamepad", "New mouse"}));

  // A joystick that goes away leaves no device, and no update of it reaches the module.
  set(m, KHIDToMIDI::kDeviceId, 2.0);
  const std::shared_ptr<KHIDDevice> pad = device(1);
  hid.manager.setDevices({fakeKeyboard()}, true);
  EXPECT_EQ(m.chosenDevice(), nullptr);
  EXPECT_FALSE(pad->hasListener(&m));
  // 0x30 is the joystick's trigger, which would become a note if the module were still attached.
  pad->dispatch(0x30, 0, 128);
  EXPECT_TRUE(block(m).empty());
}

TEST_F(HIDToMIDITest, RecordIsDroppedAndCountedOnlyWhenNoMemoryCanBeHad) {
  // With the usual 64 frames the block limit would drop records too, and the counts below would no
  // longer measure the queue alone.
  MIDIFileBoard large(48000, 2048);  // room for every record in one block
  KHIDToMIDI& m = make(large);
  set(m, KHIDToMIDI::kDeviceId, 2.0);
  const size_t reserve = m.recordQueue().freeCount();
  // Beyond the first reserve the producer grows the pool itself.
  for (size_t i = 0; i < reserve + 100; ++i) device(1)->dispatch(0x1, 0, 128);
  EXPECT_EQ(m.droppedRecords(), 0u);
  EXPECT_EQ(block(m, large).size(), reserve + 100);

  m.recordQueue().refuseGrowth(true);
  // Read after the block above has drained the queue and with growth refused, this is exactly how
  // many more records fit; the loop sends two more than that.
  const size_t free = m.recordQueue().freeCount();
  HIDCapturedLog log;
  for (size_t i = 0; i < free + 2; ++i) device(1)->dispatch(0x1, 0, 128);
  EXPECT_EQ(m.droppedRecords(), 2u);
  EXPECT_EQ(log.count("no memory for a HID record"), 2);
  EXPECT_EQ(block(m, large).size(), free);
  m.recordQueue().refuseGrowth(false);
}

TEST_F(HIDToMIDITest, IdleTickTopsUpTheFreeRecords) {
  MIDIFileBoard large(48000, 2048);
  KHIDToMIDI& m = make(large);
  set(m, KHIDToMIDI::kDeviceId, 2.0);
  const size_t reserve = m.recordQueue().freeCount();
  // Leaves 10 records free. The sum on the left avoids the wrap that reserve - 10 would give in
  // size_t if the reserve were smaller than 10.
  for (size_t i = 0; i + 10 < reserve; ++i) device(1)->dispatch(0x1, 0, 128);
  EXPECT_LT(m.recordQueue().freeCount(), HIDRecordQueue::kLowWater);
  large.context.tickIdle();
  EXPECT_GE(m.recordQueue().freeCount(), HIDRecordQueue::kLowWater);
  // Topping up must not disturb what is already queued: all the records sent before the idle tick
  // still come out.
  EXPECT_EQ(block(m, large).size(), reserve - 10);
}

// The message is shown as soon as the module is constructed; init() then logs and returns false.
// Ports and parameters are there all the same, with "None" as the sole device choice.
TEST(HIDToMIDIWithoutLayerTest, InitFailsWithTheMessageButPortsExist) {
  struct Case {
    const char* what;
    bool installed;
  };
  for (const Case c : {Case{"no layer installed", false}, Case{"a layer without devices", true}}) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> shown;
    installHIDToMIDIDesktop({[&shown](const std::string& text) { shown.push_back(text); }, {}});
    // Declared outside the inner block so that it outlives the module and the board, which are
    // gone before the layer is uninstalled.
    FakeHIDManager empty;
    if (c.installed) KHIDManager::install(&empty);
    {
      MIDIFileBoard board;
      auto m = std::make_unique<KHIDToMIDI>();
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0], KHIDToMIDI::kNoLayerText);
      HIDCapturedLog log;
      EXPECT_FALSE(m->init(&board.context, &board.dsp));
      EXPECT_EQ(log.count("KHIDToMIDI::init() HID failure, returning false!"), 1);
      EXPECT_EQ(m->portCount(kSideOutput, PortKind::MIDI), 1u);
      EXPECT_EQ(m->getParameter(KHIDToMIDI::kDeviceId)->getChoices(),
                std::vector<std::string>{"None"});
      if (c.installed) { EXPECT_EQ(empty.inits, 1); }
    }
    // The layer and the desktop hooks are global. They are reset on each pass because they refer
    // to `empty` and `shown`, which die with the loop body, and because later tests must not find
    // them.
    KHIDManager::install(nullptr);
    installHIDToMIDIDesktop({});
  }
}

TEST(HIDToMIDILayerTest, FirstModuleInitialisesAndStartsTheLayerOnce) {
  InstalledFakeHID hid({fakeMouse()}, false);
  MIDIFileBoard board;
  KHIDToMIDI& a = board.add<KHIDToMIDI>();
  KHIDToMIDI& b = board.add<KHIDToMIDI>();
  // The second module must find the layer already running and neither initialise nor start it
  // again.
  EXPECT_EQ(hid.manager.inits, 1);
  EXPECT_EQ(hid.manager.starts, 1);
  EXPECT_TRUE(hid.shown.empty());
  EXPECT_EQ(a.getParameter(KHIDToMIDI::kDeviceId)->getChoices(),
            (std::vector<std::string>{"None", "Mouse"}));
  (void)b;
}

}  // namespace
}  // namespace korvane::testing
