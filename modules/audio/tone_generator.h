#pragma once
// The basic oscillator: per sample a waveform from frequency, amplitude,
// phase-reset and phase-offset inputs. Sine and ramp (and the other shapes
// without band limiting) read the 512-point shape tables; triangle, saw and
// square with band limiting read the shared band-limited families; noise
// gives uniform random values.

#include <string>
#include <type_traits>

#include "model/zimble.h"

namespace korvane {

class ToneGenerator : public Zimble {
 public:
  static constexpr const char* kTypeId = "com.korvane.Oscillator";

  ToneGenerator();
  ~ToneGenerator() override;

  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void stop() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  int waveType() const { return waveType_; }
  bool bandLimited() const { return bandLimited_; }
  double tablePhase() const { return static_cast<const CycleState*>(cycleState())->tablePhase; }

  BatchKernel batchKernel() const override { return &ToneGenerator::processBatch; }
  // Every path of process() and of the batch kernel writes the whole block.
  bool writesWholeSampleOutput() const override { return true; }
  // The batch kernel of processors without AVX2 (table waves two lanes to a register,
  // band-limited waves one by one), for the tests that compare it where AVX2 is present.
  static BatchKernel twoLaneBatchKernel() { return &ToneGenerator::processBatchTwoLanes; }

  // A block of the table path at one frequency at or below the limit, advancing (not
  // backwards), with no phase offset and no reset: what it reads and the phase it advances.
  struct SteadyTableBlock {  // no member defaults: arrays of them are not cleared per batch
    const float* points;
    const double* wide;  // the same points as doubles (value, slope)
    double advance, increment;
    const double *f, *a, *o;
    double* out;
    double* phase;
  };
  // A block of the band-limited path at one frequency inside (0, Nyquist), with no phase
  // offset and no reset: the rows it reads (second == first without the blend) and the rates.
  struct SteadyBandLimitedBlock {
    const double* first;
    const double* second;
    double firstWeight, secondWeight, gain, ratio;
    uint32_t columns;
    bool blend;
    const double* a;
    double* out;
    double* phase;
  };

 private:
  // Whether this block's inputs are steady: one frequency, no phase reset, the offset
  // unconnected or zero (the blocks process() takes by its steady loops).
  // The state every block reads and writes: in the module, or in the cycle record of the plan
  // that evaluates it.
  struct CycleState {
    double tablePhase = 0.0;
    WaveOscillator states[kBandLimitedShapeCount] = {};
  };
  static_assert(std::is_trivially_copyable_v<CycleState>);
  CycleState& state() { return *static_cast<CycleState*>(cycleState()); }
  // A module's blocks and state this cycle: its record's where the kernel has one.
  struct Cycle {
    CycleState* state;
    const double *f, *a, *r, *o;
    double* out;
    bool oneFrequency;  // the frequency block holds one value (inputHoldsOneValue(0))
  };
  Cycle cycle(CycleRecord* record);
  bool steadyInputs(const Cycle& c) const;
  // Whether this block is a steady table block (then filled in); wide holds each shape's
  // widened points.
  bool steadyTableBlock(const Cycle& c, SteadyTableBlock& block, const double (*wide)[1024]);
  // Whether this block is a steady band-limited block the vector form takes (then filled in).
  bool steadyBandLimitedBlock(const Cycle& c, SteadyBandLimitedBlock& block);
  // Steady blocks of several oscillators side by side in vector lanes (table waves two or
  // four to a register, band-limited waves four), each lane the same operations in the same
  // order as the oscillator's own loop; the other blocks one by one.
  static void processBatch(Zimble* const* modules, CycleRecord* const* records, uint32_t count);
  static void processBatchTwoLanes(Zimble* const* modules, CycleRecord* const* records,
                                   uint32_t count);
  static void processBatchWith(Zimble* const* modules, CycleRecord* const* records,
                               uint32_t count, bool fourLanes);

  // What a block (or one value) reads once: the shape, path and rates.
  struct Settings {
    int wave = 0;
    int family = 0;
    bool bandLimited = false;
    double sampleRate = 0, nyquist = 0, nyquistFloat = 0, increment = 0;
    const float* points = nullptr;
  };
  Settings settings(bool oneValue) const;
  // One sample of the selected path under the one-value rules (process() runs the block rules
  // in a loop per path).
  double step(const Settings& s, double f, double a, double r, double o);
  void process(const Cycle& c);

  // The settings every block reads, on one line.
  alignas(64) std::atomic<int> waveType_{0};
  std::atomic<bool> bandLimited_{true};
  std::atomic<int> family_{0};
  CycleState own_;
};

// "Frequency Input (Hz) [0, <nyquist %f>]" (pulse uses two blanks before the bracket).
std::string frequencyInputName(double nyquist, bool twoBlanks);
// The start phase of a band-limited shape (0.75 for the triangle, else 0).
double bandLimitedStartPhase(int shape);
// One band-limited sample of `osc` at reading position m in [0, 1) for the
// frequency ratio f / sample rate (0 < ratio < 0.5) and amplitude a.
double renderBandLimited(const WaveOscillator& osc, double m, double ratio, double a);

}  // namespace korvane
