// A compressed file chosen in the Audio File Player: its frames are counted by decoding it on a
// thread other than the GUI thread, which goes on with its work meanwhile; the file is installed
// on the GUI thread once it is open; the count is made once per file, whoever opens it next (a
// second player, the media pool).

#include <gtest/gtest.h>

#include <thread>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "modules/audiofile/audio_file_streamer.h"
#include "tests/media/support/held_length_counts.h"
#include "tests/modules/audiofile/audio_file_streamer_test_support.h"

namespace korvane {
namespace {

using media_test::quote;
using testing::chooseStreamerFile;
using testing::StreamerBoard;

TEST(AudioFileStreamerOpening, ACompressedFileIsCountedOnceAwayFromTheGuiThread) {
  REQUIRE_TOOL("sox");
  media_test::TempDir dir;
  const std::string ogg = dir.file("long.ogg");
  ASSERT_TRUE(media_test::sox("-D -n -r 8000 -c 1 -C 3 " + quote(ogg) + " synth 30 sine 300"));
  StreamerBoard board(8000, 64);
  media_test::HeldLengthCounts held;
  AudioFileStreamer& p = board.player(1);
  Parameter* file = p.getParameter(AudioFileStreamer::kAudioFile);
  p.setParameterText(file, ogg);
  p.fireParameterUpdate(file, true);
  // The GUI thread's idle opens the file: it comes back while the count is still held.
  board.context.runCommands();
  EXPECT_EQ(p.stream(), nullptr);
  EXPECT_TRUE(p.isOpening());
  EXPECT_EQ(testing::parameterTextOf(p, AudioFileStreamer::kAudioFile), ogg);
  EXPECT_NE(held.waitForCount(), std::this_thread::get_id()) << "counted on the GUI thread";
  held.release();
  while (p.stream() == nullptr && p.isOpening()) {
    board.context.waitForPost();
    board.context.runCommands();
  }
  ASSERT_NE(p.stream(), nullptr);
  EXPECT_FALSE(p.isOpening());
  EXPECT_EQ(p.stream()->frameCount(), 240000u);
  double shown = 0;
  p.getParameter(AudioFileStreamer::kFrames)->getValue(shown);
  EXPECT_EQ(shown, 240000.0);

  // The same file again, in a second player and in the media pool: nothing is counted again.
  AudioFileStreamer& q = board.player(1);
  chooseStreamerFile(board, q, ogg);
  ASSERT_NE(q.stream(), nullptr);
  EXPECT_EQ(q.stream()->frameCount(), 240000u);
  ASSERT_EQ(MediaPool::instance()->load(ogg), MediaPool::kLoaded);
  EXPECT_EQ(MediaPool::instance()->getAudioFile(ogg)->frameCount(), 240000u);
  EXPECT_TRUE(MediaPool::instance()->unload(ogg));
  EXPECT_EQ(held.counts(), 1u);
}

// A player deleted, or given another file, while its file is still being counted lets the count
// go and installs nothing.
TEST(AudioFileStreamerOpening, AnotherFileOrTheEndOfThePlayerCancelsTheCount) {
  REQUIRE_TOOL("sox");
  media_test::TempDir dir;
  const std::string ogg = dir.file("cancelled.ogg");
  const std::string wav = dir.file("short.wav");
  ASSERT_TRUE(media_test::sox("-D -n -r 8000 -c 1 -C 3 " + quote(ogg) + " synth 120 sine 300"));
  ASSERT_TRUE(media_test::sox("-D -n -r 8000 -c 1 -b 16 " + quote(wav) + " synth 1 sine 300"));
  StreamerBoard board(8000, 64);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "another file" : "the player deleted");
    auto player = std::make_unique<AudioFileStreamer>(1);
    ASSERT_TRUE(player->init(&board.context, &board.dsp));
    Parameter* file = player->getParameter(AudioFileStreamer::kAudioFile);
    player->setParameterText(file, ogg);
    player->fireParameterUpdate(file, true);
    board.context.runCommands();
    EXPECT_TRUE(player->isOpening());
    if (round == 0) {
      chooseStreamerFile(board, *player, wav);
      ASSERT_NE(player->stream(), nullptr);
      EXPECT_EQ(player->stream()->path(), wav);
      EXPECT_FALSE(player->isOpening());
    }
    player.reset();
    board.context.runCommands();  // a late post of the cancelled open finds no player
  }
  EXPECT_TRUE(board.context.messages().empty());
}

}  // namespace
}  // namespace korvane
