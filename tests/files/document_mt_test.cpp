// The document while the instance plays: a memory block stops the audio for the load and starts
// it again, the old engine-settings reset does the same around its reload, and a block handed
// in from another thread is still applied.

#include <chrono>
#include <thread>

#include "engine/device_manager.h"
#include "model/dsp_info.h"
#include "tests/files/document_test_support.h"

namespace korvane::filetest {
namespace {

class DocumentPlayingTest : public DocumentTest {
 protected:
  void TearDown() override {
    writeRegistryInt(settingsRoot, Application_autoProcess, 1);
    DocumentTest::TearDown();
  }
  DeviceManager& dm() { return *DeviceManager::instance(); }
  bool playing() { return dm().isPlaying(instance.get(), true); }
  void play() {
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    ASSERT_TRUE(playing());
  }
  std::vector<uint8_t> chunkOfFilledBoard() {
    fillBoard();
    const uint8_t* block = nullptr;
    size_t length = 0;
    EXPECT_TRUE(doc->saveDocumentChunk(&block, &length));
    std::vector<uint8_t> copy(block, block + length);
    doc->open(dir / "missing.zimble", nullptr);
    return copy;
  }
};

TEST_F(DocumentPlayingTest, MemoryBlockStopsAndRestartsAudio) {
  const std::vector<uint8_t> block = chunkOfFilledBoard();
  ASSERT_FALSE(block.empty());
  play();
  testenv::CapturedLog log;
  ASSERT_TRUE(doc->openDocumentChunk(block.data(), block.size()));
  EXPECT_TRUE(playing());
  EXPECT_NE(log.text().find("Processing is on, so stopping audio"), std::string::npos);
  expectFilledBoard();

  // Without automatic processing the audio stays off after the load.
  writeRegistryInt(settingsRoot, Application_autoProcess, 0);
  ASSERT_TRUE(doc->openDocumentChunk(block.data(), block.size()));
  EXPECT_FALSE(playing());

  // A refused block touches neither the board nor the play state.
  play();
  std::vector<uint8_t> damaged = block;
  damaged[0] ^= 0xFF;
  EXPECT_FALSE(doc->openDocumentChunk(damaged.data(), damaged.size()));
  EXPECT_TRUE(playing());
  expectFilledBoard();
  dm().playStopRequest(instance.get(), false);
}

TEST_F(DocumentPlayingTest, BlockFromAnotherThreadIsAppliedAndReported) {
  const std::vector<uint8_t> block = chunkOfFilledBoard();
  ASSERT_FALSE(block.empty());
  testenv::CapturedLog log;
  bool ok = false;
  std::thread([&] { ok = doc->openDocumentChunk(block.data(), block.size()); }).join();
  EXPECT_TRUE(ok);
  EXPECT_NE(log.text().find("Not in main thread?!!!! unknown behaviour follows"),
            std::string::npos);
  expectFilledBoard();
}

TEST_F(DocumentPlayingTest, OldResetRestartsAudioAfterTheReload) {
  fillBoard();
  writeRegistryInt(settingsRoot, DSP_useOldResetDSP, 1);
  play();
  testenv::CapturedLog log;
  instance->resetStaticDSP(48000, 128, 0, 0, -1, true);
  EXPECT_TRUE(playing());
  EXPECT_EQ(instance->getDSPInfo()->sampleRateInt, 48000u);
  EXPECT_EQ(board().getDSPInfo(), instance->getDSPInfo());
  expectFilledBoard();
  EXPECT_NE(log.text().find("reset DSP audio stop"), std::string::npos);
  EXPECT_NE(log.text().find("reset DSP audio start"), std::string::npos);

  // A failed save leaves the settings and restarts the audio all the same.
  FailingWriter failing;
  setBoardSerializer(&failing);
  ZimbleGroup* before = doc->getMainGroup();
  instance->resetStaticDSP(44100, 256, 0, 0, -1, true);
  EXPECT_TRUE(playing());
  EXPECT_EQ(doc->getMainGroup(), before);
  EXPECT_EQ(instance->getDSPInfo()->sampleRateInt, 48000u);
  dm().playStopRequest(instance.get(), false);
}

}  // namespace
}  // namespace korvane::filetest
