// Drawn envelopes in board files: every kind reloads as saved with its points (out-of-range
// levels included) and with the points of its presets; hand-edited "mapContents" texts read
// as far as they are well formed; the old basic identifier still loads.

#include <gtest/gtest.h>

#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/envelopes/graphical_envelope.h"
#include "tests/modules/envelopes/graphical_envelope_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::filetest {
namespace {

using korvane::testing::samePoints;

using Points = std::map<double, double>;

// Saves boards holding one drawn envelope to text, loads the text again and compares the points.
// The fixture binds the envelope kinds and collects their type ids, then builds a board the way
// the editor does, and the tests draw on the envelope before saving. Two tests edit the saved text
// between save and load, to imitate files changed by hand and files with an older identifier. The
// comparison is made on a copy of the points taken from the loaded envelope.
class GraphicalEnvelopeFile : public ModuleRoundTrip {
 protected:
  void SetUp() override {
    ModuleRoundTrip::SetUp();
    // The list keeps the order of binding, which the first test compares as a whole.
    kinds = kindsBoundBy([] { return bindGraphicalEnvelopeKinds(); });
  }

  // A board holding one envelope of typeId, made as the board editor makes it.
  std::unique_ptr<ZimbleGroup> boardWith(const std::string& typeId, Envelope*& made) {
    std::unique_ptr<ZimbleGroup> board(new ZimbleGroup(nullptr));
    // The board is initialised before the module is made, because the module's own init takes its
    // DSP settings from the board.
    board->init(instance.get(), dsp());
    board->setName("Board");
    board->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Zimble* module = Factory::instance()->newInstance(instance.get(), typeId, "");
    made = dynamic_cast<Envelope*>(module);
    // An ASSERT macro needs a function that returns void, so this check does not end the test. The
    // callers test the returned pointer themselves.
    EXPECT_NE(made, nullptr) << typeId;
    EXPECT_TRUE(module->init(instance.get(), board->getDSPInfo()));
    board->addZimble(module);
    return board;
  }

  // As the document saves a board: the modules write their attributes first.
  std::string saveBoard(ZimbleGroup* board) {
    board->saveAttributes();
    return saveText(board);
  }

  static Envelope* onlyEnvelope(ZimbleGroup* group) {
    // A missing group, any number of children other than one, or a child of another class all give
    // null, so callers need a single check.
    if (group == nullptr || group->getChildren().size() != 1) return nullptr;
    return dynamic_cast<Envelope*>(group->getChildren().begin()->second);
  }

  std::vector<std::string> kinds;
};

TEST_F(GraphicalEnvelopeFile, EveryKindReloadsAsSaved) {
  EXPECT_EQ(kinds, (std::vector<std::string>{"com.korvane.GraphicalTriggeredEnvelope",
                                             "com.korvane.basic.GraphicalEnvelope_4",
                                             "com.korvane.GraphicalTriggeredEnvelopeSynced"}));
  roundTripAll(kinds);
}

TEST_F(GraphicalEnvelopeFile, EveryKindKeepsItsPointsAndThoseOfItsPresets) {
  // The levels 1.5 and -0.25 lie outside 0 to 1 and must survive. The x of 2^-23 would be written
  // as 0.000000 with six decimals and so collide with the point at 0.
  const Points drawn{{0.0, 0.0}, {0.125, 1.5}, {0.5, -0.25}, {2.0, 1.0}, {0x1p-23, 0.3}};
  const Points inPreset{{0.0, 1.0}, {3.0, 0.0}};
  for (const std::string& typeId : kinds) {
    SCOPED_TRACE(typeId);
    Envelope* env = nullptr;
    std::unique_ptr<ZimbleGroup> board = boardWith(typeId, env);
    ASSERT_NE(env, nullptr);
    // A static preset with its points, then a dynamic one (current) in which the points are
    // drawn, as the editor's presets row makes them.
    for (const auto& [x, y] : inPreset) env->addPoint(x, y);
    env->executeCommand("ZIM_preset_add", "");
    env->executeCommand("ZIM_preset_slot_add", "");
    // Presets are numbered from 0, so the dynamic one added second is number 1. The deletions and
    // drawings that follow belong to it and must leave the points stored in preset 0 alone.
    ASSERT_EQ(env->currentPreset, 1);
    for (const auto& [x, y] : inPreset) env->deletePoint(x);
    for (const auto& [x, y] : drawn) env->addPoint(x, y);
    const std::string text = saveBoard(board.get());
    // The expected text has the points sorted by x, not in drawing order: whole numbers end in .0,
    // others have six decimals, and the tiny x is written in full with an exponent.
    EXPECT_NE(text.find("<CustomData name=\"mapContents\">0.0;0.0;1.1920928955078125e-07;0.300000;"
                        "0.125000;1.500000;0.500000;-0.250000;2.0;1.0;</CustomData>"),
              std::string::npos)
        << text;
    board.reset();

    Envelope* again = onlyEnvelope(loadText(text));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getTypeId(), typeId);
    EXPECT_TRUE(samePoints(again->pointsCopy(), drawn));
    Parameter* number = again->getParameter(kParamPresetNumber);
    // The preset number is set before the update is fired. The points read next must be those of
    // the static preset, which shows that they were saved beside the current ones.
    again->setParameterInt(number, 0);
    again->fireParameterUpdate(number, true);
    EXPECT_TRUE(samePoints(again->pointsCopy(), inPreset));
  }
}

TEST_F(GraphicalEnvelopeFile, HandEditedPointTextsLoadWhatIsWellFormed) {
  struct TextCase {
    const char* name;
    const char* text;
    Points expected;
  };
  // Parts are taken two at a time. "1,0" reads as 1 and the lone "2" is dropped, and the pair
  // "zero;1" is lost as a whole, so the pair after it stays aligned.
  const TextCase cases[] = {
      {"comma decimal and an unpaired part", "0.0;0.0;1.5;1,0;2;", {{0, 0}, {1.5, 1}}},
      {"a bad pair among good ones", "0;0;zero;1;1;1;", {{0, 0}, {1, 1}}},
      {"nothing readable", ";;;", {}},
  };
  Envelope* env = nullptr;
  std::unique_ptr<ZimbleGroup> board = boardWith("com.korvane.GraphicalTriggeredEnvelope", env);
  ASSERT_NE(env, nullptr);
  // A single known point makes the saved line predictable, so it can be found and swapped for the
  // text of each case.
  env->addPoint(0.25, 0.5);
  const std::string saved = saveBoard(board.get());
  const std::string line = "<CustomData name=\"mapContents\">0.250000;0.500000;</CustomData>";
  const size_t at = saved.find(line);
  ASSERT_NE(at, std::string::npos) << saved;
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string edited = saved;
    edited.replace(at, line.size(),
                   std::string("<CustomData name=\"mapContents\">") + c.text + "</CustomData>");
    // Starts as true so that loadText has to clear it: unreadable points are dropped without
    // marking the load as incomplete.
    bool incomplete = true;
    Envelope* again = onlyEnvelope(loadText(edited, &incomplete));
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(incomplete);
    EXPECT_TRUE(samePoints(again->pointsCopy(), c.expected));
  }
}

TEST_F(GraphicalEnvelopeFile, OldBasicIdentifierLoadsTheBasicKindWithItsPoints) {
  Envelope* env = nullptr;
  std::unique_ptr<ZimbleGroup> board = boardWith("com.korvane.basic.GraphicalEnvelope_4", env);
  ASSERT_NE(env, nullptr);
  env->addPoint(0.0, 0.5);
  env->addPoint(1.0, 1.0);
  std::string text = saveBoard(board.get());
  const std::string id = "com.korvane.basic.GraphicalEnvelope_4";
  // The search goes on from the place of the last replacement. It ends because the shorter
  // identifier does not contain the longer one.
  for (size_t at = text.find(id); at != std::string::npos; at = text.find(id, at))
    text.replace(at, id.size(), "com.korvane.GraphicalEnvelope_4");
  Envelope* again = onlyEnvelope(loadText(text));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->isBasic());
  EXPECT_TRUE(samePoints(again->pointsCopy(), (Points{{0, 0.5}, {1, 1}})));
}

}  // namespace
}  // namespace korvane::filetest
