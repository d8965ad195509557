#pragma once
// Writer of one-track Standard MIDI Files at 960 ticks per quarter note.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "model/records.h"

namespace korvane {

// A tempo and time-signature change at a position.
struct MidiTempoChange {
  int32_t numerator = 4;
  int32_t denominator = 4;
  double tempo = 120.0;  // beats per minute
};

class MidiFileWriter {
 public:
  // Opens path for writing, replacing an existing file. A path that cannot
  // be created is logged; write() then writes nothing and gives false.
  explicit MidiFileWriter(const std::string& path);
  ~MidiFileWriter();
  MidiFileWriter(const MidiFileWriter&) = delete;
  MidiFileWriter& operator=(const MidiFileWriter&) = delete;

  // Writes the whole file (events and changes keyed by position in quarter
  // notes; at equal positions events come first), closes every note still
  // held at the end and closes the file. True when every byte reached the
  // file. Call once.
  bool write(const std::multimap<double, MIDIEvent>& events,
             const std::map<double, MidiTempoChange>& changes, bool formatOne);

  static constexpr int32_t kTicksPerQuarter = 960;

 private:
  void putByte(uint8_t b);
  void putBytes(const uint8_t* bytes, size_t n);
  void putDelta(double position);
  void putVarLen(uint32_t value);
  void putChannelEvent(double position, const MIDIEvent& event);
  void putChange(double position, const MidiTempoChange& change);

  std::string path_;
  std::FILE* file_ = nullptr;
  int32_t ticksPerQuarter_ = kTicksPerQuarter;
  double currentTempo_ = -1.0;
  int32_t currentNumerator_ = -1;
  int32_t currentDenominator_ = -1;
  int64_t lastTick_ = 0;
  bool failed_ = false;
};

}  // namespace korvane
