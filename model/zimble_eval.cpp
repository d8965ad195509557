#include <algorithm>
#include <cstring>

#include "model/event_rules.h"
#include "model/handoff.h"
#include "model/zimble.h"
#include "runtime/threads.h"

namespace korvane {

// ---- claim and wait ----

// Exactly one thread wins the claim of a stamp: the compare-exchange on the pending stamp.
bool Zimble::tryClaim(int64_t stamp) {
  int64_t pending = pendingStamp_.load(std::memory_order_acquire);
  while (pending != stamp) {
    if (pendingStamp_.compare_exchange_weak(pending, stamp, std::memory_order_acq_rel,
                                            std::memory_order_acquire)) {
      evaluatingThread_.store(currentThreadId(), std::memory_order_release);
      busy_.store(1, std::memory_order_release);
      return true;
    }
  }
  return false;
}

// The outputs of `stamp` are not done yet. On the evaluating thread itself (a cable loop) they
// are handed out as they stand. A module another thread claimed (or a worker's module not yet
// started) is waited for up to half a block; past that the reader gets silence and an
// underrun is counted, so a stalled thread never hangs its readers.
// Under a CompleteWaitScope (offline) nothing is late: a module no thread has started yet is
// claimed here (Evaluate: the caller evaluates it as its worker would), and one another thread
// evaluates is waited for until it is done, so every render gives the same samples.
Zimble::Gate Zimble::awaitClaimed(int64_t stamp, bool waitUnclaimed) {
  auto done = [this, stamp] { return lastStamp_.load(std::memory_order_acquire) == stamp; };
  if (done()) return Gate::Ready;
  const bool claimed = pendingStamp_.load(std::memory_order_acquire) == stamp;
  if (claimed && evaluatingThread_.load(std::memory_order_acquire) == currentThreadId())
    return Gate::Reentry;
  if (CompleteWaitScope::active()) {
    if (!channelsReady_) return Gate::TimedOut;
    if (!claimed && tryClaim(stamp)) return Gate::Evaluate;
    if (waitBounded(done, WaitClock::now() + CompleteWaitScope::kLimit)) return Gate::Ready;
    underruns_.record();
    return Gate::TimedOut;
  }
  if (!claimed && !waitUnclaimed) return Gate::Reentry;
  const double block = dsp_ != nullptr ? dsp_->bufferDuration : 0.001;
  if (waitBounded(done, cycleWaitDeadline(WaitClock::now(), block))) return Gate::Ready;
  underruns_.record();
  return Gate::TimedOut;
}

Zimble::Gate Zimble::enter(int64_t stamp) {
  if (lastStamp_.load(std::memory_order_acquire) == stamp) return Gate::Ready;
  if (!channelsReady_) return Gate::TimedOut;
  if (tryClaim(stamp)) return Gate::Evaluate;
  return awaitClaimed(stamp, true);
}

void Zimble::finish(int64_t stamp) {
  evaluatingThread_.store(0, std::memory_order_relaxed);
  lastStamp_.store(stamp, std::memory_order_release);
  busy_.store(0, std::memory_order_release);
  if (offThread_.load(std::memory_order_acquire) && doneCondition_ != nullptr)
    doneCondition_->broadcast();
}

// ---- handing out ----

void Zimble::handOut(PortDescriptor* port, double** sampleOut, std::vector<MIDIEvent>* midiOut,
                     float** magnitudeOut, float** frequencyOut,
                     std::vector<DiscreteEvent>* discreteOut) {
  if (!channelsReady_) {
    handOutSilence(port, sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  const uint32_t ki = static_cast<uint32_t>(port->kindIndex);
  switch (port->kind) {
    case PortKind::Sample:
      if (sampleOut != nullptr) *sampleOut = m_sampleOut[ki];
      break;
    case PortKind::MIDI:
      if (midiOut != nullptr)
        midiOut->insert(midiOut->end(), midiOut_[ki].begin(), midiOut_[ki].end());
      break;
    case PortKind::Magnitude:
      if (magnitudeOut != nullptr)
        for (uint32_t f = 0; f < builtFrames_; ++f) magnitudeOut[f] = m_magnitudeOut[ki][f];
      break;
    case PortKind::Frequency:
      if (frequencyOut != nullptr)
        for (uint32_t f = 0; f < builtFrames_; ++f) frequencyOut[f] = m_frequencyOut[ki][f];
      break;
    case PortKind::Discrete:
      if (discreteOut != nullptr)
        discreteOut->insert(discreteOut->end(), discreteOut_[ki].begin(), discreteOut_[ki].end());
      break;
    default:
      break;
  }
}

void Zimble::handOutSilence(PortDescriptor* port, double** sampleOut, float** magnitudeOut,
                            float** frequencyOut) {
  if (dsp_ == nullptr) return;
  if (port->kind == PortKind::Sample && sampleOut != nullptr) *sampleOut = dsp_->silentBuffer;
  float** frames = port->kind == PortKind::Magnitude   ? magnitudeOut
                   : port->kind == PortKind::Frequency ? frequencyOut
                                                       : nullptr;
  if (frames != nullptr)
    for (uint32_t f = 0; f < dsp_->framesPerBlock; ++f) frames[f] = dsp_->silentFrame;
}

void Zimble::handOutDisabled(double** sampleOut, float** magnitudeOut, float** frequencyOut) {
  if (!channelsReady_) return;
  if (sampleOut != nullptr && m_sampleOut != nullptr) *sampleOut = m_sampleOut[0];
  if (magnitudeOut != nullptr && m_magnitudeOut != nullptr)
    for (uint32_t f = 0; f < builtFrames_; ++f) magnitudeOut[f] = m_magnitudeOut[0][f];
  if (frequencyOut != nullptr && m_frequencyOut != nullptr)
    for (uint32_t f = 0; f < builtFrames_; ++f) frequencyOut[f] = m_frequencyOut[0][f];
}

// ---- gathering inputs ----

void Zimble::resetFanIn() {
  for (PortDescriptor& p : inputPorts_)
    if (p.connectionCount > 1) p.mixStarted = 0;
}

void Zimble::mixSample(PortDescriptor* in, const double* block) {
  double* mix = m_sampleIn[in->kindIndex];
  const uint32_t n = dsp_->bufferSize;
  if (!in->mixStarted) {
    std::memcpy(mix, block, dsp_->bufferBytes);
    in->mixStarted = 1;
  } else {
    for (uint32_t k = 0; k < n; ++k) mix[k] += block[k];
  }
}

void Zimble::mixFrames(PortDescriptor* in, float** target, float** own, float** scratch) {
  for (uint32_t f = 0; f < builtFrames_; ++f) {
    target[f] = own[f];
    const float* src = scratch[f] != nullptr ? scratch[f] : dsp_->silentFrame;
    if (!in->mixStarted) {
      std::memcpy(own[f], src, size_t{builtBins_} * sizeof(float));
    } else {
      for (uint32_t b = 0; b < builtBins_; ++b) own[f][b] += src[b];
    }
    scratch[f] = nullptr;
  }
  in->mixStarted = 1;
}

void Zimble::gatherInput(InputConnection* c, int64_t stamp, Fetch how, bool discrete) {
  Zimble* u = c->upstream;
  PortDescriptor* in = c->inputPort;
  PortDescriptor* up = c->upstreamPort;
  const uint32_t ki = static_cast<uint32_t>(in->kindIndex);
  auto fetch = [&](double** so, std::vector<MIDIEvent>* mo, float** mag, float** fr,
                   std::vector<DiscreteEvent>* dO) {
    switch (how) {
      case Fetch::Pull:
        u->pull(up, stamp, so, mo, mag, fr);
        return;
      case Fetch::Fetch:
        u->fetchOutput(up, stamp, so, mo, mag, fr);
        return;
      case Fetch::Getter:
      case Fetch::Wait: {
        const bool w = how == Fetch::Wait;
        switch (up->kind) {
          case PortKind::Sample:
            w ? u->waitSampleOutput(up, stamp, so) : u->getSampleOutput(up, stamp, so);
            return;
          case PortKind::MIDI:
            w ? u->waitMIDIOutput(up, stamp, *mo) : u->getMIDIOutput(up, stamp, *mo);
            return;
          case PortKind::Magnitude:
            w ? u->waitMagnitudeOutput(up, stamp, mag) : u->getMagnitudeOutput(up, stamp, mag);
            return;
          case PortKind::Frequency:
            w ? u->waitFrequencyOutput(up, stamp, fr) : u->getFrequencyOutput(up, stamp, fr);
            return;
          case PortKind::Discrete:
            w ? u->waitDiscreteOutput(up, stamp, *dO) : u->getDiscreteOutput(up, stamp, *dO);
            return;
          default:
            return;
        }
      }
    }
  };
  switch (in->kind) {
    case PortKind::Sample: {
      double* block = nullptr;
      fetch(&block, &midiScratch_, magnitudeScratch_, frequencyScratch_, &discreteScratch_);
      if (block == nullptr) block = dsp_->silentBuffer;
      if (in->connectionCount <= 1) {
        sampleInPtr_[ki] = block;  // one cable: read the upstream buffer in place
      } else {
        sampleInPtr_[ki] = m_sampleIn[ki];
        mixSample(in, block);
      }
      break;
    }
    case PortKind::MIDI:
      fetch(nullptr, &midiScratch_, magnitudeScratch_, frequencyScratch_, &discreteScratch_);
      midiIn_[ki].insert(midiIn_[ki].end(), midiScratch_.begin(), midiScratch_.end());
      midiScratch_.clear();
      break;
    case PortKind::Magnitude:
    case PortKind::Frequency: {
      const bool mag = in->kind == PortKind::Magnitude;
      float** target = mag ? magnitudeInPtr_[ki] : frequencyInPtr_[ki];
      float** scratch = mag ? magnitudeScratch_ : frequencyScratch_;
      if (in->connectionCount <= 1) {
        fetch(nullptr, &midiScratch_, mag ? target : magnitudeScratch_,
              mag ? frequencyScratch_ : target, &discreteScratch_);
      } else {
        fetch(nullptr, &midiScratch_, magnitudeScratch_, frequencyScratch_, &discreteScratch_);
        mixFrames(in, target, mag ? m_magnitudeIn[ki] : m_frequencyIn[ki], scratch);
      }
      break;
    }
    case PortKind::Discrete:
      if (!discrete) break;
      fetch(nullptr, &midiScratch_, magnitudeScratch_, frequencyScratch_, &discreteScratch_);
      discreteIn_[ki].insert(discreteIn_[ki].end(), discreteScratch_.begin(),
                             discreteScratch_.end());
      discreteScratch_.clear();
      break;
    default:
      break;
  }
}

// First pass over the cables in list order; cables from worker-evaluated modules (or from
// modules that themselves wait for one) go to a second pass, so this thread does everything
// it can itself first.
void Zimble::gatherAll(int64_t stamp, Fetch first, bool discrete, bool markDeferred) {
  deferred_.clear();
  hasDeferredInputs_.store(false, std::memory_order_relaxed);
  for (InputConnection* c : connections_) {
    Zimble* u = c->upstream;
    if (u->isProcessedOffThread() || u->hasDeferredInputs_.load(std::memory_order_relaxed)) {
      if (markDeferred) hasDeferredInputs_.store(true, std::memory_order_relaxed);
      deferred_.push_back(c);
      continue;
    }
    gatherInput(c, stamp, first, discrete);
  }
  for (InputConnection* c : deferred_) {
    const bool offThread = c->upstream->isProcessedOffThread();
    Fetch how = first == Fetch::Pull ? (offThread ? Fetch::Fetch : Fetch::Pull)
                                     : (offThread ? Fetch::Wait : Fetch::Getter);
    gatherInput(c, stamp, how, discrete);
  }
}

// Inputs are brought under the event rule before they are sorted, so a stray event from any
// producer (offset outside the block, a data byte with its top bit set, no status byte) can
// never make a module read outside its buffers or tables. A block that keeps the rule costs one
// compare pass.
void Zimble::sortInputs(bool discrete) {
  const int64_t block = dsp_->bufferSize;
  for (uint32_t i = 0; i < built_[toInt(PortKind::MIDI)][0]; ++i) {
    enforceEventRule(midiIn_[i], block);
    sortEventsByOffset(midiIn_[i]);
  }
  if (!discrete) return;
  for (uint32_t i = 0; i < built_[toInt(PortKind::Discrete)][0]; ++i) {
    enforceEventRule(discreteIn_[i], block);
    sortEventsByOffset(discreteIn_[i]);
  }
}

void Zimble::updateMeters(bool outputs) {
  const uint32_t n = dsp_->bufferSize;
  for (uint32_t i = 0; i < built_[0][0]; ++i)
    sampleInMeters_[i].update(sampleInPtr_[i], n, dsp_->sampleRate, dsp_->bufferDuration);
  for (uint32_t i = 0; i < built_[toInt(PortKind::MIDI)][0]; ++i)
    midiInActivity_[i].update(midiIn_[i]);
  if (!outputs) return;
  for (uint32_t i = 0; i < built_[0][1]; ++i)
    sampleOutMeters_[i].update(m_sampleOut[i], n, dsp_->sampleRate, dsp_->bufferDuration);
  for (uint32_t i = 0; i < built_[toInt(PortKind::MIDI)][1]; ++i)
    midiOutActivity_[i].update(midiOut_[i]);
}

// One evaluation for a claimed stamp: through upstream pulls (fromPull) or through the
// per-kind getters, which also gather discrete inputs.
void Zimble::evaluate(int64_t stamp, bool fromPull) {
  ProcessingThreadScope processing;  // parameter changes made while processing are handed off
  // Event ports are cleared and sorted only where the module has them: most
  // modules carry samples alone, and this runs for every module every block.
  const uint32_t(&midi)[2] = built_[toInt(PortKind::MIDI)];
  const uint32_t(&discrete)[2] = built_[toInt(PortKind::Discrete)];
  const bool discreteInputs = !fromPull && discrete[0] != 0;
  resetFanIn();
  if (midi[0] != 0) clearPorts(kSideInput, PortKind::MIDI);
  if (discreteInputs) clearPorts(kSideInput, PortKind::Discrete);
  gatherAll(stamp, fromPull ? Fetch::Pull : Fetch::Getter, !fromPull, fromPull);
  if (midi[1] != 0) clearPorts(kSideOutput, PortKind::MIDI);
  if (!fromPull && discrete[1] != 0) clearPorts(kSideOutput, PortKind::Discrete);
  if (midi[0] != 0 || discreteInputs) sortInputs(!fromPull);
  modeStep(fromPull);
  if (getMetering()) updateMeters(true);
  finish(stamp);
}

// ---- entry points ----

void Zimble::pull(PortDescriptor* port, int64_t stamp, double** sampleOut,
                  std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut) {
  if (!isEnabled()) {
    handOutDisabled(sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  Gate gate = enter(stamp);
  if (gate == Gate::Evaluate) evaluate(stamp, true);
  if (gate == Gate::TimedOut) {
    handOutSilence(port, sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  handOut(port, sampleOut, midiOut, magnitudeOut, frequencyOut, nullptr);
}

void Zimble::fetchOutput(PortDescriptor* port, int64_t stamp, double** sampleOut,
                         std::vector<MIDIEvent>* midiOut, float** magnitudeOut,
                         float** frequencyOut) {
  if (!isEnabled()) {
    handOutDisabled(sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  const Gate gate = awaitClaimed(stamp, isProcessedOffThread());
  if (gate == Gate::Evaluate) evaluate(stamp, false);  // as its worker's round would
  if (gate == Gate::TimedOut) {
    handOutSilence(port, sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  handOut(port, sampleOut, midiOut, magnitudeOut, frequencyOut, nullptr);
}

void Zimble::processCycle(int64_t stamp) {
  if (!isEnabled() || !channelsReady_) return;
  if (lastStamp_.load(std::memory_order_acquire) == stamp) return;
  if (tryClaim(stamp)) evaluate(stamp, false);
}

void Zimble::getOutput(PortDescriptor* port, int64_t stamp, double** sampleOut,
                       std::vector<MIDIEvent>* midiOut, float** magnitudeOut, float** frequencyOut,
                       std::vector<DiscreteEvent>* discreteOut, bool waitOnly) {
  if (!isEnabled()) {
    if (port->kind == PortKind::Sample) handOutDisabled(sampleOut, nullptr, nullptr);
    return;
  }
  Gate gate = waitOnly ? awaitClaimed(stamp, isProcessedOffThread()) : enter(stamp);
  if (gate == Gate::Evaluate) evaluate(stamp, false);
  if (gate == Gate::TimedOut) {
    handOutSilence(port, sampleOut, magnitudeOut, frequencyOut);
    return;
  }
  handOut(port, sampleOut, midiOut, magnitudeOut, frequencyOut, discreteOut);
}

void Zimble::getSampleOutput(PortDescriptor* port, int64_t stamp, double** out) {
  getOutput(port, stamp, out, nullptr, nullptr, nullptr, nullptr, false);
}
void Zimble::getMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) {
  getOutput(port, stamp, nullptr, &out, nullptr, nullptr, nullptr, false);
}
void Zimble::getMagnitudeOutput(PortDescriptor* port, int64_t stamp, float** out) {
  getOutput(port, stamp, nullptr, nullptr, out, nullptr, nullptr, false);
}
void Zimble::getFrequencyOutput(PortDescriptor* port, int64_t stamp, float** out) {
  getOutput(port, stamp, nullptr, nullptr, nullptr, out, nullptr, false);
}
void Zimble::getDiscreteOutput(PortDescriptor* port, int64_t stamp,
                               std::vector<DiscreteEvent>& out) {
  getOutput(port, stamp, nullptr, nullptr, nullptr, nullptr, &out, false);
}
void Zimble::waitSampleOutput(PortDescriptor* port, int64_t stamp, double** out) {
  getOutput(port, stamp, out, nullptr, nullptr, nullptr, nullptr, true);
}
void Zimble::waitMIDIOutput(PortDescriptor* port, int64_t stamp, std::vector<MIDIEvent>& out) {
  getOutput(port, stamp, nullptr, &out, nullptr, nullptr, nullptr, true);
}
void Zimble::waitDiscreteOutput(PortDescriptor* port, int64_t stamp,
                                std::vector<DiscreteEvent>& out) {
  getOutput(port, stamp, nullptr, nullptr, nullptr, nullptr, &out, true);
}
void Zimble::waitMagnitudeOutput(PortDescriptor* port, int64_t stamp, float** out) {
  getOutput(port, stamp, nullptr, nullptr, out, nullptr, nullptr, true);
}
void Zimble::waitFrequencyOutput(PortDescriptor* port, int64_t stamp, float** out) {
  getOutput(port, stamp, nullptr, nullptr, nullptr, out, nullptr, true);
}

// Gathers inputs for a module that processes them itself (recorders, monitors, displays).
void Zimble::runCycle(int64_t stamp, bool reset) {
  if (!isEnabled() || !channelsReady_) return;
  if (lastStamp_.load(std::memory_order_acquire) == stamp || !tryClaim(stamp)) return;
  if (reset) {
    resetFanIn();
    clearPorts(kSideInput, PortKind::MIDI);
    clearPorts(kSideInput, PortKind::Discrete);
  }
  gatherAll(stamp, Fetch::Getter, true, true);
  if (getMetering()) updateMeters(false);
  clearPorts(kSideOutput, PortKind::MIDI);
  clearPorts(kSideOutput, PortKind::Discrete);
  sortInputs(true);
  finish(stamp);
}

void Zimble::runCycleDirect(int64_t stamp, bool reset) {
  if (!isEnabled() || !channelsReady_) return;
  if (lastStamp_.load(std::memory_order_acquire) == stamp || !tryClaim(stamp)) return;
  if (reset) {
    resetFanIn();
    clearPorts(kSideInput, PortKind::MIDI);
  }
  gatherAll(stamp, Fetch::Pull, false, true);
  if (getMetering()) updateMeters(false);
  clearPorts(kSideOutput, PortKind::MIDI);
  sortInputs(false);
  finish(stamp);
}

void Zimble::pullEvents(PortDescriptor* port, int64_t stamp, double* valueOut,
                        std::vector<MIDIEvent>* midiOut, std::vector<DiscreteEvent>* discreteOut) {
  if (!isEnabled()) {
    if (valueOut != nullptr && built_[0][1] != 0) *valueOut = 0.0;
    return;
  }
  Gate gate = enter(stamp);
  if (gate == Gate::Evaluate) {
    // Each sample step sees only its own events: the lists of the previous step go first.
    const uint32_t(&midi)[2] = built_[toInt(PortKind::MIDI)];
    const uint32_t(&discrete)[2] = built_[toInt(PortKind::Discrete)];
    if (midi[0] != 0) clearPorts(kSideInput, PortKind::MIDI);
    if (discrete[0] != 0) clearPorts(kSideInput, PortKind::Discrete);
    for (PortDescriptor& p : inputPorts_)
      if (p.kind == PortKind::Sample && p.connectionCount > 1) inputValues_[p.kindIndex] = 0.0;
    for (InputConnection* c : connections_) {
      PortDescriptor* in = c->inputPort;
      const uint32_t ki = static_cast<uint32_t>(in->kindIndex);
      double local = 0.0;
      switch (in->kind) {
        case PortKind::MIDI:
        case PortKind::Discrete:
          c->upstream->pullEvents(c->upstreamPort, stamp, &local, &midiScratch_, &discreteScratch_);
          if (in->kind == PortKind::MIDI)
            midiIn_[ki].insert(midiIn_[ki].end(), midiScratch_.begin(), midiScratch_.end());
          else
            discreteIn_[ki].insert(discreteIn_[ki].end(), discreteScratch_.begin(),
                                   discreteScratch_.end());
          midiScratch_.clear();
          discreteScratch_.clear();
          break;
        case PortKind::Sample:
          if (in->connectionCount <= 1) {
            c->upstream->pullEvents(c->upstreamPort, stamp, &inputValues_[ki], &midiScratch_,
                                    &discreteScratch_);
          } else {
            c->upstream->pullEvents(c->upstreamPort, stamp, &local, &midiScratch_,
                                    &discreteScratch_);
            inputValues_[ki] += local;
          }
          midiScratch_.clear();
          discreteScratch_.clear();
          break;
        default:
          break;
      }
    }
    const int64_t block = dsp_ != nullptr ? dsp_->bufferSize : 1;
    for (uint32_t i = 0; i < midi[0]; ++i) enforceEventRule(midiIn_[i], block);
    for (uint32_t i = 0; i < discrete[0]; ++i) enforceEventRule(discreteIn_[i], block);
    ProcessingThreadScope processing;
    applyRequestedMode();  // the control-rate path follows the mode without fades
    if (midi[1] != 0) clearPorts(kSideOutput, PortKind::MIDI);
    if (discrete[1] != 0) clearPorts(kSideOutput, PortKind::Discrete);
    if (mode_ == kModeProcessing) {
      processOneValue();
    } else if (mode_ == kModeMute || mode_ == kModeBypass) {
      for (uint32_t i = 0; i < built_[0][1]; ++i) outputValues_[i] = 0.0;
      if (mode_ == kModeBypass) {
        passThrough(PortKind::MIDI);
        passThrough(PortKind::Discrete);
        for (uint32_t i = 0; i < counts_[0][2]; ++i) outputValues_[i] = inputValues_[i];
      }
    }
    finish(stamp);
  } else if (gate == Gate::TimedOut) {
    if (valueOut != nullptr && port->kind == PortKind::Sample) *valueOut = 0.0;
    return;
  }
  if (!channelsReady_) return;
  const uint32_t ki = static_cast<uint32_t>(port->kindIndex);
  if (port->kind == PortKind::Sample && valueOut != nullptr) *valueOut = outputValues_[ki];
  if (port->kind == PortKind::MIDI && midiOut != nullptr)
    midiOut->insert(midiOut->end(), midiOut_[ki].begin(), midiOut_[ki].end());
  if (port->kind == PortKind::Discrete && discreteOut != nullptr)
    discreteOut->insert(discreteOut->end(), discreteOut_[ki].begin(), discreteOut_[ki].end());
}

}  // namespace korvane
