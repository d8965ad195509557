// The formula language and the formula modules on a pulled board.

#include "modules/control/formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/control/bind_formula.h"
#include "modules/control/formula_engine.h"
#include "registry/builtin/binding.h"
#include "tests/modules/control/formula_test_support.h"
#include "tests/support/test_env.h"
#include "tests/modules/bind_test_support.h"

namespace korvane::testing {
namespace {

// ---- the language ----

struct Case {
  const char* text;
  // Written as doubles for readability, but narrowed to float before evaluation, so an expected
  // value built from sin must use the same float argument.
  double x, y, z;
  double expected;
};

// Translates each text and evaluates it once per row. The rows cover precedence, comparisons that
// yield 1 or 0, the conditional, the built-in functions and constants, and a division by zero that
// must give infinity.
TEST(FormulaLanguage, TableOfExpressions) {
  // Has to precede the translation, since the last row calls prevX, prevR, round and log10, which
  // belong to the added functions.
  ZimbleFunction::declareAddedFunctions();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"x+y+z", 1, 2, 3, 6},
      {"sin(x)*y+z", 0.5, 2, 0.25, std::sin(0.5f) * 2 + 0.25},
      {"x-y*z", 10, 2, 3, 4},
      {"x/y", 1, 4, 0, 0.25},
      {"x^2", 3, 0, 0, 9},
      {"x^3+y^4", 2, 2, 0, 24},
      {"2^x", 10, 0, 0, 1024},
      {"-x", 2, 0, 0, -2},
      {"2*x*y+1", 2, 3, 0, 13},
      {"(x+1)*(y-1)", 1, 3, 0, 4},
      {"x<y", 1, 2, 0, 1},
      {"x>y", 1, 2, 0, 0},
      {"x<=1", 1, 0, 0, 1},
      {"x>=2", 1, 0, 0, 0},
      {"x==y", 2, 2, 0, 1},
      {"x!=y", 2, 2, 0, 0},
      {"x>0 && y>0", 1, -1, 0, 0},
      {"x>0 || y>0", 1, -1, 0, 1},
      {"x>0 ? y : z", 1, 5, 7, 5},
      {"x>0 ? y : z", -1, 5, 7, 7},
      {"min(x,y,z)", 3, 1, 2, 1},
      {"max(x,y)", 3, 1, 0, 3},
      {"sum(x,y,z)", 1, 2, 3, 6},
      {"avg(x,y)", 1, 3, 0, 2},
      {"sqrt(x)", 16, 0, 0, 4},
      {"abs(x)", -2.5, 0, 0, 2.5},
      {"sign(x)", -3, 0, 0, -1},
      {"floor(x)+ceil(y)", 1.5, 1.5, 0, 3},
      {"exp(0)+ln(1)+log(e)", 0, 0, 0, 2},
      {"log2(x)", 8, 0, 0, 3},
      {"pow(x,y)", 2, 5, 0, 32},
      {"atan2(y,x)", 1, 1, 0, std::atan2(1.0, 1.0)},
      {"fmod(x,y)", 7, 3, 0, 1},
      {"hypot(x,y)", 3, 4, 0, 5},
      {"pi", 0, 0, 0, 3.14159265358979323846},
      {"2e3+x", 1, 0, 0, 2001},
      {"x/y", 1, 0, 0, inf},
      // The added functions answer 0 unless the evaluation supplies their implementations.
      {"prevX(1)+prevR(2)+round(x)+log10(x)", 1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that success never reports, so the check for -1 proves that the
    // translation wrote it.
    int32_t position = 99;
    FormulaHandle f = formulaTranslate(c.text, "xyz", position);
    ASSERT_TRUE(f) << c.text << ": " << formulaLastError();
    EXPECT_EQ(position, -1);
    // The null arguments mean that no implementations of the added functions are supplied, which
    // is why the last row expects 0 even though round(1) alone would give 1.
    const double v = formulaValue2(*f, nullptr, float(c.x), float(c.y), float(c.z), nullptr);
    // Infinity needs an exact comparison: the scaled tolerance below would be infinite too and
    // would accept any finite result.
    if (std::isinf(c.expected)) {
      EXPECT_EQ(v, c.expected) << c.text;
    } else {
      // The tolerance is relative above 1 and absolute below it: 1024 may be off by about 0.001,
      // an expected 0 by 0.000001.
      EXPECT_NEAR(v, c.expected, 1e-6 * std::max(1.0, std::fabs(c.expected))) << c.text;
    }
  }
  int32_t position = 0;
  FormulaHandle nan = formulaTranslate("sqrt(x)", "xyz", position);
  // Kept out of the table because not-a-number is unequal to itself, so neither comparison used
  // there could accept it.
  EXPECT_TRUE(std::isnan(formulaValue2(*nan, nullptr, -1.0f, 0, 0, nullptr)));
}

// The block evaluation gives the per-value results, also where it runs column by column.
TEST(FormulaLanguage, BlockEvaluationMatchesSingleValues) {
  ZimbleFunction::declareAddedFunctions();
  const char* texts[] = {
      "sin(x)*y+z",          "x*2+1", "3*x-y/2",      "x^2+y^3-z^4", "min(x,y,z)+max(x,y)",
      "pow(x,2)*atan2(y,x)", "x<y",   "(x>0)&&(y<0)", "x>0 ? y : z", "-x+2",
      "sqrt(abs(x))*1e-3",   "5"};
  const size_t n = 200;  // more than one column chunk, not a multiple of it
  std::vector<float> x(n), y(n), z(n), out(n);
  for (size_t i = 0; i < n; ++i) {
    // The inputs reach both outcomes of the comparisons: x swings between about -3 and 3, while y
    // climbs from -2 to 1.98 and is 0 at i = 100.
    x[i] = float(std::sin(0.1 * double(i)) * 3);
    y[i] = float(double(i) / 50.0 - 2);
    z[i] = float(std::cos(0.07 * double(i)));
  }
  // One work object serves all the texts in turn, so anything a formula left behind that disturbed
  // the next one would show up as a mismatch.
  FormulaWorkHandle work = newFormulaWork();
  ASSERT_TRUE(work);
  for (const char* text : texts) {
    int32_t position = 0;
    FormulaHandle f = formulaTranslate(text, "xyz", position);
    ASSERT_TRUE(f) << text;
    // Everything but the conditional runs column by column.
    EXPECT_EQ(formulaHasBlockKernel(*f), std::string(text).find('?') == std::string::npos) << text;
    formulaValueArrayXYZ(*f, x.data(), y.data(), z.data(), out.data(), n, *work);
    for (size_t i = 0; i < n; ++i) {
      // The single-value result is the reference. The tolerance is wider than in the expression
      // table because the block output is stored as float, and the assertion ends the test at the
      // first mismatch instead of reporting up to 200 per text.
      const double one = formulaValue2(*f, nullptr, x[i], y[i], z[i], nullptr);
      ASSERT_NEAR(out[i], one, 1e-5 * std::max(1.0, std::fabs(one))) << text << " at " << i;
    }
  }
}

// A failed translation must return an empty handle, the position of the error and a non-empty
// message. The rows cover syntax errors, unknown names, characters outside the language and the
// two size limits.
TEST(FormulaLanguage, ErrorsCarryTheirPosition) {
  ZimbleFunction::declareAddedFunctions();
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "(";
  deep += "x";
  for (int i = 0; i < 40; ++i) deep += ")";
  // The nested text has 40 + 1 + 40 = 81 characters. Cutting 8 from each end leaves 65, which is
  // 32 opening parentheses, x and 32 closing ones.
  std::string shallow = deep.substr(8, deep.size() - 16);  // 32 levels compile
  // Grows two characters at a time until it is just past the limit. The expected position is then
  // the index of the first character too many.
  std::string longText = "x";
  while (longText.size() <= kFormulaMaxLength) longText += "+x";
  const struct {
    std::string text;
    // Zero-based offset into the text. An unfinished formula reports its length, as 6 for
    // "x*(y+z", and an unknown name reports its first character, as 0 for "foo(x)". Excess nesting
    // reports the first parenthesis beyond the limit.
    int32_t position;
  } cases[] = {
      {"x+", 2},
      {"x+q", 2},
      {"x*(y+z", 6},
      {"x)", 1},
      {"", 0},
      {"sin(x", 5},
      {"x,y", 1},
      {"x $ y", 2},
      {"x+\x01", 2},
      {"x+\xc3\xa9", 2},
      {deep, kFormulaMaxNesting},
      {longText, int32_t(kFormulaMaxLength)},
      {"foo(x)", 0},
      {"x y", 2},
  };
  for (const auto& c : cases) {
    // Differs from every expected position, so a failure that left it untouched would be noticed.
    int32_t position = -5;
    FormulaHandle f = formulaTranslate(c.text, "xyz", position);
    EXPECT_FALSE(f) << c.text;
    EXPECT_EQ(position, c.position) << c.text << ": " << formulaLastError();
    EXPECT_FALSE(formulaLastError().empty()) << c.text;
  }
  int32_t position = 0;
  EXPECT_TRUE(formulaTranslate(shallow, "xyz", position)) << formulaLastError();
}

// ---- the module ----

TEST(FormulaModule, KindsPortsAndFlags) {
  useTemporarySettings();
  const struct {
    // Modes 0 and 1 have sample ports, 2 and 3 discrete ones, and the odd modes are the recursive
    // forms. The port kind and the combined flag below are therefore both derived from mode < 2.
    int mode;
    const char* id;
    const char* name;
  } kinds[] = {{0, "com.korvane.Function", "Function"},
               {1, "com.korvane.RecursiveFunction", "Function (Recursive)"},
               {2, "com.korvane.discrete.Function", "Function"},
               {3, "com.korvane.discrete.RecursiveFunction", "Function (Recursive)"}};
  for (const auto& k : kinds) {
    FormulaBoard board(64);
    ZimbleFunction& f = board.add<ZimbleFunction>(k.mode);
    EXPECT_EQ(f.getTypeId(), k.id);
    EXPECT_EQ(f.getTypeName(), k.name);
    EXPECT_FALSE(f.hasFlags(kFlagRandomize));
    EXPECT_TRUE(f.hasFlags(kFlagPresets));
    EXPECT_EQ(f.hasFlags(kFlagCombined), k.mode < 2);
    const auto& in = f.getPorts(kSideInput);
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(in[0].name, "Variable x input");
    EXPECT_EQ(in[2].name, "Variable z input");
    EXPECT_EQ(in[0].kind, k.mode < 2 ? PortKind::Sample : PortKind::Discrete);
    EXPECT_EQ(f.getPorts(kSideOutput)[0].name, "Function Output");
    Parameter* p = f.getParameter(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getName(), "f(x,y,z)=");
    std::string large;
    EXPECT_TRUE(p->getAttribute("useLargeTextBox", large));
    EXPECT_EQ(large, "1");
  }
}

TEST(FormulaModule, DefaultFormulaAfterTheGuiCompiledIt) {
  FormulaBoard board(64);
  // Input c carries (c + 1) * i, so the default sum is i + 2i + 3i = 6i. A swapped input would not
  // change the sum, but a missing one would.
  FormulaSource& src =
      board.add<FormulaSource>([](int c, int64_t i) { return double(c + 1) * double(i); });
  ZimbleFunction& f = board.add<ZimbleFunction>();
  FormulaBoard::connectAll(src, f);
  // Until the GUI thread has compiled, the output is 0.
  EXPECT_FALSE(f.isCompiled());
  EXPECT_EQ(board.block(f)[10], 0.0);
  board.context.idle();  // compiles, posts the rename
  board.context.idle();  // applies the rename
  EXPECT_TRUE(f.isCompiled());
  EXPECT_EQ(f.getName(), "x+y+z");
  // The block pulled before compilation has already moved the board on, so the expected values
  // count from the current stamp: with a stamp of 64, the first output is 384.
  const int64_t start = board.stamp;
  std::vector<double> out = board.block(f);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(out[i], 6.0 * double(start + i)) << i;
  EXPECT_TRUE(f.lastBlockWasWhole());
}

TEST(FormulaModule, BlockAndPerSampleEvaluation) {
  FormulaBoard board(256);
  // The three inputs carry the same value, so the expectations below can use x in place of y.
  FormulaSource& src =
      board.add<FormulaSource>([](int, int64_t i) { return 0.013 * double(i) - 1.0; });
  ZimbleFunction& f = board.add<ZimbleFunction>();
  FormulaBoard::connectAll(src, f);
  setFormula(f, "x*2");
  board.context.idle();
  std::vector<double> whole = board.block(f);
  // Tells whether the block was evaluated in one call or sample by sample. The results alone would
  // not reveal which path ran.
  EXPECT_TRUE(f.lastBlockWasWhole());
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(whole[i], 2.0 * (0.013 * i - 1.0), 1e-6);
  // round forces per-sample evaluation even for large blocks.
  setFormula(f, "round(x*10)+trunc(y*10)/1000+log10(100)");
  board.context.idle();
  const int64_t start = board.stamp;
  std::vector<double> rounded = board.block(f);
  EXPECT_FALSE(f.lastBlockWasWhole());
  for (int i = 0; i < 256; ++i) {
    // Goes through float as the formula's inputs do. Without that, a value close to a rounding
    // step could fall on the other side of it and differ by a whole unit.
    const double x = double(float(0.013 * double(start + i) - 1.0));
    // round is floor(v + 0.5), so halves go up, -2.5 to -2. For x = 0.25 the terms are 3, 2 / 1000
    // and log10(100) = 2, together 5.002.
    EXPECT_DOUBLE_EQ(rounded[i], std::floor(x * 10 + 0.5) + std::trunc(x * 10) / 1000 + 2) << i;
  }
  // Conversions stay defined for values beyond the integer range and not-a-number.
  setFormula(f, "round(abs(x)*1e300+1e300)+trunc(sqrt(-1))+trunc(-1e20)");
  board.context.idle();
  std::vector<double> wide = board.block(f);
  // The round term is held at the largest 64-bit integer, and the two trunc terms together add the
  // smallest 32-bit one. The difference survives in a double, whose spacing just below 2^63 is
  // 1024.
  EXPECT_EQ(wide[0], 9223372036854775807.0 - 2147483648.0);
}

TEST(FormulaModule, ShortBlocksAndTheOneSamplePathAgree) {
  FormulaBoard board(4);
  FormulaSource& src =
      board.add<FormulaSource>([](int c, int64_t i) { return c == 0 ? double(i) : 0.5; });
  ZimbleFunction& f = board.add<ZimbleFunction>(1);
  FormulaBoard::connectAll(src, f);
  setFormula(f, "x*y+prevX(1)");
  board.context.idle();
  std::vector<double> out = board.block(f);  // x = 0..3
  // Each value is x * 0.5 plus the previous x: 0 + 0, 0.5 + 0, 1 + 1 and 1.5 + 2. The first sample
  // finds an empty history, which reads as 0.
  EXPECT_EQ(out, (std::vector<double>{0.0, 0.5, 2.0, 3.5}));
  // The one-sample path continues the same sequence with the same history.
  FormulaBoard one(1);
  // A separate board starts at sample 0 with an empty history, so its four single values can be
  // compared directly with the block of four.
  FormulaSource& src1 =
      one.add<FormulaSource>([](int c, int64_t i) { return c == 0 ? double(i) : 0.5; });
  ZimbleFunction& g = one.add<ZimbleFunction>(1);
  FormulaBoard::connectAll(src1, g);
  setFormula(g, "x*y+prevX(1)");
  one.context.idle();
  std::vector<double> values;
  for (int i = 0; i < 4; ++i) values.push_back(one.oneValue(g));
  EXPECT_EQ(values, out);
}

// Runs the same formulas in the plain and the recursive mode. In the plain mode the history
// functions still compile but answer 0.
TEST(FormulaModule, RecursiveHistory) {
  for (int mode : {0, 1}) {
    FormulaBoard board(16);
    FormulaSource& src =
        board.add<FormulaSource>([](int c, int64_t i) { return c == 0 ? double(i) : 0.0; });
    ZimbleFunction& f = board.add<ZimbleFunction>(mode);
    FormulaBoard::connectAll(src, f);
    setFormula(f, "prevX(1)");
    board.context.idle();
    std::vector<double> out = board.block(f);
    // Starts at 1 because the first sample has no predecessor and gives 0, not -1.
    for (int i = 1; i < 16; ++i) EXPECT_EQ(out[i], mode == 1 ? double(i - 1) : 0.0) << mode;
    setFormula(f, "prevX(5)+prevX(0)");
    board.context.idle();
    // The history reaches back 1 to 4 values; a distance outside that range, here 5 and 0, reads
    // as 0 in both modes.
    for (double v : board.block(f)) EXPECT_EQ(v, 0.0);
    // The result's own history: a running counter.
    setFormula(f, "prevR(1)+1");
    board.context.idle();
    out = board.block(f);
    // Compared with the block's own first value, so the check does not depend on the result
    // history the formula started from. In the plain mode prevR stays 0 and each sample gives 1.
    EXPECT_EQ(out[15], mode == 1 ? out[0] + 15.0 : 1.0);
    if (mode == 1) {
      // The first argument selects x, y, z or the result as 0 to 3, and the second counts back
      // from 1, the newest value.
      EXPECT_EQ(f.history(3, 1), out[15]);
      // The newest x is stamp - 1, so the fourth one back is stamp - 4: at a stamp of 48 the
      // history holds 47, 46, 45 and 44.
      EXPECT_EQ(f.history(0, 4), double(board.stamp - 4));
      // Stopping must clear all four histories, so that a restart does not continue from old
      // values.
      f.stop();
      for (int which = 0; which < 4; ++which)
        for (int n = 1; n <= 4; ++n) EXPECT_EQ(f.history(which, n), 0.0);
    }
  }
}

TEST(FormulaModule, CompileErrorLogsPopsUpAndSilences) {
  FormulaBoard board(64);
  FormulaSource& src = board.add<FormulaSource>([](int, int64_t) { return 1.0; });
  ZimbleFunction& f = board.add<ZimbleFunction>();
  FormulaBoard::connectAll(src, f);
  board.context.idle();
  EXPECT_EQ(board.block(f)[0], 3.0);
  {
    testenv::CapturedLog log;
    setFormula(f, "x+");
    board.context.idle();
    EXPECT_NE(log.text().find("Unexpected end of expression"), std::string::npos) << log.text();
  }
  EXPECT_FALSE(f.isCompiled());
  // The offset just past "x+", where an operand was expected.
  EXPECT_EQ(f.lastErrorPosition(), 2);
  ASSERT_EQ(board.context.popups.size(), 0u);  // the popup event is queued for the next idle
  board.context.idle();
  ASSERT_EQ(board.context.popups.size(), 1u);
  EXPECT_NE(board.context.popups[0].find("Unexpected end of expression"), std::string::npos);
  // A failed compilation silences the module; the earlier formula, which gave 3, does not keep
  // running.
  EXPECT_EQ(board.block(f)[0], 0.0);
  // A valid formula after the failure brings the output back without any other reset: 1 + 1 = 2.
  setFormula(f, "x+1");
  board.context.idle();
  EXPECT_EQ(board.block(f)[0], 2.0);
}

TEST(FormulaModule, DiscreteFormEmitsOnePerSlot) {
  FormulaBoard board(64);
  EventSource& src = board.add<EventSource>();
  ZimbleFunction& f = board.add<ZimbleFunction>(2);
  FormulaBoard::connectAll(src, f);
  board.context.idle();
  // y and z count as 0 before any event arrived; an unchanged value still gives an event.
  src.next[0] = {{3, 1.0}, {9, 1.0}};
  std::vector<DiscreteEvent> out = board.events(f);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].offset, 3);
  EXPECT_EQ(out[0].value, 1.0);
  EXPECT_EQ(out[1].offset, 9);
  EXPECT_EQ(out[1].value, 1.0);
  EXPECT_EQ(out[0].kind, DiscreteEvent::kReal);
  // Events of several inputs at one offset share a slot; x is remembered.
  src.next[1] = {{5, 10.0}};
  // At offset 5 the inputs are the remembered x = 1, y = 100 and z = 10, giving 111. At offset 20
  // only y arrives, so x and z keep their values and the sum is 211.
  src.next[2] = {{5, 100.0}, {20, 200.0}};
  out = board.events(f);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].offset, 5);
  EXPECT_EQ(out[0].value, 111.0);
  EXPECT_EQ(out[1].offset, 20);
  EXPECT_EQ(out[1].value, 211.0);
  // Remembered inputs alone produce nothing: a cycle without incoming events gives no output
  // events.
  EXPECT_TRUE(board.events(f).empty());
}

TEST(FormulaModule, DiscreteRecursiveMovesOnlyTheInputsThatArrived) {
  FormulaBoard board(64);
  EventSource& src = board.add<EventSource>();
  ZimbleFunction& f = board.add<ZimbleFunction>(3);
  FormulaBoard::connectAll(src, f);
  setFormula(f, "x+prevX(1)*10+prevY(1)*100");
  board.context.idle();
  src.next[0] = {{0, 1.0}};
  src.next[1] = {{0, 2.0}};
  // Both inputs arrive at offset 0 with no earlier values, so the two history terms are 0 and only
  // x = 1 remains.
  EXPECT_EQ(board.events(f)[0].value, 1.0);
  src.next[0] = {{4, 3.0}};  // x alone: the y history stays
  std::vector<DiscreteEvent> out = board.events(f);
  ASSERT_EQ(out.size(), 1u);
  // x = 3 arrives alone, so prevX(1) is the earlier 1 and adds 10, while prevY(1) is still the
  // last y that arrived, 2, and adds 200.
  EXPECT_EQ(out[0].value, 3.0 + 10.0 + 200.0);
  EXPECT_EQ(f.history(0, 1), 3.0);
  EXPECT_EQ(f.history(0, 2), 1.0);
  EXPECT_EQ(f.history(1, 1), 2.0);
  // Would be 2 if the y history had moved along with x.
  EXPECT_EQ(f.history(1, 2), 0.0);
  // The result history gains an entry for each emitted event, whichever input caused it: 213 now,
  // 1 before.
  EXPECT_EQ(f.history(3, 1), 213.0);
  EXPECT_EQ(f.history(3, 2), 1.0);
}

TEST(FormulaModule, OscFunctionSet) {
  FormulaBoard board(64);
  // With all inputs at 2 the default sum gives 6 and the product set later gives 8, so the last
  // check can tell the two formulas apart.
  FormulaSource& src = board.add<FormulaSource>([](int, int64_t) { return 2.0; });
  ZimbleFunction& f = board.add<ZimbleFunction>();
  FormulaBoard::connectAll(src, f);
  board.context.idle();
  std::vector<std::string> names;
  f.listOSCCommands(names);
  EXPECT_EQ(names.back(), "function_set");
  std::string help;
  EXPECT_TRUE(f.getOSCCommandHelp("function_set", help));
  EXPECT_EQ(help, "Set the function:\n[string]");
  // An argument that is not a string must leave the formula alone, so the name is still the
  // default one after the command.
  OSCCommandArgument number;
  number.kind = OSCCommandArgument::kInt;
  number.intValue = 3;
  f.executeOSCCommand("/zimbles/f/function_set", {number});
  board.context.idle();
  board.context.idle();
  EXPECT_EQ(f.getName(), "x+y+z");
  OSCCommandArgument text;
  text.kind = OSCCommandArgument::kString;
  text.stringValue = "x*y*z";
  f.executeOSCCommand("/zimbles/f/function_set", {text});
  // Two idle rounds are needed before the name can be checked: the first compiles and posts the
  // rename, the second applies it.
  board.context.idle();
  board.context.idle();
  EXPECT_EQ(f.getName(), "x*y*z");
  EXPECT_EQ(board.block(f)[0], 8.0);
}

TEST(FormulaModule, EveryRowIsBound) {
  useTemporarySettings();
  // Binding comes first, since the check then expects each of the four type ids to produce a
  // module of its own kind.
  bindFormulaKinds();
  testing::expectEveryKindMadeAsItself(
      {"com.korvane.Function", "com.korvane.RecursiveFunction", "com.korvane.discrete.Function",
       "com.korvane.discrete.RecursiveFunction"});
}

}  // namespace
}  // namespace korvane::testing
