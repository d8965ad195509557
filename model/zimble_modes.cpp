/*
 * Runs a module block by block in one of three modes, processing, mute or bypass, and fades the
 * outputs over several blocks when the mode changes. setMode leaves the request in an atomic, and
 * modeStep picks it up through applyRequestedMode before it runs the branch for that mode. During
 * a transition fadeOrigin_ holds the mode being left and fadePosition_ the place in the ramp;
 * fadeOutputs and crossfadeBypass read that place before advanceFade moves it on. The transition
 * is over once fadeOrigin_ equals mode_.
 */
#include <cstring>

#include "model/zimble.h"

namespace korvane {

namespace {

// Ramp samples covered by a block starting at fade position p.
uint32_t rampLength(uint32_t p, uint32_t blockSize, uint32_t fadeLength) {
  // The last table entry is left out of the ramp. With fadeLength 1000 and blocks of 256, position
  // 512 gives 256 samples and position 768 gives 1000 - 768 - 1 = 231. The test below keeps the
  // unsigned subtraction from wrapping.
  if (p + blockSize < fadeLength) return blockSize;
  return p + 1 < fadeLength ? fadeLength - p - 1 : 0;
}

// Scales a note-on's velocity; a sounding note never turns into a note-off (velocity 0).
void scaleVelocity(MIDIEvent& e, double gain) {
  // Other messages, note-offs among them, pass unscaled. With gain 0.25, velocity 100 becomes 25,
  // and velocity 3 truncates to 0 and is lifted to 1.
  if ((e.status & 0xF0) != 0x90) return;
  const int velocity = e.data2 & 127;
  int scaled = static_cast<int>(velocity * gain);
  if (velocity > 0 && scaled < 1) scaled = 1;
  e.data2 = static_cast<uint8_t>(scaled);
}

// The part of the fade ramp one block covers: samples k < n take table entry start + k;
// events and spectral frames take the block's single gain.
struct Ramp {
  const double* table;
  uint32_t start;
  uint32_t n;
  uint32_t blockSize;
  double gain;

  Ramp(const DSPInfo& dsp, uint32_t position, int direction)
      : table(dsp.fadeTable),
        start(position),
        n(rampLength(position, dsp.bufferSize, dsp.fadeLength)),
        blockSize(dsp.bufferSize),
        gain(position < dsp.fadeLength
                 ? (direction == 0 ? dsp.fadeTable[position] : 1.0 - dsp.fadeTable[position])
                 : 1.0) {}
  // Returns the plain table entry for both directions, so loops for direction 1 take 1.0 - at(k);
  // gain already has the direction worked in.
  double at(uint32_t k) const { return table[start + k]; }
};

}  // namespace

void Zimble::setMode(int32_t newMode, bool fire) {
  // The exchange stores the mode and detects a change in one atomic step. The parameter is set
  // even when the mode stays the same.
  const bool changed = requestedMode_.exchange(newMode, std::memory_order_acq_rel) != newMode;
  if (Parameter* p = getParameter(kParamMode)) {
    setParameterInt(p, newMode);
    if (fire) fireParameterUpdate(p, true);
  }
  if (changed) {
    if (ZimbleContext* context = getContext()) context->pushEvent(0, nullptr);
  }
}

// A new mode starts its transition from the mode applied last; a change while a transition
// runs restarts the ramp.
void Zimble::applyRequestedMode() {
  const int32_t requested = requestedMode_.load(std::memory_order_acquire);
  if (requested == mode_) return;
  // appliedMode_ takes the new mode after the first block of a transition. If bypass is requested
  // while processing still fades to mute, the new ramp starts from mute, not from processing.
  fadeOrigin_ = appliedMode_;
  const bool known = appliedMode_ >= 0 && appliedMode_ <= 2 && requested >= 0 && requested <= 2;
  if (known && appliedMode_ != requested) fadePosition_ = 0;
  mode_ = requested;
}

void Zimble::clearAllOutputs() { clearPorts(kSideOutput, PortKind::AllKinds); }

// Call this once per faded block, after the fades. With bufferSize 256 and fadeLength 1000 the
// position goes 256, 512, 768, and the fourth block reaches 1024, which ends the transition.
bool Zimble::advanceFade() {
  fadePosition_ += dsp_->bufferSize;
  if (fadePosition_ < dsp_->fadeLength) return false;
  fadePosition_ = 0;
  fadeOrigin_ = mode_;
  return true;
}

void Zimble::modeStep(bool fromPull) {
  constexpr PortKind kAll = PortKind::AllKinds;
  // Steady processing, the case of nearly every module in every block: nothing to fade.
  if (steadyProcessing()) {
    process();
    return;
  }
  applyRequestedMode();
  const bool useFades = useFades_.load(std::memory_order_relaxed);
  switch (mode_) {
    case kModeProcessing:
      process();
      if (fadeOrigin_ == kModeProcessing) break;
      if (!useFades) {
        fadeOrigin_ = kModeProcessing;
        break;
      }
      // The input is mixed in after this scaling, or it would be scaled as well. Coming from mute
      // there is no input to mix.
      fadeOutputs(kAll, 0);
      if (fadeOrigin_ == kModeBypass) crossfadeBypass(kAll, 1);
      advanceFade();
      break;
    case kModeMute:
      if (fadeOrigin_ == kModeMute) {
        // After a fade the buffers still hold the last faded block, so muteClearPending_ forces
        // one clearing even on a pull. Later pulls skip the work.
        if (!fromPull || muteClearPending_) {
          clearAllOutputs();
          muteClearPending_ = false;
        }
      } else if (!useFades) {
        fadeOrigin_ = kModeMute;
        clearAllOutputs();
      } else {
        if (fadeOrigin_ == kModeProcessing)
          process();
        else
          passThrough(kAll);
        fadeOutputs(kAll, 1);
        if (advanceFade()) muteClearPending_ = true;
      }
      break;
    case kModeBypass:
      if (fadeOrigin_ == kModeBypass) {
        passThrough(kAll);
      } else if (!useFades) {
        fadeOrigin_ = kModeBypass;
        passThrough(kAll);
      } else if (fadeOrigin_ == kModeProcessing) {
        process();
        // The two opposite directions give weights that add up to 1: at table value 0.25 the
        // result is 0.75 of the output plus 0.25 of the input.
        fadeOutputs(kAll, 1);
        crossfadeBypass(kAll, 0);
        advanceFade();
      } else {
        passThrough(kAll);
        fadeOutputs(kAll, 0);
        advanceFade();
      }
      break;
    default:
      return;  // unknown mode: outputs keep their contents
  }
  // Faded, cleared or passed through: the kind's mark no longer describes the block.
  outputHoldsOneValue_.store(0, std::memory_order_relaxed);
  // An unknown mode returns before this point, so appliedMode_ keeps the last known mode that ran.
  appliedMode_ = mode_;
}

void Zimble::passThrough(PortKind kind) {
  if (kind == PortKind::AllKinds) {
    for (PortKind k : {PortKind::Sample, PortKind::MIDI, PortKind::Magnitude, PortKind::Frequency,
                       PortKind::Discrete})
      passThrough(k);
    return;
  }
  // Clearing comes first because events are appended below, and because outputs from index n on
  // receive no copy.
  clearPorts(kSideOutput, kind);
  const uint32_t n = passThroughCount(kind);
  for (uint32_t i = 0; i < n; ++i) {
    switch (kind) {
      case PortKind::Sample:
        std::memcpy(m_sampleOut[i], sampleInPtr_[i], dsp_->bufferBytes);
        break;
      case PortKind::MIDI:
        midiOut_[i].insert(midiOut_[i].end(), midiIn_[i].begin(), midiIn_[i].end());
        break;
      case PortKind::Discrete:
        discreteOut_[i].insert(discreteOut_[i].end(), discreteIn_[i].begin(), discreteIn_[i].end());
        break;
      case PortKind::Magnitude:
      case PortKind::Frequency: {
        float** in = kind == PortKind::Magnitude ? magnitudeInPtr_[i] : frequencyInPtr_[i];
        float** out = kind == PortKind::Magnitude ? m_magnitudeOut[i] : m_frequencyOut[i];
        for (uint32_t f = 0; f < builtFrames_; ++f)
          std::memcpy(out[f], in[f], size_t{builtBins_} * sizeof(float));
        break;
      }
      default:
        break;
    }
  }
}

void Zimble::fadeOutputs(PortKind kind, int direction) {
  if (kind == PortKind::AllKinds) {
    // Discrete ports are absent here and in crossfadeBypass: in a transition their events stay as
    // process or passThrough left them.
    for (PortKind k : {PortKind::Sample, PortKind::MIDI, PortKind::Magnitude, PortKind::Frequency})
      fadeOutputs(k, direction);
    return;
  }
  const Ramp r(*dsp_, fadePosition_, direction);
  const int k = toInt(kind);
  switch (kind) {
    case PortKind::Sample:
      for (uint32_t i = 0; i < built_[k][1]; ++i) {
        double* out = m_sampleOut[i];
        if (direction == 0) {
          for (uint32_t s = 0; s < r.n; ++s) out[s] *= r.at(s);
        } else {
          for (uint32_t s = 0; s < r.n; ++s) out[s] *= 1.0 - r.at(s);
          // The fade ends inside this block, so the rest is silent; in direction 0 the rest keeps
          // its full level instead.
          for (uint32_t s = r.n; s < r.blockSize; ++s) out[s] = 0.0;
        }
      }
      break;
    case PortKind::MIDI:
      for (uint32_t i = 0; i < built_[k][1]; ++i)
        for (MIDIEvent& e : midiOut_[i]) scaleVelocity(e, r.gain);
      break;
    case PortKind::Magnitude:
    case PortKind::Frequency: {
      float*** outs = kind == PortKind::Magnitude ? m_magnitudeOut : m_frequencyOut;
      const float gf = static_cast<float>(r.gain);
      for (uint32_t i = 0; i < built_[k][1]; ++i)
        for (uint32_t f = 0; f < builtFrames_; ++f)
          for (uint32_t b = 0; b < builtBins_; ++b) outs[i][f][b] *= gf;
      break;
    }
    default:
      break;
  }
}

void Zimble::crossfadeBypass(PortKind kind, int direction) {
  if (kind == PortKind::AllKinds) {
    for (PortKind k : {PortKind::Sample, PortKind::MIDI, PortKind::Magnitude, PortKind::Frequency})
      crossfadeBypass(k, direction);
    return;
  }
  const Ramp r(*dsp_, fadePosition_, direction);
  const uint32_t count = passThroughCount(kind);
  for (uint32_t i = 0; i < count; ++i) {
    switch (kind) {
      case PortKind::Sample: {
        double* out = m_sampleOut[i];
        const double* in = sampleInPtr_[i];
        if (direction == 0) {
          for (uint32_t s = 0; s < r.n; ++s) out[s] += r.at(s) * in[s];
          // Past the ramp the input runs at full level, where fadeOutputs has written zeros. In
          // direction 1 its weight there is 0, so nothing is added.
          for (uint32_t s = r.n; s < r.blockSize; ++s) out[s] += in[s];
        } else {
          for (uint32_t s = 0; s < r.n; ++s) out[s] += (1.0 - r.at(s)) * in[s];
        }
        break;
      }
      case PortKind::MIDI:
        // Each event is copied, so scaling leaves the input list unchanged; the copies go behind
        // the module's own events.
        for (MIDIEvent e : midiIn_[i]) {
          scaleVelocity(e, r.gain);
          midiOut_[i].push_back(e);
        }
        break;
      case PortKind::Magnitude:
      case PortKind::Frequency: {
        float** in = kind == PortKind::Magnitude ? magnitudeInPtr_[i] : frequencyInPtr_[i];
        float** out = kind == PortKind::Magnitude ? m_magnitudeOut[i] : m_frequencyOut[i];
        const float gf = static_cast<float>(r.gain);
        for (uint32_t f = 0; f < builtFrames_; ++f)
          for (uint32_t b = 0; b < builtBins_; ++b) out[f][b] += gf * in[f][b];
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace korvane
