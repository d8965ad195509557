// The binary operators and logic gates on hand-made frames: their tables in every frame slot
// (one frame per block, and four), the renames they ask for, and the ports of the gates.

#include <cmath>
#include <string>
#include <vector>

#include "tests/modules/spectral/spectral_frames_test_support.h"

namespace korvane::testing {
namespace {

struct OperatorsBenchShape {
  uint32_t block;
  int32_t fft;
  uint32_t overlap;
  uint32_t frames;
};
// FFT 512: one frame per block (block 256, overlap 2) and four (block 512, overlap 4).
const OperatorsBenchShape kOperatorsShapes[] = {{256, 512, 2, 1}, {512, 512, 4, 4}};

// Input pairs per bin (the last pair repeats over the remaining bins).
const std::vector<float> kOperandA = {3.0f, 3.0f, 3.0f, 2.0f, 0.0f, -4.0f, 5.0f};
const std::vector<float> kOperandB = {1e-10f, 1e-9f, -5e-10f, 2.0f, -0.0f, 2.0f, 1.0f};

TEST(SpectralBinaryOperator, TablesInEveryFrameSlot) {
  const struct {
    int32_t op;
    std::vector<float> expected;
  } rows[] = {
      {0, {3.0f, 3.0f, 3.0f, 4.0f, 0.0f, -2.0f, 6.0f}},
      {1, {3.0f, 3.0f, 3.0f, 0.0f, 0.0f, -6.0f, 4.0f}},
      {2, {3e-10f, 3e-9f, -1.5e-9f, 4.0f, -0.0f, -8.0f, 5.0f}},
      // "/" near zero (|b| <= 5e-10) gives 1.
      {3, {1.0f, 3.0f / 1e-9f, 1.0f, 1.0f, 1.0f, -2.0f, 5.0f}},
      {4, {1e-10f, 1e-9f, -5e-10f, 2.0f, 0.0f, -4.0f, 1.0f}},
      {5, {3.0f, 3.0f, 3.0f, 2.0f, 0.0f, 2.0f, 5.0f}},
  };
  for (const OperatorsBenchShape& shape : kOperatorsShapes) {
    for (const char* id : {"com.korvane.FrequencyBinaryOperator", "com.korvane.MagBinaryOperator"}) {
      SCOPED_TRACE(std::string(id) + " frames " + std::to_string(shape.frames));
      SpectralFrameBench bench(shape.block, shape.fft, shape.overlap);
      ASSERT_EQ(bench.frames(), shape.frames);
      Zimble& op = bench.make(id);
      const PortKind kind = std::string(id).find("Frequency") != std::string::npos
                                ? PortKind::Frequency
                                : PortKind::Magnitude;
      EXPECT_EQ(op.portCount(kSideInput, kind), 2u);
      EXPECT_EQ(op.portCount(kSideOutput, kind), 1u);
      SpectralFeed& feed = kind == PortKind::Frequency ? bench.feed(2, 0) : bench.feed(0, 2);
      SpectralFrameBench::connect(feed, 0, op, 0);
      SpectralFrameBench::connect(feed, 1, op, 1);
      for (const auto& row : rows) {
        SCOPED_TRACE("operator " + std::to_string(row.op));
        for (uint32_t f = 0; f < bench.frames(); ++f) {
          feed.setFrame(kind, 0, f, kOperandA);
          feed.setFrame(kind, 1, f, kOperandB);
        }
        setReal(op, 0, row.op);
        bench.context.sync.tick(0, false);  // one block per hop here: takes it into use
        bench.cycle(op);
        for (uint32_t f = 0; f < bench.frames(); ++f) {
          const float* out = spectralOut(op, kind, 0, f);
          for (uint32_t k = 0; k < bench.bins(); ++k) {
            const float want = row.expected[std::min<size_t>(k, row.expected.size() - 1)];
            ASSERT_FLOAT_EQ(out[k], want) << "bin " << k << " frame " << f;
          }
        }
        // "Min" and "Max" of equal values give input 1's: 0 against -0 stays +0.
        if (row.op == 4 || row.op == 5) { EXPECT_FALSE(std::signbit(spectralOut(op, kind)[4])); }
      }
    }
  }
}

TEST(SpectralBinaryOperator, DivisionByAnUnconnectedInputGivesOne) {
  SpectralFrameBench bench(512, 512, 4);
  Zimble& op = bench.make("com.korvane.MagBinaryOperator");
  SpectralFeed& feed = bench.feed(0, 1);
  SpectralFrameBench::connect(feed, 0, op, 0);
  feed.set(PortKind::Magnitude, 0, {0.25f, 7.0f});
  setReal(op, 0, 3);
  bench.context.sync.tick(0, false);
  bench.cycle(op);
  for (uint32_t f = 0; f < bench.frames(); ++f)
    for (uint32_t k = 0; k < bench.bins(); ++k)
      ASSERT_EQ(spectralOut(op, PortKind::Magnitude, 0, f)[k], 1.0f) << k;
}

// Four frames per block: each frame slot is combined from its own input frames.
TEST(SpectralBinaryOperator, EveryFrameSlotIsCombinedOnItsOwn) {
  SpectralFrameBench bench(512, 512, 4);
  Zimble& op = bench.make("com.korvane.FrequencyBinaryOperator");
  SpectralFeed& feed = bench.feed(2, 0);
  SpectralFrameBench::connect(feed, 0, op, 0);
  SpectralFrameBench::connect(feed, 1, op, 1);
  for (uint32_t f = 0; f < bench.frames(); ++f) {
    feed.setFrame(PortKind::Frequency, 0, f, {float(f + 1)});
    feed.setFrame(PortKind::Frequency, 1, f, {10.0f * float(f + 1)});
  }
  bench.cycle(op);
  for (uint32_t f = 0; f < bench.frames(); ++f)
    EXPECT_EQ(spectralOut(op, PortKind::Frequency, 0, f)[100], 11.0f * float(f + 1)) << f;
}

// Created with a saved operator, a module keeps its name; every later change asks for the symbol.
TEST(SpectralBinaryOperator, ChangesRenameToTheSymbolButCreationDoesNot) {
  SpectralFrameBench bench;
  Zimble& op = bench.make("com.korvane.FrequencyBinaryOperator");
  EXPECT_TRUE(bench.context.renames.empty());
  std::vector<std::string> expected;
  for (int32_t v : {3, 5, 0, 4, 1, 2}) {
    setReal(op, 0, v);
    expected.push_back(std::vector<std::string>{"+", "-", "*", "/", "Min", "Max"}[size_t(v)]);
  }
  EXPECT_EQ(bench.context.renames, expected);
  Zimble& gate = bench.make("com.korvane.MagnitudeLogicGate");
  bench.context.renames.clear();
  const char* const symbols[] = {"<", "<=", ">", ">=", "==", "!=", "And", "Or", "XOR", "NAND",
                                 "NOR", "XNOR"};
  for (int32_t v = 11; v >= 0; --v) setReal(gate, 0, v);
  ASSERT_EQ(bench.context.renames.size(), 12u);
  for (int32_t v = 11; v >= 0; --v) EXPECT_EQ(bench.context.renames[size_t(11 - v)], symbols[v]);
}

// Pairs (l, r) per bin; per operator whether each pair picks the true values.
const std::vector<float> kGateLeft = {0.5f, 1.0f, 2.0f, 0.0f, 3.0f};
const std::vector<float> kGateRight = {0.0f, 2.0f, 2.0f, 0.0f, 1.0f};
const char* const kGateTruth[12] = {
    "-T---",  // <
    "-TTT-",  // <=
    "T---T",  // >
    "T-TTT",  // >=
    "--TT-",  // ==
    "TT--T",  // !=
    "-TT-T",  // And: 0.5 And 0 is false
    "TTT-T",  // Or
    "TT--T",  // XOR compares the values: 1 XOR 2 is true, 2 XOR 2 false
    "T--T-",  // NAND
    "---T-",  // NOR
    "--TT-",  // XNOR: 2 XNOR 2 is true
};

TEST(SpectralLogicGate, TablesPickTheTrueOrFalsePairPerBin) {
  for (const OperatorsBenchShape& shape : kOperatorsShapes) {
    for (const PortKind compared : {PortKind::Frequency, PortKind::Magnitude}) {
      const bool frequency = compared == PortKind::Frequency;
      SCOPED_TRACE(std::string(frequency ? "frequency" : "magnitude") + " frames " +
                   std::to_string(shape.frames));
      SpectralFrameBench bench(shape.block, shape.fft, shape.overlap);
      Zimble& gate =
          bench.make(frequency ? "com.korvane.FrequencyLogicGate" : "com.korvane.MagnitudeLogicGate");
      // Feed outputs: Frequency 0 to 3, Magnitude 4 to 7; the arguments are the first two of
      // the compared kind, the true and false values the last two of each kind.
      SpectralFeed& feed = bench.feed(4, 4);
      SpectralFrameBench::connect(feed, frequency ? 0 : 4, gate, frequency ? 0 : 2);
      SpectralFrameBench::connect(feed, frequency ? 1 : 5, gate, frequency ? 1 : 3);
      SpectralFrameBench::connect(feed, 2, gate, frequency ? 2 : 0);
      SpectralFrameBench::connect(feed, 3, gate, frequency ? 3 : 1);
      SpectralFrameBench::connect(feed, 6, gate, 4);
      SpectralFrameBench::connect(feed, 7, gate, 5);
      for (uint32_t f = 0; f < bench.frames(); ++f) {
        feed.setFrame(compared, 0, f, kGateLeft);
        feed.setFrame(compared, 1, f, kGateRight);
        feed.setFrame(PortKind::Frequency, 2, f, [f](uint32_t k) { return 100.0f + k + 1000.0f * f; });
        feed.setFrame(PortKind::Frequency, 3, f, [f](uint32_t k) { return 200.0f + k + 1000.0f * f; });
        feed.setFrame(PortKind::Magnitude, 2, f, [f](uint32_t) { return 0.1f + f; });
        feed.setFrame(PortKind::Magnitude, 3, f, [f](uint32_t) { return 0.2f + f; });
      }
      for (int32_t op = 0; op < 12; ++op) {
        SCOPED_TRACE("operator " + std::to_string(op));
        setReal(gate, 0, op);
        bench.cycle(gate);
        for (uint32_t f = 0; f < bench.frames(); ++f) {
          for (uint32_t k = 0; k < bench.bins(); ++k) {
            const bool picked = kGateTruth[op][std::min<uint32_t>(k, 4)] == 'T';
            ASSERT_EQ(spectralOut(gate, PortKind::Frequency, 0, f)[k],
                      (picked ? 100.0f : 200.0f) + k + 1000.0f * f)
                << "bin " << k << " frame " << f;
            ASSERT_EQ(spectralOut(gate, PortKind::Magnitude, 0, f)[k], (picked ? 0.1f : 0.2f) + f);
          }
        }
      }
    }
  }
}

// Without cables on the arguments a gate compares 0 with 0.
TEST(SpectralLogicGate, UnconnectedArgumentsCompareZeroWithZero) {
  SpectralFrameBench bench;
  Zimble& gate = bench.make("com.korvane.FrequencyLogicGate");
  SpectralFeed& feed = bench.feed(2, 2);
  SpectralFrameBench::connect(feed, 0, gate, 2);
  SpectralFrameBench::connect(feed, 1, gate, 3);
  SpectralFrameBench::connect(feed, 2, gate, 4);
  SpectralFrameBench::connect(feed, 3, gate, 5);
  feed.set(PortKind::Frequency, 0, {440.0f});
  feed.set(PortKind::Frequency, 1, {880.0f});
  feed.set(PortKind::Magnitude, 0, {0.5f});
  feed.set(PortKind::Magnitude, 1, {0.25f});
  // "<=", ">=", "==", "NAND", "NOR" and "XNOR" pick the true values.
  const bool expected[12] = {false, true, false, true, true, false,
                             false, false, false, true, true, true};
  for (int32_t op = 0; op < 12; ++op) {
    setReal(gate, 0, op);
    bench.cycle(gate);
    EXPECT_EQ(spectralOut(gate, PortKind::Frequency)[7], expected[op] ? 440.0f : 880.0f) << op;
    EXPECT_EQ(spectralOut(gate, PortKind::Magnitude)[7], expected[op] ? 0.5f : 0.25f) << op;
  }
}

TEST(SpectralLogicGate, PortsAreNamedByRole) {
  SpectralFrameBench bench;
  const std::vector<std::string> frequencyGate = {
      "Left-Side Argument Input", "Right-Side Argument Input", "Value for True Input",
      "Value for False Input",    "Value for True Input",      "Value for False Input"};
  const std::vector<std::string> magnitudeGate = {
      "Value for True Input",     "Value for False Input",     "Left-Side Argument Input",
      "Right-Side Argument Input", "Value for True Input",     "Value for False Input"};
  for (const auto& [id, names] :
       {std::pair{"com.korvane.FrequencyLogicGate", frequencyGate},
        std::pair{"com.korvane.MagnitudeLogicGate", magnitudeGate}}) {
    Zimble& gate = bench.make(id);
    std::vector<std::string> seen;
    for (const PortDescriptor& p : gate.getPorts(kSideInput)) seen.push_back(p.name);
    EXPECT_EQ(seen, names) << id;
    ASSERT_EQ(gate.getPorts(kSideOutput).size(), 2u);
    EXPECT_EQ(gate.getPorts(kSideOutput)[0].kind, PortKind::Frequency);
    EXPECT_EQ(gate.getPorts(kSideOutput)[0].name, "Result Output");
    EXPECT_EQ(gate.getPorts(kSideOutput)[1].name, "Result Output");
  }
}

}  // namespace
}  // namespace korvane::testing
