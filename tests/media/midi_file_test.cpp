// Standard MIDI Files read by the SMF parser: files made by mido and
// csvmidi, the bar layout, the information rows, crafted and damaged files.

#include "media/midi_file.h"

#include <fstream>
#include <random>
#include <tuple>

#include "media/media_pool.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "support/media_test_support.h"
#include "tests/support/expected_peer.h"

using namespace korvane;
using media_test::LogCapture;
using media_test::TempDir;

namespace {

using Bytes = std::vector<uint8_t>;

void varLen(Bytes& b, uint32_t v) {
  uint8_t g[5];
  int n = 0;
  do {
    g[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n--) b.push_back(static_cast<uint8_t>(g[n] | (n ? 0x80 : 0)));
}

struct Track {
  Bytes bytes;
  Track& at(uint32_t delta, std::initializer_list<uint8_t> event) {
    varLen(bytes, delta);
    bytes.insert(bytes.end(), event);
    return *this;
  }
  Track& timeSig(uint32_t delta, uint8_t nn, uint8_t dd) {
    return at(delta, {0xFF, 0x58, 0x04, nn, dd, 24, 8});
  }
  Track& tempo(uint32_t delta, uint32_t micros) {
    return at(delta, {0xFF, 0x51, 0x03, static_cast<uint8_t>(micros >> 16),
                      static_cast<uint8_t>(micros >> 8), static_cast<uint8_t>(micros)});
  }
  Track& end(uint32_t delta) { return at(delta, {0xFF, 0x2F, 0x00}); }
};

Bytes smf(int format, int ntrks, int division, const std::vector<Track>& tracks) {
  Bytes b = {'M',
             'T',
             'h',
             'd',
             0,
             0,
             0,
             6,
             0,
             static_cast<uint8_t>(format),
             static_cast<uint8_t>(ntrks >> 8),
             static_cast<uint8_t>(ntrks),
             static_cast<uint8_t>(division >> 8),
             static_cast<uint8_t>(division)};
  for (const Track& t : tracks) {
    const uint32_t n = static_cast<uint32_t>(t.bytes.size());
    b.insert(b.end(),
             {'M', 'T', 'r', 'k', static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
    b.insert(b.end(), t.bytes.begin(), t.bytes.end());
  }
  return b;
}

std::unique_ptr<MIDIFile> read(const std::string& path) {
  auto f = std::make_unique<MIDIFile>(path);
  if (!f->open() || !f->init()) return nullptr;
  return f;
}

std::unique_ptr<MIDIFile> readBytes(const TempDir& dir, const Bytes& bytes) {
  const std::string path = dir.file("t.mid");
  media_test::writeBytes(path, bytes);
  return read(path);
}

std::string rowText(MIDIFile& f, int id) {
  std::vector<MediaInfoRow> rows;
  f.getInfo(rows);
  return rows.at(id).displayText;
}

}  // namespace

TEST(MIDIFile, FileWrittenByMidoMergesEveryTrack) {
  const std::string py = media_test::pythonWithMido();
  if (py.empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with mido");
  TempDir dir;
  const std::string path = dir.file("mido.mid");
  const std::string script = dir.file("make.py");
  std::ofstream(script) << R"(import mido, sys
f = mido.MidiFile(type=1, ticks_per_beat=480)
t0 = mido.MidiTrack(); f.tracks.append(t0)
t0.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t0.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=400000, time=960))
t0.append(mido.MetaMessage('end_of_track', time=3360))
t1 = mido.MidiTrack(); f.tracks.append(t1)
t1.append(mido.Message('note_on', channel=2, note=60, velocity=100, time=0))
t1.append(mido.Message('control_change', channel=2, control=7, value=99, time=0))
t1.append(mido.Message('note_on', channel=2, note=60, velocity=0, time=480))
t1.append(mido.Message('pitchwheel', channel=1, pitch=100, time=0))
t1.append(mido.Message('program_change', channel=0, program=5, time=240))
t1.append(mido.Message('aftertouch', channel=0, value=33, time=0))
t1.append(mido.Message('polytouch', channel=0, note=61, value=44, time=0))
t1.append(mido.MetaMessage('track_name', name='lead', time=0))
t1.append(mido.MetaMessage('end_of_track', time=0))
f.save(sys.argv[1])
)";
  ASSERT_EQ(media_test::run(media_test::quote(py) + " " + media_test::quote(script) + " " +
                            media_test::quote(path)),
            0);
  LogCapture log;
  auto f = read(path);
  ASSERT_TRUE(f);
  EXPECT_TRUE(log.contains("MIDI Header:  format: 1 ntrks: 2 division: 480"));
  EXPECT_TRUE(log.contains("TEXT: names : lead"));
  EXPECT_EQ(f->trackCount, 2);
  EXPECT_DOUBLE_EQ(f->length, 9.0);
  EXPECT_EQ(f->measureCount, 3);
  ASSERT_EQ(f->bars.size(), 3u);
  EXPECT_DOUBLE_EQ(f->bars[2].begin, 8.0);
  EXPECT_DOUBLE_EQ(f->bars[2].end, 12.0);
  ASSERT_EQ(f->tempos.size(), 2u);
  EXPECT_DOUBLE_EQ(f->tempos.at(0.0), 120.0);
  EXPECT_DOUBLE_EQ(f->tempos.at(2.0), 150.0);

  struct Expect {
    double position;
    uint8_t status, data1, data2;
  } expected[] = {{0.0, 0x92, 60, 100},    {0.0, 0xB2, 7, 99}, {1.0, 0x82, 60, 0},
                  {1.0, 0xE1, 0x64, 0x40}, {1.5, 0xC0, 5, 0},  {1.5, 0xD0, 33, 0},
                  {1.5, 0xA0, 61, 44}};
  ASSERT_EQ(f->merged.events.size(), std::size(expected));
  size_t i = 0;
  for (const auto& [pos, event] : f->merged.events) {
    uint8_t s, d1, d2;
    event->getBytes(s, d1, d2);
    EXPECT_DOUBLE_EQ(pos, expected[i].position) << i;
    EXPECT_EQ(s, expected[i].status) << i;
    EXPECT_EQ(d1, expected[i].data1) << i;
    EXPECT_EQ(d2, expected[i].data2) << i;
    ++i;
  }
  EXPECT_EQ(rowText(*f, 2), "2");
  EXPECT_EQ(rowText(*f, 3), "3");
  EXPECT_EQ(rowText(*f, 4), "9");
  EXPECT_EQ(rowText(*f, 5), "4/4");
  EXPECT_EQ(rowText(*f, 6), "135");
}

TEST(MIDIFile, BarsAcrossATimeSignatureChangeFromCsvmidi) {
  REQUIRE_TOOL("csvmidi");
  TempDir dir;
  const std::string csv = dir.file("bars.csv");
  const std::string path = dir.file("bars.mid");
  std::ofstream(csv) << "0, 0, Header, 1, 1, 480\n"
                        "1, 0, Start_track\n"
                        "1, 0, Time_signature, 3, 2, 24, 8\n"
                        "1, 3360, Time_signature, 4, 2, 24, 8\n"
                        "1, 6720, End_track\n"
                        "0, 0, End_of_file\n";
  ASSERT_EQ(media_test::run("csvmidi " + media_test::quote(csv) + " " + media_test::quote(path)),
            0);
  auto f = read(path);
  ASSERT_TRUE(f);
  struct {
    double begin, end;
    int num, index;
  } bars[] = {{0, 3, 3, 0}, {3, 6, 3, 1}, {6, 10, 4, 2}, {10, 14, 4, 3}};
  ASSERT_EQ(f->bars.size(), std::size(bars));
  for (size_t i = 0; i < std::size(bars); ++i) {
    EXPECT_DOUBLE_EQ(f->bars[i].begin, bars[i].begin) << i;
    EXPECT_DOUBLE_EQ(f->bars[i].end, bars[i].end) << i;
    EXPECT_EQ(f->bars[i].numerator, bars[i].num) << i;
    EXPECT_EQ(f->bars[i].index, bars[i].index) << i;
  }
  EXPECT_EQ(f->measureCount, 4);
  EXPECT_EQ(rowText(*f, 5), "variable");

  size_t index = 0;
  MIDIFileBar bar;
  EXPECT_TRUE(f->findSegmentAt(index, 6.5, bar, true));
  EXPECT_EQ(index, 2u);
  EXPECT_DOUBLE_EQ(bar.begin, 6.0);
  EXPECT_FALSE(f->findSegmentAt(index, 2.0, bar, false));  // forward search only
  EXPECT_EQ(index, 4u);
  EXPECT_TRUE(f->findSegmentAt(index, 2.0, bar, true));
  EXPECT_EQ(index, 0u);
}

TEST(MIDIFile, LengthAndBarRules) {
  TempDir dir;
  // 4/4, length 8 + 1/30000: the fraction of a bar is below 0.0001.
  auto nearly = readBytes(dir, smf(0, 1, 30000, {Track().end(240001)}));
  ASSERT_TRUE(nearly);
  EXPECT_EQ(nearly->measureCount, 2);
  EXPECT_EQ(nearly->bars.size(), 2u);

  // No events and no end of track: faked to one bar of four beats.
  auto empty = readBytes(dir, smf(1, 1, 96, {Track()}));
  ASSERT_TRUE(empty);
  EXPECT_DOUBLE_EQ(empty->length, 4.0);
  EXPECT_EQ(rowText(*empty, 4), "4");
  EXPECT_EQ(rowText(*empty, 5), "4/4");
  EXPECT_EQ(rowText(*empty, 6), "120");

  // Same position: the first time signature and the last tempo win.
  auto same = readBytes(
      dir, smf(0, 1, 96,
               {Track().timeSig(0, 3, 2).timeSig(0, 5, 3).tempo(0, 600000).tempo(0, 300000).end(
                   96 * 6)}));
  ASSERT_TRUE(same);
  ASSERT_EQ(same->timeSignatures.size(), 1u);
  EXPECT_EQ(same->timeSignatures.begin()->second.numerator, 3);
  EXPECT_DOUBLE_EQ(same->tempos.at(0.0), 200.0);

  // Format 0 has one track whatever the header says; format 2 is read like 1.
  auto zero = readBytes(dir, smf(0, 3, 96, {Track().end(96)}));
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->trackCount, 1);
  LogCapture log;
  auto two = readBytes(dir, smf(2, 2, 96, {Track().end(96), Track().end(192)}));
  ASSERT_TRUE(two);
  EXPECT_TRUE(log.contains("MIDIfile reader error: file format 2 not implemented"));
  EXPECT_EQ(two->trackCount, 2);
  EXPECT_DOUBLE_EQ(two->length, 2.0);
}

TEST(MIDIFile, RoundingToTheNextBar) {
  TempDir dir;
  ASSERT_TRUE(writeRegistryInt(settingsRoot, MIDI_roundMIDIFilesToNextBar, 1));
  auto f = readBytes(dir, smf(0, 1, 96, {Track().end(96 * 13)}));
  writeRegistryInt(settingsRoot, MIDI_roundMIDIFilesToNextBar, 0);
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->length, 16.0);
  EXPECT_EQ(f->measureCount, 4);
}

TEST(MIDIFile, CraftedFilesGiveErrorsNotCrashes) {
  TempDir dir;
  struct Case {
    const char* what;
    Bytes bytes;
    bool opens;  // reading goes on (the bad item is dropped)
    const char* line;
  } cases[] = {
      {"division 0", smf(0, 1, 0, {Track().end(96)}), false, "division 0 is not supported"},
      {"SMPTE division", smf(0, 1, 0xE728, {Track().end(96)}), false, "is not supported"},
      {"denominator 2^7", smf(0, 1, 96, {Track().timeSig(0, 4, 7).end(96)}), true,
       "denominator 2^7 ignored"},
      {"numerator 0", smf(0, 1, 96, {Track().timeSig(0, 0, 2).end(96)}), true,
       "numerator 0 ignored"},
      {"huge bar count", smf(0, 1, 1, {Track().timeSig(0, 1, 6).end(0x0FFFFFFF)}), false,
       "would need more than 1000000 bars"},
      {"huge signature gap",
       smf(0, 1, 1, {Track().timeSig(0, 1, 6).timeSig(0x0FFFFFFF, 4, 2).end(1)}), false,
       "would need more than"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("bad.mid");
    media_test::writeBytes(path, c.bytes);
    LogCapture log;
    MIDIFile f(path);
    const bool ok = f.open() && f.init();
    EXPECT_EQ(ok, c.opens) << c.what;
    EXPECT_TRUE(log.contains(c.line)) << c.what << "\n" << log.text();
    if (!c.opens) {
      EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::kCannotReadFile) << c.what;
    }
  }

  // Damaged bodies stop the parser and keep what was read; a cut before the
  // first track leaves nothing to read.
  const Bytes good = smf(0, 1, 96, {Track().at(0, {0x90, 60, 100}).at(96, {0x80, 60, 0}).end(96)});
  for (size_t cut : {size_t{3}, size_t{14}, size_t{20}, size_t{26}, good.size() - 1}) {
    Bytes truncated(good.begin(), good.begin() + static_cast<long>(cut));
    const std::string path = dir.file("cut.mid");
    media_test::writeBytes(path, truncated);
    MIDIFile f(path);
    LogCapture log;
    EXPECT_EQ(f.open(), cut > 22) << cut;
    if (cut > 22) {
      EXPECT_TRUE(f.init()) << cut;
    }
  }
  LogCapture log;
  MIDIFile missing(dir.file("missing.mid"));
  EXPECT_FALSE(missing.open());
  EXPECT_TRUE(log.contains("could not open midi file:" + dir.file("missing.mid")));
}

TEST(MIDIFile, ShortMetaEventsAreDroppedNotReadPastTheirEnd) {
  TempDir dir;
  for (uint8_t type : {0x59, 0x00, 0x20, 0x21, 0x51, 0x54, 0x58}) {
    SCOPED_TRACE(testing::Message() << "meta 0x" << std::hex << int(type));
    // The whole file: header and one track holding only the empty meta event.
    Bytes alone = smf(0, 1, 96, {});
    alone.insert(alone.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, type, 0x00});
    ASSERT_EQ(alone.size(), 26u);
    LogCapture log;
    auto first = readBytes(dir, alone);
    EXPECT_TRUE(log.contains("with length 0 ignored")) << log.text();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->tempos.empty());

    // After a note: the empty meta must not take the note's bytes as its data.
    auto later = readBytes(dir, smf(0, 1, 96,
                                    {Track()
                                         .at(0, {0x90, 0x3C, 0x64})
                                         .at(0, {0xFF, type, 0x00})
                                         .at(96, {0x80, 0x3C, 0x00})
                                         .end(0)}));
    ASSERT_TRUE(later);
    EXPECT_TRUE(later->tempos.empty());
    ASSERT_EQ(later->timeSignatures.size(), 1u);  // only the 4/4 put in when there is none
    EXPECT_EQ(later->timeSignatures.begin()->second.numerator, 4);
    EXPECT_EQ(later->merged.events.size(), 2u);
    EXPECT_DOUBLE_EQ(later->length, 1.0);
  }
}

TEST(MIDIFile, WhatIsNoMIDIFileIsRefusedAndWrappedOrPaddedFilesAreRead) {
  TempDir dir;
  const Bytes song =
      smf(1, 1, 96, {Track().tempo(0, 400000).at(0, {0x91, 64, 90}).at(192, {0x81, 64, 0}).end(0)});
  auto expectSong = [](MIDIFile& f) {
    EXPECT_DOUBLE_EQ(f.length, 2.0);
    EXPECT_DOUBLE_EQ(f.tempos.at(0.0), 150.0);
    ASSERT_EQ(f.merged.events.size(), 2u);
    uint8_t s, d1, d2;
    f.merged.events.begin()->second->getBytes(s, d1, d2);
    EXPECT_EQ(s, 0x91);
    EXPECT_EQ(d1, 64);
  };

  // A RIFF RMID file: the SMF in its "data" chunk, after another chunk.
  Bytes rmid = {'R', 'I', 'F', 'F', 0, 0, 0,   0,   'R', 'M', 'I', 'D', 'I', 'N',
                'F', 'O', 3,   0,   0, 0, 'a', 'b', 'c', 0,   'd', 'a', 't', 'a'};
  for (int shift : {0, 8, 16, 24}) rmid.push_back(static_cast<uint8_t>(song.size() >> shift));
  rmid.insert(rmid.end(), song.begin(), song.end());
  const uint32_t riffLength = static_cast<uint32_t>(rmid.size() - 8);
  for (int i = 0; i < 4; ++i) rmid[4 + i] = static_cast<uint8_t>(riffLength >> (8 * i));
  // Unknown chunks before, between and after the tracks are skipped.
  Bytes padded(song.begin(), song.begin() + 14);
  padded.insert(padded.end(), {'X', 'F', 'I', 'H', 0, 0, 0, 3, 1, 2, 3});
  padded.insert(padded.end(), song.begin() + 14, song.end());
  padded.insert(padded.end(), {'M', 'T', 'x', 'x', 0, 0, 0, 0});
  for (const auto& [name, bytes] : {std::pair<const char*, Bytes>{"song.rmi", rmid},
                                    std::pair<const char*, Bytes>{"padded.mid", padded}}) {
    SCOPED_TRACE(name);
    media_test::writeBytes(dir.file(name), bytes);
    auto f = read(dir.file(name));
    ASSERT_TRUE(f);
    expectSong(*f);
  }

  Bytes random(400);
  std::mt19937 noise(7);
  for (uint8_t& b : random) b = static_cast<uint8_t>(noise());
  const std::string text = "MIDI files are not text\n";
  struct Refused {
    const char* name;
    Bytes bytes;
    const char* reason;
  } refused[] = {
      {"empty.mid", {}, "the file is empty"},
      {"text.mid", Bytes(text.begin(), text.end()), "not a Standard MIDI File (no MThd header)"},
      {"random.mid", random, "not a Standard MIDI File (no MThd header)"},
      {"header only.mid", smf(0, 1, 96, {}), "the file holds no MTrk track chunk"},
      {"no data.mid", Bytes(rmid.begin(), rmid.begin() + 24),
       "RIFF MIDI file without a data chunk"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    const std::string path = dir.file(r.name);
    media_test::writeBytes(path, r.bytes);
    LogCapture log;
    MIDIFile f(path);
    const bool opened = f.open();
    EXPECT_TRUE(log.contains(std::string("MIDI file cannot be read: ") + r.reason + ": " + path))
        << log.text();
    EXPECT_FALSE(opened);
    EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::kCannotReadFile);
  }
}

TEST(MIDIFile, TrackWithoutEndOfTrackIsAsLongAsItsEvents) {
  TempDir dir;
  // The second track was cut after its last note-off, before its end event.
  Track cut;
  cut.at(0, {0x90, 60, 100}).at(96 * 9, {0x80, 60, 0});
  Bytes bytes = smf(1, 2, 96, {Track().end(96), cut});
  auto f = readBytes(dir, bytes);
  ASSERT_TRUE(f);
  EXPECT_DOUBLE_EQ(f->length, 9.0);
  EXPECT_EQ(f->measureCount, 3);
  // Cut inside its chunk too: the chunk length promises more than is there.
  bytes.resize(bytes.size() - 1);
  auto shorter = readBytes(dir, bytes);
  ASSERT_TRUE(shorter);
  // The note-off is lost, and with it its delta time: the first track is longer, and the held
  // note ends at the cut.
  EXPECT_DOUBLE_EQ(shorter->length, 1.0);
  ASSERT_EQ(shorter->merged.events.size(), 2u);
  const auto& [offAt, off] = *shorter->merged.events.rbegin();
  uint8_t s, d1, d2;
  off->getBytes(s, d1, d2);
  EXPECT_EQ(offAt, 0.0);
  EXPECT_EQ((std::vector<int>{s, d1, d2}), (std::vector<int>{0x80, 60, 0}));
}

// Every track chunk read is counted and played, also those beyond the header's count: the
// length reaches the end of the last one.
TEST(MIDIFile, TrackChunksBeyondTheHeadersCountAreCountedInTheLength) {
  TempDir dir;
  Track first, second;
  first.at(0, {0x90, 60, 100}).at(96, {0x80, 60, 0}).end(96 * 3);
  second.at(96 * 4, {0x91, 67, 80}).at(96 * 5, {0x81, 67, 0}).end(0);
  struct Case {
    const char* what;
    int format, ntrks;
  } cases[] = {{"format 0 with two chunks", 0, 1},
               {"format 1 whose header says 1", 1, 1},
               {"format 1 whose header says 0", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto f = readBytes(dir, smf(c.format, c.ntrks, 96, {first, second}));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->trackCount, 2);
    EXPECT_DOUBLE_EQ(f->length, 9.0);
    EXPECT_EQ(f->measureCount, 3);
    EXPECT_EQ(f->merged.events.size(), 4u);
    EXPECT_EQ(rowText(*f, 2), "2");
  }
}

// System common and real-time bytes inside a track (which a file should not hold) are stepped
// over with their data bytes; the track goes on after them.
TEST(MIDIFile, SystemBytesInsideATrackAreSteppedOver) {
  TempDir dir;
  for (uint8_t status = 0xF1; status != 0xFF; ++status) {
    if (status == 0xF7) continue;  // an escape, read as such
    SCOPED_TRACE(testing::Message() << "status 0x" << std::hex << int(status));
    Track t;
    t.at(0, {0x90, 60, 100}).at(0, {status});
    if (status == 0xF1 || status == 0xF3) t.bytes.push_back(0x11);
    if (status == 0xF2) t.bytes.insert(t.bytes.end(), {0x11, 0x22});
    // Running status goes on after a real-time byte; after a system common one the status is
    // given again.
    if (status >= 0xF8)
      t.at(96, {61, 90});
    else
      t.at(96, {0x90, 61, 90});
    t.at(96, {0x80, 60, 0}).at(0, {0x80, 61, 0}).end(0);
    LogCapture log;
    auto f = readBytes(dir, smf(0, 1, 96, {t}));
    ASSERT_TRUE(f);
    EXPECT_TRUE(log.contains("in a track skipped")) << log.text();
    ASSERT_EQ(f->merged.events.size(), 4u);
    std::vector<uint8_t> statuses, keys;
    for (const auto& [pos, event] : f->merged.events) {
      uint8_t s, d1, d2;
      event->getBytes(s, d1, d2);
      statuses.push_back(s);
      keys.push_back(d1);
    }
    EXPECT_EQ(statuses, (std::vector<uint8_t>{0x90, 0x90, 0x80, 0x80}));
    EXPECT_EQ(keys, (std::vector<uint8_t>{60, 61, 60, 61}));
    EXPECT_DOUBLE_EQ(f->length, 2.0);
  }
}

// A file damaged before its first event holds nothing to play: refused with the reason, not
// loaded as an empty bar. Damage after an event keeps what was read.
TEST(MIDIFile, DamageBeforeTheFirstEventIsRefusedWithTheReason) {
  TempDir dir;
  const Bytes good = smf(1, 2, 96,
                         {Track().tempo(0, 500000).end(96 * 4),
                          Track().at(96, {0x90, 60, 100}).at(96, {0x80, 60, 0}).end(0)});
  const size_t secondTrack = 14 + 8 + 12 + 8;  // header, first chunk, second chunk's header
  for (size_t cut = 23; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string path = dir.file("cut.mid");
    media_test::writeBytes(path, Bytes(good.begin(), good.begin() + long(cut)));
    LogCapture log;
    MIDIFile f(path);
    const bool loads = cut >= secondTrack + 4;  // the note-on is whole
    EXPECT_EQ(f.open(), loads);
    if (loads) {
      EXPECT_FALSE(f.merged.events.empty() && f.tracks[1].events.empty());
    } else {
      EXPECT_TRUE(log.contains("MIDI file cannot be read: damaged before its first event ("))
          << log.text();
      EXPECT_TRUE(log.contains("): " + path)) << log.text();
      EXPECT_EQ(MediaPool::instance()->load(path), MediaPool::kCannotReadFile);
    }
  }
  // Whole files without events are no damage: an empty bar, as before.
  auto empty = readBytes(dir, smf(1, 1, 96, {Track().tempo(0, 500000).end(0)}));
  ASSERT_TRUE(empty);
  EXPECT_DOUBLE_EQ(empty->length, 4.0);
}

// Damage that stops a track ends the notes it holds at the cut, not at the file's end; a track
// chunk whose length runs over the next track loses nothing: the track found inside it is read
// from where it starts. Either way the file keeps a note of the damage for the user.
TEST(MIDIFile, ACutTrackEndsItsNotesAndATrackInsideAnOverlongChunkIsRead) {
  TempDir dir;
  Track good;  // the second track, good: a long note to the file's end
  good.at(0, {0x91, 72, 90}).at(96 * 7, {0x81, 72, 0}).end(96);
  Track whole;  // the first track, whole
  whole.at(0, {0x90, 60, 100}).at(96, {0x90, 62, 100}).at(96, {0x80, 60, 0}).at(0, {0x80, 62, 0})
      .end(0);
  Track damaged;  // the first track, its third event damaged (a status byte for its velocity)
  damaged.at(0, {0x90, 60, 100}).at(96, {0x90, 62, 100}).at(96, {0x90, 64, 0xF5});
  struct Case {
    const char* what;
    const Track& first;
    bool overlong;     // the first chunk's length also covers the second chunk
    bool notesClosed;  // 60 and 62 end at the cut, position 1
    const char* told;
  } cases[] = {
      {"a damaged first track", damaged, false, true, "2 notes it held end where its track was cut"},
      {"an overlong first chunk", whole, true, false, "but the next track chunk starts inside it"},
      {"an overlong chunk of a damaged track", damaged, true, true,
       "the rest of the track is dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes bytes = smf(1, 2, 96, {c.first, good});
    if (c.overlong) {
      const uint32_t n = uint32_t(c.first.bytes.size() + 8 + good.bytes.size());
      for (int i = 0; i < 4; ++i) bytes[18 + size_t(i)] = uint8_t(n >> (24 - 8 * i));
    }
    std::unique_ptr<MIDIFile> f;
    std::string logged;
    {
      LogCapture log;
      f = readBytes(dir, bytes);
      logged = log.text();  // the capture ends before any failure is printed
    }
    ASSERT_TRUE(f);
    EXPECT_EQ(f->trackCount, 2);
    EXPECT_DOUBLE_EQ(f->length, 8.0);
    // What each track plays: (position, status, key).
    std::vector<std::tuple<double, int, int>> first, second;
    for (auto& [index, track] : f->tracks) {
      for (const auto& [position, event] : track.events) {
        uint8_t s, d1, d2;
        event->getBytes(s, d1, d2);
        (index == 0 ? first : second).emplace_back(position, s, d1);
      }
    }
    using Events = std::vector<std::tuple<double, int, int>>;
    EXPECT_EQ(second, (Events{{0.0, 0x91, 72}, {7.0, 0x81, 72}}));
    if (c.notesClosed)
      EXPECT_EQ(first, (Events{{0.0, 0x90, 60}, {1.0, 0x90, 62}, {1.0, 0x80, 60}, {1.0, 0x80, 62}}));
    else
      EXPECT_EQ(first, (Events{{0.0, 0x90, 60}, {1.0, 0x90, 62}, {2.0, 0x80, 60}, {2.0, 0x80, 62}}));
    EXPECT_EQ(f->damage.rfind(f->path + " is damaged: ", 0), 0u) << f->damage;
    EXPECT_NE(f->damage.find(c.told), std::string::npos) << f->damage;
    EXPECT_NE(logged.find(f->damage), std::string::npos) << logged;
  }
  // A sound file has no note.
  auto sound = readBytes(dir, smf(1, 2, 96, {whole, good}));
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->damage, "");
}
