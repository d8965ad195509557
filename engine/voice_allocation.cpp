// The polyphonic module's processing: notes and channel messages of MIDI input 0 are routed to
// voices (stealing one when all but one are busy), every held or releasing voice is run, their
// outputs are summed, and a released voice is freed once its activity output has gone quiet.

#include <cmath>
#include <cstring>

#include "engine/group_connector.h"
#include "engine/poly_group.h"
#include "model/dsp_info.h"
#include "runtime/static_tables.h"

namespace korvane {

namespace {

// The factor is 1/1200, so a tag of 1200 doubles the table frequency, 0 leaves it as it is and
// -1200 halves it. The mask keeps the table index within 0 to 127.
float noteFrequency(int note, float tag) {
  return std::exp2(tag * 0.00083333335f) * noteFrequencies[static_cast<size_t>(note & 0x7F)];
}

}  // namespace

// Routing comes before running, so a note that arrives in this cycle is already heard in this
// cycle's block. Each return after tryLock has succeeded must release the lock first.
void PolyphonicZimble::process() {
  DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  const uint32_t audioOut = portCount(kSideOutput, PortKind::Sample);
  auto silence = [&] {
    for (uint32_t i = 0; i < audioOut; ++i) std::memset(m_sampleOut[i], 0, dsp->bufferBytes);
  };
  // Without voices (released master) the outputs are silent rather than the last block again.
  // The voice states are read only under the lock: the GUI thread rebuilds them holding it.
  if (!lock_.tryLock()) {
    silence();
    return;
  }
  if (states_.empty()) {
    lock_.unlock();
    silence();
    return;
  }
  // The event lists last for one cycle. Idle voices are cleared too, because routeEvent also puts
  // the all-notes-off controllers into their lists.
  for (VoiceState& s : states_)
    for (std::vector<MIDIEvent>& list : s.events) list.clear();
  const uint64_t stamp = static_cast<uint64_t>(evaluatedStamp());
  if (portCount(kSideInput, PortKind::MIDI) != 0)
    for (const MIDIEvent& e : midiInput(0)) routeEvent(e, stamp);

  // runVoice adds its samples to these buffers and appends to the MIDI and discrete lists, so all
  // of them must start empty before the first voice runs.
  silence();
  const uint32_t midiOut = portCount(kSideOutput, PortKind::MIDI);
  for (uint32_t i = 0; i < midiOut; ++i) midiOutput(i).clear();
  const uint32_t discreteOut = portCount(kSideOutput, PortKind::Discrete);
  for (uint32_t i = 0; i < discreteOut; ++i) discreteOutput(i).clear();
  // The input pointers are fetched again in each cycle and then shared by all voices, which read
  // the same audio blocks.
  for (size_t i = 0; i < handedAudio_.size(); ++i)
    handedAudio_[i] = sampleInput(static_cast<uint32_t>(i));

  const bool mono = monoRetrigger();
  for (size_t t = 0; t < states_.size() && t < voices_.size(); ++t) {
    if (states_[t].activity == VoiceState::kIdle || (mono && t == 1)) continue;
    runVoice(static_cast<int>(t), stamp);
  }
  lock_.unlock();
}

// Hands the cycle's inputs to one voice, pulls its output connector for the stamp and mixes what
// arrives there. It expects process to hold the lock and to have emptied the outputs.
void PolyphonicZimble::runVoice(int t, uint64_t stamp) {
  ZimbleGroup* voice = voices_[static_cast<size_t>(t)];
  VoiceState& s = states_[static_cast<size_t>(t)];
  DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;

  if (GroupConnector* ic = voice->getInputConnector()) {
    // Arrays are handed only when they cover every port of the connector, so it never reads
    // past them (it takes null as silence and empty lists).
    const bool audio = !handedAudio_.empty() &&
                       ic->portCount(kSideOutput, PortKind::Sample) <= handedAudio_.size();
    const bool midi = ic->portCount(kSideOutput, PortKind::MIDI) <= s.events.size();
    const uint32_t discreteIn = portCount(kSideInput, PortKind::Discrete);
    const bool discrete =
        discreteIn != 0 && ic->portCount(kSideOutput, PortKind::Discrete) <= discreteIn;
    ic->setBlockInputs(audio ? handedAudio_.data() : nullptr, midi ? s.events.data() : nullptr,
                       discrete ? &discreteInput(0) : nullptr, nullptr, nullptr);
  }
  GroupConnector* oc = voice->getOutputConnector();
  if (oc == nullptr) {
    // With no output connector there is nothing to listen to, so a released voice is freed at once
    // and a held one stays held.
    if (s.activity == VoiceState::kReleased) freeVoice(t);
    return;
  }
  oc->runCycle(static_cast<int64_t>(stamp), false);

  const uint32_t voiceAudio = oc->portCount(kSideInput, PortKind::Sample);
  // The smaller count wins, so extra outputs on either side are left alone. This also keeps the
  // activity output, which lies past the module's own outputs, out of the mix.
  const uint32_t audioOut = std::min(portCount(kSideOutput, PortKind::Sample), voiceAudio);
  for (uint32_t i = 0; i < audioOut; ++i) {
    const double* src = oc->sampleInput(i);
    double* dst = m_sampleOut[i];
    for (uint32_t k = 0; k < n; ++k) dst[k] += src[k];
  }
  const uint32_t midiOut =
      std::min(portCount(kSideOutput, PortKind::MIDI), oc->portCount(kSideInput, PortKind::MIDI));
  for (uint32_t i = 0; i < midiOut; ++i) {
    const std::vector<MIDIEvent>& from = oc->midiInput(i);
    midiOutput(i).insert(midiOutput(i).end(), from.begin(), from.end());
  }
  const uint32_t discreteOut = std::min(portCount(kSideOutput, PortKind::Discrete),
                                        oc->portCount(kSideInput, PortKind::Discrete));
  for (uint32_t i = 0; i < discreteOut; ++i) {
    const std::vector<DiscreteEvent>& from = oc->discreteInput(i);
    discreteOutput(i).insert(discreteOutput(i).end(), from.begin(), from.end());
  }

  if (s.activity == VoiceState::kReleased) {
    // The activity output is the group's audio output after the module's own; a group without
    // one ends a released voice at the end of the block that released it.
    const uint32_t activity = portCount(kSideOutput, PortKind::Sample);
    // With two audio outputs on the module and three on the voice, the activity signal is at index
    // 2. If the voice has only two, the index is past its end and the voice counts as having no
    // activity output.
    if (!hasActivity_ || activity >= voiceAudio) {
      freeVoice(t);
    } else if (std::fabs(oc->sampleInput(activity)[n - 1]) < kActivityFloor) {
      // Only the last sample of the block is tested, and the quiet blocks must follow one another:
      // a louder one sets the count back to 0 below.
      if (++s.quietBlocks >= kQuietBlocksToFree) freeVoice(t);
    } else {
      s.quietBlocks = 0;
    }
  }
  oc->clearGatheredInputs();
}

// Clearing the note to -1 matters as much as the idle mark: noteOn and noteOff find voices by
// note, and no incoming note, being 0 to 127, can match -1.
void PolyphonicZimble::freeVoice(int t) {
  VoiceState& s = states_[static_cast<size_t>(t)];
  // In mono retrigger mode the list is not used; keeping it out of step would let it outgrow
  // its reserved room.
  if (!monoRetrigger() && freeVoices_.size() < freeVoices_.capacity()) freeVoices_.push_back(t);
  voices_[static_cast<size_t>(t)]->setSinksBypassed();
  s.activity = VoiceState::kIdle;
  s.note = -1;
  s.quietBlocks = 0;
}

// Anything outside 0x80 to 0xEF is dropped. The channel bits are masked off before the switch, so
// messages of all channels act on the same set of voices.
void PolyphonicZimble::routeEvent(const MIDIEvent& e, uint64_t stamp) {
  if (e.status < 0x80 || e.status >= 0xF0) return;
  const int note = e.data1 & 0x7F;
  auto toSounding = [&](auto&& match) {
    for (VoiceState& s : states_)
      if (s.activity != VoiceState::kIdle && match(s)) s.events[0].push_back(e);
  };
  switch (e.status & 0xF0) {
    case 0xA0:
      // Key pressure goes by note number alone, so voices that play the same note with different
      // tags all receive it.
      toSounding([&](const VoiceState& s) { return s.note == note; });
      break;
    case 0xB0:
      // Controllers 120 and 123 release each sounding voice, whatever its note. The voices then
      // end through the quiet count in runVoice, like those released by a note off.
      if (e.data1 == 123 || e.data1 == 120) {
        for (VoiceState& s : states_) {
          if (s.activity != VoiceState::kIdle) {
            s.activity = VoiceState::kReleased;
            s.quietBlocks = 0;
          }
          s.events[0].push_back(e);
        }
      } else {
        toSounding([](const VoiceState&) { return true; });
      }
      break;
    case 0xC0:
      // The last program change and pitch bend are kept for replay, since a voice that starts
      // later was not sounding when they came.
      lastProgramChange_ = e;
      programChangeSeen_ = true;
      toSounding([](const VoiceState&) { return true; });
      break;
    case 0xD0:
      toSounding([](const VoiceState&) { return true; });
      break;
    case 0xE0:
      lastPitchBend_ = e;
      pitchBendSeen_ = true;
      toSounding([](const VoiceState&) { return true; });
      break;
    default: {  // 0x80, 0x90
      // By MIDI convention a note on with velocity 0 is a note off: 0x90 60 0 goes to noteOff,
      // 0x90 60 1 to noteOn.
      const bool on = (e.status & 0xF0) == 0x90 && (e.data2 & 0x7F) != 0;
      if (on) {
        noteOn(e, stamp);
      } else {
        noteOff(e);
      }
    }
  }
}

// Pitch bend and program change go in ahead of the note and take its offset, so the voice has both
// set when the note begins and the three stay together in time.
void PolyphonicZimble::replay(int v, const MIDIEvent& e) {
  std::vector<MIDIEvent>& list = states_[static_cast<size_t>(v)].events[0];
  if (pitchBendSeen_) {
    list.push_back(lastPitchBend_);
    list.back().offset = e.offset;
  }
  if (programChangeSeen_) {
    list.push_back(lastProgramChange_);
    list.back().offset = e.offset;
  }
  list.push_back(e);
}

// The caller must already have taken the voice off the free list. The fields set here are what
// later note matching and the choice of a voice to steal rely on.
void PolyphonicZimble::startVoice(int v, const MIDIEvent& e, uint64_t stamp) {
  VoiceState& s = states_[static_cast<size_t>(v)];
  s.activity = VoiceState::kHeld;
  s.quietBlocks = 0;
  voices_[static_cast<size_t>(v)]->setSinksProcessing();
  // Adding the offset tells apart notes of one block: at stamp 1000, offsets 10 and 20 give 1010
  // and 1020, so the first is the older. A negative offset counts as 0.
  s.startStamp = stamp + static_cast<uint64_t>(std::max<int32_t>(0, e.offset));
  s.note = e.data1 & 0x7F;
  s.tag = e.tag;
  s.velocity = e.data2 & 0x7F;
  s.frequency = noteFrequency(s.note, s.tag);
}

void PolyphonicZimble::noteOn(const MIDIEvent& e, uint64_t stamp) {
  const int note = e.data1 & 0x7F;
  if (monoRetrigger()) {
    VoiceState& s = states_[0];
    voices_[0]->setSinksProcessing();
    replay(0, e);
    // In mono retrigger mode voice 0 plays every note and is marked released from the start, so
    // the quiet count in runVoice ends it, not the note off.
    s.activity = VoiceState::kReleased;
    s.quietBlocks = 0;
    return;
  }
  for (size_t v = 0; v < states_.size(); ++v) {
    VoiceState& s = states_[v];
    // A voice that already has this note and tag is used again, even while it is releasing. This
    // keeps one voice per note and tag, which lets noteOff stop at its first match.
    if (s.note == note && s.tag == e.tag) {
      s.activity = VoiceState::kHeld;
      s.quietBlocks = 0;
      voices_[v]->setSinksProcessing();
      s.startStamp = stamp + static_cast<uint64_t>(std::max<int32_t>(0, e.offset));
      replay(static_cast<int>(v), e);
      return;
    }
  }
  // One voice is held back so that a stolen one can fade out while the new note starts. With eight
  // free voices, seven notes leave one free; the eighth takes it and releases another.
  if (freeVoices_.size() >= 2) {
    const int v = freeVoices_.back();
    freeVoices_.pop_back();
    startVoice(v, e, stamp);
    replay(v, e);
    return;
  }
  // With no free voice left, because a stolen one is still fading, the note is dropped.
  if (freeVoices_.size() != 1) return;
  const int v = chooseVoiceToSteal(note, e.tag);
  // The choice is made before the free list is touched, so a refused note leaves the reserve in
  // place.
  if (v < 0) return;
  const int w = freeVoices_.back();
  freeVoices_.pop_back();
  VoiceState& stolen = states_[static_cast<size_t>(v)];
  // The stolen voice gets a note off made from the new note: same offset and channel, but its own
  // note and tag. A new note with status 0x93 gives an off with 0x83.
  MIDIEvent off = e;
  off.status = static_cast<uint8_t>(0x80 | (e.status & 0x0F));
  off.data1 = static_cast<uint8_t>(stolen.note);
  off.tag = stolen.tag;
  stolen.activity = VoiceState::kReleased;
  stolen.quietBlocks = 0;
  stolen.events[0].push_back(off);
  startVoice(w, e, stamp);
  replay(w, e);
}

void PolyphonicZimble::noteOff(const MIDIEvent& e) {
  if (monoRetrigger()) {
    states_[0].events[0].push_back(e);
    return;
  }
  const int note = e.data1 & 0x7F;
  for (VoiceState& s : states_) {
    if (s.note == note && s.tag == e.tag) {
      if (s.activity != VoiceState::kIdle) {
        s.activity = VoiceState::kReleased;
        s.quietBlocks = 0;
        s.events[0].push_back(e);
      }
      return;
    }
  }
}

// Returns a voice index, or -1 when nothing may be stolen. Only held voices are candidates, as
// released ones are already on their way to being freed.
int PolyphonicZimble::chooseVoiceToSteal(int note, float tag) {
  if (noteProtection_ == kProtectAll) return -1;
  candidates_.clear();
  const float frequency = noteFrequency(note, tag);
  for (size_t v = 0; v < states_.size(); ++v) {
    VoiceState& s = states_[v];
    if (s.note == -1 || s.activity != VoiceState::kHeld) continue;
    s.index = static_cast<int>(v);
    // The distance is in hertz, not in semitones: for a new note at 440, a voice at 520 (80 away)
    // is closer than one at 350 (90 away).
    if (stealingPriority_ == kStealClosest) s.distance = std::fabs(s.frequency - frequency);
    candidates_.push_back(&s);
  }
  if (!candidates_.empty() &&
      (noteProtection_ == kProtectLowest || noteProtection_ == kProtectHighest)) {
    size_t protectedOne = 0;
    for (size_t i = 1; i < candidates_.size(); ++i) {
      const float f = candidates_[i]->frequency, best = candidates_[protectedOne]->frequency;
      if (noteProtection_ == kProtectLowest ? f < best : f > best) protectedOne = i;
    }
    // Of voices at 110, 220 and 440 Hz, protecting the lowest leaves 220 and 440. If the protected
    // voice was the only candidate, the list is now empty and the new note is refused.
    candidates_.erase(candidates_.begin() + static_cast<std::ptrdiff_t>(protectedOne));
  }
  if (candidates_.empty()) return -1;
  if (candidates_.size() == 1) return candidates_[0]->index;
  auto pick = [&](auto&& better) {
    VoiceState* best = candidates_[0];
    // The comparisons are strict, so on a tie the voice with the lower index is taken.
    for (VoiceState* c : candidates_)
      if (better(*c, *best)) best = c;
    return best->index;
  };
  switch (stealingPriority_) {
    case kStealArbitrary:
      return candidates_[0]->index;
    case kStealQuietest:
      return pick([](const VoiceState& a, const VoiceState& b) { return a.velocity < b.velocity; });
    case kStealClosest:
      return pick([](const VoiceState& a, const VoiceState& b) { return a.distance < b.distance; });
    case kStealOldest:
      return pick(
          [](const VoiceState& a, const VoiceState& b) { return a.startStamp < b.startStamp; });
    case kStealNewest:
      return pick(
          [](const VoiceState& a, const VoiceState& b) { return a.startStamp > b.startStamp; });
    default:
      return -1;
  }
}

}  // namespace korvane
