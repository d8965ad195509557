// Values of parameters: the four kinds, conversions, text forms, choices,
// attributes and preset entries.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "model/parameter.h"
#include "param_test_support.h"
#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"

namespace korvane {
namespace {

using testing::ParameterTest;
using testing::TestSource;

// gtest builds a new fixture object for every case, so each one starts with an empty source and
// can reuse the ids 1, 2 and 3 without meeting parameters from another case.
class ParameterValueTest : public ParameterTest {
 protected:
  TestSource source{"UID_1", "Mod"};
};

struct RoundCase {
  bool roundOn;
  double value;
  int32_t expected;
};

// With rounding on, ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
// With it off the fraction is dropped towards zero, so -2.7 gives -2. A value no int32_t can hold,
// such as not-a-number or 1e12, reads as the smallest int32_t in place of an undefined cast.
TEST_F(ParameterValueTest, RealReadAsIntFollowsTheRoundBehaviour) {
  const RoundCase cases[] = {
      {true, 2.5, 2},
      {true, 3.5, 4},
      {true, -2.5, -2},
      {true, 2.7, 3},
      {false, 2.5, 2},
      {false, 2.7, 2},
      {false, -2.7, -2},
      {true, std::nan(""), std::numeric_limits<int32_t>::min()},
      {true, 1e12, std::numeric_limits<int32_t>::min()},
  };
  // The range ends at 10, yet 1e12 must still read as the smallest int32_t: neither setting nor
  // reading clamps to the range.
  Parameter* p = source.addReal(0, "r", 0.0, -10, 10);
  for (const RoundCase& c : cases) {
    Parameter::setRoundBehaviourEnabled(c.roundOn);
    p->setValue(c.value);
    // No case expects 99, so a read that returned true without writing its output would fail the
    // comparison.
    int32_t out = 99;
    ASSERT_TRUE(p->getValue(out));
    EXPECT_EQ(out, c.expected) << c.value << " round " << c.roundOn;
  }
}

// The number becomes an index into the choices, by the same rounding switch as above. 1.6 is index
// 2 ("C") when rounded and 1 ("B") when cut; -0.6 is -1 when rounded, which matches nothing, but 0
// ("A") when cut.
TEST_F(ParameterValueTest, ChoiceTextSetFromNumbers) {
  struct Case {
    bool roundOn;
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {true, 1.6, "C"}, {false, 1.6, "B"}, {true, 3.0, "B"}, {true, -0.6, "B"}, {false, -0.6, "A"},
  };
  for (const Case& c : cases) {
    Parameter::setRoundBehaviourEnabled(c.roundOn);
    // Built anew for each case with "B" as its text, so an index outside the list (3, or -1) shows
    // as "B" left in place, not as a leftover of the previous case.
    Parameter p(&source, 1, "t", std::string("B"), 0, true, "", 0);
    p.addChoices({"A", "B", "C"});
    p.setValue(c.value);
    EXPECT_EQ(p.getText(), c.expected) << c.value << " round " << c.roundOn;
  }
}

// On a parameter with two choices, true selects the first entry and false the second, so the order
// of the list decides the text: {"Off", "On"} turns true into "Off".
TEST_F(ParameterValueTest, TextSetFromBoolsAndNumbers) {
  Parameter* pair = source.addText(1, "pair", "On", {"Off", "On"});
  pair->setValue(true);
  EXPECT_EQ(pair->getText(), "Off");
  pair->setValue(false);
  EXPECT_EQ(pair->getText(), "On");

  // Without choices the value itself is written out: a bool as a digit, a double with six
  // decimals, an integer with none.
  Parameter* plain = source.addText(2, "plain", "x");
  plain->setValue(true);
  EXPECT_EQ(plain->getText(), "1");
  plain->setValue(0.25);
  EXPECT_EQ(plain->getText(), "0.250000");
  plain->setValue(int32_t{7});
  EXPECT_EQ(plain->getText(), "7");
}

// The plain bound is exclusive: 0.5 is still false and 0.51 is true. Each output starts as the
// opposite of the expected answer, so a getValue that wrote nothing would be caught.
TEST_F(ParameterValueTest, BoolThresholdsAndTextTruth) {
  Parameter* b = source.addBool(1, "b");
  const std::pair<double, bool> plain[] = {{0.5, false}, {0.51, true}, {-1.0, false}};
  for (auto [x, expected] : plain) {
    b->setValue(x);
    bool out = !expected;
    b->getValue(out);
    EXPECT_EQ(out, expected) << x;
  }
  b->setStrictThreshold(true);
  // The bound is 0.9999 as a float (0.99989998...), so the double 0.9999 is above it.
  const std::pair<double, bool> strict[] = {
      {0.99, false}, {0.9998999, false}, {0.9999, true}, {1.0, true}};
  for (auto [x, expected] : strict) {
    b->setValue(x);
    bool out = !expected;
    b->getValue(out);
    EXPECT_EQ(out, expected) << x;
  }
  // The f suffix keeps this value a float. It lies about 0.00001 above the bound, far more than
  // the spacing of floats just below 1, so it stays distinct from the bound.
  b->setValue(0.99991f);
  bool out = false;
  b->getValue(out);
  EXPECT_TRUE(out) << "float compares with the float bound";

  // Of these texts just "0" and "false" read as false. The comparison is case-sensitive, so
  // "False" is true, and so is the empty text.
  Parameter* t = source.addText(2, "t", "False");
  const std::pair<const char*, bool> truth[] = {
      {"False", true}, {"0", false}, {"false", false}, {"", true}};
  for (auto [text, expected] : truth) {
    // The explicit std::string matters: overload resolution ranks const char* to bool, a built-in
    // conversion, above the conversion to std::string, so a bare pointer could end up setting a
    // truth value.
    t->setValue(std::string(text));
    bool value = !expected;
    ASSERT_TRUE(t->getValue(value));
    EXPECT_EQ(value, expected) << text;
  }
}

// A real shows a choice when its rounded value is an index in the list: 1.2 gives 1, "B". Beyond
// the list the number is shown, so 1.6 becomes "2". A negative value does not match even if it
// rounds to 0, hence -0.3 reads "0" and not "A".
TEST_F(ParameterValueTest, RealWithChoicesReadAsText) {
  Parameter* p = source.addReal(1, "r", 0.0, 0, 5, kScalingLinear, 0);
  p->addChoices({"A", "B"});
  const std::pair<double, const char*> cases[] = {{1.2, "B"}, {1.6, "2"}, {-0.3, "0"}, {0.0, "A"}};
  for (auto [x, expected] : cases) {
    p->setValue(x);
    std::string out;
    ASSERT_TRUE(p->getValue(out));
    EXPECT_EQ(out, expected) << x;
  }
  // The last argument was 0 above and gave whole numbers; with 3 the text still carries six
  // decimals, not three.
  Parameter* decimals = source.addReal(2, "d", 2.5, 0, 5, kScalingLinear, 3);
  std::string out;
  decimals->getValue(out);
  EXPECT_EQ(out, "2.500000");
}

TEST_F(ParameterValueTest, StorageTextAlwaysUsesAPoint) {
  const char* saved = std::setlocale(LC_NUMERIC, nullptr);
  // Copied into a string because the buffer setlocale returns may be overwritten by the next
  // setlocale call, and the name is needed again for the restore.
  const std::string previous = saved != nullptr ? saved : "C";
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
  // A whole number is stored with a single decimal, "3.0", while 0.25 gets six. Under a German
  // locale plain printf formatting would put a comma in both.
  Parameter* p = source.addReal(1, "r", 3.0, 0, 10);
  std::string out;
  ASSERT_TRUE(p->formatValue(out));
  EXPECT_EQ(out, "3.0");
  p->setValue(0.25);
  p->formatValue(out);
  EXPECT_EQ(out, "0.250000");
  // The locale is process-wide, so it goes back before GTEST_SKIP, which returns from the body;
  // otherwise later cases would format numbers with a comma.
  std::setlocale(LC_NUMERIC, previous.c_str());
  if (!comma) GTEST_SKIP() << "no comma locale to check against";

  Parameter* b = source.addBool(2, "b", true);
  Parameter* i = source.addInt(3, "i", -4, -10, 10);
  Parameter* t = source.addText(4, "t", "abc");
  b->formatValue(out);
  EXPECT_EQ(out, "1");
  i->formatValue(out);
  EXPECT_EQ(out, "-4");
  t->formatValue(out);
  EXPECT_EQ(out, "abc");
}

TEST_F(ParameterValueTest, BadTextLeavesValuesAndLogs) {
  Parameter* real = source.addReal(1, "r", 0.5, 0, 1);
  ::testing::internal::CaptureStdout();
  real->setValue(std::string("abc"));
  // gtest allows one stdout capture at a time, so each capture is collected before the next one
  // starts.
  std::string log = ::testing::internal::GetCapturedStdout();
  double value = 0;
  real->getValue(value);
  EXPECT_EQ(value, 0.5);
  EXPECT_NE(log.find("Parameter::setValue.str KStringToDouble error"), std::string::npos);

  // Integer text is read up to the first character that does not fit: leading spaces are skipped
  // and trailing ones ignored, so "12abc" stores 12 and "  -7x" stores -7. Reals differ here only
  // in that "abc" has no number at all to take.
  Parameter* integer = source.addInt(2, "i", 0, 0, 100);
  integer->setValue(std::string("12abc"));
  int32_t n = 0;
  integer->getValue(n);
  EXPECT_EQ(n, 12);
  integer->setValue(std::string("  -7x"));
  integer->getValue(n);
  EXPECT_EQ(n, -7);

  Parameter* text = source.addText(5, "t", "abc");
  // getValue returns true although "abc" is no number and the output keeps its 42.0. A caller
  // can't tell from the result that the conversion failed, so it must give the variable a sensible
  // value first.
  double parsed = 42.0;
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(text->getValue(parsed));
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(parsed, 42.0);
  EXPECT_NE(log.find("Parameter(5)::getValue KStringToDouble error:abc"), std::string::npos);

  // A parameter with choices accepts just the texts in its list; any other text is logged and the
  // current one stays.
  Parameter* choice = source.addText(6, "c", "A", {"A", "B"});
  ::testing::internal::CaptureStdout();
  choice->setValue(std::string("Z"));
  log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(choice->getText(), "A");
  EXPECT_NE(log.find("Parameter::setValue.str choice isn't there: Z"), std::string::npos);
}

// Insertions and removals move the maximum along with the list, while the current value stays a
// text whose index is looked up on reading.
TEST_F(ParameterValueTest, ChoiceEditsKeepTheRangeInStep) {
  Parameter* p = source.addText(1, "t", "B", {"A", "B", "C"});
  EXPECT_TRUE(p->isChoice());
  EXPECT_EQ(p->getMax(), 2);
  EXPECT_EQ(p->getRangeMax(), 2);

  // The first argument names the choice to insert before, the second the new one. An unknown
  // anchor makes the call fail and leaves the list as it was.
  EXPECT_FALSE(p->insertChoice("Q", "X"));
  EXPECT_EQ(p->getChoices(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(p->insertChoice("A", "Z"));
  EXPECT_EQ(p->getChoices(), (std::vector<std::string>{"Z", "A", "B", "C"}));
  EXPECT_EQ(p->getMax(), 3);
  // "B" was at index 1 and moves to 2 once "Z" is put in front.
  int32_t index = -1;
  p->getValue(index);
  EXPECT_EQ(index, 2) << "the index follows the text";

  // The list holds four entries, so 4 is the first index past its end.
  EXPECT_FALSE(p->removeChoiceAt(4));
  EXPECT_TRUE(p->removeChoice("B"));
  EXPECT_EQ(p->getText(), "B") << "the value is never touched by choice edits";
  index = -1;
  p->getValue(index);
  EXPECT_EQ(index, -1) << "no choice matches: left unchanged";

  // Index 9 is outside the list, and the call is ignored without growing it.
  p->setChoiceText("Y", 0);
  p->setChoiceText("never", 9);
  EXPECT_EQ(p->getChoices(), (std::vector<std::string>{"Y", "A", "C"}));

  p->addChoices({});
  EXPECT_FALSE(p->isChoice());
  EXPECT_EQ(p->getChoices().size(), 3u) << "an empty list clears the flag, not the choices";
  EXPECT_EQ(p->getMax(), 0);

  Parameter* single = source.addText(2, "s", "only", {"only"});
  EXPECT_TRUE(single->removeChoiceAt(0));
  EXPECT_FALSE(single->isChoice());
  EXPECT_EQ(single->getMax(), 0);

  // The minimum of 2 offsets the range: two choices give 2 + 2 - 1 = 3.
  Parameter* withMin = source.addInt(3, "i", 0, 2, 2);
  withMin->addChoices({"a", "b"});
  EXPECT_EQ(withMin->getMax(), 3) << "a list of n choices reaches n - 1 above the minimum";
}

// Value 1 is an index in the list and reads "hi"; 4 lies within the range of 0 to 5 but past the
// two choices, so it reads as the number.
TEST_F(ParameterValueTest, IntWithChoicesReadsItsChoice) {
  Parameter* p = source.addInt(1, "i", 1, 0, 5);
  p->addChoices({"lo", "hi"});
  std::string out;
  p->getValue(out);
  EXPECT_EQ(out, "hi");
  p->setValue(int32_t{4});
  p->getValue(out);
  EXPECT_EQ(out, "4");
}

// Two parameters match when id, kind and value all agree; their names and sources may differ. Here
// a and c differ in id, a and d in kind.
TEST_F(ParameterValueTest, SameValueComparesIdKindAndValue) {
  TestSource other("UID_2");
  TestSource third("UID_3");
  Parameter* a = source.addReal(1, "a", std::nan(""));
  Parameter* b = other.addReal(1, "b", 0.3);
  Parameter* c = other.addReal(2, "c", 0.3);
  Parameter* d = third.addInt(1, "d", 0);
  EXPECT_TRUE(a->hasSameValue(b)) << "not-a-number equals anything";
  EXPECT_FALSE(a->hasSameValue(c));
  EXPECT_FALSE(a->hasSameValue(d));
  Parameter* t1 = source.addText(3, "t1", "x");
  Parameter* t2 = other.addText(3, "t2", "x");
  EXPECT_TRUE(t1->hasSameValue(t2));
  t2->setValue(std::string("y"));
  EXPECT_FALSE(t1->hasSameValue(t2));
}

TEST_F(ParameterValueTest, AttributesAndUserPointers) {
  Parameter* p = source.addReal(1, "r");
  p->setAttribute("b", "1");
  p->setAttribute("a", "2");
  p->setAttribute("a", "3");
  std::string out = "unchanged";
  EXPECT_FALSE(p->getAttribute("missing", out));
  EXPECT_EQ(out, "unchanged");
  EXPECT_TRUE(p->getAttribute("a", out));
  EXPECT_EQ(out, "3");
  // Copying adds missing keys but does not overwrite: the target's "keep" survives although the
  // parameter holds "3" under the same key.
  std::map<std::string, std::string> target{{"a", "keep"}};
  p->copyAttributesTo(target);
  EXPECT_EQ(target, (std::map<std::string, std::string>{{"a", "keep"}, {"b", "1"}}));

  int marker = 0;
  EXPECT_EQ(p->getUserPointer("x"), nullptr);
  p->setUserPointer("x", &marker);
  EXPECT_EQ(p->getUserPointer("x"), &marker);
}

// An entry is a snapshot that can be applied later. The range flags stay false while the range
// equals the default, and applying such an entry puts the default range back, so the 5 set below
// becomes 10 again.
TEST_F(ParameterValueTest, PresetEntriesRoundTrip) {
  Parameter* p = source.addReal(1, "r", 0.5, 0, 10);
  PresetEntry entry;
  p->storePresetEntry(entry, true);
  EXPECT_FALSE(entry.rangeMinChanged);
  EXPECT_FALSE(entry.rangeMaxChanged);
  EXPECT_EQ(entry.realValue, 0.5);
  EXPECT_DOUBLE_EQ(entry.mutateAmount, 0.1);

  ASSERT_TRUE(p->setRangeMax(5));
  p->setLocked(true);
  p->setValue(3.0);
  p->applyPresetEntry(entry, true);
  EXPECT_EQ(p->getRangeMax(), 10) << "the default range comes back";
  EXPECT_FALSE(p->isLocked());
  double v = 0;
  p->getValue(v);
  EXPECT_EQ(v, 0.5);

  p->setAttribute("isMutableSaveable", "1");
  p->setSaveable(false);
  // Starts as true so that the false checked afterwards must have been written by
  // storePresetEntry.
  entry.saveable = true;
  p->storePresetEntry(entry, false);
  EXPECT_FALSE(entry.saveable);

  std::string text;
  // The parameter still holds 0.5, so the text "2.0" shows that the formatting reads the entry and
  // not the parameter.
  entry.realValue = 2;
  p->formatPresetValue(entry, text);
  EXPECT_EQ(text, "2.0");
  ::testing::internal::CaptureStdout();
  p->setValueToBasic(entry, "x1");
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(entry.realValue, 2);
  EXPECT_NE(log.find("Parameter::setValueToBasic KStringToDouble error"), std::string::npos);

  Parameter* b = source.addBool(2, "b");
  PresetEntry be;
  be.boolValue = true;
  b->setValueToBasic(be, "maybe");
  EXPECT_TRUE(be.boolValue);
  b->setValueToBasic(be, "false");
  EXPECT_FALSE(be.boolValue);
}

// Each constructor derives the default text from its initial value in the parameter's own format:
// 0.75 becomes "0.750000", 7 becomes "7" and true becomes "1". A text parameter also starts locked
// with a mutate amount of 0.
TEST_F(ParameterValueTest, ConstructorsFillTheirRanges) {
  Parameter* t = source.addText(1, "t", "hello");
  EXPECT_TRUE(t->isLocked());
  EXPECT_EQ(t->getMutateAmount(), 0);
  EXPECT_EQ(t->getDefaultText(), "hello");
  Parameter* r = source.add(
      new Parameter(&source, 2, "r", 0.75, 0, false, "Hz", 2, -1, 1, 0.5, kScalingLinear, ""));
  EXPECT_EQ(r->getDefaultText(), "0.750000");
  EXPECT_FALSE(r->isExposed());
  EXPECT_EQ(r->getDefaultMin(), -1);
  EXPECT_EQ(r->getRangeMax(), 1);
  Parameter* i = source.addInt(3, "i", 7, 0, 9);
  EXPECT_EQ(i->getDefaultText(), "7");
  EXPECT_EQ(i->getStep(), 1);
  Parameter* b = source.addBool(4, "b", true);
  EXPECT_EQ(b->getDefaultText(), "1");
  EXPECT_EQ(b->getMax(), 1);
  EXPECT_EQ(b->getOwnerZimble(), nullptr);
  b->setDisplayName("Shown");
  EXPECT_EQ(b->getDisplayName(), "Shown");

  // The pointer add returns is the one to use: with id 4 taken it is b, not the object just passed
  // in.
  EXPECT_EQ(source.add(new Parameter(&source, 4, "dup", false, 0, true, 0)), b)
      << "an id already present keeps its parameter";
}

// The round behaviour comes from the settings, read once per process: each
// case runs in a fresh process.
TEST(ParameterRoundSetting, ReadOnceFromTheSettings) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Runs in the child process of a death test and reports through the exit code: 3 or 4 when the
  // setup fails, otherwise 10 or 20 for rounding on or off, plus the integer read from 2.7.
  auto run = [](int stored) {
    // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/zimble-param-XXXXXX";
    if (mkdtemp(dir) == nullptr) std::exit(3);
    platform::setSettingsFolder(dir);
    if (!writeRegistryInt(settingsRoot, Parameter_useRoundBehavior, stored)) std::exit(4);
    Parameter p(nullptr, 0, "p", 2.7, 0, true, "", 2, 0, 10, 0.1, 0, "");
    // The stored setting is flipped after the constructor ran and before the value is read. A
    // second look at the settings would then change the exit code.
    writeRegistryInt(settingsRoot, Parameter_useRoundBehavior, stored == 1 ? 0 : 1);
    int32_t n = 0;
    p.getValue(n);
    std::exit(Parameter::roundBehaviourEnabled() ? 10 + n : 20 + n);
  };
  // Rounding on reads 2.7 as 3, giving 10 + 3 = 13; off cuts it to 2, giving 20 + 2 = 22. The
  // setting 7 gives 22 as well, even though the flip then stores 1.
  EXPECT_EXIT(run(1), ::testing::ExitedWithCode(13), "");
  EXPECT_EXIT(run(0), ::testing::ExitedWithCode(22), "");
  EXPECT_EXIT(run(7), ::testing::ExitedWithCode(22), "") << "only 1 counts as on";
}

}  // namespace
}  // namespace korvane
