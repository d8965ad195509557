// Control changes driving CC parameters by CC type, MIDI learn of controller and type, the
// listener list, and the CC types saved with a board.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/midi_parameter_source.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// A CC source as the MIDI device module builds it, recording the steps it fires.
class CCModule : public MIDICCSource {
 public:
  // With build set to false the module has no CC parameters, which lets a test feed events to a
  // source that is not set up.
  explicit CCModule(bool build = true) {
    if (build) rebuildCCParameters(0);
  }
  void process() override {}

  struct Step {
    int32_t id;
    int32_t steps;
    // Kept apart from the count because a message of zero steps still has a direction.
    bool up;
    bool operator==(const Step&) const = default;
  };
  void fireIncrement(Parameter* p, int32_t steps) override {
    fired.push_back({p->getId(), steps, true});
    // The base method still runs after the recording, so linked parameters move as they would
    // without this class.
    MIDICCSource::fireIncrement(p, steps);
  }
  void fireDecrement(Parameter* p, int32_t steps) override {
    fired.push_back({p->getId(), steps, false});
    MIDICCSource::fireDecrement(p, steps);
  }

  double value(int32_t id) {
    // Starts outside the range 0 to 1, so a getValue() that writes nothing shows up as a wrong
    // value.
    double v = -1.0;
    getParameter(id)->getValue(v);
    return v;
  }
  void run(const std::vector<MIDIEvent>& events) { ccToParameters(events); }
  // Arms learning with a type, as the learn frame does with its first poll.
  void arm(int32_t type) {
    // The type is set before the poll that arms learning, so that events arriving right after it
    // are judged by this type. A failed ASSERT here leaves only arm(), not the test that called
    // it.
    setLearnCCType(type);
    Parameter* none = nullptr;
    ASSERT_FALSE(pollLearnedParameter(none));
    ASSERT_TRUE(isLearning());
  }
  // Returns the id of the learned parameter, or -1 for none. It is not a plain query: a poll arms
  // learning when idle, and a poll that delivers a parameter ends it.
  int32_t poll() {
    Parameter* p = nullptr;
    return pollLearnedParameter(p) && p != nullptr ? p->getId() : -1;
  }

  std::vector<Step> fired;
};

MIDIEvent cc(int channel, int controller, int value) {
  // The channel counts from 0 and must stay within 0 to 15, as it is merged into the low four bits
  // of the control change status byte 0xB0.
  return MIDIEvent::make(static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(controller),
                         static_cast<uint8_t>(value), 0);
}

class MIDILearnTest : public ::testing::Test {
 protected:
  void SetUp() override { useTemporarySettings(); }
};

TEST_F(MIDILearnTest, BuildsNamedUnsavedParametersForEveryChannelAndController) {
  CCModule m;
  EXPECT_TRUE(m.isLearnSource());
  EXPECT_EQ(m.ccParameterBase(), 0);
  std::vector<Parameter*> all;
  m.collectAllParameters(all);
  int ccCount = 0;
  // 16 channels of 128 controllers take the ids 0 to 2047; the filter leaves out the module's
  // other parameters.
  for (Parameter* p : all) ccCount += p->getId() >= 0 && p->getId() < 2048;
  EXPECT_EQ(ccCount, 2048);

  Parameter* p7 = m.getParameter(7);
  EXPECT_EQ(p7->getName(), "CC_007  Channel  01");
  EXPECT_FALSE(p7->isSaveable());
  EXPECT_TRUE(p7->isExposed());
  EXPECT_EQ(p7->getValueKind(), kParameterReal);
  EXPECT_DOUBLE_EQ(p7->getRangeMax(), 1.0);
  EXPECT_DOUBLE_EQ(p7->getStep(), 0.01);
  // An id is channel * 128 + controller, with channels from 0, while the names count from 1: 15 *
  // 128 + 120 = 2040 is controller 120 on channel 16.
  EXPECT_EQ(m.getParameter(15 * 128 + 120)->getName(), "CC_120 All Sound Off Channel  16");
  EXPECT_EQ(m.getParameter(127)->getName(),
            "CC_127 Poly mode on (incl mono=off +all notes off) Channel  01");
  EXPECT_EQ(m.getParameter(128 + 84)->getName(), "CC_084 Portamento Control Channel  02");

  // The first id after the controller range, 16 * 128.
  Parameter* assume = m.getParameter(2048);
  ASSERT_NE(assume, nullptr);
  EXPECT_EQ(assume->getName(), "Assume Channel 1");
  EXPECT_EQ(assume->getValueKind(), kParameterBool);
  EXPECT_EQ(assume->getControlType(), 2);
}

TEST_F(MIDILearnTest, ControllerNamesAndTypeTexts) {
  // Numbered names are derived from the controller number, so both ends of a run are checked: 81
  // is #6 and 83 is #8, 91 is depth 1 and 95 is depth 5. Controllers without a name, and numbers
  // outside 0 to 127, give an empty text.
  const std::vector<std::pair<int, std::string>> names = {
      {0, ""},
      {80, ""},
      {81, "General Purpose Controller #6"},
      {83, "General Purpose Controller #8"},
      {85, "Undefined"},
      {90, "Undefined"},
      {91, "Effects 1 Depth"},
      {95, "Effects 5 Depth"},
      {97, "Data entry"},
      {98, "Non-Registered Parameter Number"},
      {101, "Registered Parameter"},
      {119, "Undefined"},
      {121, "Reset All Controllers"},
      {124, "Omni mode off (+ all notes off)"},
      {126, "Poly mode on/off (+ all notes off)"},
      {128, ""},
      {-1, ""},
  };
  for (const auto& [c, name] : names) EXPECT_EQ(midiControllerName(c), name) << c;
  EXPECT_STREQ(ccTypeText(0), "Absolute (7 bit)");
  EXPECT_STREQ(ccTypeText(2), "Relative (binary offset)");
  EXPECT_STREQ(ccTypeText(4), "Absolute (14 bit)");
  EXPECT_STREQ(ccTypeText(5), "");
}

TEST_F(MIDILearnTest, RebuildKeepsParametersAndClearsTypes) {
  CCModule m;
  Parameter* before = m.getParameter(300);
  m.setCCType(300, 2);
  m.rebuildCCParameters(0);
  // The same object must survive a rebuild, because links and other holders keep plain pointers to
  // it. Only the CC type goes back to 0.
  EXPECT_EQ(m.getParameter(300), before);
  EXPECT_EQ(m.getCCType(300), 0);

  CCModule unbuilt(false);
  EXPECT_FALSE(unbuilt.isLearnSource());
  unbuilt.run({cc(0, 7, 100)});  // no parameters: passed over
  EXPECT_EQ(unbuilt.getParameter(7), nullptr);
}

TEST_F(MIDILearnTest, AbsoluteSevenBitAndNonControlEventsPassedOver) {
  CCModule m;
  // The note and pitch bend messages also carry 7 as their first data byte. Taken for control
  // changes, they would replace the 1.0 expected for controller 7 with 100 / 127 or 5 / 127.
  m.run({cc(0, 7, 127), cc(3, 10, 64), MIDIEvent::make(0x90, 7, 100, 0),
         MIDIEvent::make(0xE0, 7, 5, 0)});
  EXPECT_DOUBLE_EQ(m.value(7), 1.0);
  EXPECT_DOUBLE_EQ(m.value(3 * 128 + 10), 64.0 / 127.0);
  EXPECT_DOUBLE_EQ(m.value(128 + 7), 0.0);
  // Data bytes are masked to 7 bits.
  m.run({MIDIEvent::make(0xB0, 0x80 | 5, 0x80 | 10, 0)});
  EXPECT_DOUBLE_EQ(m.value(5), 10.0 / 127.0);
}

TEST_F(MIDILearnTest, RelativeTypesFireStepsOfTheirTable) {
  struct Case {
    int32_t type;
    int v;
    bool up;
    int32_t steps;
  };
  // Type 1 reads the byte as two's complement: 1 to 63 go up, 64 to 127 go down by 128 - v, so 127
  // is one step down. Type 2 counts from 64: 65 is one up, 63 one down, 0 is 64 down. Type 3 goes
  // up by v as far as 64 and down by v - 64 above it, so 127 is 63 down. The zero-step messages, 0
  // in type 1 and 64 in type 2, still fire once.
  const Case cases[] = {
      {1, 1, true, 1},    {1, 63, true, 63},   {1, 0, true, 0},    {1, 127, false, 1},
      {1, 64, false, 64}, {2, 65, true, 1},    {2, 127, true, 63}, {2, 64, false, 0},
      {2, 63, false, 1},  {2, 0, false, 64},   {3, 1, true, 1},    {3, 64, true, 64},
      {3, 65, false, 1},  {3, 127, false, 63},
  };
  for (const Case& c : cases) {
    CCModule m;
    m.setCCType(2 * 128 + 20, c.type);
    m.run({cc(2, 20, c.v)});
    ASSERT_EQ(m.fired.size(), 1u) << "type " << c.type << " v " << c.v;
    EXPECT_EQ(m.fired[0], (CCModule::Step{2 * 128 + 20, c.steps, c.up}))
        << "type " << c.type << " v " << c.v;
    EXPECT_DOUBLE_EQ(m.value(2 * 128 + 20), 0.0);  // the source parameter itself stays
  }
}

// A module with one parameter that follows a CC parameter.
class TargetModule : public TestModule {
 public:
  TargetModule() : TestModule(Ports{}) {
    // Starts at 50 in a range of 0 to 100 with a step of 1.0, so the expected values below can be
    // counted in steps from the middle.
    cutoff = insertParameter(new Parameter(this, 0, "Cutoff", 50.0, 0, true, "", 0, 0.0, 100.0, 1.0,
                                           kScalingLinear, ""));
  }
  Parameter* cutoff;
};

TEST_F(MIDILearnTest, RelativeStepsMoveLinkedParametersByTheirOwnStep) {
  CCModule m;
  TargetModule target;
  m.addLink(20, target.cutoff);
  m.setCCType(20, 1);
  // Three steps up, then 128 - 126 = 2 down: 50 + 3 - 2 = 51. The distance comes from the cutoff's
  // own step of 1.0, not from the 0.01 of the CC parameter.
  m.run({cc(0, 20, 3), cc(0, 20, 126)});
  double v = 0;
  target.cutoff->getValue(v);
  EXPECT_DOUBLE_EQ(v, 51.0);
  // The target is declared after the source and is destroyed first, so the link is taken out while
  // both still exist.
  m.removeLink(20, target.cutoff);
}

// A learned controller marks the board changed only when its message changes the parameter: a
// value the board holds already (the same message again, a step past the end of the range) is
// still passed on, but changes nothing to save.
TEST_F(MIDILearnTest, AControllerValueTheParameterHoldsDoesNotMarkTheBoardChanged) {
  struct Case {
    const char* what;
    int32_t type;
    int first, again;      // the data bytes of two messages of controller 20
    double after;          // the cutoff after both
    size_t marks;          // board-changed events of the two
  };
  // In the third case 50 + 63 stops at 100, which is one change, and the further step up finds the
  // value already there. In the last case the value goes to 49 and back to 50; both messages
  // change it, so both count although the end value equals the start.
  const Case cases[] = {
      {"the same absolute value twice", 0, 127, 127, 100.0, 1},
      {"two different absolute values", 0, 127, 0, 0.0, 2},
      {"a step up past the end of the range", 1, 63, 1, 100.0, 1},
      {"a step down and one up", 1, 127, 1, 50.0, 2},
  };
  for (const Case& c : cases) {
    DSPInfo dsp{44100, 256, 1024, 4, 0, false};
    RecordingContext context;
    CCModule m;
    TargetModule target;
    // The target needs a context, as the events counted below are collected there.
    ASSERT_TRUE(target.init(&context, &dsp));
    m.addLink(20, target.cutoff);
    m.setCCType(20, c.type);
    // Drops the events recorded while setting up, so that only those of the two messages are
    // counted.
    context.kinds.clear();
    m.run({cc(0, 20, c.first)});
    m.run({cc(0, 20, c.again)});
    double v = -1;
    target.cutoff->getValue(v);
    EXPECT_DOUBLE_EQ(v, c.after) << c.what;
    EXPECT_EQ(std::count(context.kinds.begin(), context.kinds.end(), 1), long(c.marks)) << c.what;
    m.removeLink(20, target.cutoff);
  }
}

TEST_F(MIDILearnTest, FourteenBitPairs) {
  CCModule m;
  m.setCCType(7, 4);
  // Controller 39 is the low half of controller 7, 32 numbers above it. The value is 64 * 128 + 0
  // = 8192 out of 127 * 128 + 127 = 16383.
  m.run({cc(0, 7, 64), cc(0, 39, 0)});
  EXPECT_DOUBLE_EQ(m.value(7), 8192.0 / 16383.0);
  EXPECT_DOUBLE_EQ(m.value(39), 0.0);  // its own type 0: 0 / 127

  // The partner may come on any channel, and the least significant one may come first.
  m.setCCType(40, 4);
  // The controller number decides which byte is the high one, not the order of arrival: 40 is a
  // low half, its partner is 40 - 32 = 8, and the sum is 127 * 128 + 5 = 16261. The result goes to
  // the parameter whose type is 4, here number 40.
  m.run({cc(0, 40, 5), cc(9, 8, 127)});
  EXPECT_DOUBLE_EQ(m.value(40), (127.0 * 128 + 5) / 16383.0);
  EXPECT_DOUBLE_EQ(m.value(9 * 128 + 8), 1.0);

  // Without a partner next: nothing.
  m.setCCType(1, 4);
  m.run({cc(0, 1, 100)});
  // The partner has to follow directly in the same block. The lone message of the first run is not
  // kept for the second, and controller 2 is not the partner of 1, which would be 33.
  m.run({cc(0, 1, 100), cc(0, 2, 100)});
  EXPECT_DOUBLE_EQ(m.value(1), 0.0);
}

TEST_F(MIDILearnTest, AssumeChannelOneFollowsItsParameter) {
  CCModule m;
  Parameter* assume = m.getParameter(2048);
  m.setParameterBool(assume, true);
  // Storing the value alone does not tell the module about it; this notification makes it take
  // over the setting.
  m.fireParameterUpdate(assume, true);
  EXPECT_TRUE(m.assumesChannel1());
  m.run({cc(9, 7, 127)});
  EXPECT_DOUBLE_EQ(m.value(7), 1.0);
  // The message of the tenth channel lands on id 7, and its usual parameter, 9 * 128 + 7 = 1159,
  // stays untouched.
  EXPECT_DOUBLE_EQ(m.value(9 * 128 + 7), 0.0);

  m.setParameterBool(assume, false);
  // A notification for all parameters names no single one, so the module has to read the setting
  // again by itself.
  m.parameterChanged(kParamAll, nullptr);
  EXPECT_FALSE(m.assumesChannel1());
}

TEST_F(MIDILearnTest, PollProtocolArmsHandsOverOnceAndCancels) {
  CCModule m;
  EXPECT_FALSE(m.isLearning());
  m.arm(0);
  EXPECT_EQ(m.poll(), -1);  // armed, nothing yet
  EXPECT_TRUE(m.isLearning());
  // The first fitting event is kept as 1 * 128 + 74 = 202, and the second must not replace it
  // before the poll has fetched it.
  m.run({cc(1, 74, 90), cc(0, 7, 127)});
  EXPECT_EQ(m.learnedId(), 128 + 74);
  EXPECT_DOUBLE_EQ(m.value(128 + 74), 0.0);  // the learned event is not applied
  EXPECT_DOUBLE_EQ(m.value(7), 1.0);         // later ones while armed are
  // The poll that hands the parameter over also ends learning and clears the id, so the same
  // result cannot be fetched twice.
  EXPECT_EQ(m.poll(), 128 + 74);
  EXPECT_FALSE(m.isLearning());
  EXPECT_EQ(m.learnedId(), -1);

  m.arm(0);
  m.cancelLearn();
  EXPECT_FALSE(m.isLearning());
  m.run({cc(0, 10, 127)});
  EXPECT_EQ(m.learnedId(), -1);
  EXPECT_DOUBLE_EQ(m.value(10), 1.0);

  // A cancel after the recording drops it.
  m.arm(0);
  m.run({cc(0, 11, 1)});
  m.cancelLearn();
  EXPECT_EQ(m.poll(), -1);  // arms again
  EXPECT_EQ(m.poll(), -1);
}

TEST_F(MIDILearnTest, LearnTypeDecidesWhichValueIsLearned) {
  struct Case {
    int32_t type;
    std::vector<MIDIEvent> events;
    int32_t learned;
    std::vector<std::pair<int32_t, double>> values;  // applied as absolute while armed
  };
  // A relative type is learned here from a message of a single step: 127 or 1 for type 1, 65 or 63
  // for type 2, 65 or 1 for type 3. Other bytes, such as 64 in type 1, leave learning armed and
  // are applied as absolute values. Type 4 needs a pair 32 apart with both numbers below 64, so 70
  // and 102 are not learned.
  const std::vector<Case> cases = {
      {1, {cc(0, 20, 64), cc(0, 20, 127)}, 20, {{20, 64.0 / 127}}},
      {1, {cc(0, 21, 1)}, 21, {{21, 0.0}}},
      {2, {cc(0, 22, 64), cc(0, 22, 65)}, 22, {{22, 64.0 / 127}}},
      {2, {cc(0, 23, 63)}, 23, {}},
      {3, {cc(0, 24, 127), cc(0, 24, 65)}, 24, {{24, 1.0}}},
      {3, {cc(0, 25, 2), cc(0, 25, 1)}, 25, {{25, 2.0 / 127}}},
      // Type 4 needs the partner right behind; the partner is applied as absolute.
      {4, {cc(0, 7, 64), cc(0, 39, 127)}, 7, {{7, 0.0}, {39, 1.0}}},
      {4, {cc(0, 39, 3), cc(0, 7, 64)}, 39, {{39, 0.0}, {7, 64.0 / 127}}},
      {4, {cc(0, 70, 64), cc(0, 102, 1)}, -1, {{70, 64.0 / 127}, {102, 1.0 / 127}}},
      {4, {cc(0, 7, 64)}, -1, {{7, 64.0 / 127}}},
  };
  for (const Case& c : cases) {
    // A new module for each case, as a learned type or value would carry over to the next one.
    CCModule m;
    m.arm(c.type);
    m.run(c.events);
    EXPECT_EQ(m.learnedId(), c.learned) << "type " << c.type;
    // The type is already stored when the event is recorded, before a poll has fetched the
    // parameter.
    if (c.learned >= 0) { EXPECT_EQ(m.getCCType(c.learned), c.type); }
    for (const auto& [id, v] : c.values) EXPECT_DOUBLE_EQ(m.value(id), v) << "type " << c.type;
    EXPECT_TRUE(m.fired.empty());  // nothing relative while learning
  }
}

TEST_F(MIDILearnTest, LearnedTypeDrivesTheControllerAfterwards) {
  CCModule m;
  m.arm(2);
  m.run({cc(4, 30, 65)});
  EXPECT_EQ(m.poll(), 4 * 128 + 30);
  // In type 2 a byte of 60 means 64 - 60 = 4 steps down, so this event is read by the learned type
  // and no longer as an absolute value.
  m.run({cc(4, 30, 60)});
  ASSERT_EQ(m.fired.size(), 1u);
  EXPECT_EQ(m.fired[0], (CCModule::Step{4 * 128 + 30, 4, false}));
}

class Listener : public MIDIParamsSourceLifeListener {
 public:
  void sourceDestroyed() override {
    ++calls;
    // Changes the list while the source's destructor is going through it; the listener must still
    // be told exactly once.
    if (source != nullptr) source->removeListener(this);
  }
  int calls = 0;
  MIDIParamsSource* source = nullptr;
};

TEST_F(MIDILearnTest, DestructorTellsEachListenerAsOftenAsAdded) {
  // Declared outside the block, so the listeners outlive the source and their counts can be read
  // after its destructor has run.
  Listener twice, once, removed, selfRemoving;
  {
    CCModule m;
    m.addListener(&twice);
    m.addListener(&twice);
    m.addListener(nullptr);
    m.addListener(&removed);
    m.addListener(&once);
    m.removeListener(&removed);
    m.removeListener(&removed);  // absent: nothing
    m.removeListener(nullptr);
    selfRemoving.source = &m;
    m.addListener(&selfRemoving);
  }
  EXPECT_EQ(twice.calls, 2);
  EXPECT_EQ(once.calls, 1);
  EXPECT_EQ(removed.calls, 0);
  EXPECT_EQ(selfRemoving.calls, 1);
}

TEST_F(MIDILearnTest, SavesNonZeroTypesAndRestoresThem) {
  {
    CCModule m;
    m.preSave();
    // With no type set and no earlier attribute, saving must not create an empty one.
    EXPECT_FALSE(m.hasAttribute("CCTypes"));
    m.setCCType(5, 1);
    m.setCCType(37, 4);
    m.preSave();
    // The text is a flat list of id and type pairs in rising order of id; types of 0 are left out.
    EXPECT_EQ(m.getAttribute("CCTypes"), "5,1,37,4");
    // Learned back to 0: the old value must not come back with the board.
    m.setCCType(5, 0);
    m.setCCType(37, 0);
    m.preSave();
    EXPECT_EQ(m.getAttribute("CCTypes"), "");
  }
  struct Case {
    std::string text;
    std::vector<std::pair<int32_t, int32_t>> types;
    bool logged;
  };
  // A last id without a type is dropped silently, and so is an id beyond the range, such as 5000.
  // A text that is no number and a negative id are logged. In each case the reading goes on with
  // the next pair, so 6,2 is still restored after x,1.
  const std::vector<Case> cases = {
      {"5,1,37", {{5, 1}, {37, 0}}, false}, {"5000,1,2047,3", {{2047, 3}}, false}, {"", {}, false},
      {"x,1,6,2", {{6, 2}}, true},          {"-1,3,7,4", {{7, 4}}, true},
  };
  for (const Case& c : cases) {
    CCModule m;
    m.setAttribute("CCTypes", c.text);
    // Capturing starts after the attribute is set, so the log holds what restoring reports.
    testenv::CapturedLog log;
    m.restoreAttributes();
    for (const auto& [key, type] : c.types) EXPECT_EQ(m.getCCType(key), type) << c.text;
    EXPECT_EQ(log.text().find("CCTypes") != std::string::npos, c.logged) << c.text;
  }
}

}  // namespace
}  // namespace korvane::testing
