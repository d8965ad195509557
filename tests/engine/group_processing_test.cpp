// Groups evaluated inside a cycle: ports and connectors built for the counts, nested groups with
// both connectors, fan-in inside a group, straight-through cables, mute and bypass, the pull from
// inside that makes the group run, one-value evaluation and engine-settings resets.

#include <gtest/gtest.h>

#include <chrono>

#include "group_test_support.h"

namespace korvane::testing {
namespace {

using GroupProcessingTest = GroupFixture;

// Keeps only the kinds, in order of arrival, so a test can compare the whole sequence at once.
struct EventLog : ZimbleGroupListener {
  void groupEvent(const GroupEvent& e) override { kinds.push_back(e.kind); }
  std::vector<int32_t> kinds;
};

TEST_F(GroupProcessingTest, PortsAndConnectorsFollowTheCountsAndAreRebuilt) {
  ZimbleGroup& g = group(*root, {.audioIn = 2, .midiOut = 1});
  GroupConnector* in = g.getInputConnector();
  GroupConnector* out = g.getOutputConnector();
  ASSERT_NE(in, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(in->getSide(), GroupConnector::kInputConnector);
  // The connectors mirror the group from inside: what the group takes in, its input connector
  // gives out to the members. So the two inputs appear as outputs here, and the group's MIDI
  // output as an input of the output connector.
  EXPECT_EQ(in->getPorts(kSideOutput).size(), 2u);
  EXPECT_TRUE(in->getPorts(kSideInput).empty());
  ASSERT_EQ(out->getPorts(kSideInput).size(), 1u);
  EXPECT_EQ(out->getPorts(kSideInput)[0].kind, PortKind::MIDI);
  EXPECT_TRUE(out->getPorts(kSideOutput).empty());
  EXPECT_EQ(in->getTypeId(), "com.korvane.GroupConnector");
  EXPECT_TRUE(g.channelsConfigured());

  // New counts: new ports, new connectors, the listeners told before and after.
  EventLog events;
  g.addGroupListener(&events);
  // Copied as a string because the rebuild below replaces the connector, after which in and out
  // must no longer be used.
  const std::string oldIn = in->getUID();
  // Audio ports come first on each side: the discrete input gets index 1 after one audio input,
  // and the magnitude output index 3 after three audio outputs.
  applyPorts(g, {.audioIn = 1, .audioOut = 3, .discreteIn = 1, .magnitudeOut = 1});
  // One rebuild gives exactly one pair, 2 before the change and 3 after it, although both sides
  // change.
  EXPECT_EQ(events.kinds, (std::vector<int32_t>{2, 3}));
  ASSERT_EQ(g.getPorts(kSideInput).size(), 2u);
  EXPECT_EQ(g.getPorts(kSideInput)[1].kind, PortKind::Discrete);
  ASSERT_EQ(g.getPorts(kSideOutput).size(), 4u);
  EXPECT_EQ(g.getPorts(kSideOutput)[3].kind, PortKind::Magnitude);
  ASSERT_NE(g.getInputConnector(), nullptr);
  EXPECT_NE(g.getInputConnector()->getUID(), oldIn);
  EXPECT_EQ(g.getInputConnector()->getPorts(kSideOutput).size(), 2u);
  EXPECT_EQ(g.getOutputConnector()->getPorts(kSideInput).size(), 4u);

  applyPorts(g, {});
  // With no port on a side there is no connector for it, so code that asks for one has to expect
  // null.
  EXPECT_EQ(g.getInputConnector(), nullptr);
  EXPECT_EQ(g.getOutputConnector(), nullptr);
  // The group lives on in the root after this test body ends, while events is a local, so it must
  // be taken off the list first.
  g.removeGroupListener(&events);
}

TEST_F(GroupProcessingTest, RebuildDropsCablesOfTheOldConnectors) {
  ZimbleGroup& g = group(*root, {.audioIn = 1, .audioOut = 1});
  auto& gain = member<GainModule>(g, 2.0);
  auto& src = member<ConstantSource>(*root, [](int64_t) { return 1.0; });
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, gain.getUID(), 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(gain.getUID(), 0, g.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(src, 0, g, 0), true));
  // Only the input count changes, yet the cable on the output side goes too, as do the cables that
  // the parent group has to this group.
  applyPorts(g, {.audioIn = 2, .audioOut = 1});
  EXPECT_TRUE(g.getLinks().empty());
  EXPECT_TRUE(root->getLinks().empty());
  EXPECT_TRUE(gain.getInputConnections().empty());
  EXPECT_TRUE(g.getInputConnections().empty());
  // Linked again as an editor would, the group works with the new ports.
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 1, gain.getUID(), 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(gain.getUID(), 0, g.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(src, 0, g, 1), true));
  // The source now enters through input 1, which didn't exist before the rebuild, and the gain
  // doubles it: 1.0 * 2.0 = 2.0.
  expectBlock(pullOut(g, 0), 2.0, "relinked");
}

// root: a -> G1.in0; inside G1: G1.in0 and b fan into G2.in0; G2: in0 -> gain(3) -> out0;
// G2.out0 -> G1.out0; G1.in0 -> G1.out1 straight through.
TEST_F(GroupProcessingTest, NestedGroupsWithFanInAndStraightThrough) {
  // The integer division gives 1, 2 and 3 for the three blocks pulled below, so a value left over
  // from an earlier block would be noticed.
  auto& a = member<ConstantSource>(*root, [](int64_t stamp) { return 1.0 + stamp / kGroupBlock; });
  ZimbleGroup& g1 = group(*root, {.audioIn = 1, .audioOut = 2}, "G1");
  ZimbleGroup& g2 = group(g1, {.audioIn = 1, .audioOut = 1}, "G2");
  auto& b = member<ConstantSource>(g1, [](int64_t) { return 0.25; });
  auto& gain = member<GainModule>(g2, 3.0);
  ASSERT_TRUE(root->linkZimbles(cable(a, 0, g1, 0), true));
  // The first half of the fan-in comes from G1's input connector and the second from b, a plain
  // member. Both meet at input 0 of G2.
  ASSERT_TRUE(g1.linkZimbles(ZimbleLink(g1.getUID(), 0, g2.getUID(), 0), true));
  ASSERT_TRUE(g1.linkZimbles(cable(b, 0, g2, 0), true));
  ASSERT_TRUE(g2.linkZimbles(ZimbleLink(g2.getUID(), 0, gain.getUID(), 0), true));
  ASSERT_TRUE(g2.linkZimbles(ZimbleLink(gain.getUID(), 0, g2.getUID(), 0), true));
  ASSERT_TRUE(g1.linkZimbles(ZimbleLink(g2.getUID(), 0, g1.getUID(), 0), true));
  ASSERT_TRUE(g1.linkZimbles(ZimbleLink(g1.getUID(), 0, g1.getUID(), 1), true));
  // For block 1, x is 2: output 0 gives 3 * (2 + 0.25) = 6.75 and output 1 gives 2. Both are
  // pulled at one stamp and have to come from the same input block.
  for (int64_t block = 0; block < 3; ++block) {
    const int64_t stamp = block * kGroupBlock;
    const double x = 1.0 + block;
    expectBlock(pullOut(g1, stamp, 0), 3.0 * (x + 0.25), "through G2");
    expectBlock(pullOut(g1, stamp, 1), x, "straight through");
  }
  // The output connector's event inputs are emptied after every process.
  EXPECT_EQ(g1.getOutputConnector()->getPorts(kSideInput).size(), 2u);
  EXPECT_FALSE(g1.isProcessing());
}

TEST_F(GroupProcessingTest, MuteSilencesAndBypassPassesTheInputs) {
  auto& a = member<ConstantSource>(*root, [](int64_t) { return 2.0; });
  ZimbleGroup& g = group(*root, {.audioIn = 1, .audioOut = 1});
  auto& gain = member<GainModule>(g, 5.0);
  ASSERT_TRUE(root->linkZimbles(cable(a, 0, g, 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, gain.getUID(), 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(gain.getUID(), 0, g.getUID(), 0), true));
  // expectBlock wants one value for the whole block, which a fade between two modes would not
  // give.
  g.setUseFades(false);
  expectBlock(pullOut(g, 0), 10.0, "processing");
  g.setMode(kModeMute, false);
  expectBlock(pullOut(g, 64), 0.0, "muted");
  g.setMode(kModeBypass, false);
  // Bypass hands on the input itself, 2.0, without the gain of 5 that makes 10.0 while processing.
  expectBlock(pullOut(g, 128), 2.0, "bypassed");
  g.setMode(kModeProcessing, false);
  expectBlock(pullOut(g, 192), 10.0, "processing again");
}

// The mode goes down through nested groups to the sink, which has no outputs. The module with an
// output keeps its own mode, although it is a direct member of the muted group.
TEST_F(GroupProcessingTest, ModeReachesInnerGroupsAndSinks) {
  ZimbleGroup& g = group(*root, {.audioIn = 1});
  ZimbleGroup& inner = group(g, {.audioIn = 1});
  TestModule& sink = plain(inner, {.sampleIn = 1});
  TestModule& proc = plain(g, {.sampleIn = 1, .sampleOut = 1});
  g.setMode(kModeMute, false);
  EXPECT_EQ(inner.getMode(), kModeMute);
  EXPECT_EQ(sink.getMode(), kModeMute);
  EXPECT_EQ(proc.getMode(), kModeProcessing);
}

// A sink inside a group pulls the input connector before anything evaluated the group: the
// group gathers its inputs and runs first.
TEST_F(GroupProcessingTest, PullFromInsideRunsTheGroupFirst) {
  auto& a = member<ConstantSource>(*root, [](int64_t stamp) { return 7.0 + stamp; });
  ZimbleGroup& g = group(*root, {.audioIn = 1});  // no outputs: never pulled from outside
  auto& gain = member<GainModule>(g, 2.0);
  auto& rec = member<Recorder>(g, 1u);
  ASSERT_TRUE(root->linkZimbles(cable(a, 0, g, 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, gain.getUID(), 0), true));
  ASSERT_TRUE(g.linkZimbles(cable(gain, 0, rec, 0), true));
  // Each tick makes the recorder pull the gain, which pulls the group's input connector, and that
  // makes the group fetch its block from the source outside.
  rec.tick(0, false);
  rec.tick(64, false);
  ASSERT_EQ(rec.blocks.size(), 2u);
  expectBlock(rec.blocks[0][0].data(), 14.0, "block 0");
  // At stamp 64 the source gives 7 + 64 = 71, doubled to 142. The first block was 7 * 2 = 14.
  expectBlock(rec.blocks[1][0].data(), 2.0 * 71.0, "block 1");
  EXPECT_EQ(g.getLastStamp(), 64);
  // The handed inputs are given back once the run is over. If the mark stayed set, the connector
  // would look as if it still held a block.
  EXPECT_FALSE(g.getInputConnector()->inputsHanded());
}

TEST_F(GroupProcessingTest, OneValueEvaluationThroughTheConnectors) {
  auto& a = member<ConstantSource>(*root, [](int64_t stamp) { return 1.0 + double(stamp); });
  ZimbleGroup& g = group(*root, {.audioIn = 1, .audioOut = 1});
  auto& gain = member<GainModule>(g, 4.0);
  ASSERT_TRUE(root->linkZimbles(cable(a, 0, g, 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, gain.getUID(), 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(gain.getUID(), 0, g.getUID(), 0), true));
  // The stamp moves by one sample rather than one block, and each pull must pass both connectors
  // anew: 4, 8, then 12.
  for (int64_t stamp = 0; stamp < 3; ++stamp) {
    // Starts at a value the chain never gives, so a pull that writes nothing fails the check.
    double value = -1.0;
    g.pullEvents(&g.getPorts(kSideOutput)[0], stamp, &value, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(value, 4.0 * (1.0 + double(stamp))) << stamp;
  }
}

TEST_F(GroupProcessingTest, HandedBlockIsReadOneSampleAtATime) {
  ZimbleGroup& g = group(*root, {.audioIn = 1, .midiIn = 1});
  GroupConnector& in = *g.getInputConnector();
  std::vector<double> block(kGroupBlock);
  for (uint32_t k = 0; k < kGroupBlock; ++k) block[k] = 10.0 + k;
  const double* blocks[1] = {block.data()};
  // One event at offset 0 and two at offset 2, so the three steps below must give out 1, 0 and 2
  // events.
  std::vector<MIDIEvent> midi = {MIDIEvent::make(0x90, 60, 100, 0), MIDIEvent::make(0x80, 60, 0, 2),
                                 MIDIEvent::make(0x90, 62, 90, 2)};
  // The order matters: the block is handed over first, then the connector is locked for the cycle,
  // and only then is it read sample by sample.
  in.setBlockInputs(blocks, &midi, nullptr, nullptr, nullptr);
  in.lockForCycle();
  const std::vector<size_t> eventsAt = {1, 0, 2};
  for (uint32_t k = 0; k < 3; ++k) {
    // Each call moves on by one sample and replaces the events of the one before. In step 1 the
    // MIDI output is therefore empty, and the note from step 0 isn't repeated.
    in.processOneValue();
    EXPECT_DOUBLE_EQ(in.outputValue(0), 10.0 + k);
    ASSERT_EQ(in.midiOutput(0).size(), eventsAt[k]) << k;
    for (const MIDIEvent& e : in.midiOutput(0)) EXPECT_EQ(e.offset, int32_t(k));
  }
  in.unlockAfterCycle();
  // Unlocking sets the read position back, so the next block is read from its first sample again.
  EXPECT_EQ(in.valueIndex(), 0u);
}

TEST_F(GroupProcessingTest, MIDIPassesThroughAndTheOutputConnectorIsEmptiedAfterwards) {
  TestModule& keys = plain(*root, {.midiOut = 1});
  keys.body = [](TestModule& m) {
    // Two events at different offsets, both of which must come out in the same order and with
    // their offset in the block unchanged.
    m.midiOutput(0).push_back(MIDIEvent::make(0x90, 64, 100, 3));
    m.midiOutput(0).push_back(MIDIEvent::make(0x80, 64, 0, 40));
  };
  ZimbleGroup& g = group(*root, {.midiIn = 1, .midiOut = 1});
  ASSERT_TRUE(root->linkZimbles(cable(keys, 0, g, 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, g.getUID(), 0), true));
  std::vector<MIDIEvent> out;
  g.getMIDIOutput(&g.getPorts(kSideOutput)[0], 0, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].data1, 64);
  EXPECT_EQ(out[0].offset, 3);
  EXPECT_EQ(out[1].status, 0x80);
  // The events were copied out by then. Left in the connector, they would still be there in the
  // next cycle.
  EXPECT_TRUE(g.getOutputConnector()->midiInput(0).empty());
}

TEST_F(GroupProcessingTest, PerSampleGatheringFillsTheBlocksOneValueAtATime) {
  ZimbleGroup& g = group(*root, {.audioOut = 1});
  auto& inner = member<ConstantSource>(g, [](int64_t stamp) { return 100.0 + double(stamp); });
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(inner.getUID(), 0, g.getUID(), 0), true));
  GroupConnector& out = *g.getOutputConnector();
  // Filled with -1 so that a sample the gathering didn't write stands out.
  std::vector<double> block(kGroupBlock, -1.0);
  double* blocks[1] = {block.data()};
  // Four values are asked for, but the stamp returned is the last one of the whole block, 1000 +
  // kGroupBlock - 1. The source is evaluated at 1000 to 1003, giving 1100 to 1103.
  EXPECT_EQ(out.gatherSamples(1000, 4, blocks), 1000 + int64_t(kGroupBlock) - 1);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(block[i], 1100.0 + i);
  // This stamp is the one the first call returned, so nothing is left to gather and the result is
  // the count passed in, not a stamp.
  EXPECT_EQ(out.gatherSamples(1000 + kGroupBlock - 1, 4, blocks), 4);  // already gathered
}

TEST_F(GroupProcessingTest, DisabledOrOutputlessGroupKeepsItsOutputs) {
  auto& a = member<ConstantSource>(*root, [](int64_t stamp) { return 1.0 + stamp; });
  ZimbleGroup& g = group(*root, {.audioIn = 1, .audioOut = 1});
  auto& gain = member<GainModule>(g, 1.0);
  ASSERT_TRUE(root->linkZimbles(cable(a, 0, g, 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, gain.getUID(), 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(gain.getUID(), 0, g.getUID(), 0), true));
  expectBlock(pullOut(g, 0), 1.0, "enabled");
  // Switching the group off reaches its members as well, which is why gain answers false below.
  g.setEnabled(false);
  EXPECT_FALSE(g.isEnabled());
  EXPECT_FALSE(gain.isEnabled());
  g.process();  // returns at once: outputs keep their last contents
  expectBlock(g.sampleOutput(0), 1.0, "disabled");
  g.setEnabled(true);
  // The source moved on while the group was off: the value is 1 + 64 = 65, not the 1.0 still held
  // in the output.
  expectBlock(pullOut(g, 64), 65.0, "enabled again");
}

TEST_F(GroupProcessingTest, EngineSettingsResetKeepsCustomPortNames) {
  ZimbleGroup& g = group(*root, {.audioIn = 2, .audioOut = 1});
  TestModule& m = plain(g, {.sampleIn = 1, .sampleOut = 1});
  // Named by hand before the reset, so that default names given during it would show up as a loss.
  g.setPortName(kSideInput, 1, "Side chain");
  g.setPortName(kSideOutput, 0, "Main");
  DSPInfo other(48000, 128, 1024, 2, 0, false);
  ASSERT_TRUE(g.resetDSPInfo(&other));
  EXPECT_EQ(g.getPorts(kSideInput)[1].name, "Side chain");
  EXPECT_EQ(g.getPorts(kSideOutput)[0].name, "Main");
  EXPECT_EQ(g.getDSPInfo(), &other);
  // The reset goes down from the group: its members and its connectors must all point at the new
  // settings, or parts of one graph would run with different ones.
  EXPECT_EQ(m.getDSPInfo(), &other);
  EXPECT_EQ(g.getInputConnector()->getDSPInfo(), &other);
  // The modules keep the address of the settings, and other ends with this test body while the
  // group lives on in the root. It therefore has to be put back on the fixture's settings.
  ASSERT_TRUE(g.resetDSPInfo(dsp()));
}

}  // namespace
}  // namespace korvane::testing
