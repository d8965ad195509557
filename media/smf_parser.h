#pragma once
// A Standard MIDI File parser over bytes in memory. It walks the chunks of
// the file (skipping chunks it does not know, unwrapping a RIFF RMID file)
// and hands every event of every track to the callbacks of a subclass, with
// the current time in ticks. A damaged body stops the parser at the damage
// and keeps what was handed out before, except that a track chunk found
// inside a chunk whose length runs over it is read from where it starts;
// bytes that are no MIDI file at all are refused before any callback.

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvane {

class SmfParser {
 public:
  virtual ~SmfParser() = default;

  // Parses size bytes. False (with the reason in refusal()) when the bytes
  // hold no Standard MIDI File header or no track chunk, or the header
  // callback refused the file.
  bool parse(const uint8_t* data, size_t size);
  const std::string& refusal() const { return refusal_; }
  // After parse: the first damage that stopped reading a track or the file (empty when none),
  // and the number of track chunks read.
  const std::string& damage() const { return damage_; }
  int tracksRead() const { return tracksRead_; }

 protected:
  virtual void onHeader(int format, int trackCount, int division) = 0;
  virtual void onTrackStart() = 0;
  // After the last event of a track; endOfTrack tells whether the track
  // closed with its end-of-track event (else it was cut short).
  virtual void onTrackEnd(bool endOfTrack) = 0;
  virtual void onError(const std::string& text) = 0;
  virtual void onEndOfTrack() = 0;
  virtual void onNoteOn(int channel, int key, int velocity) = 0;
  virtual void onNoteOff(int channel, int key, int velocity) = 0;
  virtual void onKeyPressure(int channel, int key, int value) = 0;
  virtual void onController(int channel, int controller, int value) = 0;
  virtual void onProgram(int channel, int program) = 0;
  virtual void onChannelPressure(int channel, int value) = 0;
  virtual void onPitchBend(int channel, int first, int second) = 0;
  virtual void onSysex(size_t length, const uint8_t* bytes) = 0;
  virtual void onArbitrary(size_t length, const uint8_t* bytes) = 0;
  virtual void onSequenceNumber(int number) = 0;
  virtual void onText(int type, size_t length, const uint8_t* bytes) = 0;
  virtual void onChannelPrefix(int channel) = 0;
  virtual void onPortPrefix(int port) = 0;
  virtual void onTempo(int32_t microsPerQuarter) = 0;
  virtual void onSmpteOffset(int hours, int minutes, int seconds, int frames, int subframes) = 0;
  virtual void onTimeSignature(int nn, int dd, int cc, int bb) = 0;
  virtual void onKeySignature(int sharps, int minor) = 0;
  virtual void onSequencerSpecific(size_t length, const uint8_t* bytes) = 0;
  virtual void onOtherMeta(int type, size_t length, const uint8_t* bytes) = 0;

  // Absolute time of the event being handed out, in ticks of the track.
  int64_t currentTicks() const { return ticks_; }
  // Called by onHeader to refuse the file: no track is read.
  void refuse(const std::string& reason) { refusal_ = reason; }

 private:
  // Parses one track chunk's bytes; false when it stopped at damage. stoppedAt is set to the
  // byte after the track's end-of-track event, or to where the damage stopped it.
  bool parseTrack(const uint8_t* data, size_t size, bool truncated, size_t& stoppedAt);
  void meta(int type, size_t length, const uint8_t* bytes);

  int64_t ticks_ = 0;
  std::string refusal_;
  std::string damage_;
  int tracksRead_ = 0;
};

}  // namespace korvane
