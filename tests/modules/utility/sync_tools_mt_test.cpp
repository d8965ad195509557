// The sync creator while the editor changes its time signature from another thread: the
// published signature is always one of the choices, and the bar start never lies after the
// position while the transport plays.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/modules/utility/sync_tools_test_support.h"

namespace korvane {
namespace {

using testing::SyncToolsTest;

TEST_F(SyncToolsTest, TimeSignatureChangedWhileTheCreatorPlays) {
  play(180.0);
  std::atomic<bool> done{false};
  std::thread editor([&] {
    for (int round = 0; !done.load(); ++round) {
      setChoice(0, double(round % 64));
      setChoice(1, double(round % 6));
      std::this_thread::yield();
    }
  });
  for (int b = 0; b < 3000; ++b) {
    const TransportInfo& t = published();
    ASSERT_GE(t.timeSigNumerator, 1);
    ASSERT_LE(t.timeSigNumerator, 64);
    ASSERT_TRUE(t.timeSigDenominator >= 1 && t.timeSigDenominator <= 32 &&
                (t.timeSigDenominator & (t.timeSigDenominator - 1)) == 0);
    if (t.playing) { ASSERT_LE(t.barStartPpq, t.ppqPos); }
  }
  done = true;
  editor.join();
}

}  // namespace
}  // namespace korvane
