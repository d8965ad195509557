// The status bar's texts and field widths.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/status_bar.h"

namespace korvane {
namespace {

// Formats into a local buffer and checks that the returned count equals the text's length,
// terminator excluded, so the tests that go through here verify count and content together. The
// result is copied into a string before the buffer goes out of scope.
std::string loadText(const float* values, uint32_t workers) {
  char out[256];
  const size_t n = formatLoadText(values, workers, out, sizeof(out));
  EXPECT_EQ(n, std::string(out).size());
  return out;
}

// The formats of the worker counts listed for the status bar, verbatim.
struct ListedFormat {
  uint32_t workers;
  const char* format;
};

// A count of n workers shows n + 1 values. Up to 7 workers they are joined by " - ", from 9 by a
// bare "-"; the next test places the switch at 8.
TEST(StatusTexts, LoadTextMatchesTheListedFormats) {
  const ListedFormat listed[] = {
      {0, "%5.2f %%"},
      {1, "%5.2f - %5.2f %%"},
      {2, "%5.2f - %5.2f - %5.2f %%"},
      {3, "%5.2f - %5.2f - %5.2f - %5.2f %%"},
      {5, "%5.2f - %5.2f - %5.2f - %5.2f - %5.2f - %5.2f %%"},
      {7, "%5.2f - %5.2f - %5.2f - %5.2f - %5.2f - %5.2f - %5.2f - %5.2f %%"},
      {9, "%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f %%"},
      {11, "%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f %%"},
      {13,
       "%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f "
       "%%"},
      {15,
       "%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-%5.2f-"
       "%5.2f-%5.2f %%"},
  };
  float v[kMaxLoadValues];
  double p[kMaxLoadValues];
  for (int i = 0; i < kMaxLoadValues; ++i) {
    // The third value is 1.0369, shown as 103.69: six characters, so %5.2f must widen the field
    // rather than cut it. The first, 1.23, is padded to five instead.
    v[i] = 0.0123f * float(i + 1) + (i == 2 ? 1.0f : 0.0f);  // one value over 100 %
    p[i] = double(v[i]) * 100.0;
  }
  for (const ListedFormat& f : listed) {
    char expected[256];
    // All sixteen values are passed whatever the format; printf ignores the surplus, so 0 workers
    // prints p[0] alone.
    snprintf(expected, sizeof(expected), f.format, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7],
             p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
    EXPECT_EQ(loadText(v, f.workers), expected) << f.workers << " workers";
  }
}

TEST(StatusTexts, LoadTextForUnlistedCountsShowsOnlyExistingValues) {
  float v[kMaxLoadValues];
  for (float& x : v) x = 0.5f;
  struct Case {
    uint32_t workers;
    const char* text;
  };
  const Case cases[] = {
      {4, "50.00 - 50.00 - 50.00 - 50.00 - 50.00 %"},
      {6, "50.00 - 50.00 - 50.00 - 50.00 - 50.00 - 50.00 - 50.00 %"},
      {8, "50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00 %"},
      {10, "50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00 %"},
      // More workers than values are kept: 16 at most.
      {40,
       "50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-50.00-"
       "50.00-50.00 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(loadText(v, c.workers), c.text) << c.workers;
}

// Eleven characters and the terminator fill the buffer: two padded values of five and one dash.
// The count returned is what was written, not the full length snprintf would report.
TEST(StatusTexts, LoadTextIsCutToItsBuffer) {
  float v[kMaxLoadValues] = {};
  char out[12];
  const size_t n = formatLoadText(v, 15, out, sizeof(out));
  EXPECT_EQ(n, sizeof(out) - 1);
  EXPECT_EQ(std::string(out), " 0.00- 0.00");
  // With size 0 there is no room even for a terminator, so the count must be 0 and not size - 1,
  // which would wrap around.
  EXPECT_EQ(formatLoadText(v, 3, out, 0), 0u);
}

// Negative widths are proportional shares in wxWidgets. The cases sit on both sides of each step:
// the second field grows at 4 workers, the last shrinks at 8.
TEST(StatusTexts, FieldWidthsFollowTheWorkerCount) {
  struct Case {
    uint32_t workers;
    int widths[kStatusFieldCount];
  };
  const Case cases[] = {
      {0, {-3, -2, -1, -2}}, {3, {-3, -2, -1, -2}}, {4, {-3, -3, -1, -2}},
      {7, {-3, -3, -1, -2}}, {8, {-3, -3, -1, -1}}, {15, {-3, -3, -1, -1}},
  };
  for (const Case& c : cases) {
    int w[kStatusFieldCount];
    statusFieldWidths(c.workers, w);
    for (int i = 0; i < kStatusFieldCount; ++i) EXPECT_EQ(w[i], c.widths[i]) << c.workers;
  }
}

TEST(StatusTexts, PlayClockAndDiskTexts) {
  EXPECT_EQ(playingText(44100, 256), "Playing : 44100/256");
  EXPECT_EQ(playingText(48000, 64), "Playing : 48000/64");
  // 3725 s = 1 * 3600 + 2 * 60 + 5.
  EXPECT_EQ(offlineClockText(3725), "01:02:05");
  EXPECT_EQ(offlineClockText(0), "00:00:00");
  EXPECT_EQ(offlineClockText(59), "00:00:59");
  EXPECT_EQ(diskLoadText(0.125f), "disk: 12.50 %");
  // The second space is padding to five characters.
  EXPECT_EQ(diskLoadText(0.0f), "disk:  0.00 %");
}

}  // namespace
}  // namespace korvane
