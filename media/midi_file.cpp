#include "media/midi_file.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "media/media_pool.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"

// portsmf's header has no include guard and declares only the reader.
#include "mfmidi.h"

namespace korvane {

void Kmds_note::getBytes(uint8_t& status, uint8_t& data1, uint8_t& data2) const {
  status = static_cast<uint8_t>((noteOn ? 0x90 : 0x80) + (channel & 0x0F));
  data1 = static_cast<uint8_t>(pitch & 0xFF);
  data2 = velocity >= 1.0 ? 127 : static_cast<uint8_t>(std::trunc(velocity * 127.0 + 0.5));
}

void Kmds_simple::getBytes(uint8_t& status, uint8_t& d1, uint8_t& d2) const {
  status = static_cast<uint8_t>(statusKind | (channel & 0x0F));
  d1 = static_cast<uint8_t>(data1 & 0xFF);
  d2 = static_cast<uint8_t>(data2 & 0xFF);
}

// The program's reader: portsmf's parser calls these for everything it
// finds in the file.
class Kmds_midifile_reader : public Midifile_reader {
 public:
  Kmds_midifile_reader(MIDIFile* target, std::FILE* file) : target_(target), file_(file) {}

  bool refused() const { return refused_; }

 protected:
  void* Mf_malloc(size_t size) override { return std::malloc(size); }
  void Mf_free(void* obj, size_t) override { std::free(obj); }
  void Mf_starttrack() override { logInfo("starting new track"); }
  void Mf_endtrack() override { ++track_; }
  int Mf_getc() override { return std::getc(file_); }
  void Mf_chanprefix(int) override {}
  void Mf_portprefix(int) override {}
  void Mf_eot() override {
    const double p = position();
    target_->tracks[track_].endPosition = p;
    logInfof("MIDIfile EOT at: %g", p);
  }
  void Mf_error(char* text) override {
    logInfo(std::string("MIDIfile reader error: ") + (text ? text : ""));
  }
  void Mf_header(int format, int ntrks, int division) override {
    if (format > 1) {
      char text[64];
      std::snprintf(text, sizeof(text), "file format %d not implemented", format);
      Mf_error(text);
    }
    logInfof("MIDI Header:  format: %d ntrks: %d division: %d", format, ntrks, division);
    target_->trackCount = format == 0 ? 1 : ntrks;
    division_ = division;
    // Positions are ticks / division: a division of 0 would divide by zero,
    // and SMPTE divisions (high bit set) do not count ticks per quarter note.
    if (division == 0 || (division & 0x8000) != 0) {
      logErrorf("MIDI file division %d is not supported (must be ticks per quarter note): %s",
                division, target_->path.c_str());
      refused_ = true;
      midifile_error = 1;
    }
  }
  void Mf_on(int ch, int key, int vel) override {
    if (vel == 0) {
      Mf_off(ch, key, 0);
      return;
    }
    addNote(ch, key, vel, true);
  }
  void Mf_off(int ch, int key, int vel) override { addNote(ch, key, vel, false); }
  void Mf_pressure(int ch, int key, int val) override { addSimple(ch, 0xA0, key, val); }
  void Mf_controller(int ch, int cc, int val) override { addSimple(ch, 0xB0, cc, val); }
  void Mf_pitchbend(int ch, int lsb, int msb) override { addSimple(ch, 0xE0, lsb, msb); }
  void Mf_program(int ch, int program) override { addSimple(ch, 0xC0, program, 0); }
  void Mf_chanpressure(int ch, int val) override { addSimple(ch, 0xD0, val, 0); }
  void Mf_sysex(int, unsigned char*) override {
    Mf_error(const_cast<char*>("sysex message ignored - not implemented"));
  }
  void Mf_arbitrary(int, unsigned char*) override {
    Mf_error(const_cast<char*>("arbitrary data ignored"));
  }
  void Mf_metamisc(int, int, unsigned char*) override {
    Mf_error(const_cast<char*>("metamisc data ignored"));
  }
  void Mf_seqnum(int) override { Mf_error(const_cast<char*>("seqnum data ignored")); }
  void Mf_smpte(int, int, int, int, int) override {
    Mf_error(const_cast<char*>("SMPTE data ignored"));
  }
  void Mf_timesig(int nn, int dd, int, int) override {
    if (nn <= 0) {
      logErrorf("MIDI file time signature with numerator %d ignored: %s", nn,
                target_->path.c_str());
      return;
    }
    if (dd < 0 || dd > 6) {
      logErrorf("MIDI file time signature with denominator 2^%d ignored: %s", dd,
                target_->path.c_str());
      return;
    }
    target_->addTimeSignature(position(), nn, static_cast<double>(1 << dd));
  }
  void Mf_tempo(int micros) override {
    if (micros > 0) target_->setTempo(position(), 60000000.0 / micros);
  }
  void Mf_keysig(int, int) override {}
  void Mf_sqspecific(int, unsigned char*) override {
    Mf_error(const_cast<char*>("sq specific data ignored"));
  }
  void Mf_text(int type, int leng, unsigned char* msg) override {
    if (leng < 1 || leng > 1023 || !msg) return;
    static const char* const kinds[] = {"texts",  "copyrights", "names", "instruments",
                                        "lyrics", "markers",    "cues"};
    const char* kind = type >= 1 && type <= 7 ? kinds[type - 1] : "miscs";
    logInfo(std::string("TEXT: ") + kind + " : " +
            std::string(reinterpret_cast<const char*>(msg), static_cast<size_t>(leng)));
  }

 private:
  double position() const {
    return division_ > 0 ? static_cast<double>(Mf_currtime) / division_ : 0.0;
  }
  void addNote(int ch, int key, int vel, bool on) {
    const double p = position();
    target_->tracks[track_].add(p, new Kmds_note(ch & 0x0F, key, vel / 127.0, p, on));
  }
  void addSimple(int ch, int kind, int d1, int d2) {
    target_->tracks[track_].add(position(), new Kmds_simple(ch & 0x0F, kind, d1, d2));
  }

  MIDIFile* target_;
  std::FILE* file_;
  int32_t division_ = 0;
  int32_t track_ = 0;
  bool refused_ = false;
};

MIDIFile::MIDIFile(std::string p) : path(std::move(p)) {}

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
  bool refused;
  {
    Kmds_midifile_reader reader(this, file);
    reader.midifile();
    reader.finalize();
    refused = reader.refused();
  }
  std::fclose(file);
  return !refused;
}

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
    const double end = tracks[static_cast<int32_t>(i)].endPosition;
    logInfof("ppq of track:%lld : %g", static_cast<long long>(i), end);
    if (end > length) length = end;
  }
  logInfof("max ppq:%g", length);
  int round = MIDI_roundMIDIFilesToNextBarDefault;
  readRegistryInt(settingsRoot, MIDI_roundMIDIFilesToNextBar, round);
  if (round != 0) {
    logInfo("MIDI length rounding is enabled.");
    length = std::ceil(length / 4.0) * 4.0;
    logInfof("max ppq has become: %g", length);
  }

  logInfo("start merge of all tracks--");
  merged.events.clear();
  for (auto& [index, track] : tracks) {
    for (auto& [pos, event] : track.events) merged.add(pos, event);
  }
  logInfo("end merge of all tracks--");

  bars.clear();
  measureCount = 0;
  if (timeSignatures.empty()) {
    logInfo("no time signatures in file?, creating a 4/4 at ppq = 0");
    timeSignatures.emplace(0.0, MIDITimeSignature{4, 4});
  }
  auto sig = timeSignatures.begin();
  int32_t num = sig->second.numerator;
  int32_t den = sig->second.denominator;
  double e = num * 4.0 / den;
  if (length == 0.0) {
    logInfo("0 length MIDI File, faking it to one bar");
    bars.push_back(MIDIFileBar{0.0, 4.0, num, den, 0, 0});
    length = 4.0;
  }

  // Bars are laid out in bulk from numbers the file controls: refuse a
  // layout that would not fit a sane amount of memory.
  auto tooMany = [&](double more) {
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
