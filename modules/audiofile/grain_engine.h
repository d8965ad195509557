#pragma once
// The grain engine shared by the granulators: two voices read a stereo source at random start
// points with a randomly wandering speed; one voice sounds alone for a random static length,
// then the other takes over through a raised-cosine crossfade, and each new grain may be silent
// by a random draw.
//
// Phases: 0 crossfade A to B, 1 crossfade B to A, 2 A alone, 3 B alone. Read positions are kept
// in [0, W); each voice reads with 2-point linear interpolation, so the source must hold W + 1
// samples per channel.
//
// Threads: everything runs on the processing thread except requestFade, which any other thread
// may call; the crossfade table is refilled by the processing thread at the start of the next
// block, so the table it reads is never rewritten under it. Tables are allocated by
// allocateTable, never while processing.

#include <atomic>
#include <cstdint>

#include "runtime/random.h"

namespace korvane {

class GrainEngine {
 public:
  // Where the continuous draws come from: the 64-bit uniform draw or the 32-bit one widened.
  enum class UniformDraw { Double, Single };

  // Parameter values read once per block; lengths are in samples.
  struct BlockSettings {
    int32_t staticA = 0, staticB = 0;  // the two static lengths, in either order
    double zeroPercent = 0.5;          // the share of grains that sound
    double minPitch = -2.0, maxPitch = 0.0;
    double changePitch = 0.005;
    double stretch1 = 1.0, stretch2 = 0.005;
    double spanUnit = 0.0;  // the source samples that Stretch 1 = 1.0 spreads grain starts over
  };
  // The settings from a granulator's run of values in its parameter order: Zero Percent, Min
  // Pitch, Max Pitch, Change Pitch, Stretch 1, Stretch 2. Lengths and span are left to the caller.
  static BlockSettings fromValues(const std::atomic<double>* zeroPercentOnward);

  explicit GrainEngine(UniformDraw draw);
  ~GrainEngine();
  GrainEngine(const GrainEngine&) = delete;
  GrainEngine& operator=(const GrainEngine&) = delete;

  // Allocates the crossfade table for lengths up to capacity and fills it for `length`; frees
  // any previous table. Not beside processing.
  void allocateTable(int32_t capacity, int32_t length);
  void freeTable();
  // Asks for a crossfade of `length` samples (below 1 gives 1, above the capacity the capacity);
  // the next block takes it and restarts the crossfade index. Any thread.
  void requestFade(int32_t length);
  // Refills the table for the latest requested length at once. Not beside processing.
  void applyFade();

  // Grain state back to its start: positions, anchor, countdowns and flags 0, phase 2 (voice A
  // alone, so the first crossfade starts after one sample), crossfade index 0.
  void resetGrains();
  void setWrapBound(double w) { wrap_ = w; }
  void seedDiscrete(uint32_t seed) { discrete_.seed(seed); }

  // Takes the block's settings (and a pending crossfade length), then renders n samples of the
  // source into the outputs.
  void beginBlock(const BlockSettings& settings);
  void render(const double* left, const double* right, double* outLeft, double* outRight,
              uint32_t n);

  // The state, as tests and editors read it.
  int32_t phase() const { return phase_; }
  int32_t crossfadeLength() const { return fadeLength_; }
  int32_t crossfadeIndex() const { return fadeIndex_; }
  const double* crossfadeTable() const { return table_; }
  int32_t staticBase() const { return staticBase_; }
  int32_t staticRange() const { return staticRange_; }
  int32_t zeroThreshold() const { return zeroThreshold_; }
  int32_t countdown(int voice) const { return voices_[voice].countdown; }
  bool silent(int voice) const { return voices_[voice].silent; }
  double position(int voice) const { return voices_[voice].position; }
  double increment(int voice) const { return voices_[voice].increment; }
  double anchor() const { return anchor_; }

  // w[j] = 0.5 - 0.5 cos(pi j / L) for j < L: rises from exactly 0 to just below 1.
  static void fillCrossfade(double* table, int32_t length);

 private:
  struct Voice {
    double position = 0.0;
    double increment = 0.0;
    int32_t countdown = 0;
    bool silent = false;
  };

  double uniform() const;
  void read(const Voice& v, const double* left, const double* right, double& l, double& r) const;
  void advance(Voice& v) const;
  void walk(Voice& v) const;
  void startGrain(Voice& v);
  int32_t drawCountdown();
  bool drawSilent();
  void endCrossfade();

  const UniformDraw draw_;
  Random15 discrete_;
  double* table_ = nullptr;
  int32_t tableCapacity_ = 0;
  std::atomic<int32_t> requestedFade_{1};
  std::atomic<uint32_t> fadeRequests_{0};  // bumped by every request, so an equal length still
                                           // restarts the crossfade
  uint32_t fadeTaken_ = 0;

  double wrap_ = 0.0;
  int32_t staticBase_ = 0, staticRange_ = 0;
  int32_t zeroThreshold_ = 0;
  int32_t fadeLength_ = 1;
  int32_t phase_ = 2;
  int32_t fadeIndex_ = 0;
  double pitchLow_ = 0.0, pitchHigh_ = 0.0;
  double walkWidth_ = 0.0, walkHalfWidth_ = 0.0;
  double stretch1_ = 0.0, stretch2_ = 0.0;
  double span_ = 0.0;
  double anchor_ = 0.0;
  Voice voices_[2];
};

}  // namespace korvane
