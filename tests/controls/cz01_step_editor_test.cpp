// The step editor on an offscreen frame over a fake step source of 128 steps in 0..127: where
// bars, lines and bit rows are drawn, the eleven shapes, rotate and fold, the clipboard texts
// (round trips and the texts that would reach past the table), the mouse, wheel, keys and typed
// numbers, and the buttons bound by role.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/cz01_step_editor.h"
#include "controls/cz01_text_button.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/num_edit.h"
#include "toolkit/option_menu2.h"
#include "toolkit/text_label.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;

// 128 steps kept in 0..127; any access outside the table fails the test.
class FakeSteps : public CZ01StepData {
 public:
  // Each step starts at 0, so a step that still reads 0 after an edit either was not written or
  // was given 0.
  explicit FakeSteps(uint16_t count = 128) : values(count, 0) {}
  uint16_t getNumSteps() override { return uint16_t(values.size()); }
  int32_t getValueRange(int16_t& min, int16_t& max) override {
    min = 0;
    max = 127;
    return 127;
  }
  // ASSERT_LT returns from this void method, so a bad index is reported and the vector is not
  // touched. Only calls that get past the check reach the write counter.
  void setStepValue(uint64_t index, int16_t value) override {
    ASSERT_LT(index, values.size()) << "write past the table";
    values[index] = value;
    ++writes;
  }
  // ASSERT macros need a void function, so this one reports with EXPECT_LT and then leaves through
  // its own range check. The false return leaves the caller's value unset.
  bool getStepValue(uint64_t index, int16_t& value) override {
    EXPECT_LT(index, values.size()) << "read past the table";
    if (index >= values.size()) return false;
    value = values[index];
    return true;
  }
  // The sum is formed as an int before it is clamped, so it cannot wrap in 16 bits: 126 + 1 gives
  // 127, and another + 1 stays at 127. These changes are not added to writes, so a test of wheel
  // or arrow edits has to look at values.
  void incrementStepValue(uint64_t index, int32_t delta) override {
    ASSERT_LT(index, values.size());
    values[index] = int16_t(std::clamp(values[index] + delta, 0, 127));
  }
  // The reset pattern is a ramp in which each step holds its own index. A value therefore tells
  // where it came from, which the rotate tests rely on. Resetting does not add to writes.
  void resetSteps() override {
    for (size_t i = 0; i < values.size(); ++i) values[i] = int16_t(i);
  }
  // A listener is held at most once, so one removal is enough to drop it. The fake only stores
  // listeners and never calls them: a test that wants a change announced calls stepDataChanged()
  // on the editor itself.
  bool addStepDataListener(CZ01StepDataListener* l) override {
    if (std::find(listeners.begin(), listeners.end(), l) != listeners.end()) return false;
    listeners.push_back(l);
    return true;
  }
  bool removeStepDataListener(CZ01StepDataListener* l) override {
    auto it = std::find(listeners.begin(), listeners.end(), l);
    if (it == listeners.end()) return false;
    listeners.erase(it);
    return true;
  }
  std::vector<int16_t> values;
  std::vector<CZ01StepDataListener*> listeners;
  // Counts successful setStepValue() calls only. It shows how far a paste or drag reached, and
  // that a refused edit wrote nothing even where the values would look the same.
  int writes = 0;
};

// Stores the controls in the order they were reported, one entry per call, so repeated reports of
// one control can be counted.
struct OwnerListener : CControlListener {
  void valueChanged(CControl* c) override { changed.push_back(c); }
  std::vector<CControl*> changed;
};

const CColor kBack(0, 0, 0, 255);
const CColor kBar(255, 0, 0, 255);
const CColor kCursor(0, 255, 0, 255);

// The system's layout: a 486 x 150 container, the surface at (0, 12, 386, 150) drawing in
// (8, 12, 378, 140), 128 steps of 0..127, keyboard editing and the step index shown.
StepEditorDesc graphDesc() {
  StepEditorDesc d;
  d.viewRect = CRect(0, 12, 386, 150);
  d.drawRect = CRect(8, 12, 378, 140);
  d.countA = d.countB = 128;
  d.numSteps = 128;
  d.minValue = 0;
  d.maxValue = 127;
  d.backgroundColor = kBack;
  d.stepFillColor = kBar;
  d.cursorColor = kCursor;
  d.baselineColor = colorBlack;
  d.keyboardEditing = true;
  d.showIndex = true;
  return d;
}

// Builds the whole arrangement: the container gets its source, label and role, then createEditor()
// makes the surface, and last the container joins the frame. The surface pointer is read after
// createEditor(), and the frame looks after the editor, so tests do not release it.
struct StepEditorOnFrame {
  explicit StepEditorOnFrame(const StepEditorDesc& d = graphDesc(), uint16_t steps = 128)
      : data(steps), f(CRect(0, 0, 486, 150)) {
    f.frame->setBackgroundColor(colorWhite);
    StepContainerDesc c;
    c.rect = CRect(0, 0, 486, 150);
    c.frameStyle = 2;
    editor = new CZ01StepEditor(c, &owner);
    editor->setStepData(&data);
    label = new CTextLabel(CRect(0, 0, 386, 12), "");
    editor->addView(label);
    editor->addRoleView("displayUser", label);
    editor->createEditor(d);
    f.frame->addView(editor);
    surface = editor->getSurface();
  }
  // Centre x of step i and the y of value v in the drawing area.
  static double stepX(int i) { return 8 + (i + 0.5) * (370.0 / 128.0) + 0.5; }
  // The 128 px of height cover 127 value steps, so 0 lies at the bottom edge (140), 127 at the top
  // edge (12) and 64 at about 75.5.
  static double valueY(double v) { return 140 - v * (128.0 / 127.0); }
  // Mouse events enter through the frame in frame coordinates, so they take the same route to the
  // surface as real ones.
  void press(double x, double y, int32_t b) { f.frame->handleMouseDown(CPoint(x, y), b); }
  void move(double x, double y, int32_t b) { f.frame->handleMouseMoved(CPoint(x, y), b); }
  void release(double x, double y, int32_t b) { f.frame->handleMouseUp(CPoint(x, y), b); }
  // Keys go straight to the surface, so no focus has to be set up first. The result is 1 for a key
  // that was used and -1 for one that was not.
  int32_t key(int32_t virt, int32_t character = 0, int32_t modifier = 0) {
    KeyCode k;
    k.virt = virt;
    k.character = character;
    k.modifier = modifier;
    return surface->onKeyDown(k);
  }
  // The rectangle is a single pixel, so a count of 1 means that this pixel matches the colour.
  bool near(int x, int y, const CColor& c) const {
    return toolkit_test::pixelsNear(f, CRect(x, y, x + 1, y + 1), c) == 1;
  }
  // The source outlives the frame, whose editor unregisters from it.
  FakeSteps data;
  OwnerListener owner;
  OffscreenFrame f;
  CZ01StepEditor* editor = nullptr;
  CZ01StepEditor::CZ01StepEditorEditor* surface = nullptr;
  CTextLabel* label = nullptr;
};

// ---- drawing ----

TEST(CZ01StepEditorDrawing, BarsReachTheHeightOfTheirValues) {
  StepEditorOnFrame t;
  t.data.values[10] = 0;
  t.data.values[20] = 64;
  t.data.values[30] = 127;
  t.f.paintAll();
  // Steps are 370 / 128, about 2.89 px wide, and the centres are cut to whole pixels: steps 10, 20
  // and 30 are sampled at x = 38, 67 and 96.
  const int x10 = int(t.stepX(10)), x20 = int(t.stepX(20)), x30 = int(t.stepX(30));
  EXPECT_TRUE(t.near(x10, 138, kBack)) << "a value of 0 draws no bar";
  // The top of the bar is near y = 75.5. Sampling at 78 and 72 keeps clear of the edge row, where
  // bar and background may blend.
  EXPECT_TRUE(t.near(x20, int(t.valueY(64)) + 3, kBar));
  EXPECT_TRUE(t.near(x20, int(t.valueY(64)) - 3, kBack));
  EXPECT_TRUE(t.near(x30, 14, kBar)) << "127 fills the whole height";
}

TEST(CZ01StepEditorDrawing, LineModeDrawsOnlyTheTopEdge) {
  StepEditorDesc d = graphDesc();
  d.filledBars = false;
  StepEditorOnFrame t(d);
  t.data.values[40] = 64;
  t.f.paintAll();
  const int x = int(t.stepX(40));
  const int y = int(t.valueY(64));
  // A half-unit line (128 steps) at the value's height, nothing below it.
  int reddest = 0;
  // A line this thin may be blended over neighbouring rows, so the strongest red of rows 74 to 76
  // is taken and only a moderate level is asked for. Testing one row for the full colour would
  // depend on where the line falls.
  for (int dy = -1; dy <= 1; ++dy) reddest = std::max(reddest, toolkit_test::redOf(t.f.pixel(x, y + dy)));
  EXPECT_GE(reddest, 0x60);
  EXPECT_TRUE(t.near(x, y + 10, kBack));
}

TEST(CZ01StepEditorDrawing, BitRowsShowTheSetBits) {
  StepEditorDesc d = graphDesc();
  d.bitMode = true;
  d.numRows = 3;
  d.rowHeight = 20;
  // Each row stands for one value in this list, so the 5 stored below is 1 + 4: the first and
  // third rows are set and the middle one is clear.
  d.bitValues = {1, 2, 4};
  const CColor clearBit(127, 127, 127, 255), setBit(255, 0, 0, 255);
  // Index 0 is the look of a clear bit and index 1 that of a set bit. Normal and selected fills
  // are made equal so that selection cannot change the sampled colours.
  d.bitCells[0].fillColor = d.bitCells[0].selectedFillColor = clearBit;
  d.bitCells[1].fillColor = d.bitCells[1].selectedFillColor = setBit;
  StepEditorOnFrame t(d);
  t.data.values[5] = 5;  // rows 0 and 2
  t.f.paintAll();
  // The rows block is 60 high, centred in 12..140: rows at 46, 66 (−1), 86 (−1).
  const int x = int(t.stepX(5));
  EXPECT_TRUE(t.near(x, 56, setBit));
  EXPECT_TRUE(t.near(x, 76, clearBit));
  EXPECT_TRUE(t.near(x, 96, setBit));
  EXPECT_TRUE(t.near(x, 30, kBack)) << "nothing above the rows block";
}

TEST(CZ01StepEditorDrawing, AFlatRangeOrNoVisibleStepDrawsAndEditsNothing) {
  StepEditorOnFrame t;
  t.data.values[20] = 64;
  // Equal ends leave a span of 0, for which no bar height or value under the mouse can be worked
  // out. Step 20 holds 64, which in the normal range would colour the pixel at y = 130.
  SettingsMap flat{{"VMIN", "5"}, {"VMAX", "5"}};
  t.surface->applySettings(flat);
  t.f.paintAll();
  EXPECT_TRUE(t.near(int(t.stepX(20)), 130, kBack));
  t.press(t.stepX(20), 50, kLButton);
  t.release(t.stepX(20), 50, kLButton);
  EXPECT_EQ(t.data.values[20], 64);
  KeyCode k;
  k.virt = VKEY_RIGHT;
  EXPECT_EQ(t.surface->onKeyDown(k), -1);

  StepEditorOnFrame none;
  // With no visible step there is no step width to divide the area by, so neither painting nor a
  // click may try to find a step.
  none.surface->setNumVisibleSteps(0, false);
  none.f.paintAll();
  none.press(100, 50, kLButton);
  none.release(100, 50, kLButton);
  EXPECT_EQ(none.data.writes, 0);
}

TEST(CZ01StepEditorDrawing, VminAloneChangesNothingAndBothSetTheRange) {
  StepEditorOnFrame t;
  // One end alone is ignored and the low end stays at 0. When both are given they replace the
  // range, even where it reaches below the 0..127 of the source, as with -64..63.
  t.surface->applySettings({{"VMIN", "10"}});
  EXPECT_EQ(t.surface->getShownLow(), 0);
  t.surface->applySettings({{"VMIN", "-64"}, {"VMAX", "63"}});
  EXPECT_EQ(t.surface->getShownLow(), -64);
  EXPECT_EQ(t.surface->getShownHigh(), 63);
}

// ---- shapes ----

TEST(CZ01StepEditorShapes, ElevenShapesOverTheWholeRow) {
  struct Case {
    const char* role;
    int first, last;  // values written at steps 0 and 127
  };
  // The expected ends are exact results and not simply the limits of the range: concaveUp starts
  // at 1, and sine begins and ends at 63, the whole part of the middle 63.5.
  const Case cases[] = {{"rampUp", 0, 127},      {"rampDown", 127, 0}, {"concaveUp", 1, 127},
                        {"concaveDown", 0, 0},   {"convexUp", 0, 127}, {"convexDown", 127, 0},
                        {"switchUp", 0, 127},    {"switchDown", 127, 0}, {"triangle", 0, 0},
                        {"sine", 63, 63}};
  for (const Case& c : cases) {
    StepEditorOnFrame t;
    // The button serves only to carry the value 1, which counts as a press. The role name is
    // passed directly, so no view has to be registered for it.
    CZ01TextButton dummy(ButtonStyle{}, nullptr, -1);
    dummy.setValueSilently(1.0);
    t.editor->roleControlChanged(c.role, &dummy);
    EXPECT_EQ(t.data.values[0], c.first) << c.role;
    EXPECT_EQ(t.data.values[127], c.last) << c.role;
  }
  StepEditorOnFrame t;
  // The fill of -1 lies outside 10..20, so a step the shape skipped would fail the lower bound.
  t.data.values.assign(128, -1);
  t.surface->generateShape(9, 0, 127, 10, 20, 1.0);
  for (int16_t v : t.data.values) {
    EXPECT_GE(v, 10);
    EXPECT_LE(v, 20);
  }
}

TEST(CZ01StepEditorShapes, SmallRangesWriteTheListedValues) {
  StepEditorOnFrame t;
  // The arguments are the shape, the first and last step (both included), the low and high value
  // and a factor. Four steps over 0..3 give one unit per step.
  t.surface->generateShape(0, 0, 3, 0, 3, 1.0);
  EXPECT_EQ(std::vector<int16_t>(t.data.values.begin(), t.data.values.begin() + 4),
            (std::vector<int16_t>{0, 1, 2, 3}));
  // The factor scales the result beyond the given high value: with 2 the last step becomes 6
  // although the high value is 3.
  t.surface->generateShape(0, 0, 3, 0, 3, 2.0);
  EXPECT_EQ(std::vector<int16_t>(t.data.values.begin(), t.data.values.begin() + 4),
            (std::vector<int16_t>{0, 2, 4, 6}));
  // Of the five steps the middle one already belongs to the upper half, which makes two low values
  // and three high ones.
  t.surface->generateShape(6, 10, 14, 5, 9, 1.0);
  EXPECT_EQ(std::vector<int16_t>(t.data.values.begin() + 10, t.data.values.begin() + 15),
            (std::vector<int16_t>{5, 5, 9, 9, 9}));
  // The last step gives 49 where the first and the middle give 50, so a change in how the values
  // are rounded shows up here.
  t.surface->generateShape(10, 20, 24, 0, 100, 1.0);
  EXPECT_EQ(std::vector<int16_t>(t.data.values.begin() + 20, t.data.values.begin() + 25),
            (std::vector<int16_t>{50, 100, 50, 0, 49}));
  // The calls above have already written, so the count is compared with its value just before the
  // one-step call and not with 0.
  const int before = t.data.writes;
  t.surface->generateShape(0, 7, 7, 0, 127, 1.0);
  EXPECT_EQ(t.data.writes, before) << "one step generates nothing";
}

// ---- rotate and fold ----

TEST(CZ01StepEditorOperations, RotateMovesTheEndsAndFoldFitsTheValues) {
  StepEditorOnFrame t;
  t.data.resetSteps();
  // Direction 0 moves each value one step down and the first wraps to the end. Direction 1 goes
  // the other way: its first call restores the ramp and its second brings 127 to step 0.
  t.surface->rotateSteps(0);
  EXPECT_EQ(t.data.values[0], 1);
  EXPECT_EQ(t.data.values[127], 0);
  t.surface->rotateSteps(1);
  t.surface->rotateSteps(1);
  EXPECT_EQ(t.data.values[0], 127);
  EXPECT_EQ(t.data.values[1], 0);

  // With an offset the window stops at the last step.
  t.data.resetSteps();
  // From offset 100, 128 visible steps would run to 227, so only steps 100 to 127 take part. The
  // value of step 127 wraps to step 100, and step 99 is left alone.
  t.surface->setStepOffset(100);
  t.surface->rotateSteps(1);
  EXPECT_EQ(t.data.values[100], 127);
  EXPECT_EQ(t.data.values[101], 100);
  EXPECT_EQ(t.data.values[99], 99);

  StepEditorOnFrame f;
  // Integer division spreads the values from 10 at step 0 to 40 at step 127. Folding takes these
  // two as the shown range, and unfolding brings back 0..127.
  for (int i = 0; i < 128; ++i) f.data.values[size_t(i)] = int16_t(10 + (i * 30) / 127);
  f.surface->setFold(true);
  EXPECT_EQ(f.surface->getShownLow(), 10);
  EXPECT_EQ(f.surface->getShownHigh(), 40);
  f.surface->setFold(false);
  EXPECT_EQ(f.surface->getShownLow(), 0);
  EXPECT_EQ(f.surface->getShownHigh(), 127);
}

// ---- clipboard texts ----

TEST(CZ01StepEditorClipboardText, PlainAndExtendedTextsRoundTrip) {
  StepEditorOnFrame t;
  // 7 and 128 have no common factor, so each value of 0..127 occurs exactly once and a lost, moved
  // or clipped step cannot go unnoticed.
  for (int i = 0; i < 128; ++i) t.data.values[size_t(i)] = int16_t((i * 7) % 128);
  const std::vector<int16_t> shape = t.data.values;
  const std::string plain = t.surface->stepsText(-1);
  // rfind() with start 0 can match only at the beginning, so a result of 0 means that the text
  // starts with this prefix.
  EXPECT_EQ(plain.rfind("CZ01StepEditor;0;7;14;", 0), 0u);
  // An argument other than -1 selects the extended form, whose header comes before the values. It
  // holds the old range 0;127, the step count 128 as its fourth number and the argument 3 as its
  // fifth.
  const std::string extended = t.surface->stepsText(3);
  EXPECT_EQ(extended.rfind("CZ01StepEditorEx;0;127;0;128;3;2147483647;2147483647;0;7;", 0), 0u);

  t.data.values.assign(128, 0);
  ASSERT_TRUE(t.surface->pasteText(plain));
  EXPECT_EQ(t.data.values, shape);
  t.data.values.assign(128, 0);
  ASSERT_TRUE(t.surface->pasteText(extended));
  EXPECT_EQ(t.data.values, shape) << "the same old range writes the values unchanged";
}

TEST(CZ01StepEditorClipboardText, PlainValuesAreClippedIntoTheShownRange) {
  StepEditorOnFrame t;
  ASSERT_TRUE(t.surface->pasteText("CZ01StepEditor;200;-5;"));
  EXPECT_EQ(t.data.values[0], 127);
  EXPECT_EQ(t.data.values[1], 0);
  // The prefix is checked before any value is used, so step 0 keeps its 127 and does not become 1.
  EXPECT_FALSE(t.surface->pasteText("Something;1;2;"));
  EXPECT_EQ(t.data.values[0], 127);
}

TEST(CZ01StepEditorClipboardText, ExtendedValuesAreRescaledFromTheirOldRange) {
  StepEditorOnFrame t;
  // The old range 0..63 is stretched to 0..127. 63 becomes 127, and 32 becomes 32 * 127 / 63,
  // about 64.5, which is rounded up to 65.
  ASSERT_TRUE(t.surface->pasteText("CZ01StepEditorEx;0;63;0;128;-1;0;0;0;63;32;"));
  EXPECT_EQ(t.data.values[0], 0);
  EXPECT_EQ(t.data.values[1], 127);
  EXPECT_EQ(t.data.values[2], 65);
}

// Texts from any program: nothing is written past the table, and texts the table cannot take
// are refused whole.
TEST(CZ01StepEditorClipboardText, TextsReachingPastTheTableAreStoppedOrRefused) {
  // The prefix is 15 characters long, so many.substr(15) below is the bare list of values, ready
  // to follow an extended header.
  std::string many = "CZ01StepEditor;";
  for (int i = 0; i < 200; ++i) many += "5;";
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"200 plain values", many, true},
      {"200 extended values", "CZ01StepEditorEx;0;127;0;128;-1;0;0;" + many.substr(15), true},
      {"steps 0", "CZ01StepEditorEx;0;127;0;0;-1;0;0;1;2;", false},
      {"steps past the table", "CZ01StepEditorEx;0;127;0;129;-1;0;0;1;2;", false},
      {"equal old range", "CZ01StepEditorEx;5;5;0;128;-1;0;0;1;2;", false},
  };
  for (const Case& c : cases) {
    StepEditorOnFrame t;
    t.data.values.assign(128, 9);
    EXPECT_EQ(t.surface->pasteText(c.text), c.accepted) << c.name;
    if (c.accepted) {
      // The last step holding 5 shows that the paste ran to the end of the table, and exactly 128
      // writes show that the other 72 values were dropped.
      EXPECT_EQ(t.data.values[127], 5) << c.name;
      EXPECT_EQ(t.data.writes, 128) << c.name;
    } else {
      EXPECT_EQ(t.data.writes, 0) << c.name;
      // The header also carries a step count, so a refused text must leave the view as it was as
      // well as the values.
      EXPECT_EQ(t.surface->getNumVisibleSteps(), 128) << c.name;
    }
  }
  // With a page offset the paste stops at the last step too.
  StepEditorOnFrame t;
  // Only steps 100 to 127 remain from here, which makes 28 writes. The text made afterwards covers
  // the same 28 steps, each as the two characters "5;".
  t.surface->setStepOffset(100);
  ASSERT_TRUE(t.surface->pasteText(many));
  EXPECT_EQ(t.data.writes, 28);
  EXPECT_EQ(t.surface->stepsText(-1).size(), std::string("CZ01StepEditor;").size() + 28 * 2);
}

// ---- mouse, wheel, keys, typed numbers ----

TEST(CZ01StepEditorGestures, AFastDragFillsTheStepsBetween) {
  StepEditorOnFrame t;
  t.press(t.stepX(2), t.valueY(50), kLButton);
  t.move(t.stepX(9), t.valueY(100), kLButton);
  t.release(t.stepX(9), t.valueY(100), kLButton);
  // The move overwrites the 50 set by the press, and the steps passed over all take the newest
  // value. Nothing is interpolated between 50 and 100.
  EXPECT_EQ(t.data.values[2], 100);
  for (int i = 3; i <= 9; ++i) EXPECT_EQ(t.data.values[size_t(i)], 100) << i;
  EXPECT_EQ(t.data.values[10], 0);
  // A control-click sets the default value.
  t.press(t.stepX(5), t.valueY(30), kLButton | kControl);
  t.release(t.stepX(5), t.valueY(30), kLButton | kControl);
  EXPECT_EQ(t.data.values[5], 0);
}

TEST(CZ01StepEditorGestures, WheelAndArrowKeysStepTheValue) {
  StepEditorOnFrame t;
  t.data.values[3] = 126;
  t.surface->onWheel(CPoint(t.stepX(3), 50), 1, 1.0f, 0);
  EXPECT_EQ(t.data.values[3], 127);
  t.surface->onWheel(CPoint(t.stepX(3), 50), 1, 1.0f, 0);
  EXPECT_EQ(t.data.values[3], 127) << "the source keeps its range";
  // The label was bound to the "displayUser" role, and the surface reports the step index and its
  // value there.
  EXPECT_STREQ(t.label->getText(), "3, 127");

  EXPECT_EQ(t.key(VKEY_UP), -1) << "no cursor yet";
  // The first arrow key places the cursor on step 0 without changing a value. From there two steps
  // left wrap to 127 and then 126.
  EXPECT_EQ(t.key(VKEY_RIGHT), 1);
  EXPECT_EQ(t.surface->getCursor(), 0);
  EXPECT_EQ(t.key(VKEY_UP), 1);
  EXPECT_EQ(t.data.values[0], 1);
  EXPECT_EQ(t.key(VKEY_LEFT), 1);
  EXPECT_EQ(t.key(VKEY_LEFT), 1);
  EXPECT_EQ(t.surface->getCursor(), 126);
  // The ramp puts 127 in the last step, so finding it in step 0 proves a rotation to the right.
  t.data.resetSteps();
  EXPECT_EQ(t.key(VKEY_RIGHT, 0, kModifierShift), 1);
  EXPECT_EQ(t.data.values[0], 127) << "Shift+Right rotates right";
}

TEST(CZ01StepEditorGestures, ADoubleClickTypesAValue) {
  StepEditorOnFrame t;
  t.data.values[12] = 40;
  t.press(t.stepX(12), 60, kLButton | kDoubleClick);
  OffscreenTextEdit* native = t.f.window->openTextEdit();
  ASSERT_NE(native, nullptr);
  // The height y = 60 stands for about 79, so the 40 in the field shows that the double-click did
  // not first write the value under the mouse.
  EXPECT_EQ(native->setup.text, "40");
  native->type("99");
  native->pressKey(VKEY_RETURN);
  EXPECT_EQ(t.data.values[12], 99);
  t.press(t.stepX(12), 60, kLButton | kDoubleClick);
  // Return closed the first field, so the pointer has to be fetched again for the new one.
  native = t.f.window->openTextEdit();
  ASSERT_NE(native, nullptr);
  native->type("500");
  native->pressKey(VKEY_RETURN);
  EXPECT_EQ(t.data.values[12], 127) << "the field keeps the number in range";
}

TEST(CZ01StepEditorRoles, ButtonsActOnThePressAndTheOwnerHearsThem) {
  StepEditorOnFrame t;
  auto* reset = new CZ01TextButton(ButtonStyle{}, nullptr, -1);
  t.editor->addView(reset);
  t.editor->addRoleView("clear", reset);
  // The silent setter changes the value without a report, so each valueChanged() call below is the
  // only one the editor gets for it.
  reset->setValueSilently(0.0);
  t.editor->valueChanged(reset);
  EXPECT_EQ(t.data.values[5], 0) << "a release does nothing";
  reset->setValueSilently(1.0);
  t.editor->valueChanged(reset);
  EXPECT_EQ(t.data.values[5], 5);
  // The owner is told of the release as well as the press, although only the press acts.
  EXPECT_EQ(t.owner.changed.size(), 2u);
  t.data.values[5] = 60;
  t.editor->stepDataChanged();
  EXPECT_EQ(t.data.listeners.size(), 1u);
}

// The page menu grouped in submenus: ten pages each when the group size is 10 and also when it is
// left at its default (-1) or 0, which would divide by nothing.
TEST(CZ01StepEditorRoles, TheGroupedPageMenuHoldsTenPagesPerGroupForAnyGroupSizeBelowOne) {
  for (int32_t groupSize : {10, -1, 0}) {
    // The source is declared before the frame so that it is destroyed after it, because the editor
    // inside the frame still unregisters from it.
    FakeSteps data;
    OffscreenFrame f(CRect(0, 0, 486, 150));
    StepContainerDesc c;
    c.rect = CRect(0, 0, 486, 150);
    c.frameStyle = 2;
    c.groupedFrameMenu = true;
    c.frameGroupSize = groupSize;
    auto* editor = new CZ01StepEditor(c, nullptr);
    editor->setStepData(&data);
    auto* pages = new COptionMenu2(CRect(400, 0, 480, 12));
    editor->addView(pages);
    editor->addRoleView("frameSelection", pages);
    editor->createEditor(graphDesc());
    f.frame->addView(editor);
    // The menu is read only after this refresh, once the source, the role view and the surface are
    // all in place.
    editor->refreshControls();
    SCOPED_TRACE(groupSize);
    // Twelve groups of ten, a last group of seven, a separator and "Frame Selection".
    ASSERT_EQ(pages->getNbEntries(), 15);
    EXPECT_STREQ(pages->getEntry(0)->getTitle(), "0 - 9");
    EXPECT_STREQ(pages->getEntry(11)->getTitle(), "110 - 119");
    EXPECT_STREQ(pages->getEntry(12)->getTitle(), "120 - 126");
    // The check stops the test before the next line would use a null submenu. The last group holds
    // pages 120 to 126, which makes 127 pages: 12 * 10 + 7.
    ASSERT_NE(pages->getSubmenu(12), nullptr);
    EXPECT_EQ(pages->getSubmenu(12)->getNbEntries(), 7);
    EXPECT_STREQ(pages->getEntry(14)->getTitle(), "Frame Selection");
  }
}

TEST(CZ01StepEditorRoles, OnOffActsOnlyOnExactValuesAndOnce) {
  StepEditorOnFrame t;
  auto* onOff = new CZ01TextButton(ButtonStyle{}, nullptr, -1);
  t.editor->addView(onOff);
  t.editor->addRoleView("onOff", onOff);
  onOff->setValueSilently(0.5);
  t.editor->valueChanged(onOff);
  EXPECT_TRUE(t.editor->isActive()) << "0.5 changes nothing";
  onOff->setValueSilently(0.0);
  t.editor->valueChanged(onOff);
  EXPECT_FALSE(t.editor->isActive());
  EXPECT_FALSE(t.surface->isActive());
  t.press(t.stepX(3), 50, kLButton);
  t.release(t.stepX(3), 50, kLButton);
  EXPECT_EQ(t.data.writes, 0) << "an inactive editor edits nothing";
  // Unlike the silent setter, setValue() sends the report itself. The button was made without a
  // listener, so it reaches the editor only because the editor attached itself when the button was
  // added.
  onOff->setValue(1.0);  // a programmatic set reaches the editor too
  EXPECT_TRUE(t.editor->isActive());
}

}  // namespace
}  // namespace VSTGUI
