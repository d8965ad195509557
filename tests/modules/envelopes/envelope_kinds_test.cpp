// Every envelope, follower and smoother kind: bound to its catalogue row, reloaded as saved, and,
// with its control inputs held constant, giving the same samples one value at a time (a group
// running one sample per block) as block by block.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "modules/envelopes/adsr_envelope.h"
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/follower_smoother.h"
#include "modules/envelopes/triggered_envelopes.h"
#include "tests/modules/envelopes/envelope_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace filetest {
namespace {

// Two kinds of check cover these modules. The round trips collect the type ids that a binding
// function registers, check how many there are, and save and reload each one. The one-value check
// runs a table of cases, each of which sets up a module on a rig; it builds every case twice,
// renders one rig by blocks and the other by single steps, and compares all outputs. Within a case
// the module must be made before parameters are set or inputs are fed.
TEST_F(ModuleRoundTrip, EveryEnvelopeKindReloadsAsSaved) {
  const auto ids = kindsBoundBy([] { return bindEnvelopeKinds(); });
  EXPECT_EQ(ids.size(), 7u);
  roundTripAll(ids);
}

TEST_F(ModuleRoundTrip, EveryFollowerAndSmootherKindReloadsAsSaved) {
  // The expected count is fixed, so a kind added to or dropped from this binding function has to
  // be matched here; otherwise the loop would just cover a different set unnoticed.
  const auto ids = kindsBoundBy([] { return bindFollowerSmootherKinds(); });
  EXPECT_EQ(ids.size(), 3u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace filetest

namespace testing {
namespace {

// A gate of bursts of exactly 1.0 with gaps, and retrigger pulses inside some bursts.
double envelopeKindsGate(int64_t n) { return (n % 700) < 450 ? 1.0 : 0.0; }
// Pulses fall at offset 200 of each 700-sample period, while the gate is high, and at offset 600
// of every second period, while it is low: 200, 600, 900, 1600, 2000 and so on. Retriggering is
// thus met in both gate states.
double envelopeKindsRetrigger(int64_t n) { return n % 700 == 200 || n % 1400 == 600 ? 1.0 : 0.0; }
// The amplitude drops from 0.9 to 0.05 after 500 of every 900 samples, so a follower has both
// rising and falling levels to track.
double envelopeKindsSignal(int64_t n) {
  return std::sin(0.013 * double(n)) * (n % 900 < 500 ? 0.9 : 0.05);
}

// build runs once for each of the two rigs, so it must set up the same module each time and keep
// no state between calls.
struct OneValueCase {
  const char* name;
  std::function<void(EnvelopeRig&)> build;  // makes the module, sets parameters, feeds inputs
};

std::vector<OneValueCase> oneValueCases() {
  // The three options have consecutive ids starting at first: 4 to 6 for the ADSR and 5 to 7 for
  // the AHDSR. The cases capture this lambda by copy because they outlive the function that
  // defines it.
  auto adsrOptions = [](EnvelopeRig& r, int32_t first, bool zero, bool smooth, bool level) {
    r.set(first, zero);
    r.set(first + 1, smooth);
    r.set(first + 2, level);
  };
  return {
      {"ADSR", [](EnvelopeRig& r) {
         r.make<ADSREnvelope>();
         r.set(0, 2.0);
         r.set(3, 20.0);
         r.feed(0, envelopeKindsGate);
         r.feed(1, envelopeKindsRetrigger);
       }},
      {"ADSR smooth zero, release from level", [adsrOptions](EnvelopeRig& r) {
         r.make<ADSREnvelope>();
         adsrOptions(r, 4, true, true, true);
         r.feed(0, envelopeKindsGate);
         r.feed(1, envelopeKindsRetrigger);
       }},
      {"AHDSR zero on retrigger, sustain 0", [adsrOptions](EnvelopeRig& r) {
         r.make<AHDSREnvelope>();
         r.set(1, 1.0);
         r.set(3, 0.0);
         adsrOptions(r, 5, true, false, false);
         r.feed(0, envelopeKindsGate);
         r.feed(1, envelopeKindsRetrigger);
       }},
      {"Basic ADSR", [](EnvelopeRig& r) {
         r.make<BasicADSREnvelope>();
         r.set(1, 1.0);
         r.set(0, 1.0);
         r.feed(0, constantSignal(3.0));
         r.feed(1, constantSignal(2.0));
         r.feed(2, constantSignal(60.0));
         r.feed(3, constantSignal(5.0));
         // Gate and retrigger follow the constant control inputs, so their indices depend on the
         // kind: 4 and 5 here, but 5 and 6 for the basic AHDSR, which has one more control.
         r.feed(4, envelopeKindsGate);
         r.feed(5, envelopeKindsRetrigger);
       }},
      {"Basic AHDSR", [](EnvelopeRig& r) {
         r.make<BasicAHDSREnvelope>();
         r.set(2, 1.0);
         r.feed(0, constantSignal(1.0));
         r.feed(1, constantSignal(0.5));
         r.feed(2, constantSignal(2.0));
         r.feed(3, constantSignal(40.0));
         r.feed(4, constantSignal(3.0));
         r.feed(5, envelopeKindsGate);
         r.feed(6, envelopeKindsRetrigger);
       }},
      {"Exponential", [](EnvelopeRig& r) {
         r.make<ExpEnvelope>();
         r.set(0, 5.0);
         r.feed(0, envelopeKindsRetrigger);
       }},
      {"Basic Exponential", [](EnvelopeRig& r) {
         r.make<BasicExpEnvelope>();
         r.feed(0, envelopeKindsRetrigger);
         r.feed(1, constantSignal(3.0));
       }},
      {"Attack Release gate", [](EnvelopeRig& r) {
         r.make<ZimbleAR>();
         r.set(0, 1.0);
         r.set(1, 2.0);
         r.feed(0, constantSignal(90.0));
         r.feed(1, constantSignal(150.0));
         // A gate of 0.7 checks that a level below 1.0 also opens the envelope alike in both
         // paths. It is high for 120 of every 500 samples, so the pulse at 700 comes 80 samples
         // after the gate has dropped at 620.
         r.feed(2, [](int64_t n) { return (n % 500) < 120 ? 0.7 : 0.0; });
         r.feed(3, [](int64_t n) { return n % 1000 == 700 ? 1.0 : 0.0; });
       }},
      {"Attack Release cycle", [](EnvelopeRig& r) {
         r.make<ZimbleAR>();
         r.set(0, 2.0);
         // Cycle mode is on and neither gate nor retrigger is connected, so the activity check
         // passes only if the envelope runs by itself.
         r.set(2, 1.0);
         r.feed(0, constantSignal(33.0));
         r.feed(1, constantSignal(47.0));
       }},
      {"Envelope Follower", [](EnvelopeRig& r) {
         r.make<EnvelopeFollower>();
         r.set(0, 2.0);
         r.set(1, 30.0);
         r.feed(0, envelopeKindsSignal);
       }},
      {"Smoother", [](EnvelopeRig& r) {
         r.make<Smoother>();
         r.set(0, 3.0);
         r.feed(0, envelopeKindsSignal);
       }},
      {"Smoother (basic)", [](EnvelopeRig& r) {
         r.make<BasicSmoother>();
         r.feed(0, envelopeKindsSignal);
         r.feed(1, constantSignal(100.0));
       }},
  };
}

TEST(EnvelopeKinds, OneValueStepGivesTheBlockPathsSamplesWithConstantControls) {
  for (const OneValueCase& c : oneValueCases()) {
    SCOPED_TRACE(c.name);
    EnvelopeRig blocks(64);
    c.build(blocks);
    // The flag is checked first because the second rig is driven only through the one-value step.
    ASSERT_TRUE(blocks.module->hasFlags(kFlagCombined));
    EnvelopeRig single(64);
    c.build(single);
    // At 64 samples a block this is 62.5 blocks, and more than five periods of the 700-sample
    // gate, so envelope stages begin and end at many positions within a block.
    const size_t n = 4000;
    const auto a = blocks.render(n);
    const auto b = single.renderOneValue(n);
    ASSERT_EQ(a.size(), b.size());
    for (size_t o = 0; o < a.size(); ++o) {
      double activity = 0.0;
      for (size_t i = 0; i < n; ++i) {
        // Levels below 1e-10 are flushed after every one-value step but only at block ends.
        ASSERT_NEAR(a[o][i], b[o][i], 1e-10) << "output " << o << " sample " << i;
        // Two silent outputs would agree as well, so the summed magnitude shows that the
        // comparison had something to compare.
        activity += std::fabs(a[o][i]);
      }
      EXPECT_GT(activity, 0.0) << "output " << o << " never moved";
    }
  }
}

}  // namespace
}  // namespace testing
}  // namespace korvane
