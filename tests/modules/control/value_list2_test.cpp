// The stepping value list: trigger streams against value, index, count and wrap-around outputs in
// every form, shuffling, the saved position, the OSC command and reactions that arrive on a
// processing thread.

#include <algorithm>

#include "model/handoff.h"
#include "model/zimble_commands.h"
#include "modules/control/value_list.h"
#include "tests/modules/control/control_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

using VL = ZimbleValueList;

// The lambda keeps its own copy of the text, because it runs later, when the argument passed in
// may be gone.
auto listOf(const std::string& text) {
  return [text](Zimble& m) { setParamText(m, VL::kValues, text); };
}

template <bool Four>
std::function<std::unique_ptr<VL>()> audioList() {
  return [] { return std::make_unique<VL>(Four, 0); };
}

// Unreadable and empty parts are left out of the list, so "1;2.5;x;4;" has 3 entries and the third
// step goes from index 2 to 0 with a wrap. In the second case, sample 1 has next and reset and
// lands on index 0; sample 2 has next and previous and moves on to 1. A reset raises the wrap
// output even on an empty list, where next and previous do nothing.
TEST(ValueList2Test, AudioStreams) {
  // inputs: next, reset, previous.
  const std::vector<AudioCase> four = {
      {"next with wrap",
       listOf("1;2.5;x;4;"),
       {{0, 1, 1, 1, 1, 0}, {0}, {0}},
       {{1, 2.5, 4, 1, 2.5, 2.5}, {0, 1, 2, 0, 1, 1}, {3, 3, 3, 3, 3, 3}, {0, 0, 0, 1, 0, 0}},
       {}},
      {"reset wins over next, next over previous",
       listOf("10;20;30"),
       {{1, 1, 1, 0, 1}, {0, 1, 0, 0, 0}, {0, 0, 1, 1, 1}},
       {{20, 10, 20, 10, 20}, {1, 0, 1, 0, 1}, {3, 3, 3, 3, 3}, {0, 1, 0, 0, 0}},
       {}},
      {"previous from the first entry wraps to the last",
       listOf("10;20;30"),
       {{0}, {0}, {1, 1, 0}},
       {{30, 20, 20}, {2, 1, 1}, {3, 3, 3}, {1, 0, 0}},
       {}},
      {"empty list: value 0, reset still wraps",
       {},
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}},
       {}},
      {"only exactly 1.0 triggers", listOf("1;2"), {{0.999, 2, 1}, {0}, {0}}, {{1, 1, 2}}, {}},
  };
  for (const AudioCase& c : four) {
    checkAudioCase<VL>(c, audioList<true>());
    // The 1-output form gives the same value stream.
    AudioCase one = c;
    one.want.resize(1);
    checkAudioCase<VL>(one, audioList<false>());
  }
}

// A trigger is a level here, not an edge: each sample at 1.0 counts as one step, so three of them
// lead from 1 to 4.
TEST(ValueList2Test, TriggerHeldForThreeSamplesAdvancesThreeEntries) {
  checkAudioCase<VL>({"held", listOf("1;2;3;4;5"), {{1, 1, 1, 0}, {0}, {0}}, {{2, 3, 4, 4}}, {}},
                     audioList<false>());
}

// cycles holds one list of events per block, each given as input, offset and value. want is
// ordered by output instead, and its entries are block, offset and value: {1, 2, 2} is the value 2
// in the second block at offset 2.
struct DiscreteCase {
  std::string name;
  std::string values;
  std::vector<std::vector<SentEvent>> cycles;
  std::vector<std::vector<Received>> want;  // per output
};

TEST(ValueList2Test, DiscreteStreams) {
  const std::vector<DiscreteCase> cases = {
      {"count once, then next and wrap",
       "1;2",
       {{{0, 1, 1.0}, {0, 3, 1.0}}, {{0, 2, 1.0}}},
       {{{0, 1, 2}, {0, 3, 1}, {1, 2, 2}},
        {{0, 1, 1}, {0, 3, 0}, {1, 2, 1}},
        {{0, 0, 2}},
        {{0, 3, 1}}}},
      {"reset: index, value, wrap; reset beats next in the same slice",
       "5;6;7",
       {{{0, 0, 1.0}, {0, 1, 1.0}, {1, 1, 1.0}}},
       {{{0, 0, 6}, {0, 1, 5}}, {{0, 0, 1}, {0, 1, 0}}, {{0, 0, 3}}, {{0, 1, 1}}}},
      {"truncated values: 0.9 does not trigger, -1 does",
       "5;6;7",
       {{{0, 0, 0.9}, {2, 1, -1.0}}},
       {{{0, 1, 7}}, {{0, 1, 2}}, {{0, 0, 3}}, {{0, 1, 1}}}},
      {"empty list: reset gives index and wrap, no value",
       "",
       {{{1, 2, 1.0}, {0, 3, 1.0}}},
       {{}, {{0, 2, 0}}, {{0, 0, 0}}, {{0, 2, 1}}}},
  };
  for (const DiscreteCase& c : cases) {
    for (bool fourOutputs : {true, false}) {
      SCOPED_TRACE(c.name + (fourOutputs ? " (4 outputs)" : " (1 output)"));
      ControlBoard board;
      VL& m = board.make<VL>(fourOutputs, 1);
      if (!c.values.empty()) setParamText(m, VL::kValues, c.values);
      board.source->cycles = c.cycles;
      // This runs one block more than there are event lists, so a late event or a repeated count
      // would show up in the comparison.
      board.run(c.cycles.size() + 1);
      const size_t outputs = fourOutputs ? 4 : 1;
      for (size_t k = 0; k < outputs; ++k)
        EXPECT_EQ(board.events(uint32_t(k)), c.want[k]) << "output " << k;
      for (const DiscreteEvent& e : board.sink->raw) {
        EXPECT_EQ(e.kind, DiscreteEvent::kReal);
        EXPECT_GE(e.offset, 0);
        EXPECT_LT(e.offset, 4);
      }
    }
  }
}

// Block 0 reports a count of 0 and block 1 stays silent. The edit to 3 entries falls between
// blocks, so block 2 reports 3 at offset 0 and block 3 is silent again.
TEST(ValueList2Test, DiscreteCountIsReportedAgainOnlyWhenItChanges) {
  ControlBoard board;
  VL& m = board.make<VL>(true, 1);
  EXPECT_EQ(m.index(), 0u);  // the refresh brought the constructed index to 0
  board.run(2);
  setParamText(m, VL::kValues, "1;2;3");
  board.run(2);
  EXPECT_EQ(board.events(2), (std::vector<Received>{{0, 0, 0}, {2, 0, 3}}));
}

TEST(ValueList2Test, ParsingAndIndexRule) {
  ControlBoard board;
  VL& m = board.make<VL>(true, 0);
  setParamText(m, VL::kValues, " 1;2.5;x;4; ");
  EXPECT_EQ(m.values(), (std::vector<double>{1, 2.5, 4}));
  // Two steps lead to index 2, which is valid for 3 entries but not for the 2 set next, so it must
  // then fall back to 0.
  board.source->columns = {{1, 1, 0}, {0}, {0}};
  board.run(1);
  EXPECT_EQ(m.index(), 2u);
  setParamText(m, VL::kValues, "7;8");  // the index points past the new end
  EXPECT_EQ(m.index(), 0u);
}

TEST(ValueList2Test, Shuffling) {
  ControlBoard board;
  VL& m = board.make<VL>(false, 0);
  const std::string typed = "1;2;3;4;5;6;7;8;9;10";
  setParamText(m, VL::kValues, typed);
  setParam(m, VL::kShuffle, 1.0);  // use-shuffled is off: nothing
  EXPECT_TRUE(m.shuffled().empty());
  EXPECT_EQ(paramText(m, VL::kShuffledVersion), "");

  setParam(m, VL::kUseShuffled, 1.0);
  // This is a copy, since later checks need the first order after the module has drawn another.
  const std::vector<double> first = m.shuffled();
  std::vector<double> sorted = first;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, m.values());
  std::string text;
  for (double v : first) text += std::to_string(v) + ";";
  EXPECT_EQ(paramText(m, VL::kShuffledVersion), text);

  // The shuffled list is played.
  board.source->columns = {{0, 1}, {0}, {0}};
  board.run(1);
  expectColumn(board.out(), {first[0], first[1]}, "shuffled order");

  // Turning it on again keeps the drawn order; "Shuffle" draws a new one.
  setParam(m, VL::kUseShuffled, 1.0);
  EXPECT_EQ(m.shuffled(), first);
  bool changed = false;
  // A new draw may by chance equal the old order, so up to five are tried. Shuffle already holds
  // 1.0 from above, so the first attempt sets 0.0 to count as a change.
  for (int attempt = 0; attempt < 5 && !changed; ++attempt) {
    setParam(m, VL::kShuffle, attempt % 2 == 0 ? 0.0 : 1.0);  // any change reshuffles
    changed = m.shuffled() != first;
  }
  EXPECT_TRUE(changed);

  setParam(m, VL::kUseShuffled, 0.0);
  EXPECT_TRUE(m.shuffled().empty());
  EXPECT_EQ(paramText(m, VL::kShuffledVersion), "");
}

TEST(ValueList2Test, ShuffleIsASeededFisherYates) {
  std::vector<double> a = {1, 2, 3, 4, 5, 6, 7, 8}, b = a;
  VL::shuffleWithSeed(a, 1234);
  VL::shuffleWithSeed(b, 1234);
  EXPECT_EQ(a, b);
  std::vector<double> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8}));
  std::vector<double> none, single = {3};
  // An empty list and a list of one entry have nothing to swap and must come back as they were.
  VL::shuffleWithSeed(none, 1);
  VL::shuffleWithSeed(single, 1);
  EXPECT_EQ(single, std::vector<double>{3});
}

TEST(ValueList2Test, ShorterSavedShuffleIsNeverReadPastItsEnd) {
  ControlBoard board;
  VL& m = board.make<VL>(true, 0);
  // As a board with a stale "Shuffled version" loads: the texts first, then the refresh.
  m.setParameterText(m.getParameter(VL::kValues), "1;2;3");
  m.setParameterText(m.getParameter(VL::kShuffledVersion), "9;");
  m.setParameterBool(m.getParameter(VL::kUseShuffled), true);
  m.parameterChanged(kParamAll, nullptr);
  EXPECT_EQ(m.shuffled(), std::vector<double>{9});
  board.source->columns = {{0, 1, 1, 1}, {0}, {0}};
  board.run(1);
  // Index 0 exists in the shuffled list and gives 9; indices 1 and 2 lie past its end and fall
  // back to the typed 2 and 3; then the index wraps at the typed count of 3.
  expectColumn(board.out(0), {9, 2, 3, 9}, "shuffled where it has entries, else typed");
  expectColumn(board.out(2), {3, 3, 3, 3}, "count");
}

TEST(ValueList2Test, SavedPosition) {
  ControlBoard board;
  VL& m = board.make<VL>(false, 0);
  setParamText(m, VL::kValues, "1;2;3");
  board.source->columns = {{1, 1, 0, 0}, {0}, {0}};
  board.run(1);
  ASSERT_EQ(m.index(), 2u);
  m.preSave();
  EXPECT_FALSE(m.hasAttribute("position"));  // "Save position" is off
  m.stop();
  EXPECT_EQ(m.index(), 0u);

  setParam(m, VL::kSavePosition, 1.0);
  // The second block reads entries 4 to 7, whose single trigger at 5 moves the index from 0 to 1.
  board.source->columns = {{1, 1, 0, 0, 0, 1, 0, 0}, {0}, {0}};  // columns by absolute sample
  board.run(1);
  m.preSave();
  EXPECT_EQ(m.getAttribute("position"), "1");
  m.stop();
  EXPECT_EQ(m.index(), 1u);

  m.setAttribute("position", "2");
  m.postLoad();
  EXPECT_EQ(m.index(), 2u);
  {
    testenv::CapturedLog log;
    m.setAttribute("position", "two");
    m.postLoad();
    EXPECT_NE(log.text().find("saved position \"two\""), std::string::npos) << log.text();
  }
  EXPECT_EQ(m.index(), 2u);

  // Presets carry the position.
  const int32_t preset = m.addPreset(false, false) - 1;
  m.recallPreset(preset);
  // The attribute is set to differ from the live index of 2, so the preset can only hold "2" if
  // updateCurrentPreset() writes the current position instead of copying the old attribute.
  m.setAttribute("position", "0");
  m.updateCurrentPreset();
  EXPECT_EQ(m.getPresets()[size_t(preset)]->attributes.at("position"), "2");
}

TEST(ValueList2Test, ValueListSetCommand) {
  ControlBoard board;
  VL& m = board.make<VL>(false, 1);
  std::vector<std::string> commands;
  m.listOSCCommands(commands);
  EXPECT_EQ(commands.back(), "value_list_set");
  std::string help;
  ASSERT_TRUE(m.getOSCCommandHelp("value_list_set", help));
  EXPECT_EQ(help, "Set the value list :\n[string]");

  OSCCommandArgument text;
  text.kind = OSCCommandArgument::kString;
  text.stringValue = "5;6";
  m.executeOSCCommand("/board/Value List/value_list_set", {text});
  EXPECT_EQ(m.values(), (std::vector<double>{5, 6}));
  EXPECT_EQ(paramText(m, VL::kValues), "5;6");
  OSCCommandArgument number;
  number.kind = OSCCommandArgument::kInt;
  // An argument that is not a string clears the list instead of leaving "5;6" in place.
  m.executeOSCCommand("/board/Value List/value_list_set", {number});
  EXPECT_TRUE(m.values().empty());
  m.executeOSCCommand("value_list_set", {});
  EXPECT_EQ(paramText(m, VL::kValues), "");
}

TEST(ValueList2Test, ReactionOnAProcessingThreadRunsLaterOnTheGUIThread) {
  ControlBoard board;
  VL& m = board.make<VL>(false, 0);
  // Earlier entries are cleared so that the count below covers only what the edit posts.
  board.context.kinds.clear();
  {
    ProcessingThreadScope processing;
    setParamText(m, VL::kValues, "4;5");
  }
  EXPECT_TRUE(m.values().empty());  // nothing rebuilt on the processing thread
  EXPECT_EQ(std::count(board.context.kinds.begin(), board.context.kinds.end(), kEventModuleCommand),
            1);
  // The posted command is carried out by hand here: the parameter's number travels as text, and
  // the reaction then parses the "4;5" that was stored on the processing thread. The number 77 is
  // refused with false.
  EXPECT_TRUE(m.executeCommand(VL::kReactCommand, std::to_string(VL::kValues)));
  EXPECT_EQ(m.values(), (std::vector<double>{4, 5}));
  EXPECT_FALSE(m.executeCommand(VL::kReactCommand, "77"));
}

TEST(ValueList2Test, Kinds) {
  struct Case {
    bool four;
    int discrete;
    const char* typeId;
    const char* name;
    uint32_t outputs;
  };
  const Case cases[] = {
      {false, 0, "com.korvane.ValueList", "Value List", 1},
      {true, 0, "com.korvane.ValueList2", "Value List 2", 4},
      {false, 1, "com.korvane.discrete.ValueList", "Value List", 1},
      {true, 1, "com.korvane.discrete.ValueList2", "Value List 2", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeId);
    ControlBoard board;
    VL& m = board.make<VL>(c.four, c.discrete);
    EXPECT_EQ(m.getTypeId(), c.typeId);
    EXPECT_EQ(m.getTypeName(), "Value List");
    EXPECT_EQ(m.getName(), c.name);
    const PortKind kind = c.discrete ? PortKind::Discrete : PortKind::Sample;
    EXPECT_EQ(m.portCount(kSideInput, kind), 3u);
    EXPECT_EQ(m.portCount(kSideOutput, kind), c.outputs);
    EXPECT_EQ(m.getPorts(kSideInput)[1].name, "Input Trigger for reset");
    EXPECT_EQ(m.getPorts(kSideOutput)[c.outputs - 1].name,
              c.four ? "Wraparound Trigger Output" : "Value Output");
    EXPECT_FALSE(m.hasFlags(kFlagRandomize));
    EXPECT_EQ(m.hasFlags(kFlagCombined), c.discrete == 0);
    Parameter* version = m.getParameter(VL::kShuffledVersion);
    EXPECT_FALSE(version->isExposed());
    EXPECT_TRUE(version->isSecondExposed());
    EXPECT_FALSE(version->isEnabled());
    // A change of Shuffle is a request, not a setting, so its value is not saved; the drawn order
    // is kept in the "Shuffled version" text instead.
    EXPECT_FALSE(m.getParameter(VL::kShuffle)->isSaveable());
  }
}

}  // namespace
}  // namespace korvane::testing
