// What the control-value kinds share: identities and forms, the last-event store, OSC routing,
// the catalogue bindings, and parameters surviving the base's preset and file-text round trips.

#include <functional>
#include <memory>

#include "modules/control/accum_change.h"
#include "modules/control/bind_control.h"
#include "modules/control/constant.h"
#include "modules/control/counter.h"
#include "modules/control/gate_trigger.h"
#include "modules/control/indexed_value_list.h"
#include "modules/control/lfsr.h"
#include "modules/control/lookup_table.h"
#include "modules/control/operators.h"
#include "modules/control/random_hold.h"
#include "registry/builtin/binding.h"
#include "tests/modules/control/control_test_support.h"
#include "tests/modules/bind_test_support.h"

namespace korvane::testing {
namespace {

// One expected catalogue identity with a factory for it. The port counts are those of the form's
// own port kind, discrete or sample; ports of the other kind are expected to be absent.
struct Kind {
  std::string typeId;
  std::string typeName;
  uint32_t inputs, outputs;
  bool discrete;
  std::function<Zimble*()> make;
};

template <class T, class... A>
std::function<Zimble*()> make(A... args) {
  // The arguments are captured by copy, so the factory stays valid after this call returns. Every
  // call makes a new, uninitialised module that the caller owns and has to initialise before use.
  return [=]() -> Zimble* { return new T(args...); };
}

// Both forms of a kind share a type name, and the discrete row has to come after its audio-rate
// row because the port-name check compares it with names stored from that earlier row. The
// constructor argument 1 selects the discrete form, while for the lookup table and the sequencer
// it is a size that also appears in the type id.
std::vector<Kind> allKinds() {
  const std::string a = "com.korvane.", d = "com.korvane.discrete.";
  return {
      {a + "BinaryOperator", "Binary Operator", 2, 1, false, make<BinaryOperator>()},
      {d + "BinaryOperator", "Binary Operator", 2, 1, true, make<BinaryOperator>(1)},
      {a + "BinaryLogicOperator", "Binary Logic Operator", 2, 1, false,
       make<BinaryLogicOperator>()},
      {d + "BinaryLogicOperator", "Binary Logic Operator", 2, 1, true,
       make<BinaryLogicOperator>(1)},
      {a + "Clip", "Clip", 1, 1, false, make<Clip>()},
      {d + "Clip", "Clip", 1, 1, true, make<Clip>(1)},
      {a + "WaveFolder", "WaveFolder", 3, 1, false, make<WaveFolder>()},
      {a + "Accum", "Accum", 5, 2, false, make<Accum>()},
      {a + "Change", "Change", 1, 1, false, make<Change>()},
      {d + "Change", "Change", 1, 1, true, make<Change>(1)},
      {a + "LFSR", "Linear Feedback Shift Register", 2, 32, false, make<LFSR>()},
      {a + "Constant", "Constant", 0, 1, false, make<Constant>()},
      {d + "Constant", "Constant", 0, 1, true, make<Constant>(1)},
      {a + "Counter", "Counter", 2, 1, false, make<Counter>()},
      {d + "Counter", "Counter", 2, 1, true, make<Counter>(1)},
      {a + "IndexedValueList", "Indexed Value List", 1, 2, false, make<IndexedValueList>()},
      {d + "IndexedValueList", "Indexed Value List", 1, 2, true, make<IndexedValueList>(1)},
      {a + "LogicGate", "Logic Gate", 4, 1, false, make<LogicGate>()},
      {a + "LookupTable", "Lookup Table", 1, 1, false, make<LookupTable>()},
      {a + "LookupTable4096", "Lookup Table", 1, 1, false, make<LookupTable>(4096)},
      {a + "Random", "Random", 2, 1, false, make<ZimbleRandom>()},
      {a + "SampleAndHold", "Sample and Hold", 2, 1, false, make<SampleAndHold>()},
      {a + "GateTriggerDivider", "Gate/Trigger Divider", 2, 1, false, make<GateTriggerDivider>()},
      {a + "GateTriggerSequencer_32", "Gate/Trigger Sequencer", 2, 1, false,
       make<GateTriggerSequencer>(32)},
  };
}

TEST(ControlFamilyTest, IdentitiesFormsAndPorts) {
  ControlBoard board;
  std::map<std::string, std::vector<std::string>> audioPortNames;
  for (const Kind& k : allKinds()) {
    SCOPED_TRACE(k.typeId);
    // The pointer takes ownership at once, so a failed assertion, which returns from the test,
    // still deletes the module.
    std::unique_ptr<Zimble> m(k.make());
    ASSERT_TRUE(m->init(&board.context, board.dsp.get()));
    EXPECT_EQ(m->getTypeId(), k.typeId);
    EXPECT_EQ(m->getTypeName(), k.typeName);
    EXPECT_EQ(m->hasFlags(kFlagCombined), !k.discrete);
    const PortKind kind = k.discrete ? PortKind::Discrete : PortKind::Sample;
    const PortKind other = k.discrete ? PortKind::Sample : PortKind::Discrete;
    EXPECT_EQ(m->portCount(kSideInput, kind), k.inputs);
    EXPECT_EQ(m->portCount(kSideOutput, kind), k.outputs);
    EXPECT_EQ(m->portCount(kSideInput, other) + m->portCount(kSideOutput, other), 0u);
    // The discrete form has the audio-rate form's ports, in order and by name (the base's
    // default names, which carry the port kind, aside).
    std::vector<std::string> names;
    // A default name differs between the forms, as "Sample Input Channel 2" and "Discrete Input
    // Port 2" do, so any name containing " Channel " or " Port " is reduced to one word. Names a
    // kind gives itself are compared as they are, inputs before outputs.
    for (int side : {kSideInput, kSideOutput})
      for (const PortDescriptor& p : m->getPorts(side))
        names.push_back(p.name.find(" Channel ") != std::string::npos ||
                                p.name.find(" Port ") != std::string::npos
                            ? "default"
                            : p.name);
    // The names are stored under the type name shared by both forms. If a discrete row came first,
    // the map would create an empty list and the comparison would fail for any kind with ports.
    if (!k.discrete) {
      audioPortNames[k.typeName] = names;
    } else {
      EXPECT_EQ(names, audioPortNames[k.typeName]);
    }
    // Every own parameter is exposed in both sets, except where a kind says otherwise.
    std::vector<Parameter*> all;
    m->collectAllParameters(all);
    for (Parameter* p : all) {
      // Negative ids are skipped as not being the kind's own parameters; the two named kinds are
      // the exceptions to the rule that everything is exposed.
      if (p->getId() < 0 || k.typeName == "Indexed Value List" || k.typeName == "Lookup Table")
        continue;
      EXPECT_TRUE(p->isExposed()) << p->getName();
      EXPECT_TRUE(p->isSecondExposed()) << p->getName();
    }
  }
  // Default port names stay where a kind names none.
  BinaryOperator op;
  ASSERT_TRUE(op.init(&board.context, board.dsp.get()));
  EXPECT_EQ(op.getPorts(kSideInput)[1].name, "Sample Input Channel 2");
  BinaryOperator discreteOp(1);
  ASSERT_TRUE(discreteOp.init(&board.context, board.dsp.get()));
  EXPECT_EQ(discreteOp.getPorts(kSideInput)[1].name, "Discrete Input Port 2");
}

TEST(ControlFamilyTest, NewDSPSettingsForgetTheLastEvents) {
  ControlBoard board(8);
  BinaryOperator& op = board.make<BinaryOperator>(1);
  EXPECT_EQ(op.lastEvent(0).kind, DiscreteEvent::kEmpty);
  // Each source event is input, sample offset, value, and each inner list is one cycle. In cycle 0
  // the operator gets 1 and 2 and sends 3; in cycle 1 only input 0 changes, to 5, and the stored 2
  // of input 1 makes it 7 at offset 3.
  board.source->cycles = {{{0, 0, 1}, {1, 0, 2}}, {{0, 3, 5}}};
  board.run(2);
  EXPECT_EQ(op.lastEvent(1).value, 2.0);
  DSPInfo other(44100, 16, 1024, 4, 0, false);
  // The operator and the helper modules at both ends move to the new settings together, so that
  // all three work with the same block size of 16.
  ASSERT_TRUE(op.resetDSPInfo(&other));
  ASSERT_TRUE(board.source->resetDSPInfo(&other));
  ASSERT_TRUE(board.sink->resetDSPInfo(&other));
  EXPECT_EQ(op.lastEvent(0).kind, DiscreteEvent::kEmpty);
  EXPECT_EQ(op.lastEvent(1).kind, DiscreteEvent::kEmpty);
  // These cycles are appended because the source goes on counting from the two already played. Had
  // input 1 kept its 2, cycle 2 would send 9; with both stores empty nothing is sent until cycle
  // 3, where 7 + 1 gives 8 at offset 4.
  board.source->cycles.push_back({{0, 2, 7}});  // input 0 alone: nothing after the reset
  board.source->cycles.push_back({{1, 4, 1}});  // now both have a value
  // This deletes the board's old settings, which is why the modules were given the other object
  // first. The new ones hold the same numbers, so the board runs with the block size its modules
  // now use.
  board.dsp.reset(new DSPInfo(44100, 16, 1024, 4, 0, false));
  board.run(2);
  EXPECT_EQ(board.events(), (std::vector<Received>{{0, 0, 3}, {1, 3, 7}, {3, 4, 8}}));
  // The local settings object goes out of scope before the board does, so each module is given the
  // board's settings before the test ends.
  ASSERT_TRUE(op.resetDSPInfo(board.dsp.get()));
  ASSERT_TRUE(board.source->resetDSPInfo(board.dsp.get()));
  ASSERT_TRUE(board.sink->resetDSPInfo(board.dsp.get()));
}

TEST(ControlFamilyTest, OSCCommandsOfAKindAndOfTheBase) {
  ControlBoard board;
  Counter& counter = board.make<Counter>();
  std::vector<std::string> names;
  counter.listOSCCommands(names);
  std::vector<std::string> base;
  // The qualified call bypasses the counter's override and lists the base's commands alone, so the
  // difference in size is the number the counter adds: min_set and max_set.
  counter.Zimble::listOSCCommands(base);
  ASSERT_EQ(names.size(), base.size() + 2);
  EXPECT_EQ(names.back(), "max_set");
  std::string help;
  EXPECT_TRUE(counter.getOSCCommandHelp("min_set", help));
  EXPECT_EQ(help, "Set the min value:\n[int]");
  EXPECT_FALSE(counter.getOSCCommandHelp("nothing", help));
  // A last part that is none of the kind's goes to the base unchanged.
  OSCCommandArgument s;
  s.kind = OSCCommandArgument::kString;
  s.stringValue = "Renamed";
  // Renames recorded so far are dropped, so the exact comparison sees only the one that name_set
  // causes.
  board.context.renames.clear();
  counter.executeOSCCommand("/zimble/Counter_0/name_set", {s});
  EXPECT_EQ(board.context.renames, std::vector<std::string>{"Renamed"});
  // An empty address has no last part to match and must simply be survived; the minimum read below
  // is still its default of 1, so neither of these two calls changed it.
  counter.executeOSCCommand("", {s});
  counter.executeOSCCommand("/zimble/Counter_0/min_set", {});  // no argument: nothing
  EXPECT_EQ(paramReal(counter, 0), 1.0);
}

TEST(ControlFamilyTest, EveryCatalogueRowIsBound) {
  useTemporarySettings();
  bindControlKinds();  // a second call (another test bound first) binds nothing new
  std::vector<std::string> ids;
  for (const Kind& k : allKinds()) ids.push_back(k.typeId);
  // These two table sizes have no row in the list above and are added by id, so that their
  // bindings are checked as well.
  ids.push_back("com.korvane.LookupTable1024");
  ids.push_back("com.korvane.LookupTable2048");
  expectEveryKindMadeAsItself(ids);
}

// Every stored parameter's file text, by id.
std::map<int32_t, std::string> storedTexts(Zimble& m) {
  // The map is ordered by id, so two modules compare equal whatever order their parameters are
  // collected in. Parameters with a negative id or not marked as saveable are left out, since a
  // board file would not carry them.
  std::map<int32_t, std::string> out;
  std::vector<Parameter*> all;
  m.collectAllParameters(all);
  for (Parameter* p : all) {
    if (p->getId() < 0 || !p->isSaveable()) continue;
    std::string text;
    p->formatValue(text);
    out[p->getId()] = text;
  }
  return out;
}

TEST(ControlFamilyTest, ParametersSurviveFileTextAndPresets) {
  ControlBoard board;
  // Values a user may set on each kind, by id.
  struct Edit {
    int32_t id;
    std::string text;
  };
  // The edits are keyed by type name, so both forms of a kind and every size of the lookup table
  // share one entry.
  std::map<std::string, std::vector<Edit>> edits{
      {"Binary Operator", {{0, "5"}, {1, "1"}}},
      {"Binary Logic Operator", {{0, "11"}}},
      {"Clip", {{0, "-0.5"}, {1, "0.75"}}},
      {"WaveFolder", {{0, "0"}}},
      {"Accum", {{0, "2"}, {1, "1"}}},
      {"Linear Feedback Shift Register", {{3, "1"}, {32, "12"}, {33, "1"}, {34, "77"}}},
      {"Constant", {{1, "2.5"}}},
      {"Counter", {{0, "-3"}, {1, "9"}}},
      {"Indexed Value List", {{0, "1;2;3"}, {1, "1"}, {3, "2.000000;3.000000;1.000000;"}}},
      {"Logic Gate", {{0, "7"}}},
      {"Lookup Table", {{0, "0.5"}, {300, "-0.25"}}},
      {"Random", {{0, "1"}}},
      {"Sample and Hold", {{0, "2"}}},
      {"Gate/Trigger Divider", {{0, "7"}}},
      {"Gate/Trigger Sequencer", {{4, "1"}, {32, "3"}, {33, "9"}}},
  };
  for (const Kind& k : allKinds()) {
    SCOPED_TRACE(k.typeId);
    std::unique_ptr<Zimble> original(k.make());
    ASSERT_TRUE(original->init(&board.context, board.dsp.get()));
    // A kind without an entry, such as Change, gets an empty list from the map's operator[] and is
    // checked with its default values.
    for (const Edit& e : edits[k.typeName]) {
      if (original->getParameter(e.id) == nullptr) continue;  // the discrete form has fewer
      ASSERT_TRUE(original->setParameterTextById(e.id, e.text)) << e.id;
      // Setting the text only stores it; the update is fired separately so that the module reacts
      // as it does to a user's change.
      original->fireParameterUpdate(original->getParameter(e.id), true);
    }
    const std::map<int32_t, std::string> saved = storedTexts(*original);

    // As a board load does: a new module gets the saved texts, then its initialisation.
    std::unique_ptr<Zimble> loaded(k.make());
    // The order is the reverse of the original's: texts first, init afterwards. An init that reset
    // parameters to their defaults would show up in the comparison below. The texts go in by
    // ascending id, the order of the map.
    for (const auto& [id, text] : saved) ASSERT_TRUE(loaded->setParameterTextById(id, text)) << id;
    ASSERT_TRUE(loaded->init(&board.context, board.dsp.get()));
    EXPECT_EQ(storedTexts(*loaded), saved);

    // A preset captured now and recalled after a change brings every value back.
    if (original->hasFlags(kFlagPresets)) {
      // Both presets are captured while the edited values are still in place, and only then are
      // parameters overwritten with "0", so what comes back has to come from the preset.
      original->addPreset(false, false);
      original->addPreset(true, false);
      for (const Edit& e : edits[k.typeName])
        if (original->getParameter(e.id) != nullptr && e.id != 3) {
          original->setParameterTextById(e.id, "0");
          original->fireParameterUpdate(original->getParameter(e.id), true);
        }
      original->recallPreset(1);
      // All stored texts are compared, not just the edited ones, so a parameter that changed along
      // with another one has to be restored too.
      EXPECT_EQ(storedTexts(*original), saved);
    }
  }
}

}  // namespace
}  // namespace korvane::testing
