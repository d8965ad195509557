/*
 * Copies each incoming block to the outputs and into circular buffers, then tells a waveform panel
 * that there is new data. process runs on the processing thread and leaves follow-up work as
 * flags; the idle callbacks consume those flags and do the resizing, zeroing and notifying.
 * initialize leaves the length at 0, so nothing is recorded until applySize has set one. applySize
 * either swaps in a new block under lock_ or only changes length_, and process therefore checks
 * its write position against the current length before storing.
 */
#include "modules/audio/wave_viewer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "model/dsp_info.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"
#include "runtime/random.h"
#include "runtime/text.h"

namespace korvane {

namespace {
std::atomic<WaveViewerPanelFactory> gWaveViewerPanel{nullptr};
}  // namespace

void setWaveViewerPanelFactory(WaveViewerPanelFactory factory) {
  // The release store pairs with the acquire load in createContainedGUI, so what the installing
  // thread wrote before this call is visible to the thread that calls the factory.
  gWaveViewerPanel.store(factory, std::memory_order_release);
}

ContainedGUI* WaveViewer::createContainedGUI(void* parentWindow) {
  if (WaveViewerPanelFactory make = gWaveViewerPanel.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

namespace {

std::atomic<size_t> waveViewerMemoryCeiling{0};

// A nonzero ceiling wins over the physical size. sysconf gives -1 on failure, and SIZE_MAX then
// leaves the check in applySize guarding against overflow only.
size_t waveViewerMemoryLimit() {
  const size_t set = waveViewerMemoryCeiling.load(std::memory_order_relaxed);
  if (set != 0) return set;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return SIZE_MAX;
  return size_t(pages) * size_t(pageSize);
}

}  // namespace

// ---- the provider ----

unsigned WaveViewer::innerAudioDataProvider::frameCount() const { return owner_.captureLength(); }
unsigned WaveViewer::innerAudioDataProvider::channelCount() const { return owner_.channels(); }
double* WaveViewer::innerAudioDataProvider::channelData(unsigned channel) {
  return const_cast<double*>(owner_.channelBuffer(channel));
}

// ---- the module ----

void WaveViewer::setMemoryCeiling(size_t bytes) {
  waveViewerMemoryCeiling.store(bytes, std::memory_order_relaxed);
}

WaveViewer::WaveViewer(unsigned channels, bool basic)
    : channels_(channels), basic_(basic), idle_(this, this) {
  setTypeId((basic ? "com.korvane.BasicWaveViewer_" : "com.korvane.WaveViewer_") +
            uintToString(channels));
  setTypeName("WaveViewer");
  setName("WaveViewer");
  // The basic variant has two more inputs after the audio channels: with 2 channels the gate is
  // input 2 and the clear trigger input 3, the indices that describePorts and process use.
  setPortCounts(PortKind::Sample, channels + (basic ? 2 : 0), channels);
  setFlags(getFlags() & ~kFlagRandomize);
  Parameter* size = insertParameter(new Parameter(this, 0, "Size in ms", kDefaultSizeMs, 4, true,
                                                  "", 6, kMinSizeMs, kMaxSizeMs, 0.01,
                                                  kScalingLinear, ""));
  size->setSecondExposed(true);
}

WaveViewer::~WaveViewer() {
  registration_.detach();
  idle_.detach();
  provider_.reset();  // tells its listeners that it is gone
  // The buffers go last, because process, the idle callbacks and the provider reach them through
  // this object.
  CaptureBlock mine{buffers_, bufferBlock_};
  freeCaptureBlock(mine);
  buffers_ = nullptr;
  bufferBlock_ = nullptr;
}

// Channels lie one after another in a single allocation: 2 channels of 48000 samples ask for
// 768032 bytes, and channel 1 starts 48000 doubles after channel 0. A request for zero samples
// still reserves one per channel. On failure the returned channels pointer is null and nothing
// stays allocated.
WaveViewer::CaptureBlock WaveViewer::makeCaptureBlock(unsigned channels, size_t samples) {
  CaptureBlock block;
  const size_t perChannel = std::max<size_t>(samples, 1);
  block.channels = reinterpret_cast<double**>(allocBuffer1D(std::max(1u, channels)));
  if (block.channels == nullptr) return block;
  // calloc leaves fresh pages unmapped until written; aligned by hand to 32 bytes.
  block.raw = std::calloc(perChannel * channels * sizeof(double) + 32, 1);
  if (block.raw == nullptr) {
    alignedFree(block.channels);
    block.channels = nullptr;
    return block;
  }
  // Rounds up to a multiple of 32, so an address ending in 0x10 moves on to 0x20. The shift is at
  // most 31 bytes, which the 32 spare ones cover. raw keeps the unrounded address because free
  // needs it.
  const uintptr_t at = (reinterpret_cast<uintptr_t>(block.raw) + 31) & ~uintptr_t(31);
  double* first = reinterpret_cast<double*>(at);
  for (unsigned c = 0; c < channels; ++c) block.channels[c] = first + size_t(c) * perChannel;
  return block;
}

// The pointer table and the samples come from different allocators, so each needs its own release
// call. The reset leaves a second call with nothing to free.
void WaveViewer::freeCaptureBlock(CaptureBlock& block) {
  if (block.channels != nullptr) alignedFree(block.channels);
  std::free(block.raw);
  block = CaptureBlock{};
}

void WaveViewer::initialize() {
  provider_ = std::make_unique<innerAudioDataProvider>(*this);
  idle_.attach(getContext());
  registration_.attach(*this);
  // A first block of one second; the size is applied by the parameter reaction that follows.
  const size_t second = getDSPInfo() != nullptr ? getDSPInfo()->sampleRateInt : 0;
  if (buffers_ == nullptr) {
    CaptureBlock first = makeCaptureBlock(channels_, second);
    buffers_ = first.channels;
    bufferBlock_ = first.raw;
    capacity_ = first.channels != nullptr ? second : 0;
  }
  length_.store(0, std::memory_order_release);
  // Every accepted size is above 0, so this makes the first applySize allocate, even if the block
  // made here would be large enough.
  allocatedMs_ = 0.0;
}

const double* WaveViewer::channelBuffer(unsigned channel) const {
  return buffers_ != nullptr && channel < channels_ ? buffers_[channel] : nullptr;
}

void WaveViewer::lockWaiting() {
  while (!lock_.tryLock()) sleepMilliseconds(10);
}

void WaveViewer::notify() {
  if (provider_) provider_->notifyDataChanged();
}

void WaveViewer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll) {
    // Allocating and waiting belong to the GUI thread.
    if (onProcessingThread())
      sizeChanged_.store(true, std::memory_order_release);
    else
      applySize(false);
  } else if (id == 0) {
    // Only a flag is raised, whichever thread calls. Several changes before the next idle tick end
    // in one applySize, which reads the latest value.
    sizeChanged_.store(true, std::memory_order_release);
  }
}

void WaveViewer::preDSPInfoChanged() { registration_.beforeChange(*this); }

void WaveViewer::dspSettingsChanged() {
  registration_.afterChange(*this);
  // Reallocation is forced because the same time needs another sample count: 1000 ms is 44100
  // samples at 44.1 kHz but 48000 at 48 kHz.
  applySize(true);
  notify();
}

void WaveViewer::describePorts() {
  if (!basic_) return;
  setPortName(kSideInput, channels_, "Capture Gate");
  setPortName(kSideInput, channels_ + 1, "Clear Contents Trigger");
}

// process holds the lock during its whole capture, so the pointers cannot change in the middle of
// a copy. Nothing recorded is carried over to the new block. The old one goes back to the caller,
// which frees it outside the lock.
WaveViewer::CaptureBlock WaveViewer::swapBuffers(CaptureBlock fresh, size_t samples) {
  lockWaiting();
  CaptureBlock old{buffers_, bufferBlock_};
  buffers_ = fresh.channels;
  bufferBlock_ = fresh.raw;
  capacity_ = samples;
  length_.store(uint32_t(samples), std::memory_order_release);
  if (writePos_.load(std::memory_order_relaxed) >= samples)
    writePos_.store(0, std::memory_order_relaxed);
  lock_.unlock();
  return old;
}

void WaveViewer::refuseSize(double requested, const char* reason) {
  std::string shown;
  formatDouble(shown, requested, true);
  logError("WaveViewer \"" + getName() + "\": size of " + shown + " ms refused (" + reason +
           "), kept " + (allocatedMs_ > 0.0 ? "the size in use" : "the default size"));
  // Back to what is in use; its reaction applies it again on the next idle tick. Before the
  // first allocation that is the default.
  Parameter* size = getParameter(0);
  if (size == nullptr) return;
  setParameterDouble(size, allocatedMs_ > 0.0 ? allocatedMs_ : kDefaultSizeMs);
  fireParameterUpdate(size, true);
}

void WaveViewer::applySize(bool reallocate) {
  Parameter* size = getParameter(0);
  const DSPInfo* dsp = getDSPInfo();
  if (size == nullptr || dsp == nullptr) return;
  double s = kDefaultSizeMs;
  size->getValue(s);
  // The finite test is needed besides the range: NaN compares false with both bounds and would
  // otherwise reach the conversion to size_t.
  if (!std::isfinite(s) || s < size->getMin() || s > size->getMax()) {
    refuseSize(s, std::isfinite(s) ? "out of range" : "not a number");
    return;
  }
  const size_t samples = size_t(s * dsp->samplesPerMs);
  if (buffers_ == nullptr || s > allocatedMs_ || reallocate) {
    // Checked before any page is touched: an allocation the machine cannot hold may still be
    // granted and only fail while zeroing.
    const size_t limit = waveViewerMemoryLimit();
    const size_t perChannel = std::max<size_t>(samples, 1);
    // Dividing the limit avoids a product that could overflow. With a ceiling of 1600000 bytes and
    // 2 channels, 100000 samples per channel fit; at 48 samples per ms, 2083 ms (99984) passes and
    // 2084 ms (100032) is refused.
    if (perChannel > limit / sizeof(double) / std::max(1u, channels_)) {
      refuseSize(s, "more memory than the machine has");
      return;
    }
    CaptureBlock fresh = makeCaptureBlock(channels_, perChannel);
    if (fresh.channels == nullptr) {
      refuseSize(s, "out of memory");
      return;
    }
    CaptureBlock old = swapBuffers(fresh, samples);
    freeCaptureBlock(old);
    allocatedMs_ = s;
    return;
  }
  // Shrinking or equal: the allocation stays, no lock.
  const uint32_t length = uint32_t(std::min(samples, capacity_));
  length_.store(length, std::memory_order_release);
  if (writePos_.load(std::memory_order_relaxed) >= length)
    writePos_.store(0, std::memory_order_relaxed);
}

void WaveViewer::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  const size_t bytes = size_t(n) * sizeof(double);
  // The pass-through comes before the lock attempt, so the outputs are filled whether or not the
  // block is recorded.
  for (unsigned c = 0; c < channels_; ++c) std::memcpy(sampleOutput(c), sampleInput(c), bytes);
  if (!lock_.tryLock()) return;  // busy: passed through, not recorded
  const uint32_t length = std::min<size_t>(length_.load(std::memory_order_acquire), capacity_);
  uint32_t pos = writePos_.load(std::memory_order_relaxed);
  if (buffers_ != nullptr && length > 0) {
    if (!basic_) {
      uint32_t done = 0;
      // Splits the block at the buffer end. With length 1000 and blocks of 512, the second block
      // writes 488 samples at 512, wraps, and writes 24 at 0. The position may be left equal to
      // length, and the wrap test at the top of the next round handles that, as it does a length
      // that has shrunk.
      while (done < n) {
        if (pos >= length) pos = 0;
        const uint32_t piece = std::min(length - pos, n - done);
        for (unsigned c = 0; c < channels_; ++c)
          std::memcpy(buffers_[c] + pos, sampleInput(c) + done, size_t(piece) * sizeof(double));
        pos += piece;
        done += piece;
      }
      dataChanged_.store(true, std::memory_order_release);
    } else {
      const double* gate = sampleInput(channels_);
      const double* clear = sampleInput(channels_ + 1);
      bool stored = false;
      for (uint32_t i = 0; i < n; ++i) {
        const bool open = gate[i] == 1.0;
        // previousGate_ outlives the block, so a gate held open across a block boundary goes on
        // recording where it was instead of restarting.
        if (open && !previousGate_) pos = 0;
        if (clear[i] == 1.0) clearRequested_.store(true, std::memory_order_release);
        if (open) {
          if (pos >= length) pos = 0;
          for (unsigned c = 0; c < channels_; ++c) buffers_[c][pos] = sampleInput(c)[i];
          if (++pos >= length) pos = 0;
          stored = true;
        }
        previousGate_ = open;
      }
      // A block that stores nothing leaves a pending change for the panel as it is.
      if (stored) dataChanged_.store(true, std::memory_order_release);
    }
    writePos_.store(pos, std::memory_order_relaxed);
  }
  lock_.unlock();
}

void WaveViewer::tick(uint64_t stamp, bool isPre) {
  if (isPre || getMode() != kModeProcessing) return;
  const int64_t cycle = int64_t(stamp);
  if (getLastStamp() == cycle) return;  // pulled in this cycle: already captured
  bool fed = false;
  // Only the audio inputs count here; a basic viewer with nothing but its gate or clear input
  // connected is not run.
  for (unsigned c = 0; c < channels_ && !fed; ++c) fed = isPortConnected(kSideInput, c);
  if (!fed) return;
  runCycle(cycle, true);
  if (getLastStamp() == cycle) process();
}

// Handles one kind of work per tick, size first; flags of the later branches stay set for another
// tick. Each flag is taken down before its work starts, so a change raised meanwhile, such as the
// one from refuseSize, is not lost.
void WaveViewer::onNonGuiIdle() {
  if (sizeChanged_.exchange(false, std::memory_order_acq_rel)) {
    applySize(false);
    notify();
  } else if (dataChanged_.exchange(false, std::memory_order_acq_rel)) {
    notify();
  } else if (clearRequested_.exchange(false, std::memory_order_acq_rel)) {
    lockWaiting();
    const size_t length = std::min<size_t>(length_.load(std::memory_order_acquire), capacity_);
    if (buffers_ != nullptr)
      for (unsigned c = 0; c < channels_; ++c)
        std::memset(buffers_[c], 0, length * sizeof(double));
    lock_.unlock();
    notify();
  }
}

void WaveViewer::onGuiIdle(double elapsedMs) {
  guiElapsedMs_ += elapsedMs;
  // Limits panel updates: with ticks 20 ms apart the sum reaches 60 on the third, which notifies
  // and starts again from 0. Until then dataChanged_ stays set, unless onNonGuiIdle takes it
  // first.
  if (guiElapsedMs_ < 50.0) return;
  if (dataChanged_.exchange(false, std::memory_order_acq_rel)) notify();
  guiElapsedMs_ = 0.0;
}

}  // namespace korvane
