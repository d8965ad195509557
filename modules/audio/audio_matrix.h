#pragma once
// The audio routing matrices: every output is the sum of the inputs whose cell to it is on.
// With "Use fade windows" (parameter N * N) a cell switched on or off fades its input in or out
// over the fade length of the DSP configuration (the quarter-sine fade table), so switching
// does not click. AudioMatrix is the fixed 8 x 8 mono kind ("com.korvane.AudioMatrix");
// AudioMatrix2 is any size, mono ("com.korvane.AudioMatrix2_<N>") or stereo
// ("com.korvane.AudioMatrix2S_<N>", one cell per pair of channels).
//
// Threads: a cell change stores its grid word only; the processing thread owns the fade state
// and starts a cell's fade when it sees the word differ from what it last saw, so the fade of a
// change starts with the next block. The sized kind clears only the outputs it wrote in the
// previous block. Leaving the processing mode posts a request to clear every output, carried
// out when processing resumes (for as many blocks as a mode fade lasts), so outputs no cell
// feeds do not keep the bypass copy.

#include <cstdint>
#include <memory>

#include "modules/audio/routing_matrix.h"

namespace korvane {

// What the fixed and the sized audio matrices share; the sized one clears by written flags.
class AudioMatrixCore : public Matrix2 {
 public:
  bool fadeWindows() const { return fadeSwitch_.load(std::memory_order_relaxed); }
  // Every fade direction and position to 0.
  void clearFadeState();
  // Processing-thread state, for tests: fade direction (+1, -1, 0) and position of a cell.
  int32_t fadeDirection(uint32_t input, uint32_t output) const {
    return direction_[cellId(input, output)];
  }
  uint32_t fadePosition(uint32_t input, uint32_t output) const {
    return position_[cellId(input, output)];
  }
  // Sized kind: whether output port o was written by the last block or value.
  bool outputWritten(uint32_t o) const { return written_ != nullptr && written_[o] != 0; }

  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void setMode(int32_t mode, bool fire) override;
  void process() override;
  void processOneValue() override;

 protected:
  AudioMatrixCore(uint32_t size, bool stereo, bool sized);

 private:
  // Steps 1 and 2 of a block of length samples over the port buffers in inPorts_ and outPorts_
  // (length 1 for the one-value path).
  void route(uint32_t length, bool vector);
  void clearOutputs(uint32_t length);

  const bool sized_;
  const uint32_t channels_;
  std::atomic<bool> fadeSwitch_{false};
  // Processing thread.
  bool fadesActive_ = false;
  uint32_t clearBlocks_ = 0;  // blocks left that clear every output
  std::unique_ptr<int8_t[]> seen_;
  std::unique_ptr<uint64_t[]> visit_;  // per row word: cells seen on or fading
  std::unique_ptr<int8_t[]> direction_;
  std::unique_ptr<uint32_t[]> position_;
  std::unique_ptr<uint8_t[]> written_;  // sized kind only, one per output port
  std::unique_ptr<const double*[]> inPorts_;
  std::unique_ptr<double*[]> outPorts_;
  std::unique_ptr<double[]> oneValueInputs_;
};

class AudioMatrix : public AudioMatrixCore {
 public:
  AudioMatrix();
};

class AudioMatrix2 : public AudioMatrixCore {
 public:
  explicit AudioMatrix2(int size, bool stereo = false);
};

}  // namespace korvane
