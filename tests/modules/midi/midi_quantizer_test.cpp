// The MIDI quantizer, both kinds: grid choices, the next grid point, note starts and ends moved
// as the options say, a transport jump that leaves no note on, and the basic kind's grid input.

#include "modules/midi/midi_quantizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/modules/midi/midi_time_test_support.h"

namespace korvane {
namespace {

using testing::SwitchRig;
using testing::timeRigNote;

TEST(MIDIQuantizerGridTest, ChoicesAndNextPoints) {
  const double grids[] = {4, 2, 4.0 / 3, 1, 2.0 / 3, 0.5, 1.0 / 3, 0.25, 1.0 / 6, 0.125, 1.0 / 12,
                          0.0625, 1.0 / 24, 1.0 / 48};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(MIDIQuantizer::gridOfChoice(i), grids[i]) << i;
  EXPECT_EQ(MIDIQuantizer::gridOfChoice(13), 0.020833333333333332);
  EXPECT_EQ(MIDIQuantizer::gridOfChoice(14), 0.0);
  EXPECT_EQ(MIDIQuantizer::gridOfChoice(-1), 0.0);
  EXPECT_DOUBLE_EQ(MIDIQuantizer::nextGridPoint(10.3, 1.0), 11.0);
  EXPECT_DOUBLE_EQ(MIDIQuantizer::nextGridPoint(10.0, 1.0), 11.0);
  EXPECT_DOUBLE_EQ(MIDIQuantizer::nextGridPoint(2.0, 1.0), 3.0);
}

// 120 bpm at 48 kHz with 512-sample blocks: kQ quarter notes per block, the transport moved by
// the test as a playing source does.
constexpr double kQuantizerRigQ = 512.0 / 48000.0 * 2.0;
class MIDIQuantizerRigTest : public ::testing::Test {
 protected:
  MIDIQuantizerRigTest() : rig(512, 48000), m(rig.add<MIDIQuantizer>(false)) {
    rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 0);
    transport.attach(m, 120.0, true);
  }
  void setOption(int32_t id, bool v) {
    m.getParameter(id)->setValue(v);
    m.parameterChanged(id, m.getParameter(id));
  }
  // Runs blocks from the current position until `until` quarter notes; every event with the
  // quarter note at which its block starts.
  std::vector<std::pair<double, MIDIEvent>> runUntil(double until) {
    std::vector<std::pair<double, MIDIEvent>> got;
    while (transport.record.ppqPos < until - 1e-9) {
      rig.run(m);
      for (const MIDIEvent& e : rig.midi[0]) got.push_back({transport.record.ppqPos, e});
      transport.record.ppqPos += kQuantizerRigQ;
    }
    return got;
  }
  SwitchRig rig;
  MIDIQuantizer& m;
  testing::FollowedTransport transport;
};

TEST_F(MIDIQuantizerRigTest, NoteStartMovesToTheGridAndTheEndKeepsTheLengthOrMovesToo) {
  struct Row {
    bool end;
    double offAt;
  };
  for (const Row row : {Row{false, 11.4}, Row{true, 12.0}}) {
    SCOPED_TRACE(row.end);
    setOption(4, row.end);
    transport.record.ppqPos = 10.3 - kQuantizerRigQ * 0.5;  // offset 256 arrives at 10.3
    const size_t on = rig.blockIndex();
    rig.events[0][on] = {timeRigNote(0x90, 60, 100, 256)};
    // The note-off 0.4 quarter notes later (block and offset of 10.7), a controller at 10.4.
    const double offBlocks = 0.4 / kQuantizerRigQ + 0.5;
    rig.events[0][on + size_t(offBlocks)] = {
        timeRigNote(0x80, 60, 0, int32_t((offBlocks - std::floor(offBlocks)) * 512.0))};
    rig.events[0][on + 4] = {timeRigNote(0xB0, 1, 7, 256)};
    const auto got = runUntil(12.5);
    ASSERT_EQ(got.size(), 3u);
    auto timeOf = [](const std::pair<double, MIDIEvent>& g) {
      return g.first + double(g.second.offset) / 511.0 * kQuantizerRigQ;
    };
    EXPECT_NEAR(timeOf(got[0]), 11.0, 0.001);  // note-on and controller share the point 11.0
    EXPECT_NEAR(timeOf(got[1]), 11.0, 0.001);
    EXPECT_EQ(got[1].second.status, 0xB0);
    EXPECT_NEAR(timeOf(got[2]), row.offAt, 0.001);
    EXPECT_EQ(got[2].second.status, 0x80);
    EXPECT_EQ(m.openNoteCount(), 0u);
    transport.record.ppqPos = 0;
  }
}

TEST_F(MIDIQuantizerRigTest, BothOptionsOffPassInTheSameBlockScaled) {
  setOption(3, false);
  setOption(4, false);
  rig.events[0][0] = {timeRigNote(0x90, 60, 100, 0), timeRigNote(0x90, 61, 100, 240),
                      timeRigNote(0x90, 62, 100, 479)};  // x 511 / 512, truncated
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 3u);
  EXPECT_EQ(rig.midi[0][0].offset, 0);
  EXPECT_EQ(rig.midi[0][1].offset, 239);
  EXPECT_EQ(rig.midi[0][2].offset, 478);
}

TEST_F(MIDIQuantizerRigTest, AJumpForwardSendsStaleNoteOffsAtZeroAndDropsTheRest) {
  setOption(4, true);
  transport.record.ppqPos = 10.3;
  rig.events[0][rig.blockIndex()] = {timeRigNote(0x90, 60, 100, 0)};
  rig.run(m);  // note-on waits for 11.0
  transport.record.ppqPos = 10.9;
  runUntil(11.05);  // note-on sent
  rig.events[0][rig.blockIndex()] = {timeRigNote(0x80, 60, 0, 0), timeRigNote(0x90, 64, 90, 10)};
  rig.run(m);  // note-off waits for 12.0, the second note-on too
  transport.record.ppqPos = 50.0;  // relocation
  rig.run(m);
  ASSERT_EQ(rig.midi[0].size(), 1u);
  EXPECT_EQ(rig.midi[0][0].status, 0x80);
  EXPECT_EQ(rig.midi[0][0].offset, 0);
  EXPECT_EQ(m.pending(), 0u);
}

TEST_F(MIDIQuantizerRigTest, SecondNoteOnKeepsTheFirstShift) {
  transport.record.ppqPos = 10.3;
  rig.events[0][rig.blockIndex()] = {timeRigNote(0x90, 60, 100, 0)};  // shift 0.7
  rig.run(m);
  transport.record.ppqPos = 10.6;
  rig.events[0][rig.blockIndex()] = {timeRigNote(0x90, 60, 100, 0), timeRigNote(0x80, 60, 0, 0)};
  rig.run(m);
  // The note-off at 10.6 + 0.7 = 11.3; both note-ons at 11.0.
  transport.record.ppqPos = 10.99;
  const auto got = runUntil(11.5);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].second.status, 0x80);
  EXPECT_NEAR(got[2].first + double(got[2].second.offset) / 511.0 * kQuantizerRigQ, 11.3, 0.001);
}

TEST(MIDIQuantizerBasicTest, GridFromTheAudioInputAndZeroOrNotANumberIsOneQuarter) {
  struct Row {
    double sample;
    double grid;
  };
  for (const Row row : {Row{0.0, 1.0}, Row{-2.0, 1.0}, Row{std::nan(""), 1.0}, Row{0.5, 0.5}}) {
    SwitchRig rig(512, 44100);
    auto& m = rig.add<MIDIQuantizer>(true);
    EXPECT_EQ(m.getTypeId(), "com.korvane.MIDIQuantizer.basic");
    EXPECT_EQ(m.getPorts(kSideInput)[0].name, "Duration in PPQ, ]0.0, ...]");
    rig.connect(rig.source(), 0, m, 0);
    rig.connect(rig.source(), testing::kTimeRigMidiOut, m, 1);
    rig.signal = [row](uint32_t, int64_t) { return row.sample; };
    rig.events[0][0] = {timeRigNote(0x90, 60, 100, 0)};
    rig.run(m);
    EXPECT_EQ(m.gridQuarters(), row.grid) << row.sample;
    // Without a source the module counts q quarter notes a block: the note-on at 0 goes out in
    // the block that holds the first grid point after 0.
    size_t blocks = 1;
    while (rig.midi[0].empty() && blocks < 200) {
      rig.run(m);
      ++blocks;
    }
    EXPECT_EQ(blocks, size_t(std::floor(row.grid / (512.0 / 44100.0 * 2.0))) + 1) << row.sample;
  }
}

}  // namespace
}  // namespace korvane
