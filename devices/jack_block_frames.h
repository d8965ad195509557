#pragma once
// The server frames a JACK MIDI output gives its blocks: anchor frame + (block stamp - anchor
// stamp) x server rate / block rate, plus each message's offset. The anchor is taken at the
// first block, two periods ahead of the server's clock (a board that plays in the server's
// cycles hands a block over within its cycle, so its messages are due in the next one or two).
//
// It is taken again when the blocks run far from the server's clock: a board playing on a clock
// of its own that drifted (more than four periods behind or sixteen ahead), or a board playing
// in the server's cycles whose block would fall before the next cycle. Such a board lost
// cycles (the server ran them without it) and its stamps fell behind the server's frames; a
// message due before the next cycle is written late, at a period's first frame, and so would
// every later one be.

#include <cmath>
#include <cstdint>

namespace korvane {

struct JackBlockFrames {
  bool anchored = false;
  int64_t anchorStamp = 0;
  uint32_t anchorFrame = 0;

  // The frame of the block with this stamp (its first sample). `now` is the server's frame
  // now, `cycleStart` the first frame of the server's current cycle, `ratio` server rate /
  // block rate; frames wrap.
  uint32_t frameOf(int64_t stamp, double ratio, uint32_t now, uint32_t cycleStart, uint32_t period,
                   bool serverCycles) {
    uint32_t expected =
        anchorFrame + uint32_t(int64_t(std::llround(double(stamp - anchorStamp) * ratio)));
    const int32_t lead = int32_t(expected - now);
    const int32_t p = int32_t(period);
    const bool behindCycles = serverCycles && int32_t(expected - cycleStart) < p;
    if (!anchored || stamp < anchorStamp || lead < -4 * p || lead > 16 * p + 16384 ||
        behindCycles) {
      anchored = true;
      anchorStamp = stamp;
      anchorFrame = now + 2 * period;
      expected = anchorFrame;
    }
    return expected;
  }
};

}  // namespace korvane
