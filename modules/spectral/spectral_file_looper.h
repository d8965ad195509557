#pragma once
// Spectral File Looper: plays the frames of a phase-vocoder file of the media pool as a frame
// stream, one file frame per hop, looping. Like the resynthesizer it ticks on the pre-clock list
// and starts at cycle stamps that are multiples of the FFT size; each synchronisation starts a
// group of `overlap` frames, the first one hop after it.
//
// The file frame to play next runs on across synchronisations, so a file longer than the
// overlap plays through; it returns to the first frame at start, on a file change, on an output
// disconnection and when the module was not processed for a cycle.
//
// The chosen file reaches the processing thread through the pool file choice: the block that
// starts next commits it, or the non-GUI idle tick when the module is not being processed; the
// two never commit at once.

#include <atomic>
#include <cstdint>
#include <string>

#include "engine/clock_registration.h"
#include "media/media_file.h"
#include "model/clock_listener.h"
#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/audiofile/media_pool_file_choice.h"

namespace korvane {

class PVOCFile;

class SpectralFileLooper : public Zimble,
                           public MediaPoolUser,
                           public ClockListener,
                           public NonGuiIdleListener {
 public:
  static constexpr const char* kTypeId = "com.korvane.SpectralFileLooper";
  static constexpr int32_t kPVOCFile = 0;
  static constexpr int32_t kShortcut = 1;

  SpectralFileLooper();
  ~SpectralFileLooper() override;

  void dspSettingsChanged() override;
  void process() override;
  void start() override;
  void preDSPInfoChanged() override;
  void initialize() override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  void tick(uint64_t stamp, bool isPre) override;
  void onNonGuiIdle() override;

  // Inspection for tests.
  bool isRunning() const { return running_.load(std::memory_order_relaxed); }
  int framePosition() const { return framePosition_; }
  const ClockRegistration& registration() const { return registration_; }

 private:
  // Runs inside a hold that committed a new file (or none).
  void takeFile(PVOCFile* file);
  void resetPlayback();
  void zeroOutputs();

  MediaPoolFileChoice choice_{kMediaPVOC};
  // Of the file in use; written and read only inside a hold of the choice.
  float* const* fileMagnitudes_ = nullptr;
  float* const* fileFrequencies_ = nullptr;
  int frameCount_ = 0;
  uint32_t copyLength_ = 0;
  // The idle tick took a file: the next processed block starts it from its first frame.
  std::atomic<bool> restart_{false};

  int framePosition_ = 0;
  uint64_t hopPosition_ = 0;
  uint64_t frameCounter_ = 0;
  std::atomic<bool> syncedThisCycle_{false}, running_{false};
  uint64_t tickStamp_ = 0;
  uint64_t lastProcessed_ = 0;
  ClockRegistration registration_{this, ClockRegistration::List::Pre};
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
