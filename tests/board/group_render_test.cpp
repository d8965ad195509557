// Grouping a selection changes no sound: a board rendered offline through the offline driver's
// cycle gives the same samples before grouping, after grouping and after the grouping's Undo.
// The modules are real catalogue kinds, so they travel through the selection text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "board/board_dialogs.h"
#include "board/commands/cut_paste_commands.h"
#include "board/commands/group_commands.h"
#include "engine/timers.h"
#include "engine/zimble_instance.h"
#include "support/board_test_instance.h"
#include "tests/support/plugin_factory.h"

namespace korvane::boardtest {
namespace {

using korvane::testing::ConstantSource;
using korvane::testing::GainModule;
using korvane::testing::kGroupBlock;
using korvane::testing::Recorder;
using korvane::testing::TestModule;

constexpr char kRampType[] = "com.korvane.test.Ramp";
constexpr char kScaleType[] = "com.korvane.test.Scale";
constexpr char kTapType[] = "com.korvane.test.Tap";

// Block n carries 1 + n on every sample.
double rampAt(int64_t stamp) { return 1.0 + double(stamp / kGroupBlock); }

class Ramp : public ConstantSource {
 public:
  Ramp() : ConstantSource(rampAt) { setTypeId(kRampType); }
};

class Scale : public GainModule {
 public:
  Scale() : GainModule(1.0) { setTypeId(kScaleType); }
};

// What every tap gathered, by its name, across the tap objects that come and go with the edits.
std::map<std::string, std::vector<std::pair<uint64_t, std::vector<double>>>>& taps() {
  static std::map<std::string, std::vector<std::pair<uint64_t, std::vector<double>>>> all;
  return all;
}

// Listens after every cycle while it is initialised, wherever it is on the board.
class Tap : public Recorder {
 public:
  Tap() : Recorder(1) { setTypeId(kTapType); }
  ~Tap() override {
    if (owner != nullptr) owner->removePostClockListener(this);
  }
  bool init(ZimbleContext* context, DSPInfo* dsp) override {
    if (!Recorder::init(context, dsp)) return false;
    owner = dynamic_cast<ZimbleInstance*>(context);
    if (owner != nullptr) owner->addPostClockListener(this);
    return true;
  }
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    const double* in = sampleInput(0);
    taps()[getName()].push_back({stamp, std::vector<double>(in, in + getDSPInfo()->bufferSize)});
  }
  ZimbleInstance* owner = nullptr;
};

// ---- one signal kind through a chain: source, pass, tap ----------------------------------------

// The kinds a cable across the group's border carries in these tests.
const PortKind kChainKinds[] = {PortKind::Sample, PortKind::MIDI, PortKind::Discrete};

std::string kindName(PortKind kind) {
  switch (kind) {
    case PortKind::Sample:
      return "Sample";
    case PortKind::MIDI:
      return "MIDI";
    default:
      return "Discrete";
  }
}

std::string chainType(const char* role, PortKind kind) {
  return std::string("com.korvane.test.Chain") + role + "." + kindName(kind);
}

TestModule::Ports onePortEach(PortKind kind, uint32_t in, uint32_t out) {
  TestModule::Ports p;
  if (kind == PortKind::Sample) p.sampleIn = in, p.sampleOut = out;
  if (kind == PortKind::MIDI) p.midiIn = in, p.midiOut = out;
  if (kind == PortKind::Discrete) p.discreteIn = in, p.discreteOut = out;
  return p;
}

// What reaches a tap at the stamp after `passes` pass modules, as the tap writes it down: a
// block of the same value everywhere, or the events with their offsets.
std::string expectedAt(PortKind kind, uint64_t stamp, int passes) {
  const uint64_t n = stamp / kGroupBlock;
  const int offset = int(n % kGroupBlock);
  if (kind == PortKind::Sample) return std::to_string((1.0 + double(n)) * std::pow(0.5, passes));
  if (kind == PortKind::MIDI) {
    return "90 " + std::to_string(int(n % 100) + passes) + " 64 @" + std::to_string(offset);
  }
  return std::to_string((0.25 + double(n)) * std::pow(2.0, passes)) + " @" +
         std::to_string(offset);
}

// A test module told of every cycle while it is initialised: before the cycle or after it.
class ClockedModule : public TestModule, public ClockListener {
 public:
  ClockedModule(Ports ports, bool before) : TestModule(ports), pre(before) {}
  ~ClockedModule() override {
    if (owner == nullptr) return;
    pre ? owner->removePreClockListener(this) : owner->removePostClockListener(this);
  }
  bool init(ZimbleContext* context, DSPInfo* dsp) override {
    if (!TestModule::init(context, dsp)) return false;
    owner = dynamic_cast<ZimbleInstance*>(context);
    if (owner != nullptr) pre ? owner->addPreClockListener(this) : owner->addPostClockListener(this);
    return true;
  }
  const bool pre;
  ZimbleInstance* owner = nullptr;
};

// One output of the kind: block n holds 1 + n (audio), a note on n % 100 or the value n + 0.25,
// each event at offset n % 64.
class ChainSource : public ClockedModule {
 public:
  explicit ChainSource(PortKind k) : ClockedModule(onePortEach(k, 0, 1), true), kind(k) {
    setTypeId(chainType("Source", k));
    body = [this](TestModule&) {
      const uint64_t n = stamp / kGroupBlock;
      if (kind == PortKind::Sample) fill(0, 1.0 + double(n));
      if (kind == PortKind::MIDI) {
        MIDIEvent note;
        note.status = 0x90;
        note.data1 = uint8_t(n % 100);
        note.data2 = 64;
        note.offset = int32_t(n % kGroupBlock);
        midiOutput(0).assign(1, note);
      }
      if (kind == PortKind::Discrete) {
        DiscreteEvent value;
        value.kind = DiscreteEvent::kReal;
        value.offset = int32_t(n % kGroupBlock);
        value.value = 0.25 + double(n);
        discreteOutput(0).assign(1, value);
      }
    };
  }
  void tick(uint64_t now, bool) override { stamp = now; }
  PortKind kind;
  uint64_t stamp = 0;
};

// One input and one output of the kind: audio halved, notes one up, values doubled.
class ChainPass : public TestModule {
 public:
  explicit ChainPass(PortKind k) : TestModule(onePortEach(k, 1, 1)), kind(k) {
    setTypeId(chainType("Pass", k));
    body = [this](TestModule&) {
      if (kind == PortKind::Sample) {
        for (uint32_t i = 0; i < getDSPInfo()->bufferSize; ++i)
          sampleOutput(0)[i] = 0.5 * sampleInput(0)[i];
      }
      if (kind == PortKind::MIDI) {
        midiOutput(0) = midiInput(0);
        for (MIDIEvent& e : midiOutput(0)) ++e.data1;
      }
      if (kind == PortKind::Discrete) {
        discreteOutput(0) = discreteInput(0);
        for (DiscreteEvent& e : discreteOutput(0)) e.value *= 2.0;
      }
    };
  }
  PortKind kind;
};

// Writes down what its input holds after every cycle, wherever it is on the board.
class ChainTap : public ClockedModule {
 public:
  explicit ChainTap(PortKind k) : ClockedModule(onePortEach(k, 1, 0), false), kind(k) {
    setTypeId(chainType("Tap", k));
  }
  void tick(uint64_t stamp, bool) override {
    runCycle(int64_t(stamp), true);
    std::string heard;
    if (kind == PortKind::Sample) {
      const double* in = sampleInput(0);
      heard = std::to_string(in[0]);
      for (uint32_t i = 1; i < getDSPInfo()->bufferSize; ++i)
        if (in[i] != in[0]) heard = "uneven block";
    }
    if (kind == PortKind::MIDI) {
      for (const MIDIEvent& e : midiInput(0)) {
        char text[32];
        std::snprintf(text, sizeof text, "%02x %d %d @%d", e.status, e.data1, e.data2, e.offset);
        heard += text;
      }
    }
    if (kind == PortKind::Discrete) {
      for (const DiscreteEvent& e : discreteInput(0))
        heard += std::to_string(e.value) + " @" + std::to_string(e.offset);
    }
    heardByTap()[getName()].push_back({stamp, heard});
  }
  static std::map<std::string, std::vector<std::pair<uint64_t, std::string>>>& heardByTap() {
    static std::map<std::string, std::vector<std::pair<uint64_t, std::string>>> all;
    return all;
  }
  PortKind kind;
};

class RenderKinds : public filetest::KnobFactory {
 public:
  void getInfos(std::vector<ZimbleInfo>& out) override {
    filetest::KnobFactory::getInfos(out);
    out.push_back(ZimbleInfo(kRampType, "Ramp", "Test\t", "", 0));
    out.push_back(ZimbleInfo(kScaleType, "Scale", "Test\t", "", 0));
    out.push_back(ZimbleInfo(kTapType, "Tap", "Test\t", "", 0));
    for (PortKind kind : kChainKinds) {
      for (const char* role : {"Source", "Pass", "Tap"})
        out.push_back(ZimbleInfo(chainType(role, kind), role, "Test\t", "", 0));
    }
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    Zimble* made = nullptr;
    if (typeId == kRampType) made = new Ramp;
    if (typeId == kScaleType) made = new Scale;
    if (typeId == kTapType) made = new Tap;
    for (PortKind kind : kChainKinds) {
      if (typeId == chainType("Source", kind)) made = new ChainSource(kind);
      if (typeId == chainType("Pass", kind)) made = new ChainPass(kind);
      if (typeId == chainType("Tap", kind)) made = new ChainTap(kind);
    }
    if (made == nullptr) return filetest::KnobFactory::newInstance(context, typeId);
    made->setContext(context);
    return made;
  }
};

class AnswerGroup : public BoardDialogs {
 public:
  GroupPropertiesChoice askGroupProperties(wxWindow*, ZimbleGroup*) override {
    GroupPropertiesChoice c;
    c.result = kDialogConfirmed;
    c.name = "Sound";
    return c;
  }
  PolyphonyChoice askPolyphony(wxWindow*, Zimble*) override { return {}; }
  int chooseMIDIDevice(wxWindow*, const std::vector<std::string>&) override { return -1; }
  void learnParameter(wxWindow*, Parameter*, MIDIParamsSource*) override {}
  void editExportedParameters(wxWindow*, ZimbleGroup*) override {}
};

class GroupRenderTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    BoardCommandTest::SetUp();
    testenv::usePluginFactory<RenderKinds>();
    setBoardDialogs(&dialogs);
    taps().clear();
    instance->setOffline(true);
  }
  void TearDown() override {
    setBoardDialogs(nullptr);
    BoardCommandTest::TearDown();
    taps().clear();
  }

  Zimble& made(const std::string& type, const std::string& name, float x) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), type, "");
    EXPECT_NE(m, nullptr);
    m->setName(name);
    EXPECT_TRUE(m->init(instance.get(), root->getDSPInfo()));
    root->addZimble(m);
    m->setViewRect(0, WindowRect{x, 0.0f, 0.0f, 0.0f});
    createBodies(&scene(), m, 100.0, 20.0, BoardPoint{x, 0.0});
    return *m;
  }

  // Renders some blocks and checks that every tap heard gain x ramp for each stamp.
  void renderAndCheck(const char* when, double gain) {
    SCOPED_TRACE(when);
    taps().clear();
    for (int i = 0; i < 4; ++i) OfflineTimer::runCycle(instance.get());
    ASSERT_EQ(taps()["Tap"].size(), 4u);
    for (const auto& [stamp, block] : taps()["Tap"]) {
      ASSERT_EQ(block.size(), kGroupBlock);
      for (double v : block) ASSERT_DOUBLE_EQ(v, gain * rampAt(int64_t(stamp))) << stamp;
    }
  }

  // Groups the modules' bodies through the command, as the board's group entry does.
  ZimbleGroup* groupModules(std::initializer_list<Zimble*> modules) {
    std::vector<GLObject*> selection;
    for (GLObject* child : scene().getChildren()) {
      auto* body = dynamic_cast<Body*>(child);
      if (body != nullptr && std::count(modules.begin(), modules.end(), body->getModule()) > 0)
        selection.push_back(child);
    }
    if (!submitCommand(instance.get(), new GroupSelectionCommand(root, selection, instance.get(),
                                                                 WindowRect{})))
      return nullptr;
    for (const auto& [uid, member] : root->getChildren())
      if (auto* group = dynamic_cast<ZimbleGroup*>(member)) return group;
    return nullptr;
  }

  // Renders some blocks and checks what each tap heard, by its name and the passes before it.
  void renderChainAndCheck(const char* when, PortKind kind,
                           const std::map<std::string, int>& passesBefore) {
    SCOPED_TRACE(when);
    ChainTap::heardByTap().clear();
    for (int i = 0; i < 4; ++i) OfflineTimer::runCycle(instance.get());
    for (const auto& [tap, passes] : passesBefore) {
      SCOPED_TRACE(tap);
      const auto& heard = ChainTap::heardByTap()[tap];
      ASSERT_EQ(heard.size(), 4u);
      for (const auto& [stamp, text] : heard)
        EXPECT_EQ(text, expectedAt(kind, stamp, passes)) << "stamp " << stamp;
    }
  }

  AnswerGroup dialogs;
};

TEST_F(GroupRenderTest, GroupingAndItsUndoRenderTheSameSamples) {
  Zimble& ramp = made(kRampType, "Ramp", -100);
  auto& scale = static_cast<Scale&>(made(kScaleType, "Scale", 0));
  Zimble& tap = made(kTapType, "Tap", 100);
  scale.gain->setValue(0.75);
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(ramp.getUID(), 0, scale.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(scale.getUID(), 0, tap.getUID(), 0), true));
  renderAndCheck("before grouping", 0.75);

  std::vector<GLObject*> selection;
  for (GLObject* child : scene().getChildren())
    if (dynamic_cast<Body*>(child) != nullptr) selection.push_back(child);
  ASSERT_EQ(selection.size(), 3u);
  ASSERT_TRUE(submitCommand(
      instance.get(), new GroupSelectionCommand(root, selection, instance.get(), WindowRect{})));
  ASSERT_EQ(root->getChildren().size(), 1u);
  auto* sound = dynamic_cast<ZimbleGroup*>(root->getChildren().begin()->second);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(sound->getChildren().size(), 3u);
  EXPECT_EQ(sound->getLinks().size(), 2u);
  renderAndCheck("after grouping", 0.75);

  ASSERT_TRUE(history().Undo());
  ASSERT_EQ(root->getChildren().size(), 3u);
  EXPECT_EQ(root->getLinks().size(), 2u);
  renderAndCheck("after undo", 0.75);

  ASSERT_TRUE(history().Redo());
  renderAndCheck("after redo", 0.75);
}

// Source feeds Pass and the tap Direct; Pass feeds the tap Passed. Each selection is grouped
// in turn, for each kind: cables go into the group, out of it, both, and one source outside
// feeds two members through one group input. What the taps hear stays the same, and Undo gives
// back the cables as they were.
TEST_F(GroupRenderTest, CablesAcrossTheGroupsBorderCarryTheSameSignalsOfEveryKind) {
  struct Case {
    const char* selected;  // S, P, T (Passed), D (Direct)
    size_t groupInputs, groupOutputs;
  };
  const Case cases[] = {{"P", 1, 1}, {"SP", 0, 2}, {"PT", 1, 0}, {"PTD", 1, 0}};
  for (PortKind kind : kChainKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kindName(kind) + " grouping " + c.selected);
      scene().unselectAll();
      for (const auto& [uid, member] : std::map<std::string, Zimble*>(root->getChildren()))
        takeModuleOffBoard(instance.get(), root, uid, ReleaseOrder::AfterRemoval);
      ASSERT_TRUE(root->getChildren().empty());
      Zimble& source = made(chainType("Source", kind), "Source", -200);
      Zimble& pass = made(chainType("Pass", kind), "Pass", -100);
      Zimble& passed = made(chainType("Tap", kind), "Passed", 0);
      Zimble& direct = made(chainType("Tap", kind), "Direct", 100);
      const std::vector<ZimbleLink> cables = {ZimbleLink(source.getUID(), 0, pass.getUID(), 0),
                                              ZimbleLink(pass.getUID(), 0, passed.getUID(), 0),
                                              ZimbleLink(source.getUID(), 0, direct.getUID(), 0)};
      for (const ZimbleLink& l : cables) ASSERT_TRUE(root->linkZimbles(l, true));
      const std::map<std::string, int> passes = {{"Passed", 1}, {"Direct", 0}};
      renderChainAndCheck("before grouping", kind, passes);

      std::vector<Zimble*> selection;
      const std::string selected = c.selected;
      if (selected.find('S') != std::string::npos) selection.push_back(&source);
      if (selected.find('P') != std::string::npos) selection.push_back(&pass);
      if (selected.find('T') != std::string::npos) selection.push_back(&passed);
      if (selected.find('D') != std::string::npos) selection.push_back(&direct);
      std::vector<std::string> members;  // the modules themselves go when they are grouped
      for (Zimble* m : selection) members.push_back(m->getUID());
      ZimbleGroup* group = nullptr;
      if (selection.size() == 1) group = groupModules({selection[0]});
      if (selection.size() == 2) group = groupModules({selection[0], selection[1]});
      if (selection.size() == 3) group = groupModules({selection[0], selection[1], selection[2]});
      ASSERT_NE(group, nullptr);
      ChannelCounts expected;
      expected.set(kind, ChannelCounts::kInputs, int32_t(c.groupInputs));
      expected.set(kind, ChannelCounts::kOutputs, int32_t(c.groupOutputs));
      EXPECT_EQ(ChannelCounts::ofPorts(*group), expected) << "a port for each producer's output";
      for (const ZimbleLink& l : root->getLinks()) {
        for (const std::string& member : members) {
          EXPECT_NE(l.producerId, member) << "a member's cable outside goes from the group";
          EXPECT_NE(l.listenerId, member) << "a member's cable outside goes to the group";
        }
      }
      EXPECT_EQ(root->getLinks().size() + group->getLinks().size(),
                cables.size() + c.groupInputs + c.groupOutputs)
          << "each cable across the border is made of one cable outside and one inside; "
             "a group port shared by several cables adds one";
      renderChainAndCheck("after grouping", kind, passes);

      ASSERT_TRUE(history().Undo());
      EXPECT_EQ(root->getLinks().size(), cables.size());
      for (const ZimbleLink& l : cables) EXPECT_TRUE(root->hasLink(l));
      renderChainAndCheck("after undo", kind, passes);
      ASSERT_TRUE(history().Redo());
      renderChainAndCheck("after redo", kind, passes);
      ASSERT_TRUE(history().Undo());
    }
  }
}

}  // namespace
}  // namespace korvane::boardtest
