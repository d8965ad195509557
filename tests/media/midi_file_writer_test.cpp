// The one-track Standard MIDI File writer: exact bytes, and files that
// midicsv and the program's own reader read back.

#include "media/midi_file_writer.h"

#include <sys/stat.h>

#include "media/midi_file.h"
#include "support/media_test_support.h"

using namespace korvane;
using media_test::LogCapture;
using media_test::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;
using Events = std::multimap<double, MIDIEvent>;
using Changes = std::map<double, MidiTempoChange>;

// Each call within one TempDir writes the same out.mid, so a later write must fully replace the
// earlier one or stale bytes would fail the comparison. The writer object is still alive when the
// bytes are read, so write() has to leave the finished file on disk by the time it returns.
Bytes writeFile(const TempDir& dir, const Events& events, const Changes& changes, bool formatOne) {
  const std::string path = dir.file("out.mid");
  MidiFileWriter writer(path);
  EXPECT_TRUE(writer.write(events, changes, formatOne));
  return media_test::readBytes(path);
}

// The track's body: after the 14-byte header and the 8-byte track header.
Bytes body(const Bytes& file) { return Bytes(file.begin() + 22, file.end()); }

}  // namespace

TEST(MidiFileWriter, ExactBytes) {
  TempDir dir;
  // Without events or changes, the file is 26 bytes: the header with 960 ticks per quarter note
  // (0x03C0), then a track whose length of 4 covers just the end-of-track event.
  const Bytes empty = writeFile(dir, {}, {}, false);
  const Bytes expectEmpty = {'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0,    0,    1,    0x03,
                             0xC0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_EQ(empty, expectEmpty);
  EXPECT_EQ(writeFile(dir, {}, {}, true)[9], 1);  // format 1, still one track

  // Expected bytes follow from position times 960 as a variable-length delta: 1.0 gives 960 = 7 *
  // 128 + 64, so 0x87 0x40, and 0.5 gives 480, so 0x83 0x60. Tempo is stored as rounded
  // microseconds per quarter note: 70 gives 857142.86, stored as 857143 = 0x0D1437. The
  // signature's lower number is stored as a power of two, so 8 becomes 3. A note still sounding at
  // the end is closed by a note-on of velocity 0.
  struct Case {
    const char* what;
    Events events;
    Changes changes;
    Bytes track;
  } cases[] = {
      {"held note closed at the end",
       {{1.0, MIDIEvent::make(0x90, 64, 100, 0)}},
       {},
       {0x87, 0x40, 0x90, 64, 100, 0x00, 0x90, 64, 0x00, 0x00, 0xFF, 0x2F, 0x00}},
      {"tempo and signature",
       {},
       {{0.0, {6, 8, 120.0}}},
       {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08,
        0x00, 0xFF, 0x2F, 0x00}},
      {"unchanged record writes nothing",
       {},
       {{0.0, {4, 4, 120.0}}, {2.0, {4, 4, 120.0}}},
       {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08,
        0x00, 0xFF, 0x2F, 0x00}},
      {"event before change at one position; two-byte messages; system and running bytes dropped",
       {{0.5, MIDIEvent::make(0xC3, 0x85, 0, 0)},
        {0.5, MIDIEvent::make(0xF8, 0, 0, 0)},
        {0.5, MIDIEvent::make(0x45, 1, 2, 0)}},
       {{0.5, {4, 4, 60.0}}},
       {0x83, 0x60, 0xC3, 0x05, 0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x00,
        0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x2F, 0x00}},
      {"tempo read from a file keeps its microseconds",
       {},
       {{0.0, {4, 4, 60000000.0 / 400008}}, {1.0, {4, 4, 70.0}}},
       {0x00, 0xFF, 0x51, 0x03, 0x06, 0x1A, 0x88, 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18,
        0x08, 0x87, 0x40, 0xFF, 0x51, 0x03, 0x0D, 0x14, 0x37, 0x00, 0xFF, 0x2F, 0x00}},
      {"tempo 0 writes no tempo",
       {},
       {{0.0, {4, 4, 0.0}}, {1.0, {3, 4, 0.0}}},
       {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08, 0x87, 0x40, 0xFF,
        0x58, 0x04, 0x03, 0x02, 0x18, 0x08, 0x00, 0xFF, 0x2F, 0x00}},
  };
  for (const Case& c : cases) {
    const Bytes file = writeFile(dir, c.events, c.changes, false);
    EXPECT_EQ(body(file), c.track) << c.what;
    // The big-endian track length sits at bytes 18 to 21, behind the 14-byte header and the four
    // letters MTrk. body() skips this field, so it needs its own check.
    const uint32_t length = (file[18] << 24) | (file[19] << 16) | (file[20] << 8) | file[21];
    EXPECT_EQ(length, c.track.size()) << c.what;
  }
}

TEST(MidiFileWriter, WrittenFileReadsBack) {
  TempDir dir;
  const std::string path = dir.file("song.mid");
  Events events;
  // Notes alternate between channels 0 and 1, and each ends a quarter beat before the next starts.
  // The positions are multiples of 0.25, which is 240 whole ticks, so they can come back from the
  // file unchanged.
  for (int i = 0; i < 8; ++i) {
    events.emplace(i * 0.5, MIDIEvent::make(0x90 | (i % 2), static_cast<uint8_t>(60 + i), 90, 0));
    events.emplace(i * 0.5 + 0.25,
                   MIDIEvent::make(0x80 | (i % 2), static_cast<uint8_t>(60 + i), 0, 0));
  }
  // These two share their positions with the note-ons of i = 2 and i = 6. A multimap keeps equal
  // keys in insertion order, so the read-back below also checks the order within one position.
  events.emplace(1.0, MIDIEvent::make(0xB0, 7, 100, 0));
  events.emplace(3.0, MIDIEvent::make(0xE0, 0, 0x40, 0));
  Changes changes = {{0.0, {4, 4, 100.0}}, {2.0, {3, 4, 150.0}}};
  {
    MidiFileWriter writer(path);
    ASSERT_TRUE(writer.write(events, changes, true));
  }
  // The midicsv check is skipped when the tool is absent; the reader's checks further down run
  // either way.
  if (media_test::hasExpectedTool("midicsv")) {
    const std::string csv = media_test::output("midicsv " + media_test::quote(path) + " 2>&1");
    EXPECT_NE(csv.find("Header, 1, 1, 960"), std::string::npos) << csv;
    EXPECT_NE(csv.find("1, 1920, Tempo, 400000"), std::string::npos) << csv;
    EXPECT_NE(csv.find("1, 1920, Time_signature, 3, 2, 24, 8"), std::string::npos) << csv;
    EXPECT_NE(csv.find("1, 240, Note_off_c, 0, 60, 0"), std::string::npos) << csv;
    // The bend's data bytes 0 and 0x40 combine to 0x40 * 128 = 8192, at tick 3.0 * 960 = 2880.
    EXPECT_NE(csv.find("1, 2880, Pitch_bend_c, 0, 8192"), std::string::npos) << csv;
  }
  MIDIFile f(path);
  ASSERT_TRUE(f.open());
  ASSERT_TRUE(f.init());
  // Equal counts mean that the tempo, signature and end-of-track events do not appear among the
  // merged events.
  EXPECT_EQ(f.merged.events.size(), events.size());
  EXPECT_DOUBLE_EQ(f.tempos.at(2.0), 150.0);
  EXPECT_EQ(f.timeSignatures.at(2.0).numerator, 3);
  // Both containers are walked in step, so this relies on equal counts and on equal order at
  // shared positions.
  auto it = f.merged.events.begin();
  for (const auto& [pos, e] : events) {
    uint8_t s, d1, d2;
    it->second->getBytes(s, d1, d2);
    EXPECT_DOUBLE_EQ(it->first, pos);
    EXPECT_EQ(s, e.status);
    EXPECT_EQ(d1, e.data1);
    ++it;
  }
}

TEST(MidiFileWriter, FailedCreateIsReported) {
  TempDir dir;
  const std::string path = dir.file("no/such/folder/out.mid");
  // The capture has to exist before write() runs, since the error line is logged during that call.
  // The parent folders are absent and the writer must not create them.
  LogCapture log;
  MidiFileWriter writer(path);
  EXPECT_FALSE(writer.write({{0.0, MIDIEvent::make(0x90, 60, 1, 0)}}, {}, false));
  EXPECT_TRUE(log.contains("E:"));
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);
}
