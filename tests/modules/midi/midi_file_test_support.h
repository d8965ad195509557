#pragma once
// The MIDI file player's and looper's rig: SMFs made by mido (1000 ticks per quarter note, so
// that 10 ticks are 0.01 quarter notes), loaded into the media pool as the program loads them,
// and a small board whose cycle first ticks the sync-source manager and then pulls every MIDI
// output of the module, as the running board's cycle does.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "media/media_pool.h"
#include "model/event_rules.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {

// Every SMF the tests use, made by one python run: name -> path.
class MidoTestFiles {
 public:
  bool make() {
    const std::string py = media_test::pythonWithMido();
    if (py.empty()) return false;
    const std::string script = dir_.file("make.py");
    std::ofstream(script) << R"(import mido, sys, os
out = sys.argv[1]
def msg(kind, t, **kw): return mido.Message(kind, time=t, **kw)
def meta(kind, t, **kw): return mido.MetaMessage(kind, time=t, **kw)
def save(name, ftype, tracks):
    f = mido.MidiFile(type=ftype, ticks_per_beat=1000)
    for events in tracks:
        tr = mido.MidiTrack()
        for e in events: tr.append(e)
        f.tracks.append(tr)
    f.save(os.path.join(out, name))
# type 0: a note 0.01 quarter notes in, at 120 bpm; length 4
save('offsets.mid', 0, [[meta('set_tempo', 0, tempo=500000), msg('note_on', 10, note=60, velocity=100),
    msg('note_off', 490, note=60, velocity=0), meta('end_of_track', 3500)]])
# type 1: 120 bpm, 240 bpm from 0.01; a note at 0.01 on the second track
save('tempo.mid', 1, [[meta('set_tempo', 0, tempo=500000), meta('set_tempo', 10, tempo=250000),
    meta('end_of_track', 3990)], [msg('note_on', 10, note=62, velocity=90),
    msg('note_off', 990, note=62, velocity=0), meta('end_of_track', 3000)]])
# one bar of 4/4: notes at 0.005 and 1.0 (held), a controller at 2.005, a note-off at 3.5
save('loop4.mid', 0, [[meta('set_tempo', 0, tempo=500000), msg('note_on', 5, note=64, velocity=80),
    msg('note_on', 995, note=71, velocity=70), msg('control_change', 1005, control=7, value=99),
    msg('note_off', 1495, note=71, velocity=0), meta('end_of_track', 500)]])
# 3/4, ends at 5 quarter notes, inside the second bar (3..6); note 67 is still held at the end
save('ends_in_bar.mid', 1, [[meta('time_signature', 0, numerator=3, denominator=4),
    meta('set_tempo', 0, tempo=500000), meta('end_of_track', 5000)],
    [msg('note_on', 0, note=60, velocity=100), msg('note_off', 1000, note=60, velocity=0),
     msg('note_on', 1500, note=67, velocity=100), meta('end_of_track', 2500)]])
# a conductor (3/4, 120 then 90 bpm at 2) and three tracks on channels 0, 1, 2
save('three_tracks.mid', 1, [[meta('time_signature', 0, numerator=3, denominator=4),
    meta('set_tempo', 0, tempo=500000), meta('set_tempo', 2000, tempo=666667),
    meta('end_of_track', 4000)]] +
    [[msg('note_on', 0, channel=c, note=60 + c, velocity=100),
      msg('note_off', 500, channel=c, note=60 + c, velocity=0), meta('end_of_track', 0)]
     for c in range(3)])
# 33 tracks, one note each
save('many_tracks.mid', 1, [[msg('note_on', 0, channel=k % 16, note=40 + k, velocity=64),
    msg('note_off', 100, channel=k % 16, note=40 + k, velocity=0)] for k in range(33)])
# lengths 8 and 16, a note every quarter note, no tempo map
for n in (8, 16):
    save('len%d.mid' % n, 0, [[x for q in range(n) for x in
        (msg('note_on', 0, note=50 + q % 12, velocity=60), msg('note_off', 1000, note=50 + q % 12, velocity=0))]])
# a file of one track and no events
save('one_track_empty.mid', 0, [[meta('end_of_track', 0)]])
# no tracks at all
save('no_tracks.mid', 1, [])
)";
    return media_test::run(media_test::quote(py) + " " + media_test::quote(script) + " " +
                           media_test::quote(dir_.path())) == 0;
  }
  std::string path(const std::string& name) const { return dir_.file(name); }
  // Loads the file into the media pool; its short pool name.
  std::string load(const std::string& name) {
    MediaPool* pool = MediaPool::instance();
    pool->load(path(name));
    loaded_.push_back(path(name));
    return pool->nameForPath(path(name));
  }
  void unloadAll() {
    for (const std::string& p : loaded_) MediaPool::instance()->unload(p);
    loaded_.clear();
  }
  const media_test::TempDir& dir() const { return dir_; }

 private:
  media_test::TempDir dir_;
  std::vector<std::string> loaded_;
};

// One board cycle: the sync-source manager's tick, then a pull of every MIDI output.
class MIDIFileBoard : public Board {
 public:
  MIDIFileBoard(int rate = 44100, uint32_t block = 512) : Board(rate, block) {}
  std::vector<std::vector<MIDIEvent>> cycleAll(Zimble& m) {
    context.sources.tick();
    std::vector<std::vector<MIDIEvent>> got;
    for (PortDescriptor& port : m.getPorts(kSideOutput)) {
      std::vector<MIDIEvent> events;
      if (port.kind == PortKind::MIDI) m.pull(&port, stamp, nullptr, &events, nullptr, nullptr);
      got.push_back(events);
    }
    stamp += dsp.bufferSize;
    return got;
  }
  std::vector<MIDIEvent> cycleOne(Zimble& m) { return cycleAll(m).at(0); }
};

// Every event keeps the rule (offset inside the block, valid bytes) and the offsets are in order.
inline void expectEventRule(const std::vector<MIDIEvent>& events, uint32_t block) {
  int32_t last = 0;
  for (const MIDIEvent& e : events) {
    EXPECT_TRUE(keepsEventRule(e, block)) << int(e.status) << " at " << e.offset;
    EXPECT_GE(e.offset, last);
    last = e.offset;
  }
}

inline bool isAllNotesOffBlock(const std::vector<MIDIEvent>& events) {
  if (events.size() < 32) return false;
  for (int c = 0; c < 16; ++c) {
    const MIDIEvent& a = events[size_t(2 * c)];
    const MIDIEvent& b = events[size_t(2 * c + 1)];
    if (a.status != (0xB0 | c) || a.data1 != 123 || b.status != (0xB0 | c) || b.data1 != 120)
      return false;
  }
  return true;
}

// The note and controller events, without the all-notes-off part.
inline std::vector<MIDIEvent> withoutAllNotesOff(const std::vector<MIDIEvent>& events) {
  if (!isAllNotesOffBlock(events)) return events;
  return std::vector<MIDIEvent>(events.begin() + 32, events.end());
}

// The player's and looper's test fixture: the mido files made once per test, the board torn down
// before the files leave the pool.
class MIDIFileModuleTest : public ::testing::Test {
 protected:
  explicit MIDIFileModuleTest(uint32_t block = 512) : board(44100, block) {}
  void SetUp() override {
    if (!files.make()) {
      SKIP_OR_FAIL_WITHOUT_PEER("python3 with mido");
    }
  }
  void TearDown() override {
    board.modules.clear();
    files.unloadAll();
  }
  // Chooses a pool file (or "        None" for an empty name) through a file choice, as the
  // editor does.
  void chooseFile(Zimble& m, int32_t id, const std::string& file) {
    const std::string name = file.empty() ? std::string("        None") : files.load(file);
    Parameter* choice = m.getParameter(id);
    m.setParameterText(choice, name);
    m.parameterChanged(id, choice);
  }
  MidoTestFiles files;
  MIDIFileBoard board;
};

}  // namespace korvane::testing
