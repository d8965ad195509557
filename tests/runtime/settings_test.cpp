/*
 * Exercises the settings functions through a real file in a temporary folder: single values,
 * lists, the machine's values, a damaged file and a failed write. The fixture sends std::cout to a
 * buffer, so a test can check what was logged as well as what was returned. Values written through
 * the functions are mostly read back the same way; some tests create or load the file directly to
 * reach states and details those calls do not show.
 */
#include "runtime/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/settings_store.h"
#include "runtime/config_keys.h"

namespace fs = std::filesystem;
using namespace korvane;

namespace {

// Points the settings at a fresh folder and collects the log lines.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zimble-settings-XXXXXX";
    dir_ = mkdtemp(tmpl);
    platform::setSettingsFolder(dir_.string());
    // Replaces the buffer behind std::cout, so log lines land in log_; the old buffer is kept for
    // TearDown.
    oldCout_ = std::cout.rdbuf(log_.rdbuf());
  }
  void TearDown() override {
    // Has to happen before the fixture is destroyed, or std::cout would go on pointing at the
    // buffer inside log_.
    std::cout.rdbuf(oldCout_);
    platform::setSettingsFolder("");
    fs::remove_all(dir_);
  }
  // Returns the text logged since the last call and empties the buffer, so each check covers just
  // the steps between two calls.
  std::string takeLog() {
    std::string s = log_.str();
    log_.str("");
    return s;
  }
  fs::path file() const { return dir_ / "settings.conf"; }

  fs::path dir_;
  std::ostringstream log_;
  std::streambuf* oldCout_ = nullptr;
};

// Starts from an empty list because the read appends; the result is then exactly what is stored.
std::vector<std::string> readList(const char* base) {
  std::vector<std::string> list;
  EXPECT_TRUE(readRegistryStringList(settingsRoot, base, list));
  return list;
}

}  // namespace

TEST_F(SettingsTest, FailedReadsKeepTheDefaultQuietly) {
  int blockSize = DSP_bufferSizeDefault;
  std::string skin = Application_skinNameDefault;
  // Empty store: no file yet.
  EXPECT_FALSE(readRegistryInt(settingsRoot, DSP_bufferSize, blockSize));
  EXPECT_FALSE(readRegistryString(settingsRoot, Application_skinName, skin, 1));
  // Other values present, these missing; and a key path that does not exist.
  ASSERT_TRUE(writeRegistryInt(settingsRoot, DSP_sampleRate, 48000));
  EXPECT_FALSE(readRegistryInt(settingsRoot, DSP_bufferSize, blockSize));
  EXPECT_FALSE(readRegistryString(settingsRoot, Application_skinName, skin, 1));
  // DSP_sampleRate exists by now, but under settingsRoot; the same name under another key must not
  // be found.
  EXPECT_FALSE(readRegistryInt("Software\\Nobody", DSP_sampleRate, blockSize));
  EXPECT_EQ(blockSize, 256);
  EXPECT_EQ(skin, "default");
  // A missing value is an ordinary case, so none of the failed reads may leave a log line.
  EXPECT_EQ(takeLog(), "");
}

TEST_F(SettingsTest, ValueOfTheOtherTypeIsAFailedRead) {
  ASSERT_TRUE(writeRegistryString(settingsRoot, OSC_server, "1"));
  ASSERT_TRUE(writeRegistryInt(settingsRoot, UI_appearanceName, 5));
  int server = OSC_serverDefault;
  std::string appearance = UI_appearanceNameDefault;
  // The text "1" is not converted to a number, nor the number 5 below to text; both variables keep
  // their defaults.
  EXPECT_FALSE(readRegistryInt(settingsRoot, OSC_server, server));
  EXPECT_FALSE(readRegistryString(settingsRoot, UI_appearanceName, appearance));
  EXPECT_EQ(server, 0);
  EXPECT_EQ(appearance, "Default");
  // Writing the other type replaces the value.
  ASSERT_TRUE(writeRegistryInt(settingsRoot, OSC_server, 1));
  EXPECT_TRUE(readRegistryInt(settingsRoot, OSC_server, server));
  EXPECT_EQ(server, 1);
}

TEST_F(SettingsTest, IntegersAndTextsOfAnyLengthReadBack) {
  for (int v : {0, -1, 3210, INT32_MIN, INT32_MAX}) {
    ASSERT_TRUE(writeRegistryInt(settingsRoot, OSC_serverPort, v));
    // Differs from all the values tested, so a read that returns true without storing anything is
    // noticed.
    int got = 12345;
    EXPECT_TRUE(readRegistryInt(settingsRoot, OSC_serverPort, got));
    EXPECT_EQ(got, v);
  }
  for (size_t length : {0, 1, 259, 260, 261, 5000, 200000}) {
    std::string text(length, 'p');
    // The file holds one entry per line, so a line break inside a text must be stored in a way
    // that does not end the entry. Lengths 0 and 1 are left without one.
    if (length > 2) text[length / 2] = '\n';
    ASSERT_TRUE(writeRegistryString(settingsRoot, VST_path_x64, text));
    // For length 0 the read must replace this with an empty text: a stored empty value is a
    // successful read, not a missing one.
    std::string got = "default";
    EXPECT_TRUE(readRegistryString(settingsRoot, VST_path_x64, got, 1)) << length;
    EXPECT_EQ(got, text) << length;
  }
}

TEST_F(SettingsTest, RootZeroReadsTheMachineNotTheUser) {
  const char* osKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // Stored under the same key and name that the machine side answers to, so mixing up the two
  // sides would show in the text read.
  ASSERT_TRUE(writeRegistryString(osKey, "ProductName", "user's own"));
  std::string user, machine = "unset";
  EXPECT_TRUE(readRegistryString(osKey, "ProductName", user, 1));
  EXPECT_EQ(user, "user's own");

  const bool haveOsRelease = fs::exists("/etc/os-release") || fs::exists("/usr/lib/os-release");
  // With root 0 the answer depends on the system's os-release file, so success is expected only
  // where one of its two usual places has it.
  EXPECT_EQ(readRegistryString(osKey, "ProductName", machine, 0), haveOsRelease);
  if (haveOsRelease) {
    EXPECT_NE(machine, "user's own");
    EXPECT_FALSE(machine.empty());
  }
  // The machine side is read-only and knows only its own values.
  std::string untouched = "keep";
  EXPECT_FALSE(readRegistryString(settingsRoot, DSP_sampleRate, untouched, 0));
  EXPECT_FALSE(readRegistryString(osKey, "NoSuchValue", untouched, 2));
  EXPECT_EQ(untouched, "keep");
}

TEST_F(SettingsTest, WritingCreatesTheKeyPath) {
  const char* deep = "Software\\KorvaneZimble\\Deep\\Er";
  ASSERT_TRUE(writeRegistryInt(deep, "n", 4));
  int n = 0;
  EXPECT_TRUE(readRegistryInt(deep, "n", n));
  EXPECT_EQ(n, 4);
  // The value lies in a key below settingsRoot; a read looks in the named key and does not search
  // the keys under it.
  EXPECT_FALSE(readRegistryInt(settingsRoot, "n", n));

  ASSERT_TRUE(writeRegistryDefaultValue("Software\\Classes", ".zimble", "Zimble.layout"));
  std::string def;
  // The subkey is joined to the key path, so the default value is found under
  // Software\Classes\.zimble.
  EXPECT_TRUE(readRegistryString("Software\\Classes\\.zimble", "", def));
  EXPECT_EQ(def, "Zimble.layout");
  // Loads the file through a separate object to see the keys themselves. Nothing was written
  // directly into Software\KorvaneZimble\Deep, yet it exists as the parent of the key that was.
  platform::SettingsTree tree;
  ASSERT_TRUE(platform::SettingsFile(dir_.string()).load(tree));
  EXPECT_TRUE(tree.hasKey("Software\\Classes"));
  EXPECT_TRUE(tree.hasKey("Software\\KorvaneZimble\\Deep"));
}

TEST_F(SettingsTest, ListsReadBackWhatWasWritten) {
  using List = std::vector<std::string>;
  // Entries are stored under numbered names and a read ends at the first missing number. An empty
  // entry between others must therefore be stored, while trailing ones are dropped: "a", "", ""
  // reads back as "a". When 2 entries replace 5, the old third one must be gone, or the read would
  // run on into it.
  struct Case {
    const char* what;
    List before;  // written first
    List write;
    List want;
  } cases[] = {
      {"empty entry in the middle", {}, {"a", "", "c"}, {"a", "", "c"}},
      {"trailing empty entries", {}, {"a", "", ""}, {"a"}},
      {"shorter over longer", {"1", "2", "3", "4", "5"}, {"x", "y"}, {"x", "y"}},
      {"empty list clears", {"1", "2"}, {}, {}},
      {"all empty clears", {"1", "2", "3"}, {"", "", "", "", "", "", "", "", ""}, {}},
      {"more than ten", {}, List(12, "f"), List(12, "f")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case without a file, so that it does not depend on the previous case having been
    // cleared.
    fs::remove(file());
    ASSERT_TRUE(writeRegistryStringList(settingsRoot, recentFilesBaseName, c.before));
    EXPECT_TRUE(writeRegistryStringList(settingsRoot, recentFilesBaseName, c.write));
    EXPECT_EQ(readList(recentFilesBaseName), c.want);
  }
  EXPECT_EQ(takeLog(), "");
}

TEST_F(SettingsTest, ListReadsAppendAndStopAtTheFirstMissingNumber) {
  ASSERT_TRUE(writeRegistryString(settingsRoot, "file1", "one"));
  ASSERT_TRUE(writeRegistryString(settingsRoot, "file2", "two"));
  // There is no file3, so the read stops after "two" and never reaches this value.
  ASSERT_TRUE(writeRegistryString(settingsRoot, "file4", "four"));
  std::vector<std::string> list = {"kept"};
  EXPECT_TRUE(readRegistryStringList(settingsRoot, "file", list));
  EXPECT_TRUE(readRegistryStringList(settingsRoot, "file", list));
  // Reading twice adds the entries twice: nothing already in the list is removed or compared,
  // which gives 1 + 2 + 2 entries.
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "one", "two", "one", "two"}));
  // A list that is not there appends nothing and still succeeds.
  EXPECT_TRUE(readRegistryStringList(settingsRoot, "other", list));
  EXPECT_EQ(list.size(), 5u);
}

TEST_F(SettingsTest, DamagedFileIsLoggedOnceAndItsReadableValuesSurviveAWrite) {
  // The third line is unreadable, with good values before and after it, so reading has to continue
  // past the damage.
  std::ofstream(file()) << "[Software\\KorvaneZimble]\n"
                           "int DSP.sampleRate=48000\n"
                           "\x01garbage\n"
                           "text Application.skinName=dark\n";
  int rate = DSP_sampleRateDefault, size = DSP_bufferSizeDefault;
  EXPECT_TRUE(readRegistryInt(settingsRoot, DSP_sampleRate, rate));
  EXPECT_FALSE(readRegistryInt(settingsRoot, DSP_bufferSize, size));
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(size, 256);
  const std::string log = takeLog();
  // Two reads have met the damaged file by now, but it is reported once.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(log.rfind("E:0x", 0), 0u) << log;
  EXPECT_NE(log.find("line 3"), std::string::npos) << log;

  ASSERT_TRUE(writeRegistryInt(settingsRoot, DSP_bufferSize, 64));
  // The write replaces the damaged file, and the log names settings.conf.damaged when that
  // happens.
  EXPECT_NE(takeLog().find("settings.conf.damaged"), std::string::npos);
  std::string skin;
  EXPECT_TRUE(readRegistryString(settingsRoot, Application_skinName, skin));
  EXPECT_TRUE(readRegistryInt(settingsRoot, DSP_sampleRate, rate));
  EXPECT_TRUE(readRegistryInt(settingsRoot, DSP_bufferSize, size));
  EXPECT_EQ(skin, "dark");
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(size, 64);
  // After the write the file is readable throughout, so these reads have nothing to report.
  EXPECT_EQ(takeLog(), "");
}

TEST_F(SettingsTest, FailedWriteIsReportedAndLogged) {
  // A folder in this place stops the write whatever the user's rights are, whereas removed write
  // permission would not stop root.
  fs::create_directory(file());  // the file's place is taken by a folder
  EXPECT_FALSE(writeRegistryInt(settingsRoot, DSP_bufferSize, 64));
  EXPECT_FALSE(writeRegistryStringList(settingsRoot, "file", {"a"}));
  EXPECT_NE(takeLog().find("E:0x"), std::string::npos);
  // Flushing still succeeds here, although the writes before it failed.
  EXPECT_TRUE(flushSettings(settingsRoot));
}
