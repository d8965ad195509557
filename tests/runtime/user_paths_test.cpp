// The check of file paths that arrive from outside the program: only files inside the user's
// folders, no "..", no links that lead out, writes over existing files logged.

#include "runtime/user_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/settings_store.h"
#include "runtime/command_names.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace korvane {
namespace {

class UserPathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    user = root / "user";
    outside = root / "outside";
    fs::create_directories(user + "/sub");
    fs::create_directories(outside);
    std::ofstream(user + "/a.zprs") << "presets";
    std::ofstream(outside + "/secret.txt") << "secret";
    fs::create_directory_symlink(outside, user + "/escape");
    fs::create_symlink(outside + "/secret.txt", user + "/link.zprs");
    fs::create_symlink(outside + "/nothere", user + "/dangling");
    fs::create_symlink(user + "/a.zprs", user + "/inlink.zprs");
    const std::string folder = user;
    setUserFolderProvider([folder] { return std::vector<std::string>{folder}; });
  }
  void TearDown() override { setUserFolderProvider({}); }

  testenv::TempDir root;
  std::string user;
  std::string outside;
};

TEST_F(UserPathsTest, AcceptsOnlyFilesInsideTheUserFolders) {
  struct Case {
    std::string path;
    UserPathUse use;
    bool accepted;
    std::string resolved;  // when accepted; empty: the path itself
  };
  const UserPathUse R = UserPathUse::Read;
  const UserPathUse W = UserPathUse::Write;
  const std::vector<Case> cases = {
      {user + "/a.zprs", R, true, ""},
      {user + "/a.zprs", W, true, ""},
      {user + "/new.zprs", W, true, ""},
      {user + "/sub/new.zprs", W, true, ""},
      {user + "/./sub/new.zprs", W, true, user + "/sub/new.zprs"},
      {user + "\\sub\\new.zprs", W, true, user + "/sub/new.zprs"},
      {user + "/inlink.zprs", R, true, user + "/a.zprs"},
      {user + "/new.zprs", R, false, ""},
      {user + "/sub/../a.zprs", R, false, ""},
      {user + "/../outside/x.zprs", W, false, ""},
      {user + "/..", R, false, ""},
      {"a.zprs", R, false, ""},
      {"sub/new.zprs", W, false, ""},
      {"", W, false, ""},
      {outside + "/x.zprs", W, false, ""},
      {outside + "/secret.txt", R, false, ""},
      {"/etc/passwd", R, false, ""},
      {"/etc/zimble.zprs", W, false, ""},
      {user + "/escape/x.zprs", W, false, ""},
      {user + "/escape/secret.txt", R, false, ""},
      {user + "/link.zprs", R, false, ""},
      {user + "/link.zprs", W, false, ""},
      {user + "/dangling", W, false, ""},
      {user + "/sub", W, false, ""},
      {user + "/sub", R, false, ""},
      {user + "/sub/", W, false, ""},
      {user + "/missing/x.zprs", W, false, ""},
      {user, R, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + (c.use == R ? " (read)" : " (write)"));
    testenv::CapturedLog log;
    std::string resolved = "stale";
    EXPECT_EQ(checkUserFilePath(c.path, c.use, "Test", resolved), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(resolved, c.resolved.empty() ? c.path : c.resolved);
      EXPECT_EQ(log.text().find("E:"), std::string::npos) << log.text();
    } else {
      EXPECT_TRUE(resolved.empty());
      EXPECT_NE(log.text().find("Test: refused file path"), std::string::npos) << log.text();
    }
  }
  // Nothing was created or changed by checking.
  EXPECT_FALSE(fs::exists(user + "/new.zprs"));
}

TEST_F(UserPathsTest, WritingOverAnExistingFileIsLogged) {
  std::string resolved;
  {
    testenv::CapturedLog log;
    ASSERT_TRUE(checkUserFilePath(user + "/a.zprs", UserPathUse::Write, "Saver", resolved));
    EXPECT_NE(log.text().find("Saver: writing over " + user + "/a.zprs"), std::string::npos);
  }
  testenv::CapturedLog log;
  ASSERT_TRUE(checkUserFilePath(user + "/b.zprs", UserPathUse::Write, "Saver", resolved));
  EXPECT_EQ(log.text().find("writing over"), std::string::npos);
}

TEST_F(UserPathsTest, RefusalLinesStayOnOneLine) {
  testenv::CapturedLog log;
  std::string resolved;
  EXPECT_FALSE(checkUserFilePath("/etc/x\nI:0x forged line", UserPathUse::Write, "T", resolved));
  EXPECT_EQ(log.text().find("\nI:0x forged"), std::string::npos);
  EXPECT_NE(log.text().find("/etc/x?I:0x forged line"), std::string::npos);
}

TEST_F(UserPathsTest, LongestResolvedPathIsBounded) {
  std::string resolved;
  const std::string path = user + "/" + std::string(40, 'n') + ".zprs";
  testenv::CapturedLog log;
  EXPECT_TRUE(checkUserFilePath(path, UserPathUse::Write, "T", resolved, path.size()));
  EXPECT_FALSE(checkUserFilePath(path, UserPathUse::Write, "T", resolved, path.size() - 1));
  EXPECT_NE(log.text().find("too long"), std::string::npos);
}

TEST_F(UserPathsTest, RootAndHomeFoldersOpenNothing) {
  testenv::ScopedEnv env;
  env.set("HOME", root.str());
  std::string resolved;
  testenv::CapturedLog log;
  for (std::string folder : {std::string("/"), root.str(), user + "/escape/.."}) {
    SCOPED_TRACE(folder);
    setUserFolderProvider([folder] { return std::vector<std::string>{folder}; });
    EXPECT_FALSE(checkUserFilePath(user + "/a.zprs", UserPathUse::Read, "T", resolved));
    EXPECT_FALSE(checkUserFilePath(outside + "/y", UserPathUse::Write, "T", resolved));
  }
  // A folder below the home folder is fine.
  const std::string folder = user;
  setUserFolderProvider([folder] { return std::vector<std::string>{"", "relative", folder}; });
  EXPECT_TRUE(checkUserFilePath(user + "/a.zprs", UserPathUse::Read, "T", resolved));
}

TEST(UserFoldersDefault, DocumentsFolderAndChosenFolders) {
  testenv::TempDir dir;
  testenv::ScopedEnv env;
  env.set("XDG_DOCUMENTS_DIR", dir / "docs");
  platform::setSettingsFolder(dir / "settings");
  ASSERT_TRUE(writeRegistryString(settingsRoot, Application_audioDir, dir / "audio"));
  ASSERT_TRUE(writeRegistryString(settingsRoot, Application_mediaDir, "C:\\Media"));
  const std::vector<std::string> folders = defaultUserFolders();
  platform::setSettingsFolder("");
  EXPECT_EQ(folders,
            (std::vector<std::string>{dir / "docs/Korvane/Zimble", dir / "audio", "C:/Media"}));
}

TEST(CommandNames, TablesAnswerExactNamesOnly) {
  std::string help;
  EXPECT_TRUE(findCommandHelp(kRecorderCommands, "filename_set", help));
  EXPECT_EQ(help, "Set the filename for recording:\n[string]");
  for (const char* near : {"Filename_set", "filename_set ", "filename_se", ""}) {
    SCOPED_TRACE(near);
    EXPECT_FALSE(findCommandHelp(kRecorderCommands, near, help));
  }
  std::vector<std::string> names{"first"};
  appendCommandNames(kMatrixCommands, names);
  EXPECT_EQ(names,
            (std::vector<std::string>{"first", "input_name_set", "output_name_set", "cell_set"}));
  std::string_view rest;
  EXPECT_TRUE(stripCommandPrefix("ZIM_", kModuleCommandPrefix, rest));
  EXPECT_EQ(rest, "");
  EXPECT_FALSE(stripCommandPrefix("xZIM_monitor", kModuleCommandPrefix, rest));
  EXPECT_FALSE(stripCommandPrefix("UI", kEditorCommandPrefix, rest));
}

}  // namespace
}  // namespace korvane
