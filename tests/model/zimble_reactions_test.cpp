// A module's reactions to its built-in parameters, the editor refresh after every write, the
// pruning of unsupported built-ins, and "Randomize" and "Mutate".

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/zimble.h"
#include "model/zimble_editor.h"
#include "runtime/random.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {
namespace {

// An editor frame that records the ids it is told of.
class RecordingFrame : public GUIContainer {
 public:
  void show(bool) override {}
  void setTitleFromModule(const std::string&) override {}
  void parameterChanged(int32_t id) override { ids.push_back(id); }
  void refreshPresetList() override {}
  bool executeCommand(const std::string&, const std::string&) override { return false; }
  GuiIdleListener* getIdleListener() override { return nullptr; }
  std::vector<int32_t> ids;
};
// The factory is a free function with no state of its own, so the newest frame reaches the test
// through this pointer.
RecordingFrame* lastFrame = nullptr;
GUIContainer* makeRecordingFrame(Zimble*, const WindowRect&, void*) {
  return lastFrame = new RecordingFrame;
}

// Parameters of every kind the generators look at:
// 0 real 0..10, 1 int 0..16, 2 bool, 3 text, 4 locked real, 5 real of control type 8.
class ReactionModule : public TestModule {
 public:
  ReactionModule() : TestModule(Ports{}) {
    // Parameters 0, 4 and 5 share the same range and start value. If 4 or 5 moves from 5.0, the
    // lock or the control type was not respected.
    insertParameter(
        new Parameter(this, 0, "Level", 5.0, 0, true, "", 2, 0.0, 10.0, 0.1, kScalingLinear, ""));
    insertParameter(
        new Parameter(this, 1, "Steps", int32_t{4}, 0, true, "", 0, 16, kScalingLinear));
    insertParameter(new Parameter(this, 2, "Gate", false, 2, true, kScalingLinear));
    insertParameter(new Parameter(this, 3, "Label", std::string("a"), 0, true, "", 0));
    insertParameter(
        new Parameter(this, 4, "Held", 5.0, 0, true, "", 2, 0.0, 10.0, 0.1, kScalingLinear, ""))
        ->setLocked(true);
    insertParameter(
        new Parameter(this, 5, "Fixed", 5.0, 8, true, "", 2, 0.0, 10.0, 0.1, kScalingLinear, ""));
  }
  void setKind(int32_t kind) { setEditorKind(kind); }
  double real(int32_t id) {
    // Also used for ints and bools, which are read as doubles. -1 lies outside the ranges of the
    // module's own numeric parameters, so a failed read shows.
    double v = -1;
    getParameter(id)->getValue(v);
    return v;
  }
  std::string text(int32_t id) {
    std::string v;
    getParameter(id)->getValue(v);
    return v;
  }
  bool has(int32_t id) { return getParameter(id) != nullptr; }
  // Sets a real value and fires it, as a control does.
  void change(int32_t id, double v) {
    setParameterDouble(getParameter(id), v);
    fireParameterUpdate(getParameter(id), true);
  }
};

// Gives the listed numbers in turn (then the last one again).
class ScriptedRandom : public Zimble::RandomSource {
 public:
  explicit ScriptedRandom(std::vector<double> values) : values_(std::move(values)) {}
  double next01() override {
    // next_ goes on counting after the list is used up, so drawn() also reports draws beyond it.
    // The list must not be empty, because size() - 1 would then wrap round.
    const double v = values_[next_ < values_.size() ? next_ : values_.size() - 1];
    ++next_;
    return v;
  }
  size_t drawn() const { return next_; }

 private:
  std::vector<double> values_;
  size_t next_ = 0;
};

// Predicts the module's own draws: given the seed passed to seedRandom, it yields the same
// sequence.
class SeededRandom : public Zimble::RandomSource {
 public:
  explicit SeededRandom(uint32_t seed) : mt_(seed) {}
  double next01() override { return unit01(mt_.next()); }

 private:
  MersenneTwister mt_;
};

class ReactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTemporarySettings();
    m.init(&context, &dsp);
    // Drops anything posted during init, so a test counts only the events it causes.
    context.clear();
  }
  // The factory is global state that one test replaces, so it is reset after each test.
  void TearDown() override { setGUIContainerFactory(nullptr); }

  DSPInfo dsp{44100, 256, 1024, 4, 0, false};
  EventContext context;
  // Declared after dsp and context, so it is destroyed before them; init receives pointers to
  // both.
  ReactionModule m;
};

TEST_F(ReactionTest, BuiltInParametersReact) {
  m.change(kParamMode, 2.0);
  EXPECT_EQ(m.getMode(), kModeBypass);
  EXPECT_EQ(context.kinds, (std::vector<int32_t>{0, 1}));  // mode change, board modified

  context.clear();
  m.change(kParamUseFades, 0.0);
  EXPECT_FALSE(m.getUseFades());
  // No mode change is posted this time, only the mark on the board.
  EXPECT_EQ(context.kinds, (std::vector<int32_t>{1}));

  context.clear();
  m.change(kParamSyncSource, 3.0);
  m.change(kParamRandomize, 0.0);
  EXPECT_TRUE(context.kinds.empty());  // neither is saveable; a false trigger does nothing
  EXPECT_DOUBLE_EQ(m.real(0), 5.0);

  m.change(kParamNumColumns, 2.0);
  EXPECT_EQ(context.kinds, (std::vector<int32_t>{1}));

  // All parameters: "Use fades" read again, the board not marked.
  context.clear();
  // Set without being fired, so the module has to pick the value up when kParamAll arrives.
  m.setParameterBool(m.getParameter(kParamUseFades), true);
  m.parameterChanged(kParamAll, nullptr);
  EXPECT_TRUE(m.getUseFades());
  EXPECT_TRUE(context.kinds.empty());

  // Built-in ids without a parameter do nothing.
  for (int32_t id = kParamOpenUI; id <= kParamMode; ++id) m.parameterChanged(id, nullptr);
  EXPECT_TRUE(context.kinds.empty());
  EXPECT_TRUE(m.getUseFades());
}

TEST_F(ReactionTest, OpenUIPostsOpenOrHideWithTheModuleUIDAndLeavesTheBoardUnmodified) {
  m.change(kParamOpenUI, 1.0);
  m.change(kParamOpenUI, 0.0);
  // Exactly two events: a saveable parameter would have added a 1 after each of them.
  ASSERT_EQ(context.kinds, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(context.posted[0].uid, m.getUID());
  EXPECT_EQ(context.posted[1].uid, m.getUID());
}

TEST_F(ReactionTest, PresetNumberRecallsThePreset) {
  m.setParameterDouble(m.getParameter(0), 2.0);
  // Static presets, so moving to another one does not save the live value into them and preset 0
  // keeps its 2.0.
  m.addPreset(true, false);
  m.setParameterDouble(m.getParameter(0), 8.0);
  m.addPreset(true, false);
  m.change(kParamPresetNumber, 0.0);
  EXPECT_DOUBLE_EQ(m.real(0), 2.0);
  EXPECT_EQ(m.currentPreset, 0);
  m.change(kParamPresetNumber, 1.0);
  EXPECT_DOUBLE_EQ(m.real(0), 8.0);
  // Only indices 0 and 1 exist, so the recall changes nothing and the value stays at 8.0.
  m.change(kParamPresetNumber, 7.0);  // no such preset
  EXPECT_DOUBLE_EQ(m.real(0), 8.0);
}

TEST_F(ReactionTest, TriggersGenerateOnceAndResetWithoutFiring) {
  seedRandom(1234);
  SeededRandom expected(1234);
  // Level has the lowest id of the eligible parameters and so takes the first draw. Its range is 0
  // to 10, which makes the result 10 * x.
  const double x = expected.next01();
  m.change(kParamRandomize, 1.0);
  EXPECT_DOUBLE_EQ(m.real(0), 10.0 * x);
  // The trigger is back at 0 after one run, ready to be set again.
  EXPECT_DOUBLE_EQ(m.real(kParamRandomize), 0.0);

  const double before = m.real(0);
  m.getParameter(0)->setMutateAmount(0.1);
  // Seeded afresh, because the randomize run above has used up part of the sequence.
  seedRandom(99);
  SeededRandom draws(99);
  const double r = draws.next01();
  m.change(kParamMutate, 1.0);
  // A setting decides whether the amount applies to the range, giving 0.1 * 10 = 1.0, or to the
  // current value.
  const double width = 0.1 * (Zimble::mutateOverRange() ? 10.0 : before);
  // Maps a draw from 0..1 to -1..1, so 0.5 leaves the value alone and 0 lowers it by the full
  // width. The next line keeps the result within the range.
  double want = before + (2 * r - 1) * width;
  want = want < 0 ? 0 : want > 10 ? 10 : want;
  EXPECT_DOUBLE_EQ(m.real(0), want);
  EXPECT_DOUBLE_EQ(m.real(kParamMutate), 0.0);
}

TEST_F(ReactionTest, RandomizeIsDeterministicAndSkipsLockedTextAndExcluded) {
  ReactionModule other;
  // Two generators with the same seed, because one shared generator would give the second module
  // later draws.
  SeededRandom a(7), b(7);
  m.randomizeWith(a);
  other.randomizeWith(b);
  for (int32_t id : {0, 1, 2}) EXPECT_DOUBLE_EQ(m.real(id), other.real(id)) << id;

  // One draw per eligible parameter, in id order, mapped through the user range.
  ScriptedRandom script({0.25, 0.5, 1.0});
  m.getParameter(0)->setRangeMin(2.0);
  m.getParameter(0)->setRangeMax(4.0);
  m.randomizeWith(script);
  // Three draws for six parameters: those that are skipped use up no number, so locking one shifts
  // the draws of those after it.
  EXPECT_EQ(script.drawn(), 3u);
  // 0.25 within the narrowed range 2..4 gives 2.5, 0.5 within 0..16 gives 8, and 1.0 switches Gate
  // on.
  EXPECT_DOUBLE_EQ(m.real(0), 2.5);
  EXPECT_DOUBLE_EQ(m.real(1), 8.0);
  EXPECT_DOUBLE_EQ(m.real(2), 1.0);
  EXPECT_EQ(m.text(3), "a");
  EXPECT_DOUBLE_EQ(m.real(4), 5.0);
  EXPECT_DOUBLE_EQ(m.real(5), 5.0);
  // Built-ins are not touched either.
  EXPECT_EQ(m.getMode(), kModeProcessing);

  // The user range 2..4 set above still applies, while Steps keeps its full range.
  for (int i = 0; i < 200; ++i) {
    SeededRandom s(static_cast<uint32_t>(i));
    m.randomizeWith(s);
    ASSERT_GE(m.real(0), 2.0);
    ASSERT_LE(m.real(0), 4.0);
    ASSERT_GE(m.real(1), 0.0);
    ASSERT_LE(m.real(1), 16.0);
  }
}

TEST_F(ReactionTest, MutateStaysWithinTheAmountAndTheUserRange) {
  Parameter* level = m.getParameter(0);
  level->setMutateAmount(0.1);
  const double span = Zimble::mutateOverRange() ? 1.0 : 0.5;  // 0.1 x range 10, or 0.1 x 5
  struct Case {
    double start, draw, want;
  };
  // The change is (2 * draw - 1) * span, so 0.75 moves up by half the span. From 10.0, a draw of
  // 0.9 would pass the top and is held at 10.0, while 0.25 gives 10 - 0.5 = 9.5.
  const Case cases[] = {
      {5.0, 0.0, 5.0 - span}, {5.0, 1.0, 5.0 + span}, {5.0, 0.75, 5.0 + span / 2}, {5.0, 0.5, 5.0},
      {10.0, 0.9, 10.0},      {10.0, 0.25, 9.5},  // 0.1 x range 10 and 0.1 x value 10 alike
  };
  for (const Case& c : cases) {
    // Each mutation moves the value, so the start has to be set again for every case.
    m.setParameterDouble(level, c.start);
    ScriptedRandom script({c.draw});
    m.mutateWith(script);
    EXPECT_DOUBLE_EQ(m.real(0), c.want) << c.start << " " << c.draw;
    EXPECT_DOUBLE_EQ(m.real(4), 5.0);  // locked
    EXPECT_DOUBLE_EQ(m.real(5), 5.0);  // control type 8
    EXPECT_EQ(m.text(3), "a");
  }
  for (int i = 0; i < 200; ++i) {
    m.setParameterDouble(level, 5.0);
    SeededRandom s(static_cast<uint32_t>(i));
    m.mutateWith(s);
    ASSERT_GE(m.real(0), 5.0 - span);
    ASSERT_LE(m.real(0), 5.0 + span);
  }
}

TEST_F(ReactionTest, GeneratedValuesAreFiredAndMarkTheBoard) {
  ScriptedRandom script({0.5});
  // The single scripted 0.5 serves all the draws. For Level it gives 5.0, the value it already
  // has, and the parameter is still fired.
  m.randomizeWith(script);
  // Level, Steps and Gate are saveable: each fire marks the board.
  EXPECT_EQ(context.kinds, (std::vector<int32_t>{1, 1, 1}));
}

TEST_F(ReactionTest, EveryWriteRecordsTheIdForTheOpenEditor) {
  // Installed before openGUI, which uses the factory to create the frame; lastFrame is read only
  // after that.
  setGUIContainerFactory(makeRecordingFrame);
  m.openGUI(nullptr);
  ASSERT_NE(m.getEditorFrame(), nullptr);
  RecordingFrame* frame = lastFrame;
  Parameter* level = m.getParameter(0);
  Parameter* gate = m.getParameter(2);
  m.setParameterDouble(level, 5.0);  // unchanged value: still recorded
  m.setParameterFloat(level, 1.0f);
  m.setParameterInt(m.getParameter(1), 3);
  m.setParameterBool(gate, true);
  m.setParameterText(m.getParameter(3), "b");
  m.setParameterTextById(3, "c");
  // The id recorded is that of the target, 4, not that of the source, 0.
  m.setParameterFrom(m.getParameter(4), level);
  m.setParameterDoubleAt(level, 2.0, 1);
  m.setParameterDoubleAt2(level, 1.0, 1);
  m.setParameterEnabled(gate, false);
  // One id per call in call order, including repeats, so writes are not merged.
  EXPECT_EQ(frame->ids, (std::vector<int32_t>{0, 0, 1, 2, 3, 3, 4, 0, 0, 2}));
  EXPECT_FALSE(gate->isEnabled());

  // A null parameter or an unknown id makes the write fail, and the editor is not told.
  frame->ids.clear();
  EXPECT_FALSE(m.setParameterDouble(nullptr, 1.0));
  EXPECT_FALSE(m.setParameterTextById(77, "x"));
  m.setParameterEnabled(nullptr, true);
  EXPECT_TRUE(frame->ids.empty());
  m.closeGUI();
}

TEST_F(ReactionTest, ChoiceResetPostsTheRebuildCommand) {
  m.resetParameterChoices(m.getParameter(3));
  ASSERT_EQ(context.posted.size(), 1u);
  EXPECT_EQ(context.posted[0].kind, 12);
  EXPECT_EQ(context.posted[0].uid, m.getUID());
  EXPECT_EQ(context.posted[0].name, "UI_CONTAINED_choice_reset");
  // The parameter id travels as text; 3 is Label.
  EXPECT_EQ(context.posted[0].value, "3");
  m.resetParameterChoices(nullptr);
  EXPECT_EQ(context.posted.size(), 1u);
}

TEST_F(ReactionTest, CollectionPrunesUnsupportedBuiltIns) {
  struct Case {
    uint32_t cleared;
    int32_t editorKind;
    bool keepOpenUI;
    std::vector<int32_t> gone, kept;
  };
  // Each row gives the flags to clear, the editor kind and keepOpenUI, then the ids that must
  // vanish and those that must stay. The last two rows differ only in keepOpenUI, which saves id
  // -8 from being removed under editor kind 2.
  const std::vector<Case> cases = {
      {0, 0, false, {}, {-2, -3, -4, -5, -6, -7, -8, -9}},
      {kFlagPresets, 0, false, {-5}, {-2, -3, -4, -7, -8}},
      {kFlagModes, 0, false, {-2, -7}, {-3, -4, -5, -8}},
      {kFlagRandomize, 0, false, {-3, -4}, {-2, -5, -7, -8}},
      {0, 2, false, {-8}, {-2, -3, -4, -5, -7}},
      {0, 2, true, {}, {-8}},
  };
  for (const Case& c : cases) {
    // Pruning removes parameters from the module, so each row needs a new one.
    ReactionModule module;
    module.clearFlags(c.cleared);
    module.setKind(c.editorKind);
    module.keepOpenUI = c.keepOpenUI;
    for (int32_t id : c.gone) EXPECT_TRUE(module.has(id));  // until the first collection
    std::vector<Parameter*> exposed;
    // Editor kind 2 is checked through the secondary collection and kind 0 through the exposed
    // one; both have to prune.
    if (c.editorKind == 2) {
      module.collectSecondaryParameters(exposed);
    } else {
      module.collectExposedParameters(exposed, false);
    }
    for (int32_t id : c.gone) EXPECT_FALSE(module.has(id)) << c.cleared << " " << id;
    for (int32_t id : c.kept) EXPECT_TRUE(module.has(id)) << c.cleared << " " << id;
    // Pruning has to come before the list is filled, or the caller would be given pointers to
    // removed parameters.
    for (Parameter* p : exposed)
      for (int32_t id : c.gone) EXPECT_NE(p->getId(), id);
  }
}

}  // namespace
}  // namespace korvane::testing
