/*
 * Plays one file per pitch class by cutting each block into event and sample-run segments and
 * rendering the playing keys run by run. Parameter and media pool callbacks only pass choices on.
 * A commit happens under a hold, taken either by process for the whole block or by the idle tick
 * for one key, and takeFile must follow it before the voice is used again. Voice state belongs to
 * whoever has the hold, so events for keys not held wait in deferred_ and are replayed before the
 * next block's own events.
 */
#include "modules/envelopes/vandrio_sampler.h"

#include <cmath>
#include <optional>
#include <string>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "runtime/log.h"

namespace korvane {

namespace {

constexpr int32_t kSamplerShortcutControl = 8;
// Plus 10 dB as a linear gain: 10^(10 / 20) = 3.1623.
constexpr double kSamplerPlus10dB = 3.1622776601683795;
// Matches the group of four that renderVoice writes and process divides by; with finer runs, a run
// of 6 would give 6 / 4 = 1 group and leave two samples silent.
constexpr uint32_t kSamplerGranularity = 4;
constexpr uint8_t kSamplerAllSoundOff = 120;
constexpr uint8_t kSamplerAllNotesOff = 123;

constexpr const char* kSamplerKeyNames[CheapoSampler::kKeys] = {
    "File for C",  "File for C#", "File for D",  "File for D#", "File for E",  "File for F",
    "File for F#", "File for G",  "File for G#", "File for A",  "File for A#", "File for B"};

// The linear interpolation of s at position q (q >= 0).
inline double samplerLerp(const double* s, double q) {
  // The cast truncates, which equals rounding down only because q is not negative. For q = 2.25
  // the result is s[2] plus a quarter of the step to s[3].
  const int64_t i = int64_t(q);
  return s[i] + (s[i + 1] - s[i]) * (q - double(i));
}

}  // namespace

CheapoSampler::CheapoSampler() {
  setTypeId("com.korvane.VandrioSampler");
  setTypeName("Vandrio Sampler");
  setName(getTypeName());
  setPortCounts(PortKind::MIDI, 1, 0);
  setPortCounts(PortKind::Sample, 0, kKeys);
  // The file parameters take ids 0 to 11, equal to their key, so parameterChanged can index
  // choices_ directly by id.
  for (int32_t k = 0; k < kKeys; ++k)
    insertParameter(choices_[k].createParameter(this, k, kSamplerKeyNames[k]));
  Parameter* shortcut = insertParameter(new Parameter(this, kShortcut, "MediaPool Shortcut", 0.0,
                                                      kSamplerShortcutControl, false, "", 3, 0.0,
                                                      1.0, 0.01, kScalingLinear, ""));
  shortcut->setSecondExposed(true);
  insertParameter(new Parameter(this, kMainVolume, "Main Volume", 1.0, kControlSlider, true, "dB",
                                3, 0.0, kSamplerPlus10dB, 0.01, kScalingGain, ""));
  segments_.reserve(32);
  // handleEvent compares the size with this capacity before it appends, so keeping an event never
  // allocates on the processing thread.
  deferred_.reserve(kDeferredEvents);
  MediaPool::instance()->addListener(this, kMediaAudio);
}

CheapoSampler::~CheapoSampler() {
  // Both registrations end here in the body, while the choices and voices that their callbacks use
  // still exist.
  idle_.detach();
  MediaPool::instance()->removeListener(this, kMediaAudio);
}

void CheapoSampler::initialize() { idle_.attach(getContext()); }

void CheapoSampler::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id >= 0 && id < kKeys) {
    // Only makes the choice; the voice keeps its current file until a hold commits the new one.
    choices_[id].choose();
  } else if (id == kParamAll) {
    for (MediaPoolFileChoice& choice : choices_) choice.choose();
  }
  if (id == kMainVolume || id == kParamAll) {
    if (Parameter* p = getParameter(kMainVolume)) {
      double value = 0.0;
      p->getValue(value);
      mainVolume_.store(value, std::memory_order_relaxed);
    }
  }
}

void CheapoSampler::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  for (MediaPoolFileChoice& choice : choices_) choice.mediaAdded(name);
}

void CheapoSampler::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  for (MediaPoolFileChoice& choice : choices_) choice.mediaRemoved(name);
}

// Choices made while the module is not pulled take effect here; the render and this tick never
// commit a key at once (each only tries its choice).
void CheapoSampler::onNonGuiIdle() {
  const uint64_t dropped = droppedEvents_.load(std::memory_order_relaxed);
  // The counter only grows, so the difference is what was lost since the last report: 7 dropped
  // with 5 reported logs 2.
  if (dropped != reportedDrops_) {
    logError(getTypeName() + ": " + std::to_string(dropped - reportedDrops_) +
             " event(s) dropped while its files were committed");
    reportedDrops_ = dropped;
  }
  for (int32_t k = 0; k < kKeys; ++k) {
    if (!choices_[k].idleMayCommit(*this)) continue;
    // The hold lasts for one pass of the loop, so the tick keeps no more than one key from the
    // render at a time.
    MediaPoolFileChoice::Hold hold(choices_[k], MediaPoolFileChoice::Holder::kIdle);
    if (hold.held() && hold.changed()) takeFile(k);
  }
}

void CheapoSampler::takeFile(int32_t key) {
  // The voice still points into the previous file's samples, so it must stop even when a new file
  // replaces it; only a later note-on sets the pointer again.
  voices_[key].playing = false;
  hasFile_[key].store(choices_[key].current() != nullptr, std::memory_order_release);
}

uint16_t CheapoSampler::keysOf(const MIDIEvent& event) {
  const uint8_t type = event.status & 0xF0;
  // The octave drops out in the remainder: notes 60 and 72 both give bit 0, and note 61 gives bit
  // 1. The channel was masked off with the low status bits.
  if (type == 0x80 || type == 0x90) return uint16_t(1u << ((event.data1 & 0x7F) % kKeys));
  if (type == 0xB0) {
    const uint8_t controller = event.data1 & 0x7F;
    if (controller == kSamplerAllSoundOff || controller == kSamplerAllNotesOff)
      return uint16_t((1u << kKeys) - 1);
  }
  return 0;
}

void CheapoSampler::handleEvent(const MIDIEvent& event, uint16_t keys, uint16_t held) {
  for (int32_t k = 0; k < kKeys; ++k)
    if (keys & held & (1u << k)) actOnKey(event, k);
  // With keys 0xFFF and held 0xFFB, eleven keys act now and bit 2 (0x004) is kept for a later
  // block.
  const uint16_t waiting = keys & uint16_t(~held);
  if (waiting == 0) return;
  if (deferred_.size() < deferred_.capacity()) {
    deferred_.push_back({event, waiting});
  } else {
    droppedEvents_.fetch_add(1, std::memory_order_relaxed);
  }
}

// Events kept from earlier blocks act at this block's start on the keys now held, in order.
void CheapoSampler::replayDeferred(uint16_t held) {
  // Compacts the list in place: kept never passes the entry being read, so entries that still wait
  // keep their order and the resize only shrinks.
  size_t kept = 0;
  for (Deferred& d : deferred_) {
    for (int32_t k = 0; k < kKeys; ++k)
      if (d.keys & held & (1u << k)) actOnKey(d.event, k);
    d.keys &= uint16_t(~held);
    if (d.keys != 0) deferred_[kept++] = d;
  }
  deferred_.resize(kept);
}

// Runs while key k's choice is held.
void CheapoSampler::actOnKey(const MIDIEvent& event, int32_t k) {
  Voice& v = voices_[k];
  const uint8_t type = event.status & 0xF0;
  // A note-off gets velocity 0 whatever its data byte says, so it takes the same stop branch as a
  // note-on with velocity 0.
  const uint8_t velocity = type == 0x90 ? (event.data2 & 0x7F) : 0;
  // Of the controllers, only the two that stop everything reach this point, because keysOf gives
  // no keys for the others.
  if (type == 0xB0 || velocity == 0) {
    v.playing = false;
    return;
  }
  KxAudioFile* file = choices_[k].current();  // a key without a file ignores its note-ons
  if (file == nullptr) return;
  v.position = 0.0;
  v.gain = float(velocity) * (1.0f / 127.0f);
  v.samples = file->channelData(0);
  v.frames = float(file->frameCount());
  // File frames per output sample: a 44100 Hz file at a 48000 Hz output advances 44100 / 48000 =
  // 0.91875 frames. The rate is fixed at the note-on.
  v.increment = double(file->sampleRate()) * getDSPInfo()->samplePeriod;
  v.playing = true;
}

// Writes up to `groups` groups of four samples; a group that would pass the end of the file
// stops the voice (its position goes past the frame count) and leaves the rest untouched.
void CheapoSampler::renderVoice(Voice& voice, double* out, uint32_t groups) {
  const double d = voice.increment;
  const double frames = voice.frames;
  const double gain = voice.gain;
  const double* s = voice.samples;
  double p = voice.position;
  for (uint32_t g = 0; g < groups; ++g) {
    const double p1 = p + d;
    const double p2 = p1 + d;
    const double p3 = p2 + d;
    const double next = p3 + d;
    // Checked once per group: with 10 frames and an increment of 1, groups start at 0 and 4, then
    // 8 + 4 = 12 passes the end and the last two frames are not played. Storing 12 makes process
    // skip the voice from then on, although playing stays true.
    if (next > frames) {
      p = next;
      break;
    }
    out[0] = gain * samplerLerp(s, p);
    out[1] = gain * samplerLerp(s, p1);
    out[2] = gain * samplerLerp(s, p2);
    out[3] = gain * samplerLerp(s, p3);
    out += 4;
    p = next;
  }
  voice.position = p;
}

void CheapoSampler::process() {
  const DSPInfo* dsp = getDSPInfo();
  // Later steps rely on this check: actOnKey reads the sample period without testing the pointer
  // again.
  if (dsp == nullptr) return;
  const uint32_t block = dsp->bufferSize;
  splitBlockAtMIDIEvents(midiInput(0), segments_, block, kSamplerGranularity, kNoRunLimit);
  // Each key's choice is held for the whole block, committing its pending file first.
  std::optional<MediaPoolFileChoice::Hold> holds[kKeys];
  bool held[kKeys];
  uint16_t heldKeys = 0;
  for (int32_t k = 0; k < kKeys; ++k) {
    holds[k].emplace(choices_[k], MediaPoolFileChoice::Holder::kRender);
    held[k] = holds[k]->held();
    if (held[k]) heldKeys |= uint16_t(1u << k);
    if (held[k] && holds[k]->changed()) takeFile(k);
  }
  // Runs after any takeFile, so a kept note-on starts the newly committed file, and before the
  // segments, so older events come first.
  if (!deferred_.empty()) replayDeferred(heldKeys);
  // renderVoice writes only the groups it plays, so silent keys and the rest after a file's end
  // depend on this clearing.
  clearPorts(kSideOutput, PortKind::Sample);
  uint32_t at = 0;
  for (const MIDIBlockSegment& segment : segments_) {
    if (segment.kind == kSegmentEvent) {
      handleEvent(segment.event, keysOf(segment.event), heldKeys);
      continue;
    }
    const uint32_t n = uint32_t(segment.length);
    const uint32_t groups = n / 4;
    for (int32_t k = 0; k < kKeys && groups > 0; ++k) {
      Voice& v = voices_[k];
      // The held test comes first because the voice of a key held elsewhere must not even be read.
      if (!held[k] || !v.playing || !(v.position < double(v.frames))) continue;
      renderVoice(v, sampleOutput(uint32_t(k)) + at, groups);
    }
    at += n;
  }
}

}  // namespace korvane
