// The formatted label: every format code rendered from the value, owner
// texts, and renderings kept inside the 256-byte text.

#include "toolkit/text_label2.h"

#include <gtest/gtest.h>

#include <string>

#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

// Rendering happens while painting, so each case sets the value, paints and only then reads the
// text. A format name selects a built-in rendering, and other formats are used as number formats.
TEST(ToolkitTextLabel2, EachFormatRendersTheValue) {
  struct Case {
    const char* format;
    float scale, offset, exponent;
    const char* initial;
    double value;
    const char* shown;
  };
  // Pan 0.25 is half way from the centre to the left, so 50% L. A linear 0.5 is 20 * log10(0.5),
  // about -6 dB. For MIDI, 0.5 * 127 = 63.5 is shown as 064, and values outside the range are
  // clamped. With "%.2f", scale 10 and exponent 2 give 10 * 0.25 = 2.50, but exponent 0.5 is not
  // applied and leaves 5.00. The offset is added before scaling: (0.5 + 1) * 100 = 150. The
  // owner's text stays for dB values between the two ends.
  const Case cases[] = {
      {"FORMAT_STEREOPAN", 1, 0, 1, nullptr, 0.0, "100% L"},
      {"FORMAT_STEREOPAN", 1, 0, 1, nullptr, 0.25, " 50% L"},
      {"FORMAT_STEREOPAN", 1, 0, 1, nullptr, 0.5, "C"},
      {"FORMAT_STEREOPAN", 1, 0, 1, nullptr, 0.505, "C"},
      {"FORMAT_STEREOPAN", 1, 0, 1, nullptr, double(0.49f), "C"},  // the float threshold itself
      {"FORMAT_STEREOPAN", 1, 0, 1, nullptr, 0.4900000095, "  2% L"},
      {"FORMAT_STEREOPAN", 1, 0, 1, nullptr, 0.75, " 50% R"},
      {"FORMAT_STEREOPAN", 1, 0, 1, nullptr, 1.0, "100% R"},
      {"FORMAT_LINEAR2DB_LINEAR", 1, 0, 1, nullptr, 0.0, "-oo dB"},
      {"FORMAT_LINEAR2DB_LINEAR", 1, 0, 1, nullptr, 1.0, "0 dB"},
      {"FORMAT_LINEAR2DB_LINEAR", 1, 0, 1, nullptr, 0.5, " -6 dB"},
      {"FORMAT_LINEAR2DB_LINEAR", 1, 0, 1, nullptr, 2.0, " +6 dB"},
      {"FORMAT_LINEAR2DB_LINEAR", 1, 0, 1, nullptr, 0.0000009, "-oo dB"},
      {"FORMAT_LINEAR2DB", 1, 0, 1, "set by owner", 0.5, "set by owner"},
      {"FORMAT_LINEAR2DB", 1, 0, 1, "set by owner", 1.0, "0 dB"},
      {"FORMAT_LINEAR2DB", 1, 0, 1, "set by owner", 0.99999, "0 dB"},
      {"FORMAT_LINEAR2DB", 1, 0, 1, "set by owner", 0.0, "-oo dB"},
      {"FORMAT_LINEAR2DB_CONCAVE", 1, 0, 1, "x", 0.3, "x"},
      {"FORMAT_LINEAR2DB_CONCAVE", 1, 0, 1, "x", 0.0, "-oo dB"},
      {"FORMAT_FLOAT2MIDI7", 1, 0, 1, nullptr, 0.0, "000"},
      {"FORMAT_FLOAT2MIDI7", 1, 0, 1, nullptr, 0.5, "064"},
      {"FORMAT_FLOAT2MIDI7", 1, 0, 1, nullptr, 1.0, "127"},
      {"FORMAT_FLOAT2MIDI7", 1, 0, 1, nullptr, 3.0, "127"},
      {"FORMAT_FLOAT2MIDI14", 1, 0, 1, nullptr, 1.0, "16383"},
      {"FORMAT_FLOAT2MIDI14", 1, 0, 1, nullptr, -1.0, "00000"},
      {"%.2f", 10, 0, 2, nullptr, 0.5, "2.50"},
      {"%.2f", 10, 0, 0.5f, nullptr, 0.5, "5.00"},
      {"%.1f Hz", 100, 1, 1, nullptr, 0.5, "150.0 Hz"},
      {"%s", 1, 0, 1, "kept?", 0.5, ""},  // not a number format: nothing is read
      {nullptr, 1, 0, 1, "-oo", 3.6, "-oo"},
      {nullptr, 1, 0, 1, nullptr, 3.6, "4"},
      {"", 1, 0, 1, nullptr, 3.6, "4"},
  };
  for (const Case& c : cases) {
    OffscreenFrame f;
    auto* label = new CTextLabel2(CRect(0, 0, 100, 20), c.initial, c.format, c.scale, c.offset,
                                  c.exponent);
    label->setValue(c.value);
    f.frame->addView(label);
    f.paintAll();
    EXPECT_STREQ(label->getText(), c.shown) << (c.format ? c.format : "(none)") << " " << c.value;
    // Painting clears the dirty flag, also where the owner's text was left as it is.
    EXPECT_FALSE(label->isDirty());
  }
}

TEST(ToolkitTextLabel2, FormatTextsChooseTheirCode) {
  // Names match only in the same case, so "format_stereopan" counts as an ordinary format with
  // code 0. Two names share code 3, whose middle values are left to the owner.
  const struct {
    const char* format;
    int32_t code;
  } cases[] = {{"FORMAT_STEREOPAN", 1},   {"FORMAT_LINEAR2DB_LINEAR", 2},
               {"FORMAT_LINEAR2DB", 3},   {"FORMAT_LINEAR2DB_CONCAVE", 3},
               {"FORMAT_FLOAT2MIDI7", 4}, {"FORMAT_FLOAT2MIDI14", 5},
               {"%.1f", 0},               {"format_stereopan", 0},
               {nullptr, 0}};
  for (const auto& c : cases) {
    CTextLabel2 label(CRect(0, 0, 10, 10), nullptr, c.format);
    EXPECT_EQ(label.getFormatCode(), c.code) << (c.format ? c.format : "(none)");
  }
}

TEST(ToolkitTextLabel2, OwnerTextsAndRenderingsStayInside256Bytes) {
  OffscreenFrame f;
  auto* label = new CTextLabel2(CRect(0, 0, 100, 20), std::string(300, 'a').c_str());
  f.frame->addView(label);
  // 256 bytes hold 255 characters and the terminator, so the 300 are cut.
  EXPECT_EQ(std::string(label->getText()).size(), 255u);
  EXPECT_TRUE(label->isDirty());
  f.paintAll();
  // The label is clean after the paint, and a null text is ignored instead of clearing it or
  // asking for a repaint.
  label->setText(nullptr);
  EXPECT_FALSE(label->isDirty());
  label->setText(std::string(1000, 'b').c_str());
  EXPECT_EQ(std::string(label->getText()), std::string(255, 'b'));
  EXPECT_TRUE(label->isDirty());
  // setValue stores the value only.
  f.paintAll();
  label->setValue(0.7);
  EXPECT_EQ(label->getValue(), 0.7);

  // The format pads the number to 600 characters, more than the text can hold, so the rendering
  // itself has to be cut to 255.
  auto* wide = new CTextLabel2(CRect(0, 0, 100, 20), nullptr, "%600.3f", 1, 0, 1);
  f.frame->addView(wide);
  f.paintAll();
  EXPECT_EQ(std::string(wide->getText()).size(), 255u);
  EXPECT_TRUE(wide->isTypeOf("CTextLabel2"));
  EXPECT_TRUE(wide->isTypeOf("CParamDisplay"));
  // This label builds on the parameter display directly and is no kind of CTextLabel, so code
  // looking for that class name will not find it.
  EXPECT_FALSE(wide->isTypeOf("CTextLabel"));
}

}  // namespace
