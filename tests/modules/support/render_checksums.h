#pragma once
// Renders whose every sample is pinned: a table of boards, each rendered offline on several
// placings of its units on the worker threads, and the checksum (FNV-1a, 64 bits, over the bits
// of every recorded sample) each render must give.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>

#include "tests/modules/support/worker_board_render.h"

namespace korvane::testing {

struct Placing {
  WorkerSpread spread;
  uint32_t workers;
  const char* name;
};
inline constexpr Placing kPlacings[] = {{WorkerSpread::Units, 0, "driving thread alone"},
                                        {WorkerSpread::Units, 1, "1 worker, a unit per thread"},
                                        {WorkerSpread::Units, 3, "3 workers, a unit per thread"},
                                        {WorkerSpread::Units, 7, "7 workers, a unit per thread"},
                                        {WorkerSpread::Modules, 3, "3 workers, a module per thread"},
                                        {WorkerSpread::Modules, 7, "7 workers, a module per thread"}};
// The driving thread alone, and with whole units on workers or every cable crossing threads.
inline constexpr Placing kUnitsOnWorkers[] = {kPlacings[0], kPlacings[2]};
inline constexpr Placing kCablesAcross[] = {kPlacings[0], kPlacings[5]};

inline constexpr int32_t kSine = 0, kBandLimitedSaw = 2;

// The standard workload (oscillator i at 110 + 3.7 (i mod 5000) Hz, below the Nyquist frequency
// of either rate here) at the fixture's 44.1 kHz and at the benchmark's rate.
inline constexpr int kFixtureRate = 44100, kWorkloadRate = kStandardWorkloadRate;

struct ChecksumBoard {
  WorkerBoardShape shape;
  size_t blocks;
  uint64_t checksum;
  int rate = kFixtureRate;
  std::span<const Placing> placings = kPlacings;
};

class ChecksumRenderTest : public WorkerBoardRenderTest {
 protected:
  // Every board on each of its placings gives its recorded checksum.
  void expectChecksums(std::span<const ChecksumBoard> boards) {
    for (const ChecksumBoard& board : boards) {
      useRate(board.rate);
      for (const Placing& placing : board.placings) {
        SampleChecksum sum;
        const WorkerBoardRender got =
            render(board.shape, placing.workers, placing.spread, board.blocks);
        ASSERT_EQ(got.size(), board.blocks) << board.shape.name << ", " << placing.name;
        sum.add(got);
        EXPECT_EQ(sum.value(), board.checksum)
            << std::hex << board.shape.name << ", " << placing.name << ": 0x" << sum.value();
      }
    }
  }
};

}  // namespace korvane::testing
