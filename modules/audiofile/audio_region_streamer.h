#pragma once
// Renders in-memory audio along a timeline measured in beats. The timeline is an ordered list
// of segments, each either a region of a file (start and end frame, played linearly over the
// segment's length) or silence. A block asks for a span of beats from a position: the span is
// cut into pieces at segment boundaries (wrapping from the timeline's end to its start), and
// each piece is rendered by direct resampling with one of six interpolators or by an overlap-add
// stretcher with its own pitch. New segments, wraps and mode changes are smoothed by a 6 ms
// exponential declick.
//
// Everything here runs on the owner's processing thread; nothing allocates after construction:
// the segment list lives in storage reserved when the streamer is made.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

struct StreamSegment {
  static constexpr int32_t kAudio = 0;
  static constexpr int32_t kSilence = 2;

  int32_t kind = kSilence;  // 0 audio region, anything else silence
  double length = 0.0;      // beats on the timeline
  double start = 0.0;       // beats; set when the list is handed to a streamer
  const double* channel0 = nullptr;
  const double* channel1 = nullptr;  // null for a one-channel file
  double startFrame = 0.0;
  double endFrame = 0.0;
  double rateRatio = 1.0;  // file sample rate / engine sample rate
};

// Segments ordered by timeline start, one per start (a second insert at the same start replaces
// the first), kept in storage reserved up front. An insert into a full list is refused.
class StreamSegmentList {
 public:
  // At most two segments per bar of the longest loop laid out.
  static constexpr size_t kCapacity = 4096;

  StreamSegmentList() { entries_.reserve(kCapacity); }
  StreamSegmentList(const StreamSegmentList&) = delete;
  StreamSegmentList& operator=(const StreamSegmentList&) = delete;

  // False when the list is full and the start is new.
  bool insert(double start, const StreamSegment& segment);
  void clear() { entries_.clear(); }
  // Replaces the contents with a copy of other's (no allocation).
  void assign(const StreamSegmentList& other) {
    entries_.assign(other.entries_.begin(), other.entries_.end());
  }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  StreamSegment& operator[](size_t i) { return entries_[i]; }
  const StreamSegment& operator[](size_t i) const { return entries_[i]; }
  // The segment of a position: the last whose start is not above it, else the first.
  size_t find(double position) const;

 private:
  std::vector<StreamSegment> entries_;  // start holds the key until handed over
};

// One channel's overlap-add time stretcher: two read heads with sin² windows half a grain
// apart; grain starts follow the tempo-synced step, the heads read at the file's own speed
// changed by the pitch ratio.
class OlaStretcher {
 public:
  explicit OlaStretcher(double sampleRate);

  // G = the value truncated, made even by adding one; restarts the heads.
  void setGrainSize(float samples);
  void setPitchRatio(double ratio) { pitchRatio_ = ratio; }
  double grainSize() const { return grain_; }
  double pitchRatio() const { return pitchRatio_; }

  // n samples of `samples` from `frame` with `step` file frames per output sample; a fade state
  // of 1 (a discontinuity) restarts the heads at the frame.
  void process(const double* samples, double* destination, double frame, double step, int32_t n,
               double endFrame, int32_t fadeState, double rateRatio);

 private:
  double grain_ = 800.0;
  double phaseStep_;
  double halfGrain_ = 400.0;
  double phaseA_ = 0.0;
  double grainIndex_ = 0.0;
  double phaseB_ = -400.0;
  double pitchRatio_ = 0.0;
  double headA_ = 0.0;
  double headB_ = 0.0;
  bool restart_ = true;
  float fadeGain_ = 1.0f;
  float fadeFactor_;
};

class AudioRegionStreamer {
 public:
  static constexpr int32_t kMaxPieces = 100;
  static constexpr double kMinSpan = 1e-8;
  enum StretchMode : int32_t { kDirect = 0, kOverlapAdd = 1, kSilent = 2 };
  enum FadeState : int32_t { kContinue = 0, kFadeIn = 1, kFadeOut = 2 };

  struct StreamPiece {
    int32_t segment = -1;  // index into the segment list
    double position = 0.0;
    double length = 0.0;
    bool atZero = false;
  };

  explicit AudioRegionStreamer(double sampleRate);
  AudioRegionStreamer(const AudioRegionStreamer&) = delete;
  AudioRegionStreamer& operator=(const AudioRegionStreamer&) = delete;

  // Copies the list, sets every segment's start to its key and the timeline length.
  void setSegments(const StreamSegmentList& segments);
  double getLength() const { return length_; }
  void setInterpolation(int32_t interpolation) { interpolation_ = interpolation; }
  void setStretchMode(int32_t mode) { stretchMode_ = mode; }
  int32_t stretchMode() const { return stretchMode_; }
  int32_t interpolation() const { return interpolation_; }
  void setGrainSize(float samples);
  // ratio = 2^(cents / 1200) in single precision, for both stretchers.
  void setPitchShift(float cents);
  double getPlayFrame() const { return playFrame_; }
  const OlaStretcher& stretcher(int channel) const { return stretchers_[channel]; }
  float declickFactor() const { return declickFactor_; }

  // Lays out the pieces of a span from a position; the number of pieces (0 to 100).
  int32_t setPosition(double span, double position);
  const StreamPiece& piece(int32_t i) const { return pieces_[i]; }
  const StreamSegmentList& segments() const { return segments_; }

  // N samples into left and right (either may be null; right only for two-channel segments)
  // covering `span` beats from `position`. Samples no piece covers are zeros.
  void render(double* left, double* right, int32_t n, double span, double position);

  // The value of interpolation `kind` (0 to 5) at read position x of s.
  static double interpolate(int32_t kind, const double* s, double x);

 private:
  void renderDirect(const double* samples, double* out, int32_t n, double frame, double step,
                    int32_t fadeState, float& gain) const;

  int32_t stretchMode_ = kDirect;
  double length_ = 0.0;
  double playFrame_ = 0.0;
  int32_t interpolation_ = 0;
  StreamPiece pieces_[kMaxPieces];
  StreamSegmentList segments_;
  OlaStretcher stretchers_[2];
  int32_t lastSegment_ = -1;
  int32_t lastMode_ = kDirect;
  float declickGain_ = 1.0f;
  float declickFactor_;
  int32_t fadeState_ = kContinue;
  bool piecesReported_ = false;  // the too-many-pieces line is written once per layout
};

}  // namespace korvane
