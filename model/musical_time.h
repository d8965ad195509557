#pragma once
// A musical position as bar.beat.tick under a time signature.
//
// A beat is one 1/denominator note; a whole note has 480 ticks, so a beat has
// 480 / denominator of them. The text is "%d.%02d.%03d" of bar, beat and
// tick, e.g. "2.02.060". Plain value class, no lock.

#include <cstdint>

namespace korvane {

class MusicalTime {
 public:
  static constexpr int32_t kTicksPerWholeNote = 480;

  MusicalTime();

  // Sets the position in quarter notes. With recomputeBarStart the bar start
  // follows from the position; without it the stored bar start (from a
  // transport record) is kept and beat and tick count from it. Refuses
  // (false, nothing changes) a position that is negative, not a number or
  // too far out for a bar number.
  bool setPpq(double ppq, bool recomputeBarStart);
  // Accepts a numerator 1..64 and a denominator 1, 2, 4, 8, 16 or 32 and
  // recomputes bar, beat and tick from the position.
  bool setTimeSignature(int32_t numerator, int32_t denominator);
  // Reads "bar.beat.tick" (decimal numbers, each as strtol reads it). Refuses
  // a null text, a text without two dots, a beat above the numerator or a
  // tick not below the ticks of a beat; a refused text changes nothing.
  bool parse(const char* text);
  // Rebuilds the text from bar, beat and tick.
  void updateText();

  double getPpq() const { return ppq_; }
  double getBarStartPpq() const { return barStart_; }
  // Stores the bar start and nothing else.
  void setBarStartPpq(double ppq) { barStart_ = ppq; }
  const char* getText() const { return text_; }
  void getTimeSignature(int32_t& numerator, int32_t& denominator) const {
    numerator = numerator_;
    denominator = denominator_;
  }
  int32_t getBar() const { return bar_; }
  int32_t getBeat() const { return beat_; }
  int32_t getTick() const { return tick_; }

 private:
  double barLength() const { return double(numerator_) / double(denominator_) * 4.0; }
  int32_t ticksPerBeat() const { return kTicksPerWholeNote / denominator_; }

  int32_t bar_ = 1;
  int32_t beat_ = 1;
  int32_t tick_ = 0;
  int32_t numerator_ = 4;
  int32_t denominator_ = 4;
  double ppq_ = 0.0;
  double barStart_ = 0.0;
  char text_[32];
};

}  // namespace korvane
