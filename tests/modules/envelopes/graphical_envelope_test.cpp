// Drawn envelopes on a running board: the triggered ramp and its trigger offsets, the speed and
// the sync source's tempo, the basic lookups, the point edits and their log lines, the
// "mapContents" text and the presets that carry the points.

#include "modules/envelopes/graphical_envelope.h"

#include <cmath>
#include <memory>

#include "modules/audio/sync_transport.h"
#include "tests/modules/audio/generators_support.h"
#include "tests/modules/envelopes/graphical_envelope_test_support.h"
#include "tests/support/comma_locale.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

using Points = std::map<double, double>;

// An envelope whose trigger input is 1.0 at the listed absolute samples.
struct TriggeredEnvelopeBoard : Board {
  // Each block holds 64 samples unless a test says otherwise, and the expectations below rely on
  // that: a trigger at sample 209 lies in the block that starts at 192.
  explicit TriggeredEnvelopeBoard(std::vector<int64_t> triggers, int sr = 44100,
                                  uint32_t block = 64)
      : Board(sr, block) {
    // The list is moved into the lambda, so the source keeps its own copy for the board's life. It
    // is searched afresh for each sample, so its order does not matter, and a trigger is one
    // sample wide.
    trigger = &source([list = std::move(triggers)](int64_t i) {
      return std::find(list.begin(), list.end(), i) != list.end() ? 1.0 : 0.0;
    });
  }
  // Call this before run(), which dereferences the envelope pointer set here. T can be a derived
  // kind, such as the synced one, because the pointer is kept as the base Envelope.
  template <typename T = Envelope>
  T& make() {
    T& m = add<T>();
    connect(*trigger, 0, m, 0);
    envelope = &m;
    return m;
  }
  // count samples of both outputs, pulled as the engine pulls them in one cycle.
  void run(size_t count) {
    // Whole blocks are appended, so the outputs can end up longer than asked: 44356 samples take
    // 694 blocks and give 44416. Tests that check the tail loop to out.size() for this reason.
    while (out.size() < count) {
      context.sources.tick();
      // The level block is copied out before the second pull, and cycle() has moved the stamp on
      // by one block when it returns.
      const double* level = cycle(*envelope, 0);
      out.insert(out.end(), level, level + dsp.bufferSize);
      // The second output of the same cycle: the module is evaluated once.
      stamp -= dsp.bufferSize;
      double* gate = nullptr;
      envelope->pull(&envelope->getPorts(kSideOutput)[1], stamp, &gate, nullptr, nullptr,
                     nullptr);
      // Undoes the step back above, so the next cycle starts at the following block. Without it
      // every cycle would repeat the same stamp.
      stamp += dsp.bufferSize;
      activity.insert(activity.end(), gate, gate + dsp.bufferSize);
    }
  }
  SignalSource* trigger = nullptr;
  Envelope* envelope = nullptr;
  std::vector<double> out, activity;
};

// Points go in by ascending x through addPoint, so its rules apply: an x that already has a point
// keeps its old level.
void addPoints(Envelope& e, const Points& points) {
  for (const auto& [x, y] : points) e.addPoint(x, y);
}

struct RampCase {
  const char* name;
  double speed;
  // An absolute sample index, counted from the start of the render and not from a block.
  int64_t triggerAt;
  int64_t rampSamples;  // samples from the point at 0 to the point at 1
};

// Three stretches are checked for each case: before the trigger, along the ramp, and after its
// end. The samples N-2 to N, with N the ramp's length, are left unchecked, so the exact sample
// where the gate closes is not pinned here.
TEST(GraphicalEnvelope, TriggeredRampRunsThroughThePointsInRealTime) {
  const RampCase cases[] = {
      {"speed 1: 44100 samples per second", 1.0, 0, 44100},
      {"speed 2 halves the segment", 2.0, 0, 22050},
      {"trigger inside a later block", 1.0, 64 * 3 + 17, 44100},
  };
  for (const RampCase& c : cases) {
    SCOPED_TRACE(c.name);
    TriggeredEnvelopeBoard board({c.triggerAt});
    Envelope& env = board.make();
    setReal(env, 0, c.speed);
    setBool(env, 1, true);
    addPoints(env, {{0.0, 0.0}, {1.0, 1.0}});
    // The extra 256 samples are four blocks, enough to see the held level and the closed gate
    // after the ramp.
    board.run(size_t(c.triggerAt + c.rampSamples + 256));
    // Idle before the trigger's block; from the block start the approach to the point at 0.
    const int64_t blockStart = c.triggerAt - c.triggerAt % 64;
    for (int64_t i = 0; i < c.triggerAt; ++i) {
      // With the trigger at 209, samples 192 to 208 already have the gate open, yet the level
      // stays 0 because the approach runs from a held 0 to a point whose level is also 0.
      ASSERT_EQ(board.out[i], 0.0) << i;
      ASSERT_EQ(board.activity[i], i < blockStart ? 0.0 : 1.0) << i;
    }
    // From the trigger sample on, 1/N per sample with the gate open.
    for (int64_t k = 0; k + 2 < c.rampSamples; ++k) {
      ASSERT_NEAR(board.out[c.triggerAt + k], double(k) / double(c.rampSamples), 1e-9) << k;
      ASSERT_EQ(board.activity[c.triggerAt + k], 1.0) << k;
    }
    // Then it holds about 1.0 with the gate closed.
    for (int64_t i = c.triggerAt + c.rampSamples + 1; i < int64_t(board.out.size()); ++i) {
      // The tolerance admits a ramp that stops one step short of its last point: a step is
      // 1/22050, about 4.5e-5, at speed 2 and half that at speed 1.
      ASSERT_NEAR(board.out[i], 1.0, 1e-4) << i;
      ASSERT_EQ(board.activity[i], 0.0) << i;
    }
    EXPECT_FALSE(env.isRunning());
  }
}

TEST(GraphicalEnvelope, TriggerAtSampleTenApproachesTheFirstPointFromTheBlockStart) {
  TriggeredEnvelopeBoard board({10});
  Envelope& env = board.make();
  // A first level of 0.5 makes the approach visible; from a held 0 to a point at 0 it would be
  // flat.
  addPoints(env, {{0.0, 0.5}, {1.0, 1.0}});
  board.run(64);
  // Samples 0 to 9 already run (held value 0) toward the point at x = 0, reached at sample 10.
  for (int i = 0; i < 10; ++i) {
    // Ten samples cover the distance of 0.5, so each adds 0.05: sample 9 gives 0.45 and sample 10
    // lands on the point.
    EXPECT_NEAR(board.out[i], 0.05 * i, 1e-12) << i;
    EXPECT_EQ(board.activity[i], 1.0) << i;
  }
  for (int i = 10; i < 64; ++i)
    EXPECT_NEAR(board.out[i], 0.5 + 0.5 * (i - 10) / 44100.0, 1e-9) << i;
}

TEST(GraphicalEnvelope, RetriggerRestartsAndTheForceOptionStartsFromZero) {
  for (bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced back to zero" : "from the value reached");
    // 640 is ten blocks of 64, so the retrigger falls on a block start and no approach samples
    // come before it.
    TriggeredEnvelopeBoard board({0, 640});
    Envelope& env = board.make();
    setBool(env, 1, force);
    addPoints(env, {{0.0, 0.0}, {0.01, 1.0}});  // 441 samples up, then held
    board.run(1280);
    EXPECT_NEAR(board.out[639], 1.0, 1e-9);
    EXPECT_EQ(board.activity[639], 0.0);
    // The retrigger passes over the point at exactly 0 (without force: level stays ~1.0).
    EXPECT_NEAR(board.out[640], force ? 0.0 : 1.0, 1e-9);
    EXPECT_EQ(board.activity[640], 1.0);
    // Unforced, the segment runs from the 1.0 already reached to the point at 1.0 and so stays
    // flat. Forced, it climbs again from 0 and is at 220/441, about 0.499, after 220 samples.
    EXPECT_NEAR(board.out[640 + 220], force ? 220.0 / 441.0 : 1.0, 1e-9);
  }
}

// Unlike a trigger with points to run through, this one must not open the gate for even part of
// its block, so both outputs are compared over two whole blocks.
TEST(GraphicalEnvelope, EmptyPointListStopsAtOnceAndHolds) {
  TriggeredEnvelopeBoard board({5});
  board.make();
  board.run(128);
  for (size_t i = 0; i < board.out.size(); ++i) {
    EXPECT_EQ(board.out[i], 0.0);
    EXPECT_EQ(board.activity[i], 0.0);
  }
}

TEST(GraphicalEnvelope, SyncedKindCountsBeatsOfItsSource) {
  struct SyncCase {
    const char* name;
    bool follow;
    double bpm;
    // One unit of x is a beat, so this is 44100 * 60 / bpm: 22050 at 120 bpm.
    int64_t rampSamples;  // 0: silent outputs
  };
  const SyncCase cases[] = {
      {"120 bpm: 0.5 s per beat", true, 120.0, 22050},
      {"60 bpm: 1 s per beat", true, 60.0, 44100},
      {"no sync source: both outputs 0", false, 120.0, 0},
  };
  for (const SyncCase& c : cases) {
    SCOPED_TRACE(c.name);
    TriggeredEnvelopeBoard board({0});
    SyncTransport& transport = board.add<SyncTransport>();
    setReal(transport, SyncTransport::kBPM, c.bpm);
    EnvelopeSynced& env = board.make<EnvelopeSynced>();
    EXPECT_TRUE(env.hasFlags(kFlagSyncFollower));
    EXPECT_FALSE(env.hasFlags(kFlagCombined));
    EXPECT_EQ(env.getTypeId(), "com.korvane.GraphicalTriggeredEnvelopeSynced");
    // Both calls are made: one gives the envelope its source, the other registers it with the
    // transport. In the silent case the transport is still on the board, but the envelope is not
    // tied to it.
    if (c.follow) {
      env.setSyncSource(&transport);
      transport.addListener(&env);
    }
    addPoints(env, {{0.0, 0.0}, {1.0, 1.0}});
    board.run(size_t(50000));
    if (c.rampSamples == 0) {
      for (size_t i = 0; i < board.out.size(); ++i) {
        ASSERT_EQ(board.out[i], 0.0) << i;
        ASSERT_EQ(board.activity[i], 0.0) << i;
      }
      // The state did not move: following a source later starts from the trigger-free idle.
      EXPECT_FALSE(env.isRunning());
      continue;
    }
    // The step of 97 has no factor in common with the block size of 64, so the samples checked
    // fall on every offset within a block.
    for (int64_t k = 0; k + 2 < c.rampSamples; k += 97)
      ASSERT_NEAR(board.out[k], double(k) / double(c.rampSamples), 1e-9) << k;
    // The gate's closing is bracketed to within three samples: still open at N-2, closed by N+1.
    EXPECT_EQ(board.activity[c.rampSamples - 2], 1.0);
    EXPECT_EQ(board.activity[c.rampSamples + 1], 0.0);
    EXPECT_NEAR(board.out[c.rampSamples + 1], 1.0, 1e-4);
  }
}

// ---------------------------------------------------------------- basic kind

struct BasicCase {
  const char* name;
  bool zeroOutside;  // "Output 0 pass last point"
  std::array<std::vector<double>, 4> inputs;    // per position input, in samples
  std::array<std::vector<double>, 4> expected;  // per output
};

TEST(GraphicalEnvelope, BasicKindLooksUpFourPositions) {
  const double nan = std::nan("");
  const BasicCase cases[] = {
      {"inside, on points and between",
       true,
       {{{22050, 0}, {0, 44100}, {11025, 33075}, {44100, 22050}}},
       {{{0.75, 0.5}, {0.5, 1.0}, {0.625, 0.875}, {1.0, 0.75}}}},
      {"outside gives 0 with the option on",
       true,
       {{{22050, 88200}, {-10, 22050}, {nan, 0}, {1e300, -1e300}}},
       {{{0.75, 0.0}, {0.0, 0.75}, {0.0, 0.5}, {0.0, 0.0}}}},
      {"outside holds the last inside value with the option off",
       false,
       {{{22050, 88200}, {-10, 22050}, {0, nan}, {44100, -1e300}}},
       {{{0.75, 0.75}, {0.0, 0.75}, {0.5, 0.5}, {1.0, 1.0}}}},
  };
  for (const BasicCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A block of two samples fits each case's two positions, so one evaluation covers a case.
    Board board(44100, 2);
    Envelope& env = board.add<Envelope>(1);
    EXPECT_TRUE(env.isBasic());
    EXPECT_TRUE(env.hasSeveralPositions());
    EXPECT_FALSE(env.hasFlags(kFlagCombined));
    // Index 0 is this switch in the basic kind, whereas in the triggered kind it is the speed.
    setBool(env, 0, c.zeroOutside);
    addPoints(env, {{0.0, 0.5}, {1.0, 1.0}});
    for (int k = 0; k < 4; ++k) {
      auto input = c.inputs[k];
      Board::connect(board.source([input](int64_t i) { return input[size_t(i) % input.size()]; }),
                     0, env, k);
    }
    board.context.tickPre(0);
    for (int k = 0; k < 4; ++k) {
      double* block = nullptr;
      env.pull(&env.getPorts(kSideOutput)[k], 0, &block, nullptr, nullptr, nullptr);
      // Exact comparison works because the positions divide into quarters of a second, which
      // binary fractions hold without rounding.
      for (size_t i = 0; i < 2; ++i) EXPECT_EQ(block[i], c.expected[k][i]) << "output " << k << " sample " << i;
    }
  }
}

TEST(GraphicalEnvelope, BasicKindReportsThePositionsOfTheLastSample) {
  Board board(44100, 4);
  Envelope& env = board.add<Envelope>(1);
  addPoints(env, {{0.0, 0.0}, {1.0, 1.0}});
  const double positions[4] = {4410, 88200, 0, 22050};
  for (int k = 0; k < 4; ++k)
    Board::connect(board.source([v = positions[k]](int64_t) { return v; }), 0, env, k);
  board.cycle(env, 0);
  std::vector<double> shown;
  env.getPositions(shown);
  // 4410 / 44100 gives 0.1, while 88200 would be x = 2, past the last point, and is shown as 0.
  EXPECT_EQ(shown, (std::vector<double>{0.1, 0.0, 0.0, 0.5}));
  EXPECT_TRUE(env.isRunning());
  // The single position stays 0 although the first input stands at 0.1; the basic kind reports
  // through getPositions().
  EXPECT_EQ(env.getPosition(), 0.0);
}

// ---------------------------------------------------------------- points and their text

TEST(GraphicalEnvelope, PointEditsLogRefusalsAndOutOfRangeLevels) {
  Board board(44100, 64);
  Envelope& env = board.add<Envelope>();
  testenv::CapturedLog log;
  env.addPoint(0.0, 0.0);
  // A level above 1 or below 0 is logged but still stored, as the final map shows.
  env.addPoint(0.5, 1.5);
  env.addPoint(0.25, -0.1);
  env.addPoint(0.0, 0.7);  // already there: unchanged
  env.deletePoint(7.0);
  env.addPoint(-2.0, 1.0);  // any x
  env.deletePoint(0.25);
  EXPECT_EQ(env.pointsCopy(), (Points{{-2.0, 1.0}, {0.0, 0.0}, {0.5, 1.5}}));
  const std::string text = log.text();
  for (const char* line : {"Envelope::addPoint(0.5,1.5) OUT OF BOUNDS!",
                           "Envelope::addPoint(0.25,-0.1) OUT OF BOUNDS!",
                           "Envelope::addPoint(0,0.7) point already exist!",
                           "Envelope::deletePoint(7) point DOESNT exist!"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(text.find("addPoint(0,0)"), std::string::npos);
  EXPECT_EQ(text.find("addPoint(-2,1)"), std::string::npos);
}

TEST(GraphicalEnvelope, MapContentsTextIsWrittenWithAPointInEveryLocale) {
  // The values cover each written form: the short "0.0" and "1.0", six fixed decimals, and an
  // exponent for very small or large numbers.
  const Points points{{0.0, 0.0}, {1.5, 1.0}, {0x1p-23, 0.125}, {3e12, 1.0}};
  const std::string expected =
      "0.0;0.0;1.1920928955078125e-07;0.125000;1.500000;1.0;3.0000000000000000e+12;1.0;";
  EXPECT_EQ(Envelope::formatPoints(points), expected);
  EXPECT_EQ(Envelope::formatPoints({}), "");
  // Stays in force to the end of the test, so the comparison after it runs under a decimal comma.
  testenv::CommaLocale comma;
  EXPECT_EQ(Envelope::formatPoints(points), expected);
}

TEST(GraphicalEnvelope, MapContentsTextIsReadPairByPair) {
  struct TextCase {
    const char* name;
    const char* text;
    Points expected;
  };
  const TextCase cases[] = {
      {"comma decimal, unpaired last part", "0.0;0.0;1.5;1,0;2;", {{0, 0}, {1.5, 1.0}}},
      {"empty", "", {}},
      {"bad pair skipped", "0;0;x;1;2;0.5;", {{0, 0}, {2, 0.5}}},
      {"empty part spoils its pair", "0.5;;1;1;", {{1, 1}}},
      {"trailing junk spoils the part", "1;0.5abc;2;1;", {{2, 1}}},
      {"repeated x replaces y", "1;0.2;1;0.7;", {{1, 0.7}}},
      {"no range check", "3;1.5;-1;-0.5;", {{-1, -0.5}, {3, 1.5}}},
      {"no final semicolon", "0;0;1;1", {{0, 0}, {1, 1}}},
      {"blanks before numbers", " 0; 0.25;", {{0, 0.25}}},
  };
  // Parts are paired by position, so a bad part costs only its own pair: after "0;0;x;1;" reading
  // resumes at "2;0.5;".
  for (const TextCase& c : cases) {
    Points read;
    Envelope::parsePoints(c.text, read);
    EXPECT_TRUE(samePoints(read, c.expected)) << c.name;
  }
}

TEST(GraphicalEnvelope, PresetsCarryThePoints) {
  Board board(44100, 64);
  Envelope& env = board.add<Envelope>();
  // As the editor's presets row does: add a dynamic preset, which then becomes current.
  auto addPreset = [&env] { env.executeCommand("ZIM_preset_slot_add", ""); };
  auto choose = [&env](int32_t index) {
    Parameter* number = env.getParameter(kParamPresetNumber);
    env.setParameterInt(number, index);
    env.fireParameterUpdate(number, true);
  };
  const Points first{{0.0, 0.0}, {1.0, 1.0}};
  addPoints(env, first);
  addPreset();
  // Must hold before the next line indexes the list.
  ASSERT_EQ(env.getPresets().size(), 1u);
  EXPECT_EQ(env.getPresets()[0]->attributes.at("mapContents"), "0.0;0.0;1.0;1.0;");
  addPreset();
  EXPECT_EQ(env.currentPreset, 1);
  EXPECT_TRUE(samePoints(env.pointsCopy(), first));
  // Points drawn in the current preset stay with it when another one is chosen.
  env.deletePoint(1.0);
  env.addPoint(0.5, 0.25);
  const Points second{{0.0, 0.0}, {0.5, 0.25}};
  choose(0);
  EXPECT_TRUE(samePoints(env.pointsCopy(), first));
  // Loading a preset's points raises this flag, and it stays up until the idle tick.
  EXPECT_TRUE(env.pointsChanged());
  board.context.tickIdle();
  EXPECT_FALSE(env.pointsChanged());
  choose(1);
  EXPECT_TRUE(samePoints(env.pointsCopy(), second));
  // Copying writes the current points first.
  env.addPoint(2.0, 1.0);
  // Preset 1 is the source and 0 the target. Had the stored text been copied without the fresh
  // point at 2.0, choosing preset 0 would show two points instead of three.
  env.copyPreset(1, 0);
  choose(0);
  EXPECT_TRUE(samePoints(env.pointsCopy(), {{0, 0}, {0.5, 0.25}, {2, 1}}));
}

}  // namespace
}  // namespace korvane::testing
