// The Spectral Freeze on hand-made frames: gates, triggers and the freeze switches, then the
// frame file it saves (read back by Python's struct module and by the media pool's reader), its
// names, its failures and the OSC "filename_set" command.

#include "modules/spectral/spectral_freeze.h"
#include "modules/spectral/spectral_file_looper.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "media/media_pool.h"
#include "media/pvoc_file.h"
#include "model/zimble_commands.h"
#include "runtime/user_paths.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/spectral/spectral_synthesis_test_support.h"

namespace korvane::testing {
namespace {

using GateAt = std::function<double(int64_t block, uint32_t sample)>;

// Frames of block b: every magnitude b + 1, every frequency 100 (b + 1).
struct FreezeRig {
  FreezeRig(uint32_t block = 256, int fft = 512, uint32_t overlap = 2)
      : board(block, fft, overlap) {
    frames = &board.make<SynthesisFrameSource>([](uint32_t f, int64_t b, float* m, float* q) {
      for (uint32_t j = 0; j < 256; ++j) {
        m[j] = float(b + 1) + 0.001f * float(j) + 0.5f * float(f);
        q[j] = 100.0f * float(b + 1) + float(j);
      }
    });
    const uint32_t n = block;
    gate = &board.make<SignalSource>([this, n](int64_t i) { return gateAt(i / n, uint32_t(i % n)); });
    trigger = &board.make<SignalSource>(
        [this, n](int64_t i) { return triggerAt && triggerAt(i / n) && i % n == 7 ? 1.0 : 0.0; });
    freeze = &board.make<SpectralFreeze>();
    Board::connect(*gate, 0, *freeze, 0);
    Board::connect(*trigger, 0, *freeze, 1);
    Board::connect(*frames, 0, *freeze, 2);
    Board::connect(*frames, 1, *freeze, 3);
  }
  // Bin 0 of the magnitude and frequency outputs after one more block.
  std::pair<float, float> step() {
    board.cycleFrames(*freeze);
    return {freeze->magnitudeOutput(0)[0][0], freeze->frequencyOutput(0)[0][0]};
  }
  SynthesisBoard board;
  SynthesisFrameSource* frames;
  SignalSource* gate;
  SignalSource* trigger;
  SpectralFreeze* freeze;
  GateAt gateAt = [](int64_t, uint32_t) { return 0.0; };
  std::function<bool(int64_t)> triggerAt;
};

// For each block, the block whose frames come out (magnitudes and frequencies).
TEST(SpectralFreeze, GatesTriggersAndSwitchesChooseTheFramesThatComeOut) {
  const struct Case {
    const char* name;
    bool forceGate, freezeMagnitudes;
    GateAt gate;
    std::function<bool(int64_t)> trigger;
    std::vector<int> magnitudesOf, frequenciesOf;
  } cases[] = {
      {"gate at 1.0 holds the frames of its first block", false, true,
       [](int64_t b, uint32_t) { return b >= 2 && b <= 5 ? 1.0 : 0.0; }, {},
       {0, 1, 2, 2, 2, 2, 6, 7}, {0, 1, 2, 2, 2, 2, 6, 7}},
      {"one sample of 0.999 releases for its block", false, true,
       [](int64_t b, uint32_t s) { return b >= 1 && b <= 5 && !(b == 3 && s == 100) ? 1.0 : 0.999; },
       {}, {0, 1, 1, 3, 4, 4, 6, 7}, {0, 1, 1, 3, 4, 4, 6, 7}},
      {"force gate captures the first block, a trigger recaptures", true, true,
       [](int64_t, uint32_t) { return 0.0; }, [](int64_t b) { return b == 3; },
       {0, 0, 0, 3, 3, 3, 3, 3}, {0, 0, 0, 3, 3, 3, 3, 3}},
      {"magnitudes pass while frequencies hold", false, false,
       [](int64_t b, uint32_t) { return b >= 1 ? 1.0 : 0.0; }, {},
       {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 1, 1, 1, 1, 1, 1}},
      {"a trigger with the gate low holds nothing", false, true,
       [](int64_t, uint32_t) { return 0.0; }, [](int64_t b) { return b == 2; },
       {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreezeRig rig;
    rig.gateAt = c.gate;
    rig.triggerAt = c.trigger;
    setBool(*rig.freeze, SpectralFreeze::kForceGate, c.forceGate);
    setBool(*rig.freeze, SpectralFreeze::kFreezeMagnitudes, c.freezeMagnitudes);
    for (size_t b = 0; b < c.magnitudesOf.size(); ++b) {
      const auto [magnitude, frequency] = rig.step();
      EXPECT_EQ(magnitude, float(c.magnitudesOf[b] + 1)) << "block " << b;
      EXPECT_EQ(frequency, 100.0f * float(c.frequenciesOf[b] + 1)) << "block " << b;
    }
  }
}

TEST(SpectralFreeze, TurningAFreezeOffReleasesItsHold) {
  FreezeRig rig;
  rig.gateAt = [](int64_t, uint32_t) { return 1.0; };
  rig.step();
  rig.step();
  ASSERT_TRUE(rig.freeze->magnitudesHeld());
  setBool(*rig.freeze, SpectralFreeze::kFreezeMagnitudes, false);
  EXPECT_FALSE(rig.freeze->magnitudesHeld());
  setBool(*rig.freeze, SpectralFreeze::kFreezeMagnitudes, true);
  EXPECT_EQ(rig.step().first, 3.0f);  // passes until the next capture
  EXPECT_EQ(rig.step().second, 100.0f);
}

// "Save" posts the command (event 12), as its button does; the GUI thread then runs it.
void saveThroughTheCommand(FreezeRig& rig, const std::string& name) {
  setSynthesisText(*rig.freeze, SpectralFreeze::kPVOCFile, name);
  rig.board.events.posted.clear();
  setBool(*rig.freeze, SpectralFreeze::kSave, true);
  ASSERT_EQ(rig.board.events.posted.size(), 1u);
  const ContextEvent command = rig.board.events.posted[0];
  EXPECT_EQ(command.kind, kEventModuleCommand);
  EXPECT_EQ(std::string(command.uid), rig.freeze->getUID());
  EXPECT_EQ(std::string(command.name), SpectralFreeze::kSaveCommand);
  rig.board.events.posted.clear();
  EXPECT_TRUE(rig.freeze->executeCommand(command.name, command.value));
  std::string left;
  rig.freeze->getParameter(SpectralFreeze::kPVOCFile)->getValue(left);
  EXPECT_EQ(left, "");
  bool save = true;
  rig.freeze->getParameter(SpectralFreeze::kSave)->getValue(save);
  EXPECT_FALSE(save);
}

// The path of the media-load event posted by the last save, empty when there was none.
std::string loadedPath(const SynthesisBoard& board) {
  for (const ContextEvent& e : board.events.posted)
    if (e.kind == 6) return e.text;
  return {};
}

// FFT 512 and one frame per block: 56 bytes of header and 514 floats.
TEST(SpectralFreeze, SavedFileHasTheCsoundHeaderAndTheHeldFrame) {
  media_test::TempDir dir;
  FreezeRig rig;
  rig.gateAt = [](int64_t b, uint32_t) { return b >= 1 ? 1.0 : 0.0; };
  for (int b = 0; b < 4; ++b) rig.step();  // holds block 1
  EXPECT_TRUE(rig.freeze->getParameter(SpectralFreeze::kSave)->isEnabled());  // since the gate rose
  const std::string path = dir.file("take.pv");
  saveThroughTheCommand(rig, path);
  EXPECT_EQ(loadedPath(rig.board), path);
  ASSERT_EQ(std::filesystem::file_size(path), 2112u);

  const std::string py = media_test::findTool("python3");
  if (py.empty()) SKIP_OR_FAIL_WITHOUT_PEER("python3");
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "h=struct.unpack('<4if5iffi4s',d[:56])\n"
      "p=struct.unpack('<%df'%((len(d)-56)//4),d[56:])\n"
      "print(len(d),*h[:13],h[13].hex())\n"
      "print(repr(p[0]),repr(p[1]),repr(p[2*255]),repr(p[2*255+1]),repr(p[512]),repr(p[513]))\n";
  const std::string scriptPath = dir.file("header.py");
  std::ofstream(scriptPath) << script;
  std::istringstream out(media_test::output(media_test::quote(py) + " " +
                                            media_test::quote(scriptPath) + " " +
                                            media_test::quote(path)));
  long long size, magic, headerBytes, dataBytes, format, channels, frameSize, increment,
      frameBytes, frameFormat, frequencyFormat;
  double rate, low, high, m0, f0, m255, f255, closingM, closingF;
  std::string info;
  out >> size >> magic >> headerBytes >> dataBytes >> format >> rate >> channels >> frameSize >>
      increment >> frameBytes >> frameFormat >> low >> high >> frequencyFormat >> info;
  out >> m0 >> f0 >> m255 >> f255 >> closingM >> closingF;
  ASSERT_FALSE(out.fail()) << out.str();
  EXPECT_EQ(size, 2112);
  EXPECT_EQ(magic, 517730);
  EXPECT_EQ(headerBytes, 56);
  EXPECT_EQ(dataBytes, 514 * 4);
  EXPECT_EQ(format, 36);
  EXPECT_EQ(rate, 44100.0);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(frameSize, 512);
  EXPECT_EQ(increment, 256);
  EXPECT_EQ(frameBytes, 4 * 512 + 8);
  EXPECT_EQ(frameFormat, 7);
  EXPECT_EQ(low, 0.0);
  EXPECT_EQ(high, 22050.0);
  EXPECT_EQ(frequencyFormat, 1);
  EXPECT_EQ(info, "00000000");
  // Block 1's frame: magnitudes 2 + 0.001 j times 512, frequencies 200 + j.
  EXPECT_EQ(m0, double(2.0f * 512.0f));
  EXPECT_EQ(f0, 200.0);
  EXPECT_EQ(m255, double((2.0f + 0.001f * 255.0f) * 512.0f));
  EXPECT_EQ(f255, 455.0);
  EXPECT_EQ(closingM, 0.0);
  EXPECT_EQ(closingF, 22050.0);
}

// What the pool's reader gives back is the held frames themselves.
TEST(SpectralFreeze, MediaPoolReadsTheSavedFileAsTheHeldFrames) {
  media_test::TempDir dir;
  FreezeRig rig(512, 512, 2);  // two frames per block
  rig.gateAt = [](int64_t b, uint32_t) { return b >= 2 ? 1.0 : 0.0; };
  for (int b = 0; b < 4; ++b) rig.step();
  saveThroughTheCommand(rig, dir.file("pair"));  // no extension: ".pv" is not added
  const std::string path = loadedPath(rig.board);
  ASSERT_EQ(path, dir.file("pair"));
  const std::string pvPath = dir.file("pair.pv");
  std::filesystem::rename(path, pvPath);
  MediaPool* pool = MediaPool::instance();
  ASSERT_EQ(pool->load(pvPath), MediaPool::kLoaded);
  PVOCFile* file = pool->getPVOCFile(pvPath);
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->frameCount(), 2);
  ASSERT_EQ(file->fftSize(), 512);
  for (int f = 0; f < 2; ++f)
    for (uint32_t j = 0; j < 256; ++j) {
      ASSERT_EQ(file->magnitudeFrames()[f][j], 3.0f + 0.001f * float(j) + 0.5f * float(f)) << j;
      ASSERT_EQ(file->frequencyFrames()[f][j], 300.0f + float(j)) << j;
    }
  EXPECT_TRUE(pool->unload(pvPath));
}

// The saved file goes to the pool through the media-load event, as the GUI thread takes it, and
// the File Looper plays its two frames one per hop (block = hop), frame after frame.
TEST(SpectralFreeze, FileLooperPlaysTheSavedFramesOnePerHop) {
  media_test::TempDir dir;
  FreezeRig rig(512, 512, 2);
  rig.gateAt = [](int64_t b, uint32_t) { return b >= 1 ? 1.0 : 0.0; };
  for (int b = 0; b < 3; ++b) rig.step();  // holds the two frames of block 1
  saveThroughTheCommand(rig, dir.file("held.pv"));
  const std::string path = loadedPath(rig.board);
  MediaPool* pool = MediaPool::instance();
  ASSERT_EQ(pool->load(path), MediaPool::kLoaded);
  {
    SynthesisBoard board(256, 512, 2);
    auto& looper = board.make<SpectralFileLooper>();
    setSynthesisText(looper, SpectralFileLooper::kPVOCFile, pool->nameForPath(path));
    for (int b = 0; b < 8; ++b) {
      board.cycleFrames(looper);
      const float level = 2.0f + 0.5f * float(b % 2);
      ASSERT_EQ(looper.magnitudeOutput(0)[0][0], level) << b;
      ASSERT_EQ(looper.magnitudeOutput(0)[0][100], level + 0.1f) << b;
      ASSERT_EQ(looper.frequencyOutput(0)[0][100], 300.0f) << b;
    }
  }
  EXPECT_TRUE(pool->unload(path));
}

// Never overwrite: take.pv exists, so the save goes to take_<date and time>.pv; a second save
// within the same second adds "_1" rather than overwriting the first.
TEST(SpectralFreeze, NeverOverwriteKeepsEveryTake) {
  media_test::TempDir dir;
  std::filesystem::create_directory(dir.file("folder.with.dot"));
  const std::string take = dir.file("folder.with.dot/take.pv");
  std::ofstream(take) << "kept";
  FreezeRig rig;
  setBool(*rig.freeze, SpectralFreeze::kNeverOverwrite, true);
  rig.gateAt = [](int64_t, uint32_t) { return 1.0; };
  rig.step();
  const std::string first = rig.freeze->writeFrozenFrames(take);
  const std::string second = rig.freeze->writeFrozenFrames(take);
  EXPECT_EQ(media_test::readBytes(take).size(), 4u);
  const std::string stem = dir.file("folder.with.dot/take_");
  ASSERT_EQ(first.rfind(stem, 0), 0u) << first;
  EXPECT_EQ(first.size(), stem.size() + 19 + 3) << first;  // YYYY-MM-DD_HH-MM-SS.pv
  EXPECT_NE(first, second);
  if (second.size() == first.size() + 2) { EXPECT_EQ(second.substr(first.size() - 3), "_1.pv"); }
  EXPECT_EQ(std::filesystem::file_size(first), 2112u);
  EXPECT_EQ(std::filesystem::file_size(second), 2112u);
  // An existing "take" without extension: the time and ".pv" go after the file name, not into
  // the folder with the dot.
  const std::string bare = dir.file("folder.with.dot/take");
  std::ofstream(bare) << "kept";
  const std::string stamped = rig.freeze->writeFrozenFrames(bare);
  EXPECT_EQ(stamped.rfind(stem, 0), 0u) << stamped;
  EXPECT_EQ(stamped.substr(stamped.size() - 3), ".pv");
  EXPECT_EQ(media_test::readBytes(bare).size(), 4u);
}

// A file that cannot be created: an error line, a message (event 5), no media load, and the
// command still clears the name and "Save". An empty name writes nothing.
TEST(SpectralFreeze, FailuresAreReportedAndNothingIsLoaded) {
  media_test::TempDir dir;
  for (const std::string& name : {dir.file("missing/take.pv"), std::string()}) {
    SCOPED_TRACE(name);
    FreezeRig rig;
    media_test::LogCapture log;
    saveThroughTheCommand(rig, name);
    EXPECT_FALSE(rig.board.events.has(6));
    EXPECT_EQ(rig.board.events.has(5), !name.empty());
    EXPECT_EQ(log.contains("SpectralFreeze: cannot create the file"), !name.empty());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

// "filename_set" takes a string argument inside the user's folders only.
TEST(SpectralFreeze, FilenameSetAcceptsOnlyPathsInTheUserFolders) {
  media_test::TempDir dir;
  setUserFolderProvider([&dir] { return std::vector<std::string>{dir.path()}; });
  FreezeRig rig;
  std::vector<std::string> commands;
  rig.freeze->listOSCCommands(commands);
  EXPECT_EQ(commands.back(), "filename_set");
  std::string help;
  EXPECT_TRUE(rig.freeze->getOSCCommandHelp("filename_set", help));
  EXPECT_EQ(help, "Set the filename for recording:\n[string]");
  auto text = [](const std::string& s) {
    OSCCommandArgument a;
    a.kind = OSCCommandArgument::kString;
    a.stringValue = s;
    return a;
  };
  OSCCommandArgument number;
  number.kind = OSCCommandArgument::kInt;
  const std::string inside = dir.file("take.pv");
  const struct {
    std::vector<OSCCommandArgument> arguments;
    std::string expected;
  } cases[] = {
      {{text(inside)}, std::filesystem::canonical(dir.path()).string() + "/take.pv"},
      {{text("/etc/zimble-take.pv")}, ""},
      {{text(dir.file("../outside.pv"))}, ""},
      {{number}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    setSynthesisText(*rig.freeze, SpectralFreeze::kPVOCFile, "");
    rig.freeze->executeOSCCommand("/Main/Spectral Freeze/filename_set", c.arguments);
    std::string now;
    rig.freeze->getParameter(SpectralFreeze::kPVOCFile)->getValue(now);
    EXPECT_EQ(now, c.expected);
  }
  setUserFolderProvider({});
}

}  // namespace
}  // namespace korvane::testing
