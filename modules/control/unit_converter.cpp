/*
 * Converts a signal or discrete event values between units with one formula picked by index.
 * Parameter changes store the index, and engine settings store the two rate-dependent factors.
 * Processing copies these atomics and passes them to the static convert(), which reads no module
 * state. Table rows, values of the Operator parameter and cases of convert() follow one numbering.
 */
#include "modules/control/unit_converter.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "model/event_rules.h"
#include "modules/control/unary_operator.h"
#include "runtime/static_tables.h"

namespace korvane {

namespace {

struct ConversionTexts {
  const char* choice;
  const char* name;
};
constexpr ConversionTexts kConversions[UnitConverter::kConversionCount] = {
    {"ms to samples", "ms to samples"},
    {"samples to ms", "samples to ms"},
    {"period of freq to ms", "period of freq to ms"},
    {"ms to period of freq", "ms to period of freq"},
    {"dB to linear", "dB to linear"},
    {"linear to dB", "linear to dB"},
    {"MIDI note to freq", "MIDI note to freq"},
    {"freq to MIDI note", "freq to MIDI note"},
    {"cent to freq ratio", "cent to freq ratio"},
    {"freq ratio to cent", "freq ratio to cent"},
    {"MIDI 7bit to normalized [0,1]", "MIDI to normalized"},
    {"Normalized [0,1] to MIDI 7bit", "Normalized to MIDI"},
    {"MIDI 14bit to normalized [0,1]", "MIDI 14bit to normalized"},
    {"MIDI 14bit to normalized [-1,1]", "MIDI 14bit to normalized"},
    {"Normalized [0,1] to MIDI 14bit", "Normalized to MIDI 14bit"},
    {"Normalized [-1,1] to MIDI 14bit", "Normalized to MIDI 14bit"},
};

// The nearest equal-tempered note (A = 440 Hz at 69, halves up), kept to 0..127.
double nearestNote(double frequency) {
  // For 440 Hz the product is 64, its logarithm times 17.31 (12 / ln 2) is 72, and 72 - 2.5 = 69.5
  // floors to 69. The -2.5 contains the half that turns floor into rounding.
  const double n = std::floor(std::log(frequency * 0.14545454545454545) * 17.312340490667548 - 2.5);
  if (!(n > 0.0)) return 0.0;  // also not-a-number (no frequency) and minus infinity
  return n > 127.0 ? 127.0 : n;
}

}  // namespace

const char* UnitConverter::choiceText(int32_t index) {
  return index >= 0 && index < kConversionCount ? kConversions[index].choice : "";
}

const char* UnitConverter::shortName(int32_t index) {
  return index >= 0 && index < kConversionCount ? kConversions[index].name : "";
}

double UnitConverter::convert(int32_t index, double x, const Factors& f) {
  switch (index) {
    case 0:
      return x * f.samplesPerMs;
    case 1:
      return x * f.msPerSample;
    case 2:
    case 3:
      // One formula serves both directions, since period and frequency are reciprocal: 50 Hz gives
      // 20 ms and 20 ms gives 50 Hz. The sign is dropped, and 0 gives 0 rather than infinity.
      return x != 0.0 ? 1000.0 / std::fabs(x) : 0.0;
    case 4:
      return std::pow(10.0, x * 0.05);
    case 5:
      // Zero, negative and not-a-number input gives the most negative finite double, so the output
      // is not minus infinity.
      return x > 0.0 ? 20.0 * std::log10(x) : std::numeric_limits<double>::lowest();
    case 6: {
      // The note is truncated, not rounded, so 69.9 reads the entry of note 69; the range test
      // keeps the index inside the table.
      const int32_t note = truncToInt32(x);
      return note >= 0 && note < kNoteCount ? double(noteFrequencies[size_t(note)]) : 0.0;
    }
    case 7:
      return nearestNote(x);
    case 8:
      return std::pow(2.0, x * 0.0008333333333333334);
    case 9:
      return std::log10(x) * 3986.313713864835;
    case 10:
      return x * 0.007874015748031496;
    case 11:
      // A 7-bit value: rounded and kept to 0..127.
      return double(dataByteRounded(x * 127.0));
    case 12:
      return x * 6.103888176768602e-05;
    case 13:
      return x * 0.00012207776353537203 - 1.0;
    case 14:
      return x * 16383.0;
    case 15:
      // The span -1..1 maps onto 0..16383 without rounding or limits: -1 gives 0, 0 gives 8191.5
      // and 1 gives 16383.
      return (x + 1.0) * 8191.5;
    default:
      return 0.0;
  }
}

UnitConverter::UnitConverter(int discrete)
    : ControlValueZimble("UnitConverter", "Unit Converter", discrete != 0, 1, 1) {
  Parameter* op =
      insertParameter(new Parameter(this, 0, "Operator", 0.0, kControlChoice, true, "", 0, 0.0,
                                    kConversionCount - 1, 1.0, kScalingLinear, ""));
  std::vector<std::string> choices;
  for (const ConversionTexts& t : kConversions) choices.emplace_back(t.choice);
  op->addChoices(choices);
}

void UnitConverter::computeFactors() {
  const DSPInfo* dsp = getDSPInfo();
  // Without engine settings or a positive rate the earlier factors stay; they start at 0, so
  // conversions 0 and 1 give 0 until a rate is known.
  if (dsp == nullptr || !(dsp->sampleRate > 0.0)) return;
  // At 48000 Hz this stores 48, and the next line about 0.0208. The two stores are separate, which
  // is enough because a conversion uses just one of the factors.
  samplesPerMs_.store(dsp->sampleRate * 0.001, std::memory_order_relaxed);
  msPerSample_.store((1.0 / dsp->sampleRate) * 1000.0, std::memory_order_relaxed);
}

void UnitConverter::initialize() { computeFactors(); }

void UnitConverter::dspSettingsChanged() { computeFactors(); }

void UnitConverter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamAll && id != 0) return;
  const int32_t index = intParameter(0);
  conversion_.store(index, std::memory_order_relaxed);
  if (id == 0) postRename(index >= 0 && index < kConversionCount ? shortName(index) : getName());
}

void UnitConverter::process() {
  const int32_t index = conversion();
  const Factors f = factors();
  if (isDiscrete()) {
    mapRealEvents(discreteInput(0), discreteOutput(0), blockSize(),
                  [index, &f](double x) { return convert(index, x, f); });
    return;
  }
  const uint32_t n = blockSize();
  const double* in = sampleInput(0);
  double* out = sampleOutput(0);
  // convert() gives the same result for these two; the branch only takes the switch out of the
  // loop.
  if (index == 0 || index == 1) {
    // A plain multiply the compiler vectorises.
    const double factor = index == 0 ? f.samplesPerMs : f.msPerSample;
    for (uint32_t i = 0; i < n; ++i) out[i] = in[i] * factor;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) out[i] = convert(index, in[i], f);
}

void UnitConverter::processOneValue() {
  if (isDiscrete()) return;
  outputValue(0) = convert(conversion(), inputValue(0), factors());
}

}  // namespace korvane
