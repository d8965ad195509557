/*
 * Exercises the board's text conversion, the font family lookup by file and the per-role font
 * cache. The conversion and lookup tests call free functions directly; the cache tests fill a
 * TextFormats object with init() and then ask it for Pango descriptions by role and zoom. Settings
 * are redirected to temporary ones before init() runs, because init() takes font sizes from them.
 * The descriptions stay with the TextFormats object, so the tests compare pointers and free
 * nothing.
 */
#include "board/text_formats.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/board/board_objects_support.h"
#include "toolkit/font.h"

namespace korvane::testing {
namespace {

// Input counts up to its first NUL, so the explicit length 5 is needed to get the bytes after it
// into the string at all. Bad UTF-8 gives one of two error texts depending on the length: 1022 + 1
// = 1023 bytes still gives the first, 1024 the second. Length alone is no error, as the 5000 valid
// bytes show.
TEST(BoardText, Utf8CheckAndErrorTextsByLength) {
  EXPECT_EQ(boardtext::utf8ToWide(""), "");
  EXPECT_EQ(boardtext::utf8ToWide("Osc \xC3\xA9t\xC3\xA9"), "Osc \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(boardtext::utf8ToWide(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(boardtext::utf8ToWide("bad \xC3"), "KVNSConv_ERROR3");
  std::string exact(1022, 'a');
  EXPECT_EQ(boardtext::utf8ToWide(exact + "\xFF"), "KVNSConv_ERROR3");   // 1023 bytes
  EXPECT_EQ(boardtext::utf8ToWide(exact + "a\xFF"), "KVNSConv_ERROR4");  // 1024 bytes
  EXPECT_EQ(boardtext::utf8ToWide(std::string(5000, 'b')), std::string(5000, 'b'));
}

TEST(BoardText, FamilyOfFontFile) {
  ShippedSkin shipped;
  ASSERT_TRUE(shipped.loaded);
  EXPECT_EQ(fontFamilyOfFile(Skin::instance()->getBodyFontPath()), "DejaVu Sans");
  EXPECT_EQ(fontFamilyOfFile(""), "");
  // The file exists but holds no font, which must give the same empty family as an empty path.
  testenv::TempDir dir;
  writeText(dir / "broken.ttf", "not a font");
  EXPECT_EQ(fontFamilyOfFile(dir / "broken.ttf"), "");
}

class TextFormatsTest : public ::testing::Test {
 protected:
  void SetUp() override { useTemporarySettings(); }
  ShippedSkin shipped;
  TextFormats formats;
};

TEST_F(TextFormatsTest, RolesFromTheSkinInAbsolutePixels) {
  ASSERT_TRUE(shipped.loaded);
  ASSERT_TRUE(writeRegistryInt(settingsRoot, Patchbay_fontSize, 14));
  formats.init();
  // init() has already taken the 14, so putting the default back here must not change the sizes
  // checked below.
  ASSERT_TRUE(writeRegistryInt(settingsRoot, Patchbay_fontSize, Patchbay_fontSizeDefault));
  EXPECT_EQ(formats.family(FontRole::Body), "DejaVu Sans");
  EXPECT_EQ(formats.family(FontRole::Groups), "DejaVu Sans");
  EXPECT_EQ(formats.family(FontRole::State), "DejaVu Sans");  // the condensed file's family
  EXPECT_DOUBLE_EQ(formats.baseSize(FontRole::Body), 14.0);
  EXPECT_DOUBLE_EQ(formats.baseSize(FontRole::State), 10.0);
  PangoFontDescription* body = formats.get(FontRole::Body, 1.0);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(pango_font_description_get_size_is_absolute(body));
  EXPECT_EQ(pango_font_description_get_style(body), PANGO_STYLE_NORMAL);
}

TEST_F(TextFormatsTest, ZoomCachesPerRoleAndItalicGroups) {
  formats.init();
  for (int role = 0; role < kFontRoleCount; ++role)
    EXPECT_EQ(formats.cachedCount(static_cast<FontRole>(role)), 1u);
  PangoFontDescription* base = formats.get(FontRole::Body, 1.0);
  PangoFontDescription* zoomed = formats.get(FontRole::Body, 1.5);
  EXPECT_EQ(formats.get(FontRole::Body, 1.0), base);
  EXPECT_EQ(formats.get(FontRole::Body, 1.5), zoomed);
  formats.get(FontRole::Groups, 1.5);
  formats.get(FontRole::State, 1.5);
  formats.get(FontRole::HUD, 1.5);
  EXPECT_EQ(formats.cachedCount(FontRole::Body), 2u);
  EXPECT_EQ(formats.cachedCount(FontRole::Groups), 2u);
  EXPECT_EQ(formats.cachedCount(FontRole::State), 2u);
  EXPECT_EQ(formats.cachedCount(FontRole::HUD), 1u);
  // HUD does not follow the zoom: 1.5 returns the base description itself, which is why its count
  // stays at 1.
  EXPECT_EQ(formats.get(FontRole::HUD, 1.5), formats.base(FontRole::HUD));
  // Pango stores sizes multiplied by PANGO_SCALE; dividing gives the default 12 times 1.5, so 18.
  EXPECT_DOUBLE_EQ(pango_font_description_get_size(zoomed) / double(PANGO_SCALE), 18.0);
  for (double zoom : {1.0, 0.5, 3.0})
    EXPECT_EQ(pango_font_description_get_style(formats.get(FontRole::Groups, zoom)),
              PANGO_STYLE_ITALIC);
  formats.init();  // a new skin or settings: the caches start again
  EXPECT_EQ(formats.cachedCount(FontRole::Body), 1u);
}

TEST(TextFormatsFallback, MissingFontFileUsesTheProgramsMapping) {
  useTemporarySettings();
  SkinTree tree;
  tree.addSkin(-1, "default", "font.body.normal.windows = Nowhere.ttf\n");
  ASSERT_TRUE(tree.make()->load("default"));
  TextFormats formats;
  testenv::CapturedLog log;
  formats.init();
  EXPECT_NE(log.text().find("Scene initFonts in"), std::string::npos);
  EXPECT_NE(log.text().find("Scene initFonts out"), std::string::npos);
  EXPECT_EQ(formats.family(FontRole::Body), VSTGUI::fontFamilyList("Segoe UI"));
  EXPECT_NE(formats.get(FontRole::Body, 2.0), nullptr);
}

}  // namespace
}  // namespace korvane::testing
