#pragma once
// Frame transforms: gates that keep the bins inside a band, the inversion of a frequency frame
// around its largest value, the scalers (the Pitch Scaler also moves bins along the frequency
// axis), the shifters that rotate a frame and offset its values, and the stretchers that
// resample a frame at fewer points joined by straight lines.

#include <atomic>
#include <cstdint>

#include "modules/spectral/spectral_operators.h"

namespace korvane {

// Passes the bins whose value lies between the two bounds, each bound taken into use one block
// after the block that read it.
class SpectralBandGate : public SpectralFrameZimble {
 public:
  void process() override;

 protected:
  SpectralBandGate(PortKind kind, const char* typeId, const char* typeName);

  // "Bound 1" and "Bound 2", made by each kind and kept for the processing thread: a lookup in
  // the parameter table fails there while another thread holds the parameter lock.
  Parameter* boundParameters_[2] = {nullptr, nullptr};

 private:
  PortKind kind_;
  float bounds_[2] = {0.0f, 0.0f};  // in use; processing thread only
};

class FrequencyGate final : public SpectralBandGate {
 public:
  FrequencyGate();
  void dspSettingsChanged() override;
  void initialize() override;
};

class MagnitudeGate final : public SpectralBandGate {
 public:
  MagnitudeGate();
};

class FrequencyInversion final : public SpectralFrameZimble {
 public:
  FrequencyInversion();
  void process() override;
};

// "com.korvane.PitchScaler".
class FrequencyScaler final : public SpectralFrameZimble {
 public:
  FrequencyScaler();
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 private:
  std::atomic<double> scale_{1.0};
};

class MagnitudeScaler final : public SpectralFrameZimble {
 public:
  MagnitudeScaler();
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

 private:
  std::atomic<double> scale_{1.0};
};

class SpectralShifter : public SpectralFrameZimble {
 public:
  void dspSettingsChanged() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  float horizontalShift() const { return horizontal_.load(std::memory_order_relaxed); }
  float verticalShift() const { return vertical_.load(std::memory_order_relaxed); }

 protected:
  SpectralShifter(PortKind kind, const char* typeId, const char* typeName);

 private:
  void computeHorizontal();
  void computeVertical();

  PortKind kind_;
  std::atomic<float> horizontal_{0.0f};  // H, in bins
  std::atomic<float> vertical_{0.0f};    // V, in Hz for frequencies
};

class FrequencyShifter final : public SpectralShifter {
 public:
  FrequencyShifter();
};

class MagnitudeShifter final : public SpectralShifter {
 public:
  MagnitudeShifter();
};

// The number of points M is one value; the Magnitude Stretcher derives its segment length from
// the M it reads, so the pair always belongs together and never writes past the frame.
class SpectralStretcher : public SpectralFrameZimble {
 public:
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  int32_t points() const { return points_.load(std::memory_order_relaxed); }

 protected:
  SpectralStretcher(PortKind kind, const char* typeId, const char* typeName);
  // M limited to 1 ... bins.
  uint32_t pointsFor(uint32_t bins) const;

  PortKind kind_;

 private:
  void computePoints();
  std::atomic<int32_t> points_{1};
};

class FrequencyStretcher final : public SpectralStretcher {
 public:
  FrequencyStretcher();
  void process() override;
};

class MagnitudeStretcher final : public SpectralStretcher {
 public:
  MagnitudeStretcher();
  void process() override;
};

}  // namespace korvane
