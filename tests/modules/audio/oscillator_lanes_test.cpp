// Oscillators evaluated together by their kind's batch kernel, as an evaluation plan hands them
// over (inputs read in place from their cables), make the very samples each one makes alone by
// process(), bit for bit: table waves and band-limited waves, every lane of the vector groups
// and the padded ones, frequencies from below a hertz to the Nyquist frequency, phase wraps on
// nearly every sample, frequencies and amplitudes that change, resets, offsets and stops.

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "modules/audio/tone_generator.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

using LaneSignal = std::function<double(uint32_t lane, int64_t sample)>;

struct LaneCase {
  const char* name;
  std::function<int(uint32_t lane)> wave;
  bool bandLimited;
  LaneSignal f, a;
  LaneSignal r = nullptr, o = nullptr;  // null: the input stays unconnected
  // Applied to both oscillators of a lane before block `block` (null: nothing).
  std::function<void(ToneGenerator&, uint32_t lane, int block)> before = nullptr;
};

// Blocks rendered: 40 of 64 samples, or as many samples in shorter blocks.
constexpr int kLaneSamples = 40 * 64;
constexpr double kLaneRate = 48000.0;
// The waves but noise (whose random values two oscillators draw from one generator in turn).
constexpr int kLaneWaves[] = {0, 1, 2, 3, 5};

// Frequencies across the range: sub-hertz, the workload's, wrapping nearly every sample, at and
// around the Nyquist frequency (24000 is the highest the table path plays), zero, above.
double laneFrequency(uint32_t lane) {
  static const double hz[] = {110.0,   0.37,    3810.0, 23999.0, 24000.0, 441.3,
                              12000.0, 17777.7, 0.0,    5000.5,  30000.0, 1234.5};
  return hz[lane % std::size(hz)];
}

// Renders the case with `lanes` lanes of two oscillators each, one processed alone, one with
// the others of its set through `kernel` (every block after the first, which connects
// them); where the two first differ, or empty.
std::string firstLaneDifference(const LaneCase& c, Zimble::BatchKernel kernel, uint32_t lanes,
                                uint32_t block) {
  Board board(int(kLaneRate), block);
  std::vector<ToneGenerator*> alone, together;
  for (uint32_t l = 0; l < lanes; ++l) {
    auto signal = [l](const LaneSignal& s) { return [s, l](int64_t i) { return s(l, i); }; };
    SignalSource& f = board.source(signal(c.f));
    SignalSource& a = board.source(signal(c.a));
    SignalSource* r = c.r ? &board.source(signal(c.r)) : nullptr;
    SignalSource* o = c.o ? &board.source(signal(c.o)) : nullptr;
    for (std::vector<ToneGenerator*>* set : {&alone, &together}) {
      ToneGenerator& osc = board.add<ToneGenerator>();
      setReal(osc, 0, c.wave(l));
      setBool(osc, 1, c.bandLimited);
      Board::connect(f, 0, osc, 0);
      Board::connect(a, 0, osc, 1);
      if (r) Board::connect(*r, 0, osc, 2);
      if (o) Board::connect(*o, 0, osc, 3);
      set->push_back(&osc);
    }
  }
  if (kernel == nullptr) return "no batch kernel";
  std::vector<Zimble*> modules(together.begin(), together.end());
  auto pull = [&](Zimble& m) {
    double* out = nullptr;
    m.pull(&m.getPorts(kSideOutput)[0], board.stamp, &out, nullptr, nullptr, nullptr);
  };
  for (int b = 0; b < int(kLaneSamples / block); ++b, board.stamp += block) {
    for (uint32_t l = 0; l < lanes && c.before; ++l) {
      c.before(*alone[l], l, b);
      c.before(*together[l], l, b);
    }
    for (ToneGenerator* m : alone) pull(*m);
    if (b == 0)
      for (ToneGenerator* m : together) pull(*m);
    else
      kernel(modules.data(), nullptr, lanes);
    for (uint32_t l = 0; l < lanes; ++l) {
      const double* x = together[l]->sampleOutput(0);
      const double* y = alone[l]->sampleOutput(0);
      for (uint32_t i = 0; i < block; ++i) {
        if (std::memcmp(&x[i], &y[i], sizeof(double)) == 0) continue;
        std::ostringstream text;
        text.precision(17);
        text << "block " << b << " lane " << l << " sample " << i << ": " << x[i] << " against "
             << y[i];
        return text.str();
      }
      if (together[l]->tablePhase() != alone[l]->tablePhase())
        return "block " + std::to_string(b) + " lane " + std::to_string(l) + ": table phase";
    }
  }
  return "";
}

TEST(OscillatorLanes, TogetherTheyRenderTheSamplesEachRendersAlone) {
  auto constant = [](double v) { return [v](uint32_t, int64_t) { return v; }; };
  auto sine = [](uint32_t) { return 0; };
  const LaneCase cases[] = {
      {"sines across the range, one amplitude", sine, true,
       [](uint32_t l, int64_t) { return laneFrequency(l); }, constant(0.5)},
      // Each lane its own amplitude, zero in some blocks and some samples.
      {"sines, amplitude of their own", sine, true,
       [](uint32_t l, int64_t) { return laneFrequency(l + 3); },
       [](uint32_t l, int64_t i) {
         return i % 97 < 9 || (i / 256) % 5 == l % 5 ? 0.0 : 0.1 * (l + 1);
       }},
      // Table waves of every kind side by side: each lane reads its own table.
      {"sine, ramp, saw and square tables",
       [](uint32_t l) { return int(l % 4) == 3 ? 5 : int(l % 4); }, false,
       [](uint32_t l, int64_t) { return 40.0 + 977.0 * l; }, constant(0.8)},
      // Frequencies that change between blocks and inside them, go negative, above the
      // Nyquist frequency and to zero: those blocks are made alone, the others together.
      {"frequencies that move", [](uint32_t l) { return l % 3 == 2 ? 5 : 0; }, true,
       [](uint32_t l, int64_t i) {
         const int64_t b = i / 64;
         if (b % 7 == 3 && i % 64 == 20) return 333.0;
         if (b % 9 == 4) return -700.0 * (l + 1);
         if (b % 11 == 6) return 30000.0;
         return laneFrequency(l + uint32_t(b % 5));
       },
       constant(0.25)},
      {"resets and offsets in some blocks", sine, true,
       [](uint32_t l, int64_t) { return laneFrequency(l); }, constant(0.7),
       [](uint32_t l, int64_t i) { return (i / 64) % 4 == l % 4 && i % 64 == 30 ? 1.0 : 0.0; },
       [](uint32_t l, int64_t i) {
         const int64_t b = i / 64;
         return b % 6 == l % 6 ? 0.25 : (b % 2 ? -0.0 : 0.0);
       }},
      // Band-limited saws, squares and triangles side by side: rows blended (most frequencies),
      // the last row alone (below a few hertz), the fundamental alone (above a quarter of the
      // rate), silent at and above the Nyquist frequency.
      {"band-limited waves across the range", [](uint32_t l) { return 1 + int(l % 3); }, true,
       [](uint32_t l, int64_t) { return laneFrequency(l); }, constant(0.5)},
      // About two columns a sample: every lane passes its rows' last column, whose next is
      // column 0.
      {"band-limited saws through their last column", [](uint32_t) { return 2; }, true,
       [](uint32_t l, int64_t) { return 23.5 + 0.37 * l; }, constant(0.3)},
      {"band-limited saws, amplitudes of their own with zeros", [](uint32_t) { return 2; }, true,
       [](uint32_t l, int64_t) { return 110.0 + 3.7 * l * 100.0; },
       [](uint32_t l, int64_t i) { return i % 50 < 3 || (i / 64) % 8 == l % 8 ? 0.0 : 0.05 * l; }},
      {"band-limited saws, one amplitude with zeros", [](uint32_t) { return 2; }, true,
       [](uint32_t l, int64_t) { return 9000.0 + 1111.0 * l; },
       [](uint32_t, int64_t i) { return i % 64 == 17 ? 0.0 : 0.9; }},
      // Table and band-limited lanes mixed in one call, the waves switched and the phases
      // stopped between blocks.
      {"waves switched and stopped between blocks", [](uint32_t l) { return kLaneWaves[l % 5]; },
       true, [](uint32_t l, int64_t) { return laneFrequency(l + 5); }, constant(0.6), nullptr,
       nullptr,
       [](ToneGenerator& osc, uint32_t l, int b) {
         if (b % 10 == int(l % 10)) setReal(osc, 0, kLaneWaves[(b + l) % 5]);
         if (b % 13 == int(l % 13)) osc.stop();
       }},
  };
  // The kernel the plan takes here, and the one of processors without AVX2.
  const struct {
    const char* name;
    Zimble::BatchKernel kernel;
  } kernels[] = {{"batch kernel", ToneGenerator().batchKernel()},
                 {"two-lane kernel", ToneGenerator::twoLaneBatchKernel()}};
  for (const auto& k : kernels)
    for (const LaneCase& c : cases)
      for (uint32_t lanes : {11u, 6u, 1u})
        for (uint32_t block : {64u, 2u})
          EXPECT_EQ(firstLaneDifference(c, k.kernel, lanes, block), "")
              << k.name << ": " << c.name << ", " << lanes << " lanes, blocks of " << block;
}

}  // namespace
}  // namespace korvane::testing
