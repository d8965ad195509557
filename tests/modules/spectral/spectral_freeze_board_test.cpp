// FFT -> Spectral Freeze -> iFFT on a board opened from its board file and rendered by the
// offline driver: once the gate is high the tone goes on after its input stops, at the input's
// frequency (numpy finds the peak of the rendered tail).

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/audio/bind_generators.h"
#include "modules/spectral/bind_spectral.h"
#include "tests/modules/envelopes/numpy_peer.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

constexpr double kFrozenToneHz = 1000.0;
constexpr size_t kGateRisesAt = 8192;    // samples: the analysis has settled by then
constexpr size_t kToneStopsAt = 16384;   // samples
constexpr size_t kFreezeRenderBlocks = 1024;

// Output 0: the tone, silent from kToneStopsAt on; output 1: the gate, 1.0 from kGateRisesAt on.
class ToneAndGate : public TestModule {
 public:
  ToneAndGate() : TestModule(Ports{0, 2}) {
    body = [](TestModule& m) {
      const uint32_t n = m.getDSPInfo()->bufferSize;
      const size_t first = size_t(m.processed.load() - 1) * n;
      for (uint32_t i = 0; i < n; ++i) {
        const size_t t = first + i;
        m.sampleOutput(0)[i] =
            t < kToneStopsAt ? 0.5 * std::sin(2 * M_PI * kFrozenToneHz * double(t) / 44100.0)
                             : 0.0;
        m.sampleOutput(1)[i] = t >= kGateRisesAt ? 1.0 : 0.0;
      }
    };
  }
};

class SpectralFreezeBoardTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    static const int bound = bindGeneratorKinds() + bindSpectralKinds();
    (void)bound;
  }
};

std::string freezeBoardText() {
  auto module = [](const std::string& id, const std::string& type, const std::string& name) {
    return "\t\t<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + name +
           "\" processingMode=\"process\">\r\n\t\t</Zimble>\r\n";
  };
  const std::string modules = module("fft", "com.korvane.FFT", "FFT") +
                              module("frz", "com.korvane.SpectralFreeze", "Freeze") +
                              module("ifft", "com.korvane.iFFT", "iFFT");
  const std::string cables = boardCableText("fft", 0, "frz", 2) + boardCableText("fft", 1, "frz", 3) +
                             boardCableText("frz", 0, "ifft", 0) +
                             boardCableText("frz", 1, "ifft", 1);
  return boardFileText(modules, cables);
}

TEST_F(SpectralFreezeBoardTest, FreezeHoldsTheToneAfterItsInputStops) {
  if (pythonWithNumpy().empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with numpy");
  ZimbleGroup* board = openBoardFile("freeze.zimble", freezeBoardText());
  ASSERT_NE(board, nullptr);
  ASSERT_NE(Zimble::findByUID("frz"), nullptr);
  auto& feed = member<ToneAndGate>(*board);
  auto& rec = member<Recorder>(*board, 1u);
  ASSERT_TRUE(board->linkZimbles(ZimbleLink(feed.getUID(), 0, "fft", 0), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink(feed.getUID(), 1, "frz", 0), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("ifft", 0, rec.getUID(), 0), true));

  const auto blocks = renderOffline(rec, kFreezeRenderBlocks);
  ASSERT_EQ(blocks.size(), kFreezeRenderBlocks);
  std::vector<double> y;
  for (const auto& block : blocks) y.insert(y.end(), block[0].begin(), block[0].end());
  // The tail from well after the input stopped (and its analysis frames have gone by).
  const std::vector<double> tail(y.begin() + kToneStopsAt + 8192, y.end());
  ASSERT_GT(tail.size(), 16384u);
  media_test::TempDir dir;
  writeDoubles(dir.file("tail.bin"), tail);
  const std::string answer = numpyRun(dir,
                                      "import numpy as np, sys\n"
                                      "y = np.fromfile(sys.argv[1] + '/tail.bin', dtype='<f8')\n"
                                      "s = np.abs(np.fft.rfft(y * np.hanning(len(y))))\n"
                                      "f = np.fft.rfftfreq(len(y), 1 / 44100.0)\n"
                                      "print(f[np.argmax(s)], np.sqrt(np.mean(y * y)))\n");
  double peak = 0, level = 0;
  ASSERT_EQ(std::sscanf(answer.c_str(), "%lf %lf", &peak, &level), 2) << answer;
  EXPECT_NEAR(peak, kFrozenToneHz, 44100.0 / double(dsp()->fftSize)) << answer;
  EXPECT_GT(level, 0.1) << answer;

  // "Save" as its button sets it: the command reaches the module through the instance's event
  // queue and writes the held frames.
  Zimble* freeze = Zimble::findByUID("frz");
  const std::string path = dir.file("held.pv");
  Parameter* file = freeze->getParameter(3);
  freeze->setParameterText(file, path);
  freeze->fireParameterUpdate(file, true);
  Parameter* save = freeze->getParameter(4);
  freeze->setParameterBool(save, true);
  freeze->fireParameterUpdate(save, true);
  instance->OnIdle(0.0);
  const DSPInfo& d = *dsp();
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 56u + (d.fftSize + 2) * d.framesPerBlock * 4);
}

}  // namespace
}  // namespace korvane::testing
