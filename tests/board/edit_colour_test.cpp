// The body colour commands on a real Scene and undo history, and the
// "customColors" text of the colour dialog.

#include <gtest/gtest.h>

#include "board/commands/colour_commands.h"
#include "edit_test_support.h"

namespace korvane::boardtest {
namespace {

using Rgba = std::array<float, 4>;

// A custom colour lives twice, on the module and on each of its bodies. colourOf() reads the first
// and bodiesShow() checks the second against it, so a command that updates only one side fails.
class ColourTest : public BoardCommandTest {
 protected:
  // The module's custom colour, or all -1 without one.
  static Rgba colourOf(Zimble& m) {
    if (!m.hasCustomBodyColour()) return {-1, -1, -1, -1};
    const float* c = m.getCustomBodyColour();
    return {c[0], c[1], c[2], c[3]};
  }
  // Whether every body of the module shows the custom colour (or the skin's without one).
  bool bodiesShow(Zimble& m) {
    std::vector<Body*> bodies;
    scene().bodiesOf(&m, bodies);
    for (Body* body : bodies) {
      // Catches a body that kept its custom colour after the module lost it, or the reverse.
      if (body->hasCustomColour() != m.hasCustomBodyColour()) return false;
      if (!m.hasCustomBodyColour()) continue;
      const float* c = m.getCustomBodyColour();
      const Colour& top = body->getTopColour();
      if (top.r != c[0] || top.g != c[1] || top.b != c[2] || top.a != c[3]) return false;
    }
    // Without bodies the loop checks nothing, so that case counts as a failure.
    return !bodies.empty();
  }
  // Sets module and bodies directly, with no history entry, so an undo can never go back past this
  // colour.
  void paint(Knob& k, Rgba c) {
    k.setCustomBodyColour(c[0], c[1], c[2], c[3]);
    for (GLObject* b : bodiesOfModules({&k}))
      static_cast<Body*>(b)->setCustomColour(c[0], c[1], c[2], c[3]);
  }
  // Equals what colourOf() returns for a module without a custom colour; real components lie
  // between 0 and 1.
  static constexpr Rgba kNone{-1, -1, -1, -1};
  static constexpr Rgba kBlue{0, 0, 1, 1};
};

TEST_F(ColourTest, ChangeColoursOnlyModulesAndItsUndoGivesEachItsOwnColourBack) {
  Knob& blue = shownKnob("Blue", 0, 0);
  Knob& plain = shownKnob("Plain", 200, 0);
  const ZimbleLink link(blue.getUID(), 0, plain.getUID(), 0);
  ASSERT_TRUE(root->linkZimbles(link, true));
  auto* cable = new Cable(&scene(), ConnectionInfo(link));
  paint(blue, kBlue);
  // Comes after paint(), so the clean state includes the blue that the undo has to restore.
  instance->markSaved();

  std::vector<GLObject*> selection = bodiesOfModules({&blue, &plain});
  selection.push_back(cable);
  auto* change = new ChangeColourCommand(selection, instance.get(), wxColour(255, 0, 0));
  // The cable adds no entry, and the modules keep the order of the selection. This is read before
  // submitting, while the command has changed nothing.
  EXPECT_EQ(change->getModuleUIDs(), (std::vector<std::string>{blue.getUID(), plain.getUID()}));
  ASSERT_TRUE(submitCommand(instance.get(), change));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Change zimbles colour");
  EXPECT_EQ(instance->modifiedFlag, 1) << "the colour is saved with the board";
  for (Knob* k : {&blue, &plain}) {
    EXPECT_EQ(colourOf(*k), (Rgba{1, 0, 0, 1}));
    EXPECT_TRUE(bodiesShow(*k));
  }
  plain.saveAttributes();
  // The attribute is text: red, green, blue and alpha with six decimals. The alpha of 1 comes from
  // wxColour, which is opaque unless told otherwise.
  EXPECT_EQ(plain.getAttribute("CustomBodyColour"), "1.000000;0.000000;0.000000;1.000000");

  // The second round undoes a redo, so the old colours must outlive a repeated Do. For Plain the
  // undo has to remove the custom colour, not set another one.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(history().Undo());
    EXPECT_EQ(colourOf(blue), kBlue) << "a module keeps the custom colour it had";
    EXPECT_EQ(colourOf(plain), kNone);
    EXPECT_TRUE(bodiesShow(blue));
    EXPECT_TRUE(bodiesShow(plain));
    EXPECT_EQ(instance->modifiedFlag, 0) << "back to the saved colours";
    ASSERT_TRUE(history().Redo());
    EXPECT_EQ(colourOf(blue), (Rgba{1, 0, 0, 1}));
    EXPECT_EQ(instance->modifiedFlag, 1);
  }
}

TEST_F(ColourTest, ResetUndoRedoGiveBackTheColourTheFirstDoSaved) {
  Knob& blue = shownKnob("Blue", 0, 0);
  Knob& plain = shownKnob("Plain", 200, 0);
  paint(blue, kBlue);
  ASSERT_TRUE(submitCommand(
      instance.get(), new ResetColourCommand(bodiesOfModules({&blue, &plain}), instance.get())));
  EXPECT_EQ(history().GetCurrentCommand()->GetName(), "Reset zimbles colour");
  EXPECT_EQ(colourOf(blue), kNone);
  EXPECT_TRUE(bodiesShow(blue));
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(colourOf(blue), kBlue);
  EXPECT_EQ(colourOf(plain), kNone);
  EXPECT_TRUE(bodiesShow(blue));
  ASSERT_TRUE(history().Redo());
  // The redo must not lose the saved blue, although the reset leaves the module with no colour at
  // all.
  ASSERT_TRUE(history().Undo());
  EXPECT_EQ(colourOf(blue), kBlue);
}

TEST_F(ColourTest, ChangedColourSurvivesSavingAndLoadingTheBoard) {
  Knob& k = shownKnob("K", 0, 0);
  ASSERT_TRUE(submitCommand(instance.get(), new ChangeColourCommand(bodiesOfModules({&k}),
                                                                    instance.get(),
                                                                    wxColour(255, 128, 0))));
  // As the document saves and opens boards.
  root->saveAttributes();
  ZimbleGroup* loaded = loadText(saveText(root));
  ASSERT_NE(loaded, nullptr);
  // The colour travels as attribute text, so it is written before saving and read back here. Both
  // calls are made on the group and have to reach the knob inside it.
  loaded->restoreAttributes();
  ASSERT_EQ(loaded->getChildren().size(), 1u);
  Zimble& back = *loaded->getChildren().begin()->second;
  const Rgba expected{1, 128 / 255.0f, 0, 1};
  // The tolerance covers the six decimals of the text: 128 / 255 = 0.50196078 is stored as
  // 0.501961, about 2e-7 off.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(colourOf(back)[i], expected[i], 1e-6) << i;
}

TEST(CustomColoursText, OnlyWholeTriplesOfByteNumbersCount) {
  struct Case {
    std::string text;
    size_t colours;
  };
  std::string eighteen;
  // Builds 18 valid triples, "0;1;2;1;1;2;" and so on, two more than the 16 custom colours a
  // wxColourData holds.
  for (int i = 0; i < 18; ++i) eighteen += (i ? ";" : "") + std::to_string(i) + ";1;2";
  // One bad part voids the whole text: "1;2;3;4" does not yield its first triple, and a trailing
  // semicolon or a 300 gives nothing. Too many triples are cut to 16 instead.
  const std::vector<Case> cases = {
      {"", 0},        {"1;2", 0},    {"1;2;3;4", 0},  {"1;x;3", 0},
      {"1;2;300", 0}, {"1;2;3;", 0}, {"10;20;30", 1}, {eighteen, 16},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(parseCustomColours(k.text).size(), k.colours) << k.text;
  }
  const std::vector<wxColour> parsed = parseCustomColours("10;20;30;255;0;7");
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1], wxColour(255, 0, 7));
  // Formatting must give back the same text that was parsed, with no trailing semicolon, which the
  // parser would refuse.
  EXPECT_EQ(formatCustomColours(parsed), "10;20;30;255;0;7");
}

}  // namespace
}  // namespace korvane::boardtest
