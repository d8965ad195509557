#pragma once
// The Audio File Granulator: plays a media-pool audio file as a stream of crossfading grains
// through the grain engine. Grain starts spread over the whole file (Stretch 1 = 1.0); lengths
// are in samples. It has no inputs.
//
// The file is picked with the "Audio File" choice; the choice is committed at the start of the
// next block, or by the non-GUI idle tick while the module is not processed, and only then do
// the engine's sources and wrap bound change (with a grain reset). A file of fewer than two
// frames has no span to read and counts as no file: the outputs are silent.
//
// Parameter changes arrive on any thread: the values are atomics read once per block, and a Fade
// change reaches the engine's crossfade table through its own request.

#include <atomic>
#include <cstdint>
#include <string>

#include "media/media_file.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/audiofile/grain_engine.h"
#include "modules/audiofile/media_pool_file_choice.h"

namespace korvane {

class KxAudioFile;

class SEGranYouL8 : public Zimble, public MediaPoolUser, public NonGuiIdleListener {
 public:
  static constexpr int32_t kMaxFade = 4000;
  enum ParameterId : int32_t {
    kAudioFile = 0,
    kShortcut,
    kMinStatic,
    kMaxStatic,
    kZeroPercent,
    kMinPitch,
    kMaxPitch,
    kChangePitch,
    kStretch1,
    kStretch2,
    kFade,
    kParameterCount
  };

  SEGranYouL8();
  ~SEGranYouL8() override;

  void initialize() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  void onNonGuiIdle() override;

  GrainEngine& engine() { return engine_; }
  const GrainEngine& engine() const { return engine_; }
  bool hasPendingFile() const { return choice_.hasPending(); }
  // Whether a readable file is committed; changes only when a choice is committed.
  bool hasFile() const { return hasFile_.load(std::memory_order_acquire); }

 private:
  void takeFile(KxAudioFile* file);
  void takeParameter(int32_t id);
  void silence(uint32_t frames);

  GrainEngine engine_{GrainEngine::UniformDraw::Single};
  std::atomic<double> values_[kParameterCount];
  std::atomic<bool> hasFile_{false};
  const double* left_ = nullptr;
  const double* right_ = nullptr;
  double frames_ = 0.0;
  MediaPoolFileChoice choice_;
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
