// Auto-save in the real program, through what it is for: with auto-save on (a tick a second), a
// module deleted from a saved board reaches "(Autosaved)"; the program killed, a new start on the
// board asks whether to open the newer autosaved copy, Yes brings the board back without the
// module, marked changed, and Ctrl+S writes it to the board's own file. The empty file a save cut
// short left beside the board is gone after that start.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/real_program.h"

namespace realprogram::autosave_program_test {

using startup_test::Process;
using startup_test::readFile;

class AutoSaveProgram : public BoardProgram {
 protected:
  // Auto-save on from the start, a tick a second.
  void autoSaveOn() {
    const std::string previous = platform::settingsFolder();
    platform::setSettingsFolder(home.path() + "/config/KorvaneZimble");
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::Application_keepAutosaveSetting, 1);
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::Application_autosave, 1);
    korvane::writeRegistryInt(korvane::settingsRoot, korvane::Application_autoSaveTime, 1);
    platform::setSettingsFolder(previous);
  }
  bool marked() { return boardMarked(mainId); }
};

TEST_F(AutoSaveProgram, AKilledSessionsChangeComesBackFromTheAutosavedCopyAtTheNextStart) {
  autoSaveOn();
  const std::string board = boards + "/song.zimble";
  const std::string autosaved = boards + "/song(Autosaved).zimble";
  std::ofstream(board) << boardFileText("Song", {{"com.korvane.Clip", "KeptClip", -200, 100, ""},
                                                 {"com.korvane.Counter", "GoneCounter", 200, 100,
                                                  ""}});
  std::unique_ptr<Process> zimble;
  ASSERT_NO_FATAL_FAILURE(startOn(board, "song.zimble", zimble));
  ASSERT_FALSE(marked());
  // Nothing changed: no tick writes a copy.
  EXPECT_FALSE(waitFor([&] { return std::filesystem::exists(autosaved); }, 3000));

  // The counter selected with a click on its body and deleted.
  const auto [x, y] = moduleBodyPoint(main, rows, 200, 100);
  shellRun("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
  keysTo(mainId, "Delete");
  ASSERT_TRUE(waitFor([&] { return marked(); }, 30000)) << "the delete did not mark the board";
  ASSERT_TRUE(waitFor(
      [&] {
        const std::string copy = readFile(autosaved);
        return copy.find("KeptClip") != std::string::npos &&
               copy.find("GoneCounter") == std::string::npos;
      },
      30000))
      << "no autosaved copy without the counter";
  ::kill(zimble->pid(), SIGKILL);
  zimble->wait(30000);
  ASSERT_NE(readFile(board).find("GoneCounter"), std::string::npos);

  // A save the kill cut short would have left this, a minute ago or more (a younger one may be
  // the save of another instance that has not written it yet).
  const std::string leftover = boards + "/zimsaveQ1w2E3.zimble";
  std::ofstream(leftover).flush();
  const struct timespec past[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, leftover.c_str(), past, 0), 0);
  std::filesystem::remove(logPath());
  zimble = std::make_unique<Process>(std::vector<std::string>{program, board},
                                     home.path() + "/zimble2.out");
  ASSERT_TRUE(startedWith("song.zimble", mainId));
  const std::string box = messageBox(60000);
  ASSERT_FALSE(box.empty()) << "no question about the autosaved copy: " << visibleWindows();
  EXPECT_NE(log().find("found an autosaved copy newer than its board: " + autosaved),
            std::string::npos);
  keysTo(box, "alt+y");
  ASSERT_TRUE(waitFor([] { return messageBox(0).empty(); }, 15000)) << "the question stayed";
  ASSERT_TRUE(waitFor([&] { return marked(); }, 30000)) << "the copy's board is not marked";
  EXPECT_FALSE(std::filesystem::exists(leftover));

  keysTo(mainId, "ctrl+s");
  ASSERT_TRUE(waitFor([&] { return !marked(); }, 30000));
  const std::string saved = readFile(board);
  EXPECT_NE(saved.find("KeptClip"), std::string::npos);
  EXPECT_EQ(saved.find("GoneCounter"), std::string::npos) << "the delete is not back";
  keysTo(mainId, "ctrl+q");
  EXPECT_EQ(zimble->wait(60000), 0) << visibleWindows();
}

}  // namespace realprogram::autosave_program_test
