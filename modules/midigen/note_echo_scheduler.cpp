#include "modules/midigen/note_echo_scheduler.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvane {

namespace {

constexpr int32_t kNoteOn = 144;
constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr int32_t kNoteOff = 128;

// Ordinary float order with not-a-number detunes after all others and equal among themselves,
// so that a stray detune cannot break the table's order.
bool detuneLess(float a, float b) {
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  if (aNan || bNan) return !aNan && bNan;
  return a < b;
}

bool keyLess(const NoteEchoScheduler::VoiceKey& a, const NoteEchoScheduler::VoiceKey& b) {
  if (a.note != b.note) return a.note < b.note;
  return detuneLess(a.detune, b.detune);
}

uint8_t velocityByte(float level) {
  const int32_t v = int32_t(level * 127.0f + 0.5f);
  return uint8_t(std::clamp(v, 0, 127));
}

// Allocation from a fixed pool: the entry under the cursor when free, else the next free one
// forward from it, wrapping; the cursor moves past the entry taken. Null when none is free.
template <class T, size_t N, class IsFree>
T* takeFromPool(std::array<T, N>& pool, uint32_t& cursor, IsFree isFree) {
  for (uint32_t k = 0; k < N; ++k) {
    const uint32_t i = (cursor + k) % N;
    if (isFree(pool[i])) {
      cursor = (i + 1) % N;
      return &pool[i];
    }
  }
  return nullptr;
}

// A dry record: a played note passed on, or the note-off closing it.
EchoEvent dryRecord(int32_t status, int32_t note, float velocity, float detune, int32_t offset,
                    int32_t channel) {
  EchoEvent e;
  e.note = note;
  e.velocity = velocity;
  e.status = status;
  e.channel = channel;
  e.offset = uint32_t(std::max(offset, 0));
  e.detune = detune;
  return e;
}

}  // namespace

void EchoPattern::clear() {
  for (int32_t i = 0; i < count; ++i) {
    if (steps[size_t(i)] != nullptr) steps[size_t(i)]->release();
    steps[size_t(i)] = nullptr;
  }
  count = 0;
  free = 1;
}

NoteEchoScheduler::NoteEchoScheduler() {
  // A voice's monitor never holds more than its one echo note (every step has note 60 and
  // detune 0); the room covers any closing without allocating.
  closing_.reserve(256);
}

void NoteEchoScheduler::setTempo(double bpm) {
  if (std::isnan(bpm)) return;
  tempo_ = std::clamp(bpm, 10.0, 500.0);
}

EchoEvent* NoteEchoScheduler::allocEvent() {
  EchoEvent* e = takeFromPool(events_, eventCursor_, [](const EchoEvent& r) { return r.isFree(); });
  if (e != nullptr) e->note = 60;  // taken from here on
  return e;
}

EchoPattern* NoteEchoScheduler::allocPattern() {
  EchoPattern* p =
      takeFromPool(patterns_, patternCursor_, [](const EchoPattern& r) { return r.free != 0; });
  if (p != nullptr) p->free = 0;
  return p;
}

EchoVoice* NoteEchoScheduler::allocVoice() {
  EchoVoice* v =
      takeFromPool(voices_, voiceCursor_, [](const EchoVoice& r) { return r.free != 0; });
  if (v != nullptr) v->free = 0;
  return v;
}

uint32_t NoteEchoScheduler::freeVoices() const {
  return uint32_t(std::count_if(voices_.begin(), voices_.end(),
                                [](const EchoVoice& v) { return v.free != 0; }));
}
uint32_t NoteEchoScheduler::freePatterns() const {
  return uint32_t(std::count_if(patterns_.begin(), patterns_.end(),
                                [](const EchoPattern& p) { return p.free != 0; }));
}
uint32_t NoteEchoScheduler::freeEvents() const {
  return uint32_t(
      std::count_if(events_.begin(), events_.end(), [](const EchoEvent& e) { return e.isFree(); }));
}

uint32_t NoteEchoScheduler::findSlot(const VoiceKey& key, bool& found) const {
  uint32_t lo = 0, hi = tableCount_;
  while (lo < hi) {
    const uint32_t mid = (lo + hi) / 2;
    if (keyLess(table_[mid].key, key)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  found = lo < tableCount_ && !keyLess(key, table_[lo].key);
  return lo;
}

void NoteEchoScheduler::insertVoice(EchoVoice* voice) {
  bool found = false;
  const uint32_t slot = findSlot({voice->note, voice->detune}, found);
  if (found || tableCount_ == kVoicePoolSize) return;  // the caller released the key first
  for (uint32_t i = tableCount_; i > slot; --i) table_[i] = table_[i - 1];
  table_[slot] = {{voice->note, voice->detune}, voice};
  ++tableCount_;
}

void NoteEchoScheduler::removeSlot(uint32_t slot) {
  for (uint32_t i = slot; i + 1 < tableCount_; ++i) table_[i] = table_[i + 1];
  --tableCount_;
  table_[tableCount_] = {};
}

void NoteEchoScheduler::returnVoice(EchoVoice* voice) {
  if (voice->pattern != nullptr) voice->pattern->clear();
  voice->pattern = nullptr;
  voice->due = 0.0;
  voice->stepIndex = -1;
  voice->monitor.clearAll();
  voice->free = 1;
}

void NoteEchoScheduler::noteOn(int32_t note, float velocity, float detune, int32_t offset,
                               int32_t channel) {
  const VoiceKey key{note, detune};
  // The old voice under the key goes first, so a replaced note always finds its voice again.
  releaseVoice(key, offset, true);
  staging_.push(dryRecord(kNoteOn, note, velocity, detune, offset, channel));
  EchoVoice* voice = allocVoice();
  if (voice == nullptr) return;  // no voice free: the note sounds dry and never echoes
  voice->stepIndex = -1;
  voice->due = clock_;  // countdown 0, falling while the note is held
  voice->note = note;
  voice->level = velocity;
  voice->detune = detune;
  voice->pattern = nullptr;
  insertVoice(voice);
}

bool NoteEchoScheduler::noteOff(int32_t note, float detune, int32_t offset, int32_t channel) {
  const VoiceKey key{note, detune};
  bool found = false;
  const uint32_t slot = findSlot(key, found);
  if (mono_ && (current_.isFree() || current_.note != note)) {
    // Another note took over the mono output: this one ends without a sound or an echo.
    if (found) {
      EchoVoice* voice = table_[slot].voice;
      removeSlot(slot);
      returnVoice(voice);
    }
    return false;
  }
  staging_.push(dryRecord(kNoteOff, note, 1.0f, detune, offset, channel));
  if (!found || table_[slot].voice->stepIndex != -1) return false;
  EchoVoice* voice = table_[slot].voice;
  if (!buildPattern(*voice)) {
    // No step list or records left: the note has sounded dry and leaves no echo.
    removeSlot(slot);
    returnVoice(voice);
  }
  return true;
}

bool NoteEchoScheduler::buildPattern(EchoVoice& voice) {
  EchoPattern* pattern = allocPattern();
  if (pattern == nullptr) return false;
  for (int32_t i = 0; i < 4; ++i) {
    EchoEvent* step = allocEvent();
    if (step == nullptr) {
      pattern->clear();
      return false;
    }
    pattern->steps[size_t(i)] = step;
    pattern->count = i + 1;
  }
  const double held = quarters(clock_ - voice.due);
  const double period = period_;
  const double swingOffset = period * 0.5 * swing_;
  double times[4];
  if (held > period) {
    times[0] = period - swingOffset;
    times[1] = 0.0;
    times[2] = period + swingOffset;
    times[3] = 0.0;
    voice.due = clock_;
  } else {
    const double gap = period - held;
    if (gap < swingOffset) {
      times[0] = held - swingOffset;
      times[1] = gap;
    } else {
      times[0] = held;
      times[1] = gap - swingOffset;
    }
    times[2] = held;
    times[3] = gap + swingOffset;
    voice.due = clock_ + samples(gap) + (swingOffset > 0.0 ? samples(swingOffset) : 0.0);
  }
  for (int32_t i = 0; i < 4; ++i) {
    EchoEvent& step = *pattern->steps[size_t(i)];
    const bool on = i % 2 == 0;
    step.note = 60;
    step.channel = 0;
    step.detune = 0.0f;
    step.generated = 1;
    step.status = on ? kNoteOn : kNoteOff;
    step.velocity = on ? voice.level : 0.0f;
    step.stepTime = times[i];
    step.offset = 0;
  }
  voice.pattern = pattern;
  voice.stepIndex = 0;
  earliestDue_ = std::min(earliestDue_, voice.due);
  return true;
}

double NoteEchoScheduler::stepInterval(const EchoVoice& voice) const {
  if (voice.pattern == nullptr || voice.stepIndex < 0 || voice.stepIndex >= voice.pattern->count)
    return 0.0;
  return samples(voice.pattern->steps[size_t(voice.stepIndex)]->stepTime);
}

// Emits the voice's next step `countdown` samples after the current position.
bool NoteEchoScheduler::stepVoice(EchoVoice& voice, double countdown) {
  EchoPattern* pattern = voice.pattern;
  if (pattern != nullptr && voice.stepIndex >= 0 && voice.stepIndex < pattern->count) {
    EchoEvent& step = *pattern->steps[size_t(voice.stepIndex)];
    const float level = step.status == kNoteOn ? voice.level - float(decay_) : voice.level;
    if (level >= 0.0f) {
      voice.level = level;
      step.velocity = level;
      voice.stepIndex = voice.stepIndex + 1 == pattern->count ? 0 : voice.stepIndex + 1;
      voice.monitor.trackMessage(uint8_t(step.status), uint8_t(step.note), velocityByte(level),
                                 step.detune, uint8_t(step.channel));
      EchoEvent out = step;
      out.note = voice.note + step.note - 60;
      out.offset = uint32_t(std::max(0.0, position_ + countdown));
      staging_.push(out);
      // A full queue ends this voice's stepping for the sub-block; so does a full staging
      // queue, which also bounds the steps of a pattern whose times are all zero.
      return !output_.full() && !staging_.full();
    }
  }
  voice.stepIndex = 0;
  closeVoiceNotes(voice, int32_t(position_));
  finished_.push({voice.note, voice.detune});
  return false;
}

void NoteEchoScheduler::closeVoiceNotes(EchoVoice& voice, int32_t offset) {
  closing_.clear();
  voice.monitor.closeAllNotes(closing_, offset);
  for (const MIDIEvent& e : closing_) {
    EchoEvent off;
    off.note = (e.data1 & 0x7F) + voice.note - 60;
    off.velocity = 0.0f;
    off.status = kNoteOff;
    off.channel = e.status & 0x0F;
    off.offset = uint32_t(std::max(offset, 0));
    off.detune = e.tag;
    staging_.push(off);
  }
  closing_.clear();
}

bool NoteEchoScheduler::releaseVoice(const VoiceKey& key, int32_t offset, bool close) {
  bool found = false;
  const uint32_t slot = findSlot(key, found);
  if (!found) return false;
  EchoVoice* voice = table_[slot].voice;
  if (close) closeVoiceNotes(*voice, offset);
  removeSlot(slot);
  returnVoice(voice);
  return true;
}

void NoteEchoScheduler::setMonoMode(bool on) {
  if (on == mono_) return;
  for (uint32_t i = 0; i < tableCount_; ++i) {
    closeVoiceNotes(*table_[i].voice, int32_t(position_));
    returnVoice(table_[i].voice);
    table_[i] = {};
  }
  tableCount_ = 0;
  mono_ = on;
  if (on) monoSwitchOn_ = true;
}

// Steps every echoing voice that is due in the sub-block, in table order (held voices only
// age, which the clock does for them), and notes when the next one falls due.
void NoteEchoScheduler::stepDueVoices(double length, double start) {
  double earliest = kNever;
  for (uint32_t i = 0; i < tableCount_; ++i) {
    EchoVoice& voice = *table_[i].voice;
    if (voice.stepIndex == -1) continue;
    double countdown = voice.due - clock_;
    if (countdown < length || countdown == 0.0) {
      double interval = stepInterval(voice);
      if (!stepVoice(voice, countdown)) {
        voice.due = clock_ + length + countdown;  // the countdown stays for the next sub-block
      } else if (interval >= length - countdown) {
        voice.due = clock_ + countdown + interval;
      } else {
        double remaining = length;
        for (;;) {
          position_ += countdown + interval;
          remaining -= countdown + interval;
          countdown = 0.0;
          interval = stepInterval(voice);
          if (!stepVoice(voice, 0.0)) break;
          if (interval >= remaining) {
            countdown = interval - remaining;
            break;
          }
        }
        voice.due = clock_ + length + countdown;
        position_ = start;
      }
    }
    earliest = std::min(earliest, voice.due);
  }
  earliestDue_ = earliest;
}

void NoteEchoScheduler::advance(double length, double start, uint32_t blockSize) {
  blockSize_ = blockSize;
  position_ = start;
  const double untilDue = earliestDue_ - clock_;
  if (untilDue < length || untilDue <= 0.0) stepDueVoices(length, start);
  clock_ += length;
  sortStaging();
  EchoEvent staged;
  while (staging_.pop(staged)) transfer(staged);
  monoSwitchOn_ = false;
  if (tableCount_ == 0 && !current_.isFree()) closeCurrent();
  VoiceKey key{};
  while (finished_.pop(key)) releaseVoice(key, int32_t(position_), true);
  position_ = start + length;
  if (blockSize > 0 && position_ >= double(blockSize)) position_ -= double(blockSize);
  if (tableCount_ == 0) {
    clock_ = 0.0;  // nothing to keep time for: the clock starts afresh, keeping its precision
    earliestDue_ = kNever;
  }
}

namespace {

bool comesBefore(const EchoEvent& a, const EchoEvent& b) {
  if (a.offset != b.offset) return a.offset < b.offset;
  if (a.status != b.status) return false;
  if (a.generated != b.generated) return a.generated == 0;
  return a.velocity > b.velocity;
}

}  // namespace

void NoteEchoScheduler::sortStaging() {
  const uint32_t n = staging_.size();
  for (uint32_t i = 1; i < n; ++i) {
    const EchoEvent item = staging_[i];
    uint32_t j = i;
    while (j > 0 && comesBefore(item, staging_[j - 1])) {
      staging_[j] = staging_[j - 1];
      --j;
    }
    staging_[j] = item;
  }
}

// The offset at which the current mono note closes: the newest queued event's, else the
// current position, kept inside the block.
uint32_t NoteEchoScheduler::lastOffset() const {
  uint32_t at = output_.empty() ? uint32_t(std::max(0.0, position_)) : output_.newest().offset;
  if (blockSize_ > 0) at = std::min(at, blockSize_ - 1);
  return at;
}

void NoteEchoScheduler::pushOff(const EchoEvent& note, uint32_t offset) {
  EchoEvent off = note;
  off.status = kNoteOff;
  off.offset = offset;
  output_.push(off);
}

void NoteEchoScheduler::closeCurrent() {
  pushOff(current_, lastOffset());
  forgetCurrent();
}

void NoteEchoScheduler::transfer(const EchoEvent& e) {
  if (!mono_) {
    output_.push(e);
    return;
  }
  if (monoSwitchOn_ && !current_.isFree()) closeCurrent();
  if (current_.isFree()) {
    if (e.status == kNoteOn) {
      output_.push(e);
      current_ = e;
    } else if (monoSwitchOn_) {
      output_.push(e);
    }
    return;
  }
  if (e.generated == 0) {
    // A live note (or a closing note-off) always takes the output.
    if (e.note != current_.note) pushOff(current_, e.offset);
    output_.push(e);
    current_ = e;
    if (e.status == kNoteOff) forgetCurrent();
    return;
  }
  if (current_.generated == 0) return;  // an echo never cuts a live note
  if (e.status == kNoteOff) {
    if (e.note == current_.note) {
      output_.push(e);
      forgetCurrent();
    }
    return;
  }
  if (!(e.velocity > current_.velocity)) return;  // only a louder echo replaces an echo
  if (e.note != current_.note) pushOff(current_, e.offset);
  output_.push(e);
  current_ = e;
}

bool NoteEchoScheduler::popEvent(int32_t& status, int32_t& note, float& velocity, float& detune,
                                 int32_t& offset, int32_t& channel) {
  EchoEvent e;
  if (!output_.pop(e)) return false;
  status = e.status;
  note = e.note;
  velocity = e.velocity;
  detune = e.detune;
  offset = int32_t(e.offset);
  channel = e.channel;
  return true;
}

}  // namespace korvane
