// The particle arpeggiator sends the differences between the velocities its panel asked for and
// what it sent last: note-ons and note-offs on channel 1 at offset 0, in ascending note order.

#include "modules/midigen/midi_particle_arpeggiator.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {
namespace {

// One row of the table test. The calls in before are sent by a first block and those in change by
// a second, and only the second block's messages are compared with sent. Each row gets its own
// board, so no sounding note carries over to the next row.
struct ParticleCase {
  const char* what;
  std::function<void(MIDIParticleArpegiator&)> before;  // what was sounding already
  std::function<void(MIDIParticleArpegiator&)> change;  // the panel's calls before one block
  // Blocks are 16 frames long, so the first covers positions 0 to 15 and offset 0 of the second is
  // position 16.
  std::vector<Msg> sent;                                // that block (positions 16..)
};

TEST(ParticleArpeggiatorTest, SendsTheTableDifferences) {
  const std::vector<ParticleCase> cases = {
      {"a ball lands on 60",
       [](auto&) {},
       [](auto& m) { m.setNoteVelocity(60, 127); },
       {{16, 0x90, 60, 127}}},
      {"the ball comes to rest",
       [](auto& m) { m.setNoteVelocity(60, 127); },
       [](auto& m) { m.setNoteVelocity(60, 0); },
       {{16, 0x80, 60, 0}}},
      {"a new velocity without passing 0",
       [](auto& m) { m.setNoteVelocity(60, 127); },
       [](auto& m) { m.setNoteVelocity(60, 100); },
       {{16, 0x90, 60, 100}}},
      {"several changes in ascending note order",
       [](auto& m) { m.setNoteVelocity(3, 127); },
       [](auto& m) {
         // The calls go 127, 3, 0 while the expected messages go 0, 3, 127, so call order cannot
         // pass for note order.
         m.setNoteVelocity(127, 127);
         m.setNoteVelocity(3, 0);
         m.setNoteVelocity(0, 127);
       },
       {{16, 0x90, 0, 127}, {16, 0x80, 3, 0}, {16, 0x90, 127, 127}}},
      {"no change sends nothing",
       [](auto& m) { m.setNoteVelocity(9, 127); },
       [](auto& m) { m.setNoteVelocity(9, 127); },
       {}},
      {"made and undone between blocks sends nothing",
       [](auto&) {},
       [](auto& m) {
         m.setNoteVelocity(40, 127);
         m.setNoteVelocity(40, 0);
       },
       {}},
      {"the low byte of the velocity, kept to a data byte",
       [](auto&) {},
       [](auto& m) {
         // 0x100 | 64 is 320: its low byte gives 64, whereas limiting the whole value to 127 first
         // would give 127.
         m.setNoteVelocity(5, 0x100 | 64);
         m.setNoteVelocity(6, 0xFF);
       },
       {{16, 0x90, 5, 64}, {16, 0x90, 6, 127}}},
  };
  for (const ParticleCase& c : cases) {
    SCOPED_TRACE(c.what);
    MIDIBoard board(16);
    auto& m = board.make<MIDIParticleArpegiator>();
    c.before(m);
    board.run(1);
    // The board's record keeps growing from block to block, so this count marks where the messages
    // of the block under test begin.
    const size_t already = board.midi().size();
    c.change(m);
    board.run(1);
    const std::vector<Msg> all = messages(board.midi());
    EXPECT_EQ(std::vector<Msg>(all.begin() + long(already), all.end()), c.sent);
    board.run(1);  // nothing more without a change
    EXPECT_EQ(messages(board.midi()).size(), all.size());
  }
}

TEST(ParticleArpeggiatorTest, ParametersAndANewStartClearTheTables) {
  MIDIBoard board(16);
  auto& m = board.make<MIDIParticleArpegiator>();
  EXPECT_EQ(m.getTypeId(), "com.korvane.MidiParticleArpegiator");
  EXPECT_EQ(m.getTypeName(), "MIDI Particle Arpeggiator");
  EXPECT_TRUE(m.getPorts(kSideInput).empty());
  const char* names[] = {
      "Num Particles",      "Flow",      "Gravity", "Show Balls", "Spectrum Colors/Blue",
      "Fountain/Waterfall", "Point Size"};
  const double defaults[] = {64, 50, -5, 1, 1, 0, 5};
  for (int32_t id = 0; id < 7; ++id) {
    EXPECT_EQ(m.getParameter(id)->getName(), names[id]);
    // No default equals -99, so a getValue that left v untouched would fail the comparison.
    double v = -99;
    m.getParameter(id)->getValue(v);
    EXPECT_EQ(v, defaults[id]) << id;
  }
  m.setNoteVelocity(10, 127);
  board.run(1);
  // No block runs between this call and the next request, so the cleared velocity is never seen as
  // a change to 0.
  m.initialize();
  EXPECT_EQ(m.requestedVelocity(10), 0);
  m.setNoteVelocity(10, 127);  // sent again: the sent table was cleared too
  board.run(1);
  // One note-on from each block makes 2; had the sent table still held 127, the repeated request
  // would show no difference and the count would stay at 1.
  EXPECT_EQ(messages(board.midi()).size(), 2u);
}

}  // namespace
}  // namespace korvane::testing
