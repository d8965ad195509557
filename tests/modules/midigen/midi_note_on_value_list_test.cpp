// Note On To Value List: note-ons stepping through "Values", the reset trigger and its look-back
// to the block start, the user-range limits, the list text parsed part by part, the OSC command,
// the port order across a DSP reset, stop, the sink's ticks, and the saved text without the
// value.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/midigen/midi_note_converters.h"
#include "tests/modules/midigen/midi_converters_test_support.h"

namespace korvane::testing {
namespace {

using List = MIDINoteOnToValueList;

// One block of input: MIDI events and trigger samples at offsets, and what "Modulation" and the
// position are after it.
struct Block {
  std::vector<Timed> midi;                          // offsets inside the block
  std::vector<std::pair<int64_t, double>> trigger;  // offset, sample value
  // play does not look at this or the position; the step table compares them, so tests that call
  // play themselves just pass 0, 0.
  double modulation;
  int64_t position;
};

// The blocks are played in order into one module, so position and value carry over from each block
// to the next.
struct StepCase {
  const char* what;
  const char* values;
  std::vector<Block> blocks;
};

// make gives a bare module. rig also cables it and fills midi and trigger, which play uses, so a
// test must call rig before play; both pointers then mean the feeds of the last module rigged.
class ValueListTest : public ConverterRig {
 protected:
  List& make(bool passthrough) {
    return static_cast<List&>(builtin(passthrough ? "com.korvane.MIDINoteOnToValueList1"
                                                  : "com.korvane.MIDINoteOnToValueList"));
  }
  // A passthrough with a MIDI feed on input 0 and a trigger feed on input 1.
  List& rig(const char* values) {
    List& m = make(true);
    midi = &feedInto(m, 0);
    trigger = &triggerInto(m, 1);
    setAndFireText(m, List::kValuesId, values);
    return m;
  }
  // Plays one block into the passthrough and pulls it; its output is the input, unchanged.
  void play(List& m, const Block& b) {
    // Old input is dropped and both feeds are moved to stamp, where the next pulled block starts.
    // MIDI and trigger have to share that start, because the look-back depends on their order
    // within the block.
    midi->script[0].clear();
    trigger->script.clear();
    midi->position = trigger->position = stamp;
    for (Timed t : b.midi) {
      t.at += stamp;
      midi->script[0].push_back(t);
    }
    for (auto [at, v] : b.trigger) trigger->script.push_back({at + stamp, v});
    const std::vector<MIDIEvent> out = pullBlock(m);
    ASSERT_EQ(out.size(), b.midi.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].status, b.midi[i].event.status);
      EXPECT_EQ(out[i].offset, int32_t(b.midi[i].at));
    }
  }
  MIDIFeed* midi = nullptr;
  TriggerFeed* trigger = nullptr;
};

Timed on(int64_t at, uint8_t note = 60, uint8_t velocity = 100) {
  return timed(at, 0x90, note, velocity);
}

TEST_F(ValueListTest, NoteOnsStepTheListAndTriggersSendTheFirstValue) {
  // A note-on moves on first and sends afterwards. With 0.1;0.5;0.9 a fresh module is at 0, so the
  // first note-on goes to 1 and sends 0.5, the next sends 0.9, and the third wraps to 0 and sends
  // 0.1. A trigger goes to 0 and sends 0.1 itself. In the look-back row the trigger at 10 lies
  // before both events, so each of them starts again from 0 and ends at 1; without that rule the
  // second would reach 2.
  const std::vector<StepCase> cases = {
      {"a trigger sends the first value; note-ons the next ones, wrapping",
       "0.1;0.5;0.9",
       {{{}, {{0, 1.0}}, 0.1, 0},
        {{on(5)}, {}, 0.5, 1},
        {{on(5)}, {}, 0.9, 2},
        {{on(0)}, {}, 0.1, 0},
        {{on(63)}, {}, 0.5, 1}}},
      {"without a trigger the first note-on sends the second value",
       "0.1;0.5;0.9",
       {{{on(3)}, {}, 0.5, 1}}},
      {"velocity 0, note-off, controllers and other messages do not step",
       "0.1;0.5;0.9",
       {{{on(1), on(2, 61, 0), timed(3, 0x80, 60, 64), timed(4, 0xB0, 1, 2), timed(5, 0xC0, 1, 0)},
         {},
         0.5,
         1}}},
      {"a note-on on any channel steps",
       "0.1;0.5;0.9",
       {{{on(1), timed(2, 0x9F, 0, 1)}, {}, 0.9, 2}}},
      {"every event after a trigger sample begins with a reset (look-back)",
       "0.1;0.5;0.9",
       {{{on(1)}, {}, 0.5, 1}, {{on(20), on(30)}, {{10, 1.0}}, 0.5, 1}}},
      {"an event before the trigger sample steps on; the reset follows for later events",
       "0.1;0.5;0.9",
       {{{on(5), timed(40, 0xB0, 1, 1)}, {{20, 1.0}}, 0.1, 0}}},
      {"a trigger at the event's own offset counts",
       "0.1;0.5;0.9",
       {{{on(1)}, {}, 0.5, 1}, {{on(7)}, {{7, 1.0}}, 0.5, 1}}},
      {"only exactly 1.0 is a trigger",
       "0.1;0.5;0.9",
       {{{on(1)}, {}, 0.5, 1},
        {{}, {{3, 0.999}, {4, 2.0}, {5, -1.0}}, 0.5, 1},
        {{on(9)}, {{0, 0.999}, {1, 2.0}}, 0.9, 2}}},
      {"one value: every note-on sends it",
       "0.7",
       {{{on(1), on(2)}, {}, 0.7, 0}, {{on(1)}, {}, 0.7, 0}}},
      {"values are limited to the user range 0..1",
       "-4;7",
       {{{on(1)}, {}, 1.0, 1}, {{on(1)}, {}, 0.0, 0}}},
      {"an empty list sends the user-range minimum",
       "",
       {{{on(1)}, {}, 0.0, 0}, {{}, {{2, 1.0}}, 0.0, 0}}},
      {"a comma is a decimal point; parts that are no number are skipped",
       "0,25;abc;;2",
       {{{on(1)}, {}, 1.0, 1}, {{on(1)}, {}, 0.25, 0}}},
  };
  // In the limit row -4;7 the first note-on sends 7, held to 1.0, and the next wraps to -4, held
  // to 0.0. With one value the step wraps onto itself, so the position stays 0.
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    List& m = rig(c.values);
    for (size_t b = 0; b < c.blocks.size(); ++b) {
      SCOPED_TRACE(b);
      play(m, c.blocks[b]);
      EXPECT_NEAR(paramValue(m, List::kModulationId), c.blocks[b].modulation, 1e-12);
      EXPECT_EQ(m.position(), c.blocks[b].position);
    }
  }
}

TEST_F(ValueListTest, TheUserRangeLimitsAndItsMinimumStandsForAnEmptyList) {
  List& m = rig("");
  Parameter* modulation = m.getParameter(List::kModulationId);
  // The parameter's hard limits are far wider than its user range; the user range, 0..1 until it
  // is changed, is what holds the sent values back.
  EXPECT_EQ(modulation->getMax(), double(3.4028234663852886e38));
  EXPECT_EQ(modulation->getMin(), -double(3.4028234663852886e38));
  EXPECT_EQ(modulation->getRangeMin(), 0.0);
  EXPECT_EQ(modulation->getRangeMax(), 1.0);
  EXPECT_EQ(modulation->getDefaultMin(), 0.0);
  EXPECT_EQ(modulation->getDefaultMax(), 1.0);
  ASSERT_TRUE(modulation->setRangeMin(-2.0));
  ASSERT_TRUE(modulation->setRangeMax(5.0));
  play(m, {{on(1)}, {}, 0, 0});
  EXPECT_EQ(paramValue(m, List::kModulationId), -2.0);
  // The empty list left the position at 0, so the notes send the second value 4, then 9 held to
  // 5.0, then, after the wrap, -9 held to -2.0.
  setAndFireText(m, List::kValuesId, "-9;4;9");
  play(m, {{on(1)}, {}, 0, 0});
  EXPECT_EQ(paramValue(m, List::kModulationId), 4.0);
  play(m, {{on(1)}, {}, 0, 0});
  EXPECT_EQ(paramValue(m, List::kModulationId), 5.0);
  play(m, {{on(1)}, {}, 0, 0});
  EXPECT_EQ(paramValue(m, List::kModulationId), -2.0);
}

TEST_F(ValueListTest, ValuesTextIsParsedPartByPart) {
  std::string many;
  std::vector<double> manyValues;
  for (int i = 0; i < 5000; ++i) {
    // Every seventh number is followed by a part x that must be skipped: 0;x;1;2 and so on. All
    // 5000 numbers are still expected, in order.
    many += std::to_string(i) + (i % 7 == 0 ? ";x;" : ";");
    manyValues.push_back(i);
  }
  std::string binary = "1;";
  // The bytes 1 to 255 include the separator ';' itself, so they form two parts between the 1 and
  // the 2, one ending before it and one starting after it. Neither is a number.
  for (int c = 1; c < 256; ++c) binary += char(c);
  binary += ";2";
  const struct {
    const char* what;
    std::string text;
    std::vector<double> values;
  } cases[] = {
      {"the issue's example", "0,25;abc;;2", {0.25, 2}},
      {"signs and exponents", "-1.5;+2;1e2;5E-1", {-1.5, 2, 100, 0.5}},
      {"trailing characters refuse a part", "1x;2 3;4;5.5.5", {4}},
      {"only separators", ";;;;", {}},
      {"a trailing separator", "1;2;", {1, 2}},
      {"leading blanks of a part are skipped", "1; 2;  3", {1, 2, 3}},
      {"control and high bytes refuse their part only", binary, {1, 2}},
      {"thousands of parts", many, manyValues},
  };
  List& m = make(false);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setAndFireText(m, List::kValuesId, c.text);
    EXPECT_EQ(m.values(), c.values);
  }
}

TEST_F(ValueListTest, ANewListKeepsThePositionOnlyWhileItIsInside) {
  List& m = rig("1;2;3;4");
  // Three note-ons reach position 3, the last of four values. That is still inside the five-value
  // list, so the next note-on goes to 4 and sends 0.5. In a list of two, 4 is outside: the
  // position falls back to 0 and the next note-on sends 0.2.
  play(m, {{on(1), on(2), on(3)}, {}, 0, 0});
  EXPECT_EQ(m.position(), 3);
  setAndFireText(m, List::kValuesId, "0.1;0.2;0.3;0.4;0.5");
  EXPECT_EQ(m.position(), 3);
  play(m, {{on(1)}, {}, 0, 0});
  EXPECT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.5);
  setAndFireText(m, List::kValuesId, "0.1;0.2");
  EXPECT_EQ(m.position(), 0);
  play(m, {{on(1)}, {}, 0, 0});
  EXPECT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.2);
}

TEST_F(ValueListTest, StopReturnsToTheStartWithoutSending) {
  List& m = rig("0.1;0.5;0.9");
  play(m, {{on(1), on(2)}, {}, 0, 0});
  ASSERT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.9);
  // The two note-ons left 0.9 at position 2. stop changes the position alone: the parameter keeps
  // 0.9 until the next note-on, which sends the second value as on a fresh module.
  m.stop();
  EXPECT_EQ(m.position(), 0);
  EXPECT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.9);
  play(m, {{on(1)}, {}, 0, 0});
  EXPECT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.5);
}

TEST_F(ValueListTest, ValueListSetOverOSCReplacesTheTextAndTheList) {
  List& m = make(false);
  std::vector<std::string> commands;
  m.listOSCCommands(commands);
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "value_list_set");
  std::string help;
  ASSERT_TRUE(m.getOSCCommandHelp("value_list_set", help));
  EXPECT_EQ(help, "Set the value list :\n[string]");

  OSCCommandArgument text;
  text.kind = OSCCommandArgument::kString;
  text.stringValue = "1;2;3";
  m.executeOSCCommand("/Root/Note_On_To_Value_List/value_list_set", {text});
  EXPECT_EQ(m.values(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(m.getParameter(List::kValuesId)->getText(), "1;2;3");

  // An argument that is not a string counts as an empty text: it clears both the parameter and the
  // list and is not turned into "7".
  OSCCommandArgument number;
  number.kind = OSCCommandArgument::kInt;
  number.intValue = 7;
  m.executeOSCCommand("/Root/Note_On_To_Value_List/value_list_set", {number});
  EXPECT_TRUE(m.values().empty());
  EXPECT_EQ(m.getParameter(List::kValuesId)->getText(), "");
  m.executeOSCCommand("/Root/Note_On_To_Value_List/value_list_set", {});
  EXPECT_TRUE(m.values().empty());

  // Another command goes to the module base ("name_set").
  text.stringValue = "Renamed";
  m.executeOSCCommand("/Root/Note_On_To_Value_List/name_set", {text});
  EXPECT_TRUE(m.values().empty());
}

TEST_F(ValueListTest, TheMIDIInputIsListedFirstAlsoAfterADSPReset) {
  List& m = make(false);
  auto expectOrder = [&](int32_t midiCables, int32_t triggerCables) {
    const std::vector<PortDescriptor>& ports = m.getPorts(kSideInput);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].kind, PortKind::MIDI);
    EXPECT_EQ(ports[0].portNumber, 0);
    EXPECT_EQ(ports[0].connectionCount, midiCables);
    EXPECT_EQ(ports[1].kind, PortKind::Sample);
    EXPECT_EQ(ports[1].portNumber, 1);
    EXPECT_EQ(ports[1].name, "Input Trigger for reset");
    EXPECT_EQ(ports[1].connectionCount, triggerCables);
  };
  expectOrder(0, 0);
  feedInto(m, 0);
  expectOrder(1, 0);
  DSPInfo other(48000, 128, 1024, 4, 0, false);
  // preDSPInfoChanged comes before each resetDSPInfo. The second round returns the module to the
  // board's own settings, with which the driver cycle below runs.
  m.preDSPInfoChanged();
  ASSERT_TRUE(m.resetDSPInfo(&other));
  expectOrder(1, 0);  // the cable stays on the MIDI input
  m.preDSPInfoChanged();
  ASSERT_TRUE(m.resetDSPInfo(root->getDSPInfo()));
  expectOrder(1, 0);
  // A cable on the trigger alone is enough for the sink to tick.
  List& alone = make(false);
  TriggerFeed& t = triggerInto(alone, 1);
  setAndFireText(alone, List::kValuesId, "0.3;0.6");
  // 0.9 is not in the list, so reading 0.3 afterwards shows that the trigger alone made the sink
  // send its first value.
  alone.getParameter(List::kModulationId)->setValue(0.9);
  t.script = {{2, 1.0}};
  driverCycles(1);
  EXPECT_DOUBLE_EQ(paramValue(alone, List::kModulationId), 0.3);
}

TEST_F(ValueListTest, SinkTicksOnlyWithACableAndInProcessingAndDrivesALink) {
  List& m = make(false);
  setAndFireText(m, List::kValuesId, "0.2;0.4;0.6");
  filetest::Knob& target = knob(*root, "Target");
  m.addLink(List::kModulationId, target.level);
  driverCycles(2);  // no cable: nothing
  EXPECT_EQ(paramValue(m, List::kModulationId), 0.0);
  MIDIFeed& feed = feedInto(m, 0);
  // The feed's position moves on as it plays, so each script adds its offset to it to land in the
  // next block.
  feed.script[0] = {on(feed.position + 3)};
  driverCycles(1);
  EXPECT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.4);
  EXPECT_DOUBLE_EQ(paramValue(target, 0), 4.0);
  // A velocity byte of 0x80 is 0 in 7 bits: no step.
  feed.script[0] = {on(feed.position + 3, 60, 0x80)};
  driverCycles(1);
  EXPECT_EQ(m.position(), 1);
  // If the muted sink still ticked, this note would move it to position 2 and send 0.6.
  m.setMode(kModeMute, false);
  feed.script[0] = {on(feed.position + 3)};
  driverCycles(2);
  EXPECT_DOUBLE_EQ(paramValue(m, List::kModulationId), 0.4);
  EXPECT_EQ(m.position(), 1);
}

TEST_F(ValueListTest, TheBoardKeepsTheTextNotTheValue) {
  List& m = make(false);
  setAndFireText(m, List::kValuesId, "0.25;0.75");
  // Set directly, without playing a note. The loaded board is expected to bring 0.75 back along
  // with the text.
  m.getParameter(List::kModulationId)->setValue(0.75);
  ZimbleGroup* board = loadText(saveText(root));
  ASSERT_NE(board, nullptr);
  bool found = false;
  for (const auto& [uid, child] : board->getChildren()) {
    if (child->getTypeId() != "com.korvane.MIDINoteOnToValueList") continue;
    found = true;
    auto& again = static_cast<List&>(*child);
    // The loaded module must be a second object; otherwise the checks below would read the values
    // set above.
    EXPECT_NE(&again, &m);
    EXPECT_EQ(again.getParameter(List::kValuesId)->getText(), "0.25;0.75");
    const std::vector<double> values = again.values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], 0.25, 1e-12);
    EXPECT_NEAR(values[1], 0.75, 1e-12);
    EXPECT_NEAR(paramValue(again, List::kModulationId), 0.75, 1e-12);  // a saved parameter
    EXPECT_EQ(again.getPorts(kSideInput)[0].kind, PortKind::MIDI);
  }
  // Without a module of this type in the loaded board the loop checks nothing, so its presence is
  // asserted separately.
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace korvane::testing
