/*
 * Plays a grid of step velocities as MIDI notes, one bar at a time, on its own clock or following
 * a sync source. Each cycle enters through notifyListeners, which takes up a newly published play
 * list, runs tick and then calls the listeners. tick settles starts and stops, scheduleBar lays
 * out a whole bar as time-ordered slots, and emitBlock moves the slots inside the current block to
 * events_, which process copies to the output. A bar's notes are fixed when it is scheduled, so
 * later grid edits sound from the next bar on.
 */
#include "modules/midigen/midi_step_sequencer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "runtime/log.h"
#include "runtime/static_tables.h"
#include "runtime/text.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

std::atomic<MIDIStepSequencerEditorFactory> stepSequencerEditor{nullptr};

// Cells, table entries and play list fields are plain values that several threads touch, so they
// are reached through atomic_ref. Relaxed order makes each word whole but gives no order between
// words. The cast only serves to form the reference; the word is not changed.
template <class T>
T loadRelaxed(const T& word) {
  return std::atomic_ref<T>(const_cast<T&>(word)).load(std::memory_order_relaxed);
}

template <class T>
void storeRelaxed(T& word, T value) {
  std::atomic_ref<T>(word).store(value, std::memory_order_relaxed);
}

// A sequence index playback may use: outside 0..64 plays none.
int32_t playableSequence(int32_t s) {
  return s >= 0 && s < MIDIStepSequencer::kSequenceCount ? s : MIDIStepSequencer::kNoSequence;
}

int32_t playableSteps(int32_t n) { return std::clamp(n, 1, MIDIStepSequencer::kStepCount); }

// A tempo playback may use: NaN gives 120, the rest is held inside the "BPM" range.
double playableTempo(double bpm) {
  // NaN needs its own test because std::clamp compares with < and would hand a NaN back unchanged.
  if (std::isnan(bpm)) return 120.0;
  return std::clamp(bpm, 0.001, 999.999);
}

}  // namespace

void setMIDIStepSequencerEditorFactory(MIDIStepSequencerEditorFactory factory) {
  stepSequencerEditor.store(factory, std::memory_order_release);
}

// active_ is initialised from latest_, so latest_ must stay declared before it in the class. The
// slot storage has no initial values: slotCount_ tells how many notes of a slot are valid.
MIDIStepSequencer::MIDIStepSequencer()
    : grid_(new int8_t[kGridBytes]()),
      activeNotes_(new uint8_t[size_t(kSequenceCount) * kNoteCount]()),
      latest_(new PlayListVector()),
      active_(latest_),
      slots_(new ScheduledNote[kScheduleSlots * kSlotRoom]) {
  setTypeId(kTypeId);
  setTypeName("Step Sequencer");
  setPortCounts(PortKind::MIDI, 0, 1);
  setFlags((kDefaultFlags & ~kFlagPresets) | kFlagSyncSource | kFlagSyncFollower);
  for (int32_t c = 0; c < 16; ++c) channelSequences_[size_t(c)] = c;
  events_.reserve(kEventRoom);

  auto real = [this](int32_t id, const std::string& name, double value, int32_t control,
                     uint16_t precision, double min, double max, double step) {
    return insertParameter(new Parameter(this, id, name, value, control, true, "", precision, min,
                                         max, step, kScalingLinear, ""));
  };
  bpmParameter_ = real(kBPM, "BPM", 120.0, kControlSlider, 3, 0.001, 999.999, 0.01);
  real(kSequence, "Sequence", 1.0, kControlSlider, 0, 1.0, 64.0, 1.0);
  stepsParameter_ = real(kSteps, "Steps", 32.0, kControlSlider, 0, 1.0, 32.0, 1.0);
  real(kChannel, "Channel", 1.0, kControlSlider, 0, 1.0, 16.0, 1.0);
  playlistModeParameter_ = insertParameter(new Parameter(this, kPlaylistMode, "Playlist Mode",
                                                         false, kControlToggle, false,
                                                         kScalingLinear));
  playParameter_ = insertParameter(
      new Parameter(this, kPlay, "Play", false, kControlToggle, true, kScalingLinear));
  // Play and the sixteen channel parameters are excluded from saving, unlike the tempo, step and
  // play list mode parameters above.
  playParameter_->setSaveable(false);
  for (int32_t c = 1; c <= 16; ++c) {
    real(kFirstChannelSequence + c - 1, "Sequence for Channel " + intToString(c), 1.0, 0, 0, 1.0,
         64.0, 1.0)
        ->setSaveable(false);
  }
}

MIDIStepSequencer::~MIDIStepSequencer() {
  // No tick runs once the manager has let the source go.
  if (manager_ != nullptr) manager_->removeSource(this);
  manager_ = nullptr;
  setOwnSyncSource(nullptr);
  releaseRetiredPlayLists();
  delete pending_.exchange(nullptr);
  delete active_;
}

// ---------------------------------------------------------------- module slots

ContainedGUI* MIDIStepSequencer::createContainedGUI(void* parentWindow) {
  if (MIDIStepSequencerEditorFactory make = stepSequencerEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

void MIDIStepSequencer::initialize() {
  // The null test keeps a repeated initialize from registering the source twice; the destructor
  // undoes the registration through the same pointer.
  if (manager_ == nullptr && getContext() != nullptr) {
    manager_ = getContext()->getSyncSourceManager();
    if (manager_ != nullptr) manager_->addSource(this);
  }
  std::vector<uint8_t> zeros(kGridBytes, 0);
  storeGridBytes(zeros.data(), kGridBytes);
  // storeGridBytes writes cells without touching the activity flags, so they must be recomputed
  // after any bulk store. scheduleBar skips notes whose flag is 0 and would miss newly stored
  // ones.
  updateActiveNotes();
  resizePlayList(16);
  endIndex_.store(15, std::memory_order_relaxed);
  // Resizing keeps the entries that fit, so a second initialize needs this loop to clear what the
  // old list held.
  for (PlayListEntry& e : playList()) e = newEntry();
  if (portCount(kSideOutput, PortKind::MIDI) > 0) midiOutput(0).reserve(kEventRoom);
  setOwnSyncSource(this);
  setOwner(this);
}

// A free-running play list begins again at its start entry. With a sync source the indices are
// left alone here, and the restart in scheduleBar picks the start entry instead.
void MIDIStepSequencer::start() {
  Zimble::start();
  if (readBool(kPlaylistMode) && getSyncSource() == nullptr) {
    const uint32_t start = startIndex_.load(std::memory_order_relaxed);
    nextEntry_.store(start, std::memory_order_relaxed);
    currentEntry_.store(start, std::memory_order_relaxed);
  }
}

// Copies rather than moves, so events_ keeps its reserved storage for the next tick, which is also
// the place where it is cleared.
void MIDIStepSequencer::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  out.assign(events_.begin(), events_.end());
}

void MIDIStepSequencer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kPlay) {
    const bool on = readBool(kPlay);
    playState_.store(on, std::memory_order_relaxed);
    playRequests_.post(on ? 1 : 0);
    return;
  }
  if (id < kFirstChannelSequence || id >= kFirstChannelSequence + 16) return;
  // In play list mode the sequences come from the entries, so these parameters must not alter the
  // channel table.
  if (readBool(kPlaylistMode)) return;
  int32_t v = 1;
  if (parameter != nullptr) parameter->getValue(v);
  // Parameters count from 1, the table from 0: setting "Sequence for Channel 3" to 5 stores 4 at
  // index 2. If "Channel" then shows 3, "Sequence" is set to 5 as well, so both views of the
  // channel agree.
  setChannelSequence(id - kFirstChannelSequence, v - 1);
  const double channel = readReal(kChannel, 1.0);
  if (std::lround(channel) == id - kFirstChannelSequence + 1) {
    Parameter* sequence = getParameter(kSequence);
    setParameterInt(sequence, v);
    fireParameterUpdate(sequence, true);
  }
}

bool MIDIStepSequencer::readBool(int32_t id) const {
  return readBool(const_cast<MIDIStepSequencer*>(this)->getParameter(id));
}

double MIDIStepSequencer::readReal(int32_t id, double fallback) const {
  return readReal(const_cast<MIDIStepSequencer*>(this)->getParameter(id), fallback);
}

bool MIDIStepSequencer::readBool(const Parameter* p) {
  bool v = false;
  if (p != nullptr) p->getValue(v);
  return v;
}

double MIDIStepSequencer::readReal(const Parameter* p, double fallback) {
  double v = fallback;
  if (p != nullptr) p->getValue(v);
  return v;
}

// ---------------------------------------------------------------- grid and table

uint8_t MIDIStepSequencer::stepValue(int32_t sequence, int32_t step, int32_t note) const {
  return uint8_t(loadRelaxed(grid_[size_t(sequence) * kSequenceBytes + size_t(step) * 128 + note]));
}

void MIDIStepSequencer::setStepValue(int32_t sequence, int32_t step, int32_t note, uint8_t value) {
  // A sequence is stored step by step with 128 cells each, so step 2, note 60 lies 2 * 128 + 60 =
  // 316 bytes into it. Cells are signed: 1 to 127 start a note, 0 ends it, and bytes from 128 up
  // turn negative (255 becomes -1) and let a held note ring on. stepValue returns the same byte
  // that was stored.
  storeRelaxed(grid_[size_t(sequence) * kSequenceBytes + size_t(step) * 128 + note], int8_t(value));
  recomputeActive(sequence, note);
}

// A note counts as active when one of all 32 steps holds a positive cell, even a step beyond the
// length in use. Negative cells alone do not count, as they can only prolong a note that has
// started.
void MIDIStepSequencer::recomputeActive(int32_t sequence, int32_t note) {
  const int8_t* row = grid_.get() + size_t(sequence) * kSequenceBytes + note;
  bool active = false;
  for (int32_t t = 0; t < kStepCount && !active; ++t) active = loadRelaxed(row[t * 128]) > 0;
  storeRelaxed(activeNotes_[size_t(sequence) * kNoteCount + note], uint8_t(active ? 1 : 0));
}

bool MIDIStepSequencer::activeNote(int32_t sequence, int32_t note) const {
  return loadRelaxed(activeNotes_[size_t(sequence) * kNoteCount + note]) != 0;
}

void MIDIStepSequencer::updateActiveNotes() {
  for (int32_t s = 0; s < kSequenceCount; ++s)
    for (int32_t n = 0; n < kNoteCount; ++n) recomputeActive(s, n);
}

int32_t MIDIStepSequencer::channelSequence(int32_t channel) const {
  return loadRelaxed(channelSequences_[size_t(channel)]);
}

void MIDIStepSequencer::setChannelSequence(int32_t channel, int32_t sequence) {
  storeRelaxed(channelSequences_[size_t(channel)], sequence);
}

void MIDIStepSequencer::storeGridBytes(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) storeRelaxed(grid_[i], int8_t(bytes[i]));
}

void MIDIStepSequencer::loadGridBytes(uint8_t* bytes, size_t count) const {
  for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(loadRelaxed(grid_[i]));
}

void MIDIStepSequencer::storeTable(const int32_t* values) {
  for (int32_t c = 0; c < 16; ++c) setChannelSequence(c, values[c]);
}

void MIDIStepSequencer::loadTable(int32_t* values) const {
  for (int32_t c = 0; c < 16; ++c) values[c] = channelSequence(c);
}

// ---------------------------------------------------------------- play list

PlayListEntry MIDIStepSequencer::newEntry() const {
  // Each channel begins with no sequence, so a fresh entry plays a silent bar with the default
  // tempo and length.
  PlayListEntry e{};
  for (int32_t& s : e.sequences) s = kNoSequence;
  e.tempo = defaultTempo_;
  e.steps = defaultSteps_;
  return e;
}

PlayListEntry* MIDIStepSequencer::playListEntry(uint32_t index) {
  return index < latest_->size() ? &(*latest_)[index] : nullptr;
}

// Writes field by field because the newest list may already be the one playback reads. Each field
// is atomic by itself but the entry is not, so a bar scheduled during the call can mix old and new
// fields. An index past the end is ignored.
void MIDIStepSequencer::setPlayListEntry(uint32_t index, const PlayListEntry& entry) {
  PlayListEntry* e = playListEntry(index);
  if (e == nullptr) return;
  for (int32_t c = 0; c < 16; ++c) storeRelaxed(e->sequences[c], entry.sequences[c]);
  storeRelaxed(e->tempo, entry.tempo);
  storeRelaxed(e->steps, entry.steps);
}

void MIDIStepSequencer::releaseRetiredPlayLists() {
  PlayListVector* list = nullptr;
  while (retired_.pop(list)) delete list;
}

// Hands a new list to playback; a list published before and not taken up yet goes at once.
void MIDIStepSequencer::publishPlayList(PlayListVector* list) {
  // latest_ only points; ownership sits with pending_, active_ or the retired queue. The previous
  // latest list is either still pending, and deleted below, or already active, and later retired
  // by playback. That is why the destructor frees the other three and never latest_.
  latest_ = list;
  // Whatever the exchange gives back was never taken up by playback.
  delete pending_.exchange(list, std::memory_order_acq_rel);
}

// Cycle thread: takes up a published list; the one it replaces goes back to the GUI thread.
// With the return queue full the old list stays in use for another block.
void MIDIStepSequencer::adoptPendingPlayList() {
  if (pending_.load(std::memory_order_acquire) == nullptr) return;
  // The push must come first: if it fails, the new list stays pending and nothing is lost. Once it
  // succeeds the GUI thread may delete the old list at any moment, so active_ is replaced without
  // being read again. A newer list published in between is simply the one the exchange returns.
  if (!retired_.push(active_)) return;
  active_ = pending_.exchange(nullptr, std::memory_order_acq_rel);
}

// Works on a copy, since playback may be reading the current list and resizing a vector can move
// its storage. Lists that playback has returned are freed first, which also makes room in the
// queue for the list this call will replace.
void MIDIStepSequencer::resizePlayList(uint32_t count) {
  releaseRetiredPlayLists();
  const size_t old = latest_->size();
  auto* list = new PlayListVector(*latest_);
  list->resize(count, PlayListEntry{});
  // Shrinking pulls the range inside the new list: from 16 entries with end index 15 to 8 entries,
  // the end becomes 7. Playback may still hold the other list for a while, which clampedRange
  // allows for.
  if (startIndex_.load(std::memory_order_relaxed) >= count) startIndex_.store(0);
  if (endIndex_.load(std::memory_order_relaxed) >= count) endIndex_.store(count - 1);
  for (size_t i = old; i < count; ++i) (*list)[i] = newEntry();
  publishPlayList(list);
}

bool MIDIStepSequencer::setPlayListStart(uint32_t n) {
  if (n == 0 || n > latest_->size() || n > endIndex_.load(std::memory_order_relaxed)) return false;
  startIndex_.store(n - 1, std::memory_order_relaxed);
  return true;
}

bool MIDIStepSequencer::setPlayListEnd(uint32_t n) {
  if (n == 0 || n > latest_->size() || n < startIndex_.load(std::memory_order_relaxed))
    return false;
  endIndex_.store(n - 1, std::memory_order_relaxed);
  return true;
}

bool MIDIStepSequencer::setDefaultBPM(float tempo) {
  // Written as a negated range test so that NaN is refused too. An accepted value becomes the
  // default for new entries and also overwrites the tempo of every existing one.
  if (!(tempo > 0.0f && tempo < 1000.0f)) return false;
  defaultTempo_ = tempo;
  for (PlayListEntry& e : playList()) storeRelaxed(e.tempo, tempo);
  return true;
}

bool MIDIStepSequencer::setDefaultNumSteps(int32_t n) {
  if (n < 1 || n > kStepCount) return false;
  defaultSteps_ = n;
  for (PlayListEntry& e : playList()) storeRelaxed(e.steps, n);
  return true;
}

void MIDIStepSequencer::resetPlayList() {
  const PlayListEntry fresh = newEntry();
  for (uint32_t i = 0; i < latest_->size(); ++i) setPlayListEntry(i, fresh);
}

// Reads active_, the list owned by the processing side, whereas the editing methods work on
// latest_. The two differ between publishing a list and its adoption.
bool MIDIStepSequencer::loadEntry(uint32_t index, PlayListEntry& out) const {
  if (index >= active_->size()) return false;
  const PlayListEntry& e = (*active_)[index];
  for (int32_t c = 0; c < 16; ++c) out.sequences[c] = loadRelaxed(e.sequences[c]);
  out.tempo = loadRelaxed(e.tempo);
  out.steps = loadRelaxed(e.steps);
  return true;
}

// The start and end indices held inside a list of `size` entries (size > 0).
void MIDIStepSequencer::clampedRange(uint32_t size, uint32_t& start, uint32_t& end) const {
  start = std::min(startIndex_.load(std::memory_order_relaxed), size - 1);
  end = std::min(endIndex_.load(std::memory_order_relaxed), size - 1);
}

// ---------------------------------------------------------------- transport

bool MIDIStepSequencer::timeSignatureForSteps(int32_t n, int32_t& numerator, int32_t& denominator) {
  if (n < 1 || n > kStepCount) return false;
  // A step is a 32nd note, so n steps make n/32, reduced: 24 gives 3/4 and 12 gives 3/8. A
  // denominator below 4 is widened to quarters, so 32 steps become 4/4 instead of 1/1 and 16
  // become 2/4. The bar length 4 * numerator / denominator is n * 0.125 quarter notes in each
  // case.
  const int32_t g = std::gcd(n, kStepCount);
  numerator = n / g;
  denominator = kStepCount / g;
  if (denominator < 4) {
    numerator *= 4 / denominator;
    denominator = 4;
  }
  return true;
}

void MIDIStepSequencer::setTimeSignatureForSteps(int32_t n) {
  int32_t num = 0, den = 0;
  if (!timeSignatureForSteps(n, num, den)) return;
  transport_.timeSigNumerator = num;
  transport_.timeSigDenominator = den;
}

void MIDIStepSequencer::togglePlay() {
  Parameter* play = getParameter(kPlay);
  if (play == nullptr) return;
  bool on = false;
  play->getValue(on);
  play->setValue(!on);
  playState_.store(!on, std::memory_order_relaxed);
}

// The tempo of this block on the module's own clock.
double MIDIStepSequencer::blockTempo() const {
  PlayListEntry e;
  if (playlistMode_ && loadEntry(currentEntry_.load(std::memory_order_relaxed), e))
    return playableTempo(double(e.tempo));
  return playableTempo(readReal(bpmParameter_, 120.0));
}

// Only requests the stop; tick carries it out later in the same call, where it also sends the
// all-notes-off messages. The start flag is cleared so that a start posted for this block cannot
// compete.
void MIDIStepSequencer::stopFromPlayback() {
  startRequested_ = false;
  stopRequested_ = true;
  playState_.store(false, std::memory_order_relaxed);
  setParameterBool(playParameter_, false);
}

void MIDIStepSequencer::notifyListeners() {
  // Adoption comes before tick so that active_ stays the same list for the whole block, and it
  // happens even while the module is disabled. Listeners run last, once transport_ has been
  // brought up to this block.
  adoptPendingPlayList();
  if (isEnabled() && getDSPInfo() != nullptr) tick();
  SyncSource::notifyListeners();
}

void MIDIStepSequencer::tick() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp->bufferSize;
  const double seconds = dsp->bufferDuration;
  events_.clear();
  playlistMode_ = readBool(playlistModeParameter_);
  synced_ = getSyncSource() != nullptr;
  const TransportInfo* src = synced_ ? getTransport() : nullptr;
  // Requests from the Play parameter become two flags that exclude each other. The sync handling
  // below may override them, and they are consumed before the tick ends.
  playRequests_.apply([this](uint8_t start) {
    startRequested_ = start != 0;
    stopRequested_ = start == 0;
  });

  // Applies the signature of a bar that began in the middle of the previous block. It waits until
  // now because that block started in the old bar, and its transport had to describe the old one.
  if (timeSignaturePending_) {
    timeSignaturePending_ = false;
    setTimeSignatureForSteps(pendingSteps_);
    barLength_ = 4.0 * transport_.timeSigNumerator / transport_.timeSigDenominator;
  }
  // Gaining or losing the source is handled on the block where it changes. Losing it stops
  // playback instead of carrying on with the module's own clock. Tempo, steps and Play can be
  // edited only while free-running, except that in play list mode the tempo and steps parameters
  // are left as they are.
  if (synced_ != wasSynced_) {
    logInfof("MIDIStepSequencer syncing changed on:%s", getName().c_str());
    if (wasSynced_) {
      logInfof("%s Now free running", getName().c_str());
      stopFromPlayback();
    } else {
      logInfof("%s Now synced", getName().c_str());
    }
    if (!playlistMode_) {
      setParameterEnabled(bpmParameter_, !synced_);
      setParameterEnabled(stepsParameter_, !synced_);
    }
    setParameterEnabled(playParameter_, !synced_);
  }
  if (synced_ && src != nullptr) {
    // The source's play state is compared with playing_, so only a difference raises a request and
    // a steady state does nothing.
    if (playing_ && src->playing == 0) {
      stopFromPlayback();
    } else if (!playing_ && src->playing != 0) {
      startRequested_ = true;
      stopRequested_ = false;
      playState_.store(true, std::memory_order_relaxed);
      setParameterBool(playParameter_, true);
    }
  }
  // Cleared in each block, so the flag marks just the block in which the own transport starts or
  // stops.
  transport_.transportChanged = 0;

  if (playing_ && stopRequested_) {
    playing_ = false;
    if (!synced_) {
      transport_.playing = 0;
      transport_.transportChanged = 1;
    }
    for (const MidiShortMessage& m : allNotesOffMessages)
      events_.push_back(MIDIEvent::make(m.status, m.data1, m.data2, 0));
  } else if (!playing_ && startRequested_) {
    if (!synced_) {
      transport_.reset();
      transport_.playing = 1;
      transport_.transportChanged = 1;
    }
    playing_ = true;
    const double tempo = synced_ && src != nullptr ? src->tempo : blockTempo();
    // Must be set before scheduleBar, which uses the length of one sample to place the note ends.
    // The transport reset above also has to come first, since scheduleBar writes the time
    // signature into transport_.
    quarterNotesPerSample_ = tempo / 60.0 * seconds / double(block);
    scheduleBar(true);
  }
  startRequested_ = stopRequested_ = false;
  if (playing_) emitBlock(src, block, seconds);
  wasSynced_ = synced_;
  transport_.validate(block, dsp->sampleRate, getName().c_str());
}

// Appends the scheduled events with from <= time < to; their offsets run from `first` over
// `width` samples for a span of `span` quarter notes, never past the block's last sample.
void MIDIStepSequencer::emitRange(double from, double to, double span, uint32_t first,
                                  uint32_t width, uint32_t block) {
  const double last = double(block - 1);
  for (size_t slot = 0; slot < slotsUsed_; ++slot) {
    const double time = slotTime_[slot];
    // The slot times ascend, which is what lets the loop stop at the first one past the range. The
    // range is half open, so an event exactly on a block border is left for the next block and
    // sounds once. A caller must pass a span above 0, as it is a divisor.
    if (time < from) continue;
    if (time >= to) break;
    const double at = double(first) + std::trunc((time - from) / span * double(width));
    const int32_t offset = int32_t(std::clamp(at, 0.0, last));
    const ScheduledNote* note = slots_.get() + slot * kSlotRoom;
    for (uint32_t i = 0; i < slotCount_[slot]; ++i, ++note)
      events_.push_back(MIDIEvent::make(note->status, note->data1, note->data2, offset));
  }
}

void MIDIStepSequencer::emitBlock(const TransportInfo* src, uint32_t block, double seconds) {
  double start = 0.0, wrap = barLength_;
  const bool following = synced_ && src != nullptr;
  // Following takes position, tempo and bar length from the source's transport. Free running uses
  // the module's own position and writes it to transport_ as it stands at the start of the block,
  // before the position advances.
  if (following) {
    tempo_ = src->tempo;
    start = src->ppqPos - src->barStartPpq;
    wrap = 4.0 * double(src->timeSigNumerator) / double(src->timeSigDenominator);
    barLength_ = wrap;
    if (src->looping != 0 && src->loopEndPpq <= 4.0) wrap = src->loopEndPpq;
  } else {
    tempo_ = blockTempo();
    start = patternPosition_;
    TransportInfo& t = transport_;
    t.ppqPos = patternStart_ + start;
    t.tempo = tempo_;
    t.barStartPpq = patternStart_;
    t.samplePos = samplePosition_;
    t.loopStartPpq = t.loopEndPpq = 0.0;
    t.samplesToNextClock = 0;
    double now = 0.0;
    getTimeSeconds(now);
    t.systemTimeNs = now * 1e9;
  }
  const double perBlock = tempo_ / 60.0 * seconds;
  quarterNotesPerSample_ = perBlock / double(block);
  barPosition_.store(start, std::memory_order_relaxed);
  // With a tempo or position that cannot be used, no notes are sent and the musical position stays
  // put; on the own clock the sample count still advances.
  if (!(perBlock > 0.0) || !std::isfinite(perBlock) || !std::isfinite(start) ||
      !std::isfinite(wrap)) {
    if (!following) samplePosition_ += block;
    return;
  }
  double end = start + perBlock;
  double overflow = 0.0;
  uint32_t first = 0, width = block - 1;
  // A block ending exactly on the bar line does not wrap. The next block then starts at the wrap
  // point, finds nothing left of the old bar and begins the new one at offset 0.
  const bool wraps = end > wrap;
  if (wraps) {
    overflow = end - wrap;
    // The rest of the old bar must be sent before scheduleBar overwrites its slots. With 512
    // samples, perBlock 0.03125, start 3.984375 and wrap 4, the overflow is 0.015625: half the
    // block belongs to the old bar, so first is 256 and the new bar spreads over the remaining
    // width of 255.
    emitRange(start, wrap, perBlock, 0, block - 1, block);
    const double h = std::trunc((wrap - start) / perBlock * double(block));
    first = uint32_t(std::clamp(h, 0.0, double(block - 1)));
    width = block - first - 1;
    scheduleBar(false);
    start = 0.0;
    if (following && src->looping != 0 && src->loopStartPpq <= 4.0) start = src->loopStartPpq;
    end = start + overflow;
  }
  if (end > start) emitRange(start, end, end - start, first, width, block);
  if (!following) {
    // scheduleBar has set the position to 0 when the bar wrapped, so adding the overflow gives the
    // place inside the new bar.
    patternPosition_ = wraps ? patternPosition_ + overflow : patternPosition_ + perBlock;
    samplePosition_ += block;
  }
}

// Fills the slots for one bar from the channel table or a play list entry. A restart begins at
// time 0 and the first entry of the range; otherwise the bar follows the one just played.
void MIDIStepSequencer::scheduleBar(bool restart) {
  PlayListEntry entry{};
  bool haveEntry = false;
  const uint32_t size = uint32_t(active_->size());
  if (playlistMode_ && size > 0) {
    uint32_t start = 0, end = 0;
    clampedRange(size, start, end);
    uint32_t next = nextEntry_.load(std::memory_order_relaxed);
    // The stored index may have run past the end, and this test brings it back. With start 2 and
    // end 4, playing entry 4 leaves 5 behind, and the next bar returns to 2.
    if (restart || next > end || next < start || next >= size) next = start;
    nextEntry_.store(next, std::memory_order_relaxed);
    haveEntry = loadEntry(next, entry);
  }
  if (playlistMode_)
    steps_ = playableSteps(haveEntry ? entry.steps
                                     : int32_t(std::lround(readReal(stepsParameter_, 32.0))));
  else
    steps_ = playableSteps(int32_t(std::lround(readReal(stepsParameter_, 32.0))));
  patternPosition_ = 0.0;
  if (restart) {
    setTimeSignatureForSteps(steps_);
    barLength_ = 4.0 * transport_.timeSigNumerator / transport_.timeSigDenominator;
    samplePosition_ = 0.0;
    patternStart_ = 0.0;
  } else {
    // barLength_ still holds the finished bar here, so patternStart_ moves on by the length that
    // was really played. Setting the new signature now would shift it by the wrong amount when the
    // step count changes.
    timeSignaturePending_ = true;
    pendingSteps_ = steps_;
    patternStart_ += barLength_;
  }
  transport_.looping = 0;

  // A note ends one sample before the step that ends it, at most half a step before.
  const double sampleLength = std::min(quarterNotesPerSample_, 0.0625);
  slotsUsed_ = size_t(2 * steps_);
  for (size_t k = 0; k < size_t(steps_); ++k) {
    slotTime_[2 * k] = 0.125 * double(k);
    if (k > 0) slotTime_[2 * k - 1] = 0.125 * double(k) - sampleLength;
  }
  slotTime_[slotsUsed_ - 1] = 0.125 * double(steps_) - sampleLength;
  slotCount_.fill(0);
  // There is no check for room: a slot receives at most one event per channel and note, so
  // kSlotRoom must be at least 16 * 128 = 2048.
  auto add = [this](size_t slot, uint8_t status, uint8_t note, uint8_t velocity) {
    slots_[slot * kSlotRoom + slotCount_[slot]++] = ScheduledNote{status, note, velocity, 0};
  };
  // Step by step, so that each step's cells are read in a row and each slot is written in
  // one run; within a slot the events stay in channel and then note order.
  int32_t sequences[16];
  for (int32_t c = 0; c < 16; ++c) {
    if (playlistMode_)
      sequences[c] = haveEntry ? playableSequence(entry.sequences[c]) : kNoSequence;
    else
      sequences[c] = playableSequence(channelSequence(c));
  }
  std::array<uint8_t, size_t(16) * kNoteCount> held{};
  for (int32_t k = 0; k < steps_; ++k) {
    for (int32_t c = 0; c < 16; ++c) {
      const int32_t s = sequences[c];
      if (s == kNoSequence) continue;
      const uint8_t status = uint8_t(0x90 | c);
      const int8_t* cells = grid_.get() + size_t(s) * kSequenceBytes + size_t(k) * 128;
      uint8_t* rowHeld = held.data() + size_t(c) * kNoteCount;
      for (int32_t n = 0; n < kNoteCount; ++n) {
        if (!activeNote(s, n)) continue;
        const int8_t v = loadRelaxed(cells[n]);
        // With four steps and cells 100, -1, 0, 90, the note starts in slot 0, rings through step
        // 1, ends in slot 3, starts again in slot 6 and ends in slot 7. A positive cell on a
        // sounding note first ends it one slot earlier. Slot 2k - 1 is never used for k = 0,
        // because nothing is held when the bar begins.
        if (v > 0) {
          if (rowHeld[n] != 0) add(size_t(2 * k - 1), status, uint8_t(n), 0);
          add(size_t(2 * k), status, uint8_t(n), uint8_t(v));
          rowHeld[n] = 1;
        } else if (v == 0 && rowHeld[n] != 0) {
          add(size_t(2 * k - 1), status, uint8_t(n), 0);
          rowHeld[n] = 0;
        }
      }
    }
  }
  // Whatever still sounds is ended in the last slot, so no note is carried into the next bar. Note
  // ends are sent as note-ons with velocity 0.
  for (int32_t c = 0; c < 16; ++c)
    for (int32_t n = 0; n < kNoteCount; ++n)
      if (held[size_t(c) * kNoteCount + size_t(n)] != 0)
        add(slotsUsed_ - 1, uint8_t(0x90 | c), uint8_t(n), 0);
  scheduledCount_ = 0;
  for (size_t slot = 0; slot < slotsUsed_; ++slot) scheduledCount_ += slotCount_[slot];

  // currentEntry_ keeps the entry of the bar now playing, which blockTempo reads, while nextEntry_
  // already points at its successor.
  currentEntry_.store(nextEntry_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  nextEntry_.store(nextEntry_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

}  // namespace korvane
