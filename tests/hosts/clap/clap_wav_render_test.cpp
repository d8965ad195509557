// Offline renders of CLAP modules written as WAV files and read back by sox, a tool this project
// did not write: the gain's exact output in both sample widths beside its input and its latency
// output (64 samples, written as 64 / 128), and a restart asked for inside process whose held
// blocks are silent before the gain resumes.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/clap/zimble_clap.h"
#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "tests/engine/group_test_support.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/modules/audio/sox_stat_peer.h"
#include "tests/support/eventually.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

class CLAPWavRender : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    if (soxPeerRun("command -v sox").empty()) SKIP_OR_FAIL_WITHOUT_PEER("sox");
    if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1"))
      SKIP_OR_FAIL_WITHOUT_PEER("libsndfile (libsndfile.so.1)");
    ASSERT_NE(mkdtemp(dir), nullptr);
  }
  void TearDown() override {
    std::system((std::string("rm -rf '") + dir + "'").c_str());
    GroupFixture::TearDown();
  }
  ZimbleCLAP* place(const std::string& id, const std::string& file) {
    auto* m = new ZimbleCLAP(id, "Gain", "Zimble Tests", claptest::fixture(file), id);
    m->setContext(instance.get());
    m->setName(file);
    EXPECT_TRUE(m->init(instance.get(), dsp())) << file;
    root->addZimble(m);
    return m;
  }
  // The recorder's inputs 0 (the gain's left output), `input` (its left input) and, when given,
  // `latency` scaled by 1/128, as a 32-bit float WAV file.
  std::string writeWav(const std::vector<std::vector<std::vector<double>>>& blocks, uint32_t input,
                       int latency, const std::string& name) {
    const int channels = latency >= 0 ? 3 : 2;
    std::vector<double> frames;
    for (const auto& block : blocks) {
      for (uint32_t k = 0; k < kGroupBlock; ++k) {
        frames.push_back(block[0][k]);
        frames.push_back(block[input][k]);
        if (latency >= 0) frames.push_back(block[uint32_t(latency)][k] / 128.0);
      }
    }
    const std::string path = std::string(dir) + "/" + name;
    KxAudioFile file(path);
    EXPECT_TRUE(file.openForWrite(48000, 32, channels, 0));
    const int64_t count = int64_t(frames.size()) / channels;
    EXPECT_EQ(file.writeDoubleFrames(frames.data(), count), count);
    file.close();
    return path;
  }
  Recorder& wire(ZimbleCLAP& m, bool latency) {
    auto& src = member<ConstantSource>(*root, [](int64_t s) { return std::sin(0.01 * double(s)) * 0.8; });
    const uint32_t outs = latency ? 3 : 2;
    auto& rec = member<Recorder>(*root, outs + 1);
    EXPECT_TRUE(root->linkZimbles(cable(src, 0, m, 0), true));
    EXPECT_TRUE(root->linkZimbles(cable(src, 0, m, 1), true));
    for (uint32_t w = 0; w < outs; ++w) EXPECT_TRUE(root->linkZimbles(cable(m, w, rec, w), true));
    EXPECT_TRUE(root->linkZimbles(cable(src, 0, rec, outs), true));
    return rec;
  }
  char dir[32] = "/tmp/zimble-clap-wav-XXXXXX";
};

TEST_F(CLAPWavRender, SoxReadsTheExactGainInBothWidthsAndTheLatencyOutput) {
  struct Row {
    std::string id, file;
    bool latency;
  } rows[] = {{claptest::kGain, "Gain.clap", true}, {claptest::kMixed, "more/Mixed.clap", false}};
  for (const Row& row : rows) {
    ZimbleCLAP* m = place(row.id, row.file);
    Recorder& rec = wire(*m, row.latency);
    const auto blocks = renderOffline(rec, 32);
    ASSERT_GE(blocks.size(), 32u);
    const uint32_t input = row.latency ? 3 : 2;
    const std::string path = writeWav(blocks, input, row.latency ? 2 : -1, row.file.substr(row.file.rfind('/') + 1) + ".wav");
    // The output less half the input: nothing left but sox's own rounding.
    const std::string difference = soxPeerRun("sox '" + path + "' -n remix 1,2v-0.5 stat 2>&1");
    const double left = soxStatValue(difference, "Maximum amplitude");
    ASSERT_FALSE(std::isnan(left)) << difference;
    EXPECT_LE(std::fabs(left), 1e-9) << row.file << "\n" << difference;
    EXPECT_LE(std::fabs(soxStatValue(difference, "Minimum amplitude")), 1e-9) << difference;
    // And the output is there: sox finds the level of the recorded blocks.
    double ownMax = -1.0;
    for (const auto& block : blocks)
      for (uint32_t k = 0; k < kGroupBlock; ++k) ownMax = std::max(ownMax, double(float(block[0][k])));
    const std::string level = soxPeerRun("sox '" + path + "' -n remix 1 stat 2>&1");
    EXPECT_GT(ownMax, 0.1);
    EXPECT_NEAR(soxStatValue(level, "Maximum amplitude"), ownMax, 1e-6) << level;
    if (row.latency) {
      const std::string lat = soxPeerRun("sox '" + path + "' -n remix 3 stat 2>&1");
      EXPECT_NEAR(soxStatValue(lat, "Maximum amplitude"), 0.5, 1e-9) << lat;
      EXPECT_NEAR(soxStatValue(lat, "Minimum amplitude"), 0.5, 1e-9) << lat;
    }
    delete root->removeZimble(rec.getUID(), true, true, false);
    delete root->removeZimble(m->getUID(), true, true, false);
  }
}

TEST_F(CLAPWavRender, ARestartMidRenderLeavesSilentBlocksThenTheGainResumes) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  ZimbleCLAP* m = place(claptest::kGain, "Gain.clap");
  Recorder& rec = wire(*m, true);
  rec.limit = 1u << 30;
  instance->addPostClockListener(&rec);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(testenv::eventually([&] { return probe->processes.load() > 4; }));
  probe->holdActivate = true;
  probe->restartInNextProcess = true;
  ASSERT_TRUE(testenv::eventually([&] { return probe->restartsAsked.load() >= 1; }));
  const int activates = probe->activates;
  {
    const claptest::HeldActivationTick tick(*probe, [&] { m->onGuiIdle(10); });
    ASSERT_TRUE(testenv::eventually([&] { return probe->activates.load() == activates + 1; }));
    const uint64_t skipped = m->skippedBlocks();
    ASSERT_TRUE(testenv::eventually([&] { return m->skippedBlocks() >= skipped + 3; }));
  }  // the activation let go, the tick's thread joined
  const int resumed = probe->processes;
  ASSERT_TRUE(testenv::eventually([&] { return probe->processes.load() > resumed + 4; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  instance->removePostClockListener(&rec);
  std::vector<std::vector<std::vector<double>>> blocks;
  {
    std::lock_guard<std::mutex> lock(rec.mutex);
    blocks = rec.blocks;
  }
  const std::string path = writeWav(blocks, 3, -1, "restart.wav");
  // sox's text of every sample: per block, silent or the gain of the input.
  const std::string text = soxPeerRun("sox '" + path + "' -t dat - 2>/dev/null");
  std::istringstream lines(text);
  std::string line;
  std::vector<double> out, in;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == ';') continue;
    std::istringstream fields(line);
    double time = 0, a = 0, b = 0;
    if (fields >> time >> a >> b) {
      out.push_back(a);
      in.push_back(b);
    }
  }
  ASSERT_EQ(out.size(), blocks.size() * kGroupBlock);
  // A block is silent when its output is 0 where half its input is not (a block whose input is
  // about 0 tells nothing); every sounding block is the gain of its input.
  size_t silent = 0, resumedBlocks = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    bool quiet = true, gained = true;
    for (uint32_t k = 0; k < kGroupBlock; ++k) {
      const size_t i = b * kGroupBlock + k;
      quiet = quiet && out[i] == 0.0;
      gained = gained && std::fabs(out[i] - 0.5 * in[i]) <= 1e-6 * std::fabs(in[i]) + 1e-9;
    }
    if (!quiet) {
      EXPECT_TRUE(gained) << "block " << b;
      if (silent > 0) ++resumedBlocks;
    } else if (!gained) {
      ++silent;
    }
  }
  EXPECT_GE(silent, 3u);
  EXPECT_GE(resumedBlocks, 4u);
}

}  // namespace
}  // namespace korvane::testing
