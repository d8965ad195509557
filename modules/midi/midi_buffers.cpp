/*
 * Records timestamped MIDI events into an ordered multimap and replays them in a loop, with the
 * time unit left to two thin subclasses. Parameter reactions only store atomics and raise request
 * flags. Each process call consumes those flags, asks timeBase how far the block reaches, then
 * captures, plays the crossed range and merges the result with the input. Notes sent from the
 * buffer are tracked, so a wrap, clear or transport stop can end them. The idle tick refills the
 * pools that process draws from and does the file writing, sharing only the event store with
 * process through the lock.
 */
#include "modules/midi/midi_buffers.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "media/media_pool.h"
#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/zimble_commands.h"
#include "modules/midi/midi_take_writer.h"
#include "runtime/log.h"

namespace korvane {

namespace {

constexpr int32_t kBufferFileSelector = 7;
constexpr int32_t kBufferReadOnlyText = 10;
// Reserved for both the output port and played_, so a block with up to this many events does not
// make either vector grow on the processing thread.
constexpr uint32_t kBufferOutputReserve = 1024;
constexpr HeldNotePool::Sizes kBufferHeldSizes{
    .initial = 256, .chunk = 256, .lowWater = 128, .maxChunks = 64};
const char* const kBufferFilenameSet = "filename_set";

Parameter* bufferText(Zimble& m, int32_t id, const char* name, const char* text, int32_t control) {
  auto* p = new Parameter(&m, id, name, std::string(text), control, false, "", kScalingLinear);
  p->setSecondExposed(true);
  p->setSaveable(false);
  return p;
}

Parameter* bufferBool(Zimble& m, int32_t id, const char* name, bool value, int32_t control) {
  return new Parameter(&m, id, name, value, control, true, kScalingLinear);
}

Parameter* bufferReal(Zimble& m, int32_t id, const char* name, double value, const char* unit,
                      uint16_t precision, double min, double max, double step) {
  return new Parameter(&m, id, name, value, kControlSlider, true, unit, precision, min, max, step,
                       kScalingLinear, "");
}

}  // namespace

// ---- shared part ----

template <class Pos>
MIDIBufferModule<Pos>::MIDIBufferModule(bool hasSpeed, const char* typeId, const char* typeName,
                                        const char* lockName)
    : events_(typename Store::allocator_type(pool_)), held_(1, kBufferHeldSizes), lock_(lockName) {
  // With "Speed" present, "File" gets id 6 and "Save as Type 1 file" id 11; without it they are 5
  // and 10. Code must therefore compare against ids_, not literal numbers.
  const int32_t shift = hasSpeed ? 1 : 0;
  if (hasSpeed) ids_.speed = 5;
  ids_.file = 5 + shift;
  ids_.save = 6 + shift;
  ids_.newFile = 7 + shift;
  ids_.take = 8 + shift;
  ids_.neverOverwrite = 9 + shift;
  ids_.type1 = 10 + shift;
  setPortCounts(PortKind::MIDI, 1, 1);
  setTypeId(typeId);
  setTypeName(typeName);

  Parameter* mode =
      insertParameter(new Parameter(this, ids_.mode, "Buffer Mode", 0.0, kControlChoice, true, "",
                                    0, 0.0, 2.0, 1.0, kScalingLinear, ""));
  mode->addChoices({"Bypass", "Capture", "Playback"});
  if (hasSpeed) {
    insertParameter(
        bufferReal(*this, ids_.length, "Buffer Length", 2000.0, "ms", 0, 1.0, 300000.0, 1.0))
        ->setRangeMax(10000.0);
  } else {
    insertParameter(
        bufferReal(*this, ids_.length, "Buffer Length", 8.0, "quarternotes", 0, 1.0, 300000.0, 1.0))
        ->setRangeMax(100.0);
  }
  insertParameter(bufferReal(*this, ids_.loopIn, "Loop In", 0.0, "%", 3, 0.0, 100.0, 0.001));
  insertParameter(bufferReal(*this, ids_.loopOut, "Loop Out", 100.0, "%", 3, 0.0, 100.0, 0.001));
  clear_ = insertParameter(bufferBool(*this, ids_.clear, "Clear Buffer", false, kControlTrigger));
  clear_->setSaveable(false);
  if (hasSpeed)
    insertParameter(bufferReal(*this, ids_.speed, "Speed", 1.0, "x", 3, 0.001, 32.0, 0.001));
  Parameter* file = insertParameter(bufferText(*this, ids_.file, "File", "", kBufferFileSelector));
  file->setAttribute("fileOperation", "save");
  file->setAttribute("fileType", "MIDI");
  // "Save" starts disabled here because "File" starts empty; parameterChanged enables it once
  // there is a path.
  file->setAttribute("isDisabled", "1");
  Parameter* save = insertParameter(bufferBool(*this, ids_.save, "Save", false, kControlTrigger));
  save->setEnabled(false);
  save->setSaveable(false);
  insertParameter(
      bufferBool(*this, ids_.newFile, "Create new file for each record", false, kControlToggle));
  insertParameter(bufferText(*this, ids_.take, "Current take", "disabled", kBufferReadOnlyText))
      ->setAttribute("variableWidthString", "1");
  insertParameter(
      bufferBool(*this, ids_.neverOverwrite, "Never overwrite files", false, kControlToggle));
  insertParameter(bufferBool(*this, ids_.type1, "Save as Type 1 file", true, kControlToggle));
}

template <class Pos>
MIDIBufferModule<Pos>::~MIDIBufferModule() {
  idle_.detach();
}

template <class Pos>
double MIDIBufferModule<Pos>::parameterDouble(int32_t id) {
  // A missing parameter, a NaN and an infinity all come back as 0.0, so callers have to cope with
  // zero but not with non-finite numbers.
  double v = 0.0;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return std::isfinite(v) ? v : 0.0;
}

template <class Pos>
bool MIDIBufferModule<Pos>::parameterBool(int32_t id) {
  bool v = false;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

template <class Pos>
void MIDIBufferModule<Pos>::setLoopBounds(Pos a, Pos b) {
  // Sorts the two bounds, so a "Loop In" set above "Loop Out" still gives start <= end, which
  // process and capture rely on when they wrap.
  loopStart_.store(a < b ? a : b, std::memory_order_relaxed);
  loopEnd_.store(a < b ? b : a, std::memory_order_relaxed);
}

template <class Pos>
void MIDIBufferModule<Pos>::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  if (id == ids_.mode || all) {
    int32_t mode = 0;
    if (Parameter* p = getParameter(ids_.mode)) p->getValue(mode);
    mode = mode < 0 || mode > 2 ? 0 : mode;
    // Stored before the release-store of the restart flag: a process call that sees the request
    // also sees the new mode. A refresh of all parameters sets the mode without rewinding.
    mode_.store(mode, std::memory_order_relaxed);
    if (!all && mode != 0) restartRequested_.store(true, std::memory_order_release);
  }
  if (id == ids_.length || id == ids_.loopIn || id == ids_.loopOut || all) computeLoopBounds();
  // Only a switch to on counts as a request, so process turning the parameter off again after the
  // clear does not raise another one. "Save" follows the same pattern.
  if (id == ids_.clear && parameterBool(ids_.clear)) {
    clearRequested_.store(true, std::memory_order_release);
  }
  if (id == ids_.file || all) {
    std::string path;
    if (Parameter* p = getParameter(ids_.file)) p->getValue(path);
    setParameterEnabled(getParameter(ids_.save), !path.empty());
  }
  if (id == ids_.save && parameterBool(ids_.save)) {
    saveRequested_.store(true, std::memory_order_release);
  }
  if (id == ids_.newFile || all) {
    const bool on = parameterBool(ids_.newFile);
    newFilePerRecord_.store(on, std::memory_order_relaxed);
    // Switching the option on starts numbering afresh, while a refresh of all parameters keeps the
    // current count.
    if (on && !all) takeNumber_.store(0, std::memory_order_relaxed);
  }
  if (id == ids_.neverOverwrite || all) {
    neverOverwrite_.store(parameterBool(ids_.neverOverwrite), std::memory_order_relaxed);
  }
  if (id == ids_.type1 || all) {
    saveAsType1_.store(parameterBool(ids_.type1), std::memory_order_relaxed);
  }
}

template <class Pos>
void MIDIBufferModule<Pos>::initialize() {
  midiOutput(0).reserve(kBufferOutputReserve);
  played_.reserve(kBufferOutputReserve);
  idle_.attach(getContext());
}

template <class Pos>
void MIDIBufferModule<Pos>::start() {
  Zimble::start();
  startRequested_.store(true, std::memory_order_release);
}

// Note-offs (velocity-0 note-ons) for every note sent from the buffer, each on its channel.
template <class Pos>
void MIDIBufferModule<Pos>::releaseHeldNotes(std::vector<MIDIEvent>& out, int32_t offset) {
  // Closes the bit that playRange sets as value 1 in its entries. The tag is copied because held
  // notes are looked up by channel, note and tag together.
  held_.closeBit(0, 1, [&](const HeldNotePool::Entry& e) {
    MIDIEvent off = MIDIEvent::make(uint8_t(0x90u | e.channel), e.note, 0, offset);
    off.tag = e.tag;
    out.push_back(off);
  });
}

template <class Pos>
void MIDIBufferModule<Pos>::playRange(Pos from, Pos to, double unitsPerSample, int32_t outputOffset,
                                      std::vector<MIDIEvent>& out) {
  // The range is half-open: an event exactly at `to` is left for the next call, which starts
  // there, so an event on a block boundary plays once.
  const auto last = events_.lower_bound(to);
  for (auto it = events_.lower_bound(from); it != last; ++it) {
    MIDIEvent c = it->second;
    // Converts buffer distance back to output samples. At speed 2.0, an event 100 units after
    // `from` lands 50 samples after outputOffset.
    c.offset = outputOffset + int32_t(double(it->first - from) / unitsPerSample);
    const uint8_t kind = c.status & 0xF0u;
    const uint8_t channel = c.status & 0x0Fu;
    const uint8_t note = c.data1 & 0x7Fu;
    // A note-on with velocity 0 is a note-off in MIDI, so it falls to the second branch and ends
    // the tracking instead of starting it.
    if (kind == 0x90u && (c.data2 & 0x7Fu) != 0) {
      bool added = false;
      HeldNotePool::Entry* entry = held_.findOrAdd(0, channel, note, c.tag, added);
      if (entry == nullptr) continue;  // a note a stop could not release is not sent
      entry->value = 1;
    } else if (kind == 0x80u || kind == 0x90u) {
      uint64_t value = 0;
      held_.take(0, channel, note, c.tag, value);
    }
    out.push_back(c);
  }
}

template <class Pos>
void MIDIBufferModule<Pos>::capture(const std::vector<MIDIEvent>& in, double unitsPerSample) {
  const Pos start = loopStart_.load(std::memory_order_relaxed);
  const Pos end = loopEnd_.load(std::memory_order_relaxed);
  for (const MIDIEvent& e : in) {
    if (!reserve_.admit(e, 1, pool_.available())) {
      pool_.countDrop();
      continue;
    }
    // With a loop of 0 to 1000, position 900 and speed 2.0, an event at offset 100 gives 1100 and
    // wraps to 100. One exactly at the end goes to the loop start, since playRange excludes its
    // upper bound. Events at equal positions keep their arrival order in the multimap.
    Pos p = position_ + Pos(double(e.offset) * unitsPerSample);
    if (p >= end) p = p - end + start;
    events_.emplace(p, e);
  }
}

// out already holds this block's releases at offset 0; the passed input and the playback are
// both in offset order and merge into it, the input first at equal offsets.
template <class Pos>
void MIDIBufferModule<Pos>::mergeInto(std::vector<MIDIEvent>& out,
                                      const std::vector<MIDIEvent>& passed) {
  size_t a = 0;
  size_t b = 0;
  while (a < passed.size() || b < played_.size()) {
    if (b == played_.size() || (a < passed.size() && passed[a].offset <= played_[b].offset)) {
      out.push_back(passed[a++]);
    } else {
      out.push_back(played_[b++]);
    }
  }
}

template <class Pos>
void MIDIBufferModule<Pos>::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  const std::vector<MIDIEvent>& in = midiInput(0);
  // Takes over the chunks the idle tick prepared, before anything in this block needs a node or a
  // held-note entry.
  pool_.adoptChunks();
  held_.adoptChunks();
  const Pos loopStart = loopStart_.load(std::memory_order_relaxed);
  const Pos loopEnd = loopEnd_.load(std::memory_order_relaxed);
  // A start forgets the held notes without sending note-offs. The restart below only moves the
  // position: its held notes stay tracked and end at their own note-off, the next wrap, a clear or
  // a transport stop.
  if (startRequested_.exchange(false, std::memory_order_acq_rel)) {
    position_ = loopStart;
    held_.clearAll();
  }
  if (restartRequested_.exchange(false, std::memory_order_acq_rel)) position_ = loopStart;
  // The position can lie past the end after the loop was shortened, or because bypass advances
  // without wrapping. A position equal to the end is left alone: the wrap branch below then plays
  // an empty first part and continues from the loop start.
  if (position_ > loopEnd) {
    position_ = loopStart;
    releaseHeldNotes(out, 0);
  }
  // The lock guards events_ against the copy made in save. The steps above touch only the position
  // and held notes, so their releases go out even when the lock is busy. The clear flag is
  // consumed after this point; taken earlier, a busy block would lose the request. Every exit from
  // here on must unlock by hand.
  if (!lock_.tryLock()) return;
  if (clearRequested_.exchange(false, std::memory_order_acq_rel)) {
    // The stored note-offs vanish with the events, so sounding notes have to be ended here.
    releaseHeldNotes(out, 0);
    events_.clear();
    reserve_.clear();
    setParameterBool(clear_, false);
  }
  const uint32_t n = getDSPInfo()->bufferSize;
  double unitsPerSample = 0.0;
  Pos advance{};
  const bool playing = timeBase(n, unitsPerSample, advance);
  if (followsTransport_ && !playing) {
    // wasPlaying_ limits the releases to the first stopped block. When the transport resumes, the
    // same flag sends the position back to the loop start.
    if (wasPlaying_) releaseHeldNotes(out, 0);
    wasPlaying_ = false;
    lock_.unlock();
    return;
  }
  if (followsTransport_ && !wasPlaying_) position_ = loopStart;
  wasPlaying_ = true;
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  const Pos end = position_ + advance;
  // Bypass keeps the position running. Notes left over from playback are released once it passes
  // the loop end and the check at the top of process pulls it back.
  if (mode == 0) {
    out.insert(out.end(), in.begin(), in.end());
    position_ = end;
  } else {
    if (mode == 1) capture(in, unitsPerSample);
    played_.clear();
    if (!(end > loopEnd)) {
      playRange(position_, end, unitsPerSample, 0, played_);
      position_ = end;
    } else {
      // Example at speed 1.0: loop 0 to 1000, position 900, advance 256. The first part plays 900
      // to 1000 at offsets 0 to 99, wrapOffset is 100, the position becomes 156, and 0 to 156
      // plays from offset 100. wrapOffset must be computed before position_ is overwritten.
      playRange(position_, loopEnd, unitsPerSample, 0, played_);
      const int32_t wrapOffset = int32_t(double(loopEnd - position_) / unitsPerSample);
      position_ = end - loopEnd + loopStart;
      // Released between the two parts, so a note struck again right after the loop start is not
      // cut off by its own release.
      releaseHeldNotes(played_, wrapOffset);
      playRange(loopStart, position_, unitsPerSample, wrapOffset, played_);
    }
    static const std::vector<MIDIEvent> kNothingPassed;
    // In playback mode the live input is dropped; only capture mode passes it through beside the
    // buffer's events.
    mergeInto(out, mode == 1 ? in : kNothingPassed);
  }
  lock_.unlock();
}

template <class Pos>
void MIDIBufferModule<Pos>::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.push_back(kBufferFilenameSet);
}

template <class Pos>
bool MIDIBufferModule<Pos>::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name != kBufferFilenameSet) return false;
  out = "Set the filename for recording:\n[string]";
  return true;
}

template <class Pos>
void MIDIBufferModule<Pos>::executeOSCCommand(const std::string& address,
                                              const std::vector<OSCCommandArgument>& arguments) {
  std::string command;
  if (!lastAddressComponent(address, command) || command != kBufferFilenameSet) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  if (arguments.empty() || arguments[0].kind != OSCCommandArgument::kString) {
    logErrorf("%s: %s needs a file path as its first argument", getTypeName().c_str(),
              kBufferFilenameSet);
    return;
  }
  std::string resolved;
  // "File" changes only after the path passes this check, and it receives the resolved path rather
  // than the raw argument.
  if (!checkRemoteFilePath(arguments[0].stringValue, UserPathUse::Write,
                           getTypeName() + ": " + kBufferFilenameSet, resolved)) {
    return;
  }
  Parameter* file = getParameter(ids_.file);
  setParameterText(file, resolved);
  fireParameterUpdate(file, true);
}

template <class Pos>
void MIDIBufferModule<Pos>::onNonGuiIdle() {
  pool_.topUp();
  pool_.reportDropped(getTypeName());
  held_.topUp();
  held_.reportUntracked(getTypeName());
  if (saveRequested_.load(std::memory_order_acquire)) save();
}

template <class Pos>
void MIDIBufferModule<Pos>::save() {
  std::string path;
  if (Parameter* p = getParameter(ids_.file)) p->getValue(path);
  // With an empty path nothing is written, but the request and the trigger are still reset at the
  // end, so the idle tick does not retry.
  if (!path.empty()) {
    const bool numbered = newFilePerRecord_.load(std::memory_order_relaxed);
    if (numbered) {
      const std::string base = splitTakePath(path).base;
      // A new base path restarts the count. This has to come before the take number is read below,
      // so the first file under that base is named with take 0.
      if (base != lastBasePath_) takeNumber_.store(0, std::memory_order_relaxed);
      lastBasePath_ = base;
    }
    const int take = takeNumber_.load(std::memory_order_relaxed);
    const std::string name =
        midiTakeFileName(path, {numbered, neverOverwrite_.load(std::memory_order_relaxed)}, take);
    // One tempo entry, 4/4 at 120 bpm, is enough because quartersOf gives positions at that tempo.
    const std::map<double, MidiTempoChange> tempoMap{{0.0, MidiTempoChange{4, 4, 120.0}}};
    std::multimap<double, MIDIEvent> copy;
    while (!lock_.tryLock()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The source is walked in ascending order and quartersOf preserves it, so hinting at the end
    // makes each insertion cheap and keeps simultaneous events in sequence. That shortens the time
    // process may find the lock busy.
    for (const auto& [p, e] : events_) copy.emplace_hint(copy.end(), quartersOf(p), e);
    lock_.unlock();
    lastSavedFile_ = name;
    lastSaveWritten_ = writeMIDITake(getTypeName(), name, copy, tempoMap,
                                     saveAsType1_.load(std::memory_order_relaxed));
    // The count moves on only after a successful write, so a failed take reuses its number.
    if (lastSaveWritten_) {
      MediaPool::instance()->load(name);
      if (numbered) {
        takeNumber_.store(take + 1, std::memory_order_relaxed);
        Parameter* shown = getParameter(ids_.take);
        setParameterText(shown, takeNumberText(take + 1));
        fireParameterUpdate(shown, false);
      }
    }
  }
  saveRequested_.store(false, std::memory_order_release);
  setParameterBool(getParameter(ids_.save), false);
}

// The member templates are defined in this .cpp, so other sources can link only against these two
// instantiations; another time unit needs its own line.
template class MIDIBufferModule<uint64_t>;
template class MIDIBufferModule<double>;

// ---- MIDIBuffer ----

MIDIBuffer::MIDIBuffer()
    : MIDIBufferModule<uint64_t>(true, "com.korvane.MIDIBuffer", "MIDI Buffer", "ZMB") {}

void MIDIBuffer::parameterChanged(int32_t id, Parameter* parameter) {
  MIDIBufferModule<uint64_t>::parameterChanged(id, parameter);
  if (id == ids_.speed || id == kParamAll) {
    const double s = parameterDouble(ids_.speed);
    // Zero, negative or unreadable speeds become 1.0, because playRange divides by this value.
    speed_.store(s > 0.0 ? s : 1.0, std::memory_order_relaxed);
  }
}

// The length is set in milliseconds but kept in samples, so a new sample rate moves the loop
// bounds.
void MIDIBuffer::dspSettingsChanged() { computeLoopBounds(); }

// 2000 ms at 48000 Hz gives 96000 samples; "Loop In" 25 % and "Loop Out" 75 % then give 24000 and
// 72000. Without DSP settings the rate counts as 0 and both bounds become 0.
void MIDIBuffer::computeLoopBounds() {
  const DSPInfo* dsp = getDSPInfo();
  const double rate = dsp != nullptr ? dsp->sampleRate : 0.0;
  const double ms = std::trunc(parameterDouble(ids_.length));
  const double samples = std::trunc(ms * 0.001 * rate);
  // The upper limit lies just below 2^53, up to which a double holds every integer exactly.
  // Anything outside the range counts as an empty buffer.
  const int64_t length = samples > 0.0 && samples < 9.0e15 ? int64_t(samples) : 0;
  lengthSamples_.store(length, std::memory_order_relaxed);
  const double in = parameterDouble(ids_.loopIn);
  const double out = parameterDouble(ids_.loopOut);
  // The clamp comes before the cast because converting a negative double to an unsigned integer is
  // undefined. Passing "Loop Out" first is harmless, as setLoopBounds sorts the pair.
  const auto a = uint64_t(std::max(0.0, std::trunc(out * 0.01 * double(length))));
  const auto b = uint64_t(std::max(0.0, std::trunc(in * 0.01 * double(length))));
  setLoopBounds(a, b);
}

// At speed 2.0 a 512-sample block advances 1024 buffer samples. It always reports playing, since
// this buffer follows no transport.
bool MIDIBuffer::timeBase(uint32_t n, double& unitsPerSample, uint64_t& advance) {
  const double s = speed_.load(std::memory_order_relaxed);
  unitsPerSample = s;
  advance = uint64_t(std::trunc(double(n) * s));
  return true;
}

// 120 bpm is two quarter notes per second, so position 48000 at 48000 Hz becomes 2.0. Speed does
// not enter: the file gets the buffer's own timing.
double MIDIBuffer::quartersOf(uint64_t p) const {
  const DSPInfo* dsp = getDSPInfo();
  const double rate = dsp != nullptr && dsp->sampleRate > 0.0 ? dsp->sampleRate : 44100.0;
  return double(p) * 2.0 / rate;
}

// ---- MIDISyncedBuffer ----

MIDISyncedBuffer::MIDISyncedBuffer()
    : MIDIBufferModule<double>(false, "com.korvane.MIDISyncedBuffer", "MIDI Synced Buffer",
                               "ZMSB") {
  // Turns on the stop and resume handling in process, which the sample buffer skips.
  followsTransport_ = true;
  setFlags(getFlags() | kFlagSyncFollower);
}

// Length 8 with 25 % and 75 % gives 2.0 and 6.0 quarter notes. No sample rate is involved, so this
// class needs no reaction to DSP changes.
void MIDISyncedBuffer::computeLoopBounds() {
  const double length = parameterDouble(ids_.length);
  const double in = parameterDouble(ids_.loopIn);
  const double out = parameterDouble(ids_.loopOut);
  setLoopBounds(length * std::min(in, out) * 0.01, length * std::max(in, out) * 0.01);
}

bool MIDISyncedBuffer::timeBase(uint32_t n, double& unitsPerSample, double& advance) {
  const DSPInfo* dsp = getDSPInfo();
  const double blockSeconds = double(n) * dsp->samplePeriod;
  bool playing = true;
  double q = blockSeconds * 2.0;
  const TransportInfo* transport = getTransport();
  if (getSyncSource() != nullptr && transport != nullptr) {
    playing = transport->playing != 0;
    // A 480-sample block at 48000 Hz lasts 0.01 s: 0.015 quarter notes at 90 bpm, 0.02 at the
    // default 120.
    q = transport->tempo * (1.0 / 60.0) * blockSeconds;
  }
  // The fallback also keeps unitsPerSample above zero, which playRange needs as its divisor; the
  // playing state is still the transport's.
  if (!(q > 0.0) || !std::isfinite(q)) q = blockSeconds * 2.0;  // a broken tempo counts at 120
  advance = q;
  unitsPerSample = q / double(n);
  return playing;
}

}  // namespace korvane
