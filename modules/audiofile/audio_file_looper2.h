#pragma once
// The Looper: plays one media-pool audio file as a loop locked to musical time. It keeps loop
// settings for every pool file (time signature, beats, tempo, loop points, amplitude,
// interpolation, meter adaptation, stretch, pitch, grain size), brings back each file's own
// when it is chosen and saves them all with the board ("FileLoopInfos"). With a sync source the
// loop keeps its length in beats and follows the source's tempo and bars ("Trunc-n-Mute" fits
// every file bar to the source's bar by cutting or by silence); without one it loops at its own
// tempo. The audio region streamer renders the laid-out loop.
//
// Threads: parameter changes and pool notices (GUI, OSC) change the current settings and the
// loop data under the lock "AFL2"; the processing thread only tries that lock, at the start of
// a block, to take a copy of the current settings, and otherwise plays on with the copy it has.
// The streamer belongs to the processing thread: settings reach it from that copy. The chosen
// file is handed over by the media-pool file choice (committed at the next block, or by the
// non-GUI idle tick while the module is not processed).

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "media/audio_data_provider.h"
#include "media/media_file.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/audiofile/audio_region_streamer.h"
#include "modules/audiofile/media_pool_file_choice.h"
#include "runtime/threads.h"

namespace korvane {

class KxAudioFile;

// The loop settings of one file.
struct FileLoopInfo {
  int32_t numerator = 4;
  int32_t denominator = 4;
  double beats = 4.0;  // counted in the denominator's note value
  double tempo = 120.0;
  uint8_t rootKey = 255;
  uint8_t loop = 0;
  int32_t in = 0;
  int32_t out = 1;
  float fileAmplitude = 0.0f;
  int32_t stretchType = 0;
  float grainSize = 800.0f;
  int32_t meterAdaptation = 0;
  int32_t interpolation = 0;
  float pitchShift = 0.0f;

  // The settings of a pool file: its own loop information, amplitude 1, no stretch, grain
  // 800, "Trunc-n-Mute", 6-point spline, no pitch shift.
  static FileLoopInfo fromFile(KxAudioFile* file);
  // Whether the fields that shape the layout differ.
  bool layoutDiffers(const FileLoopInfo& other) const;
  bool operator==(const FileLoopInfo&) const = default;
};

class AudioFileLooper2;
// Builds the looper's panel; installed by the editor panels at start-up. Without it the generic
// parameter editor shows.
using AudioFileLooper2PanelFactory = ContainedGUI* (*)(AudioFileLooper2* module, void* parentWindow);
void setAudioFileLooper2PanelFactory(AudioFileLooper2PanelFactory factory);

class AudioFileLooper2 : public Zimble,
                         public MediaPoolUser,
                         public AudioContextProvider,
                         public GuiIdleListener,
                         public NonGuiIdleListener {
 public:
  enum ParameterId : int32_t {
    kAudioFile = 0,
    kShortcut,
    kMainAmplitude,
    kFileAmplitude,
    kInterpolation,
    kNumerator,
    kDenominator,
    kBeats,
    kTempo,
    kInPoint,
    kOutPoint,
    kMeterAdaptation,
    kStretchType,
    kPitchShift,
    kGrainSize,
    kUpdateLoopPoints,
    kParameterCount
  };
  enum Meter : int32_t { kMeterNone = 0, kTruncAndMute = 1 };
  static constexpr const char* kLoopInfosKey = "FileLoopInfos";

  AudioFileLooper2();
  ~AudioFileLooper2() override;

  void initialize() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void dspSettingsChanged() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void preSave() override;
  void postLoad() override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  // The play position for the wave view: one cursor, the streamer's play frame over the current
  // file's frame count.
  unsigned cursorCount() const override { return 1; }
  float cursorPosition(unsigned index) const override;
  void onGuiIdle(double elapsedMs) override;
  void onNonGuiIdle() override;

  // Copies for views and tests (they take the lock).
  std::map<std::string, FileLoopInfo> loopData() const;
  FileLoopInfo currentSettings() const;
  bool hasPendingFile() const { return choice_.hasPending(); }
  // Processing-side state; read only while the module is not processed.
  const AudioRegionStreamer* streamer() const { return streamer_.get(); }
  double timelinePosition() const { return position_; }
  uint32_t rampLength() const { return rampLength_; }

 private:
  // The file the processing thread plays (taken inside a hold of the choice).
  struct PlayedFile {
    const double* channel0 = nullptr;
    const double* channel1 = nullptr;
    double frames = 0.0;
    double rate = 0.0;
  };
  // Ramp requests from parameter threads.
  enum RampRequest : int { kNoRamp = 0, kRamp = 1, kRampFromSilence = 2 };

  void selectFile();
  void takeFile(KxAudioFile* file);
  // Sets the parameters from the current settings and fires them (the guard set).
  void showSettings(bool withRanges, double frames);
  void setAndFire(int32_t id, double value);
  void readAllParameters();
  void checkLoopPoints(int32_t id, int32_t& in, int32_t& out);
  void storeLoopPoints(int32_t in, int32_t out);
  bool guarded() const { return guardOwner_.load() == std::this_thread::get_id(); }
  double parameterValue(int32_t id);
  void setBeatsMinimum();
  void newStreamer();
  void applyStreamerSettings();
  void buildLayout(bool synced, double sourceBar, double beatLength);
  void applyGains(double* left, double* right, uint32_t n, bool stereo);
  void finishRamp();
  template <typename F>
  void update(F&& change);  // runs change(current, entry or null) under the lock

  std::unique_ptr<AudioRegionStreamer> streamer_;
  StreamSegmentList layout_;

  // Gains: the targets come from parameter threads, the rest is the processing thread's.
  std::atomic<float> mainTarget_{0.0f};
  std::atomic<float> fileTarget_{0.0f};
  std::atomic<int> rampRequest_{kNoRamp};
  float mainGain_ = 0.0f, mainStep_ = 0.0f, fileGain_ = 0.0f, fileStep_ = 0.0f;
  bool ramping_ = false;
  uint32_t rampLength_ = 256;
  uint32_t rampLeft_ = 0;

  std::atomic<std::thread::id> guardOwner_{};
  std::atomic<bool> layoutForced_{false};
  std::atomic<bool> fileSelected_{false};
  // The last chosen file's rate and frame count (parameter threads).
  std::atomic<double> selectedRate_{0.0};
  std::atomic<double> selectedFrames_{0.0};

  // Processing thread.
  PlayedFile file_;
  bool syncedLast_ = false;
  double position_ = 0.0;
  double lastSourceBar_ = 0.0;
  FileLoopInfo block_;    // the copy of the current settings this block plays
  FileLoopInfo applied_;  // the settings of the last block
  bool streamerFresh_ = true;
  FileLoopInfo streamerSettings_;

  // Shared with the GUI thread's wave view.
  std::atomic<double> playFrame_{0.0};
  std::atomic<double> currentFrames_{0.0};
  mutable std::atomic<double> lastMarker_{0.0};
  double guiIdleMs_ = 0.0;

  // Under lock_.
  mutable Mutex lock_{"AFL2"};
  FileLoopInfo current_;
  std::string currentName_;
  std::map<std::string, FileLoopInfo> loopData_;

  MediaPoolFileChoice choice_;
  IdleRegistration idle_{this, this};
};

}  // namespace korvane
