// Note number, note velocity and program change to parameters: the conversions through the
// pulled passthrough rows (whose output carries exactly their input), learning of a velocity
// parameter, the sinks on the running instance's post-clock list driving a linked parameter only
// with a cable and in Processing, and the value parameters coming back at 0 from a board file.

#include "modules/midigen/midi_note_converters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/modules/midigen/midi_converters_test_support.h"

namespace korvane::testing {
namespace {

// One parameter to check after a case's block, compared to within 1e-12. A case lists just the
// parameters it is about.
struct Expect {
  int32_t id;
  double value;
};

// The input's times are offsets inside the block. The test shifts a copy of them, so the row still
// holds the offsets the output is compared with.
struct ConversionCase {
  const char* what;
  const char* typeId;
  bool reset;  // parameter 0, where the kind has the switch
  std::vector<Timed> input;
  std::vector<Expect> expected;
};

class NoteConvertersTest : public ConverterRig {};

// A module with an output is pulled and its output compared with the input; one without is run by
// a driver cycle instead, so one table covers both routes.
TEST_F(NoteConvertersTest, PassthroughsConvertTheirInputAndPassItOnUnchanged) {
  const char* number = "com.korvane.MIDINoteNumberToParam1";
  const char* velocity = "com.korvane.MIDINoteVelocityToParams1";
  const char* program = "com.korvane.MIDIPCToParam1";
  // Malformed bytes go to the sinks: a passthrough passes its input unchanged.
  const char* numberSink = "com.korvane.MIDINoteNumberToParam";
  const char* velocitySink = "com.korvane.MIDINoteVelocityToParams";
  const char* programSink = "com.korvane.MIDIPCToParam";
  // The number kinds store note / 127: note 64 gives 64 / 127, about 0.504, and note 127 gives
  // 1.0.
  const double k64 = 64 / 127.0;
  // The velocity kinds have one parameter per note behind the switch at 0, so note n is id n + 1:
  // note 60 at full velocity makes parameter 61 read 1.0. The program kinds keep the plain program
  // number in parameter 0. Masking to 7 bits turns 0xC0 into 64 and 0x80 | 100 into 100.
  const std::vector<ConversionCase> cases = {
      {"number: a release leaves the value",
       number,
       false,
       {timed(0, 0x90, 64, 100), timed(1, 0x80, 64, 0), timed(2, 0x91, 64, 0)},
       {{1, k64}}},
      {"number: reset on every release, other notes still held",
       number,
       true,
       {timed(0, 0x90, 60, 90), timed(1, 0x90, 67, 90), timed(2, 0x80, 60, 0)},
       {{1, 0.0}}},
      {"number: note-on with velocity 0 is a release",
       number,
       true,
       {timed(0, 0x9F, 127, 1), timed(1, 0x9F, 127, 0)},
       {{1, 0.0}}},
      {"number: last note-on of the block wins, other messages ignored",
       number,
       false,
       {timed(0, 0x90, 10, 1), timed(1, 0x95, 127, 5), timed(2, 0xB0, 1, 2), timed(3, 0xE0, 0, 64)},
       {{1, 1.0}}},
      {"number sink: data bytes above 127 are read as 7 bits",
       numberSink,
       false,
       {timed(0, 0x90, 0xC0, 0x81)},
       {{1, 64 / 127.0}}},
      {"velocity: reset off keeps the velocity after the note-off",
       velocity,
       false,
       {timed(0, 0x90, 60, 127), timed(1, 0x80, 60, 0), timed(2, 0x90, 61, 0)},
       {{61, 1.0}, {62, 0.0}}},
      {"velocity: reset on clears on note-off and on velocity 0",
       velocity,
       true,
       {timed(0, 0x90, 60, 127), timed(1, 0x90, 61, 127), timed(2, 0x80, 60, 99),
        timed(3, 0x93, 61, 0), timed(4, 0x90, 62, 64)},
       {{61, 0.0}, {62, 0.0}, {63, 64 / 127.0}}},
      {"velocity sink: note and velocity masked to 7 bits",
       velocitySink,
       false,
       {timed(0, 0x90, 0x80 | 5, 0x80 | 127)},
       {{6, 1.0}}},
      {"program: any channel, masked, controllers ignored",
       program,
       false,
       {timed(0, 0xC7, 5, 0), timed(1, 0xB0, 0, 9)},
       {{0, 5.0}}},
      {"program: the last of the block wins",
       program,
       false,
       {timed(0, 0xC0, 3, 0), timed(1, 0xCF, 100, 0)},
       {{0, 100.0}}},
      {"program sink: masked to 7 bits",
       programSink,
       false,
       {timed(0, 0xC0, 0x80 | 100, 0)},
       {{0, 100.0}}},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.what);
    Zimble& m = builtin(c.typeId);
    EXPECT_EQ(m.getTypeId(), c.typeId);
    const std::string id = c.typeId;
    // In the program kinds parameter 0 is the converted value, not a switch, so writing the flag
    // there would overwrite what is under test.
    if (id != program && id != programSink) setAndFire(m, 0, c.reset);
    MIDIFeed& feed = feedInto(m);
    feed.position = stamp;  // the block the next pull makes
    // The feed plays absolute positions: offset 2 in a block that starts at stamp becomes stamp +
    // 2. The loop copies each event, which leaves c.input with its offsets.
    for (Timed t : c.input) {
      t.at += stamp;
      feed.script[0].push_back(t);
    }
    // Nothing can be pulled from a module without outputs. The feed goes back to position 0 and
    // the shift is taken out of its events, so that they fall in the block the driver cycle reads;
    // the continue then skips the output comparison.
    if (m.getPorts(kSideOutput).empty()) {
      feed.position = 0;
      for (Timed& t : feed.script[0]) t.at -= stamp;
      driverCycles(1);
      for (const Expect& e : c.expected) EXPECT_NEAR(paramValue(m, e.id), e.value, 1e-12) << e.id;
      continue;
    }
    const std::vector<MIDIEvent> out = pullBlock(m);
    ASSERT_EQ(out.size(), c.input.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].status, c.input[i].event.status);
      EXPECT_EQ(out[i].data1, c.input[i].event.data1);
      EXPECT_EQ(out[i].data2, c.input[i].event.data2);
      EXPECT_EQ(out[i].offset, int32_t(c.input[i].at));
    }
    for (const Expect& e : c.expected) EXPECT_NEAR(paramValue(m, e.id), e.value, 1e-12) << e.id;
  }
}

TEST_F(NoteConvertersTest, ParametersFlagsAndNames) {
  auto& number = static_cast<MIDINoteNumberToParam&>(builtin("com.korvane.MIDINoteNumberToParam"));
  auto& velocity =
      static_cast<MIDINoteVelocityToParams&>(builtin("com.korvane.MIDINoteVelocityToParams"));
  auto& program = static_cast<MIDIPCToParam&>(builtin("com.korvane.MIDIPCToParam"));
  // Ids run one ahead of the notes because id 0 is the reset switch. The octave in the name is the
  // note divided by 12: 60 / 12 = 5 gives C5, and 127 / 12 = 10 with 7 left over gives G10.
  EXPECT_EQ(velocity.getParameter(61)->getName(), "Note_060 C5");
  EXPECT_EQ(velocity.getParameter(128)->getName(), "Note_127 G10");
  EXPECT_EQ(number.getParameter(1)->getName(), "Value");
  EXPECT_EQ(program.getParameter(0)->getMax(), 127.0);
  EXPECT_EQ(program.getEditorKind(), 2);
  EXPECT_EQ(number.getEditorKind(), 0);
  for (Zimble* m : std::vector<Zimble*>{&number, &velocity, &program}) {
    EXPECT_FALSE(m->hasFlags(kFlagMIDILearn));
    EXPECT_FALSE(m->hasFlags(kFlagPresets));
    EXPECT_FALSE(m->hasFlags(kFlagRandomize));
    EXPECT_TRUE(m->getPorts(kSideOutput).empty());  // sinks have no output
  }
  // Converted values are left out of a saved board while the reset switch is kept. The program
  // kind's parameter 0 is a value, so there id 0 is the one left out.
  EXPECT_FALSE(number.getParameter(1)->isSaveable());
  EXPECT_TRUE(number.getParameter(0)->isSaveable());
  EXPECT_FALSE(velocity.getParameter(1)->isSaveable());
  EXPECT_FALSE(program.getParameter(0)->isSaveable());
}

TEST_F(NoteConvertersTest, LearningPicksTheVelocityParameterOfTheNextNotePlayed) {
  auto& m =
      static_cast<MIDINoteVelocityToParams&>(builtin("com.korvane.MIDINoteVelocityToParams1"));
  MIDIFeed& feed = feedInto(m);
  Parameter* learned = nullptr;
  EXPECT_FALSE(m.pollLearnedParameter(learned));  // arms
  // A release, a note-on with velocity 0, then two real note-ons in one block. The first real one,
  // note 72, must win, and the later note 73 (id 74) must not replace it.
  feed.script[0] = {timed(0, 0x80, 70, 0), timed(1, 0x90, 71, 0), timed(2, 0x92, 72, 9),
                    timed(3, 0x90, 73, 9)};
  pullBlock(m);
  ASSERT_TRUE(m.pollLearnedParameter(learned));
  ASSERT_NE(learned, nullptr);
  EXPECT_EQ(learned->getId(), 73);  // note 72: releases and velocity 0 do not count
}

// The sinks tick after the cycle: a linked knob follows them once a cable feeds them, in
// Processing only.
TEST_F(NoteConvertersTest, SinksDriveLinkedParametersOnlyWithACableAndInProcessing) {
  Zimble& number = builtin("com.korvane.MIDINoteNumberToParam");
  Zimble& program = builtin("com.korvane.MIDIPCToParam");
  Zimble& passthrough = builtin("com.korvane.MIDIPCToParam1");
  filetest::Knob& level = knob(*root, "Level");
  filetest::Knob& steps = knob(*root, "Steps");
  number.addLink(1, level.level);
  program.addLink(0, steps.level);

  // Unconnected: nothing gathered, nothing converted (the feed plays into the passthrough,
  // which nobody pulls).
  MIDIFeed& idle = feedInto(passthrough);
  idle.script[0] = {timed(0, 0xC0, 9, 0)};
  driverCycles(1);
  EXPECT_EQ(paramValue(passthrough, 0), 0.0);

  MIDIFeed& notes = feedInto(number);
  MIDIFeed& programs = feedInto(program);
  notes.script[0] = {timed(3, 0x90, 127, 100)};  // the feeds' first blocks
  programs.script[0] = {timed(5, 0xC3, 127, 0)};
  driverCycles(1);
  EXPECT_DOUBLE_EQ(paramValue(number, 1), 1.0);
  // Both sources are at the top of their own range, 1.0 of 1 and 127 of 127, and each brings its
  // knob to 10: the link carries the place in the range, not the raw number.
  EXPECT_DOUBLE_EQ(paramValue(level, 0), 10.0);  // the knob's top
  EXPECT_DOUBLE_EQ(paramValue(program, 0), 127.0);
  EXPECT_DOUBLE_EQ(paramValue(steps, 0), 10.0);

  // Note 0 would convert to 0.0, so a value still at 1.0 shows that no conversion took place in
  // either mode.
  for (int32_t mode : {kModeMute, kModeBypass}) {
    SCOPED_TRACE(mode);
    number.setMode(mode, false);
    notes.script[0] = {timed(notes.position + 1, 0x90, 0, 100)};
    driverCycles(2);
    EXPECT_DOUBLE_EQ(paramValue(number, 1), 1.0);
  }
  number.setMode(kModeProcessing, false);
  driverCycles(1);  // a mode change may take a cycle to apply
  // The position is read again after the extra cycle so that the event falls in the feed's next
  // block. The note ignored above now brings the value to 0.0.
  notes.script[0] = {timed(notes.position + 1, 0x90, 0, 100)};
  driverCycles(1);
  EXPECT_DOUBLE_EQ(paramValue(number, 1), 0.0);
}

TEST_F(NoteConvertersTest, ValuesAreNotSavedLinksAndSwitchesAre) {
  Zimble& number = builtin("com.korvane.MIDINoteNumberToParam");
  Zimble& velocity = builtin("com.korvane.MIDINoteVelocityToParams1");
  filetest::Knob& target = knob(*root, "Target");
  number.addLink(1, target.level);
  setAndFire(number, 0, true);
  setAndFire(velocity, 0, true);
  MIDIFeed& feed = feedInto(number);
  feed.script[0] = {timed(2, 0x90, 100, 100)};
  driverCycles(1);
  // Note 100 gives 100 / 127, about 0.787. The value has to be away from 0 before saving, or
  // finding 0 after loading would prove nothing.
  ASSERT_GT(paramValue(number, 1), 0.7);
  velocity.setParameterDouble(velocity.getParameter(61), 0.5);

  ZimbleGroup* board = loadText(saveText(root));
  ASSERT_NE(board, nullptr);
  // The checks sit inside type tests, so a board that lost a module would pass them silently; the
  // count of 2 at the end rules that out.
  int found = 0;
  for (const auto& [uid, child] : board->getChildren()) {
    if (child->getTypeId() == "com.korvane.MIDINoteNumberToParam") {
      ++found;
      EXPECT_EQ(paramValue(*child, 1), 0.0);
      EXPECT_EQ(paramValue(*child, 0), 1.0);
      std::vector<ParameterLink> links;
      child->getLinks(links);
      EXPECT_EQ(links.size(), 1u);
    }
    if (child->getTypeId() == "com.korvane.MIDINoteVelocityToParams1") {
      ++found;
      EXPECT_EQ(paramValue(*child, 61), 0.0);
      EXPECT_EQ(paramValue(*child, 0), 1.0);
    }
  }
  EXPECT_EQ(found, 2);
}

}  // namespace
}  // namespace korvane::testing
