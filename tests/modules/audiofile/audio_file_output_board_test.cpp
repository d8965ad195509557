// The Audio File Recorder on a board opened from its board file ("Save filename" on, so the file
// name comes with the board) and rendered by the offline driver: the recorder pulls its inputs
// after each cycle and writes them at once on the rendering thread; sox reads back what the
// board's modules gave it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/audio/bind_generators.h"
#include "modules/audio/tone_generator.h"
#include "modules/audiofile/audio_file_output.h"
#include "modules/audiofile/audiofile_binds.h"
#include "modules/control/bind_control.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

constexpr size_t kRecorderBoardBlocks = 40;

std::string recorderBoardText(const std::string& file) {
  auto module = [](const std::string& id, const std::string& type, const std::string& params) {
    return "\t\t<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + id +
           "\" processingMode=\"process\">\r\n" + params + "\t\t</Zimble>\r\n";
  };
  auto param = [](int id, const std::string& value) {
    return "\t\t\t<Parameter id=\"" + std::to_string(id) + "\">" + value + "</Parameter>\r\n";
  };
  const std::string modules =
      module("hz", "com.korvane.Constant", param(1, "441.0")) +
      module("level", "com.korvane.Constant", param(1, "0.5")) +
      module("loud", "com.korvane.Constant", param(1, "1.5")) +
      module("osc", ToneGenerator::kTypeId, "") +
      module("rec", "com.korvane.AudioFileOutput_2",
             param(AudioFileOutput::kBitDepth, "2.0") + param(AudioFileOutput::kFile, file) +
                 param(AudioFileOutput::kSaveFilename, "true"));
  const std::string cables =
      boardCableText("hz", 0, "osc", 0) + boardCableText("level", 0, "osc", 1) +
      boardCableText("osc", 0, "rec", 0) + boardCableText("loud", 0, "rec", 1);
  return boardFileText(modules, cables);
}

class AudioFileOutputBoardTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    static const int bound = bindControlKinds() + bindGeneratorKinds() + bindAudioFileOutputKinds();
    (void)bound;
  }
};

TEST_F(AudioFileOutputBoardTest, OfflineRenderWritesWhatTheBoardGaveTheRecorder) {
  REQUIRE_TOOL("sox");
  const std::string file = dir / "board take.wav";
  ZimbleGroup* board = openBoardFile("recorder.zimble", recorderBoardText(file));
  ASSERT_NE(board, nullptr);
  auto* recorder = dynamic_cast<AudioFileOutput*>(Zimble::findByUID("rec"));
  ASSERT_NE(recorder, nullptr);
  // The name reaches the recorder through the posted "AFR_setFilename", run by the idle handler.
  ASSERT_TRUE(testenv::eventually([&] {
    instance->OnIdle(100.0);
    return recorder->reservedName() == file;
  }));
  EXPECT_TRUE(recorder->getParameter(AudioFileOutput::kFile)->isSaveable());

  auto& rec = member<Recorder>(*board, 2u);
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("osc", 0, rec.getUID(), 0), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("loud", 0, rec.getUID(), 1), true));
  Parameter* recording = recorder->getParameter(AudioFileOutput::kRecording);
  recording->setValue(true);
  recorder->fireParameterUpdate(recording, true);
  ASSERT_TRUE(recorder->isRecording());
  const auto blocks = renderOffline(rec, kRecorderBoardBlocks);
  ASSERT_EQ(blocks.size(), kRecorderBoardBlocks);
  recording->setValue(false);
  recorder->fireParameterUpdate(recording, true);
  EXPECT_FALSE(recorder->isRecording());

  // The recorder ticked in the same cycles as the test's recorder, and kept on after it stopped
  // gathering; every frame it saw is in the file, 1.5 kept as 32-bit float (sox reads it as 1).
  const std::vector<float> got = media_test::soxSamples(file);
  EXPECT_EQ(media_test::soxi(file, "b"), "32");
  ASSERT_GE(got.size(), kRecorderBoardBlocks * kGroupBlock * 2);
  for (size_t b = 0; b < kRecorderBoardBlocks; ++b) {
    for (uint32_t s = 0; s < kGroupBlock; ++s) {
      const size_t frame = b * kGroupBlock + s;
      ASSERT_NEAR(got[frame * 2], float(blocks[b][0][s]), 1e-7) << frame;
      ASSERT_NEAR(got[frame * 2 + 1], 1.0f, 1e-7) << frame;
      ASSERT_EQ(blocks[b][1][s], 1.5);
    }
  }
  double energy = 0.0;
  for (size_t f = 0; f < got.size() / 2; ++f) energy += double(got[f * 2]) * got[f * 2];
  EXPECT_GT(energy, 1.0);  // the oscillator sounded
}

}  // namespace
}  // namespace korvane::testing
