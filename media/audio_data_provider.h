#pragma once
// Sources of audio held whole in memory (pool files, record and capture
// buffers) as waveform views see them: per-channel peak summaries shared by
// every view of a channel, listeners told when the data is about to change,
// has changed or goes away, and an optional source of cursor positions.
// GUI thread only: providers that change samples elsewhere only set flags
// there and notify from their idle callbacks.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace korvane {

// One minimum and one maximum per block of frames as signed bytes (-127 to
// 127), in the order the two extremes occur in the block. Trailing frames
// that fill no block are not summarised.
class PeaksModel {
 public:
  static constexpr uint32_t kFramesPerPeak = 32;

  PeaksModel(const double* samples, uint32_t frameCount, uint32_t framesPerPeak);
  PeaksModel(const PeaksModel&) = delete;
  PeaksModel& operator=(const PeaksModel&) = delete;

  // Recomputes every peak; false, with nothing changed, when the frame count
  // gives another peak count or remainder than the model's.
  bool rebuild(const double* samples, uint32_t frameCount, uint32_t framesPerPeak);

  uint32_t frameCount() const { return frameCount_; }
  uint32_t framesPerPeak() const { return framesPerPeak_; }
  uint32_t remainderFrames() const { return remainderFrames_; }
  uint32_t peakCount() const { return peakCount_; }
  // 2 x peak count bytes.
  const int8_t* peaks() const { return peaks_.get(); }

 private:
  uint32_t frameCount_ = 0;
  uint32_t framesPerPeak_ = kFramesPerPeak;
  uint32_t remainderFrames_ = 0;
  uint32_t peakCount_ = 0;
  std::unique_ptr<int8_t[]> peaks_;
};

class AudioDataProvider;

// Event kinds of a data provider.
enum AudioDataEventKind : int32_t {
  kAudioDataWillChange = 0,
  kAudioDataChanged = 1,
  kAudioDataDestroyed = 2,
};
// Event kinds of a context provider.
enum AudioContextEventKind : int32_t { kAudioContextDestroyed = 0, kAudioContextChanged = 1 };

struct AudioDataProviderEvent {
  int32_t kind = 0;
  void* provider = nullptr;  // the sender (data or context provider)
};

class AudioDataProviderListener {
 public:
  virtual ~AudioDataProviderListener() = default;
  virtual void providerEvent(AudioDataProviderEvent& event) = 0;
};

class AudioContextProviderListener {
 public:
  virtual ~AudioContextProviderListener() = default;
  virtual void contextEvent(AudioDataProviderEvent& event) = 0;
};

// A source of in-memory 64-bit float audio with shared peak summaries.
class AudioDataProvider {
 public:
  AudioDataProvider() = default;
  AudioDataProvider(const AudioDataProvider&) = delete;
  AudioDataProvider& operator=(const AudioDataProvider&) = delete;
  // Sends kind 2 to every listener, then frees the summaries.
  virtual ~AudioDataProvider();
  virtual unsigned frameCount() const = 0;
  virtual unsigned channelCount() const = 0;
  // The channel's frame-count samples; null for a channel without data.
  virtual double* channelData(unsigned channel) = 0;

  // The channel's shared summary with one reference taken (null without
  // data). A summary nobody holds is recomputed on the next request.
  PeaksModel* getPeaksModel(unsigned channel);
  // Gives one reference back; the summary stays cached.
  void releasePeaksModel(unsigned channel);
  // Appends (null ignored, no duplicate check).
  void addListener(AudioDataProviderListener* listener);
  // Removes the first registration; false when absent or null.
  bool removeListener(AudioDataProviderListener* listener);
  // Kind 0 to every listener, then kind 1 to every listener.
  void notifyDataChanged();

  // The reference count of a channel's summary (-1 without an entry).
  int32_t peaksReferenceCount(unsigned channel) const;

 private:
  void sendToListeners(int32_t kind);

  std::map<uint32_t, std::unique_ptr<PeaksModel>> models_;
  std::map<uint32_t, int32_t> refCounts_;
  std::vector<AudioDataProviderListener*> listeners_;
};

// Up to two cursor positions a module shows over its data.
class AudioContextProvider {
 public:
  AudioContextProvider() = default;
  AudioContextProvider(const AudioContextProvider&) = delete;
  AudioContextProvider& operator=(const AudioContextProvider&) = delete;
  // Sends kind 0 to every context listener.
  virtual ~AudioContextProvider();
  virtual unsigned cursorCount() const { return 0; }
  // The cursor as a fraction of the data length (0 first frame, 1 end).
  virtual float cursorPosition(unsigned index) const {
    (void)index;
    return 0.0f;
  }

  void addListener(AudioContextProviderListener* listener);
  bool removeListener(AudioContextProviderListener* listener);
  // Kind 1 to every context listener.
  void notifyContextChanged();

 private:
  std::vector<AudioContextProviderListener*> listeners_;
};

}  // namespace korvane
