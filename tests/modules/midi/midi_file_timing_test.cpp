// When the MIDI file player and looper play each event: every event they emit, at its sample
// (block index x B + offset), against the time of the event in the file, computed here from the
// ticks and tempo changes that mido reads (120 bpm until the first tempo event), exactly in
// integers: sample = floor(seconds x rate). Files that change tempo often (every quarter note,
// real songs of a Debian package), tracks beyond the header's count, and system bytes inside a
// track; block sizes 64, 512 and 2048; the player to its end, the looper into its second pass.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "modules/midi/midi_file_player.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/support/expected_peer.h"

namespace korvane {
namespace {

using testing::MIDIFileBoard;

// The songs of simutrans-data (tools/deps installs it); those that change tempo are played.
constexpr const char* kSongFolder = "/usr/share/games/simutrans/music";

std::vector<std::string> songs() { return media_test::midiFilesIn(kSongFolder); }

// Makes the generated files in argv[1], then prints for each file named after it what mido
// reads (of every chunk, where the header counts fewer): "file", "division", "tempo <tick> <microseconds>" (the last at a tick wins), one
// "ev <track> <tick> <status> <data1> <data2>" per channel event as the program's bytes give it,
// and "end <track> <tick>".
const std::string kScript = std::string(R"PY(import sys, os, mido
M, X = mido.Message, mido.MetaMessage
out = sys.argv[1]
def save(name, ftype, tracks, tpb=480, fmt=None, ntrks=None):
    f = mido.MidiFile(type=ftype, ticks_per_beat=tpb)
    for t in tracks:
        tr = mido.MidiTrack(); tr.extend(t); f.tracks.append(tr)
    p = os.path.join(out, name); f.save(p)
    if fmt is not None or ntrks is not None:  # a header that says other than the chunks
        f.save(p + '.whole.mid')  # what mido reads for it: every chunk
        b = bytearray(open(p, 'rb').read())
        if fmt is not None: b[9] = fmt
        if ntrks is not None: b[10], b[11] = ntrks >> 8, ntrks & 0xFF
        open(p, 'wb').write(bytes(b))
# 100 and 140 bpm in turn on every quarter note for 200 quarters; notes on odd ticks
conductor = [X('set_tempo', tempo=600000 if q % 2 == 0 else 428571, time=0 if q == 0 else 480)
             for q in range(200)] + [X('end_of_track', time=480)]
notes, last = [], 0
for k in range(600):
    on = k * 160 + (k * 37) % 53
    notes.append(M('note_on', note=40 + k % 40, velocity=1 + k % 120, time=on - last))
    notes.append(M('note_off', note=40 + k % 40, velocity=k % 128, time=71))
    last = on + 71
save('tempo_every_quarter.mid', 1, [conductor, notes + [X('end_of_track')]])
# the first tempo comes after two quarter notes; a note before and after it
save('tempo_late.mid', 1, [[X('set_tempo', tempo=750000, time=960), X('end_of_track', time=960)],
    [M('note_on', note=60, velocity=90, time=480), M('note_off', note=60, time=960),
     M('note_on', note=62, velocity=90, time=240), M('note_off', note=62, time=240),
     X('end_of_track')]])
# two track chunks; the second plays in bars 2 and 3
first = [X('set_tempo', tempo=500000), M('note_on', note=60, velocity=100, time=0),
         M('note_off', note=60, time=480), X('end_of_track', time=1440)]
second = [M('note_on', channel=1, note=67, velocity=80, time=1920),
          M('note_off', channel=1, note=67, time=960), M('note_on', channel=1, note=69,
          velocity=80, time=960), M('note_off', channel=1, note=69, time=1440), X('end_of_track')]
save('format0_two_chunks.mid', 1, [first, second], fmt=0, ntrks=1)
save('header_says_one.mid', 1, [first, second], ntrks=1)
save('header_says_none.mid', 1, [first, second], ntrks=0)
# system messages inside a track, between a note's on and off
def vlq(v):
    b = [v & 0x7F]; v >>= 7
    while v: b.insert(0, 0x80 | (v & 0x7F)); v >>= 7
    return b
body = [0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0x90, 64, 100]
for t, ev in ((10, [0xF8]), (0, [0xFA]), (3, [0xF1, 0x12]), (0, [0xF2, 0x10, 0x20]),
              (5, [0xF3, 0x05]), (0, [0xF6]), (0, [0xFC]), (7, [0xFE]), (0, [0xFB])):
    body += vlq(t) + ev
body += vlq(455) + [0x80, 64, 0] + vlq(480) + [0x90, 65, 100] + vlq(480) + [0x80, 65, 0]
body += [0, 0xFF, 0x2F, 0]
head = b'MThd' + bytes([0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0])
open(os.path.join(out, 'system_bytes.mid'), 'wb').write(
    head + b'MTrk' + len(body).to_bytes(4, 'big') + bytes(body))
for p in sys.argv[2:]:
    try: f = mido.MidiFile(p + '.whole.mid' if os.path.exists(p + '.whole.mid') else p)
    except Exception: continue  # mido cannot read it (a key signature it does not know)
    print('file', p)
    print('division', f.ticks_per_beat)
    tempos = {}
)PY") + media_test::kMidoTrackWalk + R"PY(
        print('end', i, tick if end is None else end)
    for t in sorted(tempos): print('tempo', t, tempos[t])
)PY";

const char* const kGenerated[] = {"tempo_every_quarter.mid", "tempo_late.mid",
                                  "format0_two_chunks.mid", "header_says_one.mid",
                                  "header_says_none.mid", "system_bytes.mid"};

// An event as it sounds: its sample from the start of playback and its bytes.
struct Heard {
  int64_t sample;
  uint8_t status, data1, data2;
};

// What mido reads of one file, and the samples of its events by the file's tempo map.
struct FileTimes {
  int64_t division = 0;
  std::map<int64_t, int64_t> tempos;  // tick -> microseconds per quarter note
  struct Event {
    int64_t tick;
    int track, index;
    uint8_t status, data1, data2;
  };
  std::vector<Event> events;  // in the order of the program's merge: tick, track, file order
  int64_t endTick = 0;

  // The time of a tick in units of 1 / (division x 1e6) seconds.
  __int128 scaledTime(int64_t tick) const {
    __int128 t = 0;
    int64_t at = 0, micros = 500000;
    for (const auto& [change, value] : tempos) {
      if (change >= tick) break;
      t += __int128(change - at) * micros;
      at = change;
      micros = value;
    }
    return t + __int128(tick - at) * micros;
  }
  // floor((scaled time + passes x the file's length) x rate / speed).
  int64_t sampleOf(__int128 scaled, int64_t rate, int speedTimes2) const {
    const __int128 num = scaled * rate * 2;
    const __int128 den = __int128(division) * 1000000 * speedTimes2;
    return int64_t(num / den);
  }
  // Every event of the passes that start before `samples`, at its sample.
  std::vector<Heard> heard(int64_t rate, int speedTimes2, int passes, int64_t samples) const {
    std::vector<Heard> out;
    const __int128 length = scaledTime(endTick);
    for (int pass = 0; pass < passes; ++pass) {
      for (const Event& e : events) {
        const int64_t s = sampleOf(scaledTime(e.tick) + length * pass, rate, speedTimes2);
        if (s < samples) out.push_back({s, e.status, e.data1, e.data2});
      }
    }
    return out;
  }
};

std::map<std::string, FileTimes> readViews(const std::string& text) {
  std::map<std::string, FileTimes> views;
  std::istringstream in(text);
  std::string line;
  FileTimes* current = nullptr;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "file") {
      std::string path;
      std::getline(words >> std::ws, path);
      current = &views[path];
    } else if (current == nullptr) {
      continue;
    } else if (kind == "division") {
      words >> current->division;
    } else if (kind == "tempo") {
      int64_t tick = 0, micros = 0;
      words >> tick >> micros;
      current->tempos[tick] = micros;
    } else if (kind == "ev") {
      int track = 0, s = 0, d1 = 0, d2 = 0;
      int64_t tick = 0;
      words >> track >> tick >> s >> d1 >> d2;
      current->events.push_back({tick, track, int(current->events.size()), uint8_t(s),
                                 uint8_t(d1), uint8_t(d2)});
    } else if (kind == "end") {
      int track = 0;
      int64_t tick = 0;
      words >> track >> tick;
      current->endTick = std::max(current->endTick, tick);
    }
  }
  for (auto& [path, view] : views) {
    std::stable_sort(view.events.begin(), view.events.end(), [](const auto& a, const auto& b) {
      return std::tie(a.tick, a.track) < std::tie(b.tick, b.track);
    });
  }
  return views;
}

// How far what was heard lies from what the file says: the n-th event of each kind of bytes
// against the n-th one expected.
struct Drift {
  size_t expected = 0, heard = 0, unmatched = 0, off = 0;
  int64_t maxError = 0, medianError = 0;
  std::string firstOff;
};

Drift compare(const std::vector<Heard>& expected, const std::vector<Heard>& heard) {
  Drift d;
  d.expected = expected.size();
  d.heard = heard.size();
  std::map<uint32_t, std::vector<int64_t>> want, got;
  auto key = [](const Heard& h) { return (uint32_t(h.status) << 16) | (h.data1 << 8) | h.data2; };
  for (const Heard& h : expected) want[key(h)].push_back(h.sample);
  for (const Heard& h : heard) got[key(h)].push_back(h.sample);
  std::vector<int64_t> errors;
  for (const auto& [k, samples] : want) {
    const std::vector<int64_t>& seen = got[k];
    for (size_t i = 0; i < samples.size(); ++i) {
      if (i >= seen.size()) {
        ++d.unmatched;
        continue;
      }
      const int64_t e = std::llabs(seen[i] - samples[i]);
      errors.push_back(e);
      if (e != 0 && d.off++ == 0) {
        char text[128];
        std::snprintf(text, sizeof text, "bytes %06X: sample %lld, the file says %lld", k,
                      static_cast<long long>(seen[i]), static_cast<long long>(samples[i]));
        d.firstOff = text;
      }
    }
    if (seen.size() > samples.size()) d.unmatched += seen.size() - samples.size();
  }
  if (!errors.empty()) {
    std::sort(errors.begin(), errors.end());
    d.maxError = errors.back();
    d.medianError = errors[errors.size() / 2];
  }
  // The order of what sounds at one sample follows the file too.
  if (d.off == 0 && d.unmatched == 0) {
    for (size_t i = 0; i < heard.size(); ++i) {
      if (heard[i].sample != expected[i].sample || heard[i].status != expected[i].status ||
          heard[i].data1 != expected[i].data1) {
        ++d.off;
        d.firstOff = "event " + std::to_string(i) + " out of the file's order";
        break;
      }
    }
  }
  return d;
}

class MIDIFileTimingTest : public ::testing::Test {
 protected:
  // The generated files and what mido reads of them and of the songs, made once.
  struct Files {
    media_test::TempDir dir;
    std::map<std::string, FileTimes> views;
    Files() {
      if (media_test::pythonWithMido().empty()) return;
      std::vector<std::string> paths;
      for (const char* name : kGenerated) paths.push_back(dir.file(name));
      for (const std::string& song : songs()) paths.push_back(song);
      views = readViews(media_test::runMidoScript(dir, kScript, paths));
    }
  };
  static Files& files() {
    static Files made;
    return made;
  }
  static std::string generated(const char* name) { return files().dir.file(name); }

  void SetUp() override {
    if (media_test::pythonWithMido().empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with mido");
  }
  void TearDown() override {
    for (const std::string& p : loaded) MediaPool::instance()->unload(p);
  }

  const FileTimes& times(const std::string& path) {
    static const FileTimes none;
    const auto& views = files().views;
    auto it = views.find(path);
    EXPECT_NE(it, views.end()) << path;
    return it == views.end() ? none : it->second;
  }

  // Plays the file from its start to its end on a player: every event at its sample.
  std::vector<Heard> playToTheEnd(const std::string& path, uint32_t block, double speed) {
    MIDIFileBoard board(44100, block);
    MIDIFilePlayer& p = board.add<MIDIFilePlayer>(1);
    loaded.push_back(path);
    EXPECT_TRUE(p.setMIDIFile(path)) << path;
    testing::setReal(p, MIDIFilePlayer::kSpeed, speed);
    testing::setBool(p, MIDIFilePlayer::kPlay, true);
    std::vector<Heard> heard;
    const int64_t most = int64_t(44100.0 * 3600 / block);
    for (int64_t n = 0; n < most; ++n) {
      const std::vector<MIDIEvent> got = board.cycleOne(p);
      if (!p.isPlaying()) break;  // the last block only closes what still sounds
      testing::expectEventRule(got, block);
      for (const MIDIEvent& e : testing::withoutAllNotesOff(got))
        heard.push_back({n * int64_t(block) + e.offset, e.status, e.data1, e.data2});
    }
    board.modules.clear();
    return heard;
  }

  // Runs a looper over `samples` (rounded up to whole blocks).
  std::vector<Heard> loop(const std::string& path, uint32_t block, int64_t& samples) {
    MIDIFileBoard board(44100, block);
    MIDIFileLooper& l = board.add<MIDIFileLooper>(1);
    MediaPool::instance()->load(path);
    loaded.push_back(path);
    Parameter* choice = l.getParameter(MIDIFileLooper::kFile);
    l.setParameterText(choice, MediaPool::instance()->nameForPath(path));
    l.parameterChanged(MIDIFileLooper::kFile, choice);
    std::vector<Heard> heard;
    const int64_t blocks = (samples + block - 1) / block;
    for (int64_t n = 0; n < blocks; ++n) {
      const std::vector<MIDIEvent> got = board.cycleOne(l);
      testing::expectEventRule(got, block);
      for (const MIDIEvent& e : got)
        heard.push_back({n * int64_t(block) + e.offset, e.status, e.data1, e.data2});
    }
    samples = blocks * block;
    board.modules.clear();
    return heard;
  }

  void expectOnTime(const std::string& path) {
    SCOPED_TRACE(path);
    const FileTimes& file = times(path);
    ASSERT_FALSE(file.events.empty());
    struct Run {
      uint32_t block;
      int speedTimes2;
    } runs[] = {{64, 2}, {512, 2}, {2048, 2}, {512, 4}};
    for (const Run& run : runs) {
      SCOPED_TRACE(::testing::Message() << "player, block " << run.block << ", speed x"
                                        << run.speedTimes2 / 2.0);
      const std::vector<Heard> heard = playToTheEnd(path, run.block, run.speedTimes2 / 2.0);
      report("player", path, run.block, compare(file.heard(44100, run.speedTimes2, 1, INT64_MAX),
                                                heard));
    }
    for (const uint32_t block : {64u, 512u, 2048u}) {
      SCOPED_TRACE(::testing::Message() << "looper, block " << block);
      // A pass and a quarter of the file.
      int64_t samples = file.sampleOf(file.scaledTime(file.endTick) * 5 / 4, 44100, 2);
      const std::vector<Heard> heard = loop(path, block, samples);
      report("looper", path, block, compare(file.heard(44100, 2, 2, samples), heard));
    }
  }

  static void report(const char* module, const std::string& path, uint32_t block,
                     const Drift& d) {
    std::printf("%s %s B=%u: %zu events, %zu heard, %zu unmatched, %zu off (max %lld, median %lld)\n",
                module, path.substr(path.rfind('/') + 1).c_str(), block, d.expected, d.heard,
                d.unmatched, d.off, static_cast<long long>(d.maxError),
                static_cast<long long>(d.medianError));
    EXPECT_EQ(d.unmatched, 0u) << "events missing or too many";
    EXPECT_EQ(d.off, 0u) << d.firstOff;
  }

  std::vector<std::string> loaded;
};

// Tempo changes inside a block: the events after a change keep the file's time at every block
// size, also at double speed and round the loop.
TEST_F(MIDIFileTimingTest, EveryEventPlaysAtItsTimeAcrossTempoChanges) {
  expectOnTime(generated("tempo_every_quarter.mid"));
  // Before the first tempo event the file runs at 120 bpm.
  expectOnTime(generated("tempo_late.mid"));
}

TEST_F(MIDIFileTimingTest, SongsOfADebianPackageThatChangeTempoPlayOnTime) {
  if (songs().empty()) SKIP_OR_FAIL_WITHOUT_PEER("the songs of simutrans-data");
  int played = 0;
  for (const std::string& song : songs()) {
    auto it = files().views.find(song);
    if (it == files().views.end() || it->second.tempos.size() < 2) continue;
    expectOnTime(song);
    ++played;
  }
  EXPECT_GT(played, 0) << "no song of simutrans-data changes tempo";
}

// Track chunks beyond the header's count play to their end, like the ones it counts.
TEST_F(MIDIFileTimingTest, TracksBeyondTheHeadersCountPlayToTheirEnd) {
  for (const char* name : {"format0_two_chunks.mid", "header_says_one.mid", "header_says_none.mid"})
    expectOnTime(generated(name));
}

// System common and real-time bytes inside a track are stepped over: the note-off after them
// still comes.
TEST_F(MIDIFileTimingTest, SystemBytesInsideATrackDoNotCutItShort) {
  expectOnTime(generated("system_bytes.mid"));
}

}  // namespace
}  // namespace korvane
