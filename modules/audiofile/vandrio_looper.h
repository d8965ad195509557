#pragma once
// The Vandrio Looper: plays one media-pool audio file over and over, from its first to its last
// frame, at a set speed (backwards too) with one of six interpolations and one amplitude. While
// it follows a sync source that sends transport, the whole file is stretched to one 4/4 bar of
// the source's tempo and restarts at every bar line; "Speed" is then ignored, and a stopped
// transport silences it and rewinds to the start.
//
// The file is picked with the "Audio File" choice; the choice is committed at the start of the
// next block, or by the non-GUI idle tick while the module is not processed. The relative
// position in the file carries over to the new file. A file of fewer than two frames has no span
// to loop over and counts as no file: the outputs are silent.
//
// Parameter changes arrive on any thread: speed, interpolation and whether a file is selected are
// atomics read once per block, and "Amplitude" is read from its parameter at every block; the
// gain moves linearly to it over that block.

#include <atomic>
#include <cstdint>
#include <string>

#include "media/media_file.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/audiofile/media_pool_file_choice.h"

namespace korvane {

class KxAudioFile;

class AudioFileLooper : public Zimble, public MediaPoolUser, public NonGuiIdleListener {
 public:
  enum ParameterId : int32_t {
    kAudioFile = 0,
    kShortcut = 1,
    kSpeed = 2,
    kAmplitude = 3,
    kInterpolation = 4
  };

  AudioFileLooper();
  ~AudioFileLooper() override;

  void initialize() override;
  void dspSettingsChanged() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  void onNonGuiIdle() override;

  bool hasPendingFile() const { return choice_.hasPending(); }
  // Whether a loopable file is committed; changes only when a choice is committed.
  bool hasFile() const { return hasFile_.load(std::memory_order_acquire); }
  // How many choices were committed (by the render or the idle tick).
  uint64_t commitCount() const { return commits_.load(std::memory_order_acquire); }
  // The play state; read on the processing thread or while the module is not processed.
  double playPosition() const { return position_; }
  double normalisedPosition() const { return normalised_; }
  double gain() const { return amplitude_; }

 private:
  void takeFile(KxAudioFile* file);
  void silence(uint32_t frames);
  double engineRate() const;

  std::atomic<double> speed_{1.0};
  std::atomic<int> interpolation_{5};
  std::atomic<bool> selected_{false};
  std::atomic<bool> hasFile_{false};
  std::atomic<uint64_t> commits_{0};
  // Owned by whoever holds the choice (the render, or the idle tick while not processed).
  double amplitude_ = 0.0;
  double loopStart_ = 0.0;
  double loopEnd_ = 0.0;
  double rateRatio_ = 1.0;
  double normalised_ = 0.0;
  double factor_ = 0.0;
  double position_ = 0.0;
  double fileRate_ = 0.0;
  const double* left_ = nullptr;
  const double* right_ = nullptr;
  Parameter* amplitudeParameter_ = nullptr;  // owned by the module's parameter table
  MediaPoolFileChoice choice_;
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
