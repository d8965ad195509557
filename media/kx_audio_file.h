#pragma once
// An audio file read whole into memory as 64-bit float channels (the media
// pool's audio file), with its loop and tempo information; also used to
// write a buffer out to a new file.
//
// Sample memory: one 32-byte aligned block of channels x (frames + 41)
// doubles. Each channel's data starts 2 samples into its region and is
// followed by 39 guard samples; after loading (8 frames or more) the guards
// repeat the file cyclically, so interpolating readers may look 2 samples
// back and 39 ahead of any index without bound tests. After loading the
// block is never written again, so processing threads read it without locks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "media/audio_backend.h"
#include "media/media_file.h"

namespace korvane {

struct AudioLoopInfo {
  int32_t timeSigNumerator = 4;
  int32_t timeSigDenominator = 4;
  double beats = 4.0;
  double tempo = 120.0;
  int8_t rootKey = -1;  // no key
  bool loop = false;
  int32_t loopStart = 0;
  int32_t loopEnd = 1;
};

class KxAudioFile : public MediaFile, public AudioDataProvider {
 public:
  static constexpr unsigned kMaxChannels = 64;
  static constexpr unsigned kGuardBefore = 2;
  static constexpr unsigned kGuardAfter = 39;
  static constexpr unsigned kChunkFrames = 32768;

  explicit KxAudioFile(std::string path);
  ~KxAudioFile() override;
  KxAudioFile(const KxAudioFile&) = delete;
  KxAudioFile& operator=(const KxAudioFile&) = delete;

  // Loads of more frames than this show their progress.
  static bool showsProgress(int64_t frames) { return (frames / kChunkFrames) * kChunkFrames > 163840; }
  // Told the frames loaded of the frames expected while loadIntoRam reads (false cancels), in
  // place of the progress dialog: for a load on a thread other than the GUI thread.
  using LoadProgress = std::function<bool(int64_t loaded, int64_t frames)>;
  void setProgress(LoadProgress progress) { progress_ = std::move(progress); }

  // Opens for reading and reads the loop information.
  bool open();
  // Reads every frame, then closes the handle; 1 when the samples could not
  // be held (allocation failed or the user cancelled), 2 when nothing could be decoded (the
  // reason in refusal()), else 0.
  int loadIntoRam();
  // Frames read, or -1 on allocation failure or cancellation.
  int64_t internalizeIEEE();

  unsigned frameCount() const override { return static_cast<uint32_t>(header_.frames); }
  unsigned channelCount() const override;
  double* channelData(unsigned channel) override;
  unsigned sampleRate() const { return static_cast<unsigned>(header_.sampleRate); }
  const std::string& fileName() const { return path_; }
  AudioLoopInfo& loopInfo() { return loopInfo_; }
  const AudioFileHeader& header() const { return header_; }

  bool getInfo(std::vector<MediaInfoRow>& rows) override;
  static void getColumnNames(std::vector<std::string>& names);
  int kind() const override { return kMediaAudio; }

  // Creates the file for writing; the type comes from the extension ("wav",
  // "aif"/"aiff", "flac"). wavMode: 0 WAV, 1 WAVEX for 24 bits or more than
  // two channels, 2 always WAVEX.
  bool openForWrite(unsigned sampleRate, int bits, unsigned channels, int wavMode);
  int64_t writeFloatFrames(const float* frames, int64_t count);
  int64_t writeDoubleFrames(const double* frames, int64_t count);
  void close();

  // Why the last open refused the file (naming the file and the field); empty after a
  // successful open or when the back ends could not open it at all.
  const std::string& refusal() const { return refusal_; }
  // Set when the file's audio ends before the length its header gives (a damaged stream):
  // names the file and the frame at which it was cut. Empty otherwise.
  const std::string& damage() const { return damage_; }

 private:
  void freeSamples();
  void writeGuards(int64_t frames);
  bool settleLength();
  int64_t readInterleaved(double* out, int64_t want, std::vector<float>& floats, int64_t position);

  bool reopenAtStart();
  // Beats from the length and tempo, for a file that gives none.
  void guessBeats();
  // After a load: the loop information of a file that kept fewer frames than its header gives.
  void keptFrames();

  std::string refusal_;
  std::string damage_;
  LoadProgress progress_;
  // The length is the header's estimate: loading decodes to the end and keeps what it finds.
  bool decodeToEnd_ = false;
  // The decoder lost frames of a damaged stream while loading.
  bool broken_ = false;
  // The header's length is exact and 0: an empty file, not one that failed to decode.
  bool emptyByHeader_ = false;
  // The beats come from the length (the file gives none); else the file's own.
  bool beatsGuessed_ = false;
  double fileBeats_ = 0.0;
  // The frames the header gives, and the frames the loop information was fitted to (-1: none).
  int64_t declaredFrames_ = 0;
  int64_t keptFrames_ = -1;

  std::string path_;
  double* channels_[kMaxChannels] = {};
  double** regions_ = nullptr;
  bool open_ = false;
  AudioFileHandle* handle_ = nullptr;
  AudioFileHeader header_;
  AudioLoopInfo loopInfo_;
};

}  // namespace korvane
