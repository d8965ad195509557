#pragma once
// Standard MIDI Files read whole into memory (through the SMF parser):
// every event of every track merged by position in quarter notes, with the
// tempo map, time signatures, bars and length.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/media_file.h"

namespace korvane {

// One event of a track.
class Kmds_midiEvent {
 public:
  explicit Kmds_midiEvent(int32_t ch) : channel(ch) {}
  virtual ~Kmds_midiEvent() = default;
  virtual void getBytes(uint8_t& status, uint8_t& data1, uint8_t& data2) const = 0;

  int32_t channel;  // 0 to 15
};

class Kmds_note : public Kmds_midiEvent {
 public:
  Kmds_note(int32_t ch, int64_t key, double vel, double pos, bool on)
      : Kmds_midiEvent(ch),
        pitch(key),
        pitchValue(static_cast<double>(key)),
        velocity(vel),
        position(pos),
        noteOn(on) {}
  void getBytes(uint8_t& status, uint8_t& data1, uint8_t& data2) const override;

  int64_t pitch;
  double pitchValue;
  double velocity;  // MIDI velocity / 127
  double position;  // quarter notes
  bool noteOn;
};

class Kmds_simple : public Kmds_midiEvent {
 public:
  Kmds_simple(int32_t ch, int32_t kind, int32_t d1, int32_t d2)
      : Kmds_midiEvent(ch), statusKind(kind), data1(d1), data2(d2) {}
  void getBytes(uint8_t& status, uint8_t& d1, uint8_t& d2) const override;

  int32_t statusKind;  // 0xA0, 0xB0, 0xC0, 0xD0 or 0xE0
  int32_t data1;
  int32_t data2;
};

// Events by position; an event added at a position already present goes
// after the events there. The track does not own the events.
class Kmds_track {
 public:
  virtual ~Kmds_track() = default;
  void add(double position, Kmds_midiEvent* event) { events.emplace(position, event); }

  double endPosition = 0.0;
  std::multimap<double, Kmds_midiEvent*> events;
};

// One bar (32 bytes; players copy it whole).
struct MIDIFileBar {
  double begin = 0.0;
  double end = 0.0;  // exclusive
  int32_t numerator = 4;
  int32_t denominator = 4;
  int32_t index = 0;
  int32_t spare = 0;
};
static_assert(sizeof(MIDIFileBar) == 32);

struct MIDITimeSignature {
  int32_t numerator = 4;
  int32_t denominator = 4;
};

// One stretch of the file at one tempo: from position on, at bpm, starting `seconds` after the
// file's start (long double, so that the sample of an event late in a long file is exact).
struct MIDITempoSegment {
  double position = 0.0;
  double bpm = 120.0;
  long double seconds = 0.0L;
};

class MIDIFile : public MediaFile {
 public:
  explicit MIDIFile(std::string path);
  ~MIDIFile() override;
  MIDIFile(const MIDIFile&) = delete;
  MIDIFile& operator=(const MIDIFile&) = delete;

  // Reads the file. False (with an error line) when it cannot be opened or
  // holds no Standard MIDI File (no header, no track, a division of 0 or in
  // SMPTE form); a damaged body stops the parser and keeps what was read.
  bool open();
  // The same over bytes already in memory.
  bool readBytes(const uint8_t* data, size_t size);
  // Length, merged list and bars. False (with an error line) when the bar
  // layout would be unreasonably large.
  bool init();

  const std::string& fileName() const { return path; }
  bool findSegmentAt(size_t& index, double position, MIDIFileBar& out, bool restart) const;

  // The file's time (set by init): 120 bpm until the first tempo event, then each tempo from
  // its position on. Seconds from the file's start at a position and back, and the tempo there.
  long double secondsAt(double position) const;
  double positionAt(long double seconds) const;
  double tempoAt(double position) const;

  bool getInfo(std::vector<MediaInfoRow>& rows) override;
  int kind() const override { return kMediaMIDI; }
  static void getColumnNames(std::vector<std::string>& names);

  // Reader callbacks.
  void addTimeSignature(double position, double numerator, double denominator);
  void setTempo(double position, double bpm);

  // Builds tempoSegments from tempos (init).
  void layOutTempo();

  // The most bars a file may lay out.
  static constexpr size_t kMaxBars = 1000000;

  int64_t trackCount = 0;
  int64_t measureCount = 0;
  double length = 0.0;
  std::string path;
  // After open: what damage the file holds and what was done about it (naming the file), for
  // the user; empty for a sound file.
  std::string damage;
  std::map<double, double> tempos;
  std::map<double, MIDITimeSignature> timeSignatures;
  std::vector<MIDIFileBar> bars;
  std::vector<MIDITempoSegment> tempoSegments;  // by position; the first starts at 0
  Kmds_track merged;
  std::map<int32_t, Kmds_track> tracks;
};

}  // namespace korvane
