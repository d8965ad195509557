#pragma once
// The Basic Audio File Player: plays a media-pool audio file at the sample position that an
// input gives, with one of six interpolations, times an amplitude input, while a gate input is
// on and after a trigger; outputs the file's frame count and sample rate after the N audio
// outputs.
//
// Variant 1 (variant 0 of the constructor) picks its file with the "Audio File" choice; the
// choice is committed at the start of the next block, or by the non-GUI idle tick while the
// module is not processed. Variant 2 (variant 1) picks the file per sample with the
// "Audio File index" input: the file at that position of the pool's audio list, looked up and
// counted in one step on the processing thread, only when the index changes. The last index
// starts at "none", so an index of 0 plays the first pool file from the first block.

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

// The six reads of the player at position p of one channel x (frame k is x[k]); the reading
// point is raised to 1 (4-point forms) or 2 (6-point) first. Any other interpolation gives 0.
double basicAudioFilePlayerRead(int interpolation, const double* x, double p);

class BasicAudioFilePlayer : public Zimble, public MediaPoolUser, public NonGuiIdleListener {
 public:
  enum ParameterId : int32_t { kAudioFile = 0, kShortcut = 1, kInterpolation = 2 };
  static constexpr unsigned kMaxOutputs = 8;
  static constexpr int32_t kNoIndex = INT32_MIN;

  BasicAudioFilePlayer(int variant, unsigned outputs);
  ~BasicAudioFilePlayer() override;

  void initialize() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  void onNonGuiIdle() override;

  bool isVariant2() const { return variant2_; }
  unsigned outputCount() const { return outputCount_; }
  // Variant 1: whether the chosen name is a pool audio file; a choice waits to be committed.
  bool isLoaded() const { return loaded_.load(std::memory_order_acquire); }
  bool hasPendingFile() const { return choice_.hasPending(); }

 private:
  void mapChannels(KxAudioFile* file);
  void clearChannels();
  void selectIndex(int32_t index);
  void renderBlock(uint32_t frames, bool loaded);
  double engineRate() const;

  const bool variant2_;
  const unsigned outputCount_;
  const uint32_t firstInput_;  // the trigger input (after variant 2's index input)
  std::atomic<int> interpolation_{5};
  std::atomic<bool> loaded_{false};
  bool latch_ = false;
  double frames_ = 0.0;
  double fileRate_ = 0.0;
  double* channels_[kMaxOutputs] = {};
  // Variant 2's file: touched only by the processing thread (and the destructor).
  KxAudioFile* indexedFile_ = nullptr;
  std::string indexedPath_;
  int32_t lastIndex_ = kNoIndex;
  MediaPoolFileChoice choice_;
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
