// Virtual parameters: forwarding to the target, firing through the target's
// source, registration, and the target going away first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "param_test_support.h"

namespace korvane {
namespace {

using testing::events;
using testing::ParameterTest;
using testing::RecordingOSCClient;
using testing::TestSource;

class VirtualParameterTest : public ParameterTest {
 protected:
  void TearDown() override {
    // The pool is shared by the whole process, so links made in one case would otherwise remain
    // for the next. It goes first, while the sources of the fixture still exist.
    ParameterPool::destroy();
    ParameterTest::TearDown();
  }
  TestSource member{"UID_M", "Member"};
  TestSource group{"UID_G", "Group"};
};

TEST_F(VirtualParameterTest, LinkedChangeReachesTargetAndStandIn) {
  Parameter* target = member.addReal(1, "cutoff", 0.0, 0, 1);
  Parameter* standIn = group.add(new VirtualParameter(&group, 3, target));
  EXPECT_EQ(standIn->getName(), "cutoff");
  EXPECT_EQ(standIn->getValueKind(), kParameterReal);
  TestSource knob("UID_K", "Knob");
  Parameter* start = knob.addReal(1, "knob", 0.5, 0, 1);
  ASSERT_TRUE(ParameterPool::instance()->link(start, standIn, nullptr, true));

  knob.fireParameterUpdate(start, true);
  double v = 0;
  target->getValue(v);
  EXPECT_DOUBLE_EQ(v, 0.5);
  EXPECT_EQ(names(member.changed), (std::vector<std::string>{"cutoff"}));
  EXPECT_FALSE(group.changed.empty());
  const auto sent = names(RecordingOSCClient::instance().sent);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "cutoff"), sent.end());
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "cutoff"),
            static_cast<long>(member.changed.size() + group.changed.size()))
      << "the target and the stand-in are both sent";
}

// A linked change that barely moves the target is dropped, and the bound depends on the scaling:
// for linear it lies between 0.000005 and 0.00002, for gain between 0.00000005 and 0.000001.
TEST_F(VirtualParameterTest, TinyChangesDoNotBounce) {
  struct Case {
    int32_t scaling;
    double move;
    bool fires;
  };
  const Case cases[] = {
      {kScalingLinear, 0.000005, false},
      {kScalingLinear, 0.00002, true},
      {kScalingGain, 0.00000005, false},
      {kScalingGain, 0.000001, true},
  };
  for (const Case& c : cases) {
    // New sources for every case, so m.changed starts empty and holds nothing but this case's
    // change.
    TestSource m("UID_M2");
    TestSource g("UID_G2");
    TestSource k("UID_K2");
    // Linear and cubic targets over [0, 1] at value 1 (position 1).
    Parameter* target = m.addReal(1, "t", 1.0, 0, 1, c.scaling);
    Parameter* standIn = g.add(new VirtualParameter(&g, 1, target));
    Parameter* start = k.addReal(1, "s", 1.0, 0, 1);
    k.addLink(1, standIn);
    // Move the start so that the target's value changes by about c.move.
    const double position = c.scaling == kScalingLinear ? 1.0 - c.move : std::cbrt(1.0 - c.move);
    start->setValue(position);
    k.fireParameterUpdate(start, true);
    EXPECT_EQ(!m.changed.empty(), c.fires) << c.scaling << " " << c.move;
    k.removeLink(1, standIn);
  }
}

TEST_F(VirtualParameterTest, SettingThroughTheStandInFiresTheTarget) {
  Parameter* target = member.addText(1, "mode", "A", {"A", "B"});
  // Name and control type given here replace those taken from the target, while value and choices
  // still come from it.
  auto* standIn = new VirtualParameter(&group, 2, target, "Mode", 5);
  group.add(standIn);
  EXPECT_EQ(standIn->getName(), "Mode");
  EXPECT_EQ(standIn->getControlType(), 5);
  ASSERT_TRUE(standIn->setValue(std::string("B")));
  EXPECT_EQ(target->getText(), "B");
  EXPECT_EQ(names(member.changed), (std::vector<std::string>{"mode"}))
      << "fired with notifySelf on the target's source";
  std::string text;
  standIn->getValue(text);
  EXPECT_EQ(text, "B");
  EXPECT_EQ(standIn->getChoices(), target->getChoices());
  EXPECT_FALSE(standIn->isSaveable());
  standIn->setSaveable(true);
  EXPECT_FALSE(standIn->isSaveable());
  EXPECT_TRUE(target->isSaveable());

  // Emptied so that the list below shows the step alone and not the earlier change to "B".
  member.changed.clear();
  standIn->setIncrementedValue(0.0, 1);
  EXPECT_EQ(target->getText(), "A");
  EXPECT_EQ(names(member.changed), (std::vector<std::string>{"mode"}))
      << "the target's owner is told when its stand-in follows a step";
}

TEST_F(VirtualParameterTest, DestructionUndoesTheRegistrations) {
  Parameter* target = member.addText(1, "presets", "x", {"x", "y"});
  target->setAttribute("isDynamicChoice", "1");
  // Not handed to group.add, because the group would delete it too. The constructor alone
  // registers the link from the target, whose dynamic-choice attribute was set beforehand.
  auto* standIn = new VirtualParameter(&group, 1, target);
  std::vector<ParameterLink> links;
  member.getLinksOf(1, links);
  EXPECT_EQ(links, (std::vector<ParameterLink>{{target, standIn}}));
  delete standIn;
  links.clear();
  member.getLinksOf(1, links);
  EXPECT_TRUE(links.empty());
  std::vector<Parameter*> standIns;
  member.getVirtualParameters(1, standIns);
  EXPECT_TRUE(standIns.empty());
  member.resetParameterChoices(target);  // no listener left to reach
}

TEST_F(VirtualParameterTest, TargetDeletedFirstDisarmsTheStandIn) {
  auto doomed = std::make_unique<TestSource>("UID_D", "Doomed");
  Parameter* target = doomed->addReal(1, "t", 0.5, 0, 1);
  target->setAttribute("isDynamicChoice", "1");
  // add returns a plain Parameter pointer. The cast is valid because id 1 is still free in the
  // group, so the result is the object just passed.
  auto* standIn =
      static_cast<VirtualParameter*>(group.add(new VirtualParameter(&group, 1, target)));
  TestSource knob("UID_K");
  Parameter* start = knob.addReal(1, "k", 0.2);
  knob.addLink(1, standIn);

  doomed.reset();
  EXPECT_EQ(standIn->getTarget(), nullptr);
  EXPECT_FALSE(standIn->setValue(0.7));
  double v = -1;
  standIn->getValue(v);
  EXPECT_EQ(v, 0.0) << "disarmed: its own fields answer";
  knob.fireParameterUpdate(start, true);  // reaches the stand-in, which has nothing to set
  EXPECT_EQ(names(group.changed), (std::vector<std::string>{"t"}));
  knob.removeLink(1, standIn);
  // The group deletes the stand-in later: nothing refers to the old target.
}

TEST_F(VirtualParameterTest, DestroyingOnlyTheTargetParameterDisarmsToo) {
  Parameter* target = member.addInt(4, "steps", 2, 0, 8);
  auto* standIn =
      static_cast<VirtualParameter*>(group.add(new VirtualParameter(&group, 1, target)));
  int32_t n = 0;
  standIn->getValue(n);
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(member.destroy(4));
  EXPECT_EQ(standIn->getTarget(), nullptr);
  EXPECT_EQ(standIn->getMax(), 1) << "its own (bool-shaped) fields";
}

TEST_F(VirtualParameterTest, EachKindFollowsItsStart) {
  TestSource knob("UID_K");
  Parameter* start = knob.addReal(1, "k", 0.75, 0, 1);
  Parameter* i = member.addInt(1, "i", 0, 0, 4);
  Parameter* b = member.addBool(2, "b");
  Parameter* c = member.addText(3, "c", "A", {"A", "B", "C"});
  for (Parameter* target : {i, b, c}) {
    Parameter* standIn = group.add(new VirtualParameter(&group, 10 + target->getId(), target));
    knob.addLink(1, standIn);
  }
  knob.fireParameterUpdate(start, true);
  int32_t n = 0;
  i->getValue(n);
  EXPECT_EQ(n, 3);
  bool on = false;
  b->getValue(on);
  EXPECT_TRUE(on);
  EXPECT_EQ(c->getText(), "C") << "a choice target maps the position onto its index";
  // The changes arrive in the order in which the links were added.
  EXPECT_EQ(names(member.changed), (std::vector<std::string>{"i", "b", "c"}));
}

}  // namespace
}  // namespace korvane
