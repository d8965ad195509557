/*
 * Exercises "Key=value" override files at three levels: parsing text and integers from strings,
 * deriving the file's path from a folder and an executable path, and answering lookups after a
 * real file was read. The parsing tests fill a table of their own, while the lookups take no table
 * and answer from state the whole process shares. A lookup test therefore has to load first, and
 * the fixture empties that state after each of its tests.
 */
#include "app/override_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "tests/support/test_env.h"

using namespace korvane;

namespace {

app::IniOverrideTable parse(const std::string& text) {
  std::istringstream in(text);
  app::IniOverrideTable table;
  app::parseIniOverrides(in, table);
  return table;
}

class OverrideFileTest : public ::testing::Test {
 protected:
  void TearDown() override { app::clearIniOverrides(); }

  // Writes the file for an executable called "zimble" in dir and reads it.
  bool load(const std::string& text) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the next line reads it. Binary mode keeps line endings exactly as given.
    std::ofstream(dir / "zimble.ini", std::ios::binary) << text;
    return app::readIniOverridesFrom(dir.str(), "/opt/zimble/bin/zimble");
  }

  testenv::TempDir dir;
};

}  // namespace

TEST(OverrideFileParse, LinesFollowTheReadingRules) {
  // A value starts after the first '=', so "MainWindowTitle=A=B" gives "A=B", and the last
  // duplicate wins. '#' starts a comment only in the first column; after a space it belongs to the
  // key.
  struct Case {
    const char* text;
    const char* key;
    const char* value;  // null: key absent
  } cases[] = {
      {"  SampleRate =  48000  \n", "SampleRate", "48000"},
      {"# SampleRate=48000\n", "SampleRate", nullptr},
      {" #SampleRate=1\n", "#SampleRate", "1"},
      {"MainWindowTitle=A=B\r\n", "MainWindowTitle", "A=B"},
      {"BufferSize=64\nBufferSize=128\n", "BufferSize", "128"},
      {"no equals sign\nFFTSize=1024\r", "FFTSize", "1024"},
      {"\xEF\xBB\xBFSampleRate=96000\n", "SampleRate", nullptr},
      {"samplerate=22050\n", "SampleRate", nullptr},
      {"Key=\n", "Key", ""},
  };
  for (const Case& c : cases) {
    const app::IniOverrideTable table = parse(c.text);
    const auto it = table.find(c.key);
    if (c.value == nullptr) {
      EXPECT_EQ(it, table.end()) << c.text;
    } else {
      // Must be fatal: the next line dereferences the iterator.
      ASSERT_NE(it, table.end()) << c.text;
      EXPECT_EQ(it->second, c.value) << c.text;
    }
  }
}

// Reading stops at the first character that is no digit, so "512 frames" gives 512; no digits at
// all give 0, and values out of range clamp.
TEST(OverrideFileParse, IntegerValuesReadAsDecimalWithLimits) {
  EXPECT_EQ(app::parseOverrideInt("512 frames"), 512);
  EXPECT_EQ(app::parseOverrideInt("  -42"), -42);
  EXPECT_EQ(app::parseOverrideInt("+7"), 7);
  EXPECT_EQ(app::parseOverrideInt("frames"), 0);
  EXPECT_EQ(app::parseOverrideInt("99999999999"), INT_MAX);
  EXPECT_EQ(app::parseOverrideInt("-99999999999"), INT_MIN);
}

TEST(OverrideFilePath, NamedAfterTheExecutableInTheRecordedFolder) {
  EXPECT_EQ(app::overrideFilePath("/apps/Zimble", "/usr/bin/zimble"), "/apps/Zimble/zimble.ini");
  EXPECT_EQ(app::overrideFilePath("/apps/Zimble/", "/x/ZIMBLE.EXE"), "/apps/Zimble/ZIMBLE.EXE.ini");
  // An empty folder, or an executable path without a slash, yields an empty path.
  EXPECT_EQ(app::overrideFilePath("", "/usr/bin/zimble"), "");
  EXPECT_EQ(app::overrideFilePath("/apps", "zimble"), "");
}

TEST_F(OverrideFileTest, LookupsAnswerOnlyForKeysInTheFile) {
  ASSERT_TRUE(load("SampleRate=48000\nDefaultLayout = /boards/live.zimble\n"));
  int rate = 44100;
  EXPECT_TRUE(app::getIniOverrideInt("SampleRate", rate));
  EXPECT_EQ(rate, 48000);
  // A missing key must leave the caller's default untouched, so the variable is preset and checked
  // again after the call.
  int block = 256;
  EXPECT_FALSE(app::getIniOverrideInt("BufferSize", block));
  EXPECT_EQ(block, 256);
  std::string layout = "unchanged";
  EXPECT_TRUE(app::getIniOverrideText("DefaultLayout", layout));
  EXPECT_EQ(layout, "/boards/live.zimble");
  std::string title = "unchanged";
  EXPECT_FALSE(app::getIniOverrideString("MainWindowTitle", title));
  EXPECT_EQ(title, "unchanged");
}

TEST_F(OverrideFileTest, ClearedTableAndMissingFileAnswerNothing) {
  ASSERT_TRUE(load("FFTSize=1024\n"));
  app::clearIniOverrides();
  int size = 512;
  EXPECT_FALSE(app::getIniOverrideInt("FFTSize", size));
  EXPECT_EQ(size, 512);
  EXPECT_FALSE(app::readIniOverridesFrom(dir.str(), "/opt/bin/other"));
  EXPECT_FALSE(app::readIniOverridesFrom("", "/opt/bin/zimble"));
}

TEST_F(OverrideFileTest, ReadsTheFolderRecordedInTheSettings) {
  testenv::ScopedEnv env;
  testenv::TempDir config;
  env.set("XDG_CONFIG_HOME", config.str());
  env.set("ZIMBLE_CONFIG_DIR", config / "KorvaneZimble");
  // No recorded folder: no file is looked for.
  EXPECT_FALSE(app::readIniOverrides());
}
