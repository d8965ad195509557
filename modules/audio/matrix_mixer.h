#pragma once
// An N x N gain matrix: every input (or input pair) is added into every output (pair) with the
// gain of its cell. Cell (i, j) is parameter i * N + j, a linear factor shown in dB; every cell
// change ramps on its own, from the gain in use, over the shared ramp length.

#include <cstdint>
#include <memory>

#include "model/zimble.h"
#include "modules/audio/gain_ramp.h"

namespace korvane {

class MatrixMixer;

// Builds the matrix mixer's editor panel (installed by the editors subsystem); without it the
// generic editor is used.
using MatrixMixerEditorFactory = ContainedGUI* (*)(MatrixMixer* mixer, void* parentWindow);
void setMatrixMixerEditorFactory(MatrixMixerEditorFactory factory);

class MatrixMixer : public Zimble {
 public:
  // "com.korvane.MatrixMixer" + ("S" when stereo) + "_" + N.
  MatrixMixer(uint32_t size, bool stereo);
  ~MatrixMixer() override;

  uint32_t rows() const { return size_; }
  uint32_t columns() const { return size_; }
  uint32_t parameterStride() const { return 1; }
  bool isStereo() const { return stereo_; }
  // The cell's ramp (processing-thread state; for tests and meters).
  const GainRamp& cell(uint32_t input, uint32_t output) const {
    return cells_[input * size_ + output];
  }

  void initialize() override;
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void processOneValue() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

 private:
  const uint32_t size_;
  const bool stereo_;
  std::unique_ptr<GainRamp[]> cells_;
};

}  // namespace korvane
