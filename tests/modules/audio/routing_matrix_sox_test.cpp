// The 8 x 8 audio matrices (the fixed mono kind and the sized kind's stereo 8 x 8) opened from a
// board file, eight oscillators of distinct frequencies routed across them (input i to output
// i + 3 modulo 8, which the transposed cell numbering would not give), rendered by the offline
// driver's thread, written to an 8-channel WAV file with the media writer and measured by sox,
// a tool this project did not write: every output carries the frequency routed to it.

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/board_io.h"
#include "files/board_file_services.h"
#include "files/board_io_binding.h"
#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "modules/audio/bind_matrices.h"
#include "tests/engine/group_test_support.h"
#include "tests/modules/audio/sox_stat_peer.h"
#include "tests/modules/support/worker_boards.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

constexpr uint32_t kSoxMatrixSize = 8;
constexpr char kSoxMatrixId[] = "matrix";

double soxMatrixInputHz(uint32_t input) { return 300.0 + 200.0 * input; }
uint32_t soxMatrixOutputOf(uint32_t input) { return (input + 3) % kSoxMatrixSize; }

// The board file: a level Constant, per input a frequency Constant and a sine oscillator into
// the matrix (both channels of a stereo input), and the cells of input i to output i + 3 mod 8
// switched on.
std::string soxMatrixBoardText(const char* matrixType, uint32_t channels) {
  using workerboards::boardNumber;
  std::string modules, links;
  auto module = [&](const std::string& id, const std::string& type, const std::string& name,
                    const std::vector<std::pair<int, double>>& parameters) {
    modules += "\t\t<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + name +
               "\" processingMode=\"process\">\r\n";
    for (const auto& [id, value] : parameters)
      modules += "\t\t\t<Parameter id=\"" + std::to_string(id) + "\">" + boardNumber(value) +
                 "</Parameter>\r\n";
    modules += "\t\t</Zimble>\r\n";
  };
  auto link = [&](const std::string& from, uint32_t out, const std::string& to, uint32_t in) {
    links += "\t\t<Link producerId=\"" + from + "\" producerChannel=\"" + std::to_string(out) +
             "\" listenerId=\"" + to + "\" listenerChannel=\"" + std::to_string(in) + "\"/>\r\n";
  };
  constexpr int kConstantValue = 1;
  module("level", "com.korvane.Constant", "Level", {{kConstantValue, 0.5}});
  std::vector<std::pair<int, double>> cells;
  for (uint32_t i = 0; i < kSoxMatrixSize; ++i) {
    const std::string n = std::to_string(i);
    module("hz" + n, "com.korvane.Constant", "Frequency " + n,
           {{kConstantValue, soxMatrixInputHz(i)}});
    module("osc" + n, ToneGenerator::kTypeId, "Oscillator " + n, {{0, 0.0}});  // sine
    link("hz" + n, 0, "osc" + n, 0);
    link("level", 0, "osc" + n, 1);
    for (uint32_t c = 0; c < channels; ++c) link("osc" + n, 0, kSoxMatrixId, channels * i + c);
    cells.push_back({int(i * kSoxMatrixSize + soxMatrixOutputOf(i)), 1.0});
  }
  module(kSoxMatrixId, matrixType, "Matrix", cells);
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
         "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:noNamespaceSchemaLocation='Zimble.xsd' offline=\"true\" scaleFactor=\"1\">\r\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\r\n" +
         modules + links + "\t</ZimbleGroup>\r\n</BoardLayout>\r\n";
}

class RoutingMatrixSoxTest : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    static const int bound = bindControlKinds() + bindGeneratorKinds() + bindMatrixKinds();
    (void)bound;
    previousSerializer_ = setBoardSerializer(installBoardFileSerializer());
  }
  void TearDown() override {
    setBoardSerializer(previousSerializer_);
    setAdapterFactory(nullptr);  // installed with the board file serializer
    GroupFixture::TearDown();
  }
  testenv::TempDir dir;

 private:
  BoardSerializer* previousSerializer_ = nullptr;
};

TEST_F(RoutingMatrixSoxTest, SoxFindsEachOscillatorOnTheOutputItIsRoutedTo) {
  if (soxPeerRun("command -v sox").empty()) SKIP_OR_FAIL_WITHOUT_PEER("sox");
  if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1"))
    SKIP_OR_FAIL_WITHOUT_PEER("libsndfile (libsndfile.so.1)");

  const struct {
    const char* type;
    uint32_t channels;
  } kinds[] = {{"com.korvane.AudioMatrix", 1}, {"com.korvane.AudioMatrix2S_8", 2}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.type);
    ZimbleGroup* board = workerboards::openWorkerBoard(*instance, dir / "matrix.zimble",
                                                       soxMatrixBoardText(kind.type, kind.channels));
    ASSERT_NE(board, nullptr);
    const uint32_t ports = kSoxMatrixSize * kind.channels;
    auto& rec = member<Recorder>(*board, ports);
    for (uint32_t o = 0; o < ports; ++o)
      ASSERT_TRUE(board->linkZimbles(ZimbleLink(kSoxMatrixId, o, rec.getUID(), o), true));
    // One second at 44100 Hz.
    const size_t blocks = 44100 / kGroupBlock;
    const auto rendered = renderOffline(rec, blocks);
    ASSERT_EQ(rendered.size(), blocks);

    // The first channel of every output into the file; a stereo output's two channels agree.
    const size_t frames = blocks * kGroupBlock;
    std::vector<double> interleaved;
    interleaved.reserve(frames * kSoxMatrixSize);
    for (const auto& block : rendered) {
      for (uint32_t k = 0; k < kGroupBlock; ++k) {
        for (uint32_t o = 0; o < kSoxMatrixSize; ++o) {
          interleaved.push_back(block[kind.channels * o][k]);
          if (kind.channels == 2) {
            ASSERT_EQ(block[2 * o + 1][k], block[2 * o][k]) << o;
          }
        }
      }
    }
    const std::string path = dir / "out.wav";
    {
      KxAudioFile file(path);
      ASSERT_TRUE(file.openForWrite(44100, 32, kSoxMatrixSize, 0));
      ASSERT_EQ(file.writeDoubleFrames(interleaved.data(), int64_t(frames)), int64_t(frames));
      file.close();
    }
    for (uint32_t o = 0; o < kSoxMatrixSize; ++o) {
      const double expected = soxMatrixInputHz((o + kSoxMatrixSize - 3) % kSoxMatrixSize);
      SCOPED_TRACE("output " + std::to_string(o + 1) + ", fed " + std::to_string(expected) +
                   " Hz");
      const std::string report =
          soxPeerRun("sox '" + path + "' -n remix " + std::to_string(o + 1) + " stat 2>&1");
      const double frequency = soxStatValue(report, "Rough   frequency");
      const double rms = soxStatValue(report, "RMS     amplitude");
      ASSERT_FALSE(std::isnan(frequency)) << report;
      EXPECT_NEAR(frequency, expected, 10.0) << report;
      // One oscillator at level 0.5, alone: the RMS of a sine of peak 0.5.
      EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.01) << report;
    }
  }
}

}  // namespace
}  // namespace korvane::testing
