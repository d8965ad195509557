#pragma once
// The interface of everything the running board's clock ticks once per
// cycle: before the cycle (pre-clock listeners, with isPre true) or after it
// (post-clock listeners, with isPre false), with the cycle's stamp.

#include <cstdint>

namespace korvane {

class ClockListener {
 public:
  virtual ~ClockListener() = default;
  virtual void tick(uint64_t stamp, bool isPre) = 0;
};

}  // namespace korvane
