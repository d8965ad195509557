// Cables inside a group: every refusal with its log lines, the four variants, fan-in, removal,
// and the graph lock that every change needs.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "group_test_support.h"

namespace korvane::testing {
namespace {

using GroupLinksTest = GroupFixture;

// A root group of its own on the given context, with a source and a sink as members.
struct LoneGroup {
  // The members are allocated here and never deleted here, because the group's destructor deletes
  // whatever it still holds. The context is kept by address, so a test must declare it before the
  // LoneGroup to have it destroyed later.
  LoneGroup(ZimbleContext& context, DSPInfo* dsp) : group(nullptr) {
    group.init(&context, dsp);
    gen = new TestModule({.sampleOut = 1});
    sink = new TestModule({.sampleIn = 1});
    for (TestModule* m : {gen, sink}) {
      m->init(&context, dsp);
      group.addZimble(m);
    }
  }
  ZimbleGroup group;
  TestModule* gen;
  TestModule* sink;
};

// Each row is tried on the same graph, which works only because a refusal changes nothing: one
// link made by mistake would show in the empty-list checks at the end.
TEST_F(GroupLinksTest, RefusalsLeaveGraphAndListUnchangedWithTheirLogLines) {
  applyPorts(*root, {.audioIn = 1, .audioOut = 1});
  TestModule& gen = plain(*root, {.sampleOut = 1});
  // Ports are numbered across kinds, so input 0 is the sample input and input 1 the MIDI input.
  // That makes listener index 1 a type mismatch and index 2 the first one out of range.
  TestModule& proc = plain(*root, {.sampleIn = 1, .sampleOut = 1, .midiIn = 1});
  ZimbleGroup& other = group(*root, {.audioIn = 1, .audioOut = 1}, "Other");
  TestModule& stranger = plain(other, {.sampleOut = 1});
  TestModule outsider({.sampleIn = 1, .sampleOut = 1});  // in no group
  ASSERT_TRUE(outsider.init(instance.get(), dsp()));
  const std::string self = root->getUID();

  struct Row {
    const char* what;
    ZimbleLink link;
    std::vector<std::string> lines;  // expected log texts, empty for a silent refusal
  };
  // In the index messages the number after "vs" is the last valid index, not the count: proc has
  // two inputs, so index 2 gives "dst: 2vs 1". The missing space before "vs" belongs to the text
  // searched for.
  const std::vector<Row> rows = {
      {"audio into MIDI",
       cable(gen, 0, proc, 1),
       {"linkZimbles - non-matching channel types 4", "src: 0 dst: 1"}},
      {"listener index one past the inputs",
       cable(gen, 0, proc, 2),
       {"linkZimbles - invalid channel index 4", "src: " + gen.getUID() + " dst: " + proc.getUID(),
        "src: 0vs 0", "dst: 2vs 1"}},
      {"producer index past the outputs",
       cable(gen, 1, proc, 0),
       {"linkZimbles - invalid channel index 4", "src: 1vs 0", "dst: 0vs 1"}},
      {"producer not a member", cable(stranger, 0, proc, 0), {"linkZimbles - no callee"}},
      {"listener not a member", cable(gen, 0, stranger, 0), {}},
      {"another group's module into this group's output",
       ZimbleLink(stranger.getUID(), 0, self, 0),
       {"attempted to link something outside of this to this?!"}},
      {"unknown producer into the output", ZimbleLink("UID_nobody", 0, self, 0), {}},
      {"group input past its ports",
       ZimbleLink(self, 1, proc.getUID(), 0),
       {"linkZimbles - invalid channel index 3", "src: 1vs 0"}},
      {"straight through past the output ports",
       ZimbleLink(self, 0, self, 1),
       {"linkZimbles - invalid channel index 1", "dst: 1vs 0"}},
  };
  for (const Row& row : rows) {
    // A fresh capture for each row, so that a line logged by an earlier refusal can't satisfy this
    // one or spoil the check for a silent refusal.
    testenv::CapturedLog log;
    EXPECT_FALSE(root->linkZimbles(row.link, true)) << row.what;
    for (const std::string& line : row.lines)
      EXPECT_NE(log.text().find(line), std::string::npos) << row.what << ": " << line;
    // A row without lines demands an empty log, not just the absence of a known message.
    if (row.lines.empty()) { EXPECT_EQ(log.text(), "") << row.what; }
  }
  EXPECT_TRUE(root->getLinks().empty());
  EXPECT_TRUE(proc.getInputConnections().empty());
  EXPECT_TRUE(root->getOutputConnector()->getInputConnections().empty());
  (void)outsider;
}

TEST_F(GroupLinksTest, SecondEqualLinkIsRefusedAndKeepsOneConnection) {
  TestModule& gen = plain(*root, {.sampleOut = 1});
  TestModule& proc = plain(*root, {.sampleIn = 1, .sampleOut = 1});
  ASSERT_TRUE(root->linkZimbles(cable(gen, 0, proc, 0), true));
  testenv::CapturedLog log;
  EXPECT_FALSE(root->linkZimbles(cable(gen, 0, proc, 0), true));
  EXPECT_NE(log.text().find("linkZimbles - link already exist"), std::string::npos);
  EXPECT_EQ(proc.getInputConnections().size(), 1u);
  EXPECT_EQ(root->getLinks().size(), 1u);
  // The counters at both ends must stay at 1 too. A refusal that came after counting would leave
  // them at 2 with a single connection.
  EXPECT_EQ(proc.getPorts(kSideInput)[0].connectionCount, 1);
  EXPECT_EQ(gen.getPorts(kSideOutput)[0].connectionCount, 1);
}

// The group's own UID means a different connector at each end of a link: as producer it stands for
// the input connector, as listener for the output connector.
TEST_F(GroupLinksTest, GroupEndsUseTheConnectorsAndKeepTheGroupUIDInTheRecord) {
  applyPorts(*root, {.audioIn = 1, .audioOut = 1});
  TestModule& proc = plain(*root, {.sampleIn = 1, .sampleOut = 1});
  const std::string self = root->getUID();
  GroupConnector* in = root->getInputConnector();
  GroupConnector* out = root->getOutputConnector();
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(self, 0, proc.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(proc.getUID(), 0, self, 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(self, 0, self, 0), true));  // straight through
  ASSERT_EQ(proc.getInputConnections().size(), 1u);
  EXPECT_EQ(proc.getInputConnections()[0]->upstream, in);
  // Two cables end at the group's output, in the order they were made: the one from proc, then the
  // straight one, whose upstream is the input connector.
  ASSERT_EQ(out->getInputConnections().size(), 2u);
  EXPECT_EQ(out->getInputConnections()[0]->upstream, &proc);
  EXPECT_EQ(out->getInputConnections()[1]->upstream, in);
  // The input connector's output 0 feeds proc and the straight cable, hence 2. Both are unlinked
  // below, which must bring it back to 0.
  EXPECT_EQ(in->getPorts(kSideOutput)[0].connectionCount, 2);
  // The record holds the group's UID at both ends although the connection runs between the
  // connectors, so the same ZimbleLink value can be used to unlink it.
  EXPECT_EQ(root->getLinks()[2], ZimbleLink(self, 0, self, 0));

  root->unlinkZimbles(ZimbleLink(self, 0, self, 0), true);
  root->unlinkZimbles(ZimbleLink(self, 0, proc.getUID(), 0), true);
  EXPECT_EQ(out->getInputConnections().size(), 1u);
  EXPECT_TRUE(proc.getInputConnections().empty());
  EXPECT_EQ(in->getPorts(kSideOutput)[0].connectionCount, 0);
  EXPECT_EQ(root->getLinks().size(), 1u);
}

TEST_F(GroupLinksTest, FanInMixesBothCablesAndUnlinkingOneLeavesTheOther) {
  auto& a = member<ConstantSource>(*root, [](int64_t) { return 1.5; });
  auto& b = member<ConstantSource>(*root, [](int64_t) { return 2.0; });
  // A gain of 1.0 leaves the sum as it is, so the output shows the mix directly: 1.5 + 2.0 = 3.5.
  auto& gain = member<GainModule>(*root, 1.0);
  ASSERT_TRUE(root->linkZimbles(cable(a, 0, gain, 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(b, 0, gain, 0), true));
  expectBlock(pullOut(gain, 0), 3.5, "both cables");
  root->unlinkZimbles(cable(a, 0, gain, 0), true);
  EXPECT_EQ(root->getLinks().size(), 1u);
  // Pulled one block later than the first check, so the value belongs to a cycle after the unlink.
  expectBlock(pullOut(gain, kGroupBlock), 2.0, "one cable left");
}

TEST_F(GroupLinksTest, RemovingAMemberTakesItsCablesAlong) {
  TestModule& gen = plain(*root, {.sampleOut = 1});
  TestModule& proc = plain(*root, {.sampleIn = 1, .sampleOut = 1});
  TestModule& sink = plain(*root, {.sampleIn = 1});
  ASSERT_TRUE(root->linkZimbles(cable(gen, 0, proc, 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(proc, 0, sink, 0), true));
  // proc is the listener of one cable and the producer of the other, so its removal has to clear
  // links on both sides: the sink loses its connection and gen's output counter returns to 0.
  Zimble* removed = root->removeZimble(proc.getUID(), true, true, false);
  ASSERT_EQ(removed, &proc);
  EXPECT_TRUE(root->getLinks().empty());
  EXPECT_TRUE(sink.getInputConnections().empty());
  EXPECT_EQ(gen.getPorts(kSideOutput)[0].connectionCount, 0);
  EXPECT_EQ(proc.getGroup(), nullptr);
  EXPECT_EQ(root->removeZimble("UID_none", true, true, false), nullptr);
  // A removed module belongs to the caller, as the group no longer holds it and its destructor
  // won't delete it.
  delete removed;
}

// The link list keeps the order links were made in through unlinks in any order, relinks and
// member removals; the per-module look-up and the "recorded" check follow every change.
TEST_F(GroupLinksTest, LinkListAndLookUpsFollowManyUnlinksInMadeOrder) {
  constexpr int kModules = 12;
  std::vector<TestModule*> modules;
  for (int i = 0; i < kModules; ++i)
    modules.push_back(&plain(*root, {.sampleIn = 2, .sampleOut = 2}));
  std::vector<ZimbleLink> expected;  // the list as it must read
  // ASSERT_TRUE leaves only this lambda when it fails. The link is then not added to expected, and
  // the test goes on.
  auto link = [&](int from, uint32_t out, int to, uint32_t in) {
    const ZimbleLink l = cable(*modules[from], out, *modules[to], in);
    ASSERT_TRUE(root->linkZimbles(l, true));
    expected.push_back(l);
  };
  // Takes the link by value because callers may pass an element of expected, which the erase below
  // shifts.
  auto unlink = [&](const ZimbleLink l) {
    root->unlinkZimbles(l, true);
    expected.erase(std::find(expected.begin(), expected.end(), l));
  };
  // Compares three views of the same links: the whole list in order, the links of each module in
  // that same order, and the hasLink answer for each one.
  auto check = [&](const std::string& stage) {
    EXPECT_EQ(root->getLinks(), expected) << stage;
    for (TestModule* m : modules) {
      // After the removal the module stays in the vector for one more check. It is still allocated
      // then, so its UID can be read, but the group no longer finds it.
      if (root->findZimble(m->getUID()) == nullptr) continue;
      std::vector<ZimbleLink> own, want;
      root->getLinksOf(m->getUID(), own);
      for (const ZimbleLink& l : expected)
        if (l.producerId == m->getUID() || l.listenerId == m->getUID()) want.push_back(l);
      EXPECT_EQ(own, want) << stage << ": " << m->getUID();
    }
    for (const ZimbleLink& l : expected) EXPECT_TRUE(root->hasLink(l)) << stage;
  };
  for (int i = 0; i + 1 < kModules; ++i) link(i, 0, i + 1, 0);
  // The first loop makes 11 links over port 0 and this one 10 over port 1, so the list starts with
  // 21 and no input is fed twice.
  for (int i = 0; i + 2 < kModules; ++i) link(i, 1, i + 2, 1);
  check("made");

  // Copies, taken before the unlinks move the elements of expected: links 0 to 1, 7 to 8 and 9 to
  // 11.
  const ZimbleLink first = expected.front(), middle = expected[7], last = expected.back();
  for (const ZimbleLink& l : {first, middle, last}) unlink(l);  // a few holes
  check("three unlinked");
  EXPECT_FALSE(root->hasLink(middle));
  // Link 0 to 1 was the first in the list and now becomes the last, so a list that reused the old
  // hole would fail the check. 18 links become 19.
  link(0, 0, 1, 0);  // made again: at the end
  check("one made again");
  std::vector<ZimbleLink> everyOther;
  // Collected first, since unlinking while stepping through expected would skip entries. Of 19
  // links the even positions go, which is 10, and 9 remain.
  for (size_t i = 0; i < expected.size(); i += 2) everyOther.push_back(expected[i]);
  for (const ZimbleLink& l : everyOther) unlink(l);  // past half of the list
  check("every other unlinked");
  // Of those 9 only the link from 4 to 5 touches this module, so 8 must be left, in unchanged
  // order.
  Zimble* removed = root->removeZimble(modules[5]->getUID(), true, true, false);
  ASSERT_EQ(removed, modules[5]);
  // remove_if keeps the order of the links that stay, which the comparison with the group's list
  // depends on.
  expected.erase(std::remove_if(expected.begin(), expected.end(),
                                [&](const ZimbleLink& l) {
                                  return l.producerId == removed->getUID() ||
                                         l.listenerId == removed->getUID();
                                }),
                 expected.end());
  check("a member removed");
  modules.erase(modules.begin() + 5);
  // Deleted only after the vector let go of it, as the next check reads the UID of each module in
  // there.
  delete removed;
  while (!expected.empty()) unlink(expected.front());
  check("all unlinked");
  // Modules 2 and 3 sit before the erased position, so their indexes still name the same modules.
  link(2, 0, 3, 0);
  check("one made on the empty list");
}

// An instance without its graph lock (never initialised) cannot be locked: no change goes
// through without the lock.
TEST_F(GroupLinksTest, FailedGraphLockRefusesTheChange) {
  ZimbleInstance bare;
  LoneGroup lone(bare, dsp());
  ZimbleGroup& g = lone.group;
  TestModule* gen = lone.gen;
  TestModule* sink = lone.sink;
  {
    testenv::CapturedLog log;
    // With the lock flag set, a lock that can't be taken refuses the link before anything is
    // connected or recorded.
    EXPECT_FALSE(g.linkZimbles(cable(*gen, 0, *sink, 0), true));
    EXPECT_NE(log.text().find("linkZimbles mutex lock failed 4"), std::string::npos);
  }
  EXPECT_TRUE(sink->getInputConnections().empty());
  EXPECT_TRUE(g.getLinks().empty());

  // Made without the lock flag (nothing to lock), the cable into a sink still needs the lock
  // to go away.
  ASSERT_TRUE(g.linkZimbles(cable(*gen, 0, *sink, 0), false));
  {
    testenv::CapturedLog log;
    g.unlinkZimbles(cable(*gen, 0, *sink, 0), false);
    EXPECT_NE(log.text().find("unlinkZimbles mutex lock failed 4"), std::string::npos);
  }
  // The connection and its record must both survive the failed unlink. If only one went, the list
  // would no longer describe the graph.
  EXPECT_EQ(sink->getInputConnections().size(), 1u);
  EXPECT_EQ(g.getLinks().size(), 1u);
  g.setChannels(1, 0, 0, 0, 0, 0, 0, 0, 0, 0);  // refused as well: ports stay as they were
  EXPECT_TRUE(g.getPorts(kSideInput).empty());
}

// Unlike an instance whose lock fails, a context that is no instance has no graph lock to take:
// the link is made even though locking was asked for, and the log notes it.
TEST_F(GroupLinksTest, LinkWithoutInstanceIsMadeAndLogged) {
  RecordingContext context;
  LoneGroup lone(context, dsp());
  testenv::CapturedLog log;
  EXPECT_TRUE(lone.group.linkZimbles(cable(*lone.gen, 0, *lone.sink, 0), true));
  EXPECT_NE(log.text().find("linkZimbles - no instance!"), std::string::npos);
  EXPECT_EQ(lone.sink->getInputConnections().size(), 1u);
}

}  // namespace
}  // namespace korvane::testing
