// Saves that fail, in the real program driven like a user: Save As onto a file system without
// room or a read-only one or into a folder the user may not write in, Save into a folder removed
// meanwhile. The message names the file and the cause; the board keeps its name and its changed
// mark, the old file is intact and nothing is left behind; Ctrl+Q asks exactly when the board
// had changes, and the next Ctrl+S writes the board's own file without asking for a name.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/real_program.h"

namespace realprogram::failed_save_program_test {

using startup_test::Process;
using startup_test::readFile;

class FailedSaveProgram : public BoardProgram {
 protected:
  void TearDown() override {
    for (const std::string& folder : mounted) ::umount2(folder.c_str(), MNT_DETACH);
  }
  bool marked() { return boardMarked(mainId); }
  // A tmpfs of its own at folder; false when this machine allows no mount.
  bool mountTmpfs(const std::string& folder, const std::string& options) {
    std::filesystem::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    mounted.push_back(folder);
    return true;
  }
  // The board written, the program started on it (through launcher), and the clip deleted when
  // the board is to have changes before the save.
  void startEdited(const std::string& board, bool edited,
                   const std::vector<std::string>& launcher = {}) {
    std::ofstream(board, std::ios::trunc)
        << boardFileText("Song", {{"com.korvane.Clip", "KeptClip", -200, 100, ""},
                                  {"com.korvane.Counter", "KeptCounter", 200, 100, ""}});
    std::filesystem::remove(logPath());
    ASSERT_NO_FATAL_FAILURE(
        startOn(board, std::filesystem::path(board).filename().string(), zimble, launcher));
    if (!edited) return;
    const auto [x, y] = moduleBodyPoint(main, rows, -200, 100);
    shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    keysTo(mainId, "Delete");
    ASSERT_TRUE(waitFor([&] { return marked(); }, 30000)) << "the delete did not mark the board";
  }
  // The message box is up, the log holds the text, the box is answered and gone.
  ::testing::AssertionResult toldAndDismissed(const std::string& text) {
    const std::string box = messageBox(30000);
    if (box.empty()) return ::testing::AssertionFailure() << "no message: " << visibleWindows();
    if (!waitFor([&] { return log().find(text) != std::string::npos; }, 10000))
      return ::testing::AssertionFailure() << "no \"" << text << "\" in the log:\n"
                                           << logAfter("saveDocument");
    return dismissMessageBox(box);
  }
  // After the failure the board is as it was: its title and mark, and Ctrl+Q asks exactly when
  // it had changes (answered No); a program without changes ends at once.
  void keptAsItWas(const std::string& board, bool edited) {
    const std::string title = output("xdotool getwindowname " + mainId);
    EXPECT_NE(title.find("[ " + board + " ]"), std::string::npos) << title;
    EXPECT_EQ(marked(), edited) << title;
    keysTo(mainId, "ctrl+q");
    if (edited) {
      const std::string box = messageBox(30000);
      ASSERT_FALSE(box.empty()) << "Ctrl+Q did not ask";
      keysTo(box, "alt+n");
    }
    EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();
  }
  // The names in a folder, sorted.
  static std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Save As from the File menu, to path.
  ::testing::AssertionResult saveAs(const std::string& path) {
    shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
    if (::testing::AssertionResult menu = openFileMenu(); !menu) return menu;
    shellRun("xdotool key --clearmodifiers a");
    return chooseInTheChooser(path, home.path());
  }

  std::unique_ptr<Process> zimble;
  std::vector<std::string> mounted;
};

// Without a mount of its own: the board's folder removed while it is open, then Ctrl+S. The
// board keeps its name and mark, and a Ctrl+S after the folder is back writes the board there.
TEST_F(FailedSaveProgram, ASaveIntoARemovedFolderKeepsTheBoardAndNamesTheCause) {
  const std::string folder = boards + "/song";
  std::filesystem::create_directories(folder);
  const std::string board = folder + "/song.zimble";
  ASSERT_NO_FATAL_FAILURE(startEdited(board, true));
  std::filesystem::remove_all(folder);
  keysTo(mainId, "ctrl+s");
  EXPECT_TRUE(toldAndDismissed("Saving of layout failed: " + board +
                               " was not written, its folder does not exist."));
  EXPECT_FALSE(std::filesystem::exists(folder));
  const std::string title = output("xdotool getwindowname " + mainId);
  EXPECT_NE(title.find("[ " + board + " ]*"), std::string::npos) << title;

  std::filesystem::create_directories(folder);
  keysTo(mainId, "ctrl+s");
  ASSERT_TRUE(waitFor([&] { return !marked(); }, 30000)) << "the board stayed marked";
  EXPECT_FALSE(chooserOpen()) << "Ctrl+S asked for a name";
  const std::string saved = readFile(board);
  EXPECT_NE(saved.find("KeptCounter"), std::string::npos);
  EXPECT_EQ(saved.find("KeptClip"), std::string::npos) << "the delete is not saved";
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"song.zimble"});
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();
}

// Save As where the system refuses the board: onto a file system without room (a small tmpfs
// made full), one mounted read-only, and into a folder of mode 0555. Once with changes and once
// just saved. The tests run as root, whom no permission stops: the program runs as a user's
// does, without the capabilities to write or search past a file's permissions.
TEST_F(FailedSaveProgram,
       SaveAsWhereTheSystemRefusesTheBoardKeepsTheBoardAndNamesTheCause) {
  const std::string full = home.path() + "/full";
  const std::string readOnly = home.path() + "/readonly";
  const std::string locked = home.path() + "/locked";
  if (!mountTmpfs(full, "size=64k,mode=0777") || !mountTmpfs(readOnly, "size=64k,mode=0777"))
    GTEST_SKIP() << "this machine allows no mount (the test needs root): " << std::strerror(errno);
  const std::string setpriv = output("command -v setpriv");
  if (setpriv.empty()) SKIP_OR_FAIL_WITHOUT_PEER("setpriv (util-linux)");
  const std::vector<std::string> asAUser = {
      setpriv, "--inh-caps=-dac_override,-dac_read_search",
      "--bounding-set=-dac_override,-dac_read_search"};
  std::filesystem::create_directories(locked);
  std::filesystem::permissions(locked, std::filesystem::perms(0555));
  // Filled: the kernel refuses the next block.
  { std::ofstream(full + "/filler", std::ios::binary) << std::string(1 << 20, 'x'); }
  ASSERT_EQ(::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << std::strerror(errno);
  const struct {
    std::string target, cause;
    bool edited;
  } table[] = {
      {full + "/song.zimble", "no room is left on its file system", false},
      {full + "/song.zimble", "no room is left on its file system", true},
      {readOnly + "/song.zimble", "its file system is read-only", true},
      {readOnly + "/song.zimble", "its file system is read-only", false},
      {locked + "/song.zimble", "there is no permission to write in its folder", true},
      {locked + "/song.zimble", "there is no permission to write in its folder", false},
  };
  const std::string board = boards + "/song.zimble";
  for (const auto& c : table) {
    SCOPED_TRACE(c.target + (c.edited ? ", with changes" : ", just saved"));
    ASSERT_NO_FATAL_FAILURE(startEdited(board, c.edited, asAUser));
    const std::string before = readFile(board);
    const std::string folder = std::filesystem::path(c.target).parent_path().string();
    const std::vector<std::string> folderBefore = namesIn(folder);
    ASSERT_TRUE(saveAs(c.target));
    EXPECT_TRUE(toldAndDismissed("Saving of layout failed: " + c.target + " was not written, " +
                                 c.cause + "."));
    EXPECT_EQ(namesIn(folder), folderBefore) << "something was left behind";
    EXPECT_EQ(readFile(board), before);
    ASSERT_NO_FATAL_FAILURE(keptAsItWas(board, c.edited));
  }
}

}  // namespace realprogram::failed_save_program_test
