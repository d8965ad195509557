/*
 * Checks a delay ring whose size changes in two steps: resize or prepareRequested makes a new
 * ring, and the processing side goes on with the old one until adopt switches over. Writing and
 * reading use the ring in place, with positions wrapped by a mask, which is why sizes are powers
 * of two. The tests also cover limits on growth, shrinking and delay length.
 */
#include "model/delay_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "tests/support/test_env.h"

using korvane::DelayBuffer;

namespace {

// EXPECT is used because googletest's ASSERT macros return without a value, which a function with
// a result does not allow.
std::unique_ptr<DelayBuffer> made() {
  std::unique_ptr<DelayBuffer> buffer;
  DelayBuffer::create(buffer);
  EXPECT_NE(buffer, nullptr);
  return buffer;
}

bool allZero(const DelayBuffer& b) {
  for (uint32_t i = 0; i < b.size; ++i) {
    if (b.samples[i] != 0.0) return false;
  }
  return true;
}

}  // namespace

TEST(DelayBuffer, CreateGivesASilentRingOf131072) {
  auto b = made();
  EXPECT_EQ(b->size, 131072u);
  EXPECT_EQ(b->mask, 131071u);
  // Writing moves down through the ring, so the first sample goes into the top slot.
  EXPECT_EQ(b->writeIndex, 131071u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b->samples) % 32, 0u);
  EXPECT_TRUE(allZero(*b));
}

TEST(DelayBuffer, ReadsBehindTheNewestSample) {
  auto b = made();
  for (int i = 1; i <= 5; ++i) b->write(i);
  EXPECT_EQ(b->read(0), 5.0);
  EXPECT_EQ(b->read(1), 4.0);
  EXPECT_EQ(b->read(4), 1.0);
  EXPECT_EQ(b->read(5), 0.0);
  // The traditional index rule: the newest sample is at w, d steps back at
  // (w + d) & mask.
  const uint32_t w = (b->writeIndex + 1) & b->mask;
  // The newest sample is 5, so two steps back is 3.
  EXPECT_EQ(b->samples[(w + 2) & b->mask], 3.0);
}

TEST(DelayBuffer, ResizeTakesEffectWhenAdopted) {
  // The new size is the smallest power of two greater than the length, so 131072 gives 262144 and
  // 0 gives 1. That leaves room for the newest sample besides the full delay.
  struct Case {
    uint32_t length, size;
  } cases[] = {{131072, 262144}, {5, 8}, {0, 1}, {1, 2}, {100000, 131072}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    auto b = made();
    b->write(1.0);
    EXPECT_TRUE(b->resize(c.length));
    EXPECT_EQ(b->size, 131072u) << "the processing side still has the old ring";
    EXPECT_EQ(b->read(0), 1.0);
    EXPECT_TRUE(b->adopt());
    EXPECT_EQ(b->size, c.size);
    EXPECT_EQ(b->mask, c.size - 1);
    EXPECT_EQ(b->writeIndex, c.size - 1);
    EXPECT_TRUE(allZero(*b)) << "a new ring starts silent";
    EXPECT_FALSE(b->adopt()) << "nothing more to take";
  }
}

TEST(DelayBuffer, LargeRingsOnlyGrow) {
  auto b = made();
  ASSERT_TRUE(b->resize(8388608));
  ASSERT_TRUE(b->adopt());
  EXPECT_EQ(b->size, 16777216u);
  // A ring this large refuses to shrink, while the default ring goes down to 8 in the test above.
  EXPECT_FALSE(b->resize(100));
  EXPECT_FALSE(b->adopt());
  EXPECT_EQ(b->size, 16777216u);

  auto c = made();
  ASSERT_TRUE(c->resize(5000000));
  ASSERT_TRUE(c->adopt());
  EXPECT_EQ(c->size, 8388608u);
  EXPECT_FALSE(c->resize(6000000)) << "fits into the ring it has";
  EXPECT_TRUE(c->resize(9000000)) << "a longer delay still gets its ring";
  ASSERT_TRUE(c->adopt());
  EXPECT_EQ(c->size, 16777216u);
}

TEST(DelayBuffer, OverlongRequestsAreClampedAndLogged) {
  const uint32_t lengths[] = {16777216u, 1u << 30, 0xFFFFFFFFu};
  for (uint32_t length : lengths) {
    SCOPED_TRACE(length);
    auto b = made();
    testenv::CapturedLog log;
    EXPECT_TRUE(b->resize(length));
    EXPECT_NE(log.text().find("E:0x"), std::string::npos);
    EXPECT_NE(log.text().find("clamped"), std::string::npos);
    ASSERT_TRUE(b->adopt());
    EXPECT_EQ(b->size, DelayBuffer::kMaxSize);
    // The length is cut to what the largest ring can serve, three below its size.
    EXPECT_EQ(b->clampDelay(length), DelayBuffer::kMaxSize - 3);
  }
}

TEST(DelayBuffer, ProcessingSideRequestsAndOtherSidePrepares) {
  auto b = made();
  EXPECT_FALSE(b->prepareRequested()) << "nothing asked";
  // This only records the wish; prepareRequested makes the ring and adopt takes it. Unlike resize,
  // a small request does not shrink the ring, as the 1000 below shows.
  b->requestLength(150000);
  b->requestLength(140000);  // the larger wish stands
  EXPECT_EQ(b->clampDelay(150000), 131069u) << "stays inside the current ring meanwhile";
  EXPECT_TRUE(b->prepareRequested());
  EXPECT_TRUE(b->adopt());
  EXPECT_EQ(b->size, 262144u);
  b->requestLength(1000);
  EXPECT_FALSE(b->prepareRequested()) << "the ring is large enough";
  EXPECT_FALSE(b->adopt());
}

TEST(DelayBuffer, LaterResizeReplacesOneNotYetTaken) {
  auto b = made();
  ASSERT_TRUE(b->resize(1000));
  // Only the latest ring is kept waiting, so the one for 1000 is never adopted.
  ASSERT_TRUE(b->resize(3000));
  ASSERT_TRUE(b->adopt());
  EXPECT_EQ(b->size, 4096u);
  EXPECT_FALSE(b->adopt());
  ASSERT_TRUE(b->resize(10));  // also collects the ring given back above
  ASSERT_TRUE(b->adopt());
  EXPECT_EQ(b->size, 16u);
}

TEST(DelayBuffer, ClampDelayOfTinyRings) {
  auto b = made();
  ASSERT_TRUE(b->resize(0));
  ASSERT_TRUE(b->adopt());
  // With one slot, size - 3 would wrap around in unsigned arithmetic, so the result has to be 0.
  EXPECT_EQ(b->clampDelay(5), 0u);
  b->write(2.0);
  EXPECT_EQ(b->read(0), 2.0);
}

TEST(DelayBuffer, DestroyFreesAndNullsThePointer) {
  auto b = made();
  b->resize(5000);  // a ring still pending is freed too
  korvane::destroyDelayBuffer(b);
  EXPECT_EQ(b, nullptr);
  // A second call on the null pointer must do nothing.
  korvane::destroyDelayBuffer(b);
}
