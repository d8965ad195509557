#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "model/zimble.h"
#include "runtime/log.h"

namespace korvane {

namespace {

std::atomic<int> allocationBudget{-1};

// Takes one allocation from the budget that limitChannelAllocations set; false when none is left.
bool takeAllocation() {
  int budget = allocationBudget.load(std::memory_order_relaxed);
  while (budget >= 0) {
    if (budget == 0) return false;
    if (allocationBudget.compare_exchange_weak(budget, budget - 1, std::memory_order_relaxed))
      break;
  }
  return true;
}

void* channelAlloc(size_t bytes) {
  if (!takeAllocation()) return nullptr;
  return alignedAlloc(bytes == 0 ? kBufferAlignment : bytes);
}

// Carves a module's fixed-size channel buffers out of one aligned block, each part on its own
// cache line: one allocation and one free per module in place of a dozen, and the parts lie
// together instead of among the other small blocks of the heap. Measured first (no block),
// then placed in the block.
class ChannelBlockLayout {
 public:
  explicit ChannelBlockLayout(char* block) : block_(block) {}
  template <class T>
  T* take(size_t count) {
    T* part = block_ != nullptr ? reinterpret_cast<T*>(block_ + used_) : nullptr;
    used_ += (count * sizeof(T) + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    return part;
  }
  size_t bytes() const { return used_; }

 private:
  char* block_;
  size_t used_ = 0;
};

// The parts of the block, in their order in it: the sample blocks first, then what an
// evaluation reads beside them.
struct ChannelBlockParts {
  double* inSamples = nullptr;
  double* outSamples = nullptr;
  void* inSlots = nullptr;
  double** inBlocks = nullptr;
  double** outBlocks = nullptr;
  double* inValues = nullptr;
  double* outValues = nullptr;
  LevelMeter* inMeters = nullptr;
  LevelMeter* outMeters = nullptr;
  float** scratch = nullptr;  // frequency frames, then magnitude frames

  void lay(ChannelBlockLayout& layout, size_t ins, size_t outs, size_t blockLength,
           size_t frames) {
    inSamples = layout.take<double>(ins * blockLength);
    outSamples = layout.take<double>(outs * blockLength);
    inSlots = layout.take<char>(ins * (sizeof(double*) + sizeof(const std::atomic<uint8_t>*)));
    inBlocks = layout.take<double*>(ins);
    outBlocks = layout.take<double*>(outs);
    inValues = layout.take<double>(ins);
    outValues = layout.take<double>(outs);
    inMeters = layout.take<LevelMeter>(ins);
    outMeters = layout.take<LevelMeter>(outs);
    scratch = layout.take<float*>(2 * frames);
  }
};
static_assert(std::is_trivially_destructible_v<LevelMeter>);

template <class T>
void dropArray(T*& array) {
  delete[] array;
  array = nullptr;
}

constexpr int kSample = 0, kMIDI = 1, kMagnitude = 2, kFrequency = 3, kDiscrete = 4;

}  // namespace

void Zimble::limitChannelAllocations(int count) {
  allocationBudget.store(count, std::memory_order_relaxed);
}

void** allocBuffer1D(size_t n) { return static_cast<void**>(channelAlloc(n * sizeof(void*))); }

double** allocBuffer2D(size_t count, size_t length) {
  auto** pointers = static_cast<double**>(channelAlloc(count * sizeof(double*)));
  if (pointers == nullptr) return nullptr;
  auto* block = static_cast<double*>(channelAlloc(count * length * sizeof(double)));
  if (block == nullptr) {
    alignedFree(pointers);
    return nullptr;
  }
  for (size_t i = 0; i < count; ++i) pointers[i] = block + i * length;
  return pointers;
}

void freeBuffer2D(double** buffers) {
  if (buffers == nullptr) return;
  alignedFree(buffers[0]);
  alignedFree(buffers);
}

float*** allocBuffer3D(size_t count, size_t frames, size_t bins) {
  auto*** outer = static_cast<float***>(channelAlloc(count * sizeof(float**)));
  if (outer == nullptr) return nullptr;
  for (size_t i = 0; i < count; ++i) outer[i] = nullptr;
  bool ok = true;
  for (size_t i = 0; i < count && ok; ++i) {
    outer[i] = static_cast<float**>(channelAlloc(frames * sizeof(float*)));
    if (outer[i] == nullptr) {
      ok = false;
      break;
    }
    for (size_t f = 0; f < frames; ++f) outer[i][f] = nullptr;
    for (size_t f = 0; f < frames; ++f) {
      outer[i][f] = static_cast<float*>(channelAlloc(bins * sizeof(float)));
      if (outer[i][f] == nullptr) {
        ok = false;
        break;
      }
    }
  }
  if (!ok) {
    freeBuffer3D(outer, count, frames);
    return nullptr;
  }
  return outer;
}

void freeBuffer3D(float*** buffers, size_t count, size_t frames) {
  if (buffers == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    if (buffers[i] == nullptr) continue;
    for (size_t f = 0; f < frames; ++f) alignedFreeIfSet(buffers[i][f]);
    alignedFree(buffers[i]);
  }
  alignedFree(buffers);
}

void Zimble::setPortCounts(PortKind kind, uint32_t inputs, uint32_t outputs) {
  counts_[toInt(kind)][0] = inputs;
  counts_[toInt(kind)][1] = outputs;
}

uint32_t Zimble::portCount(int side, PortKind kind) const {
  return counts_[toInt(kind)][side == kSideOutput ? 1 : 0];
}

uint32_t Zimble::passThroughCount(PortKind kind) const { return counts_[toInt(kind)][2]; }

void Zimble::buildDescriptors(std::vector<PortDescriptor>& side, PortKind kind, uint32_t n,
                              const char* prefix) {
  for (uint32_t i = 0; i < n; ++i)
    side.emplace_back(static_cast<int32_t>(side.size()), kind, static_cast<int32_t>(i),
                      prefix + std::to_string(i + 1));
}

bool Zimble::createChannels() {
  freeChannelBuffers();
  inputPorts_.clear();
  outputPorts_.clear();
  for (auto& c : counts_) c[2] = std::min(c[0], c[1]);

  static const char* const kInputNames[kPortKindCount] = {
      "Sample Input Channel ", "MIDI Input Port ", "Magnitude Input Channel ",
      "Frequency Input Channel ", "Discrete Input Port "};
  static const char* const kOutputNames[kPortKindCount] = {
      "Sample Output Channel ", "MIDI Output Port ", "Magnitude Output Port ",
      "Frequency Output Channel ", "Discrete Output Port "};
  for (PortKind kind : kPortNumberingOrder) {
    buildDescriptors(inputPorts_, kind, counts_[toInt(kind)][0], kInputNames[toInt(kind)]);
  }
  for (PortKind kind : kPortNumberingOrder) {
    buildDescriptors(outputPorts_, kind, counts_[toInt(kind)][1], kOutputNames[toInt(kind)]);
  }

  if (dsp_ == nullptr || !allocateChannels()) {
    if (dsp_ == nullptr) logErrorf("createChannels: no DSP configuration for %s", name.c_str());
    freeChannelBuffers();
    return false;
  }
  channelsReady_ = true;
  graphChanged();
  describePorts();
  return true;
}

bool Zimble::allocateChannels() {
  const uint32_t bs = dsp_->bufferSize;
  const uint32_t frames = dsp_->framesPerBlock;
  const uint32_t bins = dsp_->binCount;
  for (int k = 0; k < kPortKindCount; ++k) {
    built_[k][0] = counts_[k][0];
    built_[k][1] = counts_[k][1];
  }
  builtFrames_ = frames;
  builtBins_ = bins;
  outputHoldsOneValue_.store(0, std::memory_order_relaxed);

  auto fail = [](const char* line) {
    logError(line);
    return false;
  };

  const uint32_t sampleIns = built_[kSample][0];
  const uint32_t sampleOuts = built_[kSample][1];
  ChannelBlockParts parts;
  {
    ChannelBlockLayout measure(nullptr);
    parts.lay(measure, sampleIns, sampleOuts, bs, frames);
    channelBlock_ = alignedAlloc(measure.bytes());
    if (channelBlock_ == nullptr)
      return fail(sampleIns != 0    ? "BAD m_sampleIn ALLOC!"
                  : sampleOuts != 0 ? "BAD m_sampleOut ALLOC!"
                                    : "BAD scratch frame ALLOC!");
    ChannelBlockLayout place(static_cast<char*>(channelBlock_));
    parts.lay(place, sampleIns, sampleOuts, bs, frames);
  }
  // The block's parts answer to the allocation budget as separate allocations did.
  auto sampleBlocks = [&](double** pointers, double* samples, uint32_t n) {
    if (!takeAllocation() || !takeAllocation()) return static_cast<double**>(nullptr);
    for (uint32_t i = 0; i < n; ++i) pointers[i] = samples + size_t{i} * bs;
    return pointers;
  };

  if (uint32_t n = sampleIns) {
    m_sampleIn = sampleBlocks(parts.inBlocks, parts.inSamples, n);
    if (m_sampleIn == nullptr) return fail("BAD m_sampleIn ALLOC!");
    std::uninitialized_value_construct_n(parts.inMeters, n);
    sampleInMeters_ = parts.inMeters;
    // The input block pointers and their marks side by side: for up to four inputs one cache
    // line, which every evaluation reads.
    sampleInPtr_ = static_cast<double**>(parts.inSlots);
    sampleInMarks_ = reinterpret_cast<const std::atomic<uint8_t>**>(
        static_cast<char*>(parts.inSlots) + n * sizeof(double*));
    for (uint32_t i = 0; i < n; ++i) {
      new (&sampleInPtr_[i]) double*(nullptr);
      new (&sampleInMarks_[i]) const std::atomic<uint8_t>*(nullptr);
    }
    if (!takeAllocation()) return fail("BAD m_sampleIn ALLOC!");
    inputValues_ = parts.inValues;
    for (uint32_t i = 0; i < n; ++i) {
      sampleInPtr_[i] = dsp_->silentBuffer;
      inputValues_[i] = 0.0;
    }
  }
  if (uint32_t n = built_[kMIDI][0]) {
    midiInActivity_ = new MIDIActivityFlags[n]();
    midiIn_ = new std::vector<MIDIEvent>[n];
    for (uint32_t i = 0; i < n; ++i) midiIn_[i].reserve(32);
    midiScratch_.reserve(32);
  }
  auto spectralIn = [&](float**** own, float**** ptrs, uint32_t n, const char* line) {
    *own = allocBuffer3D(n, frames, bins);
    if (*own == nullptr) return fail(line);
    *ptrs = new float**[n]();
    for (uint32_t i = 0; i < n; ++i) {
      (*ptrs)[i] = new float*[frames]();
      for (uint32_t f = 0; f < frames; ++f) (*ptrs)[i][f] = dsp_->silentFrame;
    }
    return true;
  };
  if (uint32_t n = built_[kFrequency][0]) {
    if (!spectralIn(&m_frequencyIn, &frequencyInPtr_, n, "BAD m_frequencyIn ALLOC!")) return false;
  }
  if (uint32_t n = built_[kMagnitude][0]) {
    if (!spectralIn(&m_magnitudeIn, &magnitudeInPtr_, n, "BAD m_magnitudeIn ALLOC!")) return false;
  }
  if (uint32_t n = built_[kDiscrete][0]) {
    discreteIn_ = new std::vector<DiscreteEvent>[n];
    heldDiscrete_ = new DiscreteEvent[n];
    if (n > 1) discreteSets_.reserve(32);
    for (uint32_t i = 0; i < n; ++i) discreteIn_[i].reserve(32);
    discreteScratch_.reserve(32);
  }
  if (uint32_t n = sampleOuts) {
    m_sampleOut = sampleBlocks(parts.outBlocks, parts.outSamples, n);
    if (m_sampleOut == nullptr) return fail("BAD m_sampleOut ALLOC!");
    if (!takeAllocation()) return fail("BAD m_sampleOut ALLOC!");
    outputValues_ = parts.outValues;
    for (uint32_t i = 0; i < n; ++i) outputValues_[i] = 0.0;
    std::uninitialized_value_construct_n(parts.outMeters, n);
    sampleOutMeters_ = parts.outMeters;
  }
  if (uint32_t n = built_[kMIDI][1]) {
    midiOutActivity_ = new MIDIActivityFlags[n]();
    midiOut_ = new std::vector<MIDIEvent>[n];
    for (uint32_t i = 0; i < n; ++i) midiOut_[i].reserve(32);
  }
  if (uint32_t n = built_[kFrequency][1]) {
    m_frequencyOut = allocBuffer3D(n, frames, bins);
    if (m_frequencyOut == nullptr) return fail("BAD m_frequencyOut ALLOC!");
  }
  if (uint32_t n = built_[kMagnitude][1]) {
    m_magnitudeOut = allocBuffer3D(n, frames, bins);
    if (m_magnitudeOut == nullptr) return fail("BAD m_magnitudeOut ALLOC!");
  }
  if (uint32_t n = built_[kDiscrete][1]) {
    discreteOut_ = new std::vector<DiscreteEvent>[n];
    for (uint32_t i = 0; i < n; ++i) discreteOut_[i].reserve(32);
  }
  if (!takeAllocation() || !takeAllocation()) return fail("BAD scratch frame ALLOC!");
  frequencyScratch_ = parts.scratch;
  magnitudeScratch_ = parts.scratch + frames;
  for (uint32_t f = 0; f < frames; ++f) frequencyScratch_[f] = magnitudeScratch_[f] = nullptr;

  // Fresh buffers start silent and empty.
  for (int side : {kSideInput, kSideOutput}) clearPorts(side, PortKind::AllKinds);
  return true;
}

void Zimble::freeChannelBuffers() {
  channelsReady_ = false;
  graphChanged();
  // The sample blocks, their pointers, values and meters and the scratch frames go with the
  // block.
  m_sampleIn = m_sampleOut = nullptr;
  sampleInMeters_ = sampleOutMeters_ = nullptr;
  sampleInPtr_ = nullptr;
  sampleInMarks_ = nullptr;
  inputValues_ = outputValues_ = nullptr;
  frequencyScratch_ = magnitudeScratch_ = nullptr;
  dropArray(midiInActivity_);
  dropArray(midiOutActivity_);
  dropArray(midiIn_);
  dropArray(midiOut_);
  midiScratch_.clear();
  auto freeSpectralIn = [this](float***& own, float***& ptrs, uint32_t n) {
    freeBuffer3D(own, n, builtFrames_);
    own = nullptr;
    if (ptrs != nullptr) {
      for (uint32_t i = 0; i < n; ++i) delete[] ptrs[i];
      delete[] ptrs;
    }
    ptrs = nullptr;
  };
  freeSpectralIn(m_magnitudeIn, magnitudeInPtr_, built_[kMagnitude][0]);
  freeSpectralIn(m_frequencyIn, frequencyInPtr_, built_[kFrequency][0]);
  freeBuffer3D(m_magnitudeOut, built_[kMagnitude][1], builtFrames_);
  m_magnitudeOut = nullptr;
  freeBuffer3D(m_frequencyOut, built_[kFrequency][1], builtFrames_);
  m_frequencyOut = nullptr;
  dropArray(discreteIn_);
  dropArray(discreteOut_);
  dropArray(heldDiscrete_);
  discreteScratch_.clear();
  discreteSets_.clear();
  alignedFreeIfSet(std::exchange(channelBlock_, nullptr));
  for (auto& b : built_) b[0] = b[1] = 0;
}

void Zimble::destroyChannels() {
  freeChannelBuffers();
  inputPorts_.clear();
  outputPorts_.clear();
}

void Zimble::clearPorts(int side, PortKind kind) {
  if (side != kSideInput && side != kSideOutput) return;
  const int s = side == kSideOutput ? 1 : 0;
  switch (kind) {
    case PortKind::AllKinds:
      for (PortKind k : {PortKind::Sample, PortKind::MIDI, PortKind::Discrete, PortKind::Frequency,
                         PortKind::Magnitude})
        clearPorts(side, k);
      return;
    case PortKind::Sample: {
      double** block = s ? m_sampleOut : m_sampleIn;
      if (s) outputHoldsOneValue_.store(0, std::memory_order_relaxed);
      if (block != nullptr && built_[kSample][s] != 0)
        std::memset(block[0], 0, size_t{built_[kSample][s]} * dsp_->bufferBytes);
      return;
    }
    case PortKind::MIDI: {
      std::vector<MIDIEvent>* v = s ? midiOut_ : midiIn_;
      if (v != nullptr)
        for (uint32_t i = 0; i < built_[kMIDI][s]; ++i) v[i].clear();
      return;
    }
    case PortKind::Discrete: {
      std::vector<DiscreteEvent>* v = s ? discreteOut_ : discreteIn_;
      if (v != nullptr)
        for (uint32_t i = 0; i < built_[kDiscrete][s]; ++i) v[i].clear();
      return;
    }
    case PortKind::Magnitude:
    case PortKind::Frequency: {
      const int k = toInt(kind);
      float*** frames = kind == PortKind::Magnitude ? (s ? m_magnitudeOut : m_magnitudeIn)
                                                    : (s ? m_frequencyOut : m_frequencyIn);
      if (frames == nullptr) return;
      for (uint32_t i = 0; i < built_[k][s]; ++i)
        for (uint32_t f = 0; f < builtFrames_; ++f)
          std::memset(frames[i][f], 0, size_t{builtBins_} * sizeof(float));
      return;
    }
  }
}

// ---- connections ----

void Zimble::addInputConnection(Zimble* upstream, const ConnectionInfo& info) {
  auto* c = new InputConnection;
  c->upstream = upstream;
  c->inputPort = &inputPorts_[info.targetInput];
  c->upstreamPort = &upstream->getPorts(kSideOutput)[info.sourceOutput];
  connections_.push_back(c);
  upstream->readers_.fetch_add(1, std::memory_order_relaxed);
  sumScratch_.resize(connections_.size() + 1);  // the cables and an earlier sum
  graphChanged();
  if (ZimbleContext* context = getContext()) context->pushEvent(1, nullptr);
}

void Zimble::removeInputConnection(const ConnectionInfo& info) {
  // From the end: a board taken apart removes its newest cables first, found at once there. A
  // cable is connected once, so the one found is the same either way.
  for (auto it = connections_.rbegin(); it != connections_.rend(); ++it) {
    InputConnection* c = *it;
    if (c->upstream->getUID() == info.sourceUID && c->inputPort->portNumber == info.targetInput &&
        c->upstreamPort->portNumber == info.sourceOutput) {
      c->upstream->readers_.fetch_sub(1, std::memory_order_relaxed);
      delete c;
      connections_.erase(std::next(it).base());
      break;
    }
  }
  graphChanged();
  if (ZimbleContext* context = getContext()) context->pushEvent(1, nullptr);
}

void Zimble::channelConnectionOperation(int side, uint32_t port, int operation) {
  if ((side != kSideInput && side != kSideOutput) || (operation != 0 && operation != 1)) return;
  std::vector<PortDescriptor>& ports = getPorts(side);
  if (port >= ports.size()) {
    logErrorf("channelConnectionOperation.%s ChannelId out of bounds! for %s - %s : %u but %zu",
              side == kSideInput ? "input" : "output", name.c_str(), typeId_.c_str(), port,
              ports.size());
    return;
  }
  PortDescriptor& p = ports[port];
  const bool disconnect = operation == 1;
  graphChanged();  // one cable is read in place, several are summed
  if (side == kSideOutput) {
    if (!disconnect) {
      if (++p.connectionCount == 1) channelConnectionChanged(side, port, false);
    } else if (p.connectionCount <= 0) {
      logError("output disconnect?!?!?");
      p.connectionCount = 0;
      channelConnectionChanged(side, port, true);
    } else if (--p.connectionCount == 0) {
      channelConnectionChanged(side, port, true);
    }
    return;
  }
  const uint32_t ki = static_cast<uint32_t>(p.kindIndex);
  auto clearOwnFrames = [&](float*** own) {
    if (own != nullptr)
      for (uint32_t f = 0; f < builtFrames_; ++f)
        std::memset(own[ki][f], 0, size_t{builtBins_} * sizeof(float));
  };
  if (!disconnect) {
    ++p.connectionCount;
    if (p.connectionCount == 1) {
      channelConnectionChanged(side, port, false);
    } else if (p.connectionCount == 2) {
      if (p.kind == PortKind::Sample && m_sampleIn != nullptr)
        std::memset(m_sampleIn[ki], 0, dsp_->bufferBytes);
      if (p.kind == PortKind::Magnitude) clearOwnFrames(m_magnitudeIn);
      if (p.kind == PortKind::Frequency) clearOwnFrames(m_frequencyIn);
    }
    return;
  }
  if (p.connectionCount <= 0) {
    logError("disconnect?!?!?");
    p.connectionCount = 0;
  } else if (--p.connectionCount != 0) {
    return;
  }
  channelConnectionChanged(side, port, true);
  if (!channelsReady_) return;
  if (p.kind == PortKind::Sample) {
    sampleInPtr_[ki] = dsp_->silentBuffer;
    sampleInMarks_[ki] = nullptr;
    std::memset(m_sampleIn[ki], 0, dsp_->bufferBytes);
  } else if (p.kind == PortKind::Magnitude || p.kind == PortKind::Frequency) {
    float*** ptrs = p.kind == PortKind::Magnitude ? magnitudeInPtr_ : frequencyInPtr_;
    for (uint32_t f = 0; f < builtFrames_; ++f) ptrs[ki][f] = dsp_->silentFrame;
    clearOwnFrames(p.kind == PortKind::Magnitude ? m_magnitudeIn : m_frequencyIn);
  }
}

bool Zimble::isPortConnected(int side, uint32_t port) {
  if (side != kSideInput && side != kSideOutput) return false;
  const std::vector<PortDescriptor>& ports = getPorts(side);
  return port < ports.size() && ports[port].connectionCount > 0;
}

int Zimble::findPortNumber(PortKind kind, int n, bool inputs, int start) {
  const std::vector<PortDescriptor>& ports = inputs ? inputPorts_ : outputPorts_;
  int seen = 0;
  for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < ports.size(); ++i) {
    if (ports[i].kind != kind) continue;
    if (seen++ == n) return ports[i].portNumber;
  }
  return -1;
}

void Zimble::setPortName(int side, uint32_t port, const std::string& newName) {
  if (side != kSideInput && side != kSideOutput) return;
  std::vector<PortDescriptor>& ports = getPorts(side);
  if (port < ports.size()) ports[port].name = newName;
}

}  // namespace korvane
