// The server frames a JACK MIDI output gives a board's blocks, frame-exactly and without a
// server: a board in the server's cycles that lost some of them, and a board on a clock of its
// own.

#include "devices/jack_block_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace korvane {
namespace {

constexpr uint32_t kPeriod = 256;

// Where in its cycle the board's block reaches the output: anywhere in the period.
uint32_t phaseOf(int block) { return uint32_t(block * 97 + 13) % kPeriod; }

struct LostCycles {
  uint32_t firstFrame;  // the server's frame of the first cycle (frames wrap)
  int lost;             // cycles the server runs without the board after its tenth block
};

void PrintTo(const LostCycles& c, std::ostream* os) {
  *os << c.lost << " lost from frame " << c.firstFrame;
}

class BoardInServerCycles : public ::testing::TestWithParam<LostCycles> {};

// The board hands one block over in each cycle it runs in. Its messages are never due before
// the cycle after the one it runs in (an output writes them there, or late at a period's first
// frame); between its blocks the frames are the stamps' distance apart, except where it lost
// two cycles or more: there its blocks take the server's frames again.
TEST_P(BoardInServerCycles, BlocksAreNeverDueBeforeTheNextCycleAndKeepTheirDistanceOtherwise) {
  const LostCycles c = GetParam();
  JackBlockFrames frames;
  int64_t stamp = 0;
  uint32_t cycle = 0;
  uint32_t previous = 0;
  for (int block = 0; block < 30; ++block) {
    if (block == 10) cycle += uint32_t(c.lost);
    const uint32_t cycleStart = c.firstFrame + cycle * kPeriod;
    const uint32_t now = cycleStart + phaseOf(block);
    const uint32_t at = frames.frameOf(stamp, 1.0, now, cycleStart, kPeriod, true);
    const std::string where =
        "block " + std::to_string(block) + " after " + std::to_string(c.lost) + " lost cycles";
    EXPECT_GE(int32_t(at - cycleStart), int32_t(kPeriod)) << where;
    EXPECT_LT(int32_t(at - cycleStart), int32_t(3 * kPeriod)) << where;
    if (block > 0) {
      const bool anew = block == 10 && c.lost >= 2;
      if (anew)
        EXPECT_EQ(at, now + 2 * kPeriod) << where;
      else
        EXPECT_EQ(at - previous, kPeriod) << where;
    }
    previous = at;
    stamp += kPeriod;
    ++cycle;
  }
}

INSTANTIATE_TEST_SUITE_P(Cycles, BoardInServerCycles,
                         ::testing::Values(LostCycles{0, 0}, LostCycles{4096, 1},
                                           LostCycles{4096, 2}, LostCycles{4096, 3},
                                           LostCycles{4096, 4}, LostCycles{4096, 5},
                                           LostCycles{4096, 9}, LostCycles{0xFFFFF000u, 3}));

// A board on its own clock hands blocks over when its clock says: its frames follow its stamps
// while they stay from four periods behind the server's clock to sixteen ahead, wherever that
// falls in the server's cycles.
TEST(BoardOnItsOwnClock, KeepsItsStampsDistanceUntilItRunsFarFromTheServer) {
  struct Row {
    int32_t drift;  // the server's clock ahead of the board's stamps when the block comes
    bool anew;      // the block takes the server's clock again
  };
  constexpr int32_t p = int32_t(kPeriod);
  const std::vector<Row> rows{{-3 * p, false},        {-p, false},    {0, false},
                              {3 * p, false},         {5 * p, false}, {6 * p + 1, true},
                              {-17 * p - 16384, true}};
  for (const Row& r : rows) {
    JackBlockFrames frames;
    const uint32_t start = 100000;
    const uint32_t first = frames.frameOf(0, 1.0, start, start, kPeriod, false);
    const uint32_t now = start + 10 * kPeriod + uint32_t(r.drift);
    const uint32_t at = frames.frameOf(10 * kPeriod, 1.0, now, now, kPeriod, false);
    if (r.anew)
      EXPECT_EQ(at, now + 2 * kPeriod) << "drift " << r.drift;
    else
      EXPECT_EQ(at, first + 10 * kPeriod) << "drift " << r.drift;
  }
}

// A board at another rate than the server's: its stamps count its own samples.
TEST(BoardOnItsOwnClock, StampsCountInTheBoardsRate) {
  JackBlockFrames frames;
  const uint32_t first = frames.frameOf(0, 48000.0 / 44100.0, 1000, 1000, kPeriod, false);
  EXPECT_EQ(first, 1000 + 2 * kPeriod);
  EXPECT_EQ(frames.frameOf(44100, 48000.0 / 44100.0, 49000, 49000, kPeriod, false), first + 48000);
}

}  // namespace
}  // namespace korvane
