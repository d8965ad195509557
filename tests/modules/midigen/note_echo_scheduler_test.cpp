// The echo scheduler driven directly, as the echo module drives it (advance to each event,
// then hand the event in): tempo limits, the order of events that share a sample offset, steps
// due in a sub-block of length 0, and a mono-mode note-off for a note no longer current.

#include "modules/midigen/note_echo_scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvane {
namespace {

// One block long enough for every test: offsets are positions from the start.
constexpr uint32_t kLongBlock = 1u << 20;

struct Popped {
  int32_t status, note, offset, channel;
  float velocity;
  bool operator==(const Popped& o) const {
    return status == o.status && note == o.note && offset == o.offset && channel == o.channel;
  }
};

std::vector<Popped> popAll(NoteEchoScheduler& s) {
  std::vector<Popped> out;
  Popped p{};
  float detune = 0.0f;
  while (s.popEvent(p.status, p.note, p.velocity, detune, p.offset, p.channel)) out.push_back(p);
  return out;
}

NoteEchoScheduler& quarterEchoes(NoteEchoScheduler& s, bool mono) {
  s.setPeriod(1.0);
  s.setMonoMode(mono);
  s.advance(0.0, 0.0, kLongBlock);  // the mode switch settles
  popAll(s);
  return s;
}

TEST(NoteEchoSchedulerTest, TempoIsLimitedTo10To500) {
  struct Row {
    double set, stored;
  };
  NoteEchoScheduler s;  // rows in order: a value that is no number keeps the one before
  for (const Row row :
       {Row{5.0, 10.0}, Row{1000.0, 500.0}, Row{100.0, 100.0}, Row{std::nan(""), 100.0}}) {
    s.setTempo(row.set);
    EXPECT_EQ(s.tempo(), row.stored) << row.set;
  }
}

// Echo note-ons of two voices at one offset: the louder first; a dry note-on at that offset
// goes before both.
TEST(NoteEchoSchedulerTest, EqualOffsetsPutDryFirstThenTheLouderEcho) {
  NoteEchoScheduler s;
  quarterEchoes(s, false);
  s.noteOn(60, 0.5f, 0.0f, 0, 0);
  s.noteOn(64, 1.0f, 0.0f, 0, 0);
  s.advance(11025.0, 0.0, kLongBlock);
  EXPECT_TRUE(s.noteOff(60, 0.0f, 11025, 0));
  EXPECT_TRUE(s.noteOff(64, 0.0f, 11025, 0));
  s.advance(22050.0 - 11025.0, 11025.0, kLongBlock);
  popAll(s);
  s.noteOn(67, 0.25f, 0.0f, 22050, 2);
  s.advance(100.0, 22050.0, kLongBlock);
  const std::vector<Popped> got = popAll(s);
  const std::vector<Popped> expected = {
      {0x90, 67, 22050, 2, 0}, {0x90, 64, 22050, 0, 0}, {0x90, 60, 22050, 0, 0}};
  EXPECT_EQ(got, expected);
}

// A note held longer than the period echoes at its release: a step whose countdown is exactly
// 0 goes out even from a sub-block of length 0.
TEST(NoteEchoSchedulerTest, ZeroLengthSubBlockEmitsStepsDueNow) {
  NoteEchoScheduler s;
  quarterEchoes(s, false);
  s.noteOn(60, 1.0f, 0.0f, 0, 0);
  s.advance(30000.0, 0.0, kLongBlock);
  popAll(s);  // the dry note-on
  EXPECT_TRUE(s.noteOff(60, 0.0f, 30000, 0));
  s.advance(0.0, 30000.0, kLongBlock);
  const std::vector<Popped> expected = {{0x80, 60, 30000, 0, 0}, {0x90, 60, 30000, 0, 0}};
  EXPECT_EQ(popAll(s), expected);
}

// Mono: A held, B played; B's note-on ends A at B's offset, and A's later note-off finds B
// current: A's voice goes silently and the note-off is not consumed.
TEST(NoteEchoSchedulerTest, MonoNoteOffOfANoteNoLongerCurrentEndsItsVoiceSilently) {
  NoteEchoScheduler s;
  quarterEchoes(s, true);
  s.noteOn(60, 1.0f, 0.0f, 10, 0);
  s.advance(90.0, 10.0, kLongBlock);
  s.noteOn(64, 1.0f, 0.0f, 100, 0);
  s.advance(100.0, 100.0, kLongBlock);
  EXPECT_EQ(s.voiceCount(), 2u);
  EXPECT_FALSE(s.noteOff(60, 0.0f, 200, 0));
  EXPECT_EQ(s.voiceCount(), 1u);
  s.advance(10.0, 200.0, kLongBlock);
  const std::vector<Popped> expected = {
      {0x90, 60, 10, 0, 0}, {0x80, 60, 100, 0, 0}, {0x90, 64, 100, 0, 0}};
  EXPECT_EQ(popAll(s), expected);
  EXPECT_EQ(s.currentMonoNote().note, 64);
}

}  // namespace
}  // namespace korvane
