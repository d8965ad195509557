// Opens that fail, in the real program driven like a user: files that are no board, through
// File > Open and on the command line, and a damaged board whose readable part is opened,
// marked modified and saved only under a name the user gives.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/real_program.h"

// Inside the helpers' namespace: their names come first, before any a test file of the same
// unity batch declares.
namespace realprogram::failed_open_test {

using startup_test::Process;
using startup_test::readFile;

// The smallest PNG: its signature and an IHDR chunk of a 1x1 picture.
const char kPngBytes[] =
    "\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00"
    "\x90\x77\x53\xde";

struct NoBoard {
  const char* name;
  std::string content;
  const char* reason;
};

const std::vector<NoBoard>& noBoards() {
  static const std::vector<NoBoard> table = {
      {"picture.png", std::string(kPngBytes, sizeof kPngBytes - 1),
       "it is not a board file (no XML document)"},
      {"blank.zimble", "", "the file is empty"},
      {"vector.svg", "<svg width=\"1\" height=\"1\"/>\n",
       "it is not a board file (its document is \"svg\")"},
      {"nogroup.zimble", "<BoardLayout scaleFactor=\"1\">\n</BoardLayout>\n",
       "it holds no board (no \"ZimbleGroup\" element)"},
  };
  return table;
}

class FailedOpen : public RealProgram {
 protected:
  std::string write(const std::string& name, const std::string& content) {
    const std::string path = boards + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // The example board with bytes after its end, as a copy cut short by a crash and then
  // overwritten in part would have.
  std::string damagedBoard() {
    return write("damaged.zimble", readFile(exampleBoard()) + "\x01\x02 garbage <Zimble");
  }
  // The program's message box ("Zimble") is up and the log holds its text; the box is closed.
  ::testing::AssertionResult messageShownAndClosed(const std::string& text) {
    const std::string box = messageBox(30000);
    if (box.empty()) return ::testing::AssertionFailure() << "no message box: " << visibleWindows();
    if (!waitFor([&] { return log().find(text) != std::string::npos; }, 10000))
      return ::testing::AssertionFailure() << "no \"" << text << "\" in the log";
    return dismissMessageBox(box);
  }
  // The save-changes question is up: the key of one of its buttons (alt+y, alt+n).
  ::testing::AssertionResult answerTheSaveQuestion(const std::string& key) {
    const std::string box = messageBox(30000);
    if (box.empty()) return ::testing::AssertionFailure() << "no question: " << visibleWindows();
    keysTo(box, key);
    if (!waitFor([] { return messageBox(0).empty(); }, 15000))
      return ::testing::AssertionFailure() << "the question stayed";
    return ::testing::AssertionSuccess();
  }
};

TEST_F(FailedOpen, FileOpenOfAFileThatIsNoBoardKeepsTheBoardAndSaysWhichFileAndWhy) {
  const std::string board = boards + "/example.zimble";
  std::filesystem::copy_file(exampleBoard(), board);
  Process zimble({program, board}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("example.zimble", mainId));

  for (const NoBoard& file : noBoards()) {
    SCOPED_TRACE(file.name);
    const std::string path = write(file.name, file.content);
    ASSERT_TRUE(openThroughTheChooser(mainId, file.name));
    EXPECT_TRUE(messageShownAndClosed("Cannot open " + path + ": " + file.reason + "."));
    // The board was not closed: still the example, not modified, never stopped for a load.
    EXPECT_FALSE(windowNamed("\\[ " + board + " \\]$", 5000).empty()) << visibleWindows();
    EXPECT_EQ(log().find("--Loading " + path), std::string::npos);
    EXPECT_EQ(count(log(), "openFile Processing is on"), 0u);
  }
  EXPECT_EQ(zimble.terminate(30000), 0);
  EXPECT_TRUE(startup_test::endsWithSuccessfulExit(log()));
}

// The road of a damaged board: what could be read opens as "Untitled", modified; Save asks for a
// name (cancelled here); a file that is no board, opened after answering No to the save
// question, leaves the board modified; Ctrl+Q asks to save, and Yes saves under the name given.
// The damaged file is never written.
TEST_F(FailedOpen, ADamagedBoardOpensWhatCouldBeReadModifiedAndIsSavedOnlyUnderAGivenName) {
  const std::string damaged = damagedBoard();
  const std::string damagedBytes = readFile(damaged);
  const std::string picture = write("picture.png", std::string(kPngBytes, sizeof kPngBytes - 1));
  const std::string recovered = boards + "/recovered.zimble";
  Process zimble({program, exampleBoard()}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("example.zimble", mainId));

  ASSERT_TRUE(openThroughTheChooser(mainId, "damaged.zimble"));
  EXPECT_TRUE(messageShownAndClosed(damaged + " is damaged: what could be read of it is open as "
                                              "\"Untitled\"."));
  EXPECT_FALSE(windowNamed("\\[ Untitled \\]\\*$", 10000).empty()) << visibleWindows();
  // Every module of the board came before the damage.
  EXPECT_NE(log().find("XMLSerializer::buildZimble of type: com.korvane.Noise with ID: noise"),
            std::string::npos);

  // Save asks for a name; cancelled, the board stays modified and the file as it was.
  keysTo(mainId, "ctrl+s");
  ASSERT_FALSE(windowNamed("Select a file", 15000).empty()) << "Save asked for no name";
  shellRun("xdotool key --clearmodifiers Escape");
  ASSERT_TRUE(waitFor([] { return !chooserOpen(); }, 10000));
  EXPECT_FALSE(windowNamed("\\[ Untitled \\]\\*$", 5000).empty()) << visibleWindows();

  // File > Open, No to the save question, then a file that is no board: the board and its
  // modified state stay.
  shellRun("xdotool windowfocus --sync " + mainId + " >/dev/null 2>&1");
  ASSERT_TRUE(openFileMenu());
  shellRun("xdotool key --clearmodifiers o");
  ASSERT_TRUE(answerTheSaveQuestion("alt+n"));
  ASSERT_TRUE(chooseInTheChooser("picture.png", home.path()));
  EXPECT_TRUE(messageShownAndClosed("Cannot open " + picture + ": "));
  EXPECT_FALSE(windowNamed("\\[ Untitled \\]\\*$", 5000).empty()) << visibleWindows();

  // Ctrl+Q: the question, Yes, and the name.
  keysTo(mainId, "ctrl+q");
  ASSERT_TRUE(answerTheSaveQuestion("alt+y"));
  ASSERT_TRUE(chooseInTheChooser("recovered.zimble", home.path()));
  EXPECT_EQ(zimble.wait(60000), 0);
  const std::string saved = readFile(recovered);
  EXPECT_NE(saved.find("<BoardLayout"), std::string::npos);
  EXPECT_NE(saved.find("id=\"noise\""), std::string::npos) << saved.substr(0, 400);
  EXPECT_EQ(readFile(damaged), damagedBytes);
  EXPECT_FALSE(std::filesystem::exists(damaged + ".previous"));
  EXPECT_TRUE(startup_test::endsWithSuccessfulExit(log()));
}

// A board named on the command line: an empty argument, a file that does not exist and one that
// is no board give the default board and a message; a damaged one gives what could be read,
// modified, and a message. The empty argument opens nothing once the board plays (a board
// replaced under the running cycle crashed the program): it ends as a normal run does.
TEST_F(FailedOpen, ABoardOnTheCommandLineThatIsNoBoardOrDamagedIsToldInAMessage) {
  const std::string picture = write("picture.png", std::string(kPngBytes, sizeof kPngBytes - 1));
  const std::string damaged = damagedBoard();
  const std::string missing = boards + "/nothere.zimble";
  const struct {
    std::string file, message, title;
    bool modified;
  } table[] = {
      {picture,
       "Cannot open " + picture +
           ": it is not a board file (no XML document).\nThe default board is opened instead.",
       "\\[ Untitled \\]$", false},
      {"",
       "No board file named on the command line (the argument is empty).\nThe default board "
       "is opened instead.",
       "\\[ Untitled \\]$", false},
      {missing,
       "Cannot open " + missing + ": there is no such file.\nThe default board is opened instead.",
       "\\[ Untitled \\]$", false},
      {damaged, damaged + " is damaged: what could be read of it is open as \"Untitled\".",
       "\\[ Untitled \\]\\*$", true},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove(logPath());
    Process zimble({program, c.file}, home.path() + "/zimble.out");
    std::string mainId;
    ASSERT_TRUE(startedWith(c.title, mainId));
    EXPECT_TRUE(messageShownAndClosed(c.message));
    if (!c.modified) {
      EXPECT_NE(log().find("ZimbleDocument looking for default.zimble"), std::string::npos);
    }
    // SIGTERM closes the main window as its close box does: a modified board asks first.
    ::kill(zimble.pid(), SIGTERM);
    if (c.modified) { EXPECT_TRUE(answerTheSaveQuestion("alt+n")); }
    EXPECT_EQ(zimble.wait(30000), 0);
    EXPECT_TRUE(startup_test::endsWithSuccessfulExit(log()));
  }
  EXPECT_EQ(readFile(damaged).find("\x01\x02 garbage"), readFile(exampleBoard()).size());
}


// A message about the command line's board stays up, well past the moment the splash is gone and
// the board plays, until the user answers it.
TEST_F(FailedOpen, ACommandLineMessageStaysUntilTheUserAnswersIt) {
  const std::string missing = boards + "/nothere.zimble";
  for (const std::string& file : {std::string(), missing}) {
    SCOPED_TRACE(file);
    std::filesystem::remove(logPath());
    Process zimble({program, file}, home.path() + "/zimble.out");
    std::string mainId;
    ASSERT_TRUE(startedWith("\\[ Untitled \\]$", mainId));
    const std::string box = messageBox(30000);
    ASSERT_FALSE(box.empty()) << visibleWindows();
    // Longer than any box of the program ever waited before closing itself.
    std::this_thread::sleep_for(std::chrono::seconds(8));
    EXPECT_EQ(messageBox(0), box) << "the box closed by itself: " << visibleWindows();
    EXPECT_TRUE(dismissMessageBox(box));
    ::kill(zimble.pid(), SIGTERM);
    EXPECT_EQ(zimble.wait(30000), 0);
    EXPECT_TRUE(startup_test::endsWithSuccessfulExit(log()));
  }
}

}  // namespace realprogram::failed_open_test
