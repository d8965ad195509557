/*
 * Checks the folder, seeding and desktop-association functions against real files under temporary
 * directories. The fixture points HOME and the XDG variables at those directories before each test
 * body, so the functions under test resolve their paths there. Tests then write input files, call
 * a function and read back what landed on disk. Two pure text functions are checked without the
 * fixture, and the last test asks the desktop's own command-line tools whether they see the
 * result.
 */
#include "app/folders.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"

using namespace korvane;
namespace fs = std::filesystem;
using startup_test::readFile;

namespace {

void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the caller's next step.
  std::ofstream(path) << text;
}

// Runs a command line; its exit status and standard output.
int run(const std::string& command, std::string* out = nullptr) {
  // popen hands the string to a shell and captures standard output only, so callers quote paths
  // and add 2>&1 when they want the error text too.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  std::string text;
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  const int status = ::pclose(pipe);
  if (out != nullptr) *out = text;
  // pclose gives a wait status, not an exit code. A shell ended by a signal yields -1, the same as
  // a failed popen, so comparing with 0 covers both.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTool(const char* name) {
  return run(std::string("command -v ") + name + " >/dev/null") == 0;
}

// Members are destroyed in reverse order, so env goes before the two directories its variables
// point into.
class FoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", home.str());
    env.set("XDG_DATA_HOME", home / "data");
    env.set("XDG_CONFIG_HOME", home / "config");
    env.set("XDG_DOCUMENTS_DIR", home / "docs");
    // The temporary folder comes first because the shared entry is expected under it, not under
    // /usr/share.
    env.set("XDG_DATA_DIRS", shared.str() + ":/usr/share");
  }
  testenv::TempDir home;
  testenv::TempDir shared;
  testenv::ScopedEnv env;
};

}  // namespace

TEST_F(FoldersTest, FolderListUsesTheXdgDataFolders) {
  const std::vector<std::string> folders = buildFolderList("/opt/zimble");
  // An assertion rather than an expectation, since the lines below index the vector.
  ASSERT_EQ(folders.size(), 3u);
  EXPECT_EQ(folders[0], home / "data/Korvane/Zimble");
  EXPECT_EQ(folders[1], shared / "Korvane/Zimble");
  EXPECT_EQ(folders[2], "");
  // Building the list also creates these folders on disk under entry zero.
  for (const char* sub : {"Skins", "UIStyles", "groups", "presets", "presets/default"}) {
    EXPECT_TRUE(fs::is_directory(folders[0] + "/" + sub)) << sub;
  }
}

TEST_F(FoldersTest, UnwritableSharedFolderLeavesTheBaseDirectory) {
  // Directories cannot be created under /proc, even by root, so this fails whichever user runs the
  // test.
  env.set("XDG_DATA_DIRS", "/proc/no-such-place");
  const std::vector<std::string> folders = buildFolderList("/opt/zimble");
  EXPECT_EQ(folders[1], "/opt/zimble");
}

TEST_F(FoldersTest, UserTreeIsSeededOnceFromEntryZero) {
  const std::string entry0 = home / "data/Korvane/Zimble";
  writeFile(entry0 + "/groups/synths/pad.zgrp", "pad");
  writeFile(entry0 + "/presets/default/Gain.zprs", "preset");
  writeFile(entry0 + "/UIStyles/Dark.xml", "<style/>");
  const std::string user = buildUserFolderTree(entry0);
  EXPECT_EQ(user, home / "docs/Korvane/Zimble");
  for (const char* sub :
       {"groups", "layouts", "plugins", "presets", "presets/default", "UIStyles"}) {
    EXPECT_TRUE(fs::is_directory(user + "/" + sub)) << sub;
  }
  EXPECT_EQ(readFile(user + "/groups/synths/pad.zgrp"), "pad");
  EXPECT_EQ(readFile(user + "/presets/default/Gain.zprs"), "preset");
  EXPECT_EQ(readFile(user + "/UIStyles/Dark.xml"), "<style/>");

  // An existing folder is never refilled, and the user's own changes stay.
  writeFile(user + "/groups/synths/pad.zgrp", "mine");
  // Added to the source after the first seeding; its absence below shows that an existing folder
  // is skipped whole, not topped up file by file.
  writeFile(entry0 + "/groups/new.zgrp", "new");
  buildUserFolderTree(entry0);
  EXPECT_EQ(readFile(user + "/groups/synths/pad.zgrp"), "mine");
  EXPECT_FALSE(fs::exists(user + "/groups/new.zgrp"));

  // A deleted folder is seeded again, sub-folders included.
  fs::remove_all(user + "/groups");
  buildUserFolderTree(entry0);
  EXPECT_EQ(readFile(user + "/groups/synths/pad.zgrp"), "pad");
  // The new seeding copies the source as it is now, so the file added later arrives too.
  EXPECT_EQ(readFile(user + "/groups/new.zgrp"), "new");
}

// Unlike the user tree, seedFolder merges into an existing destination: a.txt stays "kept" while
// the absent deep/b.txt is copied.
TEST_F(FoldersTest, SeedingKeepsFilesAlreadyThere) {
  writeFile(home / "src/a.txt", "from source");
  writeFile(home / "src/deep/b.txt", "b");
  writeFile(home / "dst/a.txt", "kept");
  seedFolder(home / "src", home / "dst");
  EXPECT_EQ(readFile(home / "dst/a.txt"), "kept");
  EXPECT_EQ(readFile(home / "dst/deep/b.txt"), "b");
  // A missing source must not leave an empty destination behind.
  seedFolder(home / "missing", home / "dst2");
  EXPECT_FALSE(fs::exists(home / "dst2"));
}

TEST(DesktopExec, ArgumentsAreQuotedAndEscaped) {
  EXPECT_EQ(quoteDesktopExecArgument("/opt/zimble/zimble"), "\"/opt/zimble/zimble\"");
  EXPECT_EQ(quoteDesktopExecArgument("/My Apps/zimble"), "\"/My Apps/zimble\"");
  // '"', '$' and '`' get a backslash, which the desktop file's own escaping doubles.
  EXPECT_EQ(quoteDesktopExecArgument("/a\"b$c`d"), "\"/a\\\\\"b\\\\$c\\\\`d\"");
  // A percent sign starts a field code in an Exec line, so a literal one is doubled: /100%/z
  // becomes /100%%/z.
  EXPECT_EQ(quoteDesktopExecArgument("/100%/z"), "\"/100%%/z\"");
}

TEST(DesktopMimeapps, DefaultAddedAndOtherLinesKept) {
  const std::string before =
      "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
      "image/png=eog.desktop\napplication/x-zimble=old.desktop\n";
  const std::string after = mimeappsWithDefault(before);
  EXPECT_NE(after.find("text/plain=gedit.desktop;"), std::string::npos);
  EXPECT_NE(after.find("image/png=eog.desktop"), std::string::npos);
  EXPECT_NE(after.find("application/x-zimble=zimble.desktop"), std::string::npos);
  EXPECT_EQ(after.find("old.desktop"), std::string::npos);
  // Applying the change to its own result alters nothing, so repeated registration does not pile
  // up lines.
  EXPECT_EQ(mimeappsWithDefault(after), after);
  EXPECT_EQ(mimeappsWithDefault(""),
            "[Default Applications]\napplication/x-zimble=zimble.desktop\n");
}

TEST_F(FoldersTest, AssociationFilesNameTheAbsoluteQuotedProgram) {
  // The space in the folder name makes the quoting matter.
  const std::string program = home / "My Programs/zimble";
  writeFile(home / "config/mimeapps.list", "[Default Applications]\ntext/html=firefox.desktop\n");
  ASSERT_TRUE(registerFileAssociationFor(program, "/opt/icons/zimble.svg", false));
  const std::string desktop = readFile(home / "data/applications/zimble.desktop");
  // The %f stays outside the quotes, where the launcher replaces it with the opened file.
  EXPECT_NE(desktop.find("Exec=\"" + program + "\" %f\n"), std::string::npos);
  EXPECT_NE(desktop.find("MimeType=application/x-zimble;"), std::string::npos);
  EXPECT_NE(desktop.find("Icon=/opt/icons/zimble.svg"), std::string::npos);
  const std::string mime = readFile(home / "data/mime/packages/zimble.xml");
  EXPECT_NE(mime.find("<glob pattern=\"*.zimble\"/>"), std::string::npos);
  EXPECT_NE(mime.find("Zimble layout file"), std::string::npos);
  const std::string list = readFile(home / "config/mimeapps.list");
  EXPECT_NE(list.find("text/html=firefox.desktop"), std::string::npos);
  EXPECT_NE(list.find("application/x-zimble=zimble.desktop"), std::string::npos);

  // Started from elsewhere: the command follows the program.
  ASSERT_TRUE(registerFileAssociationFor("/usr/local/bin/zimble", "", false));
  EXPECT_NE(
      readFile(home / "data/applications/zimble.desktop").find("Exec=\"/usr/local/bin/zimble\" %f"),
      std::string::npos);
  // A relative path is never written.
  EXPECT_FALSE(registerFileAssociationFor("bin/zimble", "", false));

  if (haveTool("desktop-file-validate")) {
    std::string out;
    EXPECT_EQ(
        run("desktop-file-validate '" + home / "data/applications/zimble.desktop" + "' 2>&1", &out),
        0)
        << out;
  }
}

TEST_F(FoldersTest, DesktopToolsSeeTheAssociation) {
  if (!haveTool("xdg-mime") || !haveTool("update-mime-database"))
    SKIP_OR_FAIL_WITHOUT_PEER("xdg-mime or update-mime-database");
  ASSERT_TRUE(registerFileAssociationFor("/opt/zimble/zimble", "", false));
  // The type query reads the compiled MIME database, so it must be built from the written package
  // first.
  ASSERT_EQ(run("update-mime-database '" + home / "data/mime" + "' >/dev/null 2>&1"), 0);
  // The content is plain XML, so the .zimble suffix has to decide the type.
  writeFile(home / "board.zimble", "<?xml version=\"1.0\"?><BoardLayout/>");
  std::string type;
  run("XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype '" + home / "board.zimble" +
          "' 2>/dev/null",
      &type);
  // Cuts the tool's trailing newline; without one, find returns npos and the whole text is
  // compared.
  EXPECT_EQ(type.substr(0, type.find('\n')), "application/x-zimble");
  std::string def;
  run("XDG_CURRENT_DESKTOP= xdg-mime query default application/x-zimble 2>/dev/null", &def);
  EXPECT_EQ(def.substr(0, def.find('\n')), "zimble.desktop");
}
