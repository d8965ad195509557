/*
 * Turns a comma-separated list of numbers into a table of filter taps and convolves the input with
 * it, sample by sample. A change of the list runs from parameterChanged through requestZeroes to
 * applyZeroes, which builds a complete new table before it takes lock_ and swaps the two. The
 * audio side only tries that lock, while order_ and inputFactor_ are atomics it can read without
 * it. On the one-value path, lockForCycle has to come before the processOneValue calls of a cycle
 * and unlockAfterCycle after them.
 */
#include "modules/envelopes/fir.h"

#include <cstring>

#include "model/dsp_buffers.h"
#include "model/handoff.h"
#include "model/parameter_range.h"
#include "model/zimble_commands.h"
#include "runtime/log.h"
#include "model/control_types.h"
#include "runtime/random.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {
constexpr int kFIRLockRetryMs = 10;
}  // namespace

FIR::FIR() {
  setTypeId(kTypeId);
  setTypeName("FIR");
  setName("FIR");
  setPortCounts(PortKind::Sample, 1, 2);
  setFlags((kDefaultFlags & ~kFlagRandomize) | kFlagCombined);
  Parameter* rate =
      insertParameter(new Parameter(this, kIntendedRate, "Intented SR", 0.0, kControlChoice,
                                    true, "", 0, 0.0, 16.0, 1.0, kScalingLinear, ""));
  rate->addChoices({"Any", "8000", "9600", "11025", "12000", "16000", "19200", "22050", "24000",
                    "32000", "38400", "44100", "48000", "64000", "88200", "96000", "192000"});
  Parameter* zeroes = insertParameter(new Parameter(this, kZeroes, "Zeroes", std::string(),
                                                    kControlTextArea, true, "", kScalingLinear));
  zeroes->setExposed(true);
  zeroes->setSecondExposed(true);
  Parameter* gain = insertParameter(new Parameter(this, kGain, "Gain", 1.0, kControlSlider,
                                                  true, "", 5, double(0.1f), 500000.0, 0.01,
                                                  kScalingLinear, ""));
  gain->setDefaultRange(0.1, 100.0);
  gain->setRangeMin(0.1);
  gain->setRangeMax(100.0);
  // One zero tap until the first list is applied (a module made off the GUI thread processes
  // before its request is served).
  table_ = buildTable({});
}

FIR::~FIR() { freeTable(table_); }

void FIR::describePorts() {
  setPortName(kSideOutput, 0, "Filtered output");
  setPortName(kSideOutput, 1, "Latency (samples)");
}

// ---------------------------------------------------------------- the tap table

FIR::Table FIR::buildTable(const std::vector<double>& taps) {
  Table t;
  // An empty list still gets one tap of 0. Padding to a multiple of four spares filterSample a
  // remainder loop: 5 taps give length 8, with three zero taps and 16 history slots.
  const uint32_t count = taps.empty() ? 1u : uint32_t(taps.size());
  t.length = (count + 3u) & ~3u;
  t.taps = alignedAllocZeroed<double>(t.length);
  t.history = alignedAllocZeroed<double>(2 * size_t(t.length));
  // If only one allocation succeeded, freeTable releases it. The caller recognises the failure by
  // the null taps.
  if (t.taps == nullptr || t.history == nullptr) {
    freeTable(t);
    return t;
  }
  for (size_t k = 0; k < taps.size(); ++k) t.taps[k] = taps[k];
  t.order = taps.empty() ? 0 : uint16_t(taps.size() - 1);
  t.skipEven = true;
  // Only the inner even taps are tested, because filterSample adds the first and last separately:
  // with 7 taps (order 6), taps 2 and 4 must be 0. Up to order 2 the flag stays true, but
  // filterSample ignores it there.
  for (uint32_t k = 2; t.order > 2 && k < t.order; k += 2) {
    if (t.taps[k] != 0.0) {
      t.skipEven = false;
      break;
    }
  }
  return t;
}

void FIR::freeTable(Table& table) {
  alignedFreeIfSet(table.taps);
  alignedFreeIfSet(table.history);
  table = Table();
}

void FIR::requestZeroes() {
  // Parsing and allocating wait for "ZFIR": the GUI thread does it. Without a context (a module
  // used outside a board) the list is applied at once.
  if (postModuleCommand(*this, kSetZeroesCommand, "")) return;
  // applyZeroes allocates and may sleep while it waits for the lock, so the processing thread
  // leaves the list unapplied here.
  if (!onProcessingThread()) applyZeroes();
}

void FIR::applyZeroes() {
  std::string text;
  if (Parameter* p = getParameter(kZeroes)) p->getValue(text);
  trimString(text, text);
  std::vector<std::string> tokens;
  splitString(text, ",", tokens);
  logInfo(getName() + " num tokens:" + std::to_string(tokens.size()));
  std::vector<double> taps;
  taps.reserve(tokens.size());
  size_t accepted = 0;
  for (const std::string& token : tokens) {
    double value = 0.0;
    // A token that does not parse is dropped, not read as 0, so later taps move up: if the second
    // of three fails, the third becomes tap 1.
    if (!KStringToDouble(token, value)) continue;
    ++accepted;
    if (taps.size() < kMaxTaps) taps.push_back(value);
  }
  if (accepted > kMaxTaps) {
    logError(getName() + ": " + std::to_string(accepted) + " zeroes, more than " +
             std::to_string(kMaxTaps) + "; the first " + std::to_string(kMaxTaps) + " are used");
  }
  Table fresh = buildTable(taps);
  if (fresh.taps == nullptr) {
    logError(getName() + ": no memory for a table of " + std::to_string(taps.size()) +
             " zeroes; the previous table stays");
    return;
  }
  const bool skip = fresh.skipEven;
  // Only the swap happens under the lock, so processing loses as few blocks as possible.
  while (!lock_.tryLock()) sleepMilliseconds(kFIRLockRetryMs);
  Table old = table_;
  table_ = fresh;
  // Stored before the unlock, so a thread that holds the lock finds order_ in agreement with
  // table_.
  order_.store(fresh.order, std::memory_order_release);
  lock_.unlock();
  freeTable(old);
  logInfo(getName() + ", new table of " + std::to_string(taps.size()) +
          " zeroes. EvenZeros opt:" + (skip ? "1" : "0"));
}

std::vector<double> FIR::taps() {
  MutexLocker hold(lock_);
  if (table_.taps == nullptr) return {};
  // Counting from the order leaves out the padding: 5 taps padded to 8 come back as 5, and an
  // empty list as a single 0.
  const size_t count = size_t(table_.order) + 1;
  return std::vector<double>(table_.taps, table_.taps + count);
}

bool FIR::skipsEvenTaps() {
  MutexLocker hold(lock_);
  return table_.skipEven;
}

// ---------------------------------------------------------------- reactions and commands

void FIR::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == kZeroes) requestZeroes();
  if (id == kParamAll || id == kGain) {
    double gain = 1.0;
    if (Parameter* p = getParameter(kGain)) p->getValue(gain);
    // The division happens once here so that processing only multiplies: a gain of 4 stores 0.25.
    inputFactor_.store(1.0 / gain, std::memory_order_relaxed);
  }
}

bool FIR::executeCommand(const std::string& command, const std::string& argument) {
  const bool handled = Zimble::executeCommand(command, argument);
  if (command == kSetZeroesCommand) {
    applyZeroes();
    return true;
  }
  return handled;
}

void FIR::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.emplace_back(kZeroesOSCCommand);
}

bool FIR::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name != kZeroesOSCCommand) return false;
  out = "Set the list of zeroes:\n[string]";
  return true;
}

void FIR::executeOSCCommand(const std::string& address,
                            const std::vector<OSCCommandArgument>& arguments) {
  std::string name;
  if (!lastAddressComponent(address, name) || name != kZeroesOSCCommand) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  // A first argument that is missing or not a string sets the list to empty text.
  const bool text = !arguments.empty() && arguments.front().kind == OSCCommandArgument::kString;
  Parameter* zeroes = getParameter(kZeroes);
  setParameterText(zeroes, text ? arguments.front().stringValue : std::string());
  fireParameterUpdate(zeroes, true);
}

// ---------------------------------------------------------------- processing

// One input sample through the table (held under "ZFIR" by the caller).
double FIR::filterSample(double x) {
  Table& t = table_;
  // The position steps backwards and wraps. With length 4 and position 3, the value goes to slots
  // 3 and 7 and h covers slots 3 to 6, so the loops below need no wrap test.
  t.position = t.position == 0 ? t.length - 1 : t.position - 1;
  t.history[t.position] = x;
  t.history[t.position + t.length] = x;
  const double* h = t.history + t.position;  // h[k]: the value k samples old
  const double* c = t.taps;
  if (t.skipEven && t.order > 2) {
    // c[2], c[4], ... below c[order] are zero: the odd taps, the first and the last.
    double odd0 = 0.0, odd1 = 0.0;
    uint32_t k = 1;
    // With order 6 this loop takes taps 1 and 3, the next one tap 5, and the return line adds taps
    // 0 and 6.
    for (; k + 2 < t.order; k += 4) {
      odd0 += c[k] * h[k];
      odd1 += c[k + 2] * h[k + 2];
    }
    for (; k < t.order; k += 2) odd0 += c[k] * h[k];
    return c[0] * h[0] + (odd0 + odd1) + c[t.order] * h[t.order];
  }
  // Four independent sums let the processor overlap the additions, and the padded length keeps k +
  // 3 inside both arrays.
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  for (uint32_t k = 0; k < t.length; k += 4) {
    s0 += c[k] * h[k];
    s1 += c[k + 1] * h[k + 1];
    s2 += c[k + 2] * h[k + 2];
    s3 += c[k + 3] * h[k + 3];
  }
  return (s0 + s1) + (s2 + s3);
}

void FIR::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  double* out = sampleOutput(0);
  double* latency = sampleOutput(1);
  // Read without the lock, so the latency is written even for a block that comes out silent. Order
  // 4 gives 2 samples.
  const double half = double(order_.load(std::memory_order_acquire)) * 0.5;
  for (uint32_t i = 0; i < n; ++i) latency[i] = half;
  // Waiting here would stall the audio. The input of a block given up this way does not enter the
  // history.
  if (!lock_.tryLock()) {
    std::memset(out, 0, n * sizeof(double));
    return;
  }
  if (table_.taps == nullptr) {
    std::memset(out, 0, n * sizeof(double));
  } else {
    const double g = inputFactor_.load(std::memory_order_relaxed);
    const double* in = sampleInput(0);
    for (uint32_t i = 0; i < n; ++i) out[i] = filterSample(g * in[i]);
  }
  lock_.unlock();
}

// The result is kept because unlockAfterCycle may release only a lock obtained here, and
// processOneValue touches the table only while it is held.
void FIR::lockForCycle() { cycleLocked_ = lock_.tryLock(); }

void FIR::unlockAfterCycle() {
  if (cycleLocked_) lock_.unlock();
  cycleLocked_ = false;
}

void FIR::processOneValue() {
  outputValue(1) = double(order_.load(std::memory_order_acquire)) * 0.5;
  if (!cycleLocked_ || table_.taps == nullptr) {
    outputValue(0) = 0.0;
    return;
  }
  outputValue(0) = filterSample(inputFactor_.load(std::memory_order_relaxed) * inputValue(0));
}

void FIR::stop() {
  Zimble::stop();
  // A processing thread only tries: a busy lock means a new table (with a silent history) is
  // being put in place.
  if (onProcessingThread() ? !lock_.tryLock() : !lock_.lock()) return;
  if (table_.history != nullptr) {
    // Both copies of the ring are cleared. The position can stay where it is, since the slots are
    // then all equal.
    std::memset(table_.history, 0, 2 * size_t(table_.length) * sizeof(double));
  }
  lock_.unlock();
}

}  // namespace korvane
