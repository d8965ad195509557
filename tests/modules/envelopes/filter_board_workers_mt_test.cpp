// Boards of the built-in kinds opened from their board files, their modules on DSP workers as the
// files store it, rendered by the offline driver's own thread: 8 chains of 100 Basic Filter
// stages, and 64 and 200 voices whose cables all end on one mixer input (the 64 also as voices of
// ten modules each). Every render gives the samples of the one-thread render, bit for bit, with
// 1, 3 and 7 workers: a whole chain or voice per thread, or (3 and 7) each module of one on the
// next thread. A board of mixed voices renders
// the same samples with its oscillators and filters evaluated side by side as one by one.

#include <string>
#include <utility>
#include <vector>

#include "tests/modules/support/worker_board_render.h"

namespace korvane::testing {
namespace {

using FilterBoardWorkersTest = WorkerBoardRenderTest;

TEST_F(FilterBoardWorkersTest, EightChainsOfHundredFiltersRenderTheSameSamplesOnAnyWorkers) {
  expectSameRenderOnAnyWorkers(kFilterChains);
}

TEST_F(FilterBoardWorkersTest, SixtyFourVoicesIntoOneMixerInputRenderTheSameSamplesOnAnyWorkers) {
  expectSameRenderOnAnyWorkers(kFanInVoices);
}

// Voices of a synthesizer's work, ten modules each (two oscillators, an envelope on a gate, a
// filter whose cutoff the envelope sweeps, the envelope on its output), over three periods of
// the gates (5 Hz): attacks, decays, sustains, releases and idle stretches, on the driving
// thread and with 1, 3 and 7 workers, the same samples bit for bit. The last block lies in a
// gate's sustain, so every voice still sounds there.
TEST_F(FilterBoardWorkersTest, SixtyFourTenModuleVoicesRenderTheSameSamplesOnAnyWorkers) {
  expectSameRenderOnAnyWorkers(kSynthVoices, 320);
}

// Enough voices on one mixer input that the driving thread alone adds them up in pieces, each
// after the voices it takes are done, while the workers' renders add the gathered blocks at once:
// the same samples, bit for bit.
TEST_F(FilterBoardWorkersTest, TwoHundredVoicesIntoOneMixerInputRenderTheSameSamplesOnAnyWorkers) {
  expectSameRenderOnAnyWorkers(
      WorkerBoardShape{"wide fan-in voices", 200, 1, true, "com.korvane.MonoMixer4"});
}

// Voices of every sort side by side, so that the driving thread's plan evaluates oscillators
// and filters of a window together where it can and alone where it cannot: table waves with
// phases wrapping at different samples (up to nearly every sample), frequencies above the
// limit, zero and negative, band-limited waves, a frequency and a cutoff that move (a slow
// oscillator summed onto a Constant), low and high passes, a one-zero filter, a filter after a
// filter, a muted filter and a bypassed oscillator, an odd number of voices. Rendered with
// every module on the driving thread, with every one but the shared Constants spread over the
// seven workers (modules of different voices side by side on each), and with all of them on one
// worker (whose round groups them as the driving thread's plan does), the samples are the same
// bit for bit.
TEST_F(FilterBoardWorkersTest, MixedVoicesRenderTheSameSamplesTogetherAsAlone) {
  struct Voice {
    double hz;
    int32_t wave;
    int32_t filter;
    bool movingHz = false, movingCutoff = false, secondStage = false;
    const char* oscillatorMode = "process";
    const char* filterMode = "process";
  };
  using F = BasicFilter::Type;
  const Voice voices[] = {
      {110.0, 0, F::kOnePoleLP},
      {5000.0, 5, F::kOnePoleHP},
      {23000.0, 0, F::kOnePoleLP},
      {30000.0, 0, F::kOnePoleHP},
      {0.0, 5, F::kOneZeroLP},
      {-200.0, 0, F::kOnePoleLP, false, false, false, "process", "mute"},
      {440.0, 1, F::kOnePoleHP},
      {12345.6, 0, F::kOnePoleLP, false, false, false, "bypass"},
      {7000.0, 5, F::kOnePoleLP, false, true},
      {60.0, 0, F::kOnePoleLP, false, false, true},
      {300.0, 0, F::kOnePoleHP, true},
      {880.0, 2, F::kOnePoleLP},
      {2500.0, 0, F::kOnePoleHP},
  };
  enum class Placing { DrivingThread, Spread, OneWorker };
  auto text = [&](Placing placing) {
    BoardText board;
    board.module("cutoff", "com.korvane.Constant", "Cutoff", kConstantValue, 2000.0);
    board.module("level", "com.korvane.Constant", "Level", kConstantValue, 0.5);
    board.module("slow", "com.korvane.Constant", "Slow", kConstantValue, 3.0);
    board.module(kMixerId, "com.korvane.MonoMixer4", "Mixer");
    board.module("lfo", ToneGenerator::kTypeId, "Slow Oscillator", 0, 0);
    board.link("slow", 0, "lfo", 0);
    board.link("level", 0, "lfo", 1);
    uint32_t next = 0;
    auto place = [&](const std::string& id) {
      if (placing == Placing::DrivingThread) return;
      board.assign(id, placing == Placing::Spread ? 1 + next % 7 : 1);
      ++next;
    };
    place("lfo");
    uint32_t u = 0;
    for (const Voice& v : voices) {
      const std::string hz = frequencyId(u), osc = oscillatorId(u), filter = filterId(u, 1);
      board.module(hz, "com.korvane.Constant", "Frequency", kConstantValue, v.hz);
      board.module(osc, ToneGenerator::kTypeId, "Oscillator", 0, v.wave, v.oscillatorMode);
      board.module(filter, "com.korvane.BasicFilter", "Filter", 0, v.filter, v.filterMode);
      board.link(hz, 0, osc, 0);
      if (v.movingHz) board.link("lfo", 0, osc, 0);
      board.link("level", 0, osc, 1);
      board.link(osc, 0, filter, 0);
      board.link("cutoff", 0, filter, 1);
      if (v.movingCutoff) board.link("lfo", 0, filter, 1);
      for (const std::string& id : {hz, osc, filter}) place(id);
      std::string end = filter;
      if (v.secondStage) {
        end = filterId(u, 2);
        board.module(end, "com.korvane.BasicFilter", "Filter", 0, F::kOnePoleHP);
        board.link(filter, 0, end, 0);
        board.link("cutoff", 0, end, 1);
        place(end);
      }
      board.link(end, 0, kMixerId, 0);
      ++u;
    }
    return std::pair{board.text(), size_t(next)};
  };
  std::vector<std::string> recorded;
  for (uint32_t u = 0; u < std::size(voices); ++u)
    recorded.push_back(voices[u].secondStage ? filterId(u, 2) : filterId(u, 1));
  const auto [together, none] = text(Placing::DrivingThread);
  const WorkerBoardRender reference = render(together, none, recorded);
  ASSERT_EQ(reference.size(), kWorkerBoardBlocks);
  EXPECT_NE(reference.back()[0][kGroupBlock / 2], 0.0);  // the mix
  for (const Placing placing : {Placing::Spread, Placing::OneWorker}) {
    const auto [spread, assigned] = text(placing);
    EXPECT_EQ(firstDifference(render(spread, assigned, recorded), reference), "")
        << (placing == Placing::Spread ? "spread over the workers" : "on one worker");
  }
}

// Voices in groups of their own (an Oscillator and its Constants inside each), the groups on
// workers as the board file assigns them: every render gives the samples of the one-thread
// render, over enough blocks for a group that runs a block late to show. A module inside a
// group is not assigned: the worker takes the whole group or nothing.
TEST_F(FilterBoardWorkersTest, GroupsOnWorkersRenderTheSameSamplesAndTheirInsidesStayWithThem) {
  constexpr uint32_t kVoices = 4;
  constexpr size_t kBlocks = 600;
  auto text = [&](uint32_t workers, bool insides) {
    BoardText board;
    board.module(kMixerId, "com.korvane.MonoMixer4", "Mixer");
    for (uint32_t u = 0; u < kVoices; ++u) {
      const std::string group = "voice" + std::to_string(u);
      board.modules += "\t\t<ZimbleGroup id=\"" + group + "\" displayName=\"Voice\" version=\"1.0\">\r\n"
                       "\t\t\t<Channel index=\"0\" name=\"Out\" direction=\"output\" type=\"samples\"/>\r\n";
      BoardText inside;
      inside.module(frequencyId(u), "com.korvane.Constant", "Frequency", kConstantValue,
                    110.0 + 37.0 * u);
      inside.module(oscillatorId(u), ToneGenerator::kTypeId, "Oscillator", 0, 0);
      inside.module("level" + std::to_string(u), "com.korvane.Constant", "Level", kConstantValue,
                    0.5);
      inside.link(frequencyId(u), 0, oscillatorId(u), 0);
      inside.link("level" + std::to_string(u), 0, oscillatorId(u), 1);
      inside.link(oscillatorId(u), 0, group, 0);
      board.modules += inside.modules + inside.links + "\t\t</ZimbleGroup>\r\n";
      board.link(group, 0, kMixerId, 0);
      if (workers == 0) continue;
      board.assign(group, 1 + u % workers);
      if (insides) board.assign(oscillatorId(u), 1 + (u + 1) % workers);
    }
    return board.text();
  };
  std::vector<std::string> recorded;
  for (uint32_t u = 0; u < kVoices; ++u) recorded.push_back("voice" + std::to_string(u));
  const WorkerBoardRender reference = render(text(0, false), 0, recorded, kBlocks);
  ASSERT_EQ(reference.size(), kBlocks);
  EXPECT_NE(reference.back()[0][kGroupBlock / 2], 0.0);  // the mix
  for (uint32_t workers : {1u, 3u, 7u}) {
    for (int run = 0; run < 3; ++run) {
      EXPECT_EQ(firstDifference(render(text(workers, false), kVoices, recorded, kBlocks),
                                reference),
                "")
          << workers << " workers, render " << run;
    }
    // The inner oscillators' assignments are refused: the groups alone are on workers.
    EXPECT_EQ(firstDifference(render(text(workers, true), kVoices, recorded, kBlocks), reference),
              "")
        << workers << " workers, inner assignments refused";
  }
}

// The nested-group board of the offline render tests in a board file of the built-in kinds: an
// oscillator into an outer group, which hands its input on to its second output and, with a
// Constant of its own fanned in, to an inner group that multiplies it by a Constant (processing,
// muted or bypassed as the file says). The oscillator and the outer group on workers as the
// file assigns them render the samples of the driving thread alone, over enough blocks for a
// block handed out twice to show.
TEST_F(FilterBoardWorkersTest, NestedGroupsWithTheirSourceOnWorkersRenderTheSameSamples) {
  constexpr size_t kBlocks = 600;
  auto text = [](const char* innerMode, uint32_t sourceThread, uint32_t outerThread) {
    BoardText board;
    board.module(kMixerId, "com.korvane.MonoMixer4", "Mixer");
    board.module("hz", "com.korvane.Constant", "Frequency", kConstantValue, 330.0);
    board.module("level", "com.korvane.Constant", "Level", kConstantValue, 0.5);
    board.module("osc", ToneGenerator::kTypeId, "Oscillator", 0, 0);
    board.link("hz", 0, "osc", 0);
    board.link("level", 0, "osc", 1);
    BoardText inner;
    inner.module("gain", "com.korvane.Constant", "Gain", kConstantValue, 2.0);
    inner.module("times", "com.korvane.BinaryOperator", "Times", 0, 2);  // "*"
    inner.link("g2", 0, "times", 0);
    inner.link("gain", 0, "times", 1);
    inner.link("times", 0, "g2", 0);
    BoardText outer;
    outer.module("bias", "com.korvane.Constant", "Bias", kConstantValue, 0.5);
    outer.link("g1", 0, "g2", 0);
    outer.link("bias", 0, "g2", 0);
    outer.link("g2", 0, "g1", 0);
    outer.link("g1", 0, "g1", 1);
    auto channel = [](uint32_t index, const char* direction) {
      return "<Channel index=\"" + std::to_string(index) + "\" name=\"" + direction +
             "\" direction=\"" + direction + "\" type=\"samples\"/>\r\n";
    };
    board.modules += "\t\t<ZimbleGroup id=\"g1\" displayName=\"G1\" version=\"1.0\">\r\n" +
                     channel(0, "input") + channel(0, "output") + channel(1, "output") +
                     outer.modules +
                     "<ZimbleGroup id=\"g2\" displayName=\"G2\" processingMode=\"" +
                     innerMode + "\" version=\"1.0\">\r\n" + channel(0, "input") +
                     channel(0, "output") + inner.modules + inner.links + "</ZimbleGroup>\r\n" +
                     outer.links + "\t\t</ZimbleGroup>\r\n";
    board.link("osc", 0, "g1", 0);
    board.link("g1", 0, kMixerId, 0);
    board.link("g1", 1, kMixerId, 1);
    board.assign("osc", sourceThread);
    board.assign("g1", outerThread);
    return board.text();
  };
  // Thread 0 the driving thread, t > 0 worker t - 1.
  const struct {
    uint32_t source, outer;
  } placements[] = {{1, 1}, {1, 2}, {2, 1}, {1, 0}, {0, 1}};
  const std::vector<std::string> recorded{"g1", "osc"};
  for (const char* mode : {"process", "mute", "bypass"}) {
    const WorkerBoardRender reference = render(text(mode, 0, 0), 0, recorded, kBlocks);
    ASSERT_EQ(reference.size(), kBlocks);
    // The outer group's first output from the oscillator's block as the board says, its second
    // the oscillator's block.
    const auto& last = reference.back();
    EXPECT_NE(last[3][kGroupBlock / 2], 0.0) << mode;
    for (uint32_t k = 0; k < kGroupBlock; ++k) {
      const double x = last[3][k];
      const double out0 = mode[0] == 'p' ? 2.0 * (x + 0.5) : mode[0] == 'm' ? 0.0 : x + 0.5;
      ASSERT_EQ(last[2][k], out0) << mode << " @" << k;
    }
    for (const auto& p : placements) {
      const size_t assigned = (p.source != 0 ? 1 : 0) + (p.outer != 0 ? 1 : 0);
      for (int run = 0; run < 3; ++run)
        EXPECT_EQ(firstDifference(render(text(mode, p.source, p.outer), assigned, recorded, kBlocks),
                                  reference),
                  "")
            << mode << ", oscillator on thread " << p.source << ", outer group on thread "
            << p.outer << ", render " << run;
    }
  }
}

}  // namespace
}  // namespace korvane::testing
