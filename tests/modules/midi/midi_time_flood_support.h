#pragma once
// The controller flood of the delays' and the quantizer's pool tests: `blocks` blocks of 32
// controllers numbered by position (controller = place in the block, value = block number),
// so that what arrives shows its order.

#include <gtest/gtest.h>

#include <vector>

#include "model/records.h"

namespace korvane::testing {

inline constexpr int kTimeFloodPerBlock = 32;

inline std::vector<MIDIEvent> timeFloodControllers(size_t block, size_t blocks) {
  std::vector<MIDIEvent> in;
  if (block >= blocks) return in;
  for (int k = 0; k < kTimeFloodPerBlock; ++k) {
    in.push_back(MIDIEvent::make(0xB0, uint8_t(k), uint8_t(block & 0x7F), 2 * k));
  }
  return in;
}

// Every controller of the flood once, in the order it was sent.
inline void expectTimeFloodInOrder(const std::vector<MIDIEvent>& got, size_t blocks) {
  ASSERT_EQ(got.size(), blocks * kTimeFloodPerBlock);
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].data2, (i / kTimeFloodPerBlock) & 0x7F) << i;
    ASSERT_EQ(got[i].data1, i % kTimeFloodPerBlock) << i;
  }
}

}  // namespace korvane::testing
