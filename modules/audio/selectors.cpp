/*
 * Reads an audio-rate control value as a port number and moves audio samples or MIDI events
 * between that port and a common one. The audio and MIDI modules share selectorPosition, so they
 * agree on which values select nothing. Each audio selector keeps its mixing rule in one template,
 * which process runs per sample and processOneValue runs once, using the interpolation choice that
 * parameterChanged refreshes. The audio output side also flags the ports it wrote, and these must
 * be cleared before the next routing.
 */
#include "modules/audio/selectors.h"

#include <cmath>
#include <cstring>

#include "model/dsp_buffers.h"
#include "model/parameter_range.h"
#include "runtime/text.h"

namespace korvane {

namespace {
constexpr double kSelectorHalfPi = 1.5707963267948966;

// The choice index is the stored value: 0 is Pan and 1 is Linear. blend and route compare against
// 1, so the order of the choices must not change.
Parameter* newInterpolationParameter(ParameterSource* source) {
  auto* p = new Parameter(source, 0, "Interpolation", 0.0, 3, true, "", 0, 0.0, 1.0, 1.0,
                          kScalingLinear, "");
  p->addChoices({"Pan", "Linear"});
  return p;
}

int32_t interpolationOf(Zimble& module, Parameter* given) {
  Parameter* p = given != nullptr ? given : module.getParameter(0);
  int32_t value = 0;
  if (p != nullptr) p->getValue(value);
  return value;
}

std::string selectorTypeId(const char* base, uint32_t size, bool stereo) {
  if (!stereo && size == 8) return base;
  return std::string(base) + (stereo ? "S_" : "_") + uintToString(size);
}
}  // namespace

SelectorPosition selectorPosition(double value, uint32_t count) {
  SelectorPosition at;
  // NaN fails both comparisons.
  if (!(value >= -1.0 && value <= double(count) + 1.0)) return at;
  // The signed cast comes first because converting -1.0 straight to unsigned is undefined. With
  // 2.25 this gives index 2 and fraction 0.25; exactly -1 gives 0xFFFFFFFF, which callers must
  // treat as no port.
  at.index = static_cast<uint32_t>(static_cast<int32_t>(value));
  at.fraction = value - double(at.index);
  at.valid = true;
  return at;
}

// Drops the fraction instead of rounding, so with 8 ports 3.99 names port 3, 8.7 names port 8, and
// 0.5 or 9 name none.
uint32_t selectorPort(double value, uint32_t count) {
  const SelectorPosition at = selectorPosition(value, count);
  return at.valid && at.index >= 1 && at.index <= count ? at.index : 0;
}

// ---- InputSelector ----

InputSelector::InputSelector(uint32_t size, bool stereo) : size_(size), stereo_(stereo) {
  const uint32_t channels = stereo_ ? 2 : 1;
  // The selector signal takes the last input, after the audio ports: stereo size 8 has inputs 0 to
  // 15 for audio and 16 for the selector. process and processOneValue rely on that index.
  setPortCounts(PortKind::Sample, size_ * channels + 1, channels);
  setTypeId(selectorTypeId("com.korvane.InputSelector", size_, stereo_));
  setTypeName("Input Selector");
  insertParameter(newInterpolationParameter(this));
  setFlags(getFlags() | kFlagCombined);
}

void InputSelector::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) interpolation_ = interpolationOf(*this, nullptr);
}

void InputSelector::describePorts() {
  const std::string n = uintToString(size_);
  for (uint32_t k = 1; k <= size_; ++k) {
    const std::string name = "Input " + uintToString(k);
    if (stereo_) {
      setPortName(kSideInput, 2 * (k - 1), name + " Left");
      setPortName(kSideInput, 2 * (k - 1) + 1, name + " Right");
    } else {
      setPortName(kSideInput, k - 1, name);
    }
  }
  setPortName(kSideInput, size_ * (stereo_ ? 2 : 1), "Input to use [1," + n + "]");
}

// Mixes the inputs on either side of v, channel by channel. With 8 inputs and v = 2.25, Linear
// gives 0.75 of input 2 plus 0.25 of input 3, while Pan weights them by about 0.924 and 0.383,
// whose squares add up to 1.
template <class Read>
void InputSelector::blend(double v, Read read, double* outLeft, double* outRight) {
  const uint32_t channels = stereo_ ? 2 : 1;
  const SelectorPosition at = selectorPosition(v, size_);
  for (uint32_t c = 0; c < channels; ++c) {
    double* out = c == 0 ? outLeft : outRight;
    if (!at.valid) {
      *out = 0.0;
      continue;
    }
    const uint32_t i = at.index;
    // A neighbour outside 1 to size_ counts as silence, so 0.5 mixes silence with input 1, and 8.5
    // of 8 mixes input 8 with silence.
    const double lower = i >= 1 && i <= size_ ? read((i - 1) * channels + c) : 0.0;
    // Input i + 1 sits at zero-based port i * channels. The all-ones test is needed because i + 1
    // would wrap to 0, pass the size check and read far outside the ports.
    const double upper =
        i != 0xFFFFFFFFu && i + 1 <= size_ ? read(i * channels + c) : 0.0;
    const double f = at.fraction;
    if (f == 0.0) {
      *out = lower;
    } else if (interpolation_ == 1) {
      *out = lower + (upper - lower) * f;
    } else {
      const double angle = f * kSelectorHalfPi;
      // The sine and cosine are recomputed only when the angle moves, so a steady selector and the
      // second stereo channel reuse them. The starting DBL_MAX matches no real angle, which forces
      // the first computation.
      if (angle != cachedAngle_) {
        cachedAngle_ = angle;
        cachedSin_ = std::sin(angle);
        cachedCos_ = std::cos(angle);
      }
      *out = lower * cachedCos_ + upper * cachedSin_;
    }
  }
}

void InputSelector::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  const uint32_t channels = stereo_ ? 2 : 1;
  const double* selector = sampleInput(size_ * channels);
  double* left = sampleOutput(0);
  double* right = stereo_ ? sampleOutput(1) : left;
  double spare = 0.0;
  for (uint32_t n = 0; n < block; ++n) {
    blend(
        selector[n], [this, n](uint32_t port) { return sampleInput(port)[n]; }, left + n,
        stereo_ ? right + n : &spare);
  }
}

void InputSelector::processOneValue() {
  const uint32_t channels = stereo_ ? 2 : 1;
  double right = 0.0;
  blend(
      inputValue(size_ * channels), [this](uint32_t port) { return inputValue(port); },
      &outputValue(0), stereo_ ? &outputValue(1) : &right);
}

// ---- OutputSelector ----

OutputSelector::OutputSelector(uint32_t size, bool stereo)
    : size_(size), stereo_(stereo), sizeMinusOne_(int32_t(size) - 1) {
  const uint32_t channels = stereo_ ? 2 : 1;
  setPortCounts(PortKind::Sample, channels + 1, size_ * channels);
  setTypeId(selectorTypeId("com.korvane.OutputSelector", size_, stereo_));
  setTypeName("Output Selector");
  insertParameter(newInterpolationParameter(this));
  setFlags(getFlags() | kFlagCombined);
  const size_t ports = size_t(size_) * channels;
  written_ = static_cast<uint8_t*>(alignedAlloc(ports));
  if (written_ != nullptr) std::memset(written_, 0, ports);
}

OutputSelector::~OutputSelector() { alignedFreeIfSet(written_); }

void OutputSelector::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0) interpolation_ = interpolationOf(*this, parameter);
  if (id == kParamAll) interpolation_ = interpolationOf(*this, nullptr);
}

void OutputSelector::describePorts() {
  const std::string n = uintToString(size_);
  if (stereo_) {
    setPortName(kSideInput, 0, "Left Input");
    setPortName(kSideInput, 1, "Right Input");
    setPortName(kSideInput, 2, "Output to use [1," + n + "]");
    for (uint32_t k = 1; k <= size_; ++k) {
      setPortName(kSideOutput, 2 * (k - 1), "Output " + uintToString(k) + " Left");
      setPortName(kSideOutput, 2 * (k - 1) + 1, "Output " + uintToString(k) + "Right");
    }
  } else {
    setPortName(kSideInput, 0, "Audio Input");
    setPortName(kSideInput, 1, "Output to use [1," + n + "]");
  }
}

// write(port, value) stores one output sample; the written flags follow.
template <class Write>
void OutputSelector::route(double v, double left, double right, Write write) {
  const uint32_t channels = stereo_ ? 2 : 1;
  const SelectorPosition at = selectorPosition(v, size_);
  if (!at.valid || at.index < 1 || at.index > size_) return;
  const uint32_t i = at.index;
  const double f = at.fraction;
  // Writes every channel of a 1-based output and marks its ports for clearing. In stereo, 3.25
  // with Linear puts 0.75 into ports 4 and 5 and 0.25 into ports 6 and 7.
  auto put = [&](uint32_t output, double weight) {
    for (uint32_t c = 0; c < channels; ++c) {
      const uint32_t port = (output - 1) * channels + c;
      write(port, weight * (c == 0 ? left : right));
      written_[port] = 1;
    }
  };
  if (f > 0.0) {
    // The last output has no upper neighbour: with 8 outputs, 8.5 sends output 8 its share and
    // drops the rest.
    const bool upper = int32_t(i) <= sizeMinusOne_;
    if (interpolation_ == 1) {
      put(i, 1.0 - f);
      if (upper) put(i + 1, f);
    } else {
      const double angle = f * kSelectorHalfPi;
      put(i, std::cos(angle));
      if (upper) put(i + 1, std::sin(angle));
    }
  } else {
    put(i, 1.0);
  }
}

void OutputSelector::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  const uint32_t channels = stereo_ ? 2 : 1;
  const uint32_t ports = size_ * channels;
  // route stores only the samples of the selected outputs, so ports written earlier are zeroed
  // first or they would repeat old audio. An unconnected port keeps its flag and is cleared once
  // it is connected again.
  for (uint32_t o = 0; o < ports; ++o) {
    if (written_[o] == 0 || !isPortConnected(kSideOutput, o)) continue;
    double* out = sampleOutput(o);
    std::fill(out, out + block, 0.0);
    written_[o] = 0;
  }
  const double* left = sampleInput(0);
  const double* right = stereo_ ? sampleInput(1) : left;
  const double* selector = sampleInput(channels);
  for (uint32_t n = 0; n < block; ++n) {
    route(selector[n], left[n], right[n],
          [this, n](uint32_t port, double value) { sampleOutput(port)[n] = value; });
  }
}

void OutputSelector::processOneValue() {
  const uint32_t channels = stereo_ ? 2 : 1;
  const uint32_t ports = size_ * channels;
  for (uint32_t o = 0; o < ports; ++o) {
    if (written_[o] == 0 || !isPortConnected(kSideOutput, o)) continue;
    outputValue(o) = 0.0;
    written_[o] = 0;
  }
  const double left = inputValue(0);
  route(inputValue(channels), left, stereo_ ? inputValue(1) : left,
        [this](uint32_t port, double value) { outputValue(port) = value; });
}

// ---- MIDIInputSelector ----

MIDIInputSelector::MIDIInputSelector(uint32_t size) : size_(size) {
  setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::MIDI, size_, 1);
  setTypeId("com.korvane.MIDIInputSelector_" + uintToString(size_));
  setTypeName("MIDI Input Selector");
  setEditorKind(2);
  segments_.reserve(32);
}

void MIDIInputSelector::describePorts() {
  setPortName(kSideInput, 0, "Input to use [1, " + uintToString(size_) + "]");
  // Port names count the sample input first, so MIDI input k is named at index k while midiInput
  // takes k - 1.
  for (uint32_t k = 1; k <= size_; ++k) setPortName(kSideInput, k, "Input " + uintToString(k));
}

void MIDIInputSelector::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  const double* selector = sampleInput(0);
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (uint32_t k = 1; k <= size_; ++k) {
    const std::vector<MIDIEvent>& in = midiInput(k - 1);
    if (in.empty()) continue;
    splitBlockAtMIDIEvents(in, segments_, block, 1, kNoRunLimit);
    for (const MIDIBlockSegment& segment : segments_) {
      if (segment.kind != kSegmentEvent) continue;
      // The selector is read at the event's own offset, so one that moves from 1 to 2 in mid-block
      // passes the early events of input 1 and the later ones of input 2.
      if (selectorPort(selector[segment.event.offset], size_) == k) out.push_back(segment.event);
    }
  }
}

// ---- MIDIOutputSelector ----

MIDIOutputSelector::MIDIOutputSelector(uint32_t size) : size_(size) {
  setPortCounts(PortKind::Sample, 1, 0);
  setPortCounts(PortKind::MIDI, 1, size_);
  setTypeId("com.korvane.MIDIOutputSelector_" + uintToString(size_));
  setTypeName("MIDIOutput Selector");
  setEditorKind(2);
  segments_.reserve(32);
}

void MIDIOutputSelector::describePorts() {
  setPortName(kSideInput, 0, "Output to use [1, " + uintToString(size_) + "]");
}

void MIDIOutputSelector::process() {
  const uint32_t block = getDSPInfo()->bufferSize;
  const double* selector = sampleInput(0);
  const std::vector<MIDIEvent>& in = midiInput(0);
  if (in.empty()) return;
  splitBlockAtMIDIEvents(in, segments_, block, 1, kNoRunLimit);
  for (const MIDIBlockSegment& segment : segments_) {
    if (segment.kind != kSegmentEvent) continue;
    // An event goes to one output at most: 2.9 sends it to output 2, and a value that names no
    // port drops it.
    const uint32_t port = selectorPort(selector[segment.event.offset], size_);
    if (port != 0) midiOutput(port - 1).push_back(segment.event);
  }
}

}  // namespace korvane
