// Parameter sources: setters, display text, link tables and propagation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/parameter_source.h"
#include "model/virtual_parameter.h"
#include "param_test_support.h"

namespace korvane {
namespace {

using testing::events;
using testing::ParameterTest;
using testing::RecordingOSCClient;
using testing::TestSource;
using Events = std::vector<std::string>;

// Three separate owners let a chain of links cross from source to source. Each keeps its own
// changed list, while the shared events() log shows the order across all of them.
class ParameterSourceTest : public ParameterTest {
 protected:
  TestSource s1{"UID_1", "One"};
  TestSource s2{"UID_2", "Two"};
  TestSource s3{"UID_3", "Three"};
};

TEST_F(ParameterSourceTest, ChainTellsOwnersThenSendsInOrder) {
  Parameter* a = s1.addReal(1, "a", 0.25);
  Parameter* b = s2.addReal(1, "b", 0, 0, 10);
  Parameter* c = s3.addReal(1, "c", 0, 0, 100);
  // A link is filed under the id of the leading parameter in its own source, so these two calls
  // build a -> b -> c. Values travel as positions: 0.25 becomes 2.5 of 10 in b and 25 of 100 in c.
  s1.addLink(1, b);
  s2.addLink(1, c);

  s1.fireParameterUpdate(a, true);
  EXPECT_EQ(events(), (Events{"changed:a", "osc:a", "changed:b", "osc:b", "changed:c", "osc:c"}));
  double v = 0;
  c->getValue(v);
  EXPECT_DOUBLE_EQ(v, 25);

  events().clear();
  // The flag silences only the owner of the starting parameter. It is still sent over OSC, and the
  // followers are handled in full.
  s1.fireParameterUpdate(a, false);
  EXPECT_EQ(events(), (Events{"osc:a", "changed:b", "osc:b", "changed:c", "osc:c"}));

  events().clear();
  s1.fireParameterUpdateFrom(a);
  EXPECT_EQ(events(), (Events{"changed:a", "changed:b", "osc:b", "changed:c", "osc:c"}))
      << "a change that came over OSC is not echoed";

  events().clear();
  // Without a client the sends are skipped, but owners are told and links are followed as before.
  setOSCClientAccessor(nullptr);
  s1.fireParameterUpdate(a, true);
  EXPECT_EQ(events(), (Events{"changed:a", "changed:b", "changed:c"})) << "no OSC client";

  events().clear();
  s1.fireParameterUpdate(nullptr, true);
  EXPECT_TRUE(events().empty());
}

TEST_F(ParameterSourceTest, DiamondSetsTheJoinTwice) {
  Parameter* a = s1.addReal(1, "a", 1.0);
  Parameter* b = s2.addReal(1, "b");
  Parameter* c = s2.addReal(2, "c");
  Parameter* d = s3.addReal(1, "d");
  s1.addLink(1, b);
  s1.addLink(1, c);
  s2.addLink(1, d);
  s2.addLink(2, d);
  // d is reached once through b and once through c and is not filtered out as already seen. Code
  // reacting to a change must therefore cope with being told twice in one update.
  s1.fireParameterUpdate(a, true);
  EXPECT_EQ(names(s3.changed), (std::vector<std::string>{"d", "d"}));
  EXPECT_EQ(names(RecordingOSCClient::instance().sent),
            (std::vector<std::string>{"a", "b", "d", "c", "d"}))
      << "depth first: b's followers before c";
}

TEST_F(ParameterSourceTest, StepsPropagateByTheFollowersOwnSteps) {
  Parameter* a = s1.addInt(1, "a", 5, 0, 10);
  Parameter* b = s2.addInt(1, "b", 10, 0, 10);
  Parameter* c = s3.addReal(1, "c", 0.0, 0, 1, kScalingLinear, 2, 0.25);
  s1.addLink(1, b);
  s2.addLink(1, c);

  // The caller steps a itself; fireIncrement only carries the step count to the followers. With a
  // count of 2, b refuses to pass 10, while c moves by 2 * 0.25 = 0.5.
  ASSERT_TRUE(a->increment(1));
  s1.fireIncrement(a, 2);
  int32_t n = 0;
  b->getValue(n);
  EXPECT_EQ(n, 10) << "b is at its maximum and stays";
  double v = 0;
  c->getValue(v);
  EXPECT_EQ(v, 0.5) << "b's follower is still stepped, by its own step";
  EXPECT_EQ(events(), (Events{"changed:b", "osc:b", "changed:c", "osc:c"}))
      << "the stepped parameter itself is not told again";

  events().clear();
  s1.fireDecrement(a, 1);
  b->getValue(n);
  c->getValue(v);
  EXPECT_EQ(n, 9);
  EXPECT_EQ(v, 0.25);
}

TEST_F(ParameterSourceTest, DisplayText) {
  struct Case {
    Parameter* p;
    double value;
    const char* expected;
  };
  Parameter* gain = s1.addReal(1, "g", 1.0, 0, 4, kScalingGain);
  Parameter* hz =
      s1.add(new Parameter(&s1, 2, "f", 2.5, 0, true, "Hz", 3, 0, 10, 0.1, kScalingLinear, ""));
  Parameter* bare = s1.addReal(3, "n", 2.5, 0, 10, kScalingLinear, 0);
  // Gain shows 20 * log10(value): 2.0 gives +6.021, with a plus sign only above zero, and 0.0
  // would be minus infinity, shown as -oo. The unit follows a space, so an empty unit leaves the
  // trailing space in "3 ".
  const Case cases[] = {
      {gain, 1.0, "0.000 dB"},  {gain, 2.0, "+6.021 dB"}, {gain, 0.0, "-oo dB"},
      {gain, 0.5, "-6.021 dB"}, {hz, 2.5, "2.500000 Hz"}, {bare, 3.0, "3 "},
  };
  for (const Case& c : cases) {
    c.p->setValue(c.value);
    std::string out;
    s1.formatValue(c.p, out);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(ParameterSourceTest, RemoveLinkMatchesByIdAndSource) {
  Parameter* a = s1.addReal(1, "a");
  Parameter* b = s2.addReal(4, "b");
  // twin is a different object that was never added to s2. It shares only the source and id with
  // b, so a comparison by address would not remove the link.
  Parameter twin(&s2, 4, "twin", 0.0, 0, true, "", 2, 0, 1, 0.1, 0, "");
  Parameter* other = s2.addReal(5, "other");
  s1.addLink(1, b);
  s1.addLink(1, nullptr);
  s1.addLink(1, other);
  s1.removeLink(1, &twin);
  std::vector<ParameterLink> links;
  s1.getLinksOf(1, links);
  EXPECT_EQ(links, (std::vector<ParameterLink>{{a, nullptr}, {a, other}}))
      << "same id and source counts as the same parameter; null entries stay";

  ::testing::internal::CaptureStdout();
  // The null entry makes the walk log a failure and go on, so the link behind it still gets its
  // update.
  s1.fireParameterUpdate(a, true);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("fireParameterUpdateQueued failed!"), std::string::npos);
  EXPECT_EQ(names(s2.changed), (std::vector<std::string>{"other"}));

  // Nothing in s1 has id 9, yet the link is stored and listed. Readers of getLinks must accept
  // null on either side of a pair.
  s1.addLink(9, a);
  links.clear();
  s1.getLinks(links);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[2], (ParameterLink{nullptr, a})) << "an id without a parameter gives null";
}

TEST_F(ParameterSourceTest, LoopingLinksStopInsteadOfRecursingForever) {
  // Links outside the pool (as virtual parameters and voice links make them)
  // can form cycles; fan-out makes the walk grow fast without a bound.
  Parameter* a = s1.addReal(1, "a", 0.5);
  Parameter* b = s2.addReal(1, "b");
  Parameter* c = s3.addReal(1, "c");
  s1.addLink(1, b);
  s2.addLink(1, c);
  s2.addLink(1, c);
  s3.addLink(1, a);
  s3.addLink(1, b);

  ::testing::internal::CaptureStdout();
  s1.fireParameterUpdate(a, true);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("links from a loop or reach too far"), std::string::npos);
  // Only three parameters exist, so a count above 3 proves that the walk revisits them. It is the
  // limit on touched parameters that ends it, not a check for repeats.
  const size_t told = s1.changed.size() + s2.changed.size() + s3.changed.size();
  EXPECT_LE(told, TouchedParameters::kCapacity);
  EXPECT_GT(told, 3u);
  double v = 0;
  // Cutting the walk short does not undo what was already set: c keeps the 0.5 it got from a.
  c->getValue(v);
  EXPECT_EQ(v, 0.5);

  // The same for steps.
  s1.changed.clear();
  ::testing::internal::CaptureStdout();
  s1.fireIncrement(a, 1);
  ::testing::internal::GetCapturedStdout();
  EXPECT_LE(s1.changed.size(), TouchedParameters::kCapacity);
}

TEST_F(ParameterSourceTest, LongChainsAreCutAtTheDepthLimit) {
  // Parameters are created with a pointer to their source, so the sources are held by unique_ptr:
  // their addresses stay put when the vector grows.
  std::vector<std::unique_ptr<TestSource>> sources;
  std::vector<Parameter*> chain;
  const int length = TouchedParameters::kMaxDepth + 10;
  for (int i = 0; i < length; ++i) {
    sources.push_back(std::make_unique<TestSource>("UID_C" + std::to_string(i)));
    chain.push_back(sources.back()->addReal(0, "p" + std::to_string(i)));
    if (i > 0) sources[i - 1]->addLink(0, chain.back());
  }
  ::testing::internal::CaptureStdout();
  sources[0]->fireParameterUpdate(chain[0], true);
  ::testing::internal::GetCapturedStdout();
  // The start counts as depth 0, so it and kMaxDepth followers are sent. The last 9 of the
  // kMaxDepth + 10 parameters are never reached.
  EXPECT_EQ(RecordingOSCClient::instance().sent.size(),
            static_cast<size_t>(TouchedParameters::kMaxDepth) + 1);
}

// Records the choice resets that reach this source, then passes them on to the base class so that
// normal handling still takes place.
class ListeningSource : public TestSource {
 public:
  using TestSource::TestSource;
  void resetParameterChoices(Parameter* parameter) override {
    resets.push_back(parameter);
    TestSource::resetParameterChoices(parameter);
  }
  std::vector<Parameter*> resets;
};

TEST_F(ParameterSourceTest, EnabledFlagAndChoiceResetsReachStandIns) {
  Parameter* target = s1.addText(1, "target", "A", {"A", "B"});
  target->setAttribute("isDynamicChoice", "1");
  ListeningSource group("UID_G", "Group");
  auto* standIn =
      static_cast<VirtualParameter*>(group.add(new VirtualParameter(&group, 7, target)));
  std::vector<Parameter*> found;
  s1.getVirtualParameters(1, found);
  EXPECT_EQ(found, (std::vector<Parameter*>{standIn}));

  s1.setParameterEnabled(target, false);
  EXPECT_FALSE(target->isEnabled());
  EXPECT_FALSE(standIn->isEnabled());
  s1.resetParameterChoices(target);
  EXPECT_EQ(group.resets, (std::vector<Parameter*>{standIn}));
}

TEST_F(ParameterSourceTest, SettersAnswerForMissingParameters) {
  EXPECT_FALSE(s1.setParameterDouble(nullptr, 1.0));
  EXPECT_FALSE(s1.setParameterText(nullptr, "x"));
  // The same call fails while id 42 is free and succeeds once the parameter exists, so false here
  // means there was nothing to set.
  EXPECT_FALSE(s1.setParameterTextById(42, "x"));
  Parameter* t = s1.addText(42, "t");
  EXPECT_TRUE(s1.setParameterTextById(42, "x"));
  EXPECT_EQ(t->getText(), "x");
  EXPECT_EQ(s1.getParameter(42), t);
  EXPECT_EQ(s1.getParameter(43), nullptr);
}

TEST_F(ParameterSourceTest, CollectionsAreInIdOrder) {
  s1.addReal(5, "five");
  Parameter* hidden = s1.addReal(-3, "minus");
  // The two exposure flags are independent: "minus" drops out of the first list but stays in the
  // secondary one, and "two" does the reverse. Ids sort as signed numbers, so -3 comes first
  // although 5 was added first.
  hidden->setExposed(false);
  s1.addReal(2, "two")->setSecondExposed(false);
  std::vector<Parameter*> out;
  s1.collectExposedParameters(out, false);
  EXPECT_EQ(names(out), (std::vector<std::string>{"two", "five"}));
  out.clear();
  s1.collectSecondaryParameters(out);
  EXPECT_EQ(names(out), (std::vector<std::string>{"minus", "five"}));
  out.clear();
  s1.collectAllParameters(out);
  EXPECT_EQ(names(out), (std::vector<std::string>{"minus", "two", "five"}));
}

TEST_F(ParameterSourceTest, DestroyingOneParameterDropsItsTableEntries) {
  Parameter* a = s1.addReal(1, "a");
  Parameter* b = s1.addReal(2, "b");
  s1.addLink(1, b);
  s1.addLink(2, a);
  // Links must go in both directions: the one filed under id 2 and the one from a that points to
  // b. If the second stayed, the update of a below would follow a pointer to a destroyed
  // parameter.
  EXPECT_TRUE(s1.destroy(2));
  EXPECT_FALSE(s1.destroy(2));
  std::vector<ParameterLink> links;
  s1.getLinks(links);
  EXPECT_TRUE(links.empty());
  s1.fireParameterUpdate(a, true);
  EXPECT_EQ(names(s1.changed), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace korvane
