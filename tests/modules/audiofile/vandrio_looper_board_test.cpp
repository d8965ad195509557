// Vandrio Loopers on a board file opened through the document and rendered by the offline driver,
// the rendered output written as a WAV file and measured by sox: following the board's Sync
// Transport at 120 bpm, a sine file of two seconds plus one frame plays at speed 1 and keeps its
// pitch whatever "Speed" says; the same looper without the sync link plays at its "Speed".

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "modules/audio/bind_generators.h"
#include "modules/audio/sync_transport.h"
#include "modules/audiofile/audiofile_binds.h"
#include "modules/audiofile/vandrio_looper.h"
#include "tests/modules/audiofile/audiofile_buffers_test_support.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

class VandrioLooperBoardTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    static const int bound = bindGeneratorKinds() + bindVandrioLooperKinds();
    (void)bound;
  }
  void TearDown() override {
    BoardFileRenderTest::TearDown();
    pool.unloadAll();
  }
  // sox's rough frequency of one rendered channel, written as a 44.1 kHz float WAV.
  double soxFrequency(const std::vector<std::vector<std::vector<double>>>& blocks, size_t input,
                      const std::string& name) {
    const std::string raw = dir / (name + ".f32"), wav = dir / (name + ".wav");
    {
      std::ofstream out(raw, std::ios::binary);
      for (const auto& block : blocks) {
        for (double v : block[input]) {
          const float f = float(v);
          out.write(reinterpret_cast<const char*>(&f), 4);
        }
      }
    }
    EXPECT_TRUE(media_test::sox("-D -t f32 -r 44100 -c 1 " + media_test::quote(raw) +
                                " -e floating-point -b 32 " + media_test::quote(wav)));
    const std::string stat = media_test::output(media_test::findTool("sox") + " " +
                                                media_test::quote(wav) + " -n stat 2>&1");
    const size_t at = stat.find("Rough   frequency:");
    EXPECT_NE(at, std::string::npos) << stat;
    if (at == std::string::npos) return 0.0;
    return std::atof(stat.c_str() + at + std::string("Rough   frequency:").size());
  }
  SoxPoolFiles pool;
};

TEST_F(VandrioLooperBoardTest, SyncedLooperKeepsTheSinesPitchAndTheFreeOnePlaysAtItsSpeed) {
  REQUIRE_TOOL("sox");
  // 1000 Hz: 2000 whole periods in the two seconds, so every bar-line restart is seamless.
  const size_t frames = 88201;
  const std::string name = pool.load(pool.make(
      "sine.wav", 44100,
      monoFrames(frames,
                 [](size_t k) {
                   return float(0.5 * std::sin(2.0 * M_PI * 1000.0 * double(k) / 44100.0));
                 }),
      "-e floating-point -b 32"));
  auto looper = [&](const std::string& id) {
    return "\t\t<Zimble id=\"" + id + "\" type=\"com.korvane.AudioFileLooper\" displayName=\"" +
           id + "\" processingMode=\"process\">\r\n\t\t\t<Parameter id=\"0\">" + name +
           "</Parameter>\r\n\t\t\t<Parameter id=\"2\">0.5</Parameter>\r\n\t\t</Zimble>\r\n";
  };
  const std::string modules =
      "\t\t<Zimble id=\"t\" type=\"com.korvane.SyncTransport\" displayName=\"t\" "
      "processingMode=\"process\">\r\n\t\t</Zimble>\r\n" +
      looper("synced") + looper("free");
  ZimbleGroup* board = openBoardFile(
      "loopers.zimble",
      boardFileText(modules, "", "\t<SyncLink source=\"t\" destination=\"synced\"/>\r\n"));
  ASSERT_NE(board, nullptr);
  auto* synced = dynamic_cast<AudioFileLooper*>(Zimble::findByUID("synced"));
  auto* transport = dynamic_cast<SyncTransport*>(Zimble::findByUID("t"));
  ASSERT_NE(synced, nullptr);
  ASSERT_NE(transport, nullptr);
  ASSERT_EQ(synced->getSyncSource(), static_cast<SyncSource*>(transport));
  Parameter* play = transport->getParameter(SyncTransport::kPlay);
  transport->setParameterBool(play, true);
  transport->parameterChanged(SyncTransport::kPlay, play);

  auto& rec = member<Recorder>(*board, 2u);
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("synced", 0, rec.getUID(), 0), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("free", 0, rec.getUID(), 1), true));
  // Four seconds: two bars of the transport.
  const auto blocks = renderOffline(rec, 4 * 44100 / kGroupBlock);
  ASSERT_EQ(blocks.size(), size_t(4 * 44100 / kGroupBlock));
  EXPECT_NEAR(soxFrequency(blocks, 0, "synced"), 1000.0, 5.0);
  EXPECT_NEAR(soxFrequency(blocks, 1, "free"), 500.0, 5.0);
}

}  // namespace
}  // namespace korvane::testing
