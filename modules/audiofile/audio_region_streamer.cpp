/*
 * Renders a block from a timeline of audio segments, either by direct interpolated reads or by
 * overlap-add grains. render() has setPosition() cut the requested span into pieces at segment
 * borders, gives each piece a fade state and a share of the output samples, then passes it to
 * renderDirect() or to one OlaStretcher per channel. The declick gain, grain heads and last
 * segment persist between calls, so continuous sound needs blocks rendered in timeline order.
 * setSegments() must have supplied a list first, otherwise the output is silence.
 */
#include "modules/audiofile/audio_region_streamer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "runtime/log.h"

namespace korvane {

namespace {

// ln(100): the time constant of a 99 % step.
constexpr double kNinetyNinePercent = 4.605170185988091;
// Six milliseconds to reach 1 % of the starting gain: at 48000 Hz that is 288 samples, a factor of
// about 0.984 per sample.
constexpr double kDeclickSeconds = 0.006;
// Below this a decaying gain adds nothing a float output can show; flushing it avoids denormals.
constexpr float kGainFloor = 1e-30f;

}  // namespace

// ---------------------------------------------------------------------------------------------
// StreamSegmentList

bool StreamSegmentList::insert(double start, const StreamSegment& segment) {
  // The entries stay sorted by start, which both this search and find() depend on.
  auto at = std::lower_bound(entries_.begin(), entries_.end(), start,
                             [](const StreamSegment& s, double key) { return s.start < key; });
  if (at != entries_.end() && at->start == start) {
    *at = segment;
    at->start = start;
    return true;
  }
  // Checked only after the replacement case, so a full list still accepts a segment at an existing
  // start. A refusal leaves the list unchanged.
  if (entries_.size() >= kCapacity) return false;
  at = entries_.insert(at, segment);
  // The key wins over whatever start the segment carried, otherwise the sort order could break.
  at->start = start;
  return true;
}

// Index of the last segment starting at or before the position: with starts 0, 4 and 9, position 4
// gives 1. A position before the first start gives 0, and so does an empty list, so callers must
// rule that out before indexing.
size_t StreamSegmentList::find(double position) const {
  auto at = std::upper_bound(entries_.begin(), entries_.end(), position,
                             [](double key, const StreamSegment& s) { return key < s.start; });
  return at == entries_.begin() ? 0 : size_t(at - entries_.begin()) - 1;
}

// ---------------------------------------------------------------------------------------------
// OlaStretcher

OlaStretcher::OlaStretcher(double sampleRate)
    : phaseStep_(std::numbers::pi / 800.0),
      fadeFactor_(float(std::exp(-kNinetyNinePercent / (kDeclickSeconds * sampleRate)))) {}

void OlaStretcher::setGrainSize(float samples) {
  // Values loaded from a board may lie far outside the parameter's range.
  int64_t g = samples > 2.0f ? int64_t(std::min(samples, float(1 << 20))) : 2;
  // An even grain makes the half grain a whole number of samples: 1001 becomes 1002, with a half
  // of 501.
  if (g % 2 != 0) ++g;
  grain_ = double(g);
  halfGrain_ = grain_ / 2.0;
  // Head B runs half a grain behind head A, so each jumps while its own weight is zero: A at the
  // ends of its window, B at the middle of A's.
  phaseB_ = -halfGrain_;
  phaseA_ = 0.0;
  phaseStep_ = std::numbers::pi / grain_;
  restart_ = true;
}

// Two read heads are crossfaded with sine-squared weights that add up to one. The step decides
// where grains begin, and so the tempo; the rate ratio and pitch ratio decide how fast a head
// reads inside a grain, and so the pitch.
void OlaStretcher::process(const double* s, double* destination, double frame, double step,
                           int32_t n, double endFrame, int32_t fadeState, double rateRatio) {
  // Source frames between grain starts: a grain of 1000 samples at step 0.5 gives a hop of 500, so
  // the source is crossed at half speed.
  const double hop = step * grain_;
  if (restart_ || fadeState == AudioRegionStreamer::kFadeIn) {
    restart_ = false;
    // Later grains start at multiples of the hop, not relative to this frame: frame 1300 with hop
    // 500 gives index 2, and the next grain starts at 1500.
    grainIndex_ = hop > 0.0 ? std::trunc(frame / hop) : 0.0;
    headA_ = frame;
    headB_ = frame - halfGrain_ + hop / 2.0;
  }
  const float readStep = float(rateRatio * pitchRatio_);
  auto linear = [s](double y) {
    // Reads one sample beyond the truncated position, so the source needs a readable sample after
    // endFrame.
    const int64_t i = int64_t(y);
    const double f = y - double(i);
    return float(s[i] + (s[i + 1] - s[i]) * f);
  };
  for (int32_t k = 0; k < n; ++k) {
    const float sine = float(std::sin(phaseA_ * phaseStep_));
    const float w = sine * sine;
    const float a = headA_ >= 0.0 && headA_ <= endFrame ? linear(headA_) * w : 0.0f;
    const float b = headB_ >= 0.0 && headB_ <= endFrame ? linear(headB_) * (1.0f - w) : 0.0f;
    destination[k] = double((a + b) * (1.0f - fadeGain_));
    fadeGain_ *= fadeFactor_;
    if (fadeGain_ < kGainFloor) fadeGain_ = 0.0f;
    headA_ += readStep;
    headB_ += readStep;
    phaseA_ += 1.0;
    if (phaseA_ >= grain_) {
      grainIndex_ += 1.0;
      // Computed from the index instead of added to the head, which has moved at the pitch's speed
      // and not at the tempo's.
      headA_ = grainIndex_ * hop;
      phaseA_ = 0.0;
    }
    phaseB_ += 1.0;
    if (phaseB_ >= grain_) {
      // A is at the middle of its grain here. At read step 1, taking off half a grain gives A's
      // starting frame, and half a hop more puts B midway between two of A's grains.
      headB_ = headA_ - halfGrain_ + hop / 2.0;
      phaseB_ = 0.0;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// AudioRegionStreamer

AudioRegionStreamer::AudioRegionStreamer(double sampleRate)
    : stretchers_{OlaStretcher(sampleRate), OlaStretcher(sampleRate)},
      declickFactor_(float(std::exp(-kNinetyNinePercent / (kDeclickSeconds * sampleRate)))) {}

void AudioRegionStreamer::setSegments(const StreamSegmentList& segments) {
  segments_.assign(segments);
  length_ = 0.0;
  // Ends up as the end of the last segment, the length at which setPosition() wraps.
  for (size_t i = 0; i < segments_.size(); ++i) length_ = segments_[i].start + segments_[i].length;
  // The old list is gone: the next piece starts a new segment.
  lastSegment_ = -1;
  piecesReported_ = false;
}

void AudioRegionStreamer::setGrainSize(float samples) {
  for (OlaStretcher& s : stretchers_) s.setGrainSize(samples);
}

void AudioRegionStreamer::setPitchShift(float cents) {
  // The constant is 1/1200, so 1200 cents doubles the read speed and -1200 halves it.
  const float ratio = std::pow(2.0f, cents * 0.00083333335f);
  for (OlaStretcher& s : stretchers_) s.setPitchRatio(ratio);
}

// Fills pieces_ and returns how many are valid, wrapping at the end of the timeline. With segments
// 0 to 4 and 4 to 9, position 8 and span 3 give two pieces: length 1 in the second segment, then
// length 2 from zero in the first.
int32_t AudioRegionStreamer::setPosition(double span, double position) {
  // Written as a negation so that a NaN span is refused too.
  if (!(span > kMinSpan) || segments_.empty()) return 0;
  // A position off the timeline (the caller wraps it) is brought onto it, so that no piece
  // gets a negative length.
  if (!(position >= 0.0)) position = 0.0;
  if (length_ > 0.0 && position >= length_) position = std::fmod(position, length_);
  double end = position + span;
  size_t current = segments_.find(position);
  int32_t count = 0;
  while (span > kMinSpan) {
    if (count == kMaxPieces) {
      if (!piecesReported_) logError("AudioRegionStreamer::setPosition OUCH, too many segments");
      piecesReported_ = true;
      break;
    }
    StreamPiece& p = pieces_[count];
    const StreamSegment& segment = segments_[current];
    p.segment = int32_t(current);
    p.position = position;
    // Marks a restart of the timeline. A single looping segment keeps its index across the wrap,
    // so render() needs this to see that the read position jumped.
    p.atZero = position == 0.0;
    const double segmentEnd = segment.start + segment.length;
    bool next = false;
    if (end <= segmentEnd) {
      p.length = end - position;
    } else {
      // The next piece is taken to begin exactly here, so the segments must follow one another
      // without gaps.
      p.length = segmentEnd - position;
      next = true;
    }
    span -= p.length;
    position += p.length;
    ++count;
    if (next && ++current == segments_.size()) {
      current = 0;
      // The end moves back with the position, so what is left of the span is measured from zero.
      end -= position;
      position = 0.0;
    }
  }
  return count;
}

namespace {

// Interpolator `kind` at read position x; i = x truncated toward zero, f its fraction.
template <int32_t kind>
double interpolated(const double* s, double x) {
  const int64_t i = int64_t(x);
  const double f = x - double(i);
  if constexpr (kind == 0) {
    return s[i];
  } else if constexpr (kind == 1) {
    // Nearest sample, halves going up: 2.5 reads sample 3.
    return s[int64_t(std::floor(x + 0.5))];
  } else if constexpr (kind == 2) {
    return s[i] + (s[i + 1] - s[i]) * f;
  } else if constexpr (kind == 3) {
    // Needs one readable sample before the position and two after it. The curve passes through b
    // at f = 0 and c at f = 1.
    const double a = s[i - 1], b = s[i], c = s[i + 1], d = s[i + 2];
    return float(b +
                 0.5 * f *
                     (c - a +
                      f * ((a - 2.0 * b + c) + f * (9.0 * (c - b) + 3.0 * (a - d) +
                                                    f * (15.0 * (b - c) + 5.0 * (d - a) +
                                                         f * (6.0 * (c - b) + 2.0 * (a - d)))))));
  } else if constexpr (kind == 4) {
    // Catmull-Rom cubic over the same four samples.
    const double a = s[i - 1], b = s[i], c = s[i + 1], d = s[i + 2];
    const double c1 = 0.5 * (c - a);
    const double c2 = a - 2.5 * b + 2.0 * c - 0.5 * d;
    const double c3 = 1.5 * (b - c) + 0.5 * (d - a);
    return float(((c3 * f + c2) * f + c1) * f + b);
  } else {
    // Six points: two samples before the position and three after it must be readable. The last
    // factor is 1/24 in single precision.
    const double p = s[i - 2], q = s[i - 1], b = s[i], c = s[i + 1], r = s[i + 2], t = s[i + 3];
    const double k1 = 2.0 * (p - r) + 16.0 * (c - q);
    const double k2 = 16.0 * (c + q) - p - 30.0 * b - r;
    const double k3 = 66.0 * c - 70.0 * b - 33.0 * r + 39.0 * q + 7.0 * t - 9.0 * p;
    const double k4 = 126.0 * b - 124.0 * c + 61.0 * r - 64.0 * q - 12.0 * t + 13.0 * p;
    const double k5 = 25.0 * (q - r) + 50.0 * (c - b) + 5.0 * (t - p);
    const double k = k1 + f * (k2 + f * (k3 + f * (k4 + f * k5)));
    return float(b + f * k * 0.0416666679084301);
  }
}

// n declicked samples of interpolator `kind`: forms 3 to 5 and their fade in single precision,
// the others in double precision.
template <int32_t kind>
void declicked(const double* s, double* out, int32_t n, double x, double step, bool fadeOut,
               float& gain, float factor) {
  for (int32_t k = 0; k < n; ++k) {
    const double v = interpolated<kind>(s, x);
    if constexpr (kind >= 3) {
      // One decaying gain serves both directions: used as it is, it fades out; taken from one, it
      // fades in.
      out[k] = double(float(v) * (fadeOut ? gain : 1.0f - gain));
    } else {
      out[k] = v * (fadeOut ? double(gain) : 1.0 - double(gain));
    }
    gain *= factor;
    if (gain < kGainFloor) gain = 0.0f;
    x += step;
  }
}

}  // namespace

// The six interpolators and their declicked loops, by interpolation value.
using Read = double (*)(const double*, double);
using Loop = void (*)(const double*, double*, int32_t, double, double, bool, float&, float);
// The position in both tables is the interpolation value, so their order must match the kinds
// above.
constexpr Read kReads[6] = {interpolated<0>, interpolated<1>, interpolated<2>,
                            interpolated<3>, interpolated<4>, interpolated<5>};
constexpr Loop kLoops[6] = {declicked<0>, declicked<1>, declicked<2>,
                            declicked<3>, declicked<4>, declicked<5>};

double AudioRegionStreamer::interpolate(int32_t kind, const double* s, double x) {
  return kind >= 0 && kind < 6 ? kReads[kind](s, x) : 0.0;
}

void AudioRegionStreamer::renderDirect(const double* s, double* out, int32_t n, double frame,
                                       double step, int32_t fadeState, float& gain) const {
  // A new fade starts at full gain; a continuing piece keeps the decayed value, which lets a fade
  // run on across blocks shorter than itself.
  if (fadeState != kContinue) gain = 1.0f;
  if (interpolation_ < 0 || interpolation_ >= 6) {
    std::fill(out, out + n, 0.0);  // an unknown kind reads silence
    return;
  }
  kLoops[interpolation_](s, out, n, frame, step, fadeState == kFadeOut, gain, declickFactor_);
}

// Either buffer may be null and is then skipped. The pieces fill the buffers one after another.
void AudioRegionStreamer::render(double* left, double* right, int32_t n, double span,
                                 double position) {
  const int32_t count = setPosition(span, position);
  int32_t done = 0;
  double carry = 0.0;
  for (int32_t i = 0; i < count && done < n; ++i) {
    const StreamPiece& p = pieces_[i];
    const StreamSegment& segment = segments_[size_t(p.segment)];
    // With several pieces in the block, the first one ends at a border and fades out towards it.
    if (i == 0 && count >= 2) {
      fadeState_ = kFadeOut;
    } else if (!p.atZero && p.segment == lastSegment_ && stretchMode_ == lastMode_) {
      fadeState_ = kContinue;
    } else {
      fadeState_ = kFadeIn;
    }
    lastSegment_ = p.segment;
    lastMode_ = stretchMode_;

    const double x = double(n) * p.length / span;
    // The rounding error is carried to the next piece so the shares add up to the block: 64
    // samples over lengths 1 and 2 give 21.33, rounded to 21, then 42.67 plus 0.33, which is 43.
    int32_t samples = int32_t(std::floor(x + carry + 0.5));
    samples = std::clamp(samples, 0, n - done);
    carry = x + carry - double(samples);
    double* l = left != nullptr ? left + done : nullptr;
    double* r = right != nullptr ? right + done : nullptr;
    done += samples;

    if (segment.kind != StreamSegment::kAudio || stretchMode_ == kSilent ||
        (stretchMode_ != kDirect && stretchMode_ != kOverlapAdd)) {
      if (l != nullptr) std::fill(l, l + samples, 0.0);
      if (r != nullptr) std::fill(r, r + samples, 0.0);
      continue;
    }
    // Timeline positions map linearly onto source frames: in a segment of start 4 and length 2
    // holding frames 0 to 96000, position 5 is frame 48000.
    const double region = segment.endFrame - segment.startFrame;
    const double frames = region * p.length / segment.length;
    const double frame =
        (p.position - segment.start) / segment.length * region + segment.startFrame;
    playFrame_ = frame;
    if (frame > segment.endFrame) {
      logError("ARS ramPos > ram->b len");
      logErrorf("%g pos:%g", span, position);
    }
    // Divides by the unrounded share, so rounding the sample count does not shift the pitch.
    const double step = x > 0.0 ? frames / x : 0.0;
    const double* sources[2] = {segment.channel0, segment.channel1};
    double* outputs[2] = {l, r};
    if (stretchMode_ == kDirect) {
      // Both channels follow the same declick curve.
      const float start = declickGain_;
      for (int c = 0; c < 2; ++c) {
        if (outputs[c] == nullptr) continue;
        float gain = start;
        if (sources[c] != nullptr) {
          renderDirect(sources[c], outputs[c], samples, frame, step, fadeState_, gain);
        } else {
          std::fill(outputs[c], outputs[c] + samples, 0.0);
        }
        declickGain_ = gain;
      }
    } else {
      for (int c = 0; c < 2; ++c) {
        if (outputs[c] == nullptr) continue;
        if (sources[c] != nullptr) {
          stretchers_[c].process(sources[c], outputs[c], frame, step, samples, segment.endFrame,
                                 fadeState_, segment.rateRatio);
        } else {
          std::fill(outputs[c], outputs[c] + samples, 0.0);
        }
      }
    }
  }
  // What no piece covers (a span of almost nothing, more pieces than the table holds) is silence.
  if (left != nullptr && done < n) std::fill(left + done, left + n, 0.0);
  if (right != nullptr && done < n) std::fill(right + done, right + n, 0.0);
}

}  // namespace korvane
