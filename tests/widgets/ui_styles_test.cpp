// The style sheet: Default's values and fallbacks, style files read from the user folder (first
// definition wins, derived highlights, skipped blocks and values), lookups by name, scaled fonts,
// and the fillers of the construction records.

#include "widgets/ui_styles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_env.h"
#include "toolkit/control.h"

namespace korvane {
namespace {

using VSTGUI::adjustColorLightness;

// Each test builds a UIStyles and checks it through its public lookups and fillers. Tests of
// loaded styles first put XML files in a temporary folder with the fixture's helpers, then
// construct the object on that folder. Literal colours, sizes and ratios pin down the lookups. The
// filler tests then take most expected values from those same lookups, so they check which id and
// variant feeds each field. googletest creates a new fixture per test, so no style file carries
// over from one test to another.
class UIStylesTest : public ::testing::Test {
 protected:
  // Files must lie below UIStyles in the temporary folder. The parent folders are created first
  // because ofstream does not create them, and the stream is a temporary, so the text is flushed
  // and closed when the statement ends, before a UIStyles is constructed.
  void write(const std::string& relative, const std::string& text) {
    const std::filesystem::path p = std::filesystem::path(dir.str()) / "UIStyles" / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  // Wraps the blocks in the Appearances root that a style file needs, with the style's name taken
  // from the root's attribute and not from the file name. Neither argument is escaped, so both
  // must already be valid XML.
  static std::string style(const std::string& name, const std::string& blocks) {
    return "<?xml version=\"1.0\"?>\n<Appearances name=\"" + name + "\" author=\"me\">" + blocks +
           "</Appearances>\n";
  }
  testenv::TempDir dir;
};

TEST_F(UIStylesTest, DefaultAnswersEveryLookupWithItsTablesOrTheFallbacks) {
  UIStyles s("");
  std::vector<std::string> names;
  s.listStyleNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"Default"});
  EXPECT_EQ(s.getColour("Default", kStyleLabelFont, 0), CColor(0xEE, 0xEE, 0xEE, 0xEE));
  EXPECT_EQ(s.getColour("Default", kStyleLabelFont, 1), CColor(0x00, 0x00, 0x00, 0xF9));
  // Variant 1 lacks ValueOn: the variant-0 colour answers.
  EXPECT_EQ(s.getColour("Default", kStyleValueOn, 1), CColor(0x2E, 0x4F, 0x6E, 0xFF));
  // The expected highlight goes through the same lightness helper, so this pins the base colour
  // and the 0.2 delta without depending on how the helper rounds.
  EXPECT_EQ(s.getColour("Default", kStyleKnobHL, 0),
            adjustColorLightness(CColor(0x5A, 0x7B, 0x9A, 0xFF), 0.2));
  EXPECT_EQ(s.getColour("Default", kStylePeakTicks, 0), CColor(0xC0, 0xC0, 0xC0, 0xFF));
  // Ids below and beyond the valid range give white with zero alpha, which is fully transparent.
  for (int bad : {-1, 20, 1000}) EXPECT_EQ(s.getColour("Default", bad, 0), CColor(255, 255, 255, 0));
  EXPECT_EQ(s.getRect("Default", 2).right, 14);
  // A rectangle id with no entry gives a right edge of 0, and the property lookup below likewise
  // falls back to 0.0.
  EXPECT_EQ(s.getRect("Default", 7).right, 0);
  EXPECT_DOUBLE_EQ(s.getProperty("Default", 0), 0.2);
  EXPECT_DOUBLE_EQ(s.getProperty("Default", 5), 0.0);
  // An unknown name is answered as Default.
  EXPECT_EQ(s.getColour("Nope", kStyleLEDOn, 0), CColor(0xFF, 0, 0, 0xFF));
}

// Fonts are compared by pointer, so the test checks object identity as well as size.
TEST_F(UIStylesTest, FontsAreSharedAtScaleOneAndScaledCopiesAreMadeOnce) {
  UIStyles s("");
  EXPECT_EQ(s.getFont("Default", 0, 1.0), VSTGUI::kFontSmall);
  EXPECT_EQ(s.getFont("Default", 7, 1.0), VSTGUI::kFontSystem);
  CFontDesc* a = s.getFont("Default", 0, 1.5);
  EXPECT_NE(a, VSTGUI::kFontSmall);
  // 16.5 is the small font's size of 11 times 1.5.
  EXPECT_DOUBLE_EQ(a->getSize(), 16.5);
  // Asking again with the same id and scale must return the same object. The filler tests rely on
  // this when they compare font pointers.
  EXPECT_EQ(s.getFont("Default", 0, 1.5), a);
  EXPECT_EQ(s.getFont("Default", 99, 1.0), VSTGUI::defaultFont);
}

TEST_F(UIStylesTest, StyleFilesLoadInPathOrderAndKeepTheirFirstDefinitions) {
  // The file in b is written before the one in a, so creation order and path order disagree and
  // only sorting by path gives the colour expected below.
  write("b/dark.xml", style("Dark", R"(<A os="Windows"><Color id="LabelFont" value="#01020304"/></A>)"));
  write("a/dup.xml", style("Dark", R"(<A os="Windows"><Color id="LabelFont" value="#AABBCCDD"/></A>)"));
  // A well-formed file with another root element, then one whose XML is cut off. Neither may add a
  // name to the list or stop the other files from loading.
  write("c/root.xml", "<Other name=\"X\"/>");
  write("c/broken.xml", "<Appearances name=\"Y\"");
  UIStyles s(dir.str());
  std::vector<std::string> names;
  s.listStyleNames(names);
  // Styles that share a name are not merged: both stay listed, after Default.
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Dark", "Dark"}));
  // Two styles of one name: the one whose path sorts first answers.
  EXPECT_EQ(s.getColour("Dark", kStyleLabelFont, 1), CColor(0xAA, 0xBB, 0xCC, 0xDD));
  s.selectStyle("Dark");
  EXPECT_EQ(s.currentStyleName(), "Dark");
  // Selecting an unknown name leaves the current selection alone and does not fall back to
  // Default.
  s.selectStyle("Missing");
  EXPECT_EQ(s.currentStyleName(), "Dark");
}

TEST_F(UIStylesTest, OneFileShowsWhatItDefinesAndDefaultShowsThrough) {
  // Only blocks whose os is Windows count here, whatever their tag. The Mac block and the one
  // without os come before D, so if either were read, its ValueOff would win as the first
  // definition and the 0x20 check below would fail. D adds ValueOff, but its LabelFont loses to
  // A's. Colours are a hash and eight hex digits, red first and alpha last. LEDOn lacks the alpha
  // digits; LEDOff lacks the hash yet has the nine characters of a valid value, so a length check
  // alone would not reject it.
  write("dark.xml", style("Dark", R"(<A os="Windows" highlight_Luminance="0.1">
      <Color id="ContainerBackground" value="#10203040"/>
      <Color id="LabelFont" value="#01020304"/>
      <Color id="LabelFont" value="#FFFFFFFF"/>
      <Color id="Knob" value="#40404040"/>
      <Color id="ValueOn" value="#12345678"/>
      <Color id="ValueOnHL" value="#0A0B0C0D"/>
      <Color id="LEDOn" value="#123456"/>
      <Color id="LEDOff" value="123456789"/>
      <Property id="OnOffRoundedRectRatio" value="0.35"/>
    </A>
    <B os="Mac"><Color id="ValueOff" value="#99999999"/></B>
    <C><Color id="ValueOff" value="#98989898"/></C>
    <D os="Windows"><Color id="LabelFont" value="#55555555"/><Color id="ValueOff" value="#20202020"/></D>)"));
  UIStyles s(dir.str());
  // A const reference to the same object, so the colour lookup must stay callable on a const
  // UIStyles.
  const UIStyles& d = s;
  EXPECT_EQ(s.getColour("Dark", kStyleContainerBackground, 1), CColor(0x10, 0x20, 0x30, 0x40));
  EXPECT_EQ(s.getColour("Dark", kStyleLabelFont, 1), CColor(1, 2, 3, 4));  // first wins
  // Derived highlights use their block's delta; one given in the file is kept.
  EXPECT_EQ(s.getColour("Dark", kStyleKnobHL, 1), adjustColorLightness(CColor(0x40, 0x40, 0x40, 0x40), 0.1));
  // Deriving a highlight from ValueOn must not overwrite the explicit one.
  EXPECT_EQ(s.getColour("Dark", kStyleValueOnHL, 1), CColor(0x0A, 0x0B, 0x0C, 0x0D));
  // The highlight comes from the LabelFont that was kept, not from the discarded white duplicate.
  EXPECT_EQ(s.getColour("Dark", kStyleLabelFontHL, 1), adjustColorLightness(CColor(1, 2, 3, 4), 0.1));
  // The later block's ValueOff has no delta of its own: its highlight is derived with 0.
  EXPECT_EQ(s.getColour("Dark", kStyleValueOff, 1), CColor(0x20, 0x20, 0x20, 0x20));
  EXPECT_EQ(s.getColour("Dark", kStyleValueOffHL, 1), adjustColorLightness(CColor(0x20, 0x20, 0x20, 0x20), 0.0));
  // Malformed values are ignored: Default shows through.
  EXPECT_EQ(s.getColour("Dark", kStyleLEDOn, 1), d.getColour("Default", kStyleLEDOn, 0));
  EXPECT_EQ(s.getColour("Dark", kStyleLEDOff, 1), d.getColour("Default", kStyleLEDOff, 0));
  // Knob, value and LED colours are asked with variant 0: the file's variant-1 values stay out.
  EXPECT_EQ(s.getColour("Dark", kStyleKnob, 0), d.getColour("Default", kStyleKnob, 0));
  // Property 0 is the file's OnOffRoundedRectRatio, replacing Default's 0.2. The button filler
  // below passes the same 0.35 on as its round ratio.
  EXPECT_DOUBLE_EQ(s.getProperty("Dark", 0), 0.35);
  // Fonts of a loaded style are Default's, unscaled.
  EXPECT_EQ(s.getFont("Dark", 0, 2.0), VSTGUI::kFontSmall);

  VSTGUI::OnOffButtonDesc button;
  // With variant 1 the font colour comes from the file, while the on colour is looked up with
  // variant 0, so Default's ValueOn is used although the file defines one.
  s.fillOnOffButtonStyle(button, "Dark", 1, 1.0);
  EXPECT_FLOAT_EQ(button.roundRatio, 0.35f);
  EXPECT_EQ(button.fontColor, CColor(1, 2, 3, 4));
  EXPECT_EQ(button.onColor, d.getColour("Default", kStyleValueOn, 0));
  EXPECT_EQ(button.pressedColor, VSTGUI::colorRed);  // untouched
}

TEST_F(UIStylesTest, FillersWriteTheirFieldsAndPaletteOneAdds) {
  UIStyles s("");
  // Expected colours come from the object under test, so these checks cover the choice of id and
  // variant, not the colour values themselves.
  auto c = [&](int id, int v) { return s.getColour("Default", id, v); };
  for (int v : {0, 1}) {
    // Adds the variant to any failure message, since both passes share the same lines.
    SCOPED_TRACE(v);
    VSTGUI::TextEditorDesc e;
    s.fillTextEditorStyle(e, "Default", v, 1.0);
    EXPECT_EQ(e.frameColor, c(kStyleValueOff, 0));
    EXPECT_EQ(e.fontColorInactive, c(kStyleLabelFontDisabled, v));
    EXPECT_EQ(e.drawStyle, v == 1 ? 2 : 0);
    // Variant 1 swaps the edit background for the value highlight, which is still looked up with
    // variant 0.
    EXPECT_EQ(e.editBackColor, v == 1 ? c(kStyleValueOnHL, 0) : c(kStyleContainerBackground, v));
    EXPECT_EQ(e.fontColorHover, v == 1 ? c(kStyleLabelFontOn, v) : c(kStyleValueTextHL, v));

    VSTGUI::TextDisplayDesc t;
    s.fillTextDisplayStyle(t, "Default", v, 2.0);
    EXPECT_EQ(t.textAlign, 0);
    EXPECT_DOUBLE_EQ(t.font->getSize(), 22.0);
    EXPECT_EQ(t.backDrawStyle, v == 1 ? 1 : 0);
    EXPECT_EQ(t.editFontColor, v == 1 ? c(kStyleLabelFontOn, v) : c(kStyleLabelFont, v));

    VSTGUI::KnobDesc k;
    s.fillCZ03KnobStyle(k, "Default", v, 1.0);
    EXPECT_EQ(k.valueFormat, "%g");
    EXPECT_EQ(k.pointerFillColor, c(kStyleValueOn, 0));
    EXPECT_EQ(k.bodyFillColorHover, c(kStyleKnobHL, 0));
    EXPECT_DOUBLE_EQ(k.wheelStep, 0.04);
    EXPECT_EQ(k.editBackColor, v == 1 ? c(kStyleValueOnHL, 0) : VSTGUI::colorTransparent);
  }
  VSTGUI::ButtonStyle button;
  s.fillTextButtonStyle(button, "Default", 1, 1.0);
  EXPECT_TRUE(button.keyEnabled);
  EXPECT_FLOAT_EQ(button.roundRatio, 0.2f);
  EXPECT_EQ(button.fontColorHover, c(kStyleLabelFontHL, 1));
  EXPECT_EQ(button.inactiveColor, VSTGUI::colorGrey);  // untouched
  VSTGUI::TransportButtonDesc transport;
  // This filler takes no scale.
  s.fillTransportButtonStyle(transport, "Default", 1);
  EXPECT_EQ(transport.colorPressedHover, c(kStyleValueOnHL, 0));
  EXPECT_EQ(transport.colorInactive, c(kStyleLabelFontDisabled, 1));
  VSTGUI::LEDDesc led;
  s.fillLEDStyle(led, "Default", 1, 1.5);
  // 21 is 14 times 1.5, so the shape rectangle grows with the scale.
  EXPECT_DOUBLE_EQ(led.onShapeRect.right, 21.0);
  EXPECT_EQ(led.offFillColor, c(kStyleLEDOff, 0));
  EXPECT_EQ(led.onFillColor, c(kStyleLEDOn, 0));
}

TEST_F(UIStylesTest, SliderFillerWritesItsFieldsForBothVariantsAndLeavesTheRest) {
  UIStyles s("");
  auto c = [&](int id, int v) { return s.getColour("Default", id, v); };
  // An unfilled record serves as the reference for fields the filler must leave alone, so the test
  // need not repeat their default values.
  const VSTGUI::SliderDesc defaults;
  for (int v : {0, 1}) {
    SCOPED_TRACE(v);
    VSTGUI::SliderDesc d;
    s.fillSliderStyle(d, "Default", v, 1.5);
    CFontDesc* font = s.getFont("Default", 0, 1.5);
    EXPECT_DOUBLE_EQ(font->getSize(), 16.5);
    EXPECT_EQ(d.labelFont, font);
    EXPECT_EQ(d.valueFont, font);
    EXPECT_EQ(d.entryFont, font);
    EXPECT_FALSE(d.isVertical);
    EXPECT_DOUBLE_EQ(d.wheelStep, 0.01);
    EXPECT_TRUE(d.trackClickJumps);
    EXPECT_TRUE(d.valueOnHover);
    EXPECT_EQ(d.labelAlign, 0);
    EXPECT_EQ(d.handleDrawStyle, 1);
    EXPECT_EQ(d.handleShape, 1);
    // Value colours always from variant 0, text colours from the caller's.
    EXPECT_EQ(d.handleColor, c(kStyleKnob, 0));
    EXPECT_EQ(d.handleColorHover, c(kStyleKnobHL, 0));
    EXPECT_EQ(d.trackColor, c(kStyleValueOff, 0));
    EXPECT_EQ(d.trackColorHover, c(kStyleValueOffHL, 0));
    EXPECT_EQ(d.fillColor, c(kStyleValueOn, 0));
    EXPECT_EQ(d.fillColorHover, c(kStyleValueOnHL, 0));
    EXPECT_EQ(d.entryFontColor, c(kStyleLabelFont, v));
    EXPECT_EQ(d.entryBackColor, c(kStyleContainerBackground, v));
    EXPECT_EQ(d.labelColor, c(kStyleLabelFont, v));
    EXPECT_EQ(d.valueColor, c(kStyleValueTextHL, v));
    // Untouched fields keep the record's defaults.
    EXPECT_EQ(d.trackColorInactive, defaults.trackColorInactive);
    EXPECT_EQ(d.handleFrameColor, defaults.handleFrameColor);
    EXPECT_EQ(d.fillColorInactive, defaults.fillColorInactive);
    EXPECT_EQ(d.valueAlign, defaults.valueAlign);
    EXPECT_EQ(d.valueFormat, defaults.valueFormat);
    EXPECT_EQ(d.textEntryEnabled, defaults.textEntryEnabled);
    EXPECT_FLOAT_EQ(d.handleRoundness, defaults.handleRoundness);
  }
  // Label colours follow the variant, value colours do not.
  VSTGUI::SliderDesc light, dark;
  s.fillSliderStyle(light, "Default", 0, 1.0);
  s.fillSliderStyle(dark, "Default", 1, 1.0);
  // The loop would still pass if the lookup ignored the variant, because both sides would change
  // together. Comparing two filled records catches that.
  EXPECT_NE(light.labelColor, dark.labelColor);
  EXPECT_EQ(light.fillColor, dark.fillColor);
}

TEST_F(UIStylesTest, KnobFillerWritesFontsTextColoursAndTheNumberFieldForBothVariants) {
  UIStyles s("");
  auto c = [&](int id, int v) { return s.getColour("Default", id, v); };
  const VSTGUI::CZ01KnobDesc defaults;
  // One row of expected colours per variant, for the fields whose source id changes with it.
  struct Case {
    UIStyleVariant variant;
    CColor fontColor, fontColorHL, editFontColor, editBackColor;
  };
  // Variant 0 leaves the edit background at the record's default; variant 1 sets it to the value
  // highlight.
  const Case cases[] = {
      {0, c(kStyleLabelFont, 0), c(kStyleValueTextHL, 0), c(kStyleLabelFont, 0),
       defaults.editBackColor},
      {1, c(kStyleLabelFont, 1), c(kStyleLabelFontOn, 1), c(kStyleLabelFontOn, 1),
       c(kStyleValueOnHL, 0)},
  };
  CFontDesc* font = s.getFont("Default", 0, 1.5);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.variant);
    VSTGUI::CZ01KnobDesc d;
    s.fillKnobStyle(d, "Default", k.variant, 1.5);
    EXPECT_EQ(d.font, font);
    EXPECT_EQ(d.editFont, font);
    EXPECT_EQ(d.fontColor, k.fontColor);
    EXPECT_EQ(d.fontColorHL, k.fontColorHL);
    EXPECT_EQ(d.editFontColor, k.editFontColor);
    EXPECT_EQ(d.editBackColor, k.editBackColor);
    EXPECT_EQ(d.format, "%g");
    EXPECT_FALSE(d.drawTrack);
    EXPECT_FALSE(d.drawValueArc);
    // Untouched fields keep the record's defaults.
    EXPECT_TRUE(d.drawValueText);
    EXPECT_EQ(d.fillColor, defaults.fillColor);
    EXPECT_EQ(d.trackColorHL, defaults.trackColorHL);
    EXPECT_EQ(d.secondaryTextFont, defaults.secondaryTextFont);
    EXPECT_EQ(d.secondaryTextColor, defaults.secondaryTextColor);
    EXPECT_EQ(d.textKind, defaults.textKind);
    EXPECT_EQ(d.textEntry, defaults.textEntry);
    EXPECT_DOUBLE_EQ(d.stepsPerPixel, defaults.stepsPerPixel);
  }
}

TEST_F(UIStylesTest, ExpandViewButtonFillerWritesTheFaceAndTitleForBothVariants) {
  UIStyles s("");
  auto c = [&](int id, int v) { return s.getColour("Default", id, v); };
  const VSTGUI::ExpandViewButtonDesc defaults;
  // Pairs a colour member with the id and variant it must be filled from, so one loop can check
  // them all. The name is there only to identify the field in a failure message.
  struct Field {
    const char* name;
    VSTGUI::CColor VSTGUI::ExpandViewButtonDesc::*member;
    int id;
    int variant;  // -1: the caller's
  };
  const Field written[] = {
      {"offColor", &VSTGUI::ExpandViewButtonDesc::offColor, kStyleValueOff, 0},
      {"onColor", &VSTGUI::ExpandViewButtonDesc::onColor, kStyleValueOn, 0},
      {"offColorHover", &VSTGUI::ExpandViewButtonDesc::offColorHover, kStyleValueOffHL, 0},
      {"onColorHover", &VSTGUI::ExpandViewButtonDesc::onColorHover, kStyleValueOnHL, 0},
      {"fontColor", &VSTGUI::ExpandViewButtonDesc::fontColor, kStyleLabelFont, -1},
      {"fontColorHover", &VSTGUI::ExpandViewButtonDesc::fontColorHover, kStyleLabelFontHL, -1},
  };
  for (int v : {0, 1}) {
    SCOPED_TRACE(v);
    VSTGUI::ExpandViewButtonDesc d;
    s.fillExpandViewButtonStyle(d, "Default", v, 2.0);
    for (const Field& f : written)
      EXPECT_EQ(d.*f.member, c(f.id, f.variant < 0 ? v : f.variant)) << f.name;
    // The ratio stays 0.2 at scale 2.0, while the font below doubles from 11 to 22.
    EXPECT_FLOAT_EQ(d.roundRatio, 0.2f);
    EXPECT_EQ(d.font, s.getFont("Default", 0, 2.0));
    EXPECT_DOUBLE_EQ(d.font->getSize(), 22.0);
    // Everything else keeps the record's defaults.
    EXPECT_EQ(d.inactiveColor, defaults.inactiveColor);
    // Filling a style does not attach the record to any view: both pointers stay null.
    EXPECT_EQ(d.target, nullptr);
    EXPECT_EQ(d.parent, nullptr);
    EXPECT_EQ(d.showPressed, defaults.showPressed);
    EXPECT_EQ(d.collapseOnRemove, defaults.collapseOnRemove);
    EXPECT_EQ(d.title, defaults.title);
    EXPECT_EQ(d.viewRect, defaults.viewRect);
  }
}

}  // namespace
}  // namespace korvane
