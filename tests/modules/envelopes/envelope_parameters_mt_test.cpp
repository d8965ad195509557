// Parameters of the ADSR, attack-release and biquad kinds changed from another thread while a
// thread renders: every block stays finite and inside the kind's range (no torn settings).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "modules/envelopes/adsr_envelope.h"
#include "modules/envelopes/biquad_filter.h"
#include "modules/envelopes/triggered_envelopes.h"
#include "tests/modules/envelopes/envelope_test_support.h"

namespace korvane::testing {
namespace {

struct ParameterRaceCase {
  const char* name;
  std::function<void(EnvelopeRig&)> build;
  // The editor's change number k (the GUI thread's path: value stored, then announced).
  std::function<void(Zimble&, int)> change;
  double bound;  // |output| never exceeds it
};

// Gate on for 300 samples of every 700, a retrigger now and then.
double raceGate(int64_t n) { return n % 700 < 300 ? 1.0 : 0.0; }
double raceRetrigger(int64_t n) { return n % 1300 == 150 ? 1.0 : 0.0; }
double raceSignal(int64_t n) {
  const double t = double(n);
  return 0.3 * std::sin(0.031 * t) + 0.2 * std::sin(0.77 * t) + 0.1 * std::sin(2.3 * t);
}

std::vector<ParameterRaceCase> parameterRaceCases() {
  return {
      {"ADSR",
       [](EnvelopeRig& r) {
         r.make<ADSREnvelope>();
         r.feed(0, raceGate);
         r.feed(1, raceRetrigger);
       },
       [](Zimble& m, int k) {
         const int32_t id = k % 7;  // the four times and the three options
         if (id < 4) {
           setReal(m, id, id == 2 ? double(k % 101) : 0.1 + double(k % 13));
         } else {
           setBool(m, id, k % 2 == 0);
         }
       },
       1.0},
      {"Attack Release",
       [](EnvelopeRig& r) {
         r.make<ZimbleAR>();
         r.feed(0, constantSignal(40.0));
         r.feed(1, constantSignal(90.0));
         r.feed(2, raceGate);
         r.feed(3, raceRetrigger);
       },
       [](Zimble& m, int k) {
         const int32_t id = k % 3;  // the two curves and the cycle mode
         if (id < 2) {
           setReal(m, id, double(k % 3));
         } else {
           setBool(m, id, k % 4 == 2);
         }
       },
       // An attack resumed from a level (after a curve change resets the release) may pass
       // the peak by less than one attack step (1/40) before the hold begins.
       1.0 + 1.0 / 40.0},
      {"Biquad",
       [](EnvelopeRig& r) {
         r.make<Filter>();
         r.feed(0, raceSignal);
         r.feed(1, constantSignal(1500.0));
         r.feed(2, constantSignal(1.0));
         r.feed(3, constantSignal(6.0));
       },
       [](Zimble& m, int k) { setReal(m, 0, double(k % 8)); },
       20.0},
  };
}

TEST(EnvelopeParametersThreads, ChangesFromAnotherThreadKeepEveryBlockFiniteAndBounded) {
  for (const ParameterRaceCase& c : parameterRaceCases()) {
    SCOPED_TRACE(c.name);
    EnvelopeRig rig(64);
    c.build(rig);
    std::atomic<bool> rendering{true};
    double worst = 0.0;
    bool finite = true;
    double activity = 0.0;
    std::thread renderer([&] {
      for (int chunk = 0; chunk < 300; ++chunk) {
        for (const auto& output : rig.render(640))
          for (double v : output) {
            if (!std::isfinite(v)) finite = false;
            worst = std::max(worst, std::fabs(v));
            activity += std::fabs(v);
          }
      }
      rendering = false;
    });
    int changes = 0;
    while (rendering) {
      c.change(*rig.module, changes++);
      std::this_thread::yield();
    }
    renderer.join();
    EXPECT_TRUE(finite);
    EXPECT_LE(worst, c.bound);
    EXPECT_GT(activity, 0.0);
    EXPECT_GT(changes, 0);
  }
}

}  // namespace
}  // namespace korvane::testing
