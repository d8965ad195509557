#pragma once
// FIR Table: one audio signal through a finite impulse response of up to 4096 taps. The taps
// are 4096 point parameters (drawn or set one by one) or the first channel of an audio file
// of the media pool; "Length" says how many take part, "Fade out impulse" fades the last 6 ms
// of them out, and a second output reports the latency (half the length).
//
// Threads: parameter reactions write the taps and the length on the thread that changes them
// while processing reads them without a lock, so a change may take effect within a block; the
// arrays are allocated once, at construction.

#include <atomic>
#include <cstdint>
#include <string>

#include "media/media_file.h"
#include "model/zimble.h"

namespace korvane {

class FIRTable;

// Builds the FIR table's own editor panel (installed by the editor panels at start-up); without
// it the module shows the generic parameter editor.
using FIRTablePanelFactory = ContainedGUI* (*)(FIRTable* module, void* parentWindow);
void setFIRTablePanelFactory(FIRTablePanelFactory factory);

class FIRTable : public Zimble, public MediaPoolUser {
 public:
  static constexpr const char* kTypeId = "com.korvane.FIRTable";
  static constexpr int32_t kPoints = 4096;
  enum ParameterId : int32_t {
    kAudioFile = 1560000,
    kMediaPoolShortcut = 1560001,
    kLength = 1560002,
    kFadeOut = 1560003,
  };
  static constexpr const char* kNoFile = "        None";

  FIRTable();
  ~FIRTable() override;

  void describePorts() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void process() override;
  void processOneValue() override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  // The taps in use (after the fade) and the length, for the tests and the editor.
  double activeTap(int32_t i) const { return active_[i]; }
  int32_t length() const { return length_.load(std::memory_order_relaxed); }

 private:
  double realOf(int32_t id);
  int32_t lengthParameter();
  // Channel 0 of the pool's file of that short name, at most kPoints samples; false when the
  // pool has no audio file of that name.
  bool readPoolFile(const std::string& name, std::vector<double>& samples);
  void loadFileIntoParameters(const std::string& name);
  void applyFade();
  double step(double input, int32_t length);

  // A ring of 2 x kPoints inputs, each written at two places, so the newest kPoints values
  // always lie in a row (newest first) from position_.
  double* history_ = nullptr;
  double* raw_ = nullptr;     // the taps as set
  double* active_ = nullptr;  // the taps the filter uses
  uint32_t position_ = 0;     // processing thread only
  std::atomic<int32_t> length_{kPoints};
  std::string appliedFile_;
  Parameter* audioFile_ = nullptr;
};

}  // namespace korvane
