// VST cache and file-list lines as the factory writes and reads them.
#include <gtest/gtest.h>

#include <string>

#include "hosts/common/cache_text.h"
#include "hosts/common/vst2_plugin_entry.h"

namespace {

using korvane::VSTPluginEntry;

VSTPluginEntry entry(std::string dll, std::string name, std::string vendor, bool synth,
                     uint32_t configuration, int32_t ins, int32_t outs) {
  VSTPluginEntry e;
  e.dllPath = std::move(dll);
  e.fileName = "Foo";
  e.name = std::move(name);
  e.vendor = std::move(vendor);
  e.subFolder = "Synths";
  e.typeId = "1886151033";
  e.fourCC = "play";
  e.isSynth = synth;
  e.isConfiguration = configuration;
  e.numInputs = ins;
  e.numOutputs = outs;
  return e;
}

TEST(VST2CacheLine, ReadsTheFieldsByTheReaderRules) {
  struct Row {
    const char* line;
    bool read;
    bool synth;
    uint32_t configuration;
    int32_t ins, outs;
  };
  const Row rows[] = {
      {"a;b;c;d;e;f;g;", true, false, 0, 0, 0},          // seven fields only
      {"a;b;c;d;e;f;g", false, false, 0, 0, 0},          // no ";" after the seventh
      {"", false, false, 0, 0, 0},                       // empty line
      {"a;b;c;d;e;f;g;1;1;-1;-1;", true, true, 1, -1, -1},
      {"a;b;c;d;e;f;g;1;0;-1;-1;", true, true, 0, 0, 0},  // plain entry keeps 0 counts
      {"a;b;c;d;e;f;g;0;1;2;6;", true, false, 1, 2, 6},
      {"a;b;c;d;e;f;g;1", true, true, 0, 0, 0},          // field 8 is the rest of the line
      {"a;b;c;d;e;f;g;0;1", true, false, 0, 0, 0},       // field 9 without ";"
      {"a;b;c;d;e;f;g;0;1;2", true, false, 1, 2, 0},     // no field 11
      {"a;b;c;d;e;f;g;0;1;x7;6z", true, false, 1, 0, 6},  // C runtime number reading
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    VSTPluginEntry e;
    ASSERT_EQ(korvane::parseVSTCacheLine(row.line, e), row.read);
    if (!row.read) continue;
    EXPECT_EQ(e.dllPath, "a");
    EXPECT_EQ(e.fourCC, "g");
    EXPECT_EQ(e.isSynth, row.synth);
    EXPECT_EQ(e.isConfiguration, row.configuration);
    EXPECT_EQ(e.numInputs, row.ins);
    EXPECT_EQ(e.numOutputs, row.outs);
  }
}

TEST(VST2CacheLine, WritesEveryFieldWithItsSemicolonAndReadsItBack) {
  const VSTPluginEntry main = entry("/p/Synths/Foo.so", "Foo Synth", "Maker", true, 1, -1, -1);
  EXPECT_EQ(korvane::formatVSTCacheLine(main),
            "/p/Synths/Foo.so;Foo;Foo Synth;Maker;Synths;1886151033;play;1;1;-1;-1;");
  VSTPluginEntry back;
  ASSERT_TRUE(korvane::parseVSTCacheLine(korvane::formatVSTCacheLine(main), back));
  EXPECT_EQ(back, main);
}

TEST(VST2CacheLine, SeparatorsBackslashesAndLineBreaksInTextsSurviveTheRoundTrip) {
  // Before the escaping, a ";" in a name shifted the later fields and a line break split the
  // line, so boards lost their plug-ins.
  const VSTPluginEntry tricky =
      entry("/p/a|b\\c.so", "Na;me\r\nTwo", "Ven;dor|x\\", false, 1, 2, 6);
  const std::string line = korvane::formatVSTCacheLine(tricky);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(line, "/p/a\\pb\\\\c.so;Foo;Na\\sme\\r\\nTwo;Ven\\sdor\\px\\\\;Synths;1886151033;play;0;1;2;6;");
  VSTPluginEntry back;
  ASSERT_TRUE(korvane::parseVSTCacheLine(line, back));
  EXPECT_EQ(back, tricky);
}

TEST(VST2CacheText, PlainTextAndUnknownEscapesReadAsTheyAre) {
  EXPECT_EQ(korvane::unescapeCacheText("C:\\Plugins\\x"), "C:\\Plugins\\x");
  EXPECT_EQ(korvane::unescapeCacheText("trailing\\"), "trailing\\");
  EXPECT_EQ(korvane::unescapeCacheText(korvane::escapeCacheText("\\s")), "\\s");
  EXPECT_EQ(korvane::escapeCacheText("plain name"), "plain name");
}

TEST(VST2FileListLine, NeedsThreePartsAndIgnoresMore) {
  korvane::FileListRow row;
  EXPECT_FALSE(korvane::parseFileListLine("/p/a.so|123", row));
  ASSERT_TRUE(korvane::parseFileListLine("/p/a.so|123|456|extra", row));
  EXPECT_EQ(row.path, "/p/a.so");
  EXPECT_EQ(row.size, "123");
  EXPECT_EQ(row.stamp, "456");
  ASSERT_TRUE(korvane::parseFileListLine("/p/a.so|123|", row));
  EXPECT_EQ(row.stamp, "");
  const korvane::FileListRow barred{"/p/x|y.so", "10", "20"};
  EXPECT_EQ(korvane::formatFileListLine(barred), "/p/x\\py.so|10|20");
  ASSERT_TRUE(korvane::parseFileListLine(korvane::formatFileListLine(barred), row));
  EXPECT_EQ(row.path, "/p/x|y.so");
}

TEST(VST2FourCharText, ShowsPrintableBytesAndUnderscoresForTheRest) {
  EXPECT_EQ(korvane::fourCharText(0x41567235), "AVr5");
  EXPECT_EQ(korvane::fourCharText(0), "____");
  EXPECT_EQ(korvane::fourCharText(-5), "____");
  EXPECT_EQ(korvane::fourCharText(0x7e201f7f), "~ __");
}

}  // namespace
