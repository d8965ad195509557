// The rules of the audio panels apart from their windows: whole seconds as hh:mm:ss, the
// player's "position / length" text (a stream without rate or frames shows zeros instead of
// dividing by them), and what a range edit of a waveform does to the loop points.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "editors/wave_panels.h"

namespace {

using korvane::formatTime;
using korvane::loopEditFor;
using korvane::LoopEdit;
using korvane::streamHasLength;
using korvane::streamTimeText;

TEST(WavePanelsTime, WholeSecondsPrintAsHoursMinutesSeconds) {
  const struct {
    uint64_t seconds;
    const char* text;
  } cases[] = {
      {0, "00:00:00"},       {59, "00:00:59"},      {60, "00:01:00"},
      {3599, "00:59:59"},    {3725, "01:02:05"},    {99 * 3600 + 59, "99:00:59"},
      {100 * 3600, "100:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatTime(c.seconds), c.text) << c.seconds;
}

TEST(WavePanelsTime, ThePositionTextTruncatesToWholeSecondsAndAStreamWithoutLengthShowsZeros) {
  const struct {
    uint64_t position;
    uint32_t rate;
    uint64_t frames;
    const char* text;
    bool hasLength;
  } cases[] = {
      {0, 44100, 44100ull * 3725, "00:00:00 / 01:02:05", true},
      {44100ull * 61 + 44099, 44100, 44100ull * 3725, "00:01:01 / 01:02:05", true},
      {1000, 48000, 47999, "00:00:00 / 00:00:00", true},
      // Rate 0 or no frames: nothing to divide by.
      {1000, 0, 44100, "00:00:00 / 00:00:00", false},
      {1000, 44100, 0, "00:00:00 / 00:00:00", false},
      {0, 0, 0, "00:00:00 / 00:00:00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(streamTimeText(c.position, c.rate, c.frames), c.text);
    EXPECT_EQ(streamHasLength(c.rate, c.frames), c.hasLength);
  }
}

TEST(WavePanelsLoop, ARangeEditMovesOnlyTheEndThatChangedElseBothInFirst) {
  const struct {
    const char* what;
    int32_t in, out;
    uint32_t start, end;
    bool setIn, setOut;
  } cases[] = {
      {"only the end moved", 100, 500, 100, 800, false, true},
      {"only the start moved", 100, 500, 50, 500, true, false},
      {"both moved", 100, 500, 200, 300, true, true},
      {"the same range again", 100, 500, 100, 500, true, true},
      {"a new range from 0", 100, 500, 0, 99, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LoopEdit e = loopEditFor(c.in, c.out, c.start, c.end);
    EXPECT_EQ(e.setIn, c.setIn);
    EXPECT_EQ(e.setOut, c.setOut);
    EXPECT_EQ(e.in, int32_t(c.start));
    EXPECT_EQ(e.out, int32_t(c.end));
  }
}

}  // namespace
