/*
 * Checks how skin text becomes colours, stipples, spacings and font paths, first through the
 * static parsers and then through whole loads. The load tests write skin folders into a temporary
 * tree, take a Skin from it and compare what its getters answer after load(). A load lays the
 * named skin's keys over those of the default skin, so most expected values come from one of these
 * two texts. The last test reads the shipped skin file itself and then the loaded instance.
 */
#include "board/skin.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "tests/board/board_objects_support.h"

namespace korvane::testing {
namespace {

// Scales by about 1/255 without clamping, so 255 gives roughly 1.0, 300 roughly 1.18 and -255
// roughly -1.0. The out-of-range case below relies on that.
Colour bytes(int r, int g, int b, int a) {
  return Colour{r * 0.003921569f, g * 0.003921569f, b * 0.003921569f, a * 0.003921569f};
}

void expectColour(const Colour& actual, const Colour& expected) {
  EXPECT_FLOAT_EQ(actual.r, expected.r);
  EXPECT_FLOAT_EQ(actual.g, expected.g);
  EXPECT_FLOAT_EQ(actual.b, expected.b);
  EXPECT_FLOAT_EQ(actual.a, expected.a);
}

TEST(SkinFormat, ColourValues) {
  struct Case {
    const char* text;
    Colour expected;
  } cases[] = {
      {"0,0,0,255", bytes(0, 0, 0, 255)},
      {"255, 0, 0", bytes(255, 0, 0, 0)},  // the last part fills alpha
      {"128", bytes(128, 128, 128, 128)},
      {"10, 20", bytes(10, 20, 20, 20)},
      {"", bytes(0, 0, 0, 0)},
      {" 12abc, x, 7 , 9", bytes(12, 0, 7, 9)},
      {"1,2,3,4,5", bytes(1, 2, 3, 4)},
      {"-255, 300, 0, 0", bytes(-255, 300, 0, 0)},  // not clamped
  };
  // Short texts repeat their last part: "10, 20" becomes 10, 20, 20, 20, and "255, 0, 0" ends with
  // alpha 0, a fully transparent red. A part without leading digits counts as 0, and a fifth part
  // is dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    expectColour(Skin::parseColour(c.text), c.expected);
  }
}

// Stipple words must match exactly: lower case or a trailing blank falls back to solid. Numbers
// are lenient: leading blanks and trailing letters are ignored, and text without digits gives 0.
TEST(SkinFormat, PatternWordsAndNumbers) {
  EXPECT_EQ(Skin::parseStipple("DOTTED"), kStippleDotted);
  EXPECT_EQ(Skin::parseStipple("DASHED"), kStippleDashed);
  EXPECT_EQ(Skin::parseStipple("DASH_DOT_DASH"), kStippleDashDotDash);
  EXPECT_EQ(Skin::parseStipple("dashed"), kStippleSolid);
  EXPECT_EQ(Skin::parseStipple("DASHED "), kStippleSolid);
  EXPECT_EQ(Skin::parseUnsigned("12"), 12u);
  EXPECT_EQ(Skin::parseUnsigned("  7px"), 7u);
  EXPECT_EQ(Skin::parseUnsigned("abc"), 0u);
}

TEST(SkinFormat, LinesKeysAndComments) {
  std::istringstream text(
      "# comment = 1\n"
      "\n"
      "no separator\n"
      "  a  =  one = two  \n"
      "b=1\n"
      "b=2\n"
      "skipped = x\n");
  std::map<std::string, std::string> keys;
  Skin::readSkinText(text, keys, "skipped");
  // The size is checked before the lookups because operator[] would insert a missing key and
  // change the count. The two keys are a and b: a line splits at its first equals sign, a repeated
  // key keeps its last value, and the key passed as third argument is left out.
  EXPECT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys["a"], "one = two");
  EXPECT_EQ(keys["b"], "2");
}

class SkinLoad : public ::testing::Test {
 protected:
  SkinTree tree;
  const std::string defaults =
      "background.color = 1, 2, 3, 255\n"
      "body.color.top = 10, 10, 10, 255\n"
      "zimble.window.background.color = 40, 50, 60, 255\n"
      "cable.midi.stipple = DASHED\n"
      "connector.in.spacing = 6\n"
      "name = Base\n";
};

TEST_F(SkinLoad, InitialValuesBeforeAnyLoad) {
  Skin* skin = tree.make();
  expectColour(skin->getColour(kBackgroundColour), Colour{});
  expectColour(skin->getColour(kCableDiscreteHoverColour), Colour{0.5f, 0.6f, 0.1f, 1.0f});
  expectColour(skin->getColour(kConnectorDiscreteHoverColour), Colour{0.1f, 0.6f, 0.1f, 1.0f});
  expectColour(skin->getColour(kTransportButtonsDisabledColour),
               Colour{0.0f, 0.0f, 0.9333f, 0.2333f});
  // Ids outside the colour table answer opaque white instead of failing.
  expectColour(skin->getColour(54), Colour{1, 1, 1, 1});
  expectColour(skin->getColour(-1), Colour{1, 1, 1, 1});
  EXPECT_EQ(skin->getStipple(0), kStippleSolid);
  EXPECT_EQ(skin->getStipple(7), kStippleSolid);
  // Zero holds only until a load; a loaded skin that lacks the spacing key gets 8.
  EXPECT_EQ(skin->getInSpacing(), 0u);
}

TEST_F(SkinLoad, OtherSkinMergesOverDefaultWithoutWindowBackground) {
  tree.addSkin(-1, "default", defaults);
  tree.addSkin(-1, "dark", "background.color = 0,0,0,255\n");
  Skin* skin = tree.make();
  ASSERT_TRUE(skin->load("dark"));
  expectColour(skin->getColour(kBackgroundColour), bytes(0, 0, 0, 255));
  expectColour(skin->getColour(kBodyTopColour), bytes(10, 10, 10, 255));
  // The default file sets 40, 50, 60 here, but this one key is not inherited by another skin,
  // which gets the default colour unless it names its own.
  expectColour(skin->getColour(kZimbleWindowBackgroundColour), skin->getDefaultColour());
  EXPECT_EQ(skin->getStipple(1), kStippleDashed);
  EXPECT_EQ(skin->getInSpacing(), 6u);
  EXPECT_EQ(skin->getOutSpacing(), 8u);
  // The dark skin has no name key, so the name comes from the default text, while the author,
  // named in neither, gets a fixed fallback.
  EXPECT_EQ(skin->getName(), "Base");
  EXPECT_EQ(skin->getAuthor(), "Unknown Skinner");

  // The default skin itself takes its window background from its own file.
  ASSERT_TRUE(skin->load("default"));
  expectColour(skin->getColour(kZimbleWindowBackgroundColour), bytes(40, 50, 60, 255));
}

// A key that is present but unreadable differs from a missing one: "wide" parses to 0, while the
// absent in-spacing becomes 8.
TEST_F(SkinLoad, SpacingLettersGiveZero) {
  tree.addSkin(-1, "default", "connector.out.spacing = wide\n");
  Skin* skin = tree.make();
  ASSERT_TRUE(skin->load("default"));
  EXPECT_EQ(skin->getInSpacing(), 8u);
  EXPECT_EQ(skin->getOutSpacing(), 0u);
}

TEST_F(SkinLoad, ScanPrefersProgramFolderThenLowestEntry) {
  tree.addSkin(-1, "default", defaults);
  tree.addSkin(0, "blue", "background.color = 0,0,255,255\n");
  tree.addSkin(-1, "blue", "background.color = 0,0,100,255\n");
  tree.addSkin(2, "red", "background.color = 200,0,0,255\n");
  tree.addSkin(1, "red", "background.color = 100,0,0,255\n");
  tree.addSkin(0, "pack/green", "background.color = 0,255,0,255\n");
  writeText(tree.entries[0] + "/Skins/odd/SKIN", "background.color = 1,1,1,1\n");
  Skin* skin = tree.make();
  const auto& installed = skin->installedSkins();
  // The mapped value tells where the skin was found: -1 for the program folder, otherwise the
  // entry's index. Blue exists in both -1 and 0 and resolves to -1; red exists in 1 and 2 and
  // resolves to 1.
  EXPECT_EQ(installed.at("blue"), -1);
  EXPECT_EQ(installed.at("red"), 1);
  EXPECT_EQ(installed.at("green"), 0);
  EXPECT_EQ(installed.at("default"), -1);
  EXPECT_EQ(installed.count("odd"), 0u);
  std::vector<std::string> names;
  skin->getSkinNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"blue", "default", "green", "red"}));

  ASSERT_TRUE(skin->load("blue"));
  expectColour(skin->getColour(kBackgroundColour), bytes(0, 0, 100, 255));
  ASSERT_TRUE(skin->load("red"));
  expectColour(skin->getColour(kBackgroundColour), bytes(100, 0, 0, 255));

  // Listed under its folder's name, but the load looks directly under "Skins".
  testenv::CapturedLog log;
  ASSERT_TRUE(skin->load("green"));
  EXPECT_NE(log.text().find("Skin::load file doesn't exists, reverting to default"),
            std::string::npos);
  // Red was loaded just before, so seeing 1, 2, 3 proves that the default was really applied,
  // although load() returned true.
  expectColour(skin->getColour(kBackgroundColour), bytes(1, 2, 3, 255));
}

TEST_F(SkinLoad, UnknownNameLoadsDefault) {
  tree.addSkin(-1, "default", defaults);
  Skin* skin = tree.make();
  ASSERT_TRUE(skin->load("../../etc"));
  expectColour(skin->getColour(kBackgroundColour), bytes(1, 2, 3, 255));
}

// Colours persist across loads when neither the default nor the new skin names them. A skin's look
// can therefore depend on what was loaded earlier.
TEST_F(SkinLoad, LaterLoadKeepsValuesItDoesNotName) {
  tree.addSkin(-1, "default", defaults);
  tree.addSkin(-1, "a", "outline.color = 9,9,9,9\nname = A\n");
  tree.addSkin(-1, "b", "defective.color = 7,7,7,7\n");
  Skin* skin = tree.make();
  ASSERT_TRUE(skin->load("a"));
  ASSERT_TRUE(skin->load("b"));
  expectColour(skin->getColour(kOutlineColour), bytes(9, 9, 9, 9));  // carried over
  EXPECT_EQ(skin->getName(), "Base");                                // texts are reset
}

TEST_F(SkinLoad, WithoutDefaultSkinEveryLoadFails) {
  tree.addSkin(-1, "other", "background.color = 0,0,0,255\n");
  Skin* skin = tree.make();
  testenv::CapturedLog log;
  // The default is required even when the requested skin exists, and a failed load leaves the
  // initial colours in place.
  EXPECT_FALSE(skin->load("other"));
  EXPECT_NE(log.text().find("Can't read default Skin: "), std::string::npos);
  expectColour(skin->getColour(kBackgroundColour), Colour{});
}

TEST_F(SkinLoad, FontValuesArePlainFileNamesOnly) {
  writeText(tree.fonts + "/Face.ttf", "x");
  writeText(tree.base + "/fonts/Local.ttf", "x");
  // This file exists so that the empty HUD path below comes from refusing "../secret", not from a
  // missing file.
  writeText(tree.base + "/secret", "x");
  tree.addSkin(-1, "default",
               "font.body.normal.windows = Face.ttf\n"
               "font.body.groups.windows = Local.ttf\n"
               "font.HUD.windows = ../secret\n"
               "font.body.state.windows = Missing.ttf\n");
  tree.addSkin(-1, "sub", "font.body.normal.windows = " + tree.base + "/secret\n");
  Skin* skin = tree.make();
  testenv::CapturedLog log;
  ASSERT_TRUE(skin->load("default"));
  EXPECT_EQ(skin->getBodyFontPath(), tree.fonts + "/Face.ttf");
  EXPECT_EQ(skin->getGroupsFontPath(), tree.base + "/fonts/Local.ttf");
  EXPECT_EQ(skin->getHUDFontPath(), "");
  EXPECT_EQ(skin->getStateFontPath(), "");
  ASSERT_TRUE(skin->load("sub"));
  // The refused value still overrides the default's Face.ttf, so the path becomes empty rather
  // than falling back.
  EXPECT_EQ(skin->getBodyFontPath(), "");
  EXPECT_NE(log.text().find("no plain file name"), std::string::npos);
  for (const char* bad : {"..", "a/b.ttf", "a\\b.ttf", "..Face.ttf"})
    EXPECT_EQ(Skin::resolveFontPath(bad), "") << bad;
}

TEST(SkinShipped, WritesEveryColourWithFourPartsAndLoads) {
  std::ifstream in(shippedSkinPath());
  ASSERT_TRUE(in.good()) << shippedSkinPath();
  std::map<std::string, std::string> keys;
  Skin::readSkinText(in, keys);
  for (int id = 0; id < kSkinColourCount; ++id) {
    SCOPED_TRACE(Skin::colourKey(id));
    auto it = keys.find(Skin::colourKey(id));
    ASSERT_NE(it, keys.end());
    // Three commas mean four parts. With fewer, the parser would silently repeat the last part
    // into alpha.
    EXPECT_EQ(std::count(it->second.begin(), it->second.end(), ','), 3);
  }
  for (int kind = 0; kind < 5; ++kind) EXPECT_EQ(keys.count(Skin::stippleKey(kind)), 1u);

  ShippedSkin shipped;
  ASSERT_TRUE(shipped.loaded);
  Skin* skin = Skin::instance();
  EXPECT_EQ(skin->getInSpacing(), 8u);
  // Different colours rule out a skin that answers one fallback for every id.
  EXPECT_NE(skin->getColour(kBodyTopColour), skin->getColour(kBodyBottomColour));
  // The DejaVu files of fonts-dejavu-core are found through fontconfig.
  EXPECT_NE(skin->getBodyFontPath().find("DejaVuSans.ttf"), std::string::npos);
  EXPECT_NE(skin->getGroupsFontPath().find("DejaVuSans-Oblique.ttf"), std::string::npos);
  EXPECT_FALSE(skin->getHUDFontPath().empty());
  EXPECT_FALSE(skin->getStateFontPath().empty());
}

}  // namespace
}  // namespace korvane::testing
