// The Vandrio Sampler made by the catalogue from its type id, fed MIDI by a scripted source and
// playing sox-made media-pool files: which key a note plays, the four-sample timeline, a file at
// another rate against numpy's linear interpolation, the file choices with their pool use counts
// and the idle-tick commit, and the save-and-reload of the kind.

#include "modules/envelopes/vandrio_sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "modules/envelopes/bind_envelope_filter.h"
#include "tests/modules/envelopes/numpy_peer.h"
#include "tests/modules/envelopes/vandrio_sampler_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::testing {
namespace {

constexpr const char* kNone = "        None";

class SamplerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    useTemporarySettings();
    REQUIRE_TOOL("sox");
  }
  // A loaded 32-bit float mono file of f(k); its short name.
  std::string file(const std::string& name, size_t frames, int rate = 44100,
                   float (*f)(size_t) = samplerRamp) {
    return files.load(files.make(name, rate, monoFrames(frames, f), "-e floating-point -b 32"));
  }
  static int useCount(const std::string& name) {
    MediaPool* pool = MediaPool::instance();
    return pool->useCount(pool->pathForName(name));
  }
  static bool silent(const std::vector<double>& x) {
    for (double v : x)
      if (v != 0.0) return false;
    return true;
  }

  SoxPoolFiles files;  // outlives the rigs, which give their uses back first
};

TEST_F(SamplerTest, KindPortsParametersAndChoicesThatFollowThePool) {
  const std::string before = file("before.wav", 100);
  SamplerRig rig;
  ASSERT_NE(rig.sampler, nullptr);
  CheapoSampler& s = *rig.sampler;
  EXPECT_EQ(s.getTypeName(), "Vandrio Sampler");
  EXPECT_EQ(s.portCount(kSideInput, PortKind::MIDI), 1u);
  EXPECT_EQ(s.portCount(kSideInput, PortKind::Sample), 0u);
  EXPECT_EQ(s.portCount(kSideOutput, PortKind::Sample), 12u);
  EXPECT_EQ(rig.board.context.idle.size(), 1u);
  const char* names[] = {"File for C",  "File for C#", "File for D",  "File for D#",
                         "File for E",  "File for F",  "File for F#", "File for G",
                         "File for G#", "File for A",  "File for A#", "File for B"};
  for (int32_t k = 0; k < 12; ++k) {
    Parameter* p = s.getParameter(k);
    ASSERT_NE(p, nullptr) << k;
    EXPECT_EQ(p->getName(), names[k]);
    EXPECT_EQ(p->getText(), kNone);
    EXPECT_TRUE(p->isExposed());
    std::string attribute;
    EXPECT_TRUE(p->getAttribute("isFilename", attribute) && attribute == "1") << k;
    EXPECT_TRUE(p->getAttribute("isMediaPoolAudio", attribute) && attribute == "1") << k;
    EXPECT_EQ(p->getChoices(), (std::vector<std::string>{kNone, before})) << k;
  }
  Parameter* shortcut = s.getParameter(CheapoSampler::kShortcut);
  ASSERT_NE(shortcut, nullptr);
  EXPECT_EQ(shortcut->getName(), "MediaPool Shortcut");
  EXPECT_FALSE(shortcut->isExposed());
  Parameter* volume = s.getParameter(CheapoSampler::kMainVolume);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->getName(), "Main Volume");
  EXPECT_EQ(volume->getMax(), 3.1622776601683795);
  EXPECT_EQ(s.mainVolume(), 1.0);

  // Files loaded and unloaded later join and leave every key's choices.
  const std::string after = file("after.wav", 100);
  for (int32_t k = 0; k < 12; ++k)
    EXPECT_EQ(s.getParameter(k)->getChoices(), (std::vector<std::string>{kNone, before, after}));
  ASSERT_TRUE(MediaPool::instance()->unload(MediaPool::instance()->pathForName(before)));
  for (int32_t k = 0; k < 12; ++k)
    EXPECT_EQ(s.getParameter(k)->getChoices(), (std::vector<std::string>{kNone, after}));
}

TEST_F(SamplerTest, ANoteOfAnyOctaveAndChannelPlaysItsPitchClassFileOnItsOwnOutput) {
  const std::string c = file("c.wav", 1000);
  // G's file is stereo: only its first channel plays.
  std::vector<std::vector<float>> stereo(1000);
  for (size_t k = 0; k < stereo.size(); ++k) stereo[k] = {-samplerRamp(k), 0.75f};
  const std::string g = files.load(files.make("g.wav", 44100, stereo, "-e floating-point -b 32"));
  struct Case {
    uint8_t status, note, velocity;
    int key;  // the output that sounds; -1 none
    double sign;
  };
  const Case cases[] = {
      {0x90, 60, 127, 0, 1.0},  {0x90, 72, 127, 0, 1.0},
      {0x9F, 0, 127, 0, 1.0},   {0x95, 127, 127, 7, -1.0},  // 127 is a G
      {0x90, 61, 127, -1, 0.0},                             // C# has no file
      {0x90, 67, 64, 7, -1.0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(::testing::Message() << "status " << int(t.status) << " note " << int(t.note));
    SamplerRig rig;
    rig.choose(0, c);
    rig.choose(7, g);
    rig.play({timed(0, t.status, t.note, t.velocity)});
    const auto out = rig.render(256);
    const double gain = double(float(t.velocity) * (1.0f / 127.0f));
    for (int k = 0; k < 12; ++k) {
      if (k != t.key) {
        EXPECT_TRUE(silent(out[size_t(k)])) << "output " << k;
        continue;
      }
      // At the engine's own rate every output sample is a frame of the file.
      for (size_t n = 0; n < 256; ++n)
        ASSERT_EQ(out[size_t(k)][n], t.sign * gain * double(samplerRamp(n))) << n;
    }
  }
}

// A ramp file on keys C and G, velocity 127 (gain 1) unless a row says otherwise; blocks of
// `block` samples over 256 samples. Each expected stretch plays the file from `start`.
TEST_F(SamplerTest, EventsActOnTheFourSampleTimeline) {
  const std::string ramp = file("ramp.wav", 4000);
  struct Stretch {
    int key;
    size_t from, to, start;
    double gain;
  };
  struct Case {
    const char* what;
    uint32_t block;
    std::vector<Timed> script;
    std::vector<Stretch> sounding;
  };
  const double half = double(64.0f * (1.0f / 127.0f));
  const Case cases[] = {
      {"offsets 1 and 3 act at 0",
       64,
       {timed(3, 0x90, 60, 127), timed(1, 0x90, 67, 127)},
       {{0, 0, 256, 0, 1.0}, {7, 0, 256, 0, 1.0}}},
      {"a note-off at 6 stops at 4",
       64,
       {timed(0, 0x90, 60, 127), timed(6, 0x80, 48, 64)},
       {{0, 0, 4, 0, 1.0}}},
      {"velocity 0 stops",
       64,
       {timed(0, 0x90, 60, 127), timed(64, 0x90, 60, 0)},
       {{0, 0, 64, 0, 1.0}}},
      {"a second note-on restarts with its velocity",
       64,
       {timed(0, 0x90, 60, 127), timed(130, 0x90, 72, 64)},
       {{0, 0, 128, 0, 1.0}, {0, 128, 256, 0, half}}},
      {"All Notes Off stops every key",
       64,
       {timed(0, 0x90, 60, 127), timed(0, 0x90, 67, 127), timed(101, 0xB3, 123, 0)},
       {{0, 0, 100, 0, 1.0}, {7, 0, 100, 0, 1.0}}},
      {"All Sound Off stops every key",
       64,
       {timed(0, 0x90, 60, 127), timed(8, 0x91, 67, 127), timed(33, 0xB0, 120, 0)},
       {{0, 0, 32, 0, 1.0}, {7, 8, 32, 0, 1.0}}},
      {"other controllers and note-offs of other keys change nothing",
       64,
       {timed(0, 0x90, 60, 127), timed(20, 0xB0, 7, 0), timed(20, 0x80, 61, 0)},
       {{0, 0, 256, 0, 1.0}}},
      {"blocks of 4 play", 4, {timed(0, 0x90, 60, 127)}, {{0, 0, 256, 0, 1.0}}},
      {"blocks of 2 stay silent", 2, {timed(0, 0x90, 60, 127)}, {}},
      {"blocks of 1 stay silent", 1, {timed(0, 0x90, 60, 127)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SamplerRig rig(c.block);
    rig.choose(0, ramp);
    rig.choose(7, ramp);
    rig.play(c.script);
    const auto out = rig.render(256);
    for (int k = 0; k < 12; ++k) {
      std::vector<double> want(256, 0.0);
      for (const Stretch& s : c.sounding) {
        if (s.key != k) continue;
        for (size_t n = s.from; n < s.to; ++n)
          want[n] = s.gain * double(samplerRamp(s.start + n - s.from));
      }
      for (size_t n = 0; n < 256; ++n)
        ASSERT_NEAR(out[size_t(k)][n], want[n], 1e-15) << "output " << k << " sample " << n;
    }
  }
}

TEST_F(SamplerTest, AFileAtAnotherRatePlaysTheLinearInterpolationOfItsFramesAndStopsAtItsEnd) {
  if (pythonWithNumpy().empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3 with numpy");
  constexpr size_t kFrames = 3001;
  auto wave = [](size_t k) { return float(0.6 * std::sin(0.013 * double(k)) + 0.001 * (k % 7)); };
  const std::string name = files.load(
      files.make("fast.wav", 48000, monoFrames(kFrames, wave), "-e floating-point -b 32"));
  SamplerRig rig(64, 44100);
  rig.choose(5, name);
  rig.play({timed(0, 0x95, 65, 100)});
  const auto out = rig.render(3200);  // the file lasts about 2757 output samples
  media_test::TempDir dir;
  std::vector<double> frames(kFrames);
  for (size_t k = 0; k < kFrames; ++k) frames[k] = double(wave(k));
  writeDoubles(dir.file("file.bin"), frames);
  writeDoubles(dir.file("out.bin"), out[5]);
  // Positions advance by 48000/44100 four at a time; a group that would pass the last frame is
  // silent with the rest. The frame after the last reads as the first (the file's guard).
  const std::string result = numpyRun(dir, R"(
import sys, numpy as np
s = np.fromfile(sys.argv[1] + "/file.bin", dtype=np.float64)
y = np.fromfile(sys.argv[1] + "/out.bin", dtype=np.float64)
d = 48000.0 * (1.0 / 44100.0)
pos = []
p = 0.0
while True:
    group = [p, p + d]
    group += [group[1] + d, group[1] + d + d]
    nxt = group[3] + d
    if nxt > len(s):
        break
    pos += group
    p = nxt
want = np.zeros(len(y))
want[:len(pos)] = 100.0 / 127.0 * np.interp(pos, np.arange(len(s) + 1), np.append(s, s[0]))
print("%d %.3e %.3e" % (len(pos), np.abs(want - y).max(), np.abs(y).max()))
)");
  int played = 0;
  double worst = 1.0, peak = 0.0;
  ASSERT_EQ(std::sscanf(result.c_str(), "%d %lf %lf", &played, &worst, &peak), 3) << result;
  EXPECT_EQ(played, 2756);  // 689 groups of four
  EXPECT_LT(worst, 1e-7) << "the gain is single precision";
  EXPECT_GT(peak, 0.4);
  for (int k = 0; k < 12; ++k) {
    if (k != 5) {
      EXPECT_TRUE(silent(out[size_t(k)])) << k;
    }
  }
}

TEST_F(SamplerTest, ChoicesStopTheirKeyAndEveryUseGoesBack) {
  const std::string a = file("a.wav", 5000), b = file("b.wav", 5000);
  MediaPool* pool = MediaPool::instance();
  const std::string pathA = pool->pathForName(a);
  {
    SamplerRig rig;
    CheapoSampler& s = *rig.sampler;
    rig.choose(0, a);
    rig.choose(1, a);
    rig.choose(2, b);
    EXPECT_EQ(useCount(a), 2);  // the pending choices' own uses
    EXPECT_EQ(useCount(b), 1);
    rig.play({timed(0, 0x90, 60, 127), timed(0, 0x90, 61, 127), timed(0, 0x90, 62, 127)});
    auto out = rig.render(64);
    for (int k = 0; k < 3; ++k) EXPECT_FALSE(silent(out[size_t(k)])) << k;
    EXPECT_FALSE(pool->unload(pathA)) << "a file in use stays in the pool";

    // "None" stops key 0 at the next block; choosing b for key 1 stops it too (no restart).
    rig.choose(0, kNone);
    rig.choose(1, b);
    out = rig.render(64);
    EXPECT_TRUE(silent(out[0]));
    EXPECT_TRUE(silent(out[1]));
    EXPECT_FALSE(silent(out[2]));
    EXPECT_FALSE(s.hasFile(0));
    EXPECT_TRUE(s.hasFile(1));
    EXPECT_EQ(useCount(a), 0);
    EXPECT_EQ(useCount(b), 2);

    // A choice replaced before it was taken gives its use back at once.
    rig.choose(3, a);
    rig.choose(3, b);
    EXPECT_EQ(useCount(a), 0);
    EXPECT_EQ(useCount(b), 3);
    rig.render(64);
    EXPECT_TRUE(pool->unload(pathA)) << "no key holds a";
  }
  EXPECT_EQ(useCount(b), 0);
}

TEST_F(SamplerTest, ANameWhoseFileLeftThePoolIsSilent) {
  const std::string path =
      files.make("gone.wav", 44100, monoFrames(500, samplerRamp), "-e floating-point -b 32");
  MediaPool* pool = MediaPool::instance();
  SamplerRig rig;
  ASSERT_EQ(pool->load(path), MediaPool::kLoaded);
  Parameter* choice = rig.sampler->getParameter(0);
  rig.sampler->setParameterText(choice, pool->nameForPath(path));
  ASSERT_TRUE(pool->unload(path));
  rig.sampler->parameterChanged(0, choice);
  rig.play({timed(0, 0x90, 60, 127), timed(64, 0x90, 72, 127)});
  const auto out = rig.render(256);
  for (int k = 0; k < 12; ++k) EXPECT_TRUE(silent(out[size_t(k)])) << k;
  EXPECT_FALSE(rig.sampler->hasFile(0));
}

TEST_F(SamplerTest, TheIdleTickCommitsOnlyWhileTheModuleIsNotProcessed) {
  const std::string a = file("a.wav", 5000);
  SamplerRig rig;
  CheapoSampler& s = *rig.sampler;
  rig.choose(4, a);
  rig.board.context.tickIdle();
  EXPECT_FALSE(s.hasPendingFile(4));
  EXPECT_TRUE(s.hasFile(4));
  EXPECT_EQ(useCount(a), 1);

  // While the board runs the module, the choice waits for the next block.
  rig.render(64);
  rig.choose(4, kNone);
  rig.board.context.tickIdle();
  EXPECT_TRUE(s.hasPendingFile(4));
  EXPECT_TRUE(s.hasFile(4));
  rig.render(64);
  EXPECT_FALSE(s.hasPendingFile(4));
  EXPECT_FALSE(s.hasFile(4));
  EXPECT_EQ(useCount(a), 0);
}

TEST_F(SamplerTest, MainVolumeIsStoredButTheOutputsKeepTheVelocityGain) {
  const std::string a = file("a.wav", 1000);
  std::vector<double> first;
  for (const double volume : {1.0, 0.25, 3.0}) {
    SamplerRig rig;
    setReal(*rig.sampler, CheapoSampler::kMainVolume, volume);
    EXPECT_EQ(rig.sampler->mainVolume(), volume);
    rig.choose(0, a);
    rig.play({timed(0, 0x90, 60, 90)});
    const std::vector<double> out = rig.render(128)[0];
    if (first.empty()) first = out;
    EXPECT_EQ(out, first) << "Main Volume " << volume;
  }
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::filetest {
namespace {

TEST_F(ModuleRoundTrip, TheVandrioSamplerReloadsAsSavedWithItsKeysFiles) {
  // With a file in the pool every key's choice moves to it, so the saved names come back too.
  korvane::testing::SoxPoolFiles files;
  if (media_test::hasExpectedTool("sox")) {
    files.load(
        files.make("key.wav", 44100,
                   korvane::testing::monoFrames(100, [](size_t k) { return float(k) / 128.0f; }),
                   "-e floating-point -b 32"));
  }
  const auto ids = kindsBoundBy([] { return bindSamplerKinds(); });
  EXPECT_EQ(ids, std::vector<std::string>{"com.korvane.VandrioSampler"});
  roundTripAll(ids);
  loaded.clear();  // the reloaded samplers give their uses back before the file leaves the pool
}

// A board text read through the board reader: the loaded sampler takes its saved key files from
// the pool and plays them.
TEST_F(ModuleRoundTrip, ALoadedBoardPlaysTheKeyFilesItWasSavedWith) {
  REQUIRE_TOOL("sox");
  korvane::testing::SoxPoolFiles files;
  const std::string path =
      files.make("e.wav", 44100, korvane::testing::monoFrames(2000, korvane::testing::samplerRamp),
                 "-e floating-point -b 32");
  const std::string name = files.load(path);
  kindsBoundBy([] { return bindSamplerKinds(); });
  std::string text;
  {
    std::unique_ptr<ZimbleGroup> board(new ZimbleGroup(nullptr));
    board->init(instance.get(), dsp());
    board->setName("Board");
    Zimble* module =
        Factory::instance()->newInstance(instance.get(), korvane::testing::kSampler, "");
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->init(instance.get(), board->getDSPInfo()));
    board->addZimble(module);
    Parameter* e = module->getParameter(4);
    module->setParameterText(e, name);
    module->parameterChanged(4, e);
    text = saveText(board.get());
  }
  ZimbleGroup* reread = loadText(text);
  ASSERT_NE(reread, nullptr);
  ASSERT_EQ(reread->getChildren().size(), 1u);
  auto* sampler = dynamic_cast<CheapoSampler*>(reread->getChildren().begin()->second);
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(sampler->getParameter(4)->getText(), name);
  {
    korvane::testing::MIDIFeed feed(1);
    ASSERT_TRUE(feed.init(instance.get(), reread->getDSPInfo()));
    korvane::testing::Board::connect(feed, 1, *sampler, 0);
    feed.script[0] = {korvane::testing::timed(0, 0x90, 64, 127)};  // an E
    double* block = nullptr;
    sampler->pull(&sampler->getPorts(kSideOutput)[4], 0, &block, nullptr, nullptr, nullptr);
    const uint32_t n = reread->getDSPInfo()->bufferSize;
    for (uint32_t i = 0; i < n; ++i)
      ASSERT_EQ(sampler->sampleOutput(4)[i], double(korvane::testing::samplerRamp(i))) << i;
    korvane::testing::Board::disconnect(feed, 1, *sampler, 0);
  }
  loaded.clear();  // the loaded sampler gives its use back before the file leaves the pool
  EXPECT_EQ(MediaPool::instance()->useCount(path), 0);
}

}  // namespace
}  // namespace korvane::filetest
