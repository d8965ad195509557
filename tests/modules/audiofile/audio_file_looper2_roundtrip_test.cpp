// The Looper's "FileLoopInfos" in board files: a board without pool files writes none; the loop
// settings of every pool file and of names the pool does not hold are saved, read back with the
// board and saved again unchanged, and the chosen file's settings come back on its parameters.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/audiofile/audio_file_looper2.h"
#include "modules/audiofile/audiofile_binds.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::testing {
namespace {

class LooperBoardFileTest : public filetest::ModuleRoundTrip {
 protected:
  void TearDown() override {
    filetest::ModuleRoundTrip::TearDown();
    files.unloadAll();
  }
  // A board holding one Looper made by the catalogue.
  std::unique_ptr<ZimbleGroup> boardWithLooper(AudioFileLooper2*& looper) {
    std::unique_ptr<ZimbleGroup> board(new ZimbleGroup(nullptr));
    board->init(instance.get(), dsp());
    board->setName("Board");
    board->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Zimble* module =
        Factory::instance()->newInstance(instance.get(), "com.korvane.AudioFileLooper2", "");
    looper = dynamic_cast<AudioFileLooper2*>(module);
    EXPECT_NE(looper, nullptr);
    EXPECT_TRUE(module->init(instance.get(), board->getDSPInfo()));
    board->addZimble(module);
    return board;
  }
  static AudioFileLooper2* onlyLooper(ZimbleGroup* board) {
    if (board == nullptr || board->getChildren().size() != 1) return nullptr;
    return dynamic_cast<AudioFileLooper2*>(board->getChildren().begin()->second);
  }
  SoxPoolFiles files;
};

TEST_F(LooperBoardFileTest, LoopSettingsOfEveryNameReloadWithTheBoard) {
  REQUIRE_TOOL("sox");
  kindsBoundBy(bindAudioBufferKinds);
  MediaPool::instance()->unloadAll();
  {
    AudioFileLooper2* looper = nullptr;
    auto board = boardWithLooper(looper);
    ASSERT_NE(looper, nullptr);
    board->saveAttributes();
    EXPECT_EQ(saveText(board.get()).find("FileLoopInfos"), std::string::npos)
        << "no pool file, no loop settings";
  }

  const std::string name = files.load(files.make(
      "loop.wav", 48000, monoFrames(9600, [](size_t) { return 0.5f; }), "-e floating-point -b 32"));
  AudioFileLooper2* looper = nullptr;
  auto board = boardWithLooper(looper);
  ASSERT_NE(looper, nullptr);
  looper->setAttribute(AudioFileLooper2::kLoopInfosKey,
                       "elsewhere.wav;0.700000;2;7;8;14.000000;97.500000;5;900;0;1;-250.000000;"
                       "1200.000000;\n");
  looper->postLoad();
  Parameter* choice = looper->getParameter(AudioFileLooper2::kAudioFile);
  looper->setParameterText(choice, name);
  looper->parameterChanged(AudioFileLooper2::kAudioFile, choice);
  setReal(*looper, AudioFileLooper2::kNumerator, 4.0);  // 5/4
  setReal(*looper, AudioFileLooper2::kGrainSize, 1500.0);
  const auto saved = looper->loopData();
  ASSERT_EQ(saved.size(), 2u);
  // The document asks every module for its named values before it writes the board.
  board->saveAttributes();
  const std::string first = saveText(board.get());
  EXPECT_NE(first.find("elsewhere.wav;0.700000;2;7;8;14.000000;97.500000;5;900;0;1;-250.000000;"
                       "1200.000000;"),
            std::string::npos);
  board.reset();

  ZimbleGroup* loaded = loadText(first);
  ASSERT_NE(loaded, nullptr);
  loaded->restoreAttributes();  // as the document does once the board is read
  AudioFileLooper2* again = onlyLooper(loaded);
  ASSERT_NE(again, nullptr);
  // Root key and loop flag are not saved; every saved field comes back.
  const auto reloaded = again->loopData();
  ASSERT_EQ(reloaded.size(), 2u);
  EXPECT_TRUE(reloaded.at("elsewhere.wav") == saved.at("elsewhere.wav"));
  FileLoopInfo chosen = saved.at(name);
  chosen.rootKey = 255;
  chosen.loop = 0;
  EXPECT_TRUE(reloaded.at(name) == chosen);
  EXPECT_EQ(again->currentSettings().numerator, 5);
  EXPECT_EQ(again->currentSettings().grainSize, 1500.0f);
  double numerator = 0.0;
  again->getParameter(AudioFileLooper2::kNumerator)->getValue(numerator);
  EXPECT_EQ(numerator, 4.0);
  loaded->saveAttributes();
  EXPECT_EQ(saveText(loaded), first);
}

}  // namespace
}  // namespace korvane::testing
