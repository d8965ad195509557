// The number field headless on the offscreen frame: rendering with format,
// scale and offset, typed commits parsed and clamped, untouched and
// unparsable texts, Escape, the gesture of a commit, and the owner's
// open/"LooseFocus"/close round.

#include "toolkit/num_edit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "toolkit/number_format.h"
#include "toolkit/option_menu2.h"
#include "real_window_fixture.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

using NumCalls = std::vector<std::string>;

// A field placed on the offscreen frame and opened with a click.
struct NumEditFixture {
  // The range goes in before the value because setValue clamps to it. The frame keeps the field
  // once it is added, and the fixture holds a plain pointer to it. The listener is the fixture's
  // own log, so the calls a test reads there come from this one field.
  NumEditFixture(const char* format, float scale, float offset, double vmin, double vmax,
                 double value) {
    field = new CNumEdit(CRect(10, 10, 110, 30), &log, 4, format, scale, offset);
    field->setMin(vmin);
    field->setMax(vmax);
    field->setValue(value);
    f.frame->addView(field);
  }
  // The press at (20, 20) falls inside the field's rectangle of 10..110 by 10..30. No release is
  // sent: the native edit is already there after the press.
  void open() {
    CPoint p(20, 20);
    f.frame->onMouseDown(p, kLButton);
  }
  // Null while no edit is open, which is how the tests tell that Return or Escape has closed it.
  // Ask again after each step instead of keeping the pointer.
  OffscreenTextEdit* native() const { return f.window->openTextEdit(); }

  OffscreenFrame f{CRect(0, 0, 200, 100)};
  GestureLog log;
  CNumEdit* field;
};

// Each row runs one whole edit: the text before it, what the native edit opens with, how it ends,
// then the value, the text and the listener calls left behind.
TEST(ToolkitNumEdit, TypedTextCommitsParsedScaledAndClamped) {
  // How the edit ends: typed text and Return, Escape after typing, Return
  // with the text left as it opened.
  enum End { kTypeReturn, kTypeEscape, kUntouched };
  // kUntouched differs from typing an empty string: with kUntouched the native text is not written
  // at all, while the row with empty text replaces "3.0" with nothing. Both have to leave the
  // value as it was.
  struct Case {
    const char* name;
    const char* format;
    float scale, offset;
    double vmin, vmax, value;
    const char* shown;   // the field's text before the edit
    const char* opened;  // what the edit opens with
    End end;
    const char* typed;
    double committed;
    // True when the edit has to change the value. It decides whether "change" is expected in the
    // log and whether the edit value is compared.
    bool told;
    const char* after;
  };
  // The shown text is (value + offset) x scale, and a typed number goes back the other way before
  // it is clamped. In the row with offset 1 and scale 2, value 0 shows as "2.0", and a typed 9
  // gives 9 / 2 - 1 = 3.5, shown again as (3.5 + 1) x 2 = "9.0". Values such as 20.25 and 2.25 lie
  // exactly halfway between two tenths, and printf rounds them to the even digit: "20.2" and
  // "2.2".
  const Case cases[] = {
      {"suffix cut for editing", "%.1f dB", 1, 0, 0, 100, 12.34, "12.3 dB", "12.3", kTypeReturn,
       "20.25", 20.25, true, "20.2 dB"},
      {"untouched keeps full precision", "%.1f dB", 1, 0, 0, 100, 12.34, "12.3 dB", "12.3",
       kUntouched, "", 12.34, false, "12.3 dB"},
      {"percent with scale", "%.0f %%", 100, 0, 0, 1, 0.5, "50 %", "50", kTypeReturn, "75", 0.75,
       true, "75 %"},
      {"leading spaces cut", "%5.1f", 1, 0, 0, 100, 2.25, "  2.2", "2.2", kUntouched, "", 2.25,
       false, "  2.2"},
      {"comma decimal", "%.2f", 1, 0, 0, 1, 0.25, "0.25", "0.25", kTypeReturn, "0,5", 0.5, true,
       "0.50"},
      {"above max clamps", "%.1f", 1, 0, 0, 1, 0.5, "0.5", "0.5", kTypeReturn, "7", 1.0, true,
       "1.0"},
      {"below min clamps", "%.1f", 1, 0, -1, 1, 0.5, "0.5", "0.5", kTypeReturn, "-30", -1.0, true,
       "-1.0"},
      {"offset and scale", "%.1f", 2, 1, 0, 10, 0, "2.0", "2.0", kTypeReturn, "9", 3.5, true,
       "9.0"},
      {"letters keep the value", "%.1f dB", 1, 0, 0, 100, 12.34, "12.3 dB", "12.3", kTypeReturn,
       "loud", 12.34, false, "12.3 dB"},
      {"empty text keeps the value", "%.1f", 1, 0, 0, 100, 3, "3.0", "3.0", kTypeReturn, "", 3,
       false, "3.0"},
      {"number with junk keeps the value", "%.1f", 1, 0, 0, 100, 3, "3.0", "3.0", kTypeReturn,
       "4x", 3, false, "3.0"},
      {"escape drops the typed text", "%.1f", 1, 0, 0, 100, 3, "3.0", "3.0", kTypeEscape, "9", 3,
       false, "3.0"},
      {"the same number is no change", "%.1f", 1, 0, 0, 100, 3, "3.0", "3.0", kTypeReturn, "3", 3,
       false, "3.0"},
  };
  for (const Case& c : cases) {
    // A new field and a new log for each row, so neither the value nor the calls of one row reach
    // the next.
    NumEditFixture t(c.format, c.scale, c.offset, c.vmin, c.vmax, c.value);
    EXPECT_STREQ(t.field->getText(), c.shown) << c.name;
    t.open();
    ASSERT_NE(t.native(), nullptr) << c.name;
    // The native edit gets the bare number, without the suffix or the padding of the format: "12.3
    // dB" opens as "12.3", and "  2.2" as "2.2".
    EXPECT_EQ(t.native()->setup.text, c.opened) << c.name;
    EXPECT_STREQ(t.field->getText(), c.shown) << c.name;  // still shows the full text
    if (c.end != kUntouched) t.native()->type(c.typed);
    // Escape is pressed in one row; the others end with Return, the untouched ones included. The
    // edit has to be gone either way.
    t.native()->pressKey(c.end == kTypeEscape ? VKEY_ESCAPE : VKEY_RETURN);
    EXPECT_EQ(t.native(), nullptr) << c.name;
    EXPECT_DOUBLE_EQ(t.field->getValue(), c.committed) << c.name;
    // The edit value is compared after a real change alone. The fixture fills the field through
    // setValue, which leaves the edit value behind, so in the other rows the two need not agree.
    if (c.told) {
      EXPECT_DOUBLE_EQ(t.field->getEditValue(), c.committed) << c.name;
    }
    EXPECT_STREQ(t.field->getText(), c.after) << c.name;
    // The click begins the gesture and the close ends it, so the pair is there even when the text
    // is dropped, unparsable or unchanged. "change" appears between them when the value really
    // moved.
    const NumCalls expected =
        c.told ? NumCalls({"begin", "change", "end"}) : NumCalls({"begin", "end"});
    EXPECT_EQ(t.log.calls, expected) << c.name;
  }
}

// setValue and setFromDisplay move the value alone, while setEditValue and setEditFromDisplay move
// the value and the edit value together. All four clamp or convert without a word to the listener.
TEST(ToolkitNumEdit, SettersClampRenderAndTellNoControlListener) {
  NumEditFixture t("%.2f", 10, 0.5f, 0, 1, 0);
  EXPECT_STREQ(t.field->getText(), "5.00");  // (0 + 0.5) x 10
  // 3 is above the maximum and becomes 1, shown as (1 + 0.5) x 10 = "15.00". The edit value stays
  // at 0 in the lines below.
  t.field->setValue(3);
  EXPECT_EQ(t.field->getValue(), 1.0);
  EXPECT_STREQ(t.field->getText(), "15.00");
  EXPECT_EQ(t.field->getEditValue(), 0.0);
  // NaN compares false with both ends of a range, so a plain clamp could let it through. Here it
  // ends as 0 in both values, and the 1.0 from before is gone.
  t.field->setEditValue(NAN);
  EXPECT_EQ(t.field->getEditValue(), 0.0);
  EXPECT_EQ(t.field->getValue(), 0.0);
  t.field->setEditValue(0.25);
  EXPECT_EQ(t.field->getEditValue(), 0.25);
  EXPECT_STREQ(t.field->getText(), "7.50");
  // The result is compared with DOUBLE_EQ because 0.6 - 0.5 does not come out as exactly 0.1 in
  // binary. The edit value keeps the 0.25 set above.
  t.field->setFromDisplay(6.0);  // 6 / 10 - 0.5
  EXPECT_DOUBLE_EQ(t.field->getValue(), 0.1);
  EXPECT_EQ(t.field->getEditValue(), 0.25);
  // 100 / 10 - 0.5 = 9.5, which is clamped to the maximum of 1 in both values.
  t.field->setEditFromDisplay(100.0);
  EXPECT_EQ(t.field->getValue(), 1.0);
  EXPECT_EQ(t.field->getEditValue(), 1.0);
  EXPECT_TRUE(t.log.calls.empty());
  EXPECT_TRUE(t.field->isTypeOf("CNumEdit"));
  EXPECT_TRUE(t.field->isTypeOf("CTextEdit"));
  EXPECT_TRUE(t.field->isTypeOf("CControl"));
  EXPECT_FALSE(t.field->isTypeOf("COptionMenu2"));
}

// The format is handed a double, so one that asks for a string, an int or a second argument would
// make printf read something that was not passed. Such a format, a missing one, and one without a
// complete conversion all give an empty text. "%.1f%" fails for the lone percent sign at its end.
TEST(ToolkitNumEdit, MissingOrUnsafeFormatsShowNoText) {
  for (const char* format : {static_cast<const char*>(nullptr), "", "%s", "%d", "%f %f", "%n",
                             "plain", "%.1f%"}) {
    CNumEdit field(CRect(0, 0, 50, 20), nullptr, 0, format, 1, 0);
    field.setValue(0.5);
    EXPECT_STREQ(field.getText(), "") << (format ? format : "(none)");
  }
  // The format itself is valid, but it pads to 400 characters and adds a percent sign. The text is
  // cut at 255 characters.
  CNumEdit wide(CRect(0, 0, 50, 20), nullptr, 0, "%400.1f%%", 1, 0);
  wide.setValue(0.5);
  EXPECT_EQ(std::string(wide.getText()).size(), 255u);
}

// A doubled percent sign is literal text and does not count as a conversion, so "100%%" has none
// and "%g%%" has one. The l is accepted in "%lf", where it changes nothing for a double, but not
// in "%ld" or "%lx", where it would ask for a long instead of an int.
TEST(ToolkitNumEdit, FormatChecksAcceptOneConversionOfTheirKind) {
  const struct {
    const char* format;
    bool number, integer;
  } cases[] = {{"%.1f dB", true, false}, {"%+08.3e", true, false}, {"%g%%", true, false},
               {"%d", false, true},      {"%03d", false, true},     {"%x items", false, true},
               {"%f %d", false, false},  {"%ld", false, false},     {"%s", false, false},
               {"%", false, false},      {"100%%", false, false},   {"", false, false},
               {"%lf", true, false},     {"%l", false, false},      {"%lx", false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(isSingleNumberFormat(c.format), c.number) << c.format;
    EXPECT_EQ(isSingleIntFormat(c.format), c.integer) << c.format;
  }
}

// Without a click nothing has begun the gesture when the edit opens, so the commit supplies
// "begin" itself. That is why the second round, which changes nothing, logs no calls, while an
// untouched edit opened by a click logs "begin" and "end".
TEST(ToolkitNumEdit, ACommitWithoutAClickStillRunsOneWholeGesture) {
  NumEditFixture t("%.0f", 1, 0, 0, 100, 5);
  t.f.frame->setFocusView(t.field);
  t.field->takeFocus();
  ASSERT_NE(t.native(), nullptr);
  t.native()->type("42");
  t.native()->pressKey(VKEY_RETURN);
  EXPECT_EQ(t.field->getValue(), 42.0);
  EXPECT_EQ(t.log.calls, NumCalls({"begin", "change", "end"}));
  // Opened and left alone without a click: nothing at all.
  t.log.calls.clear();
  t.f.frame->setFocusView(t.field);
  t.field->takeFocus();
  t.native()->pressKey(VKEY_RETURN);
  EXPECT_TRUE(t.log.calls.empty());
}

// An owner that opens a field over itself and takes its value back.
class NumEditOwnerView : public CView {
 public:
  explicit NumEditOwnerView(const CRect& r) : CView(r) {}
  // The value has to be read before closeNumEdit, since the field leaves the frame there. Clearing
  // the pointer afterwards keeps the owner from reaching a field that is gone. Messages that do
  // not come from an own field closing go on to CView.
  CMessageResult notify(CBaseObject* sender, const char* message) override {
    if (CNumEdit* field = ownedNumEditClosing(this, sender, message)) {
      taken.push_back(field->getValue());
      closeNumEdit(field);
      open = nullptr;
      return kMessageNotified;
    }
    return CView::notify(sender, message);
  }
  // The field is created with an empty rectangle and gets its place from openNumEditOver. Range
  // and value are set first because the native edit opens at once with the field's text. The
  // result is false when the owner is in no frame.
  bool typeEntry() {
    open = new CNumEdit(CRect(), nullptr, 0, "%.1f", 1, 0);
    open->setMin(-10);
    open->setMax(10);
    open->setValue(1.5);
    return openNumEditOver(this, open, CRect(20, 40, 80, 60));
  }
  // One value for each close, in order, so a field that reported its end twice would show up as a
  // second element.
  std::vector<double> taken;
  CNumEdit* open = nullptr;
};

// One round from start to end: the owner opens the field, Return makes it lose the focus, the
// owner's notify takes the value and closes it, and the frame is left with the owner as its one
// view and with no focus view.
TEST(ToolkitNumEdit, AnOwnerOpensAFieldOverItselfAndClosesItOnLooseFocus) {
  OffscreenFrame f(CRect(0, 0, 200, 100));
  auto* owner = new NumEditOwnerView(CRect(20, 40, 80, 60));
  f.frame->addView(owner);
  ASSERT_TRUE(owner->typeEntry());
  EXPECT_EQ(numEditOwner(owner->open), owner);
  EXPECT_EQ(f.frame->getFocusView(), owner->open);
  // The native edit takes its place from the rectangle given to openNumEditOver: x is 20, although
  // the field was created with an empty one.
  ASSERT_NE(f.window->openTextEdit(), nullptr);
  EXPECT_EQ(f.window->openTextEdit()->setup.x, 20);
  EXPECT_EQ(f.window->openTextEdit()->setup.text, "1.5");
  f.window->openTextEdit()->type("-4.5");
  f.window->openTextEdit()->pressKey(VKEY_RETURN);
  EXPECT_EQ(owner->taken, std::vector<double>({-4.5}));
  EXPECT_EQ(owner->open, nullptr);
  EXPECT_EQ(f.frame->getNbViews(), 1);  // the field is gone
  EXPECT_EQ(f.frame->getFocusView(), nullptr);

  // Other views' messages and other owners' fields are not taken.
  CNumEdit stranger(CRect(), nullptr, 0, "%.1f", 1, 0);
  // The message is the right one and the sender is a number field, but it was not opened over this
  // owner. The menu below fails for another reason: it is no number field at all.
  EXPECT_EQ(ownedNumEditClosing(owner, &stranger, kMsgLooseFocus), nullptr);
  COptionMenu2 menu(CRect(0, 0, 10, 10));
  EXPECT_EQ(ownedNumEditClosing(owner, &menu, kMsgLooseFocus), nullptr);
  // A view outside any frame cannot open a field.
  NumEditOwnerView loose(CRect(0, 0, 10, 10));
  EXPECT_FALSE(loose.typeEntry());
}

// Number fields in a real window, typed into with xdotool.
class NumEditWindowTest : public RealWindowTest {
 protected:
  // Fields are placed before show(). The frame owns the returned field, and the log is shared by
  // the fields of a test, so their calls would mix in it.
  CNumEdit* place(const CRect& rect, double value) {
    auto* field = new CNumEdit(rect, &log, 1, "%.1f dB", 1, 0);
    field->setMin(-100);
    field->setMax(100);
    field->setValue(value);
    frame->addView(field);
    return field;
  }
  GestureLog log;
};

TEST_F(NumEditWindowTest, TypedTextAndReturnCommitAndEscapeLeavesTheValue) {
  CNumEdit* field = place(CRect(40, 40, 200, 64), 12.34);
  show();
  ASSERT_TRUE(pointAt(100, 50));
  send("click 1");
  // Input from xdotool arrives through the window system some time later, so each step waits for
  // the state it should lead to before the next one is sent.
  ASSERT_TRUE(session->pumpUntil([&] { return field->isEditing(); }));
  // The double dash ends xdotool's options. Without it the minus sign of -6.5 would be read as the
  // start of an option.
  send("type -- -6.5");
  send("key Return");
  ASSERT_TRUE(session->pumpUntil([&] { return !field->isEditing(); }));
  EXPECT_DOUBLE_EQ(field->getValue(), -6.5);
  EXPECT_STREQ(field->getText(), "-6.5 dB");
  EXPECT_EQ(log.calls, NumCalls({"begin", "change", "end"}));

  log.calls.clear();
  // The pointer still rests on the field from pointAt, so the click needs no new move.
  send("click 1");
  ASSERT_TRUE(session->pumpUntil([&] { return field->isEditing(); }));
  send("type 99");
  send("key Escape");
  ASSERT_TRUE(session->pumpUntil([&] { return !field->isEditing(); }));
  EXPECT_DOUBLE_EQ(field->getValue(), -6.5);
  EXPECT_EQ(log.calls, NumCalls({"begin", "end"}));

  // Opened and closed without typing: the value keeps its precision.
  field->setValue(1.25);
  log.calls.clear();
  send("click 1");
  ASSERT_TRUE(session->pumpUntil([&] { return field->isEditing(); }));
  send("key Return");
  ASSERT_TRUE(session->pumpUntil([&] { return !field->isEditing(); }));
  // 1.25 shows as "1.2 dB" with one decimal. Had Return read the shown text back, the value would
  // now be 1.2, so the comparison is exact on purpose.
  EXPECT_EQ(field->getValue(), 1.25);
  EXPECT_EQ(log.calls, NumCalls({"begin", "end"}));
}

TEST_F(NumEditWindowTest, TabMovesTheFocusBetweenFieldsInCreationOrder) {
  // Created first but placed lower: the order is the creation order.
  CNumEdit* first = place(CRect(40, 120, 200, 144), 0);
  // Second in creation but higher in the window. An order by position would go from here to the
  // lower field.
  CNumEdit* second = place(CRect(40, 40, 200, 64), 0);
  show();
  ASSERT_TRUE(pointAt(100, 130));
  send("click 1");
  ASSERT_TRUE(session->pumpUntil([&] { return first->isEditing(); }));
  send("type 7");
  // Tab commits like Return and then opens the next field: the 7 is in the first field by the time
  // the second one is editing.
  send("key Tab");
  ASSERT_TRUE(session->pumpUntil([&] { return second->isEditing(); }));
  EXPECT_FALSE(first->isEditing());
  EXPECT_EQ(first->getValue(), 7.0);
  EXPECT_EQ(frame->getFocusView(), second);
  send("type 8");
  // From the last field Tab goes round to the first.
  send("key Tab");
  ASSERT_TRUE(session->pumpUntil([&] { return first->isEditing(); }));
  EXPECT_EQ(second->getValue(), 8.0);
  send("key Escape");
  ASSERT_TRUE(session->pumpUntil([&] { return !first->isEditing(); }));
  EXPECT_EQ(first->getValue(), 7.0);
}

}  // namespace
