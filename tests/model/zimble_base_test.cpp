/*
 * Exercises the module base class through TestModule: UIDs and their registry, built-in
 * parameters, port numbering, sample buffers and connection counts. Modules are either built
 * directly, where a test needs to control their lifetime or a failing init, or obtained from the
 * fixture's make, ready to connect. The UID registry and the allocation limit are reached through
 * the class rather than a module, so they are shared between modules. Buffers depend on the
 * DSPInfo a module was last given, so tests that switch to a local one return to the fixture's dsp
 * before they end.
 */
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/zimble.h"
#include "tests/support/test_env.h"
#include "zimble_test_support.h"

namespace korvane::testing {
namespace {

using Ports = TestModule::Ports;
class ZimbleBaseTest : public ModuleFixture {};

TEST_F(ZimbleBaseTest, ConstructionGivesConsecutiveUidsBuiltInParametersAndDefaultFlags) {
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  TestModule a(Ports{}), b(Ports{});
  ASSERT_EQ(a.getUID().rfind("UID_", 0), 0u);
  // Skips the four characters of "UID_" to compare the numeric parts; two modules built back to
  // back differ by exactly one.
  const int64_t na = std::stoll(a.getUID().substr(4));
  EXPECT_EQ(std::stoll(b.getUID().substr(4)), na + 1);
  EXPECT_GE(na, before - 100000);  // seeded from the wall clock in this run

  // 124 is 4 + 8 + 16 + 32 + 64. hasFlags wants every bit of its mask, so an empty mask passes,
  // and 4 + 8 fails once 8 is cleared although 4 is still set.
  EXPECT_EQ(a.getFlags(), 124u);
  EXPECT_TRUE(a.hasFlags(0));
  EXPECT_TRUE(a.hasFlags(4 + 8));
  a.clearFlags(8);
  EXPECT_FALSE(a.hasFlags(4 + 8));

  const struct {
    int32_t id;
    const char* name;
    bool saveable;
  } kBuiltIns[] = {{-2, "Mode", true},          {-3, "Randomize", false},   {-4, "Mutate", false},
                   {-5, "Preset Number", true}, {-6, "Sync Source", false}, {-7, "Use fades", true},
                   {-8, "Open UI", false},      {-9, "Num Columns", true}};
  for (const auto& c : kBuiltIns) {
    Parameter* p = a.getParameter(c.id);
    ASSERT_NE(p, nullptr) << c.id;
    EXPECT_EQ(p->getName(), c.name);
    EXPECT_EQ(p->isSaveable(), c.saveable) << c.name;
  }
  int32_t columns = 0;
  a.getParameter(kParamNumColumns)->getValue(columns);
  EXPECT_EQ(columns, 1);
  bool fades = false;
  a.getParameter(kParamUseFades)->getValue(fades);
  EXPECT_TRUE(fades);
}

// A UID maps to the module that claimed it last. A module's destructor therefore has to check that
// the entry still points to itself before erasing it.
TEST_F(ZimbleBaseTest, RegistryEntryIsRemovedOnlyByItsOwnModule) {
  auto a = std::make_unique<TestModule>(Ports{});
  auto b = std::make_unique<TestModule>(Ports{});
  const std::string shared = a->getUID();
  EXPECT_EQ(Zimble::findByUID(shared), a.get());
  b->setUID(shared);  // b takes the UID over
  EXPECT_EQ(Zimble::findByUID(shared), b.get());
  a.reset();  // a's destructor must not erase b's entry
  EXPECT_EQ(Zimble::findByUID(shared), b.get());
  b.reset();
  EXPECT_EQ(Zimble::findByUID(shared), nullptr);
  EXPECT_EQ(Zimble::findByUID("UID_unknown"), nullptr);

  std::string fresh;
  // Yields a UID that is not in the registry and does not register it.
  Zimble::makeUniqueUID(fresh);
  EXPECT_EQ(Zimble::uidRegistry().count(fresh), 0u);
}

// The registry's walk in UID order follows UIDs that change and modules taken over or gone.
TEST_F(ZimbleBaseTest, RegistryWalkHoldsEachModuleUnderItsCurrentUID) {
  auto a = std::make_unique<TestModule>(Ports{});
  auto b = std::make_unique<TestModule>(Ports{});
  auto c = std::make_unique<TestModule>(Ports{});
  const std::string cFirst = c->getUID();
  b->setUID("UID_walk_a");  // made second, first in UID order
  a->setUID("UID_walk_b");
  c->setUID("UID_walk_b");  // c takes a's UID over
  // Keeps only this test's modules, so other entries in the registry don't matter. After a reset,
  // get() is null and matches no live module.
  auto ours = [&] {
    std::vector<std::pair<std::string, const Zimble*>> out;
    for (const auto& [uid, module] : Zimble::uidRegistry())
      if (module == a.get() || module == b.get() || module == c.get()) out.emplace_back(uid, module);
    return out;
  };
  using Walk = std::vector<std::pair<std::string, const Zimble*>>;
  EXPECT_EQ(ours(), (Walk{{"UID_walk_a", b.get()}, {"UID_walk_b", c.get()}}));
  EXPECT_EQ(Zimble::uidRegistry().count(cFirst), 0u) << "c's first UID left with it";
  // The entry a once held now belongs to c, so the walk is the same before and after a is
  // destroyed.
  a.reset();
  EXPECT_EQ(ours(), (Walk{{"UID_walk_a", b.get()}, {"UID_walk_b", c.get()}}));
  b.reset();
  EXPECT_EQ(ours(), (Walk{{"UID_walk_b", c.get()}}));
}

// portNumber runs on across all kinds of one side, while kindIndex restarts at 0 for each kind.
// With two sample inputs and one MIDI input ahead of it, the discrete input has number 3 but index
// 0. Default names count from 1.
TEST_F(ZimbleBaseTest, PortsAreNumberedKindByKindWithDefaultNames) {
  TestModule& m = make(Ports{.sampleIn = 2, .sampleOut = 1, .midiIn = 1, .discreteIn = 1});
  const auto& in = m.getPorts(kSideInput);
  ASSERT_EQ(in.size(), 4u);
  const struct {
    PortKind kind;
    int kindIndex;
    const char* name;
  } kExpected[] = {{PortKind::Sample, 0, "Sample Input Channel 1"},
                   {PortKind::Sample, 1, "Sample Input Channel 2"},
                   {PortKind::MIDI, 0, "MIDI Input Port 1"},
                   {PortKind::Discrete, 0, "Discrete Input Port 1"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(in[i].portNumber, i);
    EXPECT_EQ(in[i].kind, kExpected[i].kind);
    EXPECT_EQ(in[i].kindIndex, kExpected[i].kindIndex);
    EXPECT_EQ(in[i].name, kExpected[i].name);
  }
  ASSERT_EQ(m.getPorts(kSideOutput).size(), 1u);
  EXPECT_EQ(m.getPorts(kSideOutput)[0].portNumber, 0);
  EXPECT_EQ(m.getPorts(kSideOutput)[0].name, "Sample Output Channel 1");

  // Buffers are aligned, the unconnected input reads the silent buffer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m.sampleOutput(0)) % 32, 0u);
  EXPECT_EQ(m.sampleInput(0), dsp.silentBuffer);
  EXPECT_EQ(m.sampleInput(1), dsp.silentBuffer);

  // Turns an index within a kind into a port number: sample index 1 is port 1, discrete index 0 is
  // port 3, and index 2 of two sample ports gives -1.
  EXPECT_EQ(m.findPortNumber(PortKind::Sample, 1, true, 0), 1);
  EXPECT_EQ(m.findPortNumber(PortKind::Sample, 2, true, 0), -1);
  EXPECT_EQ(m.findPortNumber(PortKind::Discrete, 0, true, 0), 3);
  EXPECT_FALSE(m.isPortConnected(2, 0));
  std::vector<PortDescriptor> listed;
  m.listPorts(kSideInput, PortKind::Sample, listed);
  EXPECT_EQ(listed.size(), 2u);
}

TEST_F(ZimbleBaseTest, FailedAllocationFailsChannelCreationWithAnErrorLine) {
  TestModule m(Ports{.sampleIn = 1, .sampleOut = 2});
  testenv::CapturedLog log;
  Zimble::limitChannelAllocations(3);  // the inputs fit, the output block does not
  // The result is kept and checked later, so that the limit, which applies beyond this module, is
  // lifted before anything else allocates.
  const bool ok = m.init(&context, &dsp);
  Zimble::limitChannelAllocations(-1);
  EXPECT_FALSE(ok);
  EXPECT_NE(log.text().find("BAD m_sampleOut ALLOC!"), std::string::npos);
  // A module without buffers hands out silence rather than a null block.
  EXPECT_EQ(pullSample(m, 0), dsp.silentBuffer);
  // Creating the channels can be repeated after a failure, and from then on the module hands out
  // its own block.
  EXPECT_TRUE(m.createChannels());
  EXPECT_NE(pullSample(m, 256), dsp.silentBuffer);
}

// Writes a different value into each block and meter before reading any back, so that two parts
// sharing memory would show up as a wrong value. Marks are negative for inputs and positive for
// outputs: input 2 gets -3, output 0 gets 1.
TEST_F(ZimbleBaseTest, EachSampleBlockValueAndMeterIsItsOwnAtEveryBufferSize) {
  DSPInfo bigger(48000, 512, 1024, 4, 0, false);
  for (const Ports ports : {Ports{.sampleIn = 1, .sampleOut = 2}, Ports{.sampleIn = 3},
                            Ports{.sampleOut = 3}, Ports{.sampleIn = 4, .sampleOut = 4}}) {
    SCOPED_TRACE(std::to_string(ports.sampleIn) + " in, " + std::to_string(ports.sampleOut) +
                 " out");
    TestModule& m = make(ports);
    // Goes up to the bigger buffer size and back down, which covers growing and shrinking. Ending
    // on dsp also matters because `bigger` is local to this test.
    for (DSPInfo* info : {&dsp, &bigger, &dsp}) {
      m.preDSPInfoChanged();
      ASSERT_TRUE(m.resetDSPInfo(info));
      const uint32_t n = info->bufferSize;
      // Every part written with its own value, then every part read back.
      auto mark = [](int side, uint32_t i) { return (side == kSideInput ? -1.0 : 1.0) * (i + 1); };
      auto block = [&](int side, uint32_t i) {
        return side == kSideInput ? m.ownInput(i) : m.sampleOutput(i);
      };
      const uint32_t counts[2] = {ports.sampleIn, ports.sampleOut};
      for (int side : {kSideInput, kSideOutput}) {
        for (uint32_t i = 0; i < counts[side]; ++i) {
          ASSERT_EQ(reinterpret_cast<uintptr_t>(block(side, i)) % kBufferAlignment, 0u);
          // Checked before the fill: on the second and third pass it shows that the reset leaves
          // nothing of the earlier marks in the last sample.
          EXPECT_EQ(block(side, i)[n - 1], 0.0) << "a fresh block is silent";
          for (uint32_t k = 0; k < n; ++k) block(side, i)[k] = mark(side, i);
          m.getLevelMeter(side, i)->level = float(mark(side, i));
        }
      }
      // An unconnected input still reads the shared silent buffer, even though the module's own
      // input block has just been filled.
      for (uint32_t i = 0; i < ports.sampleIn; ++i) EXPECT_EQ(m.sampleInput(i), info->silentBuffer);
      for (int side : {kSideInput, kSideOutput}) {
        for (uint32_t i = 0; i < counts[side]; ++i) {
          EXPECT_EQ(block(side, i)[0], mark(side, i));
          EXPECT_EQ(block(side, i)[n - 1], mark(side, i));
          EXPECT_EQ(m.getLevelMeter(side, i)->level, float(mark(side, i)));
        }
      }
    }
  }
}

// A reset gives ports their default names again, so a custom name has to be set anew afterwards,
// but the connection count survives.
TEST_F(ZimbleBaseTest, DspResetKeepsConnectionCountsAndDropsChangedNames) {
  TestModule& src = make(Ports{.sampleOut = 1});
  TestModule& dst = make(Ports{.sampleIn = 1, .sampleOut = 1});
  connect(src, 0, dst, 0);
  dst.setPortName(kSideInput, 0, "custom");
  DSPInfo bigger(48000, 512, 1024, 4, 0, false);
  dst.preDSPInfoChanged();
  ASSERT_TRUE(dst.resetDSPInfo(&bigger));
  EXPECT_EQ(dst.getPorts(kSideInput)[0].connectionCount, 1);
  EXPECT_EQ(dst.getPorts(kSideInput)[0].name, "Sample Input Channel 1");
  ASSERT_TRUE(dst.resetDSPInfo(&dsp));  // back before `bigger` goes
}

TEST_F(ZimbleBaseTest, ConnectionCountsNotifyOnlyOnTransitions) {
  TestModule& a = make(Ports{.sampleOut = 1});
  TestModule& b = make(Ports{.sampleOut = 1});
  TestModule& t = make(Ports{.sampleIn = 1, .sampleOut = 1});
  using N = TestModule::Notice;
  // Drops the events recorded while the modules were made, so that the list below holds just those
  // from connecting.
  context.kinds.clear();
  connect(a, 0, t, 0);
  connect(b, 0, t, 0);
  EXPECT_EQ(t.getPorts(kSideInput)[0].connectionCount, 2);
  // Two connections give a count of 2 but a single notice, for the step from 0 to 1. On the way
  // back, 2 to 1 is silent and 1 to 0 sends the notice ending in true.
  EXPECT_EQ(t.notices, (std::vector<N>{{0, 0, false}}));
  EXPECT_EQ(context.kinds, (std::vector<int32_t>{1, 1}));  // board modified

  disconnect(b, 0, t, 0);
  EXPECT_EQ(t.notices.size(), 1u);
  disconnect(a, 0, t, 0);
  EXPECT_EQ(t.notices.back(), (N{0, 0, true}));
  EXPECT_EQ(t.sampleInput(0), dsp.silentBuffer);
  EXPECT_TRUE(t.getInputConnections().empty());

  testenv::CapturedLog log;
  // The last argument is 1 for a disconnect and 0 for a connect. A surplus disconnect is logged,
  // and the count stays at 0 instead of going negative.
  a.channelConnectionOperation(kSideOutput, 0, 1);  // already unconnected
  EXPECT_NE(log.text().find("output disconnect?!?!?"), std::string::npos);
  EXPECT_EQ(a.getPorts(kSideOutput)[0].connectionCount, 0);
  EXPECT_EQ(a.notices.back(), (N{1, 0, true}));
  // Channel 5 doesn't exist on a module with one input; the call reports it in the log.
  t.channelConnectionOperation(kSideInput, 5, 0);
  EXPECT_NE(log.text().find("channelConnectionOperation.input ChannelId out of bounds! for "),
            std::string::npos);
}

TEST_F(ZimbleBaseTest, RemovingAConnectionMatchesSourceAndPortsNotTargetUid) {
  TestModule& a = make(Ports{.sampleOut = 1});
  TestModule& t = make(Ports{.sampleIn = 1, .sampleOut = 1});
  connect(a, 0, t, 0);
  // The target UID differs from t's own, yet the connection goes: source UID, source port and
  // target port are enough to identify it.
  t.removeInputConnection(ConnectionInfo(a.getUID(), 0, "UID_other", 0));
  EXPECT_TRUE(t.getInputConnections().empty());
}

}  // namespace
}  // namespace korvane::testing
