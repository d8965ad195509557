/*
 * Checks the bookkeeping of held notes: note-ons and note-offs go in through trackEvent,
 * trackEvents or trackMessage, and heldNotes shows what is still open. The closing calls append a
 * note-off for what they find held and empty the sets they cover, while the clearing calls forget
 * notes without writing anything. The constructor flag chooses between one set per channel and a
 * single set shared by all channels, which changes both the matching and the channel written on
 * closing.
 */
#include "model/note_monitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using korvane::MIDIEvent;
using korvane::MIDINoteMonitor;

namespace {

// Offset 5 and time stamp 77 are not zero on purpose: the closing test can then tell that its
// note-offs carry the offset passed in and a zero time stamp, not values copied from the note-on.
MIDIEvent message(uint8_t status, uint8_t note, uint8_t velocity, float tag = 0.0f) {
  MIDIEvent e{};
  e.status = status;
  e.data1 = note;
  e.data2 = velocity;
  e.offset = 5;
  e.timeStamp = 77;
  e.tag = tag;
  return e;
}

// Sums over getSetCount, so it works for one set per channel and for the shared set.
size_t heldCount(const MIDINoteMonitor& m) {
  size_t n = 0;
  for (int c = 0; c < m.getSetCount(); ++c) n += m.heldNotes(uint8_t(c)).size();
  return n;
}

}  // namespace

TEST(MIDINoteMonitor, NoteOffsCloseWhatNoteOnsOpened) {
  struct Case {
    const char* name;
    std::vector<MIDIEvent> events;
    size_t held;
  };
  // A held note is identified by set, note and tag, and a repeated note-on adds no second entry.
  // Masking keeps the low seven bits: 0xBC becomes 60, and velocity 0x80 becomes 0, which makes
  // that note-on an off. A NaN differs from itself, so a plain comparison of tags would store the
  // last case twice.
  const std::vector<Case> cases = {
      {"same note twice, one off",
       {message(0x90, 60, 100), message(0x90, 60, 90), message(0x80, 60, 0)},
       0},
      {"velocity 0 closes", {message(0x91, 60, 100), message(0x91, 60, 0)}, 0},
      {"off with another tag keeps the note",
       {message(0x90, 60, 100, 1.0f), message(0x80, 60, 0)},
       1},
      {"off on another channel keeps the note", {message(0x90, 60, 100), message(0x81, 60, 0)}, 1},
      {"other messages are ignored",
       {message(0xB0, 60, 100), message(0xA0, 60, 100), message(0xE0, 60, 100)},
       0},
      {"data bytes are masked",
       {message(0x90, 0xBC, 0xC0), message(0x90, 61, 0x80), message(0x80, 60, 0)},
       0},
      {"not-a-number tags stay one entry",
       {message(0x90, 60, 100, std::nanf("")), message(0x90, 60, 100, std::nanf(""))},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MIDINoteMonitor monitor(true);
    monitor.trackEvents(c.events);
    EXPECT_EQ(heldCount(monitor), c.held);
  }
}

TEST(MIDINoteMonitor, CloseAllNotesWritesNoteOffsInNoteThenTagOrder) {
  MIDINoteMonitor monitor(true);
  monitor.trackEvent(message(0x92, 60, 100, 2.5f));
  monitor.trackEvent(message(0x92, 60, 100, 1.5f));
  monitor.trackEvent(message(0x90, 72, 100));
  monitor.trackEvent(message(0x92, 48, 100));
  std::vector<MIDIEvent> out{message(0xC0, 1, 0)};
  // The result is the number of sets, not of notes closed; the second call below writes nothing
  // and still returns 16.
  EXPECT_EQ(monitor.closeAllNotes(out, 10), 16);
  ASSERT_EQ(out.size(), 5u) << "appended after what was there";
  const struct {
    uint8_t status, note;
    float tag;
  } want[] = {{0x90, 72, 0.0f}, {0x92, 48, 0.0f}, {0x92, 60, 1.5f}, {0x92, 60, 2.5f}};
  for (size_t i = 0; i < 4; ++i) {
    const MIDIEvent& e = out[i + 1];
    EXPECT_EQ(e.status, want[i].status);
    EXPECT_EQ(e.data1, want[i].note);
    EXPECT_EQ(e.data2, 0);
    EXPECT_EQ(e.data3, 0);
    EXPECT_EQ(e.offset, 10);
    const uint64_t timeStamp = e.timeStamp;
    EXPECT_EQ(timeStamp, 0u);
    EXPECT_EQ(e.tag, want[i].tag);
  }
  EXPECT_EQ(heldCount(monitor), 0u);
  out.clear();
  EXPECT_EQ(monitor.closeAllNotes(out, 0), 16);
  EXPECT_TRUE(out.empty());
}

TEST(MIDINoteMonitor, ChannelOperationsTouchOnlyThatChannel) {
  MIDINoteMonitor monitor(true);
  monitor.trackEvent(message(0x93, 60, 100));
  monitor.trackEvent(message(0x94, 61, 100));
  std::vector<MIDIEvent> out;
  // Both ends of the range are included and 16 is one past the last channel, so the whole call is
  // refused; channel 3 is not closed either.
  monitor.closeChannelNotes(out, 3, 16);
  monitor.clearChannel(16);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(heldCount(monitor), 2u);
  monitor.closeChannelNotes(out, 3, 3);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].status, 0x93);
  monitor.clearChannel(4);
  EXPECT_EQ(heldCount(monitor), 0u);

  monitor.trackEvent(message(0x95, 62, 100));
  monitor.clearAll();
  out.clear();
  monitor.closeAllNotes(out, 0);
  EXPECT_TRUE(out.empty());
}

TEST(MIDINoteMonitor, OneSetForAllChannelsClosesOnChannelOne) {
  MIDINoteMonitor monitor(false);
  EXPECT_EQ(monitor.getSetCount(), 1);
  monitor.trackEvent(message(0x95, 60, 100));
  monitor.trackEvent(message(0x8A, 60, 0));  // closes it: channels share the set
  monitor.trackEvent(message(0x97, 64, 100));
  std::vector<MIDIEvent> out;
  EXPECT_EQ(monitor.closeAllNotes(out, 0), 1);
  ASSERT_EQ(out.size(), 1u);
  // The note-on came in on 0x97, but the shared set keeps no channel, so the note-off goes out
  // with 0x90.
  EXPECT_EQ(out[0].status, 0x90);
  EXPECT_EQ(out[0].data1, 64);
}

TEST(MIDINoteMonitor, TrackMessageUsesTheChannelArgument) {
  MIDINoteMonitor monitor(true);
  monitor.trackMessage(0x90, 60, 100, 0.5f, 5);
  monitor.trackMessage(0x90, 61, 100, 0.0f, 200);  // no such channel: ignored
  EXPECT_EQ(monitor.heldNotes(5).size(), 1u);
  EXPECT_EQ(heldCount(monitor), 1u);
  monitor.trackMessage(0x80, 60, 0, 0.5f, 5);
  EXPECT_EQ(heldCount(monitor), 0u);

  MIDINoteMonitor shared(false);
  // With one shared set the channel selects nothing, so 200 is accepted here.
  shared.trackMessage(0x90, 60, 100, 0.0f, 200);
  EXPECT_EQ(heldCount(shared), 1u);
}

TEST(MIDINoteMonitor, HoldingEveryNoteKeepsItsReservedRoom) {
  MIDINoteMonitor monitor(true);
  const size_t room = monitor.heldNotes(0).capacity();
  // Counting down makes each new note lower than those already held, the costliest order for a
  // list kept sorted by note.
  for (int n = 127; n >= 0; --n) monitor.trackEvent(message(0x90, uint8_t(n), 100));
  EXPECT_EQ(monitor.heldNotes(0).size(), 128u);
  EXPECT_EQ(monitor.heldNotes(0).capacity(), room) << "no allocation while tracking";
}
