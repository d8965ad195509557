// The basic (first-order) filter: one-pole gains, the -3 dB points of the one-zero and
// bilinear designs, per-sample frequency changes, state clearing, the limits of the frequency
// input and the one-value step.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

#include "modules/envelopes/basic_filter.h"
#include "tests/modules/envelopes/first_second_order_test_support.h"

namespace korvane::testing {
namespace {

const char* const kBasicTypeNames[6] = {"one-pole HP", "one-pole LP", "one-zero HP",
                                        "one-zero LP", "bilinear HP", "bilinear LP"};

struct BasicRig : FilterRig<BasicFilter> {
  BasicRig(int type, SignalOf signal, SignalOf frequency)
      : FilterRig<BasicFilter>(kSteadyRate, 64, std::move(signal), {std::move(frequency)}) {
    setReal(*filter, 0, type);
  }
};

TEST(BasicFilter, OnePoleGainsFollowTheirTransferFunctions) {
  const double fc = 2000.0, c = std::exp(-2.0 * std::numbers::pi * fc / kSteadyRate);
  for (double hz : {30.0, 200.0, 700.0, 1500.0, 2000.0, 3000.0, 6000.0, 11000.0, 18000.0, 23000.0}) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * hz / kSteadyRate);
    const std::complex<double> low = (1.0 - c) / (1.0 - c * z1);
    BasicRig lp(BasicFilter::kOnePoleLP, steadySine(hz), constantSignal(fc));
    BasicRig hp(BasicFilter::kOnePoleHP, steadySine(hz), constantSignal(fc));
    EXPECT_NEAR(steadyGain(lp, hz), std::abs(low), 1e-6) << hz;
    EXPECT_NEAR(steadyGain(hp, hz), std::abs(1.0 - low), 1e-6) << hz;
  }
}

TEST(BasicFilter, OneZeroAndBilinearTypesAreThreeDecibelsDownAtTheirFrequency) {
  const struct {
    int type;
    double hz;
  } cases[] = {{BasicFilter::kOneZeroHP, 3000.0},    {BasicFilter::kOneZeroHP, 9000.0},
               {BasicFilter::kOneZeroLP, 14000.0},   {BasicFilter::kOneZeroLP, 19000.0},
               {BasicFilter::kBilinearHP, 500.0},    {BasicFilter::kBilinearHP, 5000.0},
               {BasicFilter::kBilinearLP, 500.0},    {BasicFilter::kBilinearLP, 15000.0}};
  for (const auto& c : cases) {
    BasicRig rig(c.type, steadySine(c.hz), constantSignal(c.hz));
    EXPECT_NEAR(decibels(steadyGain(rig, c.hz)), decibels(std::sqrt(0.5)), 0.01)
        << kBasicTypeNames[c.type] << " at " << c.hz;
  }
}

// Frequencies of each type inside its working range (the one-zero low pass above fs/4).
double lowBasicHz(int type) { return type == BasicFilter::kOneZeroLP ? 13000.0 : 1000.0; }
double highBasicHz(int type) { return type == BasicFilter::kOneZeroLP ? 20000.0 : 6000.0; }

TEST(BasicFilter, AnAudioRateFrequencyChangesTheResponseAtItsSample) {
  for (int type = 0; type < 6; ++type) {
    const double f1 = lowBasicHz(type), f2 = highBasicHz(type);
    BasicRig steady(type, whiteNoiseAt, constantSignal(f1));
    BasicRig stepped(type, whiteNoiseAt, [f1, f2](int64_t i) { return i < 100 ? f1 : f2; });
    const auto a = steady.renderOutputs(256);
    const auto b = stepped.renderOutputs(256);
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(a[i], b[i]) << kBasicTypeNames[type] << " " << i;
    EXPECT_NE(a[100], b[100]) << kBasicTypeNames[type];
    // Modulated at audio rate, the block path keeps the per-sample formulas of one value.
    auto swept = [f1, f2](int64_t i) { return f1 + (f2 - f1) * (0.5 + 0.5 * std::sin(0.05 * i)); };
    BasicRig block(type, whiteNoiseAt, swept);
    BasicRig single(type, whiteNoiseAt, swept);
    const auto x = block.renderOutputs(640);
    const auto y = single.renderOneValue(640);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], y[i]) << kBasicTypeNames[type] << " " << i;
  }
}

TEST(BasicFilter, TypeChangeClearsTheStateAndStoppingKeepsIt) {
  BasicRig rig(BasicFilter::kOnePoleLP, constantSignal(1.0), constantSignal(1000.0));
  BasicRig twin(BasicFilter::kOnePoleLP, constantSignal(1.0), constantSignal(1000.0));
  rig.renderOutputs(640);
  twin.renderOutputs(640);
  rig.filter->stop();
  EXPECT_EQ(rig.renderOutputs(64), twin.renderOutputs(64));
  setReal(*rig.filter, 0, BasicFilter::kBilinearLP);
  const double t = std::tan(std::numbers::pi * 1000.0 / kSteadyRate), k = (1 - t) / (1 + t);
  EXPECT_EQ(rig.renderOutputs(1)[0], 0.5 * (1.0 + 0.0) * (1.0 - k));  // x1 = y = 0
}

// Each case renders the same noise at `f` and at `same`; both must agree sample for sample.
TEST(BasicFilter, FrequencyLimitsOfEachType) {
  const double fs = kSteadyRate, nyquist = fs / 2, top = 0.99 * nyquist;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    int type;
    double f, same;
  } cases[] = {
      {BasicFilter::kOnePoleLP, -3000.0, 0.0},      {BasicFilter::kOnePoleLP, nan, 0.0},
      {BasicFilter::kOnePoleHP, -3000.0, 0.0},      {BasicFilter::kOnePoleLP, 0.8 * fs, top},
      {BasicFilter::kOnePoleHP, nyquist, top},      {BasicFilter::kOneZeroHP, 20000.0, fs / 4 - 0.001},
      {BasicFilter::kOneZeroHP, -5.0, 0.0},         {BasicFilter::kOneZeroHP, nan, 0.0},
      {BasicFilter::kOneZeroLP, 0.8 * fs, top},     {BasicFilter::kOneZeroLP, nyquist, top},
      {BasicFilter::kOneZeroLP, nan, fs / 4 + 0.001}, {BasicFilter::kOneZeroLP, 100.0, fs / 4 + 0.001},
      {BasicFilter::kBilinearHP, nyquist, top},     {BasicFilter::kBilinearLP, 2 * nyquist, top},
      {BasicFilter::kBilinearLP, -100.0, 0.0},      {BasicFilter::kBilinearHP, nan, 0.0},
  };
  for (const auto& c : cases) {
    BasicRig limited(c.type, whiteNoiseAt, constantSignal(c.f));
    BasicRig reference(c.type, whiteNoiseAt, constantSignal(c.same));
    const auto a = limited.renderOutputs(4096);
    const auto b = reference.renderOutputs(4096);
    for (size_t i = 0; i < a.size(); ++i) {
      ASSERT_TRUE(std::isfinite(a[i])) << kBasicTypeNames[c.type] << " at " << c.f;
      ASSERT_EQ(a[i], b[i]) << kBasicTypeNames[c.type] << " at " << c.f << ", sample " << i;
    }
  }
  // An unconnected frequency reads 0: the one-pole low pass holds its (zero) state.
  FilterRig<BasicFilter> open(kSteadyRate, 64, whiteNoiseAt, {});
  setReal(*open.filter, 0, BasicFilter::kOnePoleLP);
  for (double v : open.renderOutputs(256)) ASSERT_EQ(v, 0.0);
  EXPECT_EQ(open.filter->getPorts(kSideInput)[1].name, "Frequency Input (Hz) [0, 24000.000000]");
}

TEST(BasicFilter, OneValueStepGivesTheBlockPathsSamples) {
  for (int type = 0; type < 6; ++type) {
    const double hz = type == BasicFilter::kOneZeroLP ? 15000.0 : 5000.0;
    expectOneValueMatchesBlocks<BasicFilter>(kBasicTypeNames[type], {hz},
                                             [type](BasicFilter& f) { setReal(f, 0, type); });
  }
}

// The one-zero low pass limits the angle of one value (pi/2 + 0.001 .. pi - 0.001) where blocks
// limit the frequency (fs/4 + 0.001 Hz .. 0.99 x Nyquist): below fs/4 and from Nyquist up the
// two paths differ, each by its own limit.
TEST(BasicFilter, OneZeroLowPassLimitsOfBlocksAndOfOneValue) {
  const double fs = kSteadyRate;
  auto blocks = [](double hz) {
    BasicRig r(BasicFilter::kOneZeroLP, whiteNoiseAt, constantSignal(hz));
    return r.renderOutputs(640);
  };
  auto single = [](double hz) {
    BasicRig r(BasicFilter::kOneZeroLP, whiteNoiseAt, constantSignal(hz));
    return r.renderOneValue(640);
  };
  // Below fs/4.
  EXPECT_EQ(blocks(3000.0), blocks(fs / 4 + 0.001));
  EXPECT_EQ(single(3000.0), single(0.0));
  EXPECT_NE(blocks(3000.0), single(3000.0));
  // At and above Nyquist.
  EXPECT_EQ(blocks(fs / 2), blocks(0.99 * fs / 2));
  EXPECT_EQ(single(fs / 2), single(0.9 * fs));
  EXPECT_NE(blocks(fs / 2), single(fs / 2));
  for (double v : single(fs / 2)) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

// Batches of filters as a plan hands them to the kind's kernel, beside twins processed one by
// one: each count of filters (singles, whole and partial groups of four, more than one pass and
// more than one chunk of the kernel) with low and high passes mixed, a few filters whose cutoff
// moves within the block or that are of another type (the kernel processes those alone), each on
// its own noise. After a first block that starts every filter's state, every block of the batch
// equals its twin's bit for bit.
TEST(BasicFilter, BatchGivesEachFilterTheSamplesOfItsOwnProcessing) {
  constexpr int64_t kBlocks = 5;
  for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 13u, 21u, 24u, 25u, 47u, 50u, 97u}) {
    Board board(kSteadyRate, 64);
    SignalSource& cutoff = board.source(constantSignal(2000.0));
    SignalSource& moving = board.source([](int64_t i) { return 1500.0 + double(i % 7); });
    std::vector<SignalSource*> signals;
    std::vector<BasicFilter*> alone, batched;
    std::vector<Zimble*> modules;
    for (uint32_t k = 0; k < count; ++k) {
      signals.push_back(&board.source([k](int64_t i) { return whiteNoiseAt(i + 977 * k); }));
      const int type = k % 11 == 6   ? BasicFilter::kOneZeroHP
                       : k % 3 == 1 ? BasicFilter::kOnePoleHP
                                    : BasicFilter::kOnePoleLP;
      for (auto* set : {&alone, &batched}) {
        BasicFilter& f = board.add<BasicFilter>();
        setReal(f, 0, type);
        Board::connect(*signals.back(), 0, f, 0);
        Board::connect(k % 9 == 4 ? moving : cutoff, 0, f, 1);
        f.start();
        set->push_back(&f);
      }
      modules.push_back(batched.back());
    }
    const Zimble::BatchKernel kernel = batched.front()->batchKernel();
    ASSERT_NE(kernel, nullptr);
    auto pull = [](Zimble& m, int64_t stamp) {
      double* block = nullptr;
      m.pull(&m.getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
    };
    for (int64_t b = 0; b < kBlocks; ++b) {
      const int64_t stamp = b * 64;
      pull(cutoff, stamp), pull(moving, stamp);
      for (SignalSource* s : signals) pull(*s, stamp);
      for (BasicFilter* f : alone) pull(*f, stamp);
      if (b == 0) {
        for (BasicFilter* f : batched) pull(*f, stamp);  // the inputs now read in place
      } else {
        kernel(modules.data(), nullptr, count);
      }
      for (uint32_t k = 0; k < count; ++k) {
        ASSERT_EQ(batched[k]->sampleInput(0), signals[k]->sampleOutput(0));
        for (uint32_t i = 0; i < 64; ++i)
          ASSERT_EQ(batched[k]->sampleOutput(0)[i], alone[k]->sampleOutput(0)[i])
              << count << " filters, filter " << k << ", block " << b << ", sample " << i;
      }
    }
  }
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

// Chains of filters, each reading the one before, as a plan hands them to the kind's chain
// kernel (one chain, or several with their stages interleaved, more than the kernel follows at
// once), beside twin chains processed by their pulls: chain lengths around the kernel's passes
// of four, eight and twelve stages, and chains of low passes, of high passes and mixed, with a
// stage whose cutoff moves, one of another type and one whose cutoff is an earlier stage's output
// (each ends the stages run side by side before it). After a first block that starts every
// filter's state, every stage's block equals its twin's bit for bit.
TEST(BasicFilter, ChainGivesEachStageTheSamplesOfItsOwnProcessing) {
  constexpr int64_t kBlocks = 5;
  enum Stage { LP, HP, Moving, OneZero, ReadsEarlier };
  const struct {
    const char* name;
    std::vector<Stage> pattern;  // repeated over each chain
  } mixes[] = {{"low passes", {LP}},
               {"high passes", {HP}},
               {"low and high passes", {LP, LP, LP, HP, HP}},
               {"a moving cutoff", {LP, LP, LP, LP, LP, Moving}},
               {"another type", {LP, LP, OneZero, LP, LP, LP, LP, LP, LP, LP}},
               {"an earlier stage's output as cutoff", {LP, LP, LP, ReadsEarlier, LP, LP, LP}}};
  for (const auto& mix : mixes)
    for (uint32_t chainCount : {1u, 2u, 5u})
      for (uint32_t block : {32u, 64u})
        for (uint32_t count : {2u, 3u, 4u, 5u, 8u, 9u, 12u, 13u, 17u, 31u}) {
          Board board(kSteadyRate, block);
          SignalSource& cutoff = board.source(constantSignal(2000.0));
          SignalSource& moving = board.source([](int64_t i) { return 1500.0 + double(i % 7); });
          std::vector<SignalSource*> noise;
          std::vector<std::vector<BasicFilter*>> alone(chainCount), chained(chainCount);
          std::vector<Zimble*> modules;  // stage by stage, the chains' stages interleaved
          for (uint32_t c = 0; c < chainCount; ++c)
            noise.push_back(&board.source([c](int64_t i) { return whiteNoiseAt(i + 977 * c); }));
          for (uint32_t k = 0; k < count; ++k)
            for (uint32_t c = 0; c < chainCount; ++c) {
              const Stage stage = mix.pattern[(k + c) % mix.pattern.size()];
              for (auto* chain : {&alone[c], &chained[c]}) {
                BasicFilter& f = board.add<BasicFilter>();
                setReal(f, 0,
                        stage == HP        ? BasicFilter::kOnePoleHP
                        : stage == OneZero ? BasicFilter::kOneZeroLP
                                           : BasicFilter::kOnePoleLP);
                if (chain->empty())
                  Board::connect(*noise[c], 0, f, 0);
                else
                  Board::connect(*chain->back(), 0, f, 0);
                if (stage == ReadsEarlier && k >= 2)
                  Board::connect(*(*chain)[k - 2], 0, f, 1);
                else
                  Board::connect(stage == Moving ? moving : cutoff, 0, f, 1);
                f.start();
                chain->push_back(&f);
              }
              modules.push_back(chained[c].back());
            }
          const Zimble::BatchKernel kernel = chained[0].front()->chainKernel();
          ASSERT_NE(kernel, nullptr);
          auto pull = [](Zimble& m, int64_t stamp) {
            double* out = nullptr;
            m.pull(&m.getPorts(kSideOutput)[0], stamp, &out, nullptr, nullptr, nullptr);
          };
          for (int64_t b = 0; b < kBlocks; ++b) {
            const int64_t stamp = b * block;
            pull(cutoff, stamp), pull(moving, stamp);
            for (SignalSource* s : noise) pull(*s, stamp);
            for (uint32_t c = 0; c < chainCount; ++c) {
              pull(*alone[c].back(), stamp);
              if (b == 0) pull(*chained[c].back(), stamp);  // the inputs now read in place
            }
            if (b != 0) kernel(modules.data(), nullptr, uint32_t(modules.size()));
            for (uint32_t c = 0; c < chainCount; ++c)
              for (uint32_t k = 0; k < count; ++k) {
                const BasicFilter& f = *chained[c][k];
                if (k > 0) { ASSERT_EQ(f.sampleInput(0), chained[c][k - 1]->sampleOutput(0)); }
                for (uint32_t i = 0; i < block; ++i)
                  ASSERT_EQ(f.sampleOutput(0)[i], alone[c][k]->sampleOutput(0)[i])
                      << mix.name << ", " << chainCount << " chains of " << count
                      << " stages, block " << block << ": chain " << c << ", stage " << k
                      << ", block " << b << ", sample " << i;
              }
          }
        }
}

}  // namespace
}  // namespace korvane::testing
