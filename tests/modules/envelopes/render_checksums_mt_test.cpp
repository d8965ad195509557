// Renders whose every sample is pinned: a checksum (FNV-1a, 64 bits, over the bits of every
// recorded sample) of each board's offline render, compared with the value the engine gave
// when the table was written. The boards: the standard workload (sines, and band-limited saws,
// into one-pole low passes fanning into one mixer input) at several sizes, every oscillator
// below the Nyquist frequency; the worker boards (filter chains, fan-in voices, ten-module
// voices), each rendered on the driving thread alone and with 1, 3 and 7 workers (a unit per
// thread, and for 3 and 7 each module of a unit on the next thread); and the nested-group board
// of the offline render tests with its mute and bypass steps. Every render must give the
// recorded checksum. The largest boards are pinned by the slow program beside this one.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/modules/support/render_checksums.h"

namespace korvane::testing {
namespace {

using RenderChecksumsTest = ChecksumRenderTest;

TEST_F(RenderChecksumsTest, BoardsRenderTheRecordedSamplesOnAnyWorkers) {
  const ChecksumBoard boards[] = {
      {standardWorkload("workload, 100 sines", 100, kSine), 24, 0x8068a299ab3a54f5ull},
      {standardWorkload("workload, 1000 sines", 1000, kSine), 24, 0xe1eec7c114f6e005ull},
      {standardWorkload("workload, 3000 sines", 3000, kSine), 12, 0xf1a9b8d521a58d34ull},
      {standardWorkload("workload, 100 saws", 100, kBandLimitedSaw), 24, 0x36692dbb5618d61full},
      {standardWorkload("workload, 1000 saws", 1000, kBandLimitedSaw), 12, 0xacbda59f031f0f2cull},
      {kFilterChains, 24, 0x68907a7351848f27ull},
      {kFanInVoices, 24, 0x08932b4b42eaf639ull},
      {kSynthVoices, 96, 0xf5aac989976b21e3ull},
  };
  expectChecksums(boards);
}

// An oscillator that reads its frequency in place from a Constant renders what it renders from
// the same values handed on by a module that is no Constant (a multiplication by 1): while the
// Constant processes, and while it fades into mute or bypass and stays there (its block then
// ramps and falls silent). The pairs' oscillators on the driving thread and on workers.
TEST_F(RenderChecksumsTest, OscillatorsReadAConstantAsAnyBlockOfTheSameSamples) {
  constexpr int32_t kMultiply = 2;  // the Binary Operator's "Operator"
  const char* const modes[] = {"process", "mute", "bypass"};
  for (const uint32_t workers : {0u, 3u}) {
    BoardText board;
    board.module(kMixerId, "com.korvane.MonoMixer4", "Mixer");
    board.module("level", "com.korvane.Constant", "Level", kConstantValue, 0.5);
    board.module("one", "com.korvane.Constant", "One", kConstantValue, 1.0);
    std::vector<std::string> recorded;
    uint32_t assigned = 0;
    for (uint32_t u = 0; u < std::size(modes); ++u) {
      const std::string hz = frequencyId(u), times = "times" + std::to_string(u);
      board.module(hz, "com.korvane.Constant", "Frequency", kConstantValue, 440.0 + 110.0 * u,
                   modes[u]);
      board.module(times, "com.korvane.BinaryOperator", "Times One", 0, kMultiply);
      board.link(hz, 0, times, 0);
      board.link("one", 0, times, 1);
      for (const std::string& from : {hz, times}) {
        const std::string osc = oscillatorId(uint32_t(recorded.size()));
        board.module(osc, ToneGenerator::kTypeId, "Oscillator", 0, kSine);
        board.link(from, 0, osc, 0);
        board.link("level", 0, osc, 1);
        board.link(osc, 0, kMixerId, 0);
        if (workers != 0) {
          board.assign(osc, 1 + uint32_t(recorded.size()) % workers);
          ++assigned;
        }
        recorded.push_back(osc);
      }
    }
    const WorkerBoardRender got = render(board.text(), assigned, recorded, 48);
    ASSERT_EQ(got.size(), 48u);
    for (uint32_t u = 0; u < std::size(modes); ++u)
      for (size_t b = 0; b < got.size(); ++b)
        ASSERT_EQ(std::memcmp(got[b][2 + 2 * u].data(), got[b][3 + 2 * u].data(),
                              kGroupBlock * sizeof(double)),
                  0)
            << modes[u] << ", " << workers << " workers, block " << b;
    EXPECT_NE(got.back()[2][kGroupBlock / 2], 0.0);  // the processing pair still sounds
  }
}

// The nested-group board of the offline render tests, its inner gain changed through the outer
// group's export and its inner group muted and bypassed from block to block, rendered by the
// offline driver's cycle on this thread.
using NestedGroupChecksumTest = RenderFixture;

TEST_F(NestedGroupChecksumTest, RendersTheRecordedSamples) {
  runSteppedCycles(RenderBoard::kSteppedBlocks);
  ASSERT_EQ(board.rec->blocks.size(), size_t(RenderBoard::kSteppedBlocks));
  SampleChecksum sum;
  sum.add(board.rec->blocks);
  EXPECT_EQ(sum.value(), RenderBoard::kSteppedChecksum) << std::hex << "0x" << sum.value();
}

}  // namespace
}  // namespace korvane::testing
