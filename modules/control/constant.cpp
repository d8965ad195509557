/*
 * Turns a chosen type into one number and holds it ready for the processing code. Parameter edits,
 * engine changes and media-pool callbacks update value_ and then copy it to audioValue_. Discrete
 * processing reads value_ and emits it when it differs from the last one sent; audio-rate
 * processing reads audioValue_ and refills its block only when needed. The "Value" parameter
 * mirrors the result, and accepts typed input only while the type is "Value".
 */
#include "modules/control/constant.h"

#include <vector>

#include "media/media_pool.h"

namespace korvane {

namespace {

// Per type: the choice text and the name the module takes when the type is chosen. "Value"
// keeps the module's name: a typed value is shown by the value field, not by the name.
struct TypeTexts {
  const char* choice;
  const char* rename;
};
// The row position is the type number, which computeValue, followsEngine and countChanged rely on.
// Row 14, for example, is the audio file count and reads counts_[0], so inserting a row in the
// middle means renumbering all of them.
constexpr TypeTexts kTypes[Constant::kTypeCount] = {
    {"Value", ""},
    {"Sample Rate", "Sample Rate"},
    {"1/Sample Rate", "1/Sample Rate"},
    {"Nyquist", "Nyquist"},
    {"Buffer Size", "Buffer Size"},
    {"1/Buffer Size", "1/Buffer Size"},
    {"Pi", "Pi"},
    {"Pi/2", "Pi/2"},
    {"Pi/4", "Pi/4"},
    {"2*Pi", "2Pi"},
    {"12th root of 2", "12th root of 2"},
    {"1/12th root of 2", "1/12th root of 2"},
    {"e", "e"},
    {"FFT Delay", "FFT Delay"},
    {"Mediapool number of audio files", "Mediapool audio files"},
    {"Mediapool number of MIDI files", "Mediapool MIDI files"},
    {"Mediapool number of PVOC files", "Mediapool PVOC files"},
    {"FFT Size", "FFT Size"},
    {"FFT Overlap", "FFT Overlap"},
};

constexpr uint32_t kDelaySizes[6] = {512, 1024, 2048, 4096, 8192, 16384};
constexpr uint32_t kDelayOverlaps[5] = {1, 2, 4, 8, 16};
// Rows follow kDelaySizes and columns follow kDelayOverlaps: size 1024 with overlap 4 is row 1,
// column 2, giving 768.
constexpr double kDelays[6][5] = {
    {512, 256, 384, 448, 480},      {1024, 512, 768, 896, 960},
    {2048, 2048, 1536, 1792, 1920}, {4096, 4096, 4096, 3584, 3850},
    {8192, 8192, 8192, 8192, 7680}, {16384, 16384, 16384, 16384, 16384},
};

// Types whose value follows the engine settings.
bool followsEngine(int32_t type) {
  // Mathematical constants and file counts are left out, since new engine settings do not alter
  // them.
  return (type >= 1 && type <= 5) || type == 13 || type == 17 || type == 18;
}

// Both numbers and unequal.
bool differs(double a, double b) { return a < b || a > b; }

}  // namespace

double Constant::fftDelay(uint32_t fftSize, uint32_t overlap) {
  for (int s = 0; s < 6; ++s) {
    if (kDelaySizes[s] != fftSize) continue;
    for (int o = 0; o < 5; ++o)
      if (kDelayOverlaps[o] == overlap) return kDelays[s][o];
  }
  return 0.0;
}

// The range check keeps an unknown type from indexing past the table; it yields an empty text, as
// "Value" does.
const char* Constant::renameText(int32_t type) {
  return type >= 0 && type < kTypeCount ? kTypes[type].rename : "";
}

Constant::Constant(int discrete)
    : ControlValueZimble("Constant", "Constant", discrete != 0, 0, 1), discreteKind_(discrete != 0) {
  Parameter* type =
      insertParameter(new Parameter(this, 0, "Value Type", 0.0, kControlChoice, true, "", 0, 0.0,
                                    kTypeCount - 1, 1.0, kScalingLinear, ""));
  std::vector<std::string> choices;
  for (const TypeTexts& t : kTypes) choices.emplace_back(t.choice);
  type->addChoices(choices);
  addUnboundedReal(1, "Value", 0.0, 9, -1e8, 1e8, 0.01, kControlTextBox);
  MediaPool* pool = MediaPool::instance();
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<std::string> names;
    // The counts start from the files listed now, because the later callbacks report one file at a
    // time and merely add or subtract one.
    pool->getFileNames(kind, names);
    counts_[kind].store(int32_t(names.size()), std::memory_order_relaxed);
    pool->addListener(this, kind);
  }
  // The accept mask lets the handler use its argument without a null check: executeOSCCommand
  // drops a call whose argument is absent or of another kind, so the last branch is reached with
  // text.
  addOSCCommand("constant_value_set", "Set the constant value :\n[float|int]",
                kAcceptInt | kAcceptFloat | kAcceptText, [this](const OSCCommandArgument* a) {
                  Parameter* p = getParameter(1);
                  if (a->kind == OSCCommandArgument::kInt) {
                    setParameterInt(p, a->intValue);
                  } else if (a->kind == OSCCommandArgument::kFloat) {
                    setParameterDouble(p, double(a->floatValue));
                  } else {
                    setParameterText(p, a->stringValue);
                  }
                  fireParameterUpdate(p, true);
                });
  addOSCCommand("constant_type_set", "Set the constant type :\n[int]", kAcceptInt,
                [this](const OSCCommandArgument* a) {
                  // Numbers outside 0 to 18 are ignored, leaving the current type in place.
                  if (a->intValue >= 0 && a->intValue < kTypeCount) setAndFireInt(0, a->intValue);
                });
}

Constant::~Constant() {
  MediaPool* pool = MediaPool::instance();
  for (int kind = 0; kind < 3; ++kind) pool->removeListener(this, kind);
}

double Constant::computeValue(int32_t type) {
  const DSPInfo* dsp = getDSPInfo();
  // Serves the fields of type double; the integer ones are converted in their own cases. Without
  // engine settings the result is 0 either way.
  auto engine = [dsp](double DSPInfo::*field) { return dsp != nullptr ? dsp->*field : 0.0; };
  switch (type) {
    case 0:
      return realParameter(1);
    case 1:
      return engine(&DSPInfo::sampleRate);
    case 2:
      return engine(&DSPInfo::samplePeriod);
    case 3:
      return engine(&DSPInfo::nyquist);
    case 4:
      return dsp != nullptr ? double(dsp->bufferSize) : 0.0;
    case 5:
      return engine(&DSPInfo::bufferSizeInverse);
    case 6:
      return 3.141592653589793;
    case 7:
      return 1.5707963267948966;
    case 8:
      return 0.7853981633974483;
    case 9:
      return 6.283185307179586;
    case 10:
      return 1.0594630943592953;
    case 11:
      return 0.9438743126816934;
    case 12:
      return 2.718281828459045;
    case 13:
      return dsp != nullptr ? fftDelay(dsp->fftSize, dsp->fftOverlap) : 0.0;
    case 14:
    case 15:
    case 16:
      // Types 14, 15 and 16 map to media kinds 0, 1 and 2.
      return double(counts_[type - 14].load(std::memory_order_relaxed));
    case 17:
      return dsp != nullptr ? double(dsp->fftSize) : 0.0;
    case 18:
      return dsp != nullptr ? double(dsp->fftOverlap) : 0.0;
    default:
      return 0.0;
  }
}

// A new type computes its value and writes it into the "Value" parameter. A full refresh
// (kParamAll) does the same but neither fires an update nor renames the module. An edit of "Value"
// is kept for type 0 alone; with "Pi" chosen, typing 5 puts 3.14159... back into the parameter.
void Constant::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  Parameter* valueParameter = getParameter(1);
  if (id == kParamAll || id == 0) {
    const int32_t type = intParameter(0);
    type_.store(type, std::memory_order_relaxed);
    const double v = computeValue(type);
    value_.store(v, std::memory_order_relaxed);
    setParameterDouble(valueParameter, v);
    if (id == 0) {
      fireParameterUpdate(valueParameter, true);
      if (type != kTypeValue) renameTo(renameText(type));
    }
  } else if (id == 1) {
    if (type_.load(std::memory_order_relaxed) != kTypeValue) {
      setParameterDouble(valueParameter, value_.load(std::memory_order_relaxed));
    } else {
      value_.store(realParameter(1), std::memory_order_relaxed);
    }
  }
  audioValue_.store(value_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void Constant::dspSettingsChanged() {
  const int32_t type = type_.load(std::memory_order_relaxed);
  if (followsEngine(type)) {
    const double v = computeValue(type);
    // Stored before the parameter is fired: parameterChanged restores a derived "Value" from
    // value_, so a stale number here would undo the update if firing leads back to it.
    value_.store(v, std::memory_order_relaxed);
    setAndFire(1, v);
  }
  audioValue_.store(value_.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void Constant::countChanged(int kind, int delta) {
  if (kind < 0 || kind > 2) return;
  // fetch_add returns the count before the change, so delta is added again to get the new one: 4
  // files and +1 returns 4 and gives 5.
  const int32_t count = counts_[kind].fetch_add(delta, std::memory_order_relaxed) + delta;
  // The count is kept up to date for unselected types too, so that choosing one later finds it
  // current.
  if (type_.load(std::memory_order_relaxed) != 14 + kind) return;
  value_.store(double(count), std::memory_order_relaxed);
  audioValue_.store(double(count), std::memory_order_relaxed);
  setAndFireInt(1, count);
}

void Constant::mediaAdded(const std::string&, const std::string&, int kind) {
  countChanged(kind, 1);
}

void Constant::mediaRemoved(const std::string&, const std::string&, int kind) {
  countChanged(kind, -1);
}

void Constant::stop() {
  Zimble::stop();
  // Forgetting the last value makes the next processed block emit again, even if the constant has
  // not changed.
  lastEmitted_.store(kNothingEmitted, std::memory_order_relaxed);
}

void Constant::channelConnectionChanged(int side, uint32_t, bool disconnected) {
  if (side == kSideOutput && disconnected)
    lastEmitted_.store(kNothingEmitted, std::memory_order_relaxed);
}

void Constant::process() {
  if (discreteKind_) {
    const double v = value_.load(std::memory_order_relaxed);
    // An unchanged constant sends one event in total, not one per block. The starting marker is
    // the largest double, which differs from ordinary values and so lets the first one through.
    if (differs(v, lastEmitted_.load(std::memory_order_relaxed))) {
      emit(0, 0, v);
      lastEmitted_.store(v, std::memory_order_relaxed);
    }
    return;
  }
  const double v = audioValue_.load(std::memory_order_relaxed);
  // Still marked: the block holds the value last filled in every sample, and the block itself
  // is not read.
  if (outputHoldsOneValue() && !differs(filled_, v)) return;
  double* out = sampleOutput(0);
  if (!differs(out[0], v)) return;  // still holds the value from an earlier cycle
  const uint32_t n = blockSize();
  for (uint32_t i = 0; i < n; ++i) out[i] = v;
  filled_ = v;
  markOutputHoldsOneValue();
}

void Constant::processBatch(Zimble* const* modules, CycleRecord* const* records,
                            uint32_t count) {
  (void)records;  // a Constant keeps no cycle state
  // Every value line at once, rather than one Constant's wait after another's.
  for (uint32_t k = 0; k < count; ++k)
    __builtin_prefetch(&static_cast<const Constant*>(modules[k])->audioValue_);
  // The cast is unchecked, so each entry must be a Constant. Naming the class in the call bypasses
  // virtual dispatch.
  for (uint32_t k = 0; k < count; ++k) static_cast<Constant*>(modules[k])->Constant::process();
}

void Constant::processOneValue() { outputValue(0) = audioValue_.load(std::memory_order_relaxed); }

}  // namespace korvane
