// Basic Audio Buffer 2 on the GUI thread: the idle ticks (resize, deferred clear, saving, editor
// notifications) and the wave view's provider.

#include <algorithm>

#include "media/full_scale.h"
#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "media/take_names.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/records.h"
#include "modules/audiofile/basic_audio_buffer2.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

namespace {
// The staging buffer holds interleaved floats, so the frames per write depend on the channel
// count: 32768 for a mono file, 16384 for a stereo one.
constexpr size_t kLoopSaveFloats = 32768;
constexpr double kEditorNotifyMs = 50.0;
constexpr int32_t kLoopSavePopupEvent = 5;
}  // namespace

// The order matters when several requests wait in one tick: a resize comes first, then the clear,
// and the save writes what both have left behind.
void BasicAudioBuffer2::onNonGuiIdle() {
  if (resizePending_.load(std::memory_order_acquire)) {
    resizeBuffer();
    if (provider_) provider_->notifyDataChanged();
    resizePending_.store(false, std::memory_order_release);
  }
  if (clearPending_.load(std::memory_order_acquire)) {
    clearBuffer();
    if (provider_) provider_->notifyDataChanged();
    clearPending_.store(false, std::memory_order_release);
  }
  if (saveRequested_.load(std::memory_order_acquire)) {
    saveLoop();
    saveRequested_.store(false, std::memory_order_release);
  }
}

// Elapsed time gathers until 50 ms have passed, so ticks of 20 ms notify on every third one. One
// notice goes out per interval: a data change wins, and a waiting context change keeps its flag
// until a later interval.
void BasicAudioBuffer2::onGuiIdle(double elapsedMs) {
  guiIdleMs_ += elapsedMs;
  if (guiIdleMs_ < kEditorNotifyMs) return;
  if (dataChanged_.exchange(false, std::memory_order_acq_rel)) {
    if (provider_) provider_->notifyDataChanged();
  } else if (contextChanged_.exchange(false, std::memory_order_acq_rel)) {
    if (provider_) provider_->notifyContextChanged();
  }
  guiIdleMs_ = 0.0;
}

// Writes the loop under the "File" path, either as one file per channel (mono) or as one
// interleaved file. An empty path writes nothing and leaves the counter alone; otherwise the
// counter moves on once per call, so all channel files of a save share one number.
void BasicAudioBuffer2::saveLoop() {
  std::string text;
  getParameter(kFile)->getValue(text);
  if (text.empty()) return;
  // The number goes into the file name, never into a folder that has a dot.
  const TakePath split = splitTakePath(text, "wav");
  int wavMode = DiskIO_wavexDefault;
  readRegistryInt(settingsRoot, DiskIO_wavex, wavMode);
  std::vector<float> conversion(kLoopSaveFloats);
  const int take = int(saveCounter_);
  const bool neverOverwrite = neverOverwrite_.load(std::memory_order_relaxed);
  if (mono_.load(std::memory_order_relaxed)) {
    for (uint32_t c = 0; c < channels_; ++c) {
      const std::string stem = split.base + "_" + takeNumberText(take) + "_" + std::to_string(c);
      std::string name = stem + "." + split.extension;
      // A taken name gets a date text added instead of replacing the file; the check is made for
      // each channel on its own.
      if (neverOverwrite && fileExists(name))
        name = stem + "_" + takeDateText() + "_." + split.extension;
      writeLoopFile(name, int32_t(c), 1, wavMode, conversion);
    }
  } else {
    writeLoopFile(takeFileName(text, split, true, take, neverOverwrite), 0, channels_, wavMode,
                  conversion);
  }
  ++saveCounter_;
}

// Writes the range from loop in to loop out, both included, and offers the file to the media pool
// only after all writes succeeded. With empty memory or no samples the file is still made and
// offered, holding no frames.
bool BasicAudioBuffer2::writeLoopFile(const std::string& path, int32_t firstChannel,
                                      uint32_t channelCount, int wavMode,
                                      std::vector<float>& conversion) {
  const unsigned rate = getDSPInfo() != nullptr ? getDSPInfo()->sampleRateInt : 44100u;
  {
    KxAudioFile file(path);
    // A file that could not be made or written whole is not offered to the pool.
    auto refuse = [&](const std::string& message) {
      logError(message);
      if (getContext() != nullptr) {
        ContextEvent event(kLoopSavePopupEvent, message);
        getContext()->pushEvent(kLoopSavePopupEvent, &event);
      }
      return false;
    };
    if (!file.openForWrite(rate, 32, channelCount, wavMode))
      return refuse("Can not open file for writing : " + path);
    // The header is known only after the file is open, so the choice to limit samples for a format
    // without floats is made here.
    const bool limit = !holdsFloatSamples(file.header());
    // No lock: the processing thread may go on recording while the range is written.
    const int32_t n = sampleCount();
    if (!memory_.empty() && n > 0) {
      // Clamping to the last sample, and the end to no less than the start, leaves at least one
      // frame to write even when the loop points are reversed.
      const int64_t from = std::clamp<int64_t>(loopIn(), 0, n - 1);
      const int64_t to = std::clamp<int64_t>(loopOut(), from, n - 1);
      const int64_t perWrite = int64_t(kLoopSaveFloats / channelCount);
      for (int64_t at = from; at <= to; at += perWrite) {
        // Both ends count, hence the + 1. A stereo range from 100 to 40099 has 40000 frames and
        // goes out as 16384, 16384 and 7232.
        const int64_t frames = std::min(perWrite, to - at + 1);
        for (uint32_t j = 0; j < channelCount; ++j) {
          copySamplesForFile(memory_.channel(uint32_t(firstChannel) + j) + at,
                             conversion.data() + j, size_t(frames), channelCount, limit);
        }
        if (file.writeFloatFrames(conversion.data(), frames) != frames) {
          file.close();
          return refuse("Could not write the whole file : " + path);
        }
      }
    }
    file.close();
  }
  // The file object's scope has ended here, so the pool opens a file that is closed.
  MediaPool::instance()->load(path);
  return true;
}

unsigned BasicAudioBuffer2::innerAudioDataProvider::frameCount() const {
  return unsigned(std::max(0, module_.sampleCount()));
}

unsigned BasicAudioBuffer2::innerAudioDataProvider::channelCount() const {
  return module_.channels();
}

double* BasicAudioBuffer2::innerAudioDataProvider::channelData(unsigned channel) {
  // The wave view may ask at any time, so missing memory or a channel past the end gives null, not
  // a stray pointer.
  if (module_.memory_.empty() || channel >= module_.channels_) return nullptr;
  return module_.memory_.channel(channel);
}

float BasicAudioBuffer2::innerAudioDataProvider::cursorPosition(unsigned index) const {
  const float n = float(module_.sampleCount());
  if (index == 0) {
    return float(module_.playPosition() / double(n) *
                 double(module_.playScale_.load(std::memory_order_relaxed)));
  }
  if (index == 1) {
    return float(module_.recordPosition()) / n *
           module_.recordScale_.load(std::memory_order_relaxed);
  }
  return 0.0f;
}

}  // namespace korvane
