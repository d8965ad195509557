#pragma once
// Frame-wise modules on the phase-vocoder frames of the FFT module: every frame slot of a block
// is processed alike, bin by bin, in 32-bit floating point.
//
// SpectralFrameZimble is the shape they share (type id, display name, parameter helpers).
// The binary operators combine two frames with an arithmetic operator that changes only on the
// board's FFT frame clock, so every frame of a block uses one operator; the logic gates compare
// two frames and pick, per bin, a "true" or a "false" pair of frequency and magnitude values.

#include <atomic>
#include <cstdint>

#include "model/fft.h"
#include "model/zimble.h"

namespace korvane {

class SpectralFrameZimble : public Zimble {
 protected:
  SpectralFrameZimble(const char* typeId, const char* typeName);

  // An exposed, linearly scaled real parameter with an empty default text.
  Parameter* addRealParameter(int32_t id, const char* name, double value, int32_t controlType,
                              const char* unit, uint16_t precision, double min, double max,
                              double step);
  // NaN reads as 0.
  double realValue(int32_t id);
  // The same of a parameter the module keeps (none reads as 0).
  static double realValueOf(const Parameter* parameter);
  int32_t intValue(int32_t id);
  bool boolValue(int32_t id);
};

class SpectralBinaryOperator : public SpectralFrameZimble, public FFTSyncListener {
 public:
  static constexpr int32_t kOperatorCount = 6;
  // "+", "-", "*", "/", "Min", "Max".
  static const char* const kSymbols[kOperatorCount];

  ~SpectralBinaryOperator() override;

  void dspSettingsChanged() override;
  void process() override;
  void preDSPInfoChanged() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void frameTick(uint64_t stamp) override;

  int32_t currentOperator() const { return current_.load(std::memory_order_relaxed); }
  int32_t pendingOperator() const { return pending_.load(std::memory_order_relaxed); }

 protected:
  SpectralBinaryOperator(PortKind kind, const char* typeId, const char* typeName);

 private:
  // The listener sits on the frame clock of at most one context at a time.
  void joinFrameClock();
  void leaveFrameClock();

  PortKind kind_;
  std::atomic<int32_t> current_{0};
  std::atomic<int32_t> pending_{0};
  ZimbleContext* frameClockContext_ = nullptr;  // GUI thread only
};

class FrequencyBinaryOperator final : public SpectralBinaryOperator {
 public:
  FrequencyBinaryOperator();
};

class MagBinaryOperator final : public SpectralBinaryOperator {
 public:
  MagBinaryOperator();
};

class SpectralLogicGate : public SpectralFrameZimble {
 public:
  static constexpr int32_t kOperatorCount = 12;
  // "<", "<=", ">", ">=", "==", "!=", "And", "Or", "XOR", "NAND", "NOR", "XNOR".
  static const char* const kSymbols[kOperatorCount];

  void describePorts() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  int32_t gateOperator() const { return operator_.load(std::memory_order_relaxed); }

 protected:
  // compared: the kind of the left and right argument inputs.
  SpectralLogicGate(PortKind compared, const char* typeId, const char* typeName);

 private:
  PortKind compared_;
  std::atomic<int32_t> operator_{0};
};

class FrequencyLogicGate final : public SpectralLogicGate {
 public:
  FrequencyLogicGate();
};

class MagnitudeLogicGate final : public SpectralLogicGate {
 public:
  MagnitudeLogicGate();
};

}  // namespace korvane
