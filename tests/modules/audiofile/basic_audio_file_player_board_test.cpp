// Basic Audio File Players on a board file opened through the document and rendered by the
// offline driver: the file a saved "Audio File" choice names (variant 1) and index 0 (variant
// 2) play a sox-made media-pool file from the first block.

#include <gtest/gtest.h>

#include <string>

#include "modules/audiofile/audiofile_binds.h"
#include "modules/audiofile/basic_audio_file_player.h"
#include "modules/control/bind_control.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

class BasicAudioFilePlayerBoardTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    // SetUp runs for each test, but the static initializer binds the kinds once per process.
    static const int bound = bindControlKinds() + bindAudioBufferKinds();
    (void)bound;
  }
  // A player counts as a user of its pool file, so the base class's teardown comes before the
  // files are unloaded.
  void TearDown() override {
    BoardFileRenderTest::TearDown();
    pool.unloadAll();
  }
  SoxPoolFiles pool;
};

TEST_F(BasicAudioFilePlayerBoardTest, SavedChoiceAndIndexZeroPlayFromTheFirstBlock) {
  REQUIRE_TOOL("sox");
  // Index 0 must be this test's first file: files earlier tests left unused go first.
  MediaPool::instance()->unloadAll();
  // `unloadAll` may leave files that are still in use, and one of them would take index 0, so the
  // test stops here unless the pool is empty.
  std::vector<std::string> pooled;
  MediaPool::instance()->getFileNames(kMediaAudio, pooled);
  ASSERT_TRUE(pooled.empty());
  // Frame k of the file is k / 1024.
  const std::string name = pool.load(
      pool.make("ramp.wav", 48000, monoFrames(200, [](size_t k) { return float(k) / 1024.0f; }),
                "-e floating-point -b 32"));
  std::string modules;
  // Appends one Constant module to the board text. `std::to_string` writes six decimals, enough
  // for the values used here: 0.5 becomes 0.500000 and is read back exactly.
  auto constant = [&](const std::string& id, double value) {
    modules += "\t\t<Zimble id=\"" + id + "\" type=\"com.korvane.Constant\" displayName=\"" + id +
               "\" processingMode=\"process\">\r\n\t\t\t<Parameter id=\"1\">" +
               std::to_string(value) + "</Parameter>\r\n\t\t</Zimble>\r\n";
  };
  constant("one", 1.0);
  constant("position", 10.0);
  constant("amplitude", 0.5);
  constant("index", 0.0);
  // Player p1 names its file in the saved parameter 0. Player p2 saves no parameters and gets its
  // file through the index cable alone.
  modules +=
      "\t\t<Zimble id=\"p1\" type=\"com.korvane.BasicAudioFilePlayer\" displayName=\"Player\" "
      "processingMode=\"process\">\r\n"
      "\t\t\t<Parameter id=\"0\">" +
      name +
      "</Parameter>\r\n"
      "\t\t\t<Parameter id=\"2\">2</Parameter>\r\n"
      "\t\t</Zimble>\r\n"
      "\t\t<Zimble id=\"p2\" type=\"com.korvane.BasicAudioFilePlayer2\" displayName=\"Player 2\" "
      "processingMode=\"process\">\r\n"
      "\t\t</Zimble>\r\n";
  std::string cables;
  for (const char* player : {"p1", "p2"}) {
    // The second variant has the index at input 0, so its other inputs sit one higher: the
    // position goes to input 2 of p1 but to input 3 of p2.
    const uint32_t first = std::string(player) == "p2" ? 1 : 0;
    cables += boardCableText("one", 0, player, first);
    cables += boardCableText("one", 0, player, first + 1);
    cables += boardCableText("position", 0, player, first + 2);
    cables += boardCableText("amplitude", 0, player, first + 3);
  }
  cables += boardCableText("index", 0, "p2", 0);
  ZimbleGroup* board = openBoardFile("players.zimble", boardFileText(modules, cables));
  ASSERT_NE(board, nullptr);
  auto* p1 = dynamic_cast<BasicAudioFilePlayer*>(Zimble::findByUID("p1"));
  ASSERT_NE(p1, nullptr);
  // The saved choice must be loaded by opening the board, before any block is rendered; otherwise
  // the first block could be silent.
  EXPECT_TRUE(p1->isLoaded());
  auto& rec = member<Recorder>(*board, 3u);
  // The recorder joins after the file is opened, so its cables are linked here and not in the
  // board text. The audio output is number 0 on p1 and number 1 on p2.
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("p1", 0, rec.getUID(), 0), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("p1", 2, rec.getUID(), 1), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("p2", 1, rec.getUID(), 2), true));
  const auto blocks = renderOffline(rec, 10);
  ASSERT_EQ(blocks.size(), 10u);
  for (size_t b = 0; b < blocks.size(); ++b) {
    for (size_t k = 0; k < kGroupBlock; ++k) {
      // The position is held at 10, so each sample is frame 10 at half amplitude: 0.5 * 10 / 1024.
      // All factors are exact in binary, which allows comparing without a tolerance, from block 0
      // on.
      ASSERT_EQ(blocks[b][0][k], 0.5 * 10.0 / 1024.0) << "block " << b << " sample " << k;
      // Output 2 of p1 gives the file's length, the 200 frames written above.
      ASSERT_EQ(blocks[b][1][k], 200.0) << "block " << b;
      ASSERT_EQ(blocks[b][2][k], 0.5 * 10.0 / 1024.0) << "variant 2, block " << b;
    }
  }
}

}  // namespace
}  // namespace korvane::testing
