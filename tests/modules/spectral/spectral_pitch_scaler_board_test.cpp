// FFT -> Pitch Scaler -> iFFT on a board opened from its board file and rendered by the offline
// driver: numpy and sox find the sine moved by the scale (1 kHz to 2 kHz at scale 2, to 500 Hz
// at 0.5).

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "modules/audio/bind_generators.h"
#include "modules/audio/tone_generator.h"
#include "modules/control/bind_control.h"
#include "tests/modules/audio/sox_stat_peer.h"
#include "tests/modules/envelopes/numpy_peer.h"
#include "tests/modules/spectral/spectral_frames_test_support.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

// A 1 kHz sine at 0.5 into the FFT; the scaler between the FFT and the iFFT.
std::string pitchScalerBoardText(double scale) {
  std::string modules;
  auto module = [&](const std::string& id, const std::string& type, int32_t parameter,
                    double value) {
    modules += "\t\t<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + id +
               "\" processingMode=\"process\">\r\n";
    if (parameter >= 0)
      modules += "\t\t\t<Parameter id=\"" + std::to_string(parameter) + "\">" +
                 std::to_string(value) + "</Parameter>\r\n";
    modules += "\t\t</Zimble>\r\n";
  };
  constexpr int32_t kConstantValue = 1;
  module("hz", "com.korvane.Constant", kConstantValue, 1000.0);
  module("level", "com.korvane.Constant", kConstantValue, 0.5);
  module("osc", ToneGenerator::kTypeId, 0, 0.0);  // sine
  module("fft", "com.korvane.FFT", -1, 0.0);
  module("scaler", "com.korvane.PitchScaler", 0, scale);
  module("ifft", "com.korvane.iFFT", -1, 0.0);
  // Frequency frames on port 0, magnitude frames on port 1 of each spectral module.
  const std::string cables = boardCableText("hz", 0, "osc", 0) +
                             boardCableText("level", 0, "osc", 1) +
                             boardCableText("osc", 0, "fft", 0) +
                             boardCableText("fft", 0, "scaler", 0) +
                             boardCableText("fft", 1, "scaler", 1) +
                             boardCableText("scaler", 0, "ifft", 0) +
                             boardCableText("scaler", 1, "ifft", 1);
  return boardFileText(modules, cables);
}

class PitchScalerBoardTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    static const int bound = bindControlKinds() + bindGeneratorKinds();
    (void)bound;
    bindSpectralOperatorKindsOnce();
  }
};

// numpy's peak of the Hann-windowed spectrum, and the share of the energy within 50 Hz of it.
constexpr const char* kPitchScalerPeakScript = R"(
import sys, numpy as np
x = np.fromfile(sys.argv[1] + '/scaled.f64')
s = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
f = np.fft.rfftfreq(len(x), 1.0 / 44100)
peak = f[np.argmax(s)]
print('%.2f %.4f' % (peak, s[np.abs(f - peak) < 50].sum() / s.sum()))
)";

TEST_F(PitchScalerBoardTest, TheSineMovesByTheScale) {
  if (pythonWithNumpy().empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with numpy");
  if (soxPeerRun("command -v sox").empty()) SKIP_OR_FAIL_WITHOUT_PEER("sox");
  // FFT 1024 at 64 samples a block. Overlap 8: a frame tells frequencies apart within 4 bins
  // of a bin's centre (the hop rate), and the scaled bins lie up to 2.6 bins from theirs.
  instance->resetStaticDSP(44100, int(kGroupBlock), 1024, 8, -1, true);
  for (const auto& [scale, hz] : {std::pair{2.0, 2000.0}, std::pair{0.5, 500.0}}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    ZimbleGroup* board = openBoardFile("pitch.zimble", pitchScalerBoardText(scale));
    ASSERT_NE(board, nullptr);
    auto& rec = member<Recorder>(*board, 1u);
    ASSERT_TRUE(board->linkZimbles(ZimbleLink("ifft", 0, rec.getUID(), 0), true));
    // One second; the first tenth (the analysis and resynthesis latency) left out.
    const size_t blocks = 44100 / kGroupBlock;
    const auto rendered = renderOffline(rec, blocks);
    ASSERT_EQ(rendered.size(), blocks);
    std::vector<double> samples;
    for (size_t b = blocks / 10; b < rendered.size(); ++b)
      samples.insert(samples.end(), rendered[b][0].begin(), rendered[b][0].end());
    const media_test::TempDir files;
    writeDoubles(files.file("scaled.f64"), samples);

    double peak = 0.0, share = 0.0;
    const std::string printed = numpyRun(files, kPitchScalerPeakScript);
    ASSERT_EQ(std::sscanf(printed.c_str(), "%lf %lf", &peak, &share), 2) << printed;
    EXPECT_NEAR(peak, hz, 3.0);
    EXPECT_GT(share, 0.95);
    const std::string report =
        soxPeerRun("sox -t raw -r 44100 -e floating-point -b 64 -c 1 '" +
                   files.file("scaled.f64") + "' -n stat 2>&1");
    EXPECT_NEAR(soxStatValue(report, "Rough   frequency"), hz, 0.02 * hz) << report;
    EXPECT_GT(soxStatValue(report, "RMS     amplitude"), 0.02) << report;  // not silent
  }
}

}  // namespace
}  // namespace korvane::testing
