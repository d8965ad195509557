/*
 * Turns the bytes of a Standard MIDI File into event lists for its tracks, a tempo map and a grid
 * of bars. open() loads the file and hands it to readBytes(), where the parser drives the reader
 * class, whose callbacks fill the tracks, tempos and time signatures of the target MIDIFile.
 * init() must follow: from these it works out the length, the tempo segments, the merged list and
 * the bars, which the time conversions and the bar lookup then read. The merged list holds the
 * same event pointers as the tracks, and the tracks are what the destructor frees.
 */
#include "media/midi_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "media/media_pool.h"
#include "media/smf_parser.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

void Kmds_note::getBytes(uint8_t& status, uint8_t& data1, uint8_t& data2) const {
  // The low four bits carry the channel: a note-on for channel 9 gives 0x99, a note-off 0x89.
  status = static_cast<uint8_t>((noteOn ? 0x90 : 0x80) + (channel & 0x0F));
  data1 = static_cast<uint8_t>(pitch & 0xFF);
  // Undoes the division by 127 made when the note was read, with rounding: 100 is held as about
  // 0.787, and 0.787 * 127 + 0.5 truncates back to 100. The cap keeps 1.0 and above at the 7-bit
  // maximum.
  data2 = velocity >= 1.0 ? 127 : static_cast<uint8_t>(std::trunc(velocity * 127.0 + 0.5));
}

void Kmds_simple::getBytes(uint8_t& status, uint8_t& d1, uint8_t& d2) const {
  // statusKind has its low four bits clear, so the channel can be or-ed in: 0xB0 with channel 2
  // gives 0xB2.
  status = static_cast<uint8_t>(statusKind | (channel & 0x0F));
  d1 = static_cast<uint8_t>(data1 & 0xFF);
  d2 = static_cast<uint8_t>(data2 & 0xFF);
}

// The program's reader: the parser calls these for everything it finds in
// the file.
class Kmds_midifile_reader : public SmfParser {
 public:
  // The target is borrowed and written to by the callbacks, so it must outlive the reader.
  explicit Kmds_midifile_reader(MIDIFile* target) : target_(target) {}
  // Notes that cut tracks still held, ended at their cuts.
  int closedNotes() const { return closedNotes_; }

 protected:
  void onTrackStart() override {
    logInfo("starting new track");
    held_.clear();
  }
  void onTrackEnd(bool endOfTrack) override {
    // A track cut short ends where its last event stands, so the length
    // covers every event that was read; the notes it still holds end there too, not at
    // the end of the file.
    if (!endOfTrack) {
      target_->tracks[track_].endPosition = position();
      // The counts are moved to a local map because addNote() below looks up and erases entries in
      // held_, which must not be the map being walked.
      const std::map<int, int> held = std::move(held_);
      for (const auto& [note, count] : held) {
        // Adds one note-off for each note-on still open, at the current position. The shift and
        // mask undo the packing of addNote(): 1188 gives channel 9 and key 36.
        for (int k = 0; k < count; ++k) addNote(note >> 7, note & 0x7F, 0, false);
        closedNotes_ += count;
      }
    }
    held_.clear();
    // Advanced at the end of a track, so that every callback in between files its data under the
    // current index, starting with 0.
    ++track_;
  }
  void onEndOfTrack() override {
    const double p = position();
    // The end-of-track event may stand after the last note; taking its position keeps trailing
    // silence in the length.
    target_->tracks[track_].endPosition = p;
    logInfof("MIDIfile EOT at: %g", p);
  }
  void onError(const std::string& text) override { logInfo("MIDIfile reader error: " + text); }
  void onHeader(int format, int ntrks, int division) override {
    // A higher format is only logged; reading goes on with the header's track count.
    if (format > 1) {
      char text[64];
      std::snprintf(text, sizeof(text), "file format %d not implemented", format);
      onError(text);
    }
    logInfof("MIDI Header:  format: %d ntrks: %d division: %d", format, ntrks, division);
    // Format 0 holds a single track by definition, so the header's count is not used for it.
    // readBytes() raises the count if more chunks turn up.
    target_->trackCount = format == 0 ? 1 : ntrks;
    division_ = division;
    // Positions are ticks / division: a division of 0 would divide by zero,
    // and SMPTE divisions (high bit set) do not count ticks per quarter note.
    if (division == 0 || (division & 0x8000) != 0) {
      char text[96];
      std::snprintf(text, sizeof(text),
                    "division %d is not supported (must be ticks per quarter note)", division);
      refuse(text);
    }
  }
  void onNoteOn(int ch, int key, int vel) override {
    // In MIDI a note-on with velocity 0 means note-off. Passed on as a note-on, it would raise the
    // held count instead of lowering it.
    if (vel == 0) {
      onNoteOff(ch, key, 0);
      return;
    }
    addNote(ch, key, vel, true);
  }
  void onNoteOff(int ch, int key, int vel) override { addNote(ch, key, vel, false); }
  void onKeyPressure(int ch, int key, int val) override { addSimple(ch, 0xA0, key, val); }
  void onController(int ch, int cc, int val) override { addSimple(ch, 0xB0, cc, val); }
  void onPitchBend(int ch, int lsb, int msb) override { addSimple(ch, 0xE0, lsb, msb); }
  // Program changes and channel pressure have a single data byte; the second one is stored as 0.
  void onProgram(int ch, int program) override { addSimple(ch, 0xC0, program, 0); }
  void onChannelPressure(int ch, int val) override { addSimple(ch, 0xD0, val, 0); }
  void onSysex(size_t, const uint8_t*) override {
    onError("sysex message ignored - not implemented");
  }
  void onArbitrary(size_t, const uint8_t*) override { onError("arbitrary data ignored"); }
  void onOtherMeta(int, size_t, const uint8_t*) override { onError("metamisc data ignored"); }
  void onSequenceNumber(int) override { onError("seqnum data ignored"); }
  void onChannelPrefix(int) override {}
  void onPortPrefix(int) override {}
  void onSmpteOffset(int, int, int, int, int) override { onError("SMPTE data ignored"); }
  void onTimeSignature(int nn, int dd, int, int) override {
    // A numerator of 0 would give bars of length 0, and init() divides by the bar length.
    if (nn <= 0) {
      logErrorf("MIDI file time signature with numerator %d ignored: %s", nn,
                target_->path.c_str());
      return;
    }
    // The file stores the denominator as a power of two: 3 means 1 << 3 = 8. The limit of 6 allows
    // up to 64 and keeps the shift in range.
    if (dd < 0 || dd > 6) {
      logErrorf("MIDI file time signature with denominator 2^%d ignored: %s", dd,
                target_->path.c_str());
      return;
    }
    target_->addTimeSignature(position(), nn, static_cast<double>(1 << dd));
  }
  void onTempo(int32_t micros) override {
    // Converts microseconds per quarter note to beats per minute: 500000 gives 60000000 / 500000 =
    // 120. Values of 0 or less are dropped, so the earlier tempo goes on.
    if (micros > 0) target_->setTempo(position(), 60000000.0 / micros);
  }
  void onKeySignature(int, int) override {}
  void onSequencerSpecific(size_t, const uint8_t*) override { onError("sq specific data ignored"); }
  void onText(int type, size_t leng, const uint8_t* msg) override {
    if (leng < 1 || leng > 1023) return;
    static const char* const kinds[] = {"texts",  "copyrights", "names", "instruments",
                                        "lyrics", "markers",    "cues"};
    // Types 1 to 7 index the table from 0, so type 3 is logged as "names"; other types fall back
    // to "miscs".
    const char* kind = type >= 1 && type <= 7 ? kinds[type - 1] : "miscs";
    logInfo(std::string("TEXT: ") + kind + " : " +
            std::string(reinterpret_cast<const char*>(msg), leng));
  }

 private:
  double position() const {
    // In quarter notes: 480 ticks at a division of 960 give 0.5. A division that is not positive
    // gives 0 instead of being divided by.
    return division_ > 0 ? static_cast<double>(currentTicks()) / division_ : 0.0;
  }
  void addNote(int ch, int key, int vel, bool on) {
    const double p = position();
    target_->tracks[track_].add(p, new Kmds_note(ch & 0x0F, key, vel / 127.0, p, on));
    // Packs channel and key into one number: channel 9, key 36 gives 9 * 128 + 36 = 1188.
    const int note = ((ch & 0x0F) << 7) | (key & 0x7F);
    if (on) {
      // A count and not a flag, because a key can be struck again before its release; each
      // note-off then takes one away. A note-off that matches no held note is still stored as an
      // event but changes no count.
      ++held_[note];
    } else if (auto it = held_.find(note); it != held_.end() && --it->second == 0) {
      held_.erase(it);
    }
  }
  void addSimple(int ch, int kind, int d1, int d2) {
    target_->tracks[track_].add(position(), new Kmds_simple(ch & 0x0F, kind, d1, d2));
  }

  MIDIFile* target_;
  int32_t division_ = 0;
  int32_t track_ = 0;
  // Notes of the current track that are on, by channel x 128 + key, with how often.
  std::map<int, int> held_;
  int closedNotes_ = 0;
};

MIDIFile::MIDIFile(std::string p) : path(std::move(p)) {}

// Frees the events through the tracks only. The merged list points to the same objects, so
// deleting through it as well would free them twice.
MIDIFile::~MIDIFile() {
  for (auto& [index, track] : tracks) {
    for (auto& [pos, event] : track.events) delete event;
  }
}

bool MIDIFile::open() {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    logError("could not open midi file:" + path);
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0)
    bytes.insert(bytes.end(), block, block + got);
  // fread gives 0 both at the end of the file and on an error; ferror tells them apart and has to
  // be asked before the stream is closed.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    logError("could not read midi file:" + path);
    return false;
  }
  return readBytes(bytes.data(), bytes.size());
}

// True also for a damaged file that yielded at least one event; the damage text then tells the
// caller what was lost. An undamaged file without events is accepted too.
bool MIDIFile::readBytes(const uint8_t* data, size_t size) {
  Kmds_midifile_reader reader(this);
  if (!reader.parse(data, size)) {
    logError("MIDI file cannot be read: " + reader.refusal() + ": " + path);
    return false;
  }
  // Every track chunk read is played and counted, also those beyond the header's count.
  if (reader.tracksRead() > trackCount) trackCount = reader.tracksRead();
  // Damage before the first event leaves nothing to play: refused, not loaded as empty.
  const bool anyEvent = std::any_of(tracks.begin(), tracks.end(),
                                    [](const auto& t) { return !t.second.events.empty(); });
  if (!reader.damage().empty() && !anyEvent) {
    logError("MIDI file cannot be read: damaged before its first event (" + reader.damage() +
             "): " + path);
    return false;
  }
  if (!reader.damage().empty()) {
    damage = path + " is damaged: " + reader.damage();
    if (reader.closedNotes() > 0)
      damage += "; " + std::to_string(reader.closedNotes()) +
                (reader.closedNotes() == 1 ? " note it held ends" : " notes it held end") +
                " where its track was cut";
    logError(damage);
  }
  return true;
}

// emplace keeps the first signature given for a position and ignores later ones there, while
// setTempo() lets the last one win.
void MIDIFile::addTimeSignature(double position, double numerator, double denominator) {
  logInfof("ppq:%g %g/%g", position, numerator, denominator);
  timeSignatures.emplace(position, MIDITimeSignature{static_cast<int32_t>(numerator),
                                                     static_cast<int32_t>(denominator)});
}

void MIDIFile::setTempo(double position, double bpm) { tempos[position] = bpm; }

bool MIDIFile::init() {
  logInfof("MIDIFile::init numtracks:%lld", static_cast<long long>(trackCount));
  length = 0.0;
  for (int64_t i = 0; i < trackCount; ++i) {
    // The index operator creates an empty track where the header counts more tracks than were
    // read; such a track adds nothing to the length.
    const Kmds_track& track = tracks[static_cast<int32_t>(i)];
    double end = track.endPosition;
    // The multimap is sorted by position, so its last entry is the latest event. It counts when it
    // lies after the recorded track end.
    if (!track.events.empty() && track.events.rbegin()->first > end)
      end = track.events.rbegin()->first;
    logInfof("ppq of track:%lld : %g", static_cast<long long>(i), end);
    if (end > length) length = end;
  }
  logInfof("max ppq:%g", length);
  int round = MIDI_roundMIDIFilesToNextBarDefault;
  readRegistryInt(settingsRoot, MIDI_roundMIDIFilesToNextBar, round);
  if (round != 0) {
    logInfo("MIDI length rounding is enabled.");
    // Rounds up to a multiple of four quarter notes, whatever the time signature: 9.5 becomes 12,
    // and 8 stays 8.
    length = std::ceil(length / 4.0) * 4.0;
    logInfof("max ppq has become: %g", length);
  }

  layOutTempo();

  logInfo("start merge of all tracks--");
  merged.events.clear();
  for (auto& [index, track] : tracks) {
    // Tracks are walked by index, and equal positions keep their order of insertion, so
    // simultaneous events come out in track order.
    for (auto& [pos, event] : track.events) merged.add(pos, event);
  }
  logInfo("end merge of all tracks--");

  bars.clear();
  measureCount = 0;
  if (timeSignatures.empty()) {
    logInfo("no time signatures in file?, creating a 4/4 at ppq = 0");
    timeSignatures.emplace(0.0, MIDITimeSignature{4, 4});
  }
  // The first signature holds from position 0 on, even if it is stored at a later position. The
  // map cannot be empty here, since 4/4 was added if it was.
  auto sig = timeSignatures.begin();
  int32_t num = sig->second.numerator;
  int32_t den = sig->second.denominator;
  // Bar length in quarter notes: 6/8 gives 6 * 4 / 8 = 3.
  double e = num * 4.0 / den;
  if (length == 0.0) {
    logInfo("0 length MIDI File, faking it to one bar");
    bars.push_back(MIDIFileBar{0.0, 4.0, num, den, 0, 0});
    length = 4.0;
  }

  // Bars are laid out in bulk from numbers the file controls: refuse a
  // layout that would not fit a sane amount of memory.
  auto tooMany = [&](double more) {
    // Counts in double, so that a huge bar count is refused before it is converted to an integer.
    if (static_cast<double>(bars.size()) + more <= static_cast<double>(kMaxBars)) return false;
    logErrorf("MIDI file would need more than %zu bars (length %g quarter notes): %s", kMaxBars,
              length, path.c_str());
    bars.clear();
    return true;
  };
  auto layOut = [&](int64_t n, int64_t c, double d) {
    for (int64_t k = 0; k < n; ++k) {
      bars.push_back(
          MIDIFileBar{d + k * e, d + (k + 1) * e, num, den, static_cast<int32_t>(c + k), 0});
    }
  };

  int64_t c = 0;
  double d = 0.0;
  for (++sig; sig != timeSignatures.end(); ++sig) {
    // Whole bars that fit before the change: 4/4 up to a change at 8 gives trunc(8 / 4) = 2 bars,
    // and the next section starts at 8.
    const double nBars = std::trunc((sig->first - d) / e);
    if (tooMany(nBars)) return false;
    const int64_t n = static_cast<int64_t>(nBars);
    layOut(n, c, d);
    c += n;
    d += n * e;
    num = sig->second.numerator;
    den = sig->second.denominator;
    e = num * 4.0 / den;
  }
  if (d < length) {
    const double f = (length - d) / e;
    double nBars = std::trunc(f);
    const float fraction = static_cast<float>(f - nBars);
    // A last partial bar is laid out in full: 10 quarter notes of 4/4 give 2.5, so 3 bars. A
    // remainder of up to 0.0001 bar counts as rounding noise and adds none.
    if (fraction > 0.0001f) nBars += 1.0;
    if (tooMany(nBars)) return false;
    const int64_t n = static_cast<int64_t>(nBars);
    layOut(n, c, d);
    measureCount = c + n;
  } else {
    measureCount = c;
  }
  return true;
}

void MIDIFile::layOutTempo() {
  // Starts with one default segment, 120 bpm from position 0, so the list is never empty after
  // this call.
  tempoSegments.assign(1, MIDITempoSegment{});
  for (const auto& [position, bpm] : tempos) {
    if (!std::isfinite(position) || position < 0.0 || !std::isfinite(bpm) || bpm <= 0.0) continue;
    MIDITempoSegment& last = tempoSegments.back();
    // The map is in ascending order, so this is reached only for a tempo at position 0, which
    // replaces the default instead of adding an empty segment.
    if (position <= last.position) {
      last.bpm = bpm;
      continue;
    }
    // Each segment carries the seconds elapsed before it: a change at position 4 after 120 bpm
    // starts at 4 * 60 / 120 = 2 seconds.
    const long double seconds =
        last.seconds + (static_cast<long double>(position) - last.position) * 60.0L / last.bpm;
    tempoSegments.push_back(MIDITempoSegment{position, bpm, seconds});
  }
}

namespace {
// The segment that holds a position (the first one before it).
template <class Less>
const MIDITempoSegment& midiTempoSegment(const std::vector<MIDITempoSegment>& segments,
                                         Less&& before) {
  static const MIDITempoSegment kDefault;
  if (segments.empty()) return kDefault;
  // The search starts at the second segment, so stepping back by one stays inside the list, and
  // positions before the first segment use its tempo.
  auto it = std::partition_point(segments.begin() + 1, segments.end(), before);
  return *(it - 1);
}
}  // namespace

long double MIDIFile::secondsAt(double position) const {
  const MIDITempoSegment& s = midiTempoSegment(
      tempoSegments, [&](const MIDITempoSegment& x) { return x.position <= position; });
  // With 60 bpm from position 4, which is 2 seconds in, position 6 gives 2 + (6 - 4) * 60 / 60 = 4
  // seconds.
  return s.seconds + (static_cast<long double>(position) - s.position) * 60.0L / s.bpm;
}

// The inverse of secondsAt(), choosing the segment by its start in seconds. Dividing by the tempo
// there is valid because layOutTempo() lets only positive ones in.
double MIDIFile::positionAt(long double seconds) const {
  const MIDITempoSegment& s = midiTempoSegment(
      tempoSegments, [&](const MIDITempoSegment& x) { return x.seconds <= seconds; });
  return static_cast<double>(s.position + (seconds - s.seconds) * s.bpm / 60.0L);
}

double MIDIFile::tempoAt(double position) const {
  return midiTempoSegment(tempoSegments,
                          [&](const MIDITempoSegment& x) { return x.position <= position; })
      .bpm;
}

// index is the caller's cursor and moves only forward, so rising positions are found without
// rescanning. For an earlier position pass restart. After a miss index stands at the end of the
// list, and further calls fail until a restart; out is left as it was.
bool MIDIFile::findSegmentAt(size_t& index, double position, MIDIFileBar& out, bool restart) const {
  if (restart) index = 0;
  for (; index < bars.size(); ++index) {
    const MIDIFileBar& bar = bars[index];
    if (bar.begin <= position && position < bar.end) {
      out = bar;
      return true;
    }
  }
  return false;
}

bool MIDIFile::getInfo(std::vector<MediaInfoRow>& rows) {
  rows.push_back(textInfoRow(0, "File", path));
  rows.push_back(textInfoRow(1, "Filename", MediaPool::instance()->nameForPath(path)));
  rows.push_back(integerInfoRow(2, "Tracks", trackCount));
  rows.push_back(integerInfoRow(3, "Measures", measureCount));
  rows.push_back(realInfoRow(4, "Beats", length));
  std::string signature = "variable";
  if (timeSignatures.size() < 2) {
    MIDITimeSignature first;
    if (!timeSignatures.empty()) first = timeSignatures.begin()->second;
    signature = std::to_string(first.numerator) + "/" + std::to_string(first.denominator);
  }
  rows.push_back(textInfoRow(5, "Time Sig", signature));
  double bpm = 120.0;
  if (!tempos.empty()) {
    double sum = 0.0;
    // A plain mean over the tempo events, not weighted by how long each lasts: 60 and 120 give 90.
    for (const auto& [pos, t] : tempos) sum += t;
    bpm = sum / static_cast<double>(tempos.size());
  }
  rows.push_back(realInfoRow(6, "Mean BPM", bpm));
  return true;
}

void MIDIFile::getColumnNames(std::vector<std::string>& names) {
  for (const char* n :
       {"File", "Filename", "Tracks", "Measures", "Quarter Notes", "Time Signature", "Mean BPM"})
    names.push_back(n);
}

}  // namespace korvane
