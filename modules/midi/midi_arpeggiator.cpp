/*
 * Turns held MIDI keys into a timed or triggered sequence of note-ons and note-offs.
 * ZimbleArpeggiator queues parameter changes, applies them at the start of process, cuts the block
 * at each incoming event and forwards keys to ArpeggiatorEngine. The engine keeps held keys and
 * their octave copies as pool records in heldList_, ordered for the mode, and its step methods
 * push events into a ring queue that appendEvent empties into the output. Variants 0 and 1 step by
 * elapsed samples through advance; variant 2 steps by triggers through nextEvent. Time must reach
 * an event's offset before that event changes the key list.
 */
#include "modules/midi/midi_arpeggiator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/event_rules.h"
#include "model/parameter.h"
#include "model/sync.h"

namespace korvane {

namespace {

// An octave copy's serial is its key's serial plus one or two of these steps, so key 5 has copies
// 16777221 and 33554437. That lets noteOff find the copies by arithmetic alone.
constexpr uint32_t kArpOctaveStep = 1u << 24;
// Key serials stay below one octave step; a larger one would collide with the serials of octave
// copies.
constexpr int32_t kArpSerialLimit = 1 << 24;
constexpr double kArpRandomScale = 3.051850947599719e-05;  // 1 / 32767
// A sounding note lasts at least one sample: a step computed shorter (or negative, from a swing
// larger than the proportional step allows) would make the events run backwards.
constexpr double kArpShortestNote = 1.0;

// Lengths in quarter notes, in the order of the "Duration" choice texts: index 2 is "1/16", a
// quarter of a quarter note. Both lists must change together.
constexpr double kArpDurationQuarters[] = {1.0,
                                           0.5,
                                           0.25,
                                           0.125,
                                           0.08333333333,
                                           0.0625,
                                           0.04166666667,
                                           4.0,
                                           2.0,
                                           1.3333333333333333,
                                           0.6666666666666666,
                                           0.3333333333333333,
                                           0.16666666666666666};

enum ArpParameterId : int32_t {
  kArpModeId = 2,
  kArpPlayModeId = 3,
  kArpDurationId = 4,
  kArpOctaveRangeId = 5,
  kArpVelocityId = 7,
  kArpGateRatioId = 8,
  kArpOneNoteRepeatId = 9,
  kArpProportionalId = 10,
  kArpSwingId = 11,
  kArpOffOutputId = 12,
  kArpOffInputId = 13,
};

// Octave outranks pitch, so all base keys come before the first copies: keys 60 and 76 with one
// extra octave sort as 60, 76, 72, 88.
bool arpPitchLess(const ArpNote& a, const ArpNote& b) {
  if (a.octave() != b.octave()) return a.octave() < b.octave();
  return a.note < b.note;
}

// Modes 2 to 5 walk both ways, so here they are grouped by the end they start from. Modes 6 to 8
// belong to neither group and are kept in order of arrival by insertEntry.
bool arpAscending(int32_t mode) { return mode == 0 || mode == 2 || mode == 3; }
bool arpDescending(int32_t mode) { return mode == 1 || mode == 4 || mode == 5; }

// Rounds to the nearest index and clamps it, so 2.6 becomes 3 when last allows it; NaN and
// infinities fall back to 0.
int32_t arpChoice(double v, int32_t last) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(int32_t(std::lround(v)), 0, last);
}

// The step length the basic variant reads: a sample that is not a positive number is 1.0.
double arpUsableDuration(double x) { return std::isfinite(x) && x > 0.0 ? x : 1.0; }

}  // namespace

// ---- ArpeggiatorEngine ----

ArpeggiatorEngine::ArpeggiatorEngine() : random_(randomUInt32()) { heldList_.reserve(kPoolSize); }

double ArpeggiatorEngine::durationOfChoice(int32_t index) {
  if (index < 0 || index >= int32_t(std::size(kArpDurationQuarters))) return 1.0;
  return kArpDurationQuarters[index];
}

// Searches the pool once round from the cursor; null when every record is in use.
ArpNote* ArpeggiatorEngine::allocateNote() {
  for (uint32_t k = 0; k < kPoolSize; ++k) {
    const uint32_t i = (poolCursor_ + k) % kPoolSize;
    if (notePool_[i].isFree()) {
      poolCursor_ = (i + 1) % kPoolSize;
      ++recordsInUse_;
      return &notePool_[i];
    }
  }
  return nullptr;
}

// A null or already free record is skipped, which keeps recordsInUse_ from being counted down
// twice.
void ArpeggiatorEngine::freeNote(ArpNote* r) {
  if (r == nullptr || r->isFree()) return;
  *r = ArpNote{};
  --recordsInUse_;
}

void ArpeggiatorEngine::insertAt(ArpNote* r, size_t i, bool byPitch) {
  const bool appended = i == heldList_.size();
  heldList_.insert(heldList_.begin() + std::ptrdiff_t(i), r);
  // An insert before the cursor shifts the entry due next, so the cursor follows it. An insert
  // exactly at the cursor makes the new note the next one.
  if (int32_t(i) < cursor_) ++cursor_;
  // With one entry the cursor wraps back to 0 after the pick, which would play the same note
  // again. When a second note is appended after that pick, moving to 1 lets the new note sound
  // next. In pitch-ordered modes this is limited to looped play.
  if (appended && heldList_.size() == 2 && singleNotePicked_ &&
      (!byPitch || (playMode_ == 0 && (oneNoteRepeat_ || cursor_ > 0)))) {
    cursor_ = 1;
  }
}

// Expects heldList_ to be ordered for mode_ already. Entries of equal rank go after those present,
// so an earlier key keeps its place.
void ArpeggiatorEngine::insertEntry(ArpNote* r) {
  size_t i = 0;
  const size_t n = heldList_.size();
  if (arpAscending(mode_)) {
    while (i < n && !arpPitchLess(*r, *heldList_[i])) ++i;
    insertAt(r, i, true);
  } else if (arpDescending(mode_)) {
    while (i < n && !arpPitchLess(*heldList_[i], *r)) ++i;
    insertAt(r, i, true);
  } else {
    while (i < n && heldList_[i]->serial <= r->serial) ++i;
    insertAt(r, i, false);
  }
}

// Modes 7 and 8 keep the order they find, since their picks are random. The cursor stays at its
// index, so after a sort another note may be due next.
void ArpeggiatorEngine::sortForMode(int32_t mode) {
  if (arpAscending(mode)) {
    std::sort(heldList_.begin(), heldList_.end(),
              [](const ArpNote* a, const ArpNote* b) { return arpPitchLess(*a, *b); });
  } else if (arpDescending(mode)) {
    std::sort(heldList_.begin(), heldList_.end(),
              [](const ArpNote* a, const ArpNote* b) { return arpPitchLess(*b, *a); });
  } else if (mode == 6) {
    std::sort(heldList_.begin(), heldList_.end(),
              [](const ArpNote* a, const ArpNote* b) { return a->serial < b->serial; });
  }
}

int32_t ArpeggiatorEngine::indexOfSerial(uint32_t serial) const {
  for (size_t i = 0; i < heldList_.size(); ++i) {
    if (heldList_[i]->serial == serial && heldList_[i]->note < 128) return int32_t(i);
  }
  return -1;
}

// With repeat off, a lone key that has sounded its note-on is held like an ordinary key: looped
// stepping stops until the key is released or another one joins.
bool ArpeggiatorEngine::holdsSingleNote() const {
  return heldList_.size() == 1 && !oneNoteRepeat_ && stepState_ == 2;
}

void ArpeggiatorEngine::pushOutput(const ArpNote& r) {
  // A full ring drops the new event and leaves the queued ones intact.
  if (outCount_ >= kQueueSize) return;
  outQueue_[outWrite_] = r;
  outWrite_ = (outWrite_ + 1) % kQueueSize;
  ++outCount_;
}

// Works on a copy, so the velocity override reaches the sent event while the list entry keeps the
// velocity it was played with.
void ArpeggiatorEngine::emitStep(ArpNote r) {
  r.offset = int32_t(blockPosition_ + timeToNextEvent_);
  if (velocityOverride_ > 0.0f) r.velocity = velocityOverride_;
  pushOutput(r);
}

bool ArpeggiatorEngine::popEvent(int32_t& status, int32_t& note, float& velocity,
                                 int32_t& offset, int32_t& channel) {
  if (outCount_ == 0) return false;
  const ArpNote& r = outQueue_[outRead_];
  outRead_ = (outRead_ + 1) % kQueueSize;
  --outCount_;
  status = r.status;
  note = r.note;
  offset = r.offset;
  channel = r.channel;
  velocity = r.status == 0x80 ? 0.0f : r.velocity;
  return true;
}

void ArpeggiatorEngine::waitForChord() {
  // reset must come first: it queues note-offs for what is held and empties the list, so the new
  // chord starts from nothing.
  reset();
  waitingForChord_ = true;
  runActive_ = false;
  chordCountdown_ = chordWait();
  if (playMode_ == 2 && heldList_.empty()) sustainPending_ = true;
}

void ArpeggiatorEngine::noteOn(int32_t note, float velocity, int32_t channel) {
  if (disabled_) return;
  // A key pressed during a one-shot run cuts the run off and becomes the first key of a new chord.
  if (runActive_) {
    waitForChord();
  } else if (playMode_ == 2 && heldList_.empty()) {
    // The last note of the previous run may still be ringing; waitForChord goes through reset,
    // which sends its withheld note-off.
    if (sustainPending_) {
      waitForChord();
    } else {
      sustainPending_ = true;
    }
  }
  const int32_t n = note >= 128 ? (note & 0x7F) : note;
  for (const ArpNote* e : heldList_) {
    // A second press of a held key is ignored. An entry marked released does not count, so a key
    // can be pressed again while its old note is still sounding.
    if (e->note == n && e->channel == channel && e->octave() == 0 && !e->released) return;
  }
  // A full pool ignores the key, and so does one without room for its octave copies.
  if (recordsInUse_ + 1u + uint32_t(octaveRange_) > kPoolSize) return;
  int32_t s = serialCounter_;
  // kNoneSounding marks "no note" in soundingSerial_, so no key may carry it as a serial.
  if (s == kNoneSounding) s = kNoneSounding + 1;
  if (s >= kArpSerialLimit) return;
  serialCounter_ = s + 1;
  ArpNote* r = allocateNote();
  r->serial = uint32_t(s);
  // List entries rest with the note-off status; the step methods set 0x90 on the copy they send.
  r->status = 0x80;
  r->note = n;
  r->velocity = velocity;
  r->channel = channel;
  r->released = 0;
  r->offset = 0;
  // The first key restarts the sequence at entry 0 with the long swing step, and in velocity mode
  // 1 its velocity becomes the one used for all steps.
  if (heldList_.empty()) {
    cursor_ = 0;
    stepState_ = 1;
    swingLong_ = true;
    if (velocityMode_ == 1) velocityOverride_ = velocity;
  }
  insertEntry(r);
  if (octaveRange_ >= 1) {
    ArpNote* r1 = allocateNote();
    *r1 = *r;
    // A copy that would pass 127 keeps the pitch below it: key 110 gives copies 122 and 122, key
    // 116 gives 116 and 116. addOctaveCopies folds to the same notes.
    if (r1->note < 116) r1->note += 12;
    r1->serial = uint32_t(s) + kArpOctaveStep;
    insertEntry(r1);
    if (octaveRange_ == 2) {
      ArpNote* r2 = allocateNote();
      *r2 = *r1;
      if (r2->note + 12 < 128) r2->note += 12;
      r2->serial = uint32_t(s) + 2 * kArpOctaveStep;
      insertEntry(r2);
    }
  }
  // Each accepted key restarts the wait, so the chord counts as complete once no new key has come
  // for that long.
  if (waitingForChord_) chordCountdown_ = chordWait();
}

bool ArpeggiatorEngine::noteOff(int32_t note, int32_t offset, int32_t channel) {
  if (disabled_) return false;
  // A one-shot run plays its chord to the end, so releases are taken in but change nothing.
  if (playMode_ == 1) return true;
  if (playMode_ == 2) {
    if (sustainPending_) {
      // The last list entry stands for the note to be sustained. Its octave is taken off to get
      // back to the key: note 84 in octave 2 belongs to key 60.
      if (!heldList_.empty()) sustainedNote_ = *heldList_.back();
      if (note == sustainedNote_.note - 12 * int32_t(sustainedNote_.octave())) {
        sustainPending_ = false;
        // No run is active here, so the withheld note-off has to be sent now. During a run,
        // clearing sustainPending_ is enough, because stepOneShot then sends the last note-off
        // itself.
        if (waitingForChord_) {
          if (sustainedNote_.isFree()) return false;
          sustainedNote_.status = 0x80;
          sustainedNote_.offset = offset;
          pushOutput(sustainedNote_);
          sustainedNote_ = ArpNote{};
        }
      }
    }
    return true;
  }
  const double saved = blockPosition_;
  // releaseEntry stamps entries with blockPosition_, so it is moved to the release offset for the
  // calls below and put back on every way out.
  blockPosition_ = double(offset);
  const ArpNote* found = nullptr;
  for (const ArpNote* e : heldList_) {
    if (e->note == note && e->channel == channel && !e->released && e->octave() == 0) {
      found = e;
      break;
    }
  }
  if (found == nullptr) {
    blockPosition_ = saved;
    return false;
  }
  // Copied out first: releaseEntry may clear the record that found points to.
  const uint32_t serial = found->serial;
  releaseEntry(serial);
  if (octaveRange_ >= 1) releaseEntry(serial + kArpOctaveStep);
  if (octaveRange_ == 2) releaseEntry(serial + 2 * kArpOctaveStep);
  blockPosition_ = saved;
  return true;
}

void ArpeggiatorEngine::releaseEntry(uint32_t serial) {
  const int32_t i = indexOfSerial(serial);
  if (i >= 0) {
    ArpNote* e = heldList_[size_t(i)];
    // The sounding entry can't be dropped yet, as stepLooped needs it to send the note-off. It is
    // marked released and removed after that. If it is the sole entry, the note-off becomes due at
    // once.
    if (stepState_ == 2 && serial == uint32_t(soundingSerial_)) {
      stepState_ = 1;
      e->offset = int32_t(blockPosition_);
      e->released = 1;
      if (heldList_.size() == 1) timeToNextEvent_ = 0.0;
    } else {
      const int32_t last = int32_t(heldList_.size()) - 1;
      if (i == cursor_ && heldList_.size() == 1) cursor_ = -1;
      // Keeps the cursor on the entry due next. With three entries and the cursor at 2, removing
      // entry 0 gives 1, while removing entry 2 wraps to 0.
      if (cursor_ > i) {
        --cursor_;
      } else if (cursor_ == last) {
        cursor_ = 0;
      }
      freeNote(e);
      heldList_.erase(heldList_.begin() + i);
      if (heldList_.empty()) singleNotePicked_ = false;
    }
  }
  // Only a released note is left, so its remaining time is dropped and its note-off is due
  // immediately.
  if (heldList_.size() == 1 && heldList_.front()->released) {
    offPartSamples_ = 0.0;
    timeToNextEvent_ = 0.0;
  }
  // With nothing held, serials can start over, since no entry is left to clash with.
  if (heldList_.empty()) {
    serialCounter_ = 0;
    stepState_ = 0;
    soundingSerial_ = kNoneSounding;
    singleNotePicked_ = false;
    timeToNextEvent_ = 0.0;
  }
}

// Takes out an entry whose note-off has been handled. Unlike releaseEntry it leaves the timing
// alone, and a cursor left past the end is pulled back by pickNext.
void ArpeggiatorEngine::removeEntry(uint32_t serial) {
  const int32_t i = indexOfSerial(serial);
  if (i < 0) return;
  if (i == cursor_ && heldList_.size() == 1) cursor_ = -1;
  if (cursor_ > i) --cursor_;
  freeNote(heldList_[size_t(i)]);
  heldList_.erase(heldList_.begin() + i);
  if (heldList_.empty()) {
    serialCounter_ = 0;
    stepState_ = 0;
    soundingSerial_ = kNoneSounding;
    singleNotePicked_ = false;
  }
}

void ArpeggiatorEngine::removeOctaveCopies(int32_t k) {
  // Serials are gathered first because releaseEntry erases from the list being walked. A copy that
  // is sounding stays until its note-off.
  std::array<uint32_t, kPoolSize> serials;
  size_t count = 0;
  for (const ArpNote* e : heldList_) {
    if (int32_t(e->octave()) == k) serials[count++] = e->serial;
  }
  for (size_t j = 0; j < count; ++j) releaseEntry(serials[j]);
  if (cursor_ >= int32_t(heldList_.size())) cursor_ = int32_t(heldList_.size()) - 1;
}

void ArpeggiatorEngine::addOctaveCopies(int32_t k) {
  // Gathered first because insertEntry changes the list. The pointers lead to pool records, not
  // list slots, so they survive the inserts.
  std::array<ArpNote*, kPoolSize> bases;
  size_t count = 0;
  for (ArpNote* e : heldList_) {
    if (e->octave() == 0) bases[count++] = e;
  }
  for (size_t j = 0; j < count; ++j) {
    ArpNote* r = allocateNote();
    if (r == nullptr) return;  // a full pool: the remaining keys go without this copy
    *r = *bases[j];
    r->note = bases[j]->note + 12 * k;
    while (r->note >= 128) r->note -= 12;
    r->serial += uint32_t(k) * kArpOctaveStep;
    r->status = 0x80;
    insertEntry(r);
  }
}

// Returns a copy of the entry at the cursor, records it as sounding and moves the cursor to the
// following pick straight away. An empty list pulls the cursor to -1, which yields false.
bool ArpeggiatorEngine::pickNext(ArpNote& out) {
  const int32_t size = int32_t(heldList_.size());
  if (cursor_ >= size) cursor_ = size - 1;
  if (cursor_ == -1) return false;
  out = *heldList_[size_t(cursor_)];
  soundingSerial_ = int32_t(out.serial);
  const int32_t old = cursor_;
  switch (mode_) {
    case 2:
    case 4:
      // The end notes are not repeated: three entries give 0, 1, 2, 1, 0, 1. The max and min keep
      // a single entry at index 0.
      if (directionUp_) {
        cursor_ = old + 1;
        if (cursor_ == size) {
          directionUp_ = false;
          cursor_ = std::max(old - 1, 0);
        }
      } else {
        cursor_ = old - 1;
        if (cursor_ < 0) {
          cursor_ = std::min(old + 1, size - 1);
          directionUp_ = true;
        }
      }
      break;
    case 3:
    case 5:
      // The cursor stays put for one pick when the direction turns, so the end notes sound twice:
      // 0, 1, 2, 2, 1, 0, 0.
      if (directionUp_) {
        if (old + 1 == size) {
          directionUp_ = false;
        } else {
          cursor_ = old + 1;
        }
      } else {
        if (old - 1 < 0) {
          directionUp_ = true;
        } else {
          cursor_ = old - 1;
        }
      }
      break;
    case 7: {
      int32_t c = int32_t(double(random_.next()) * kArpRandomScale * double(size));
      // A draw equal to the current entry moves to a neighbour, so with two or more entries no
      // note follows itself. With one entry the clamp brings it back to 0.
      if (c == old) c = old == 0 ? c + 1 : c - 1;
      cursor_ = std::clamp(c, 0, size - 1);
      break;
    }
    case 8: {
      const int32_t c = int32_t(double(random_.next()) * kArpRandomScale * double(size));
      // The same note may be drawn twice in a row. The clamp covers a top raw value, which scales
      // to about size rather than size - 1.
      cursor_ = std::clamp(c, 0, size - 1);
      break;
    }
    default:
      cursor_ = old + 1 == size ? 0 : old + 1;
      break;
  }
  // Tells insertAt that the lone note has had its turn.
  if (size == 1) singleNotePicked_ = true;
  return true;
}

// Alternates between two halves: with nothing sounding it picks a note and sends its note-on,
// otherwise it sends the note-off of the sounding note.
void ArpeggiatorEngine::stepLooped() {
  if (stepState_ == 0) return;
  if (soundingSerial_ == kNoneSounding) {
    stepState_ = 2;
    ArpNote out;
    if (pickNext(out)) {
      out.status = 0x90;
      emitStep(out);
    }
    return;
  }
  const int32_t i = indexOfSerial(uint32_t(soundingSerial_));
  // Set before removeEntry, which puts the state to 0 when the list runs empty; the other order
  // would undo that.
  stepState_ = 1;
  if (i >= 0) {
    ArpNote off = *heldList_[size_t(i)];
    off.status = 0x80;
    emitStep(off);
    if (off.released) removeEntry(off.serial);
  }
  soundingSerial_ = kNoneSounding;
}

// Like stepLooped, but entries leave the list after their note-off, so the run ends when the list
// is empty.
void ArpeggiatorEngine::stepOneShot() {
  ArpNote message;
  bool send = false;
  if (soundingSerial_ == kNoneSounding) {
    stepState_ = 2;
    if (pickNext(message)) {
      message.status = 0x90;
      send = true;
    }
  } else {
    const int32_t i = indexOfSerial(uint32_t(soundingSerial_));
    soundingSerial_ = kNoneSounding;
    if (i >= 0) {
      ArpNote* e = heldList_[size_t(i)];
      message = *e;
      message.status = 0x80;
      send = true;
      stepState_ = 1;
      const int32_t size = int32_t(heldList_.size());
      // Back-and-forth modes must keep entries during the first pass. With three keys a, b, c,
      // mode 2 plays a b c b a: after the third note-on, 3 < 3 fails and c is removed. Mode 3 uses
      // <=, so c stays for one more turn and the run is a b c c b a.
      const bool stays = ((mode_ == 2 || mode_ == 4) && noteOnsInRun_ < size) ||
                         ((mode_ == 3 || mode_ == 5) && noteOnsInRun_ <= size);
      if (!stays) {
        // Saved before removeEntry clears the record, because noteOff or reset needs it to end the
        // sustained note.
        if (playMode_ == 2 && size == 1) sustainedNote_ = *e;
        removeEntry(e->serial);
      }
    }
  }
  // In sustain mode the final note-off is withheld while its key is still down, which leaves the
  // last note ringing.
  if (send && !(playMode_ == 2 && heldList_.empty() && sustainPending_)) {
    emitStep(message);
    if (message.status == 0x90) ++noteOnsInRun_;
  }
  if (heldList_.empty()) {
    waitingForChord_ = true;
    runActive_ = false;
    noteOnsInRun_ = 0;
  }
}

// Gives the samples until the next event after a step. At 120 bpm and 48000 Hz a quarter is 24000
// samples; a duration of 0.25 with gate ratio 0.1 gives 5400 samples on and 600 off. A larger gate
// ratio means a shorter note.
double ArpeggiatorEngine::segmentLength() {
  const double q = duration_;
  const double n = double(heldList_.size());
  const double spq = (60.0 / tempo_) * sampleRate_;
  const double g = gateRatio_;
  // Proportional division fits the whole list into one duration: four entries at 1.0 get 0.25
  // each.
  const double step = proportionalDivision_ && n > 0 ? q / n : q;
  double on;
  double off;
  double x;
  if (swing_ == 0.0) {
    on = step - step * g;
    off = q - on;
    x = on;
  } else {
    const double w = q * 0.5 * swing_;
    // Long and short steps alternate around the plain step. With duration 0.25 and swing 0.5 they
    // are 0.3125 and 0.1875 quarters, which still add up to two plain steps.
    const double s = swingLong_ ? w + step : step - w;
    on = s - g * s;
    off = (q - step) + g * s;
    x = step;
  }
  double onSamples = spq * on;
  // Written as a negated test so that NaN is caught too. The off part may be 0, so this minimum is
  // what keeps the loop in runEvents moving forward.
  if (!(onSamples >= kArpShortestNote)) onSamples = kArpShortestNote;
  // The off part is worked out together with the on part and stored, so both halves of a step come
  // from the same settings.
  if (stepState_ == 2) {
    offPartSamples_ = proportionalDivision_ ? (q / std::max(n, 1.0)) * spq - spq * x : spq * off;
    if (!(offPartSamples_ >= 0.0)) offPartSamples_ = 0.0;
    return onSamples;
  }
  if (stepState_ == 1) {
    // A new gate ratio takes effect here, between two notes, and swing changes sides for the next
    // step.
    gateRatio_ = pendingGateRatio_;
    swingLong_ = !swingLong_;
    return offPartSamples_;
  }
  return onSamples;
}

// The events of one segment: the first at blockPosition + timeToNextEvent, each next one a
// segment length later, as long as it falls before the segment end.
void ArpeggiatorEngine::runEvents(double length, Step step, bool looped) {
  // Example: length 10000, first event due in 1000, 5400 on and 600 off. Events fall at 1000, 6400
  // and 7000; the next is due at 12400, so 2400 is carried into the next segment.
  const double e = timeToNextEvent_;
  (this->*step)();
  // The lone held note gets no note-off from here; the stored time waits until stepping resumes.
  if (looped && holdsSingleNote()) {
    timeToNextEvent_ = segmentLength();
    swingLong_ = false;
    return;
  }
  double f = segmentLength();
  double r = length - e;
  while (f < r) {
    blockPosition_ += timeToNextEvent_ + f;
    // emitStep adds this to blockPosition_, so once it has been included above it must be cleared
    // or it would count twice.
    timeToNextEvent_ = 0.0;
    r -= f;
    (this->*step)();
    f = segmentLength();
  }
  timeToNextEvent_ = f - r;
}

// The chord wait is over: with keys held the run starts, else the wait begins again.
void ArpeggiatorEngine::endChordWait() {
  if (heldList_.empty()) {
    chordCountdown_ = chordWait();
    singleNotePicked_ = false;
  } else {
    waitingForChord_ = false;
    runActive_ = true;
  }
  // The first note of the run falls on the start of the current segment.
  timeToNextEvent_ = 0.0;
}

// Moves time on by length samples from start and queues the events that fall inside. The key list
// must not change during the segment, so callers split the block at each input event.
void ArpeggiatorEngine::advance(double length, double start) {
  if (disabled_) return;
  blockPosition_ = start;
  if (waitingForChord_) {
    // The countdown is consumed a segment at a time; the run begins in the segment where it runs
    // out.
    if (chordCountdown_ >= length) {
      chordCountdown_ -= length;
      timeToNextEvent_ = 0.0;
    } else {
      endChordWait();
    }
    if (runActive_) runEvents(length, &ArpeggiatorEngine::stepOneShot, false);
  } else if (!runActive_) {
    if (heldList_.empty()) {
      timeToNextEvent_ = 0.0;
      singleNotePicked_ = false;
      sustainPending_ = true;
    } else if (!holdsSingleNote()) {
      const double e = timeToNextEvent_;
      // An event that is due now runs even if the segment has no length.
      if (length > e || e == 0.0) {
        runEvents(length, &ArpeggiatorEngine::stepLooped, true);
      } else {
        timeToNextEvent_ = e - length;
      }
    }
  } else {
    const double e = timeToNextEvent_;
    if (length > e) {
      runEvents(length, &ArpeggiatorEngine::stepOneShot, false);
    } else {
      timeToNextEvent_ = e - length;
    }
  }
  blockPosition_ = start + length;
  // Wraps to the next block, so offsets stamped before the next advance count from its start.
  if (blockPosition_ >= double(blockSize_)) blockPosition_ -= double(blockSize_);
}

// Makes one step at offset without regard to durations. A chord wait ends at the first call,
// whatever is left of its countdown, provided keys are held.
void ArpeggiatorEngine::nextEvent(int32_t offset) {
  if (disabled_) return;
  blockPosition_ = double(offset);
  if (waitingForChord_) {
    endChordWait();
    if (runActive_) stepOneShot();
    return;
  }
  if (runActive_) {
    stepOneShot();
    return;
  }
  if (heldList_.empty()) {
    timeToNextEvent_ = 0.0;
    singleNotePicked_ = false;
    sustainPending_ = true;
  } else if (!holdsSingleNote()) {
    stepLooped();
    if (holdsSingleNote()) swingLong_ = false;
  }
}

// Queues a note-off for every entry, sounding or not, and for a withheld sustained note. It leaves
// runActive_ as it is; if a run was going, the next stepOneShot finds an empty list and returns to
// waiting.
void ArpeggiatorEngine::reset() {
  const int32_t at = int32_t(blockPosition_);
  while (!heldList_.empty()) {
    ArpNote* e = heldList_.back();
    heldList_.pop_back();
    e->status = 0x80;
    e->offset = at;
    pushOutput(*e);
    freeNote(e);
  }
  if (playMode_ == 2 && sustainPending_ && !sustainedNote_.isFree()) {
    sustainedNote_.status = 0x80;
    sustainedNote_.offset = at;
    pushOutput(sustainedNote_);
    sustainedNote_ = ArpNote{};
  }
  soundingSerial_ = kNoneSounding;
  cursor_ = -1;
  serialCounter_ = 0;
  noteOnsInRun_ = 0;
  stepState_ = 0;
  swingLong_ = true;
  if (mode_ == 2 || mode_ == 3) directionUp_ = true;
  if (mode_ == 4 || mode_ == 5) directionUp_ = false;
}

void ArpeggiatorEngine::setArpMode(int32_t mode) {
  sortForMode(mode);
  mode_ = mode;
}

void ArpeggiatorEngine::setPlayMode(int32_t playMode) {
  playMode_ = playMode;
  waitingForChord_ = playMode == 1 || playMode == 2;
  runActive_ = false;
  reset();
  chordCountdown_ = chordWait();
}

void ArpeggiatorEngine::setDuration(double quarters) { duration_ = arpUsableDuration(quarters); }

// Adds or removes just the copies that differ between the two ranges: from 0 to 2 adds octaves 1
// and 2 for the held keys, and the base keys play on untouched.
void ArpeggiatorEngine::setOctaveRange(int32_t range) {
  const int32_t old = octaveRange_;
  switch (range - old) {
    case -2:
      removeOctaveCopies(2);
      removeOctaveCopies(1);
      break;
    case -1:
      removeOctaveCopies(old);
      break;
    case 1:
      addOctaveCopies(old + 1);
      break;
    case 2:
      addOctaveCopies(1);
      addOctaveCopies(2);
      break;
    default:
      break;
  }
  octaveRange_ = range;
}

void ArpeggiatorEngine::setVelocityMode(int32_t mode) {
  if (mode == 1) {
    velocityOverride_ = heldList_.empty() ? 0.0f : heldList_.front()->velocity;
  } else {
    // 0.0 means no override, since emitStep tests for a value above zero. The fixed 0.8 leaves
    // appendEvent as velocity 102.
    velocityOverride_ = mode == 2 ? 0.8f : 0.0f;
  }
  velocityMode_ = mode;
}

// While keys are held the new ratio waits in pendingGateRatio_ until segmentLength reaches the end
// of a note.
void ArpeggiatorEngine::setGateRatio(double ratio) {
  pendingGateRatio_ = ratio;
  if (heldList_.empty()) gateRatio_ = ratio;
}

void ArpeggiatorEngine::setSwing(double swing) {
  if (swing_ == 0.0 && swing > 0.0) swingLong_ = true;
  swing_ = swing;
}

void ArpeggiatorEngine::setTempo(double bpm) {
  if (!std::isfinite(bpm)) return;
  const double t = bpm < 10.0 ? 10.0 : (bpm >= 500.0 ? 500.0 : bpm);
  // Times already counted in samples are stretched to the new tempo: 3000 samples left at 120 bpm
  // become 6000 at 60. An event due now is left alone.
  if (timeToNextEvent_ >= 0.0001 && !heldList_.empty()) {
    timeToNextEvent_ *= tempo_ / t;
    offPartSamples_ *= tempo_ / t;
  }
  tempo_ = t;
}

void ArpeggiatorEngine::setActive(bool active) {
  if (active) {
    disabled_ = false;
    return;
  }
  // Resets only on the change to inactive, so repeated calls queue no further note-offs.
  if (!disabled_) reset();
  disabled_ = true;
}

// ---- ZimbleArpeggiator ----

ZimbleArpeggiator::ZimbleArpeggiator(int32_t variant) : variant_(std::clamp(variant, 0, 2)) {
  static const char* const kTypeIds[] = {"com.korvane.Arpeggiator", "com.korvane.Arpeggiator.basic",
                                         "com.korvane.Arpeggiator.trigger"};
  static const char* const kTypeNames[] = {"Arpeggiator", "Arpeggiator (Basic)",
                                           "Arpeggiator (Trigger)"};
  if (variant_ != 0) setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::MIDI, 1, 1);
  setTypeId(kTypeIds[variant_]);
  setTypeName(kTypeNames[variant_]);
  setFlags(variant_ == 2 ? kDefaultFlags : (kDefaultFlags | kFlagSyncFollower));

  // The parameter's value is the index of its text, so the order of the texts must match the
  // numbers the engine switches on.
  auto choice = [this](int32_t id, const char* name, double value,
                       std::vector<std::string> texts) {
    Parameter* p = insertParameter(new Parameter(this, id, name, value, kControlChoice, true, "",
                                                 0, 0.0, double(texts.size() - 1), 1.0,
                                                 kScalingLinear, ""));
    p->addChoices(texts);
  };
  choice(kArpModeId, "Arp Mode", 0.0,
         {"Up", "Down", "Up and Down Exclusive", "Up and Down Inclusive", "Down and Up Exclusive",
          "Down and Up Inclusive", "As Played", "Random Exclusive", "Random Inclusive"});
  choice(kArpPlayModeId, "Arp Play Mode", 0.0, {"Looped", "One Shot", "One Shot and Sustain Last"});
  if (variant_ == 0) {
    choice(kArpDurationId, "Duration", 2.0,
           {"1/4", "1/8", "1/16", "1/32", "1/48", "1/64", "1/96", "1/1", "1/2", "1/3", "1/6",
            "1/12", "1/24"});
  }
  choice(kArpOctaveRangeId, "Octave Range", 0.0, {"1 octave", "2 octaves", "3 octaves"});
  choice(kArpVelocityId, "Velocity", 0.0, {"As Played", "Use First", "Normalized"});
  if (variant_ != 2) {
    insertParameter(new Parameter(this, kArpGateRatioId, "Gate Ratio", 0.1, kControlSlider, true,
                                  "", 8, 0.001, 0.999, 0.01, kScalingLinear, ""));
  }
  insertParameter(
      new Parameter(this, kArpOneNoteRepeatId, "One Note Repeat", true, kControlToggle, true,
                    kScalingLinear));
  if (variant_ != 2) {
    insertParameter(new Parameter(this, kArpProportionalId, "Proportional Division", false,
                                  kControlToggle, true, kScalingLinear));
    insertParameter(new Parameter(this, kArpSwingId, "Swing", 0.0, kControlSlider, true, "", 8,
                                  0.0, 1.0, 0.01, kScalingLinear, ""));
  } else {
    insertParameter(new Parameter(this, kArpOffOutputId,
                                  "Note off output does not count as next event", false,
                                  kControlToggle, true, kScalingLinear));
    insertParameter(new Parameter(this, kArpOffInputId, "Note off input generates a next event",
                                  true, kControlToggle, true, kScalingLinear));
  }
}

// The value goes to the hand-off queue; a full queue (nothing processed for a long while)
// gives up its oldest value, which a later one of the same parameter has mostly replaced.
void ZimbleArpeggiator::post(int32_t id) {
  Parameter* p = getParameter(id);
  if (p == nullptr) return;
  double v = 0.0;
  if (!p->getValue(v)) return;
  const Setting s{id, v};
  // Four tries bound the loop; if the push still fails, this value is dropped.
  for (int attempt = 0; attempt < 4 && !settings_.push(s); ++attempt) {
    Setting oldest;
    settings_.pop(oldest);
  }
}

void ZimbleArpeggiator::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  // A change of everything at once queues each parameter this variant has.
  if (id == kParamAll) {
    post(kArpModeId);
    post(kArpPlayModeId);
    if (variant_ == 0) post(kArpDurationId);
    post(kArpOctaveRangeId);
    post(kArpVelocityId);
    post(kArpOneNoteRepeatId);
    if (variant_ != 2) {
      post(kArpGateRatioId);
      post(kArpProportionalId);
      post(kArpSwingId);
    } else {
      post(kArpOffOutputId);
      post(kArpOffInputId);
    }
    return;
  }
  // Outside variant 0 the step length is not a parameter, so a value under this id must not reach
  // the engine.
  if (id == kArpDurationId && variant_ != 0) return;
  post(id);
}

void ZimbleArpeggiator::applySetting(const Setting& s) {
  // NaN compares unequal to 0.0, so without the second test it would switch a toggle on.
  const bool flag = s.value != 0.0 && !std::isnan(s.value);
  switch (s.id) {
    case kArpModeId:
      engine_.setArpMode(arpChoice(s.value, 8));
      break;
    case kArpPlayModeId:
      engine_.setPlayMode(arpChoice(s.value, 2));
      break;
    case kArpDurationId:
      // The limit of 99 lies past the table on purpose of the fallback: an index of 13 or more
      // gives one quarter note, not the last entry.
      engine_.setDuration(ArpeggiatorEngine::durationOfChoice(arpChoice(s.value, 99)));
      break;
    case kArpOctaveRangeId:
      engine_.setOctaveRange(arpChoice(s.value, 2));
      break;
    case kArpVelocityId:
      engine_.setVelocityMode(arpChoice(s.value, 2));
      break;
    case kArpGateRatioId:
      // A value that isn't finite leaves the earlier ratio in force.
      if (std::isfinite(s.value)) engine_.setGateRatio(std::clamp(s.value, 0.001, 0.999));
      break;
    case kArpOneNoteRepeatId:
      engine_.setOneNoteRepeat(flag);
      break;
    case kArpProportionalId:
      engine_.setProportionalDivision(flag);
      break;
    case kArpSwingId:
      if (std::isfinite(s.value)) engine_.setSwing(std::clamp(s.value, 0.0, 1.0));
      break;
    case kArpOffOutputId:
      noteOffOutputNotCounted_ = flag;
      break;
    case kArpOffInputId:
      noteOffInputTriggers_ = flag;
      break;
    default:
      break;
  }
}

void ZimbleArpeggiator::applySettings() {
  Setting s;
  while (settings_.pop(s)) applySetting(s);
}

void ZimbleArpeggiator::dspSettingsChanged() {
  if (const DSPInfo* dsp = getDSPInfo()) {
    engine_.setBlockSize(dsp->bufferSize);
    engine_.setSampleRate(double(dsp->sampleRate));
  }
}

void ZimbleArpeggiator::describePorts() {
  if (variant_ == 1) setPortName(kSideInput, 0, "Duration in PPQ, ]0.0, ...]");
  if (variant_ == 2) setPortName(kSideInput, 0, "Trigger for next event");
}

void ZimbleArpeggiator::initialize() {
  dspSettingsChanged();
  engine_.setActive(true);
  // Trigger stepping needs no clock, so tempo, division and swing get fixed neutral values.
  if (variant_ == 2) {
    engine_.setTempo(120.0);
    engine_.setProportionalDivision(false);
    engine_.setSwing(0.0);
  }
  if (portCount(kSideOutput, PortKind::MIDI) > 0) {
    // Room for a full engine queue and 256 passed-on messages, so that filling the output up to
    // that size needs no reallocation.
    midiOutput(0).reserve(ArpeggiatorEngine::kQueueSize + 256);
  }
}

// Appends the next queued event at `offset` (the engine's own offset when negative), kept inside
// the block and not before the event sent before it; false when the queue is empty.
bool ZimbleArpeggiator::appendEvent(std::vector<MIDIEvent>& out, int32_t offset) {
  int32_t status = 0, note = 0, at = 0, channel = 0;
  float velocity = 0.0f;
  if (!engine_.popEvent(status, note, velocity, at, channel)) return false;
  if (offset >= 0) at = offset;
  // Scales 0 to 1 onto 0 to 127 with rounding: 0.8 gives 102.1 and is cut to 102.
  const int32_t value = int32_t(127.0 * double(velocity) + 0.5);
  MIDIEvent m = MIDIEvent::make(uint8_t((status + channel) & 0xFF), uint8_t(note & 0x7F),
                                uint8_t(std::clamp(value, 0, 127)),
                                std::clamp(at, lastOffset_, blockLast_));
  lastOffset_ = m.offset;
  out.push_back(m);
  // -1 says that the last event sent was a note-off; trigger and processTriggered decide by it.
  if (variant_ == 2) lastEmittedNote_ = m.data2 > 0 ? int32_t(m.data1) : -1;
  return true;
}

void ZimbleArpeggiator::sendQueued(std::vector<MIDIEvent>& out) {
  while (appendEvent(out, -1)) {
  }
}

// Other messages go on whole; one with invalid bytes goes no further.
void ZimbleArpeggiator::passOn(const MIDIEvent& e, int32_t at, std::vector<MIDIEvent>& out) {
  if (!isValidMIDI(e)) return;
  MIDIEvent copy = e;
  copy.offset = std::clamp(at, lastOffset_, blockLast_);
  lastOffset_ = copy.offset;
  out.push_back(copy);
}

void ZimbleArpeggiator::followTempo() {
  const TransportInfo* transport = getTransport();
  if (getSyncSource() != nullptr) {
    hasSyncSource_ = true;
    // The engine is told only of changes, because setTempo rescales the running times.
    if (transport != nullptr && std::isfinite(transport->tempo) &&
        transport->tempo != lastTempo_) {
      engine_.setTempo(transport->tempo);
      lastTempo_ = transport->tempo;
    }
  } else if (hasSyncSource_) {
    // Runs once when the sync source goes away and falls back to 120 bpm.
    hasSyncSource_ = false;
    engine_.setTempo(120.0);
    lastTempo_ = 120.0;
  }
}

void ZimbleArpeggiator::durationFromInput(const double* samples, int32_t offset, uint32_t n) {
  if (variant_ != 1) return;
  double x = 1.0;
  // A missing buffer or an offset outside it gives a step of one quarter note.
  if (samples != nullptr && offset >= 0 && uint32_t(offset) < n) x = samples[offset];
  engine_.setDuration(arpUsableDuration(x));
}

void ZimbleArpeggiator::processTimed(uint32_t n) {
  const double* samples = variant_ == 1 ? sampleInput(0) : nullptr;
  durationFromInput(samples, 0, n);
  followTempo();
  std::vector<MIDIEvent>& out = midiOutput(0);
  const int32_t last = int32_t(n) - 1;
  int32_t p = 0;
  for (const MIDIEvent& e : midiInput(0)) {
    // Clamping to p keeps time from running backwards when an event's offset is lower than that of
    // the one before.
    const int32_t at = std::clamp(e.offset, p, last);
    durationFromInput(samples, at, n);
    // Steps up to this point must be played with the old key list, and their events sent before
    // the message is handled.
    if (at != p) engine_.advance(double(at - p), double(p));
    sendQueued(out);
    const uint8_t kind = e.status & 0xF0;
    const int32_t channel = e.status & 0x0F;
    // Data bytes are read masked: a stray high bit names no other key.
    const int32_t note = e.data1 & 0x7F;
    const int32_t velocity = e.data2 & 0x7F;
    // By MIDI convention a note-on with velocity 0 is a note-off.
    if (kind == 0x80 || (kind == 0x90 && velocity == 0)) {
      engine_.noteOff(note, at, channel);
    } else if (kind == 0x90) {
      engine_.noteOn(note, float(velocity) / 127.0f, channel);
    } else {
      // Controllers 120 and 123 are All Sound Off and All Notes Off. The held keys are dropped and
      // their note-offs sent before the message itself goes on.
      if (kind == 0xB0 && (e.data1 == 120 || e.data1 == 123)) {
        engine_.reset();
        sendQueued(out);
      }
      passOn(e, at, out);
    }
    p = at;
  }
  // Plays the rest of the block after the last event, or the whole block if there was none.
  engine_.advance(double(int32_t(n) - p), double(p));
  sendQueued(out);
}

void ZimbleArpeggiator::trigger(int32_t offset, std::vector<MIDIEvent>& out) {
  engine_.nextEvent(offset);
  // The count is taken before the loop, which may queue further events itself.
  const uint64_t count = engine_.pendingEventCount();
  for (uint64_t k = 0; k < count; ++k) {
    if (!appendEvent(out, offset)) break;
    // With the option on, a note-off doesn't use up the trigger: another step follows at the same
    // offset, so the next note starts as the old one ends.
    if (lastEmittedNote_ == -1 && noteOffOutputNotCounted_) {
      engine_.nextEvent(offset);
      appendEvent(out, offset);
    }
  }
}

void ZimbleArpeggiator::processTriggered(uint32_t n) {
  const double* samples = sampleInput(0);
  std::vector<MIDIEvent>& out = midiOutput(0);
  const int32_t last = int32_t(n) - 1;
  int32_t j = 0;
  auto triggersUpTo = [&](int32_t end) {
    for (; j < end; ++j) {
      // Each sample that is exactly 1.0 triggers a step, including neighbouring ones; other values
      // do nothing.
      if (samples != nullptr && samples[j] == 1.0) trigger(j, out);
    }
  };
  for (const MIDIEvent& e : midiInput(0)) {
    const int32_t at = std::clamp(e.offset, j, last);
    // The sample at the event's own offset is left for later, so a trigger on the same sample as a
    // note-on already sees the new key.
    triggersUpTo(at);
    const uint8_t kind = e.status & 0xF0;
    const int32_t channel = e.status & 0x0F;
    const int32_t note = e.data1 & 0x7F;
    const int32_t velocity = e.data2 & 0x7F;
    if (kind == 0x90 && velocity > 0) {
      engine_.noteOn(note, float(velocity) / 127.0f, channel);
    } else if (kind == 0x80 || kind == 0x90) {
      engine_.noteOff(note, at, channel);
      const int32_t range = engine_.octaveRange();
      // The note heard may be a copy of the released key: with range 2, releasing 60 also matches
      // a sounding 84. The extra trigger then ends it without waiting for the input.
      const bool sounding = lastEmittedNote_ == note ||
                            (range >= 1 && lastEmittedNote_ == note + 12) ||
                            (range == 2 && lastEmittedNote_ == note + 24);
      if (sounding && noteOffInputTriggers_) trigger(at, out);
    } else {
      const bool resets = kind == 0xB0 && (e.data1 == 120 || e.data1 == 123);
      if (resets) engine_.reset();
      passOn(e, at, out);
      // In this variant the queue is emptied by trigger alone, so the note-offs from reset need
      // this call to go out at once.
      if (resets) trigger(at, out);
    }
  }
  triggersUpTo(int32_t(n));
}

void ZimbleArpeggiator::process() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  // Done before the empty-block return, so queued settings are taken up even when there are no
  // samples.
  applySettings();
  if (n == 0) return;
  // appendEvent and passOn clamp between these two, which needs a block of at least one sample.
  lastOffset_ = 0;
  blockLast_ = int32_t(n) - 1;
  if (variant_ == 2) {
    processTriggered(n);
  } else {
    processTimed(n);
  }
}

}  // namespace korvane
