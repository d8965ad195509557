// Basic Audio Buffer 2, plain and complex: loop read positions at both speeds, loop points,
// the record ring, positions kept inside the memory whatever the speed, idle resizing and the
// OSC commands.

#include "modules/audiofile/basic_audio_buffer2.h"

#include <cmath>
#include <limits>

#include "runtime/user_paths.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/audiofile/memory_buffer_test_support.h"

namespace korvane::testing {
namespace {

// Two channels, 1 ms at 48 kHz (48 samples). Channel 0 records k + 1 at ring entry k, channel 1
// its negative; reads in truncation mode give the read position + 1.
struct Buffer2Rig : MemoryBufferRig {
  // Connects both audio ramps, then a held value to each control input from 2 on: 2 to 5 for the
  // plain kind, 2 to 6 for the complex one. Tests change those values through `held`. The ramp
  // repeats every 48 samples, so a ring of 48 entries that is recorded over again gets the same
  // values and a read still tells its position.
  explicit Buffer2Rig(bool complex, bool connectSpeed = false, uint32_t block = 16)
      : MemoryBufferRig(block, 48000) {
    buffer = &add<BasicAudioBuffer2>(2u, complex);
    feed(*buffer, 0, [](int64_t i) { return double(i % 48 + 1); });
    feed(*buffer, 1, [](int64_t i) { return -double(i % 48 + 1); });
    const uint32_t c = 2;
    for (uint32_t in = c; in < c + (complex ? 5u : 4u); ++in) {
      // Writing `held[3]` on a plain rig has an effect only with `connectSpeed`; otherwise the
      // buffer runs at the speed it uses without a cable.
      if (!complex && in == c + 1 && !connectSpeed) continue;  // speed unconnected
      feedHeld(*buffer, in);
    }
    setReal(*buffer, BasicAudioBuffer2::kSizeMs, 1.0);
    // The new size takes effect on the idle tick only; without it the memory would keep its first
    // size and the tests' arithmetic with 48 entries would not hold.
    context.tickIdle();
    setReal(*buffer, BasicAudioBuffer2::kInterpolation, 0);
  }
  BasicAudioBuffer2* buffer;
};

// Read positions (output 0 minus one) of `count` samples, recording and playing at once.
std::vector<double> plainReadPositions(Buffer2Rig& rig, size_t count) {
  // Both gates stay at 1 after the call, so later runs of the same rig go on recording and
  // playing. An entry read before it is recorded does not tell its position, so callers that start
  // with an empty memory skip the first samples.
  rig.held[2] = 1.0;  // play gate
  rig.held[4] = 1.0;  // record gate
  std::vector<double> out = rig.run(*rig.buffer, count)[0];
  for (double& v : out) v -= 1.0;
  return out;
}

TEST(BasicAudioBuffer2Test, KindsPortsAndTheWholeMemoryLoop) {
  Buffer2Rig plain(false), ex(true);
  EXPECT_EQ(plain.buffer->getTypeId(), "com.korvane.BasicAudioBuffer2_2");
  EXPECT_EQ(ex.buffer->getTypeId(), "com.korvane.BasicAudioBuffer2Ex_2");
  EXPECT_EQ(plain.buffer->getPorts(kSideInput)[3].name, "Playback speed multiplier");
  EXPECT_EQ(ex.buffer->getPorts(kSideInput)[5].name, "Record position");
  EXPECT_EQ(ex.buffer->getPorts(kSideOutput)[4].name, "Loop out point");
  EXPECT_EQ(plain.buffer->getPorts(kSideOutput).size(), 3u);
  // 1000 ms at 48000 Hz.
  setReal(*plain.buffer, BasicAudioBuffer2::kSizeMs, 1000.0);
  plain.context.tickIdle();
  EXPECT_EQ(plain.buffer->sampleCount(), 48000);
  // The in point ends at N - 2 and the out point at N - 1, which leaves room for an out point
  // after the highest in point.
  EXPECT_EQ(plain.buffer->getParameter(BasicAudioBuffer2::kInPoint)->getRangeMax(), 47998.0);
  EXPECT_EQ(plain.buffer->getParameter(BasicAudioBuffer2::kOutPoint)->getRangeMax(), 47999.0);
  EXPECT_EQ(plain.buffer->loopIn(), 0);
  EXPECT_EQ(plain.buffer->loopOut(), 47999);
}

TEST(BasicAudioBuffer2Test, PlainReadPositionsAtSpeedPlusAndMinusOne) {
  Buffer2Rig forward(false);
  setIntParameter(*forward.buffer, BasicAudioBuffer2::kInPoint, 0);
  setIntParameter(*forward.buffer, BasicAudioBuffer2::kOutPoint, 9);
  // The loop is 9 - 0 = 9 steps long and 9 is followed by 1, so forward play does not come back to
  // entry 0. Comparing from sample 10 on makes sure that entries 1 to 9 have been recorded.
  const auto p = plainReadPositions(forward, 64);
  // 1, 2, ..., 9, 1, 2, ... from position 0; entries are recorded one sample ahead.
  for (size_t i = 10; i < p.size(); ++i) EXPECT_EQ(p[i], double(i % 9 + 1)) << i;

  Buffer2Rig backward(false, true);
  // Backward, the wrap happens below the in point: the first step from 0 gives -1 + 9 = 8, so here
  // entry 9 is the one left out. Sample 10 reads 8 - 1 = 7.
  backward.held[3] = -1.0;
  setIntParameter(*backward.buffer, BasicAudioBuffer2::kOutPoint, 9);
  const auto q = plainReadPositions(backward, 64);
  // 8, 7, ..., 1, 0, 8, 7, ...
  for (size_t i = 10; i < q.size(); ++i) EXPECT_EQ(q[i], double(8 - int(i % 9))) << i;
}

TEST(BasicAudioBuffer2Test, LoopPointsFromInAndOutPoints) {
  // Equal points give a loop of one step by moving the out point up, and points in the wrong order
  // are swapped.
  struct Case {
    int32_t in, out, loopIn, loopOut;
  } cases[] = {{5, 5, 5, 6}, {7, 3, 3, 7}, {0, 9, 0, 9}};
  for (const Case& c : cases) {
    Buffer2Rig rig(false);
    setIntParameter(*rig.buffer, BasicAudioBuffer2::kInPoint, c.in);
    setIntParameter(*rig.buffer, BasicAudioBuffer2::kOutPoint, c.out);
    EXPECT_EQ(rig.buffer->loopIn(), c.loopIn);
    EXPECT_EQ(rig.buffer->loopOut(), c.loopOut);
    const auto p = plainReadPositions(rig, 64);
    for (size_t i = 16; i < p.size(); ++i) {
      // Wrapping past the out point lands at least one step after the in point, so the loop 3 to 7
      // reads 4 at the lowest. The loop of a single step, 5 to 6, gets the looser bound of 5.
      EXPECT_GE(p[i], c.loopIn + (c.loopOut - c.loopIn > 1 ? 1 : 0)) << i;
      EXPECT_LE(p[i], c.loopOut) << i;
    }
  }
  Buffer2Rig ex(true);
  setIntParameter(*ex.buffer, BasicAudioBuffer2::kInPoint, 7);
  setIntParameter(*ex.buffer, BasicAudioBuffer2::kOutPoint, 3);
  const auto out = ex.run(*ex.buffer, 16);
  EXPECT_EQ(out[2][0], 48.0);
  EXPECT_EQ(out[3][0], 3.0);
  EXPECT_EQ(out[4][0], 7.0);
}

TEST(BasicAudioBuffer2Test, PositionMovesOnWhileTheGateIsClosed) {
  Buffer2Rig rig(false);
  setIntParameter(*rig.buffer, BasicAudioBuffer2::kOutPoint, 40);
  // Recording does not depend on the play gate: the 48 samples fill the whole ring, so the first
  // read with the gate open finds 10 at entry 9, which the helper turns back into 9.
  rig.held[4] = 1.0;
  rig.run(*rig.buffer, 48);  // gate closed: positions 1 .. 40, 1 .. 8
  EXPECT_EQ(rig.buffer->playPosition(), 8.0);
  const auto p = plainReadPositions(rig, 16);
  EXPECT_EQ(p[0], 9.0);
}

TEST(BasicAudioBuffer2Test, RecordingRingOverwritesAfterNPlusThree) {
  // Blocks of one sample let the run end after exactly 51 samples, which is no multiple of 16.
  Buffer2Rig rig(false, false, 1);
  rig.held[4] = 1.0;
  const int64_t start = rig.stamp;
  // A second cable sums with the ramp (fan-in): sample i of the run records i + 1000.
  rig.feed(*rig.buffer, 0,
           [start](int64_t i) { return double(i - start) + 1000.0 - double(i % 48 + 1); });
  // Samples 0 to 47 fill the ring with 1000 to 1047, then samples 48 to 50 put 1048 to 1050 over
  // entries 0 to 2. Entry 3 keeps 1003 from the first round, and the record position is 51 mod 48
  // = 3.
  rig.run(*rig.buffer, 48 + 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(rig.buffer->sampleAt(0, k), 1000.0 + 48 + k) << k;
    EXPECT_EQ(rig.buffer->sampleAt(0, 48 + k), 1000.0 + 48 + k) << k;  // guard copies
  }
  EXPECT_EQ(rig.buffer->sampleAt(0, 3), 1003.0);
  EXPECT_EQ(rig.buffer->sampleAt(1, 3), -4.0);
  EXPECT_EQ(rig.buffer->recordPosition(), 3);
}

TEST(BasicAudioBuffer2Test, ComplexRecordAndPlayPositions) {
  Buffer2Rig rig(true);
  rig.held[4] = 1.0;   // record gate
  // Truncation toward zero turns -0.7 into 0. The position is held, so all 16 samples of the block
  // write the same entry and the last one remains.
  rig.held[5] = -0.7;  // record position: entry 0
  rig.run(*rig.buffer, 16);
  EXPECT_EQ(rig.buffer->sampleAt(0, 0), 16.0);  // the block's last input, 15 % 48 + 1
  EXPECT_EQ(rig.buffer->sampleAt(0, 48), 16.0);
  // The record gate closes before the reads; left open, the next blocks would record 17 and up
  // over the 16 expected below.
  rig.held[4] = 0.0;
  rig.held[2] = 1.0;
  rig.held[3] = 48.0;  // playback position N: silence
  EXPECT_EQ(rig.run(*rig.buffer, 16)[0][0], 0.0);
  rig.held[3] = 0.0;
  EXPECT_EQ(rig.run(*rig.buffer, 16)[0][0], 16.0);
  rig.held[3] = std::nan("");
  EXPECT_EQ(rig.run(*rig.buffer, 16)[0][0], 0.0);
}

TEST(BasicAudioBuffer2Test, PositionsStayInsideTheLoopWhateverTheSpeed) {
  // Speeds beyond the loop length, infinite and not a number; a tiny memory of two samples.
  const double speeds[] = {1000.5,
                           -1000.5,
                           9.0,
                           -9.0,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::nan("")};
  for (double speed : speeds) {
    Buffer2Rig rig(false, true);
    setIntParameter(*rig.buffer, BasicAudioBuffer2::kInPoint, 3);
    setIntParameter(*rig.buffer, BasicAudioBuffer2::kOutPoint, 12);
    rig.held[3] = speed;
    const auto p = plainReadPositions(rig, 64);
    // The play position starts at 0, before the loop, and entries 3 to 12 must be recorded first,
    // so the bounds are checked from sample 16 on.
    for (size_t i = 16; i < p.size(); ++i) {
      EXPECT_GE(p[i], 3.0) << speed << " " << i;
      EXPECT_LE(p[i], 12.0) << speed << " " << i;
    }
    // An infinite or undefined step has no remainder to wrap by, so the position goes to the in
    // point.
    if (!std::isfinite(speed)) { EXPECT_EQ(rig.buffer->playPosition(), 3.0) << speed; }
  }
  // From 0, 1000.5 goes past 12 by 988.5: 988.5 mod 9 = 7.5 past the in point.
  Buffer2Rig rig(false, true, 1);
  // With blocks of one sample the run makes a single step, so the wrapped position can be compared
  // exactly: 988.5 - 109 * 9 = 7.5, which gives 10.5.
  setIntParameter(*rig.buffer, BasicAudioBuffer2::kInPoint, 3);
  setIntParameter(*rig.buffer, BasicAudioBuffer2::kOutPoint, 12);
  rig.held[3] = 1000.5;
  rig.run(*rig.buffer, 1);
  EXPECT_DOUBLE_EQ(rig.buffer->playPosition(), 3.0 + std::fmod(1000.5 - 12.0, 9.0));

  // Sizes below two samples give two.
  Buffer2Rig tiny(false);
  // At 48 samples per ms this asks for 0.00048 samples; two is the smallest count that still holds
  // a loop, from 0 to 1.
  setReal(*tiny.buffer, BasicAudioBuffer2::kSizeMs, 0.00001);
  tiny.context.tickIdle();
  EXPECT_EQ(tiny.buffer->sampleCount(), 2);
  EXPECT_EQ(tiny.buffer->loopIn(), 0);
  EXPECT_EQ(tiny.buffer->loopOut(), 1);
  plainReadPositions(tiny, 64);
  EXPECT_GE(tiny.buffer->playPosition(), 0.0);
  EXPECT_LE(tiny.buffer->playPosition(), 1.0);
}

TEST(BasicAudioBuffer2Test, ResizeAndClearOnTheIdleTick) {
  Buffer2Rig rig(false);
  setIntParameter(*rig.buffer, BasicAudioBuffer2::kOutPoint, 20);
  rig.held[4] = 1.0;
  rig.run(*rig.buffer, 48);
  setReal(*rig.buffer, BasicAudioBuffer2::kSizeMs, 0.5);
  EXPECT_EQ(rig.buffer->sampleCount(), 48);  // until the idle tick
  rig.context.tickIdle();
  EXPECT_EQ(rig.buffer->sampleCount(), 24);
  // The out point of 20 would still fit into 24 samples, but the resize moves it to the new last
  // sample.
  EXPECT_EQ(rig.buffer->loopOut(), 23);
  EXPECT_EQ(rig.buffer->sampleAt(0, 10), 11.0);                // shrinking keeps the samples
  setReal(*rig.buffer, BasicAudioBuffer2::kSizeMs, 400000.0);  // out of range: set back
  rig.context.tickIdle();
  double v = 0;
  rig.buffer->getParameter(BasicAudioBuffer2::kSizeMs)->getValue(v);
  EXPECT_EQ(v, 0.5);
  EXPECT_EQ(rig.buffer->sampleCount(), 24);

  rig.held[5] = 1.0;  // clear trigger, deferred
  // The record gate is still open in this block, yet nothing it records outlasts the clear on the
  // tick.
  rig.run(*rig.buffer, 16);
  rig.held[5] = 0.0;
  EXPECT_TRUE(rig.buffer->clearPending());
  rig.context.tickIdle();
  EXPECT_FALSE(rig.buffer->clearPending());
  // 31 entries are the 24 samples and the 7 entries after them, so the guard copies must be
  // cleared too.
  for (int k = 0; k < 31; ++k) EXPECT_EQ(rig.buffer->sampleAt(0, k), 0.0) << k;
}

class Buffer2OSCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string f = folder.path();
    // The provider is called after SetUp has returned, so it holds its own copy of the path.
    setUserFolderProvider([f] { return std::vector<std::string>{f}; });
  }
  // The provider is set for the whole process; left in place, it would hand this test's folder to
  // later tests.
  void TearDown() override { setUserFolderProvider({}); }
  media_test::TempDir folder;
};

TEST_F(Buffer2OSCTest, CommandsSetSizeFileAndClear) {
  Buffer2Rig rig(false);
  std::vector<std::string> commands;
  rig.buffer->listOSCCommands(commands);
  ASSERT_GE(commands.size(), 3u);
  // Only the end of the list is compared, since other commands may come before these three.
  EXPECT_EQ(std::vector<std::string>(commands.end() - 3, commands.end()),
            (std::vector<std::string>{"buffersize_set", "filename_set", "buffer_clear"}));
  std::string help;
  EXPECT_TRUE(rig.buffer->getOSCCommandHelp("buffersize_set", help));
  EXPECT_EQ(help, "Set the buffer size for recording (in ms) :\n[float|int]");

  OSCCommandArgument size;
  size.kind = OSCCommandArgument::kInt;
  size.intValue = 2;
  // An integer is accepted for the size as well: 2 ms * 48 = 96 samples, again only after the idle
  // tick.
  rig.buffer->executeOSCCommand("/Board/B/buffersize_set", {size});
  rig.context.tickIdle();
  EXPECT_EQ(rig.buffer->sampleCount(), 96);

  OSCCommandArgument path;
  path.kind = OSCCommandArgument::kString;
  // This path lies outside the user folder set in SetUp, so the command does not take it over and
  // saving stays disabled.
  path.stringValue = "/etc/zimble_take";
  rig.buffer->executeOSCCommand("/Board/B/filename_set", {path});
  EXPECT_EQ(rig.buffer->getParameter(BasicAudioBuffer2::kFile)->getText(), "");
  EXPECT_FALSE(rig.buffer->getParameter(BasicAudioBuffer2::kSave)->isEnabled());
  path.stringValue = folder.file("take");
  rig.buffer->executeOSCCommand("/Board/B/filename_set", {path});
  EXPECT_EQ(rig.buffer->getParameter(BasicAudioBuffer2::kFile)->getText(), folder.file("take"));
  EXPECT_TRUE(rig.buffer->getParameter(BasicAudioBuffer2::kSave)->isEnabled());

  // Records a nonzero value at entry 3 first; otherwise the zero expected after the clear would
  // prove nothing.
  rig.held[4] = 1.0;
  rig.run(*rig.buffer, 16);
  rig.buffer->executeOSCCommand("/Board/B/buffer_clear", {});
  EXPECT_TRUE(rig.buffer->clearPending());
  rig.context.tickIdle();
  EXPECT_EQ(rig.buffer->sampleAt(0, 3), 0.0);
}

}  // namespace
}  // namespace korvane::testing
