#pragma once
// A transport that a test writes block by block, for modules that follow a sync source.

#include <cmath>
#include <cstdint>
#include <functional>

#include "model/sync.h"

namespace korvane::testing {

// `script` fills the record for the block that starts at the given sample position; the record
// is validated and handed to the listeners as a source's publication does.
class ScriptedTransport : public SyncSource {
 public:
  void notifyListeners() override {
    if (script) script(transport_, position);
    transport_.validate(block, rate, "Scripted");
    position += block;
    SyncSource::notifyListeners();
  }
  std::function<void(TransportInfo&, int64_t)> script;
  int64_t position = 0;
  uint32_t block = 512;
  double rate = 48000.0;
};

// Plays from position 0 at a fixed tempo, 4/4.
inline std::function<void(TransportInfo&, int64_t)> steadyPlay(double tempo, double rate) {
  return [=](TransportInfo& t, int64_t at) {
    t.playing = 1;
    t.tempo = tempo;
    t.ppqPos = double(at) / rate * tempo / 60.0;
    t.barStartPpq = std::trunc(t.ppqPos / 4.0) * 4.0;
  };
}

}  // namespace korvane::testing
