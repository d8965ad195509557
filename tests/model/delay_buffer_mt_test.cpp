/*
 * Lets one thread adopt rings, request longer ones and process samples while the main thread
 * prepares rings, to exercise the hand-over between them. The main thread stops the other only
 * after at least one adoption.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "model/delay_buffer.h"

using korvane::DelayBuffer;

TEST(DelayBufferThreads, RingsArePreparedWhileTheProcessingThreadRuns) {
  std::unique_ptr<DelayBuffer> buffer;
  DelayBuffer::create(buffer);
  ASSERT_NE(buffer, nullptr);
  DelayBuffer& b = *buffer;

  std::atomic<bool> stop{false};
  std::atomic<int> adopted{0};
  std::thread processing([&] {
    uint32_t wanted = 1000;
    while (!stop) {
      if (b.adopt()) ++adopted;
      // One block: the delay grows past the ring now and then.
      wanted = wanted * 5 / 4 % 600000 + 3;
      if (wanted + 2 > b.size) b.requestLength(wanted + 2);
      // In a ring of 131072 the result is at most 131069, so read(d + 2) reaches no farther than
      // the oldest sample.
      const uint32_t d = b.clampDelay(wanted);
      double sum = 0;
      for (int i = 0; i < 64; ++i) {
        b.write(i);
        sum += b.read(d) + b.read(d + 2);
      }
      ASSERT_GE(sum, 0.0);
    }
  });

  for (int i = 0; i < 400; ++i) {
    if (i % 4 == 0) {
      b.resize(uint32_t(i) * 997);
    } else {
      b.prepareRequested();
    }
    std::this_thread::yield();
  }
  while (adopted.load() == 0) std::this_thread::yield();
  stop = true;
  processing.join();
  EXPECT_GT(adopted.load(), 0);
  korvane::destroyDelayBuffer(buffer);
}
