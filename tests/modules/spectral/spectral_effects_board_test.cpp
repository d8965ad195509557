// Frame effects on boards opened from their board files and rendered by the offline driver:
// a 452 Hz sine through FFT -> Cherizer -> iFFT comes out at 440 Hz, as numpy's spectrum of
// the render finds it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/audio/bind_generators.h"
#include "modules/audio/tone_generator.h"
#include "modules/control/bind_control.h"
#include "modules/spectral/spectral_binds.h"
#include "tests/modules/envelopes/numpy_peer.h"
#include "tests/modules/support/board_file_render.h"

namespace korvane::testing {
namespace {

class SpectralEffectsBoardTest : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    static const int bound = bindControlKinds() + bindGeneratorKinds() + bindSpectralEffectKinds();
    (void)bound;
  }
};

// A sine of `hz` (a Constant into an oscillator) into FFT -> `effect` -> iFFT.
std::string sineThroughEffectBoardText(double hz, const std::string& effect) {
  std::string modules;
  auto module = [&](const std::string& id, const std::string& type, int32_t parameter = -100,
                    double value = 0.0) {
    modules += "\t\t<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + id +
               "\" processingMode=\"process\">\r\n";
    if (parameter != -100)
      modules += "\t\t\t<Parameter id=\"" + std::to_string(parameter) + "\">" +
                 std::to_string(value) + "</Parameter>\r\n";
    modules += "\t\t</Zimble>\r\n";
  };
  constexpr int32_t kConstantValue = 1;
  module("hz", "com.korvane.Constant", kConstantValue, hz);
  module("level", "com.korvane.Constant", kConstantValue, 0.5);
  module("osc", ToneGenerator::kTypeId);
  module("fft", "com.korvane.FFT");
  module("effect", effect);
  module("ifft", "com.korvane.iFFT");
  std::string cables = boardCableText("hz", 0, "osc", 0) + boardCableText("level", 0, "osc", 1) +
                       boardCableText("osc", 0, "fft", 0);
  for (uint32_t port : {0u, 1u})  // frequency, then magnitude
    cables += boardCableText("fft", port, "effect", port) +
              boardCableText("effect", port, "ifft", port);
  return boardFileText(modules, cables);
}

TEST_F(SpectralEffectsBoardTest, CherizerMovesA452HzSineTo440Hz) {
  if (pythonWithNumpy().empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with numpy");
  ZimbleGroup* board = openBoardFile(
      "cherizer.zimble", sineThroughEffectBoardText(452.0, "com.korvane.SpectralCherizer"));
  ASSERT_NE(board, nullptr);
  // The resynthesis, and the oscillator itself for comparison.
  auto& rec = member<Recorder>(*board, 2u);
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("ifft", 0, rec.getUID(), 0), true));
  ASSERT_TRUE(board->linkZimbles(ZimbleLink("osc", 0, rec.getUID(), 1), true));
  const size_t blocks = 2 * 44100 / kGroupBlock;
  const auto rendered = renderOffline(rec, blocks);
  ASSERT_EQ(rendered.size(), blocks);
  std::vector<double> out, in;
  for (const auto& b : rendered) {
    out.insert(out.end(), b[0].begin(), b[0].end());
    in.insert(in.end(), b[1].begin(), b[1].end());
  }
  media_test::TempDir dir;
  writeDoubles(dir.file("out.f64"), out);
  writeDoubles(dir.file("in.f64"), in);
  // The strongest frequency of the second half of each signal (Hann window, zero-padded).
  const std::string result = numpyRun(dir, R"(
import sys, numpy as np
for name in ("in", "out"):
    x = np.fromfile(sys.argv[1] + "/" + name + ".f64", dtype=np.float64)
    x = x[len(x) // 2:]
    n = 1 << 20
    s = np.abs(np.fft.rfft(x * np.hanning(len(x)), n))
    print("%s %.3f %.6f" % (name, np.argmax(s) * 44100.0 / n, np.sqrt(np.mean(x * x))))
)");
  double inHz = 0, outHz = 0, inRms = 0, outRms = 0;
  ASSERT_EQ(std::sscanf(result.c_str(), "in %lf %lf\nout %lf %lf", &inHz, &inRms, &outHz, &outRms),
            4)
      << result;
  EXPECT_NEAR(inHz, 452.0, 0.5) << result;
  EXPECT_NEAR(outHz, 440.0, 1.0) << result;
  EXPECT_GT(outRms, 0.1) << result;  // a real tone, not a residue
}

}  // namespace
}  // namespace korvane::testing
