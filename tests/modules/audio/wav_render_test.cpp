// A board rendered offline (oscillator -> gain -> stereo mixer), written to a WAV file with
// the media writer and measured by sox, a tool this project did not write.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "modules/audio/gain.h"
#include "modules/audio/mixer_stereo_out.h"
#include "modules/audio/tone_generator.h"
#include "tests/modules/audio/generators_support.h"
#include "tests/modules/audio/sox_stat_peer.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

TEST(WavRender, SoxMeasuresTheRenderedSine) {
  if (soxPeerRun("command -v sox").empty()) SKIP_OR_FAIL_WITHOUT_PEER("sox");
  if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1"))
    SKIP_OR_FAIL_WITHOUT_PEER("libsndfile (libsndfile.so.1)");

  Board board(48000, 512);
  ToneGenerator& osc = board.add<ToneGenerator>();
  Board::connect(board.source([](int64_t) { return 1000.0; }), 0, osc, 0);
  Board::connect(board.source([](int64_t) { return 0.5; }), 0, osc, 1);
  Gain& gain = board.add<Gain>(false);
  Board::connect(osc, 0, gain, 0);
  MixerStereoOut& mixer = board.add<MixerStereoOut>(4u, 2u);
  Board::connect(gain, 0, mixer, 0);

  const size_t frames = 2 * 48000;
  std::vector<double> interleaved;
  while (interleaved.size() < 2 * frames) {
    const double* left = board.cycle(mixer, 0);
    const double* right = mixer.sampleOutput(1);
    for (uint32_t i = 0; i < board.dsp.bufferSize; ++i) {
      interleaved.push_back(left[i]);
      interleaved.push_back(right[i]);
    }
  }
  interleaved.resize(2 * frames);
  double sumLeft = 0;
  for (size_t i = 0; i < interleaved.size(); i += 2) sumLeft += interleaved[i] * interleaved[i];
  const double ownRms = std::sqrt(sumLeft / double(frames));

  char dir[] = "/tmp/zimble-wav-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/out.wav";
  {
    KxAudioFile file(path);
    ASSERT_TRUE(file.openForWrite(48000, 32, 2, 0));
    ASSERT_EQ(file.writeDoubleFrames(interleaved.data(), int64_t(frames)), int64_t(frames));
    file.close();
  }
  // The left channel alone (stat on both would read them interleaved).
  const std::string report = soxPeerRun("sox '" + path + "' -n remix 1 stat 2>&1");
  unlink(path.c_str());
  rmdir(dir);
  const double soxRms = soxStatValue(report, "RMS     amplitude");
  const double frequency = soxStatValue(report, "Rough   frequency");
  const double length = soxStatValue(report, "Length (seconds)");
  const double peak = soxStatValue(report, "Maximum amplitude");
  ASSERT_FALSE(std::isnan(soxRms)) << report;
  EXPECT_NEAR(length, 2.0, 1e-3);
  // The level written is the level read back, and it is a clean sine (RMS = peak / sqrt 2,
  // the short fade-in of the ramped gains aside) at the oscillator's frequency.
  EXPECT_NEAR(soxRms, ownRms, 1e-4) << report;
  EXPECT_GT(peak, 0.1) << report;
  EXPECT_NEAR(soxRms, peak / std::sqrt(2.0), 0.002) << report;
  EXPECT_NEAR(frequency, 1000.0, 10.0) << report;
}

}  // namespace
}  // namespace korvane::testing
