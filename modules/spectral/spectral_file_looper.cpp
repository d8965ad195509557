#include "modules/spectral/spectral_file_looper.h"

#include <algorithm>
#include <cstring>

#include "media/media_pool.h"
#include "media/pvoc_file.h"

namespace korvane {

namespace {

constexpr int32_t kLooperShortcutControl = 8;

}  // namespace

SpectralFileLooper::SpectralFileLooper() {
  setTypeId(kTypeId);
  setTypeName("Spectral File Looper");
  setName(getTypeName());
  setPortCounts(PortKind::Frequency, 0, 1);
  setPortCounts(PortKind::Magnitude, 0, 1);
  MediaPool::instance()->addListener(this, kMediaPVOC);
  insertParameter(choice_.createParameter(this, kPVOCFile, "PVOC File"));
  Parameter* shortcut = insertParameter(new Parameter(this, kShortcut, "MediaPool Shortcut", 0.0,
                                                      kLooperShortcutControl, false, "", 3, 0.0,
                                                      1.0, 0.01, kScalingLinear, ""));
  shortcut->setSecondExposed(true);
  shortcut->setSaveable(false);
}

SpectralFileLooper::~SpectralFileLooper() {
  idle_.detach();
  registration_.detach();
  MediaPool::instance()->removeListener(this, kMediaPVOC);
}

void SpectralFileLooper::initialize() {
  registration_.attach(*this);
  idle_.attach(getContext());
}

void SpectralFileLooper::preDSPInfoChanged() { registration_.beforeChange(*this); }

// The file is chosen again, so that the next commit takes it up with the new bin count.
void SpectralFileLooper::dspSettingsChanged() {
  choice_.choose();
  registration_.afterChange(*this);
  lastProcessed_ = 0;
}

void SpectralFileLooper::start() {
  Zimble::start();
  resetPlayback();
}

void SpectralFileLooper::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kPVOCFile || id == kParamAll) choice_.choose();
}

void SpectralFileLooper::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind == kMediaPVOC) choice_.mediaAdded(name);
}

void SpectralFileLooper::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind == kMediaPVOC) choice_.mediaRemoved(name);
}

void SpectralFileLooper::resetPlayback() {
  syncedThisCycle_.store(false, std::memory_order_relaxed);
  running_.store(false, std::memory_order_relaxed);
  framePosition_ = 0;
  hopPosition_ = 0;
  frameCounter_ = 0;
}

void SpectralFileLooper::channelConnectionChanged(int side, uint32_t port, bool disconnected) {
  if (!disconnected || side != kSideOutput) return;
  if (!isPortConnected(kSideOutput, port == 0 ? 1 : 0)) resetPlayback();
}

void SpectralFileLooper::tick(uint64_t stamp, bool isPre) {
  if (!isPre) return;
  const DSPInfo& dsp = *getDSPInfo();
  tickStamp_ = stamp;
  if (stamp - lastProcessed_ > uint64_t(dsp.bufferSize)) {
    // Not pulled in the previous cycle.
    if (running_.load(std::memory_order_relaxed)) resetPlayback();
    return;
  }
  if (!syncedThisCycle_.load(std::memory_order_relaxed) && stamp % dsp.fftSize == 0) {
    syncedThisCycle_.store(true, std::memory_order_relaxed);
    running_.store(true, std::memory_order_relaxed);
    frameCounter_ = 0;
    hopPosition_ = 0;
  }
}

void SpectralFileLooper::takeFile(PVOCFile* file) {
  fileMagnitudes_ = fileFrequencies_ = nullptr;
  frameCount_ = 0;
  copyLength_ = 0;
  if (file != nullptr && file->frameCount() > 0 && file->magnitudeFrames() != nullptr &&
      file->frequencyFrames() != nullptr) {
    fileMagnitudes_ = file->magnitudeFrames();
    fileFrequencies_ = file->frequencyFrames();
    frameCount_ = file->frameCount();
    copyLength_ = std::min(uint32_t(std::max(file->fftSize(), 0) / 2), getDSPInfo()->binCount);
  }
  // A file changed between synchronisations starts at the next one.
  if (!syncedThisCycle_.load(std::memory_order_relaxed))
    running_.store(false, std::memory_order_relaxed);
}

// The module is not pulled: the change is committed here, so the old file's use is given back.
void SpectralFileLooper::onNonGuiIdle() {
  if (!choice_.idleMayCommit(*this)) return;
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kIdle);
  if (!hold.held() || !hold.changed()) return;
  takeFile(choice_.currentPVOC());
  restart_.store(true, std::memory_order_release);
}

void SpectralFileLooper::zeroOutputs() {
  const DSPInfo& dsp = *getDSPInfo();
  for (uint32_t f = 0; f < dsp.framesPerBlock; ++f) {
    std::memset(magnitudeOutput(0)[f], 0, dsp.frameBytes);
    std::memset(frequencyOutput(0)[f], 0, dsp.frameBytes);
  }
}

void SpectralFileLooper::process() {
  lastProcessed_ = tickStamp_;
  MediaPoolFileChoice::Hold hold(choice_, MediaPoolFileChoice::Holder::kRender);
  if (!hold.held()) {
    zeroOutputs();  // the idle tick is committing a file at this moment
    return;
  }
  if (hold.changed()) {
    takeFile(choice_.currentPVOC());
    restart_.store(true, std::memory_order_relaxed);
  }
  if (restart_.exchange(false, std::memory_order_acquire)) framePosition_ = 0, hopPosition_ = 0;
  const bool synced = syncedThisCycle_.load(std::memory_order_relaxed);
  if (frameCount_ == 0 || !(synced || running_.load(std::memory_order_relaxed))) {
    zeroOutputs();
    syncedThisCycle_.store(false, std::memory_order_relaxed);
    return;
  }
  const DSPInfo& dsp = *getDSPInfo();
  const uint64_t N = dsp.fftSize;
  const uint32_t overlap = dsp.fftOverlap > 0 ? dsp.fftOverlap : 1;
  const uint64_t hop = N / overlap > 0 ? N / overlap : 1;
  if (hopPosition_ == 0) hopPosition_ = N - hop;
  const size_t bytes = size_t(copyLength_) * sizeof(float);
  uint32_t c = 0;
  for (uint32_t i = 0; i < dsp.bufferSize; ++i) {
    if (++hopPosition_ < N) continue;
    hopPosition_ = N - hop;
    if (c < dsp.framesPerBlock) {
      std::memcpy(magnitudeOutput(0)[c], fileMagnitudes_[framePosition_], bytes);
      std::memcpy(frequencyOutput(0)[c], fileFrequencies_[framePosition_], bytes);
    }
    if (++framePosition_ >= frameCount_) framePosition_ = 0;
    ++frameCounter_;
    ++c;
    if (frameCounter_ == overlap) running_.store(false, std::memory_order_relaxed);
  }
  syncedThisCycle_.store(false, std::memory_order_relaxed);
}

}  // namespace korvane
