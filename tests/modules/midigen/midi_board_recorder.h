#pragma once
// The offline render's recorder with a MIDI input as well (input 1): every event it gathers after
// the cycle, at its position from the render's start, each block checked against the event rule.

#include <cstdint>
#include <mutex>
#include <vector>

#include "model/event_rules.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {

class MIDIBoardRecorder : public Recorder {
 public:
  struct Heard {
    int64_t at;  // the cycle's stamp + the event's offset
    MIDIEvent event;
  };
  MIDIBoardRecorder() : Recorder(1) { setPortCounts(PortKind::MIDI, 1, 0); }
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stamps.size() < limit) {
        expectEventRule(midiInput(0), getDSPInfo()->bufferSize);
        for (const MIDIEvent& e : midiInput(0)) heard.push_back({int64_t(stamp) + e.offset, e});
      }
    }
    Recorder::tick(stamp, isPre);
  }
  std::vector<Heard> heard;  // under `mutex`
};

}  // namespace korvane::testing
