// The audio region streamer on hand-made timelines: the piece layout, the sample counts of the
// pieces of a block, silence where no piece reaches, the 6 ms declick, the stretcher's windows,
// grain sizes and pitch ratios, and the interpolators at sample points and on a ramp.

#include "modules/audiofile/audio_region_streamer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace korvane::testing {
namespace {

// A channel of `frames` samples of f(k) with zeroed guard samples on both sides.
struct Channel {
  // Frames that an interpolator may read on either side of the signal. With the extra 40 in the
  // constructor, 8 zeros come before frame 0 and 48 follow the last frame, so reading a little
  // past either end stays inside the vector.
  static constexpr size_t kGuard = 8;
  Channel(size_t frames, double (*f)(size_t)) : data(frames + 2 * kGuard + 40, 0.0) {
    for (size_t k = 0; k < frames; ++k) data[kGuard + k] = f(k);
  }
  // Frame 0 of the signal, not the start of the buffer. Segments keep this raw pointer, so a
  // Channel has to outlive every render that reads it, and data must not be resized.
  const double* samples() const { return data.data() + kGuard; }
  std::vector<double> data;
};

double constantOne(size_t) { return 1.0; }
// Each sample equals its own frame index, so an interpolated value tells directly which file
// position was read.
double ramp(size_t k) { return double(k); }

StreamSegment audioSegment(const Channel& c, double length, double from, double to) {
  StreamSegment s;
  s.kind = StreamSegment::kAudio;
  s.length = length;
  s.channel0 = c.samples();
  s.startFrame = from;
  s.endFrame = to;
  return s;
}

StreamSegment silenceSegment(double length) {
  StreamSegment s;
  s.kind = StreamSegment::kSilence;
  s.length = length;
  return s;
}

// Segments laid end to end from 0.
void layEndToEnd(StreamSegmentList& list, const std::vector<StreamSegment>& segments) {
  double at = 0.0;
  for (const StreamSegment& s : segments) {
    // A fatal assertion in a void helper returns from the helper only. The calling test goes on
    // with the segments inserted so far.
    ASSERT_TRUE(list.insert(at, s));
    at += s.length;
  }
}

// Output buffers are filled with this before a render, so a sample that the render skipped stays
// NaN and can be told from a written zero.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AudioRegionStreamerTest, PiecesFollowSegmentsAndWrapAtTheTimelineEnd) {
  const Channel c(1000, ramp);
  AudioRegionStreamer streamer(48000.0);
  StreamSegmentList list;
  layEndToEnd(list,
              {audioSegment(c, 1.0, 0, 100), audioSegment(c, 1.0, 100, 200), silenceSegment(2.0)});
  streamer.setSegments(list);
  EXPECT_DOUBLE_EQ(streamer.getLength(), 4.0);
  // The helpers never set start, so the 2.0 comes from the position given to insert: 1.0 + 1.0 for
  // the two audio segments before it.
  EXPECT_DOUBLE_EQ(streamer.segments()[2].start, 2.0);

  struct Piece {
    int32_t segment;
    // position is measured on the whole timeline, not from the segment's start: the second piece
    // of the boundary case sits at 1.0, not at 0.0.
    double position, length;
    bool atZero;
  };
  struct Case {
    double span, position;
    std::vector<Piece> pieces;
    const char* what;
  };
  const Case cases[] = {
      {1e-8, 0.5, {}, "a span of 1e-8 lays out nothing"},
      {0.5, 1.0, {{1, 1.0, 0.5, false}}, "a position on a segment start picks that segment"},
      {0.5, 0.0, {{0, 0.0, 0.5, true}}, "the timeline start"},
      {1.0, 0.5, {{0, 0.5, 0.5, false}, {1, 1.0, 0.5, false}}, "a segment boundary"},
      {1.0, 3.5, {{2, 3.5, 0.5, false}, {0, 0.0, 0.5, true}}, "the wrap to the start"},
      {5.0,
       0.0,
       {{0, 0.0, 1.0, true}, {1, 1.0, 1.0, false}, {2, 2.0, 2.0, false}, {0, 0.0, 1.0, true}},
       "more than the whole timeline"},
  };
  // All cases share one streamer, so each setPosition also has to replace the pieces laid out by
  // the case before. In the wrap case, 3.5 + 1.0 passes the end at 4.0, which leaves 0.5 in
  // segment 2 and 0.5 from position 0 again.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Fatal, because the loop below indexes pieces by the expected count.
    ASSERT_EQ(streamer.setPosition(k.span, k.position), int32_t(k.pieces.size()));
    for (size_t i = 0; i < k.pieces.size(); ++i) {
      const AudioRegionStreamer::StreamPiece& p = streamer.piece(int32_t(i));
      EXPECT_EQ(p.segment, k.pieces[i].segment) << i;
      EXPECT_DOUBLE_EQ(p.position, k.pieces[i].position) << i;
      EXPECT_DOUBLE_EQ(p.length, k.pieces[i].length) << i;
      EXPECT_EQ(p.atZero, k.pieces[i].atZero) << i;
    }
  }
}

TEST(AudioRegionStreamerTest, SegmentListKeepsOrderAndOneSegmentPerStart) {
  const Channel c(10, ramp);
  StreamSegmentList list;
  // The later start goes in first, so the order checked below has to come from the list and not
  // from the calls.
  ASSERT_TRUE(list.insert(2.0, silenceSegment(1.0)));
  ASSERT_TRUE(list.insert(0.0, audioSegment(c, 2.0, 0, 5)));
  ASSERT_TRUE(list.insert(2.0, silenceSegment(3.0)));  // replaces the first at 2.0
  ASSERT_EQ(list.size(), 2u);
  EXPECT_DOUBLE_EQ(list[0].start, 0.0);
  EXPECT_DOUBLE_EQ(list[1].length, 3.0);
  // A position before the first start gives index 0 rather than a not-found value.
  EXPECT_EQ(list.find(-1.0), 0u);
  EXPECT_EQ(list.find(1.999), 0u);
  EXPECT_EQ(list.find(2.0), 1u);
  const size_t reserved = StreamSegmentList::kCapacity;
  // k starts at the current size of 2, so the new starts are 12.0, 13.0 and so on. None repeats an
  // existing start, which would replace a segment instead of using up room.
  for (size_t k = list.size(); k < reserved; ++k) ASSERT_TRUE(list.insert(10.0 + double(k), {}));
  EXPECT_FALSE(list.insert(1e9, {})) << "a full list refuses a new start";
}

// Three thirds of a 256-sample block get 85, 86 and 85 samples: silence, a constant region
// (whose first sample is 0, faded in from nothing) and silence again.
TEST(AudioRegionStreamerTest, PieceSamplesFillTheBlockWithTheRoundingCarried) {
  const Channel c(1000, constantOne);
  AudioRegionStreamer streamer(48000.0);
  StreamSegmentList list;
  layEndToEnd(list, {silenceSegment(1.0), audioSegment(c, 1.0, 0, 500), silenceSegment(1.0)});
  streamer.setSegments(list);
  std::vector<double> out(256, kNaN);
  // The span equals the timeline, so each segment gets a third of the block. The boundaries fall
  // at 85.33 and 170.67, which round to 85 and 171, and so the region owns samples 85 to 170.
  streamer.render(out.data(), nullptr, 256, 3.0, 0.0);
  int first = -1, last = -1;
  for (int k = 0; k < 256; ++k) {
    // This has to come before the comparison with 0.0, since NaN != 0.0 is true and an unwritten
    // sample would count as sound.
    ASSERT_FALSE(std::isnan(out[k])) << k;
    if (out[k] != 0.0) {
      if (first < 0) first = k;
      last = k;
    }
  }
  EXPECT_EQ(first, 86);  // 85 of silence, then the region's faded-in first sample at 85
  EXPECT_EQ(last, 170);  // 86 samples of the region
}

TEST(AudioRegionStreamerTest, SamplesNoPieceCoversAreZeros) {
  const Channel c(100000, constantOne);
  struct Case {
    double span;
    int segments;
    int firstZero;  // from here on the block is silent
    const char* what;
  };
  const Case cases[] = {
      {1e-8, 1, 0, "a span of 1e-8 beats"},
      {0.0, 1, 0, "no span"},
      {-1.0, 1, 0, "a negative span"},
      {2.0, 200, 128, "200 pieces of which 100 are laid out"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AudioRegionStreamer streamer(48000.0);
    StreamSegmentList list;
    std::vector<StreamSegment> segments;
    // The segments share 2.0 whatever their number. With 200 of them each is 0.01 long, so the 100
    // that are laid out cover 1.0 of the 2.0 span, which is 128 of the 256 samples.
    const double length = 2.0 / k.segments;
    for (int s = 0; s < k.segments; ++s)
      segments.push_back(audioSegment(c, length, s * 100.0, s * 100.0 + 100.0));
    layEndToEnd(list, segments);
    streamer.setSegments(list);
    std::vector<double> left(256, kNaN), right(256, kNaN);
    streamer.render(left.data(), right.data(), 256, k.span, 0.0);
    for (int s = 0; s < 256; ++s) {
      ASSERT_FALSE(std::isnan(left[s])) << s;
      // Samples before firstZero are checked only for having been written, as their level depends
      // on the fades.
      if (s >= k.firstZero) { ASSERT_EQ(left[s], 0.0) << s; }
      ASSERT_EQ(right[s], 0.0) << "no channel 1 in the segments, sample " << s;
    }
  }
}

TEST(AudioRegionStreamerTest, DeclickReachesNinetyNinePercentInSixMilliseconds) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    SCOPED_TRACE(rate);
    const Channel c(100000, constantOne);
    AudioRegionStreamer streamer(rate);
    StreamSegmentList list;
    layEndToEnd(list, {audioSegment(c, 1.0, 0, 1000)});
    streamer.setSegments(list);
    const int n = 2048;
    std::vector<double> out(n);
    streamer.render(out.data(), nullptr, n, 0.5, 0.0);
    // 264.6 rounds to 265 at 44100, and the other rates give 288 and 576. All lie well inside the
    // 2048 samples rendered.
    const int sixMs = int(std::lround(0.006 * rate));
    EXPECT_EQ(out[0], 0.0);
    EXPECT_NEAR(out[sixMs], 0.99, 1e-3);
    // Together with the next line this brackets the crossing of 0.99 within three samples on
    // either side, which the tolerance above does not do by itself.
    EXPECT_LT(out[sixMs - 3], 0.99);
    EXPECT_GT(out[sixMs + 3], 0.99);
    for (int k = 1; k < n; ++k) ASSERT_GE(out[k], out[k - 1]) << k;
    // The next block continues the same segment: no new fade.
    streamer.render(out.data(), nullptr, n, 0.5, 0.5);
    EXPECT_GT(out[0], 0.9999);
  }
}

TEST(AudioRegionStreamerTest, CrossingASegmentFadesOutThenIn) {
  const Channel c(100000, constantOne);
  AudioRegionStreamer streamer(48000.0);
  StreamSegmentList list;
  layEndToEnd(list, {audioSegment(c, 1.0, 0, 1000), audioSegment(c, 1.0, 1000, 2000)});
  streamer.setSegments(list);
  std::vector<double> out(4096);
  streamer.render(out.data(), nullptr, 4096, 1.0, 0.0);  // settle on segment 0
  // The block runs from 0.75 to 1.25, so the boundary at 1.0 falls on sample 128. It starts in the
  // segment that is already playing, which is why no fade-in is expected at sample 0. Only the
  // first 256 values of out are overwritten.
  streamer.render(out.data(), nullptr, 256, 0.5, 0.75);  // half in 0, half in 1
  EXPECT_DOUBLE_EQ(out[0], 1.0) << "the fade-out starts at full level";
  EXPECT_LT(out[127], out[0]);
  EXPECT_EQ(out[128], 0.0) << "the next piece fades in from nothing";
  EXPECT_GT(out[255], out[129]);
}

TEST(AudioRegionStreamerTest, RightOutputFollowsChannelOneAndIsNullForOneChannel) {
  const Channel left(2000, constantOne);
  const Channel right(2000, ramp);
  AudioRegionStreamer streamer(48000.0);
  StreamSegmentList list;
  StreamSegment s = audioSegment(left, 1.0, 0, 1000);
  s.channel1 = right.samples();
  layEndToEnd(list, {s});
  streamer.setSegments(list);
  std::vector<double> l(512), r(512);
  streamer.render(l.data(), r.data(), 512, 0.5, 0.0);
  // About 1000 frames per unit pass here, so these samples read near frames 390 and 293 of the
  // ramp. The fade-in only adds to the rise.
  EXPECT_GT(r[400], r[300]);
  EXPECT_LT(l[400], 1.0 + 1e-12);
  streamer.render(l.data(), nullptr, 512, 0.5, 0.5);  // right not rendered
  EXPECT_GT(l[100], 0.99);
}

TEST(AudioRegionStreamerTest, OverlapAddWindowsSumToOne) {
  // With a constant input the pitch shift cannot change the sample values, so any departure from
  // 1.0 comes from the windows of the two heads.
  const Channel c(200000, constantOne);
  for (double cents : {0.0, 700.0, -1200.0}) {
    SCOPED_TRACE(cents);
    AudioRegionStreamer streamer(48000.0);
    streamer.setStretchMode(AudioRegionStreamer::kOverlapAdd);
    streamer.setPitchShift(float(cents));
    StreamSegmentList list;
    StreamSegment s = audioSegment(c, 16.0, 0, 150000);
    layEndToEnd(list, {s});
    streamer.setSegments(list);
    std::vector<double> out(64);
    double position = 0.0;
    // 200 blocks of 0.01 reach only 2.0 of the segment's 16.0, so no boundary or wrap brings in
    // another fade. The 20 blocks skipped below are 1280 samples, well beyond the 288 that 6 ms
    // take at 48000.
    for (int block = 0; block < 200; ++block) {
      streamer.render(out.data(), nullptr, 64, 0.01, position);
      position += 0.01;
      // After the stretcher's own 6 ms fade-in the two heads always add up to the file's 1.0.
      if (block < 20) continue;
      for (int k = 0; k < 64; ++k) ASSERT_NEAR(out[k], 1.0, 1e-5) << block << ":" << k;
    }
  }
}

TEST(AudioRegionStreamerTest, GrainSizesAreEvenAndCentsGiveRatios) {
  AudioRegionStreamer streamer(48000.0);
  // The first pair is spelled out because it fixes the element type for the braced ones after it.
  // The expected sizes fit neither cutting down to even, which would make 801 into 800, nor always
  // going up, which would make 10.5 into 12.
  for (auto [asked, grain] : {std::pair{801.0f, 802.0}, {800.0f, 800.0}, {10.5f, 10.0}}) {
    streamer.setGrainSize(asked);
    EXPECT_EQ(streamer.stretcher(0).grainSize(), grain) << asked;
    EXPECT_EQ(streamer.stretcher(1).grainSize(), grain) << asked;
  }
  // The ratio is 2 to the power cents / 1200, so an octave up doubles it and an octave down halves
  // it.
  for (auto [cents, ratio] : {std::pair{1200.0f, 2.0}, {-1200.0f, 0.5}, {0.0f, 1.0}}) {
    streamer.setPitchShift(cents);
    EXPECT_NEAR(streamer.stretcher(0).pitchRatio(), ratio, 1e-6) << cents;
  }
}

TEST(AudioRegionStreamerTest, InterpolatorsPassThroughSamplesAndFollowARamp) {
  const Channel c(64, [](size_t k) { return std::sin(0.3 * double(k)); });
  const Channel line(64, ramp);
  for (int32_t kind = 0; kind <= 5; ++kind) {
    SCOPED_TRACE(kind);
    // Starting at 4 and stopping before 40 keeps the neighbouring points well within the 64 real
    // samples, away from the zeroed guards.
    for (int i = 4; i < 40; ++i) {
      // At a sample point every interpolator gives the sample (3 to 5 in single precision).
      EXPECT_NEAR(AudioRegionStreamer::interpolate(kind, c.samples(), double(i)), c.samples()[i],
                  kind >= 3 ? 1e-7 : 0.0);
    }
    const double x = 10.25;
    // At 10.25 kinds 0 and 1 both give sample 10. The check at 10.5 tells them apart: kind 0 stays
    // at 10, while kind 1 goes to the nearest sample and takes 11.
    const double expected = kind == 0 ? 10.0 : kind == 1 ? 10.0 : x;
    EXPECT_NEAR(AudioRegionStreamer::interpolate(kind, line.samples(), x), expected, 1e-5);
    EXPECT_NEAR(AudioRegionStreamer::interpolate(kind, line.samples(), 10.5),
                kind == 0   ? 10.0
                : kind == 1 ? 11.0
                            : 10.5,
                1e-5);
  }
  // A kind outside 0 to 5 yields 0.0, although the ramp holds 3.0 at this point.
  EXPECT_EQ(AudioRegionStreamer::interpolate(9, line.samples(), 3.0), 0.0);
  // The higher-order forms round to single precision.
  const double v = AudioRegionStreamer::interpolate(5, c.samples(), 7.3);
  // The round trip through float leaves v unchanged only if v already holds a single-precision
  // value.
  EXPECT_EQ(v, double(float(v)));
}

}  // namespace
}  // namespace korvane::testing
