// Every catalogue row of these classes is bound and builds a module of its own identifier.

#include "modules/audio/bind_generators.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "registry/builtin/binding.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

// Checks the generator family's catalogue from two sides: that each row of the classes listed here
// builds a module reporting that row's identifier, and that stored parameter values survive a trip
// through text into a fresh module. bindOnce has to run before anything is built, because build
// asks the shared bindings for a generator and returns null for an id that has none. One class can
// serve several rows, so the tests go from class name to rows to modules.
const char* const kClasses[] = {"korvane::FFT",
                                "korvane::iFFT",
                                "korvane::ToneGenerator",
                                "korvane::BLITGenerator",
                                "korvane::PulseGenerator",
                                "korvane::NoiseGenerator",
                                "korvane::XY",
                                "korvane::Gate",
                                "korvane::DelayLine",
                                "korvane::SyncTransport",
                                "korvane::ZimbleClock",
                                "korvane::ZimbleComment",
                                "korvane::AudioDummy",
                                "korvane::MIDIDummy",
                                "korvane::DiscreteDummy",
                                "korvane::ParameterModulator",
                                "korvane::ParameterModulatorRelative"};

// The generator rows bound once the family is bound (other tests of this program may have bound
// some of them first).
int bindOnce() {
  useTemporarySettings();
  // The static runs its body on the first call and keeps the count. Rows are counted by asking
  // isBound, not by what the binding call added, so the number is the same when another test bound
  // them earlier.
  static const int bound = [] {
    bindGeneratorKinds();
    int rows = 0;
    for (const char* name : kClasses)
      for (const BuiltinRowBinding& row : builtinRowsOfClass(name))
        rows += BuiltinBindings::instance().isBound(row.typeId) ? 1 : 0;
    return rows;
  }();
  return bound;
}

// A stored value other than the default, inside the user range.
void changeValue(Zimble& m, Parameter* p) {
  switch (p->getValueKind()) {
    case kParameterBool: {
      bool v = false;
      p->getValue(v);
      m.setParameterBool(p, !v);
      break;
    }
    case kParameterText:
      m.setParameterText(p, "changed text");
      break;
    default: {
      const double lo = p->getRangeMin(), hi = p->getRangeMax();
      // A quarter of the way up: 0.25 for a continuous 0 to 1. Whole-number parameters take the
      // next integer, so 0 to 10 gives 2.5, then 3. The min with hi keeps a one-value range such
      // as 5 to 5 from yielding 6.
      double v = lo + (hi - lo) * 0.25;
      if (p->getStep() >= 1.0 || p->getPrecision() == 0) v = std::floor(v) + 1.0;
      m.setParameterDouble(p, std::min(v, hi));
      break;
    }
  }
  m.parameterChanged(p->getId(), p);
}

// Hands ownership to the caller. A failed init is recorded as a test failure but the module is
// still returned. The module is given pointers to the board's context and dsp, so the board must
// outlive it.
std::unique_ptr<Zimble> build(const std::string& typeId, Board& board) {
  std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(typeId);
  if (!generator) return nullptr;
  std::unique_ptr<Zimble> module(generator->create());
  if (module) { EXPECT_TRUE(module->init(&board.context, &board.dsp)); }
  return module;
}

// Every stored parameter written as its storage text (as boards hold it) and read back into
// a fresh module of the same kind.
TEST(GeneratorBinding, StoredParametersComeBackInAFreshModule) {
  bindOnce();
  Board board(44100, 256);
  for (const char* name : kClasses) {
    for (const BuiltinRowBinding& row : builtinRowsOfClass(name)) {
      auto a = build(row.typeId, board);
      auto b = build(row.typeId, board);
      ASSERT_TRUE(a && b) << row.typeId;
      std::vector<Parameter*> all;
      a->collectAllParameters(all);
      std::vector<int32_t> ids;
      for (Parameter* p : all) {
        if (p->getId() < 0 || !p->isSaveable() || p->getControlType() == kControlTrigger) continue;
        changeValue(*a, p);
        ids.push_back(p->getId());
      }
      // Runs after every change to a, so a parameter altered as a side effect of a later one is
      // copied with its final value.
      for (int32_t id : ids) {
        Parameter* target = b->getParameter(id);
        std::string text;
        a->getParameter(id)->formatValue(text);
        PresetEntry entry;
        ASSERT_TRUE(target->setValueToBasic(entry, text)) << row.typeId << " " << id;
        target->applyPresetEntry(entry, true);
      }
      b->parameterChanged(kParamAll, nullptr);  // as after loading
      for (int32_t id : ids) {
        std::string expected, got;
        a->getParameter(id)->formatValue(expected);
        b->getParameter(id)->formatValue(got);
        EXPECT_EQ(got, expected) << row.typeId << " parameter " << id;
      }
    }
  }
}

TEST(GeneratorBinding, EveryRowBuildsItsOwnIdentifier) {
  const int bound = bindOnce();
  EXPECT_EQ(bound, 40);
  int rows = 0;
  for (const char* name : kClasses) {
    const auto list = builtinRowsOfClass(name);
    EXPECT_FALSE(list.empty()) << name;
    for (const BuiltinRowBinding& row : list) {
      ++rows;
      ASSERT_TRUE(BuiltinBindings::instance().isBound(row.typeId)) << row.typeId;
      std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(row.typeId);
      ASSERT_NE(generator, nullptr);
      std::unique_ptr<Zimble> module(generator->create());
      ASSERT_NE(module, nullptr);
      // Comparing the class would not be enough: the 17 classes share 40 rows, so a generator
      // could build the right class in the wrong variant.
      EXPECT_EQ(module->getTypeId(), row.typeId) << name;
    }
  }
  EXPECT_EQ(rows, bound);
}

}  // namespace
}  // namespace korvane::testing
