// Fonts: the shared set, text formats per zoom and text measuring.

#include "toolkit/font.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <cstring>
#include <string>

namespace {

using namespace VSTGUI;

// Checks the table of shared fonts and its named pointers, then how a single font counts
// references, builds Pango descriptions and measures text. A description is made on request for a
// zoom and kept until the size changes, so tests compare pointers to see reuse and read sizes back
// to see scaling. The measuring tests compare extents with one another or with loose bounds,
// because exact widths depend on the fonts installed.
TEST(ToolkitFont, TheSharedSetHasFifteenFontsAndTheTableNamesThem) {
  struct Row {
    const char* face;
    double size;
  };
  // The bound is the library's constant: a smaller count would not compile with fifteen rows, and
  // a larger one would leave rows with a null face that fail the name check.
  const Row rows[kSharedFontCount] = {{"Segoe UI", 12},   {"Segoe UI", 18},    {"Segoe UI", 14},
                                      {"Segoe UI", 12},   {"Segoe UI", 11},    {"Segoe UI", 10},
                                      {"Segoe UI", 9},    {"Segoe UI", 8},     {"Segoe UI", 36},
                                      {"Segoe UI", 40},   {"Courier New", 13}, {"Courier New", 10},
                                      {"Courier New", 8}, {"Courier New", 18}, {"Courier New", 40}};
  for (int i = 0; i < kSharedFontCount; ++i) {
    EXPECT_STREQ(sharedFonts[i].getName(), rows[i].face) << i;
    EXPECT_EQ(sharedFonts[i].getSize(), rows[i].size) << i;
    EXPECT_EQ(sharedFonts[i].getStyle(), 0) << i;
    EXPECT_TRUE(sharedFonts[i].isShared());
  }
  // Addresses are compared, so the names must point into the table and not at equal copies.
  EXPECT_EQ(defaultFont, &sharedFonts[0]);
  EXPECT_EQ(kFontSystem, defaultFont);
  // Frames and parameter displays use the fourth font, not defaultFont.
  EXPECT_EQ(kFontNormal, &sharedFonts[3]);
  const CFontDesc* named[] = {kFontVeryBig, kFontSmall,    kFontVerySmall, kFontTiny,
                              kFontGiant,   kFontMono,     kFontMonoSmall, kFontMonoTiny,
                              kFontMonoBig, kFontMonoGiant};
  // Runs in parallel with the list above: entry 4 pairs kFontGiant with 40, entry 5 kFontMono with
  // 13. Change both together.
  const double sizes[] = {18, 11, 9, 8, 40, 13, 10, 8, 18, 40};
  for (size_t i = 0; i < std::size(named); ++i) {
    EXPECT_TRUE(named[i]->isShared());
    EXPECT_EQ(named[i]->getSize(), sizes[i]);
  }
  EXPECT_STREQ(kFontMono->getName(), "Courier New");
}

TEST(ToolkitFont, ForgettingASharedFontNeverChangesIt) {
  const int32_t count = kFontNormal->getNbReference();
  // An ordinary font would lose five references here. The unchanged count and the working format
  // afterwards show that the calls had no effect.
  for (int i = 0; i < 5; ++i) kFontNormal->forget();
  EXPECT_EQ(kFontNormal->getNbReference(), count);
  EXPECT_NE(kFontNormal->getTextFormat(1.0), nullptr);
  // An ordinary font goes at zero.
  auto* font = new CFontDesc("Segoe UI", 12);
  font->remember();
  font->forget();
  EXPECT_EQ(font->getNbReference(), 1);
  // Drops the last reference, so the pointer must not be used after this.
  font->forget();
}

TEST(ToolkitFont, FormatsAreCachedPerExactZoomAndDroppedBySetSize) {
  CFontDesc font("Segoe UI", 10, kBoldFace | kItalicFace);
  PangoFontDescription* one = font.getTextFormat(1.0);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(font.getTextFormat(1.0), one);
  EXPECT_EQ(pango_font_description_get_weight(one), PANGO_WEIGHT_BOLD);
  EXPECT_EQ(pango_font_description_get_style(one), PANGO_STYLE_ITALIC);
  EXPECT_EQ(pango_font_description_get_size(one), 10 * PANGO_SCALE);
  PangoFontDescription* a = font.getTextFormat(1.5);
  PangoFontDescription* b = font.getTextFormat(1.5000001);
  EXPECT_NE(a, b);
  // Three zooms were requested but two are counted: the format for 1.0 is kept apart from the zoom
  // formats.
  EXPECT_EQ(font.getZoomFormatCount(), 2u);
  EXPECT_EQ(pango_font_description_get_size(a), 15 * PANGO_SCALE);

  // The pointers fetched above belong to the old size and must not be used from here on.
  font.setSize(20);
  EXPECT_EQ(font.getZoomFormatCount(), 0u);
  // The new size is scaled afresh: 20 * 1.5 = 30.
  EXPECT_EQ(pango_font_description_get_size(font.getTextFormat(1.5)), 30 * PANGO_SCALE);
  EXPECT_EQ(pango_font_description_get_size(font.getTextFormat(1.0)), 20 * PANGO_SCALE);
}

TEST(ToolkitFont, ACopySharesNoFormatWithItsSource) {
  CFontDesc source("Courier New", 13, kBoldFace);
  PangoFontDescription* original = source.getTextFormat(1.0);
  CFontDesc copy(source);
  EXPECT_STREQ(copy.getName(), "Courier New");
  EXPECT_EQ(copy.getSize(), 13);
  EXPECT_EQ(copy.getStyle(), kBoldFace);
  // Has to come before the next line, whose getTextFormat call creates the copy's first format.
  EXPECT_FALSE(copy.hasTextFormat());
  EXPECT_NE(copy.getTextFormat(1.0), original);
  EXPECT_FALSE(copy.isShared());
}

TEST(ToolkitFont, MeasuringIgnoresTrailingButNotLeadingSpaces) {
  CFontDesc font("Segoe UI", 12);
  double w = 0, h = 0, wTrailing = 0, wLeading = 0;
  font.getTextExtent("Zimble", w, h);
  font.getTextExtent("Zimble   ", wTrailing, h);
  font.getTextExtent("   Zimble", wLeading, h);
  EXPECT_GT(w, 20);
  EXPECT_DOUBLE_EQ(wTrailing, w);
  EXPECT_GT(wLeading, w + 5);
  // Starts at 1 so that the 0 below proves the width was written. The height still counts a line
  // although no ink is measured.
  double spaces = 1;
  font.getTextExtent("    ", spaces, h);
  EXPECT_EQ(spaces, 0);
  EXPECT_GT(h, 10);
}

TEST(ToolkitFont, TextsWiderThanTheBoxWrap) {
  CFontDesc font("Segoe UI", 12);
  double w1 = 0, h1 = 0;
  font.getTextExtent("word", w1, h1);
  std::string longText;
  for (int i = 0; i < 200; ++i) longText += "word ";
  double w = 0, h = 0;
  font.getTextExtent(longText.c_str(), w, h);
  EXPECT_LE(w, 2000);
  // More than 2.5 single heights means at least three lines, so one break would not be enough.
  EXPECT_GT(h, 2.5 * h1);
}

TEST(ToolkitFont, MissingFacesMapToInstalledFamilies) {
  // "Courier New" resolves to a fixed-width face: equal advances.
  CFontDesc mono("Courier New", 13);
  double wi = 0, wm = 0, h = 0;
  mono.getTextExtent("iiiiiiiiii", wi, h);
  mono.getTextExtent("mmmmmmmmmm", wm, h);
  // Ten narrow and ten wide letters come out alike only in a fixed-width face. In the proportional
  // face below, the wide ones take more than twice the room.
  EXPECT_NEAR(wi, wm, 0.5);
  CFontDesc sans("Segoe UI", 13);
  sans.getTextExtent("iiiiiiiiii", wi, h);
  sans.getTextExtent("mmmmmmmmmm", wm, h);
  EXPECT_GT(wm, 2 * wi);
  EXPECT_NE(fontFamilyList("Segoe UI").find("DejaVu Sans"), std::string::npos);
  EXPECT_NE(fontFamilyList("Courier New").find("Liberation Mono"), std::string::npos);
}

TEST(ToolkitFont, InvalidUtf8MeasuresAsEmpty) {
  CFontDesc font("Segoe UI", 12);
  double w = 5, h = 0;
  // The bytes ff and fe never occur in valid UTF-8. The space after them ends the hex escape,
  // which would otherwise swallow the letters b, a and d as digits.
  font.getTextExtent("\xff\xfe bad", w, h);
  EXPECT_EQ(w, 0);
}

}  // namespace
