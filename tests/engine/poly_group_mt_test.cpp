// A polyphony change on the GUI thread holds the voice lock; a block processed meanwhile is
// silent instead of waiting, and the voices sound again once the change is done.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "poly_test_support.h"

namespace korvane::testing {
namespace {

using PolyGroupMtTest = PolyFixture;

TEST_F(PolyGroupMtTest, BlockDuringAPolyphonyChangeIsSilent) {
  makePoly(2);
  EXPECT_DOUBLE_EQ(block({on(60)}), 60.0);

  // The copy made by the change waits until the processing side has run its block.
  std::atomic<bool> copying{false}, processed{false};
  serializer.make = [&] {
    copying.store(true);
    while (!processed.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return buildVoice();
  };
  std::thread change([&] { poly->setPolyphony(3); });
  while (!copying.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto before = std::chrono::steady_clock::now();
  EXPECT_DOUBLE_EQ(block(), 0.0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  processed.store(true);
  change.join();

  EXPECT_EQ(poly->voiceGroupCount(), 4u);
  // The change forgot every note; a new one sounds.
  EXPECT_DOUBLE_EQ(block({on(64)}), 64.0);
}

}  // namespace
}  // namespace korvane::testing
