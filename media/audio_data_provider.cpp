#include "media/audio_data_provider.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "runtime/log.h"

namespace korvane {

namespace {

inline int8_t peakByte(double value) {
  float v = float(value);
  v = std::min(1.0f, std::max(-1.0f, v));
  return int8_t(std::floor(v * 127.0f + 0.5f));
}

// Peaks of one block: the extreme reached first goes first; ties (both at
// the same index, a flat block) put the maximum first. The scan starts from
// 9999 and -9999, so a NaN never becomes an extreme.
void summariseBlockScalar(const double* block, uint32_t frames, int8_t* out) {
  double lo = 9999.0;
  double hi = -9999.0;
  uint32_t loAt = 0;
  uint32_t hiAt = 0;
  for (uint32_t k = 0; k < frames; ++k) {
    const double v = block[k];
    if (v < lo) {
      lo = v;
      loAt = k;
    }
    if (v > hi) {
      hi = v;
      hiAt = k;
    }
  }
  if (loAt < hiAt) {
    out[0] = peakByte(lo);
    out[1] = peakByte(hi);
  } else {
    out[0] = peakByte(hi);
    out[1] = peakByte(lo);
  }
}

// The same for blocks of 32 frames: the extremes with packed minimum and
// maximum (min(v, acc) keeps acc when v is NaN, as the scalar scan does),
// then which extreme occurs first. The summary reads every sample once, so
// it runs at the speed of memory.
void summarise32(const double* block, int8_t* out) {
  __m128d lo0 = _mm_set1_pd(9999.0), lo1 = lo0;
  __m128d hi0 = _mm_set1_pd(-9999.0), hi1 = hi0;
  for (int k = 0; k < 32; k += 4) {
    const __m128d a = _mm_loadu_pd(block + k);
    const __m128d b = _mm_loadu_pd(block + k + 2);
    lo0 = _mm_min_pd(a, lo0);
    lo1 = _mm_min_pd(b, lo1);
    hi0 = _mm_max_pd(a, hi0);
    hi1 = _mm_max_pd(b, hi1);
  }
  const __m128d lo2 = _mm_min_pd(lo0, lo1);
  const __m128d hi2 = _mm_max_pd(hi0, hi1);
  const double lo = std::min(_mm_cvtsd_f64(lo2), _mm_cvtsd_f64(_mm_unpackhi_pd(lo2, lo2)));
  const double hi = std::max(_mm_cvtsd_f64(hi2), _mm_cvtsd_f64(_mm_unpackhi_pd(hi2, hi2)));
  if (lo == 9999.0 || hi == -9999.0) {
    // Nothing beat a start value (NaNs, huge samples): the scan decides.
    summariseBlockScalar(block, 32, out);
    return;
  }
  // The first sample equal to either extreme tells which came first; one
  // equal to both (a flat block) puts the maximum first.
  bool minimumFirst = false;
  for (int k = 0; k < 32; ++k) {
    if (block[k] == hi) break;
    if (block[k] == lo) {
      minimumFirst = true;
      break;
    }
  }
  out[0] = peakByte(minimumFirst ? lo : hi);
  out[1] = peakByte(minimumFirst ? hi : lo);
}

template <typename List, typename Item>
bool removeFirstListener(List& list, Item* item) {
  if (item == nullptr) return false;
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Tells every registration in list order; a listener may leave the list
// while it is told, so the list is copied first.
template <typename Listener>
void tellListeners(const std::vector<Listener*>& list, int32_t kind, void* sender,
                   void (Listener::*tell)(AudioDataProviderEvent&)) {
  AudioDataProviderEvent event;
  event.kind = kind;
  event.provider = sender;
  const std::vector<Listener*> copy = list;
  for (Listener* l : copy) (l->*tell)(event);
}

}  // namespace

// ---------------------------------------------------------------------------
// PeaksModel

PeaksModel::PeaksModel(const double* samples, uint32_t frameCount, uint32_t framesPerPeak)
    : frameCount_(frameCount), framesPerPeak_(framesPerPeak ? framesPerPeak : kFramesPerPeak) {
  peakCount_ = frameCount_ / framesPerPeak_;
  remainderFrames_ = frameCount_ - peakCount_ * framesPerPeak_;
  peaks_.reset(new int8_t[size_t(peakCount_) * 2]());
  rebuild(samples, frameCount, framesPerPeak_);
}

bool PeaksModel::rebuild(const double* samples, uint32_t frameCount, uint32_t framesPerPeak) {
  if (framesPerPeak == 0) return false;
  const uint32_t peaks = frameCount / framesPerPeak;
  const uint32_t remainder = frameCount - peaks * framesPerPeak;
  if (peaks != peakCount_ || remainder != remainderFrames_) return false;
  if (samples == nullptr) return peakCount_ == 0;
  int8_t* out = peaks_.get();
  if (framesPerPeak == 32) {
    for (uint32_t i = 0; i < peakCount_; ++i)
      summarise32(samples + size_t(i) * 32, out + size_t(i) * 2);
  } else {
    for (uint32_t i = 0; i < peakCount_; ++i)
      summariseBlockScalar(samples + size_t(i) * framesPerPeak, framesPerPeak, out + size_t(i) * 2);
  }
  return true;
}

// ---------------------------------------------------------------------------
// AudioDataProvider

AudioDataProvider::~AudioDataProvider() {
  sendToListeners(kAudioDataDestroyed);
  models_.clear();
  listeners_.clear();
  refCounts_.clear();
}

void AudioDataProvider::sendToListeners(int32_t kind) {
  tellListeners(listeners_, kind, this, &AudioDataProviderListener::providerEvent);
}

PeaksModel* AudioDataProvider::getPeaksModel(unsigned channel) {
  const double* data = channelData(channel);
  auto model = models_.find(channel);
  if (model == models_.end()) {
    if (data == nullptr) {
      logError("AudioDataProvider::getPeaksModel - no data for channel: " +
               std::to_string(channel));
      return nullptr;
    }
    refCounts_[channel] = 1;
    auto built = std::make_unique<PeaksModel>(data, frameCount(), PeaksModel::kFramesPerPeak);
    PeaksModel* result = built.get();
    models_[channel] = std::move(built);
    return result;
  }
  auto count = refCounts_.find(channel);
  if (count != refCounts_.end() && count->second > 0) {
    ++count->second;
    return model->second.get();
  }
  if (count == refCounts_.end())
    logError("AudioDataProvider::getPeaksModel - cannot find refCount for: " +
             std::to_string(channel));
  // Nobody holds it: summarise the current data again.
  if (data == nullptr) {
    logError("AudioDataProvider::getPeaksModel - no data for channel: " + std::to_string(channel));
    return nullptr;
  }
  if (!model->second->rebuild(data, frameCount(), PeaksModel::kFramesPerPeak))
    model->second = std::make_unique<PeaksModel>(data, frameCount(), PeaksModel::kFramesPerPeak);
  refCounts_[channel] = 1;
  return model->second.get();
}

void AudioDataProvider::releasePeaksModel(unsigned channel) {
  auto count = refCounts_.find(channel);
  if (count == refCounts_.end()) {
    logError("AudioDataProvider::releasePeaksModel - invalid channel request: " +
             std::to_string(channel));
    return;
  }
  if (count->second - 1 < 0) {
    logError("AudioDataProvider::releasePeaksModel - ref count is below 0?!?");
    count->second = 0;
    return;
  }
  --count->second;
}

int32_t AudioDataProvider::peaksReferenceCount(unsigned channel) const {
  auto count = refCounts_.find(channel);
  return count == refCounts_.end() ? -1 : count->second;
}

void AudioDataProvider::addListener(AudioDataProviderListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

bool AudioDataProvider::removeListener(AudioDataProviderListener* listener) {
  return removeFirstListener(listeners_, listener);
}

void AudioDataProvider::notifyDataChanged() {
  sendToListeners(kAudioDataWillChange);
  sendToListeners(kAudioDataChanged);
}

// ---------------------------------------------------------------------------
// AudioContextProvider

AudioContextProvider::~AudioContextProvider() {
  tellListeners(listeners_, kAudioContextDestroyed, this,
                &AudioContextProviderListener::contextEvent);
  listeners_.clear();
}

void AudioContextProvider::addListener(AudioContextProviderListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

bool AudioContextProvider::removeListener(AudioContextProviderListener* listener) {
  return removeFirstListener(listeners_, listener);
}

void AudioContextProvider::notifyContextChanged() {
  tellListeners(listeners_, kAudioContextChanged, this,
                &AudioContextProviderListener::contextEvent);
}

}  // namespace korvane
