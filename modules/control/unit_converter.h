#pragma once
// Conversions between units applied to a signal or to the values of discrete events:
// milliseconds and samples, periods and frequencies, decibels and gain, MIDI notes and
// frequencies, cents and ratios, 7- and 14-bit MIDI values and normalized values. Choosing a
// conversion renames the module to its short name.

#include <atomic>
#include <cstdint>

#include "modules/control/control_value.h"

namespace korvane {

class UnitConverter : public ControlValueZimble {
 public:
  static constexpr int32_t kConversionCount = 16;

  explicit UnitConverter(int discrete = 0);
  void process() override;
  void processOneValue() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void initialize() override;
  void dspSettingsChanged() override;

  // The factors of conversions 0 and 1 for the current engine settings.
  struct Factors {
    double samplesPerMs = 0.0;
    double msPerSample = 0.0;
  };
  // Conversion `index` of x; 0 for an index outside the table.
  static double convert(int32_t index, double x, const Factors& factors);
  static const char* choiceText(int32_t index);
  static const char* shortName(int32_t index);

  int32_t conversion() const { return conversion_.load(std::memory_order_relaxed); }
  Factors factors() const {
    return {samplesPerMs_.load(std::memory_order_relaxed),
            msPerSample_.load(std::memory_order_relaxed)};
  }

 private:
  void computeFactors();

  std::atomic<int32_t> conversion_{0};
  std::atomic<double> samplesPerMs_{0.0};
  std::atomic<double> msPerSample_{0.0};
};

}  // namespace korvane
