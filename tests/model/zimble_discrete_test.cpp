#include "model/zimble.h"
#include "tests/support/test_env.h"
#include "zimble_test_support.h"

namespace korvane::testing {
namespace {

using Ports = TestModule::Ports;
class ZimbleDiscreteTest : public ModuleFixture {};

struct Case {
  const char* name;
  std::vector<std::vector<int32_t>> offsets;  // per input, the offsets of its events
  // Each set as (input, arrival) pairs, then its offset.
  std::vector<std::pair<std::vector<std::pair<int, int>>, int32_t>> sets;
};

TEST_F(ZimbleDiscreteTest, SetsGroupSimultaneousEventsAndKeepEveryEvent) {
  const Case kCases[] = {
      {"none", {{}, {}}, {}},
      {"two offsets", {{0, 10}, {10}}, {{{{0, 0}}, 0}, {{{0, 1}, {1, 0}}, 10}}},
      {"clash", {{5, 5}, {5}}, {{{{0, 0}, {1, 0}}, 5}, {{{0, 1}, {1, 0}}, 5}}},
      {"single input", {{1, 2, 3}}, {{{{0, 0}}, 1}, {{{0, 1}}, 2}, {{{0, 2}}, 3}}},
      // Three events of one input at one offset: each still starts a set of its own.
      {"double clash",
       {{4, 4, 4}, {4}},
       {{{{0, 0}, {1, 0}}, 4}, {{{0, 1}, {1, 0}}, 4}, {{{0, 2}, {1, 0}}, 4}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TestModule& m = make(Ports{.discreteIn = static_cast<uint32_t>(c.offsets.size())});
    for (size_t i = 0; i < c.offsets.size(); ++i)
      for (int32_t off : c.offsets[i])
        m.discreteInput(i).push_back(DiscreteEvent::makeReal(off, 0.0));
    m.mergeDiscreteInputs();
    size_t total = 0;
    for (const auto& in : c.offsets) total += in.size();
    EXPECT_EQ(m.getMergedDiscreteEvents().size(), total);
    ASSERT_EQ(m.getDiscreteSets().size(), c.sets.size());
    for (size_t s = 0; s < c.sets.size(); ++s) {
      const DiscreteSet& set = m.getDiscreteSets()[s];
      EXPECT_EQ(set.offset(), c.sets[s].second) << s;
      std::array<int32_t, 63> expected;
      expected.fill(-1);
      for (auto [input, arrival] : c.sets[s].first) expected[input] = arrival;
      for (int i = 0; i < 63; ++i) EXPECT_EQ(set.entries[i], expected[i]) << s << "/" << i;
    }
  }
}

TEST_F(ZimbleDiscreteTest, MergedOrderIsOffsetThenInputThenArrival) {
  TestModule& m = make(Ports{.discreteIn = 2});
  m.discreteInput(1).push_back(DiscreteEvent::makeReal(3, 1.0));
  m.discreteInput(0).push_back(DiscreteEvent::makeReal(3, 2.0));
  m.discreteInput(0).push_back(DiscreteEvent::makeReal(7, 3.0));
  m.mergeDiscreteInputs();
  const auto& merged = m.getMergedDiscreteEvents();
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].value, 2.0);
  EXPECT_EQ(merged[1].value, 1.0);
  EXPECT_EQ(merged[1].inputIndex, 1);
  EXPECT_EQ(merged[2].arrival, 1);
}

TEST_F(ZimbleDiscreteTest, MoreThan63InputsAreBoundedWithALogLine) {
  TestModule& m = make(Ports{.discreteIn = 64});
  m.discreteInput(63).push_back(DiscreteEvent::makeReal(0, 1.0));
  m.discreteInput(0).push_back(DiscreteEvent::makeReal(0, 1.0));
  testenv::CapturedLog log;
  m.mergeDiscreteInputs();
  EXPECT_NE(log.text().find("only the first 63 take part"), std::string::npos);
  EXPECT_EQ(m.getMergedDiscreteEvents().size(), 2u);  // no event is lost
  EXPECT_EQ(m.getDiscreteSets().size(), 1u);
}

}  // namespace
}  // namespace korvane::testing
