// Damaged and empty audio files named by a board, as the real program opens it under a private X
// server: a FLAC file cut short (its header promises 10 s) and an empty WAV, both in the board's
// media pool and each in an Audio File Player. Wherever the cut file is loaded or played the user
// is told, in a message box, the frame where its audio ends; the empty file is refused by the pool
// and by the player in the same words.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/real_program.h"

namespace damaged_media_program_test {

using realprogram::count;
using realprogram::messageBox;
using realprogram::visibleWindows;

namespace {

// A board of the two files in its media pool, and a player of each.
std::string boardText(const std::string& cut, const std::string& empty) {
  auto player = [](const std::string& id, const std::string& path, int x) {
    return "<Zimble id=\"" + id + "\" type=\"com.korvane.AudioFileInput_1\" displayName=\"" + id +
           "\" processingMode=\"process\">\n<Geometry x=\"" + std::to_string(x) +
           "\" y=\"100\" w=\"0\" h=\"0\"/>\n<ChannelConfig numSampleIn=\"0\" numSampleOut=\"1\" "
           "numMidiIn=\"0\" numMidiOut=\"0\" numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" "
           "numMagOut=\"0\" numDiscIn=\"0\" numDiscOut=\"0\"/>\n<Parameter id=\"0\">" +
           path + "</Parameter>\n</Zimble>\n";
  };
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<BoardLayout scaleFactor=\"1\">\n"
         "<MediaPool>\n<MediaEntry filename =\"" + cut + "\" />\n<MediaEntry filename =\"" +
         empty + "\" />\n</MediaPool>\n"
         "<ZimbleGroup id=\"main\" displayName=\"Damaged\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\n<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n" +
         player("cutPlayer", cut, -200) + player("emptyPlayer", empty, 200) +
         "</ZimbleGroup>\n</BoardLayout>\n";
}

}  // namespace

class DamagedMediaProgram : public realprogram::RealProgram {};

TEST_F(DamagedMediaProgram, ABoardsPoolAndPlayersTellTheCutAndRefuseAnEmptyFileInTheSameWords) {
  for (const char* tool : {"sox", "flac"})
    if (realprogram::output(std::string("command -v ") + tool).empty())
      SKIP_OR_FAIL_WITHOUT_PEER(tool);
  const std::string wav = home.path() + "/clean.wav";
  const std::string cut = home.path() + "/cut.flac";
  const std::string empty = home.path() + "/empty.wav";
  ASSERT_EQ(realprogram::shellRun("sox -D -n -r 44100 -c 1 -b 16 " + wav +
                                  " synth 10 sine 100-8000 vol 0.5 && flac -s -f -o " + cut + " " +
                                  wav + " && sox -n -r 44100 -c 1 -b 16 " + empty + " trim 0 0"),
            0);
  // The last 40% of the stream are gone: the audio ends early, its header still says 441000.
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) * 6 / 10);
  const std::string board = home.path() + "/damaged.zimble";
  std::ofstream(board) << boardText(cut, empty);

  startup_test::Process zimble({program, board}, home.path() + "/zimble.out");
  std::string mainId;
  ASSERT_TRUE(startedWith("damaged.zimble", mainId));
  // One box for each: the pool's load of each file and each player's open. They come one at a
  // time, each once the one before it is answered.
  for (int box = 0; box < 4; ++box) {
    SCOPED_TRACE("box " + std::to_string(box + 1));
    const std::string id = messageBox(30000);
    ASSERT_FALSE(id.empty()) << "no message box; windows: " << visibleWindows() << "\n" << log();
    // Answered as a user answers it; the next box may come at once, so this box's going is
    // what is waited for.
    realprogram::shellRun("xdotool windowfocus --sync " + id +
                          " key --clearmodifiers Return >/dev/null 2>&1");
    ASSERT_TRUE(realprogram::waitFor(
        [&] {
          return realprogram::output("xdotool search --onlyvisible --name '^zimble$' 2>/dev/null")
                     .find(id) == std::string::npos;
        },
        15000))
        << "the box stayed";
  }
  const std::string text = log();
  const std::string told = cut + " is damaged: its audio ends at frame ";
  const size_t at = text.find(told);
  ASSERT_NE(at, std::string::npos) << text;
  // Both name the same frame, of the 441000 the header gives.
  const std::string note = text.substr(at, text.find('\n', at) - at);
  EXPECT_NE(note.find(" of the 441000 its header gives"), std::string::npos) << note;
  EXPECT_GE(count(text, note), 2u) << text;
  const std::string refusal =
      "Cannot use " + empty + ": its header gives 0 audio frames: there is nothing to play";
  EXPECT_GE(count(text, refusal), 2u) << text;
  EXPECT_EQ(text.find("no audio could be decoded"), std::string::npos) << text;
  EXPECT_TRUE(messageBox(0).empty()) << "a fifth box: " << visibleWindows();
  EXPECT_EQ(zimble.terminate(30000), 0);
  EXPECT_TRUE(startup_test::endsWithSuccessfulExit(log()));
}

}  // namespace damaged_media_program_test
