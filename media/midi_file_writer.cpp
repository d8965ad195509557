/*
 * Writes events and tempo or signature changes as a single MIDI track. write() merges the two
 * sorted inputs by position, and the put functions turn each entry into a delta time and its
 * bytes. Deltas depend on the last tick written, so entries have to go out in time order. A failed
 * write sets a flag that stays set and decides the final result.
 */
#include "media/midi_file_writer.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "model/note_monitor.h"
#include "runtime/log.h"

namespace korvane {

MidiFileWriter::MidiFileWriter(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) logError("MidiFileWriter: cannot create " + path + ": " + std::strerror(errno));
}

// Closes the file only if write() never ran to its end, since write() closes it itself and clears
// the pointer.
MidiFileWriter::~MidiFileWriter() {
  if (file_) std::fclose(file_);
}

void MidiFileWriter::putByte(uint8_t b) {
  if (std::fputc(b, file_) == EOF) failed_ = true;
}

void MidiFileWriter::putBytes(const uint8_t* bytes, size_t n) {
  if (n && std::fwrite(bytes, 1, n, file_) != n) failed_ = true;
}

// Writes seven bits per byte, highest group first, with the top bit set on all but the last: 960
// becomes 0x87 0x40. The loop collects the groups lowest first, hence the walk back. Zero still
// gives one byte.
void MidiFileWriter::putVarLen(uint32_t value) {
  value &= 0x0FFFFFFF;
  uint8_t groups[4];
  int n = 0;
  do {
    groups[n++] = value & 0x7F;
    value >>= 7;
  } while (value && n < 4);
  while (n > 0) {
    --n;
    putByte(static_cast<uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
  }
}

void MidiFileWriter::putDelta(double position) {
  // Rounds the absolute position and takes the difference of ticks, so rounding errors do not add
  // up over the file. Position 1.5 is tick 1440.
  const int64_t tick = static_cast<int64_t>(std::trunc(ticksPerQuarter_ * position + 0.5));
  const int64_t delta = tick - lastTick_;
  putVarLen(delta < 0 ? 0 : static_cast<uint32_t>(delta > 0x0FFFFFFF ? 0x0FFFFFFF : delta));
  lastTick_ = tick;
}

void MidiFileWriter::putChannelEvent(double position, const MIDIEvent& e) {
  // Anything but a channel message is dropped before putDelta(), so the time it would have used
  // stays in the next event's delta.
  if (e.status >= 0xF0 || e.status < 0x80) return;
  putDelta(position);
  const uint8_t kind = e.status & 0xF0;
  // Data bytes must keep the top bit clear, or a reader would take them for a status byte.
  const uint8_t bytes[3] = {e.status, static_cast<uint8_t>(e.data1 & 0x7F),
                            static_cast<uint8_t>(e.data2 & 0x7F)};
  putBytes(bytes, kind == 0xC0 || kind == 0xD0 ? 2 : 3);
}

void MidiFileWriter::putChange(double position, const MidiTempoChange& c) {
  // A tempo that gives no valid meta event (0 or fewer microseconds per
  // quarter, or none at all) is not written; the previous one stays.
  const double micros = c.tempo > 0 ? std::round(60000000.0 / c.tempo) : 0.0;
  // The current values start at -1, so the first valid tempo is written even if it is the usual
  // 120.
  const bool tempoDiffers = c.tempo != currentTempo_ && micros >= 1.0;
  const bool signatureDiffers =
      c.numerator != currentNumerator_ || c.denominator != currentDenominator_;
  if (!tempoDiffers && !signatureDiffers) return;
  if (tempoDiffers) {
    putDelta(position);
    // The meta event has three bytes for the value, hence the cap. 120 bpm gives 500000, written
    // as 07 A1 20.
    const uint32_t value = micros > 0xFFFFFF ? 0xFFFFFF : static_cast<uint32_t>(micros);
    const uint8_t meta[6] = {0xFF,
                             0x51,
                             0x03,
                             static_cast<uint8_t>(value >> 16),
                             static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value)};
    putBytes(meta, sizeof(meta));
    currentTempo_ = c.tempo;
  }
  if (signatureDiffers) {
    putDelta(position);
    uint8_t exponent = 0;
    // The format stores the denominator as a power of two: 8 is halved three times, giving 3.
    for (int32_t d = c.denominator; d > 1; d /= 2) ++exponent;
    const uint8_t meta[7] = {0xFF,     0x58, 0x04, static_cast<uint8_t>(c.numerator),
                             exponent, 0x18, 0x08};
    putBytes(meta, sizeof(meta));
    currentNumerator_ = c.numerator;
    currentDenominator_ = c.denominator;
  }
}

bool MidiFileWriter::write(const std::multimap<double, MIDIEvent>& events,
                           const std::map<double, MidiTempoChange>& changes, bool formatOne) {
  if (!file_) return false;

  // The last two bytes are the division, 0x03C0 = 960, and must agree with kTicksPerQuarter.
  const uint8_t header[14] = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, static_cast<uint8_t>(formatOne ? 1 : 0), 0, 1, 0x03, 0xC0};
  putBytes(header, sizeof(header));
  const uint8_t trackHeader[8] = {'M', 'T', 'r', 'k', 0, 0, 0, 0};
  putBytes(trackHeader, 4);
  // The track length is not known yet; its place is remembered and four zero bytes hold it until
  // the end.
  const long placeholder = std::ftell(file_);
  putBytes(trackHeader + 4, 4);

  std::vector<MIDIEvent> walked;
  walked.reserve(events.size());
  double tMax = 0.0;
  auto e = events.begin();
  auto c = changes.begin();
  while (e != events.end() || c != changes.end()) {
    if (e != events.end() && (c == changes.end() || e->first <= c->first)) {
      putChannelEvent(e->first, e->second);
      walked.push_back(e->second);
      if (e->first > tMax) tMax = e->first;
      ++e;
    } else {
      putChange(c->first, c->second);
      if (c->first > tMax) tMax = c->first;
      ++c;
    }
  }

  MIDINoteMonitor monitor(true);
  monitor.trackEvents(walked);
  std::vector<MIDIEvent> closing;
  monitor.closeAllNotes(closing, 0);
  // Notes still sounding are ended at the latest position seen, whether that was an event or a
  // change.
  for (const MIDIEvent& off : closing) putChannelEvent(tMax, off);

  const uint8_t endOfTrack[4] = {0x00, 0xFF, 0x2F, 0x00};
  putBytes(endOfTrack, sizeof(endOfTrack));

  const long end = std::ftell(file_);
  // The length covers what follows the length field: with no events, 26 - 18 - 4 = 4, just the
  // end-of-track event.
  const uint32_t length = static_cast<uint32_t>(end - placeholder - 4);
  const uint8_t lengthBytes[4] = {static_cast<uint8_t>(length >> 24),
                                  static_cast<uint8_t>(length >> 16),
                                  static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  if (placeholder < 0 || end < 0 || std::fseek(file_, placeholder, SEEK_SET) != 0)
    failed_ = true;
  else
    putBytes(lengthBytes, 4);
  std::fseek(file_, end, SEEK_SET);
  // Buffered bytes may reach the disk only now, so the result of closing counts as well. The null
  // pointer keeps the destructor from closing again.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_) logError("MidiFileWriter: writing failed for " + path_);
  return !failed_;
}

}  // namespace korvane
