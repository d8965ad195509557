// MIDI files from the world: the MIDI files a Debian package ships and generated edge cases
// (formats 0, 1 and 2, running status, system exclusive, every meta event, tempo and signature
// changes, odd divisions, an SMPTE division) read by the program and, independently, by mido;
// every event of every track must agree. Damaged copies (cuts, wrong chunk lengths) give a
// clear error or the events that are there (at least one), a cut track ending the notes it
// still holds at its cut.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "media/midi_file.h"
#include "support/media_test_support.h"
#include "tests/support/expected_peer.h"

using namespace korvane;
using media_test::LogCapture;
using media_test::TempDir;

namespace {

// The folder of a Debian package's MIDI music (tools/deps installs it).
constexpr const char* kShippedMidiFolder = "/usr/share/planetblupi/music";

// Writes the edge cases into argv[1], then prints for every file named after it (and the
// generated ones first) what an independent reader finds: "file <path>", then "refused" or
// "division", one "ev" line per channel event in the bytes the program gives it, "end" per
// track, the tempo map (last wins at a tick) and the signature map (first wins).
const std::string kMidoScript = std::string(R"PY(import sys, os, mido
M, X = mido.Message, mido.MetaMessage
out = sys.argv[1]
made = []
def save(name, ftype, tpb, tracks):
    f = mido.MidiFile(type=ftype, ticks_per_beat=tpb)
    for t in tracks:
        tr = mido.MidiTrack(); tr.extend(t); f.tracks.append(tr)
    p = os.path.join(out, name); f.save(p); made.append(p)
every_meta = [X('sequence_number', number=7), X('text', text='t'), X('copyright', text='c'),
    X('track_name', name='n'), X('instrument_name', name='i'), X('lyrics', text='l'),
    X('marker', text='m'), X('cue_marker', text='q'), X('device_name', name='d'),
    X('channel_prefix', channel=5), X('midi_port', port=2), X('set_tempo', tempo=123456),
    X('smpte_offset', frame_rate=30, hours=1, minutes=2, seconds=3, frames=4, sub_frames=5),
    X('time_signature', numerator=7, denominator=16), X('key_signature', key='Eb'),
    X('sequencer_specific', data=[0x7D, 1, 2])]
notes = lambda ch, base: [M('note_on', channel=ch, note=base + k % 12, velocity=1 + k * 9 % 127,
    time=k % 3) for k in range(40)] + [M('note_on', channel=ch, note=base + k % 12, velocity=0,
    time=1) for k in range(40)]
save('format0.mid', 0, 96, [every_meta + notes(0, 40) + [
    M('sysex', data=[0x7E, 0x7F, 9, 1], time=5), M('control_change', control=7, value=100),
    M('control_change', control=7, value=90, time=1), M('pitchwheel', pitch=-8192, time=2),
    M('pitchwheel', pitch=8191), M('aftertouch', value=3), M('polytouch', note=9, value=8),
    M('program_change', program=127), X('end_of_track', time=17)]])
save('format1.mid', 1, 480, [
    [X('set_tempo', tempo=500000), X('time_signature', numerator=3, denominator=4),
     X('set_tempo', tempo=400000, time=1440), X('time_signature', numerator=5, denominator=8),
     X('set_tempo', tempo=1, time=960), X('set_tempo', tempo=0xFFFFFF),
     X('time_signature', numerator=2, denominator=2, time=7), X('end_of_track', time=3)],
    notes(3, 60) + [M('note_off', channel=3, note=61, velocity=64, time=1000),
     X('end_of_track')],
    [M('program_change', channel=15, program=1, time=5), M('sysex', data=list(range(100))),
     M('note_on', channel=15, note=127, velocity=127), M('note_off', channel=15, note=127, time=99999),
     X('end_of_track', time=0)]])
save('format2.mid', 2, 7, [[M('note_on', note=50 + k, velocity=64, time=k),
    M('note_off', note=50 + k, time=7 * (k + 1)), X('end_of_track', time=k)] for k in range(3)])
for tpb in (1, 32767):
    save('division%d.mid' % tpb, 1, tpb, [[X('set_tempo', tempo=600000),
        M('note_on', note=1, velocity=1, time=tpb), M('note_off', note=1, time=3 * tpb),
        X('end_of_track')]])
save('smpte.mid', 0, -6360, [[M('note_on', note=1, velocity=1), X('end_of_track', time=40)]])
for p in made + sys.argv[2:]:
    print('file', p)
    f = mido.MidiFile(p)
    if f.ticks_per_beat == 0 or f.ticks_per_beat & 0x8000 or f.ticks_per_beat < 0:
        print('refused'); continue
    print('division', f.ticks_per_beat)
    tempos, sigs = {}, {}
)PY") + media_test::kMidoTrackWalk + R"PY(
            elif m.type == 'time_signature':
                if m.denominator <= 64: sigs.setdefault(tick, (m.numerator, m.denominator))
        print('end', i, tick if end is None else end)
    sigs = sigs or {0: (4, 4)}  # the program's bar layout puts in 4/4 when there is none
    for t in sorted(tempos): print('tempo %d %.9g' % (t, 60000000.0 / tempos[t]))
    for t in sorted(sigs): print('sig', t, sigs[t][0], sigs[t][1])
)PY";

// What the program reads from path, in the script's form.
std::string programView(const std::string& path) {
  MIDIFile f(path);
  std::ostringstream out;
  out << "file " << path << "\n";
  if (!f.open() || !f.init()) {
    out << "refused\n";
    return out.str();
  }
  // Positions back to ticks: the division is what the header says.
  std::ifstream in(path, std::ios::binary);
  char header[14] = {};
  in.read(header, sizeof header);
  const int division = (uint8_t(header[12]) << 8) | uint8_t(header[13]);
  out << "division " << division << "\n";
  auto tick = [&](double position) { return std::llround(position * division); };
  for (const auto& [index, track] : f.tracks) {
    for (const auto& [position, event] : track.events) {
      uint8_t s, d1, d2;
      event->getBytes(s, d1, d2);
      out << "ev " << index << " " << tick(position) << " " << int(s) << " " << int(d1) << " "
          << int(d2) << "\n";
    }
    out << "end " << index << " " << tick(track.endPosition) << "\n";
  }
  for (const auto& [position, bpm] : f.tempos) {
    char line[64];
    std::snprintf(line, sizeof line, "tempo %lld %.9g\n", tick(position), bpm);
    out << line;
  }
  for (const auto& [position, sig] : f.timeSignatures)
    out << "sig " << tick(position) << " " << sig.numerator << " " << sig.denominator << "\n";
  return out.str();
}

// Every file the package ships (ten of one composer's hand, from two tools).
std::vector<std::string> shippedMidiFiles() { return media_test::midiFilesIn(kShippedMidiFolder); }

// The script's output split per file.
std::map<std::string, std::string> midoViews(const std::string& text) {
  std::map<std::string, std::string> views;
  std::istringstream in(text);
  std::string line, current;
  while (std::getline(in, line)) {
    if (line.rfind("file ", 0) == 0) current = line.substr(5);
    views[current] += line + "\n";
  }
  return views;
}

// The "ev" lines of one track in a view.
std::vector<std::string> trackEvents(const std::string& view, int track) {
  std::vector<std::string> events;
  std::istringstream in(view);
  std::string line;
  const std::string prefix = "ev " + std::to_string(track) + " ";
  while (std::getline(in, line))
    if (line.rfind(prefix, 0) == 0) events.push_back(line);
  return events;
}

// The note-offs that end, at the time of the last event, the notes events (lines of one track)
// leave on, in the lines' form.
std::vector<std::string> closingNoteOffs(const std::vector<std::string>& events) {
  std::map<std::pair<int, int>, int> on;  // (channel, key): notes on
  std::string track = "0";
  long long last = 0;
  for (const std::string& e : events) {
    std::istringstream in(e);
    std::string ev;
    long long tick = 0;
    int status = 0, d1 = 0, d2 = 0;
    in >> ev >> track >> tick >> status >> d1 >> d2;
    last = tick;
    const int kind = status & 0xF0;
    if (kind == 0x90) ++on[{status & 0x0F, d1}];
    if (kind == 0x80 && on[{status & 0x0F, d1}] > 0) --on[{status & 0x0F, d1}];
  }
  std::vector<std::string> offs;
  for (const auto& [note, count] : on)
    for (int k = 0; k < count; ++k)
      offs.push_back("ev " + track + " " + std::to_string(last) + " " +
                     std::to_string(0x80 | note.first) + " " + std::to_string(note.second) + " 0");
  return offs;
}

// mido reads the files once for the suite.
class MIDIFileCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    const std::string py = media_test::pythonWithMido();
    shipped = shippedMidiFiles();
    if (py.empty() || shipped.empty()) return;
    views = midoViews(media_test::runMidoScript(*dir, kMidoScript, shipped));
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }
  void SetUp() override {
    if (media_test::pythonWithMido().empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with mido");
    if (shipped.empty()) SKIP_OR_FAIL_WITHOUT_PEER("the MIDI files of planetblupi-music-midi");
  }

  static inline TempDir* dir = nullptr;
  static inline std::vector<std::string> shipped;
  static inline std::map<std::string, std::string> views;
};

TEST_F(MIDIFileCorpus, EveryEventAgreesWithAnIndependentReader) {
  ASSERT_EQ(views.size(), 6 + shipped.size()) << (views.empty() ? "" : views.begin()->second);
  EXPECT_EQ(views.at(dir->file("smpte.mid")), "file " + dir->file("smpte.mid") + "\nrefused\n");
  for (const auto& [path, expected] : views) {
    LogCapture quiet;
    const std::string seen = programView(path);
    quiet.text();
    if (seen == expected) continue;
    // The first line that differs, to tell what went wrong.
    std::istringstream a(seen), b(expected);
    std::string la, lb;
    int line = 0;
    while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
    ADD_FAILURE() << path << " line " << line << ": program \"" << la << "\", mido \"" << lb
                  << "\"";
  }
}

TEST_F(MIDIFileCorpus, DamagedCopiesGiveAnErrorOrTheEventsThatAreThere) {
  std::vector<std::string> sources;
  for (const auto& [path, view] : views)
    if (path.rfind(dir->path(), 0) == 0 && view.find("refused") == std::string::npos)
      sources.push_back(path);
  sources.push_back(shipped.front());
  sources.push_back(shipped.back());
  const std::string damaged = dir->file("damaged.mid");
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    const std::vector<uint8_t> good = media_test::readBytes(source);
    const std::string intact = programView(source);
    // Cuts: what is read is the start of every track.
    for (int k = 1; k < 10; ++k) {
      const size_t cut = good.size() * size_t(k) / 10;
      media_test::writeBytes(damaged, std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
      LogCapture log;
      const std::string seen = programView(damaged);
      const std::string logged = log.text();  // capture ends before any failure is printed
      if (seen.find("refused") != std::string::npos) {
        EXPECT_NE(logged.find("MIDI file cannot be read: "), std::string::npos) << cut << logged;
        continue;
      }
      // A cut copy that loads has something to play.
      EXPECT_NE(seen.find("\nev "), std::string::npos) << cut << " loads without an event";
      for (int t = 0; t < 16; ++t) {
        // The start of the whole track, then note-offs at the cut for the notes it still held.
        const std::vector<std::string> part = trackEvents(seen, t);
        const std::vector<std::string> whole = trackEvents(intact, t);
        const auto read = std::mismatch(part.begin(), part.end(), whole.begin(), whole.end()).first;
        EXPECT_EQ(closingNoteOffs(std::vector<std::string>(part.begin(), read)),
                  std::vector<std::string>(read, part.end()))
            << cut << " track " << t;
      }
    }
    // Wrong chunk lengths in the header and the first track: never a crash or a hang.
    struct Length {
      size_t at;
      uint32_t value;
    } lengths[] = {{4, 0}, {4, 5}, {4, 0xFFFFFFFF}, {18, 0}, {18, 3}, {18, 0xFFFFFFFF}};
    for (const Length& l : lengths) {
      std::vector<uint8_t> bytes = good;
      for (int i = 0; i < 4; ++i) bytes[l.at + size_t(i)] = uint8_t(l.value >> (24 - 8 * i));
      media_test::writeBytes(damaged, bytes);
      LogCapture log;
      const std::string seen = programView(damaged);
      const std::string logged = log.text();
      if (seen.find("refused") != std::string::npos) {
        EXPECT_NE(logged.find("MIDI file cannot be read: "), std::string::npos) << l.at << logged;
      }
    }
  }
}

}  // namespace
