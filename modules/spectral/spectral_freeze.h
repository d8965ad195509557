#pragma once
// Spectral Freeze: holds the phase-vocoder frames that pass through it while its gate is high,
// the frequency part, the magnitude part or both, and saves the held frames as a Csound PVOC
// analysis file that the media pool then loads (the Spectral File Looper plays it).
//
// The gate is high for a block when every Gate Input sample is exactly 1.0 (or "Force Gate" is
// on); a rising gate or a Trigger Input sample of exactly 1.0 captures the block's frames.
//
// The held frames are written by the processing thread at a capture and read by the GUI thread
// when it saves, through three sets: the processing thread captures into the set it owns and
// publishes it by exchanging it with a shared slot; a save takes the newest published set by
// exchanging the slot with the set it last read. Neither thread waits, and no set is written
// while a save reads it, so every saved file holds the frames of one capture.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "model/zimble.h"

namespace korvane {

class SpectralFreeze : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.SpectralFreeze";
  static constexpr const char* kSaveCommand = "SF_saveFile";
  static constexpr const char* kFilenameSet = "filename_set";
  static constexpr int32_t kFreezeFrequencies = 0;
  static constexpr int32_t kFreezeMagnitudes = 1;
  static constexpr int32_t kForceGate = 2;
  static constexpr int32_t kPVOCFile = 3;
  static constexpr int32_t kSave = 4;
  static constexpr int32_t kNeverOverwrite = 5;
  // Longest path the media-load event carries.
  static constexpr size_t kLongestLoadPath = 511;

  SpectralFreeze();
  ~SpectralFreeze() override;

  void dspSettingsChanged() override;
  void describePorts() override;
  void process() override;
  void initialize() override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

  bool frequenciesHeld() const { return frequenciesHeld_.load(std::memory_order_relaxed); }
  bool magnitudesHeld() const { return magnitudesHeld_.load(std::memory_order_relaxed); }

  // Writes the held frames as a PVOC file under `name` (never-overwrite applied) and asks the GUI
  // thread to load it into the media pool. The path written, empty when nothing was written.
  std::string writeFrozenFrames(const std::string& name);

 private:
  void allocateHeldFrames();
  void freeHeldFrames();
  void capture(float* const* input, float* held);
  // The magnitudes, then the frequencies, of a set: frames of bins values each.
  float* heldMagnitudes(uint32_t set) { return held_[set].data(); }
  float* heldFrequencies(uint32_t set) { return held_[set].data() + size_t(frames_) * bins_; }
  // The newest published capture (GUI thread).
  void copyHeld(std::vector<float>& magnitudes, std::vector<float>& frequencies);
  std::string freeName(const std::string& name) const;
  void postMessage(const std::string& text);

  std::atomic<bool> freezeFrequencies_{false}, freezeMagnitudes_{false}, forceGate_{false},
      neverOverwrite_{false};
  std::atomic<bool> frequenciesHeld_{false}, magnitudesHeld_{false};
  bool gate_ = false;
  // The three sets, sized at allocation (GUI thread, stopped).
  std::vector<float> held_[3];
  uint32_t frames_ = 0, bins_ = 0;
  // Processing thread: the set the next capture writes, and the newest capture (the hold).
  uint32_t capturing_ = 0, latest_ = 1;
  // The shared slot: a set's index, with kPublished while the GUI has not taken it.
  static constexpr uint32_t kPublished = 4;
  std::atomic<uint32_t> published_{1};
  uint32_t reading_ = 2;   // the set the last save read
  std::mutex saving_;      // saves from different threads take turns at reading_
  // "Save", kept for the processing thread: the gate's opening enables it, and a lookup in the
  // parameter table fails there while another thread holds the parameter lock.
  Parameter* save_ = nullptr;
};

}  // namespace korvane
