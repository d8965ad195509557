#pragma once
// A constant: a typed value, or a named quantity the module keeps up to date by itself (engine
// settings and values derived from them, mathematical constants, media-pool file counts).

#include <atomic>
#include <cstdint>
#include <limits>
#include <string>

#include "media/media_file.h"
#include "modules/control/control_value.h"

namespace korvane {

class Constant final : public ControlValueZimble, public MediaPoolUser {
 public:
  static constexpr int32_t kTypeCount = 19;
  static constexpr int32_t kTypeValue = 0;

  explicit Constant(int discrete = 0);
  ~Constant() override;

  void process() override;
  void processOneValue() override;
  // Constants read nothing but their own value: a board's many constants (one per oscillator's
  // frequency, say) are evaluated in one pass instead of one plan step each.
  BatchKernel batchKernel() const override { return &Constant::processBatch; }
  static void processBatch(Zimble* const* modules, CycleRecord* const* records, uint32_t count);
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void stop() override;
  void channelConnectionChanged(int side, uint32_t port, bool disconnected) override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  double value() const { return value_.load(std::memory_order_relaxed); }
  int32_t fileCount(int kind) const { return counts_[kind].load(std::memory_order_relaxed); }

  // The FFT delay in samples for an FFT size and overlap; 0 outside the table.
  static double fftDelay(uint32_t fftSize, uint32_t overlap);
  // The text the module renames itself to for a type other than "Value".
  static const char* renameText(int32_t type);

 private:
  // The value a type stands for now (type 0: the "Value" parameter).
  double computeValue(int32_t type);
  void countChanged(int kind, int delta);

  static constexpr double kNothingEmitted = std::numeric_limits<double>::max();

  // What every block reads, on one line (a board's many Constants are read one after another).
  alignas(64) std::atomic<double> value_{0.0};
  std::atomic<double> lastEmitted_{kNothingEmitted};
  std::atomic<double> audioValue_{0.0};
  double filled_ = 0.0;  // the value process() last filled the output block with
  const bool discreteKind_;  // isDiscrete(), fixed when made
  std::atomic<int32_t> type_{0};
  std::atomic<int32_t> counts_[3] = {};
};

}  // namespace korvane
