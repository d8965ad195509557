// The MIDI buffers: loop bounds, capture and playback positions at several speeds, wraps with
// the held notes released on their own channels, the synced buffer silent while its transport
// stops, take names, saves read back by python3-mido and midicsv, saves that cannot reach the
// disk, and "filename_set" over OSC refused outside the user's folders.

#include "modules/midi/midi_buffers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "modules/midi/midi_take_writer.h"
#include "runtime/user_paths.h"
#include "tests/modules/midi/midi_capture_test_support.h"
#include "tests/modules/midi/midi_time_test_support.h"

namespace korvane {
namespace {

using testing::CaptureFolder;
using testing::SwitchRig;
using testing::timeRigNote;

void setBufferParameter(Zimble& m, int32_t id, double v) {
  Parameter* p = m.getParameter(id);
  ASSERT_NE(p, nullptr) << id;
  p->setValue(v);
  m.parameterChanged(id, p);
}

void setBufferText(Zimble& m, int32_t id, const std::string& text) {
  Parameter* p = m.getParameter(id);
  p->setValue(text);
  m.parameterChanged(id, p);
}

std::string bufferText(Zimble& m, int32_t id) {
  std::string v;
  m.getParameter(id)->getValue(v);
  return v;
}

template <class Buffer>
bool saveIsOn(Buffer& m) {
  bool on = true;
  m.getParameter(m.ids().save)->getValue(on);
  return on;
}

template <class Buffer>
Buffer& addBuffer(SwitchRig& rig) {
  auto& m = rig.template add<Buffer>();
  rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
  return m;
}

void expectBlockOrder(const std::vector<MIDIEvent>& out, uint32_t block) {
  int32_t last = 0;
  for (const MIDIEvent& e : out) {
    EXPECT_GE(e.offset, last);
    EXPECT_LT(uint32_t(e.offset), block);
    last = e.offset;
  }
}

TEST(MIDIBufferTest, LoopBoundsFollowLengthLoopPointsAndRate) {
  struct Case {
    double ms, in, out;
    int32_t rate;
    uint64_t start, end;
  } cases[] = {
      {2000, 30, 10, 48000, 9600, 28800},  // Loop In above Loop Out swaps the roles
      {2000, 0, 100, 48000, 0, 96000},
      {2000, 50, 50, 48000, 48000, 48000},  // an empty loop at one point
      {1000, 0, 100, 44100, 0, 44100},
  };
  for (const Case& c : cases) {
    SwitchRig rig(256, c.rate);
    auto& m = addBuffer<MIDIBuffer>(rig);
    setBufferParameter(m, m.ids().length, c.ms);
    setBufferParameter(m, m.ids().loopIn, c.in);
    setBufferParameter(m, m.ids().loopOut, c.out);
    EXPECT_EQ(m.loopStart(), c.start) << c.in << " " << c.out;
    EXPECT_EQ(m.loopEnd(), c.end) << c.in << " " << c.out;
  }
}

// At "Speed" 1 a captured event leaves twice at its offset; played back at "Speed" 2 an event
// captured at offset 100 lies 200 buffer samples on and leaves at offset 100 again.
TEST(MIDIBufferTest, CapturedEventsPassAndPlayBackAtTheirOffsetsAtEverySpeed) {
  for (double speed : {1.0, 2.0, 0.5}) {
    SCOPED_TRACE(speed);
    SwitchRig rig(256, 48000);
    auto& m = addBuffer<MIDIBuffer>(rig);
    setBufferParameter(m, m.ids().speed, speed);
    setBufferParameter(m, m.ids().mode, 1);  // Capture
    rig.events[0][0] = {timeRigNote(0x90, 60, 100, 100), timeRigNote(0xB0, 7, 90, 200)};
    rig.run(m);
    const std::vector<MIDIEvent>& out = rig.midi[0];
    expectBlockOrder(out, 256);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(m.storedEvents(), 2u);
    EXPECT_EQ(out[0].offset, 100);
    EXPECT_EQ(out[0].status, 0x90);
    // The copy from the buffer may come one sample early through the truncations.
    EXPECT_NEAR(out[1].offset, 100, 1);
    EXPECT_EQ(out[1].status, 0x90);
    EXPECT_EQ(m.position(), uint64_t(256 * speed));
    // Playback from the loop start: the same offsets, the input not passed.
    setBufferParameter(m, m.ids().mode, 2);
    rig.events[0][1] = {timeRigNote(0x90, 72, 100, 5)};
    rig.run(m);
    ASSERT_EQ(rig.midi[0].size(), 2u);
    EXPECT_NEAR(rig.midi[0][0].offset, 100, 1);
    EXPECT_EQ(rig.midi[0][0].data1, 60);
    EXPECT_NEAR(rig.midi[0][1].offset, 200, 1);
  }
}

// A note played from the buffer on channel 5 and held at the loop end is released at the wrap
// offset on channel 5 (not on channel 1): each held note is keyed by channel, note and tag.
TEST(MIDIBufferTest, ANoteHeldAtTheLoopEndIsReleasedOnItsOwnChannelAtTheWrapOffset) {
  SwitchRig rig(256, 48000);
  auto& m = addBuffer<MIDIBuffer>(rig);
  setBufferParameter(m, m.ids().length, 20);   // 960 samples
  setBufferParameter(m, m.ids().loopOut, 50);  // loop 0 .. 480
  setBufferParameter(m, m.ids().mode, 1);
  MIDIEvent a = timeRigNote(0x94, 60, 100, 10);
  MIDIEvent b = timeRigNote(0x90, 60, 100, 10);
  b.tag = 2.0f;
  rig.events[0][0] = {a, b};
  rig.run(m);
  EXPECT_EQ(m.heldNotes(), 2u);
  rig.run(m);  // 256 .. 512 reaches the loop end at 480: offset 224
  std::vector<MIDIEvent> releases;
  for (const MIDIEvent& e : rig.midi[0])
    if ((e.status & 0xF0) == 0x90 && e.data2 == 0) releases.push_back(e);
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(releases[0].status, 0x90);
  EXPECT_FLOAT_EQ(releases[0].tag, 2.0f);
  EXPECT_EQ(releases[1].status, 0x94);
  for (const MIDIEvent& e : releases) EXPECT_EQ(e.offset, 224);
  EXPECT_EQ(m.position(), 512u - 480u);
  expectBlockOrder(rig.midi[0], 256);
  // Clear Buffer: the held notes go at offset 0 of the next block, then nothing plays.
  rig.run(m);  // plays the notes again from the loop start
  ASSERT_EQ(m.heldNotes(), 2u);
  setBufferParameter(m, m.ids().clear, 1);
  rig.run(m);
  ASSERT_GE(rig.midi[0].size(), 2u);
  EXPECT_EQ(rig.midi[0][0].data2, 0);
  EXPECT_EQ(rig.midi[0][0].offset, 0);
  EXPECT_EQ(m.storedEvents(), 0u);
  bool clearOn = true;
  m.getParameter(m.ids().clear)->getValue(clearOn);
  EXPECT_FALSE(clearOn);
}

// An event captured exactly at the loop end is stored at the loop start; a bound moved below
// the position restarts at the loop start and releases at offset 0.
TEST(MIDIBufferTest, AnEventAtTheLoopEndGoesToTheLoopStart) {
  SwitchRig rig(256, 48000);
  auto& m = addBuffer<MIDIBuffer>(rig);
  setBufferParameter(m, m.ids().length, 20);   // 960
  setBufferParameter(m, m.ids().loopIn, 10);   // 96
  setBufferParameter(m, m.ids().loopOut, 30);  // 288
  m.start();
  setBufferParameter(m, m.ids().mode, 1);
  rig.run(m);  // 96 .. 352 wraps at 288 to 160
  EXPECT_EQ(m.position(), 160u);
  rig.events[0][1] = {timeRigNote(0x90, 64, 90, 128)};  // 160 + 128 = 288 = the loop end
  rig.run(m);
  EXPECT_EQ(m.storedEvents(), 1u);
  setBufferParameter(m, m.ids().mode, 2);
  rig.run(m);  // from 96: the stored note at 96 plays at offset 0
  ASSERT_FALSE(rig.midi[0].empty());
  EXPECT_EQ(rig.midi[0][0].data1, 64);
  EXPECT_EQ(rig.midi[0][0].offset, 0);
}

TEST(MIDIBufferTest, ASpeedBelowOneSampleABlockStandsStill) {
  SwitchRig rig(512, 48000);
  auto& m = addBuffer<MIDIBuffer>(rig);
  setBufferParameter(m, m.ids().speed, 0.001);
  setBufferParameter(m, m.ids().mode, 2);
  rig.run(m, 4);
  EXPECT_EQ(m.position(), 0u);
  EXPECT_TRUE(rig.midi[0].empty());
}

// Following a stopped transport the synced buffer sends nothing, not even in Bypass; the stop
// releases what it played; a new start plays from the loop start again.
TEST(MIDISyncedBufferTest, AStoppedTransportSilencesItAndAStartPlaysFromTheLoopStart) {
  SwitchRig rig(512, 48000);
  const double q = 512.0 / 48000.0 * 2.0;  // quarter notes a block at 120 bpm
  auto& m = addBuffer<MIDISyncedBuffer>(rig);
  testing::FollowedTransport transport;
  transport.attach(m, 120.0, true);
  setBufferParameter(m, m.ids().length, 1);  // one quarter note
  setBufferParameter(m, m.ids().mode, 1);
  rig.events[0][0] = {timeRigNote(0x92, 50, 100, 0)};
  rig.run(m);
  EXPECT_EQ(m.storedEvents(), 1u);
  EXPECT_NEAR(m.position(), q, 1e-12);
  EXPECT_EQ(m.heldNotes(), 1u);
  transport.record.playing = 0;
  setBufferParameter(m, m.ids().mode, 0);  // Bypass
  rig.events[0][1] = {timeRigNote(0x90, 40, 100, 3)};
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 1u);  // only the release, on channel 3
  EXPECT_EQ(rig.midi[0][0].status, 0x92);
  EXPECT_EQ(rig.midi[0][0].data2, 0);
  rig.run(m);
  EXPECT_TRUE(rig.midi[0].empty());
  transport.record.playing = 1;
  setBufferParameter(m, m.ids().mode, 2);
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 1u);
  EXPECT_EQ(rig.midi[0][0].data1, 50);
  EXPECT_NEAR(m.position(), q, 1e-12);
}

// At 48000 Hz and N = 512 a block is 512 / 24000 quarter note at 120 bpm. A loop of a third of
// a quarter note ends 319.92 samples into block 15: the held note is released there and the
// note stored 128 samples after the loop start plays again 128 samples later.
TEST(MIDISyncedBufferTest, WithoutASourceItRunsAt120BeatsAndWrapsInQuarterNotes) {
  SwitchRig rig(512, 48000);
  const double qps = 1.0 / 24000.0;
  auto& m = addBuffer<MIDISyncedBuffer>(rig);
  setBufferParameter(m, m.ids().length, 1);
  setBufferParameter(m, m.ids().loopOut, 33.333);
  setBufferParameter(m, m.ids().mode, 1);
  rig.events[0][0] = {timeRigNote(0x90, 60, 100, 128)};
  rig.run(m);
  EXPECT_NEAR(m.position(), 512 * qps, 1e-12);
  rig.run(m, 14);
  EXPECT_TRUE(rig.midi[0].empty());
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 2u);
  EXPECT_EQ(rig.midi[0][0].data2, 0);  // the release at the wrap
  EXPECT_EQ(rig.midi[0][0].offset, 319);
  EXPECT_EQ(rig.midi[0][1].data2, 100);
  EXPECT_NEAR(rig.midi[0][1].offset, 319 + 128, 1);
  EXPECT_NEAR(m.position(), 16 * 512 * qps - 0.33333, 1e-9);
}

// A flood beyond the first reserve of nodes while the pool cannot grow: events are dropped,
// counted and reported, but every captured note-on keeps room for its note-off.
TEST(MIDIBufferTest, ARefusedPoolDropsAndReportsButKeepsTheNoteOffsOfCapturedNotes) {
  SwitchRig rig(256, 48000);
  auto& m = addBuffer<MIDIBuffer>(rig);
  setBufferParameter(m, m.ids().length, 300000);
  setBufferParameter(m, m.ids().mode, 1);
  m.pool().failAllocations(true);
  for (int k = 0; k < 700; ++k) {
    rig.events[0][size_t(k / 100)].push_back(
        timeRigNote(uint8_t(0x90 | (k % 16)), uint8_t(k % 128), 100, k % 100));
    rig.events[0][size_t(7 + k / 100)].push_back(
        timeRigNote(uint8_t(0x80 | (k % 16)), uint8_t(k % 128), 0, k % 100));
  }
  rig.run(m, 14);
  EXPECT_GT(m.pool().dropped(), 0u);
  EXPECT_EQ(m.storedEvents() + m.pool().dropped(), 1400u);
  ::testing::internal::CaptureStdout();
  for (int tick = 0; tick < 10; ++tick) m.onNonGuiIdle();
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(testing::captureHas(log, "MIDI Buffer: no memory for pending events")) << log;
  // Played back, no note stays on.
  setBufferParameter(m, m.ids().mode, 2);
  int on[16][128] = {};
  for (int b = 0; b < 14; ++b) {
    rig.run(m);
    for (const MIDIEvent& e : rig.midi[0]) {
      if (isPendingNoteOn(e)) ++on[e.status & 0x0F][e.data1];
      if (isPendingNoteOff(e)) --on[e.status & 0x0F][e.data1];
    }
  }
  for (auto& channel : on) {
    for (int held : channel) EXPECT_LE(held, 0);
  }
}

// ---- take names ----

TEST(MIDITakeNamesTest, TheSplitLooksAtTheFileNameOnly) {
  struct Case {
    const char* path;
    const char* base;
    const char* extension;
    const char* take3;
  } cases[] = {
      {"/rec/live.mid", "/rec/live", "mid", "/rec/live_0003.mid"},
      {"/rec/my.takes/live", "/rec/my.takes/live", "mid", "/rec/my.takes/live_0003.mid"},
      {"/rec/my.takes/live.smf", "/rec/my.takes/live", "smf", "/rec/my.takes/live_0003.smf"},
      {"C:\\a.b\\riff", "C:\\a.b\\riff", "mid", "C:\\a.b\\riff_0003.mid"},
      {"riff.x.mid", "riff.x", "mid", "riff.x_0003.mid"},
      {"/rec/.hidden", "/rec/", "hidden", "/rec/_0003.hidden"},
  };
  for (const Case& c : cases) {
    const TakePath split = splitTakePath(c.path);
    EXPECT_EQ(split.base, c.base) << c.path;
    EXPECT_EQ(split.extension, c.extension) << c.path;
    EXPECT_EQ(midiTakeFileName(c.path, {true, false}, 3), c.take3);
    EXPECT_EQ(midiTakeFileName(c.path, {false, false}, 3), c.path);
  }
}

TEST(MIDITakeNamesTest, NeverOverwritingAddsTheDateBeforeTheExtension) {
  CaptureFolder folder;
  const std::string riff = folder.file("riff");
  EXPECT_EQ(midiTakeFileName(riff, {false, true}, 0), riff);  // absent: written unchanged
  std::ofstream(riff) << "x";
  const std::string dated = midiTakeFileName(riff, {false, true}, 0);
  ASSERT_EQ(dated.size(), riff.size() + 1 + 19 + 4) << dated;
  EXPECT_EQ(dated.substr(0, riff.size() + 1), riff + "_");
  EXPECT_EQ(dated.substr(dated.size() - 4), ".mid");
  std::ofstream(folder.file("riff_0002.mid")) << "x";
  const std::string numbered = midiTakeFileName(riff, {true, true}, 2);
  EXPECT_EQ(numbered.substr(0, riff.size() + 6), riff + "_0002_") << numbered;
}

// ---- saving ----

// A MIDIBuffer event at sample 44100 (block 86 of 512, offset 68) of a 44100 Hz board is written
// at 2 quarter notes (tick 1920); numbered saves write riff_0000 and riff_0001 and show the next
// take.
TEST(MIDIBufferSaveTest, NumberedSavesWriteFilesThatMidoAndMidicsvRead) {
  CaptureFolder folder;
  ASSERT_EQ(mkdir(folder.file("my.takes").c_str(), 0755), 0);
  SwitchRig rig(512, 44100);
  auto& m = addBuffer<MIDIBuffer>(rig);
  setBufferParameter(m, m.ids().mode, 1);
  rig.events[0][86] = {timeRigNote(0x91, 62, 99, 68)};
  rig.events[0][95] = {timeRigNote(0x81, 62, 0, 0)};
  rig.run(m, 120);
  EXPECT_EQ(m.storedEvents(), 2u);
  const std::string path = folder.file("my.takes/riff.mid");
  setBufferText(m, m.ids().file, path);
  EXPECT_TRUE(m.getParameter(m.ids().save)->isEnabled());
  setBufferParameter(m, m.ids().newFile, 1);
  for (const char* expected : {"riff_0000.mid", "riff_0001.mid"}) {
    setBufferParameter(m, m.ids().save, 1);
    m.onNonGuiIdle();
    EXPECT_TRUE(m.lastSaveWritten());
    EXPECT_EQ(m.lastSavedFile(), folder.file(std::string("my.takes/") + expected));
    EXPECT_TRUE(testing::captureFileExists(m.lastSavedFile()));
    EXPECT_FALSE(saveIsOn(m));
  }
  EXPECT_EQ(bufferText(m, m.ids().take), "0002");
  REQUIRE_MIDO_AND_MIDICSV();
  const std::string file = folder.file("my.takes/riff_0000.mid");
  const std::string mido = testing::midoReading(file);
  EXPECT_TRUE(testing::captureHas(mido, "type 1 tpb 960 tracks 1")) << mido;
  EXPECT_TRUE(testing::captureHas(mido, "0 MetaMessage('set_tempo', tempo=500000")) << mido;
  EXPECT_TRUE(testing::captureHas(mido, "numerator=4, denominator=4")) << mido;
  EXPECT_TRUE(testing::captureHas(mido, "1920 note_on channel=1 note=62 velocity=99")) << mido;
  EXPECT_TRUE(testing::captureHas(mido, "2118 note_off channel=1 note=62")) << mido;
  const std::string csv = testing::midicsvReading(file);
  EXPECT_TRUE(testing::captureHas(csv, "0, 0, Header, 1, 1, 960")) << csv;
  EXPECT_TRUE(testing::captureHas(csv, "1, 0, Tempo, 500000")) << csv;
  EXPECT_TRUE(testing::captureHas(csv, "1, 1920, Note_on_c, 1, 62, 99")) << csv;
}

// The synced buffer writes its quarter-note keys as they are, as type 0 when asked.
TEST(MIDIBufferSaveTest, TheSyncedBufferWritesItsQuarterNotesAsType0) {
  CaptureFolder folder;
  SwitchRig rig(512, 48000);
  auto& m = addBuffer<MIDISyncedBuffer>(rig);
  setBufferParameter(m, m.ids().mode, 1);
  // 46 blocks of 512 / 24000 quarter note and 448 samples: one quarter note, tick 960.
  rig.events[0][46] = {timeRigNote(0x90, 60, 100, 448)};
  rig.run(m, 60);
  setBufferParameter(m, m.ids().type1, 0);
  setBufferText(m, m.ids().file, folder.file("synced.mid"));
  setBufferParameter(m, m.ids().save, 1);
  m.onNonGuiIdle();
  ASSERT_TRUE(m.lastSaveWritten());
  EXPECT_EQ(bufferText(m, m.ids().take), "disabled");
  REQUIRE_MIDO_AND_MIDICSV();
  const std::string mido = testing::midoReading(folder.file("synced.mid"));
  EXPECT_TRUE(testing::captureHas(mido, "type 0 tpb 960")) << mido;
  EXPECT_TRUE(testing::captureHas(mido, "960 note_on channel=0 note=60 velocity=100")) << mido;
  // The note still on at the end is closed by the writer at the last event's time.
  EXPECT_TRUE(testing::captureHas(mido, "960 note_on channel=0 note=60 velocity=0")) << mido;
}

// A save that cannot create its file (a read-only folder; for root, who writes anywhere, a
// folder of /proc) or cannot write every byte (/dev/full) is reported: an error line, nothing
// for the media pool, the take number kept for the next save.
TEST(MIDIBufferSaveTest, ASaveThatCannotReachTheDiskIsReportedAndKeepsItsTake) {
  CaptureFolder folder;
  const std::string locked = folder.file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  const std::string readOnly = geteuid() == 0 ? "/proc/self/take.mid" : locked + "/take.mid";
  for (const std::string& path : {readOnly, std::string("/dev/full")}) {
    SCOPED_TRACE(path);
    SwitchRig rig(256, 48000);
    auto& m = addBuffer<MIDIBuffer>(rig);
    setBufferParameter(m, m.ids().mode, 1);
    rig.events[0][0] = {timeRigNote(0x90, 60, 100, 0)};
    rig.run(m, 2);
    setBufferText(m, m.ids().file, path);
    const bool numbered = path != "/dev/full";
    setBufferParameter(m, m.ids().newFile, numbered ? 1 : 0);
    ::testing::internal::CaptureStdout();
    setBufferParameter(m, m.ids().save, 1);
    m.onNonGuiIdle();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(m.lastSaveWritten());
    EXPECT_TRUE(testing::captureHas(log, "MIDI Buffer: could not write the MIDI file")) << log;
    EXPECT_EQ(m.takeNumber(), 0);
    EXPECT_FALSE(saveIsOn(m));
  }
}

// ---- OSC ----

class MIDIBufferOSCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string f = folder.path();
    setUserFolderProvider([f] { return std::vector<std::string>{f}; });
  }
  void TearDown() override { setUserFolderProvider({}); }
  CaptureFolder folder;
};

TEST_F(MIDIBufferOSCTest, FilenameSetTakesOnlyTextPathsInsideTheUserFolders) {
  SwitchRig rig(256, 48000);
  auto& m = addBuffer<MIDIBuffer>(rig);
  std::vector<std::string> commands;
  m.listOSCCommands(commands);
  EXPECT_NE(std::find(commands.begin(), commands.end(), "filename_set"), commands.end());
  std::string help;
  EXPECT_TRUE(m.getOSCCommandHelp("filename_set", help));
  EXPECT_EQ(help, "Set the filename for recording:\n[string]");

  auto text = [](const std::string& s) {
    OSCCommandArgument a;
    a.kind = OSCCommandArgument::kString;
    a.stringValue = s;
    return a;
  };
  OSCCommandArgument number;
  number.kind = OSCCommandArgument::kInt;
  number.intValue = 3;
  struct Case {
    std::vector<OSCCommandArgument> arguments;
    const char* logged;
  } refused[] = {
      {{text("/etc/zimble.mid")}, "filename_set"},
      {{text(folder.path() + "/../escape.mid")}, "filename_set"},
      {{text("relative.mid")}, "filename_set"},
      {{number}, "needs a file path"},
      {{}, "needs a file path"},
  };
  for (const Case& c : refused) {
    ::testing::internal::CaptureStdout();
    m.executeOSCCommand("/Board/MIDI Buffer/filename_set", c.arguments);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(bufferText(m, m.ids().file), "");
    EXPECT_TRUE(testing::captureHas(log, "E:")) << log;
    EXPECT_TRUE(testing::captureHas(log, c.logged)) << log;
    EXPECT_FALSE(m.getParameter(m.ids().save)->isEnabled());
  }
  const std::string inside = folder.file("osc.mid");
  m.executeOSCCommand("/Board/MIDI Buffer/filename_set", {text(inside)});
  EXPECT_EQ(bufferText(m, m.ids().file), inside);
  EXPECT_TRUE(m.getParameter(m.ids().save)->isEnabled());
}

}  // namespace
}  // namespace korvane
