/*
 * Turns host blocks of varying length into server blocks of fixed length and back, through an
 * input and an output FIFO per channel. process appends the host's block, runs the listener for
 * each complete server block, hands out the front of the output FIFO and shifts what is left to
 * frame 0. Pending MIDI and transport entries carry offsets into the same FIFOs and shift with
 * them. Outside ACGM the input and output fills add up to S after each processed block, so there
 * is enough output for the host.
 */
#include "device_library/slave_adapter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "runtime/log.h"

namespace korvane::devlib {

namespace {

constexpr size_t kMIDIRoom = 4 * size_t(bridge::kMaxMIDIEvents);
constexpr size_t kTransportRoom = 1024;

// At least one channel is allocated, so the buffer is not empty when there are none. The aligned
// new has to be matched by the aligned delete in freeFifo.
float* allocateFifo(int32_t channels, int32_t capacity) {
  const size_t floats = size_t(channels > 0 ? channels : 1) * size_t(capacity);
  auto* p = static_cast<float*>(::operator new[](floats * sizeof(float), std::align_val_t(16)));
  std::memset(p, 0, floats * sizeof(float));
  return p;
}

void freeFifo(float* p) { ::operator delete[](p, std::align_val_t(16)); }

}  // namespace

// The listener is not owned and must outlive the calls to process.
SlaveAdapter::SlaveAdapter(int32_t inputs, int32_t outputs, int32_t serverSize, int32_t hostSize,
                           bool acgm, SlaveAdapterListener* listener)
    : inputs_(inputs < 0 ? 0 : inputs),
      outputs_(outputs < 0 ? 0 : outputs),
      serverSize_(serverSize),
      hostSize_(hostSize),
      capacity_(3 * std::max<int32_t>(bridge::kMaxBlock, hostSize)),
      acgm_(acgm),
      listener_(listener) {
  logInfo("SlaveAdapter::ctor alloc: " + std::to_string(capacity_));
  logInfo("SlaveAdapter::ctor i/o: " + std::to_string(inputs_) + "/" + std::to_string(outputs_));
  inBuffers_ = allocateFifo(inputs_, capacity_);
  outBuffers_ = allocateFifo(outputs_, capacity_);
  inPointers_.assign(size_t(inputs_), nullptr);
  outPointers_.assign(size_t(outputs_), nullptr);
  for (MIDIList* list : {&midiInPending_, &midiOutPending_, &blockMidiIn_, &blockMidiOut_})
    list->reserve(kMIDIRoom);
  transportQueue_.reserve(kTransportRoom);
  blockTransport_.reset();
}

SlaveAdapter::~SlaveAdapter() {
  logInfo("SlaveAdapter::dtor in");
  freeFifo(inBuffers_);
  freeFifo(outBuffers_);
  logInfo("SlaveAdapter::dtor out");
}

// Takes effect in the next process call, which lays down the silence. It also clears acgm_, so
// enableACGM has to come after it to count.
void SlaveAdapter::resetServerSize(int32_t size) {
  if (size == serverSize_) return;
  serverSize_ = size;
  resetPending_ = true;
  inFill_ = outFill_ = 0;
  latency_ = 0;
  acgm_ = false;
}

void SlaveAdapter::buildBlockTransport(int32_t c, const TransportInfo& host) {
  const int32_t S = serverSize_;
  TransportInfo& b = blockTransport_;
  // Only blocks during which the host played are queued, so an empty queue means stopped.
  if (transportQueue_.empty()) {
    b.playing = 0;
    b.tempo = host.tempo;
    return;
  }
  const TransportEntry& front = transportQueue_.front();
  const TransportInfo& e = front.transport;
  b.sampleRate = e.sampleRate;
  b.timeSigNumerator = e.timeSigNumerator;
  b.timeSigDenominator = e.timeSigDenominator;
  b.barLength = e.barLength;
  b.looping = e.looping;
  if (e.looping) {
    b.loopStartPpq = e.loopStartPpq;
    b.loopEndPpq = e.loopEndPpq;
  }
  // The position is taken from the queue only when playback starts; from then on
  // advanceBlockTransport carries it forward.
  if (!b.playing) {
    b.ppqPos = e.ppqPos;
    b.barStartPpq = e.barStartPpq;
    const double start = e.samplePos - double(front.startFrame);
    b.samplePos = start < 0.0 ? 0.0 : start;
    b.transportChanged = 1;
  }
  b.playing = 1;
  int32_t covered = 0;
  double ppqSum = 0.0;
  size_t kept = 0;
  for (size_t i = 0; i < transportQueue_.size(); ++i) {
    TransportEntry& entry = transportQueue_[i];
    // An entry spans length frames from startFrame, which turns negative once part of it has been
    // consumed. With S = 64 and host blocks of 100, the second call starts with entries at -64 and
    // 36, which give its first server block 36 + 28 = 64 frames.
    const int32_t length = entry.transport.blockSize;
    const int32_t overlap =
        std::min(c + S, entry.startFrame + length) - std::max(entry.startFrame, c);
    if (overlap > 0 && length > 0) {
      entry.remainingFrames -= overlap;
      covered += overlap;
      ppqSum += double(overlap) * entry.transport.ppqPerBlock / double(length);
    }
    if (entry.remainingFrames > 0) transportQueue_[kept++] = entry;
  }
  transportQueue_.resize(kept);
  if (ppqSum > 0.0) {
    // Tempo averaged over all S frames and rounded to five decimals. At 48000 Hz, 64 frames worth
    // 64 / 24000 quarter notes give 120; with only 32 of them covered by playing blocks it is 60.
    b.tempo = std::floor(ppqSum / S * b.sampleRate * 60.0 * 100000.0 + 0.5) * 0.00001;
    b.samplePos += covered;
  } else {
    b.playing = 0;
    b.tempo = host.tempo;
  }
}

void SlaveAdapter::advanceBlockTransport() {
  TransportInfo& b = blockTransport_;
  if (!b.playing) return;
  const double beatsPerBar = b.barLength > 0.0 ? b.barLength : 4.0;
  b.ppqPos += b.ppqPerBlock;
  if (b.looping && b.ppqPos > b.loopEndPpq) {
    // The overshoot is kept: with a loop from 4 to 8, position 8.25 becomes 4.25.
    b.ppqPos = b.ppqPos - b.loopEndPpq + b.loopStartPpq;
    b.barStartPpq = std::floor(b.loopStartPpq / beatsPerBar) * beatsPerBar;
  }
  if (b.ppqPos > b.barStartPpq + beatsPerBar) b.barStartPpq += beatsPerBar;
}

void SlaveAdapter::process(const float* const* in, float* const* out, int32_t a,
                           const MIDIList& fromHost, MIDIList& toHost,
                           const TransportInfo& transport, const int* active) {
  // The FIFOs are sized from hostSize_, so a longer block must not get further.
  if (a <= 0 || a > hostSize_) return;
  int32_t S = serverSize_;
  // ACGM is in effect from a reset on (enableACGM alone waits for one): without latency only
  // whole multiples of S can be answered at once. While it waits, the delay of S takes any block.
  if (acgm_ && (resetPending_ || latency_ == 0) && a % S != 0) {
    logError("SlaveAdapter ACGM off: a block of " + std::to_string(a) + " frames");
    acgm_ = false;
    resetPending_ = true;
    inFill_ = outFill_ = 0;
  }
  int32_t total = inFill_ + a;
  int32_t outPos;
  if (resetPending_) {
    latency_ = acgm_ ? 0 : S;
    outPos = latency_;
    resetPending_ = false;
    // Old output may still lie in the frames that form the delay, so they are cleared.
    for (int32_t ch = 0; ch < outputs_; ++ch)
      std::memset(outBuffers_ + size_t(ch) * capacity_, 0, size_t(latency_) * sizeof(float));
  } else {
    outPos = outFill_;
  }
  // With S = 64 and blocks of 100, the first call runs 1 server block and leaves 36 frames in and
  // 28 out; the second runs 2 and leaves 8 and 56.
  const int32_t n = total / S;
  for (int32_t ch = 0; ch < inputs_; ++ch) {
    float* fifo = inBuffers_ + size_t(ch) * capacity_;
    if (in != nullptr && in[ch] != nullptr) {
      std::memcpy(fifo + inFill_, in[ch], size_t(a) * sizeof(float));
    } else {
      std::memset(fifo + inFill_, 0, size_t(a) * sizeof(float));
    }
  }
  for (const bridge::BridgeMIDIEvent& e : fromHost) {
    if (midiInPending_.size() >= midiInPending_.capacity()) break;
    bridge::BridgeMIDIEvent moved = e;
    // Offsets count from FIFO frame 0: an event at 10 behind 36 waiting frames goes to 46.
    moved.offset = bridge::clampOffset(e.offset, a) + inFill_;
    midiInPending_.push_back(moved);
  }
  if (transport.playing && transportQueue_.size() < transportQueue_.capacity())
    transportQueue_.push_back(TransportEntry{transport, inFill_, int32_t(transport.blockSize)});
  int32_t c = 0;
  for (int32_t block = 0; block < n; ++block) {
    for (int32_t ch = 0; ch < inputs_; ++ch) inPointers_[size_t(ch)] = inBuffers_ + size_t(ch) * capacity_ + c;
    blockMidiIn_.clear();
    size_t taken = 0;
    // Relies on the events being in frame order, as it stops at the first one beyond this server
    // block.
    while (taken < midiInPending_.size() && midiInPending_[taken].offset - c < S) {
      bridge::BridgeMIDIEvent e = midiInPending_[taken++];
      e.offset -= c;
      blockMidiIn_.push_back(e);
    }
    midiInPending_.erase(midiInPending_.begin(), midiInPending_.begin() + long(taken));
    for (int32_t ch = 0; ch < outputs_; ++ch) {
      float* p = outBuffers_ + size_t(ch) * capacity_ + outPos;
      // Cleared first, so a listener that writes nothing yields silence.
      std::memset(p, 0, size_t(S) * sizeof(float));
      outPointers_[size_t(ch)] = p;
    }
    blockMidiOut_.clear();
    buildBlockTransport(c, transport);
    blockTransport_.validate(uint32_t(S), blockTransport_.sampleRate, "SlaveAdapter");
    listener_->slaveCallback(inPointers_.data(), outPointers_.data(), S, blockMidiIn_,
                             blockMidiOut_, blockTransport_);
    advanceBlockTransport();
    for (const bridge::BridgeMIDIEvent& e : blockMidiOut_) {
      if (midiOutPending_.size() >= midiOutPending_.capacity()) break;
      bridge::BridgeMIDIEvent moved = e;
      // In the second call of the example outPos starts at 28, so a reply at 46 lands at 74, which
      // is 64 frames after the host's 10.
      moved.offset = bridge::clampOffset(e.offset, S) + outPos;
      midiOutPending_.push_back(moved);
    }
    total -= S;
    outPos += S;
    c += S;
  }
  if (c > 0 && total > 0) {
    for (int32_t ch = 0; ch < inputs_; ++ch) {
      float* fifo = inBuffers_ + size_t(ch) * capacity_;
      std::memmove(fifo, fifo + c, size_t(total) * sizeof(float));
    }
    for (bridge::BridgeMIDIEvent& e : midiInPending_) e.offset -= c;
    for (TransportEntry& entry : transportQueue_) entry.startFrame -= c;
  }
  inFill_ = total;
  for (int32_t ch = 0; ch < outputs_; ++ch) {
    // Skipped channels are still shifted below with the rest, so one switched on later is in step
    // with the others.
    if (out == nullptr || out[ch] == nullptr || (active != nullptr && active[ch] == 0)) continue;
    std::memcpy(out[ch], outBuffers_ + size_t(ch) * capacity_, size_t(a) * sizeof(float));
  }
  size_t kept = 0;
  for (size_t i = 0; i < midiOutPending_.size(); ++i) {
    bridge::BridgeMIDIEvent e = midiOutPending_[i];
    if (e.offset < a) {
      toHost.push_back(e);
    } else {
      e.offset -= a;
      midiOutPending_[kept++] = e;
    }
  }
  midiOutPending_.resize(kept);
  // What is left is S less the new inFill_, or 0 in ACGM.
  const int32_t rest = outPos - a;
  if (rest > 0) {
    for (int32_t ch = 0; ch < outputs_; ++ch) {
      float* fifo = outBuffers_ + size_t(ch) * capacity_;
      std::memmove(fifo, fifo + a, size_t(rest) * sizeof(float));
    }
  }
  outFill_ = rest > 0 ? rest : 0;
}

}  // namespace korvane::devlib
