/*
 * Looks up numbers from a typed list by index, optionally through a shuffled copy of that list.
 * parameterChanged rebuilds both lists under dataLock_, while the processing side only tries the
 * lock and so never waits for a rebuild. Discrete mode answers each real event; otherwise every
 * sample goes through a one-entry cache. Single-value processing expects lockForCycle before it
 * and unlockAfterCycle after it.
 */
#include "modules/control/indexed_value_list.h"

#include <random>

#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

// Appends to out without clearing it, so callers clear first. A part that doesn't convert is
// skipped and takes no index: if x is refused, "1;x;3" yields 1 and 3, with 3 at index 1.
void parseValueList(const std::string& text, std::vector<double>& out) {
  std::string trimmed;
  trimString(text, trimmed);
  std::vector<std::string> parts;
  splitString(trimmed, ";", parts);
  for (const std::string& part : parts) {
    double v = 0.0;
    if (KStringToDouble(part, v)) out.push_back(v);
  }
}

std::string formatValueList(const std::vector<double>& values) {
  std::string text;
  // Room for the longest %f text: the largest double has 309 digits before the point, plus sign,
  // point, six decimals and the semicolon.
  char number[400];
  for (double v : values) {
    formatString(number, sizeof number, "%f;", v);
    text += number;
  }
  return text;
}

IndexedValueList::IndexedValueList(int discrete)
    : ControlValueZimble("IndexedValueList", "Indexed Value List", discrete != 0, 1, 2) {
  clearFlags(kFlagRandomize);
  values_.reserve(32);
  insertParameter(new Parameter(this, kValues, "Values", std::string(), kControlTextArea, true, "",
                                kScalingLinear));
  insertParameter(new Parameter(this, kUseShuffled, "Use shuffled version", false, kControlToggle,
                                true, kScalingLinear));
  addShuffleParameters(kShuffle, kShuffledVersion, kValues);
}

void IndexedValueList::describePorts() {
  setPortName(kSideInput, 0, "Index [0, Number of values -1 ]");
  setPortName(kSideOutput, 0, "Value Output");
  setPortName(kSideOutput, 1, "Number of Values");
}

std::vector<double> IndexedValueList::values() {
  MutexLocker lock(dataLock_);
  return values_;
}

std::vector<double> IndexedValueList::shuffled() {
  MutexLocker lock(dataLock_);
  return shuffled_;
}

// Call with dataLock_ held. The text is returned rather than announced here, so the caller can
// publish it after unlocking.
std::string IndexedValueList::shuffleLocked() {
  shuffled_ = values_;
  std::random_device device;
  std::mt19937 generator(device());
  // Fisher-Yates from the back: each slot swaps with itself or an earlier one. Stopping at 1 keeps
  // i - 1 from wrapping, and an empty list skips the loop.
  for (size_t i = shuffled_.size(); i > 1; --i) {
    std::uniform_int_distribution<size_t> pick(0, i - 1);
    std::swap(shuffled_[i - 1], shuffled_[pick(generator)]);
  }
  return formatValueList(shuffled_);
}

// Announced outside the data lock: the announcement takes the parameter lock, which a change
// arriving through a link already holds when it takes the data lock.
void IndexedValueList::publishShuffled(const std::string& text) {
  setAndFireText(kShuffledVersion, text);
}

void IndexedValueList::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kValues || id == kParamAll) {
    // Parameters are read before dataLock_ is taken, here and in the branches below.
    const std::string text = textParameter(kValues);
    const std::string savedOrder = id == kParamAll ? textParameter(kShuffledVersion) : "";
    if (id == kParamAll) useShuffled_.store(boolParameter(kUseShuffled));
    std::string drawn;
    bool reshuffled = false;
    {
      MutexLocker lock(dataLock_);
      values_.clear();
      parseValueList(text, values_);
      // Drops the cached entry of the old list. The pair -1 and 0.0 is itself a valid cache entry,
      // since a negative index gives 0.
      lastIndex_ = -1;
      lastValue_ = 0.0;
      count_ = 0.0;
      listSet_ = true;
      // A full refresh restores the saved order instead of drawing a new one, so a stored shuffle
      // survives loading.
      if (id == kParamAll) {
        shuffled_.clear();
        parseValueList(savedOrder, shuffled_);
      } else if (useShuffled_.load()) {
        drawn = shuffleLocked();
        reshuffled = true;
      }
    }
    if (reshuffled) publishShuffled(drawn);
  } else if (id == kUseShuffled) {
    const bool on = boolParameter(kUseShuffled);
    useShuffled_.store(on);
    if (on) {
      std::string drawn;
      bool reshuffled = false;
      {
        MutexLocker lock(dataLock_);
        // An order already present, such as one restored by a full refresh, is kept. Switching off
        // clears it, so the next switch-on draws afresh.
        if (shuffled_.empty()) {
          drawn = shuffleLocked();
          reshuffled = true;
        }
      }
      if (reshuffled) publishShuffled(drawn);
    } else {
      {
        MutexLocker lock(dataLock_);
        shuffled_.clear();
      }
      publishShuffled(std::string());
    }
  } else if (id == kShuffle && useShuffled_.load()) {
    std::string drawn;
    {
      MutexLocker lock(dataLock_);
      drawn = shuffleLocked();
    }
    publishShuffled(drawn);
  }
}

// Bounded by the typed list; an index past a shorter shuffled copy (a saved order that no
// longer matches the list) has no entry either.
bool IndexedValueList::lookup(double x, double& entry) const {
  // Both lists are read here, so callers hold dataLock_. With four typed values and a shuffled
  // copy of three, index 3 passes the first size test and fails the second.
  const int32_t index = truncToInt32(x);
  if (index < 0 || size_t(index) >= values_.size()) return false;
  const std::vector<double>& list =
      useShuffled_.load(std::memory_order_relaxed) ? shuffled_ : values_;
  if (size_t(index) >= list.size()) return false;
  entry = list[size_t(index)];
  return true;
}

// Misses are cached as 0, so a steady index skips the lookup whether or not it has an entry.
double IndexedValueList::lookupCached(double x) {
  const int64_t index = truncToInt32(x);
  if (index == lastIndex_) return lastValue_;
  double entry = 0.0;
  if (!lookup(x, entry)) entry = 0.0;
  lastIndex_ = index;
  lastValue_ = entry;
  return entry;
}

void IndexedValueList::process() {
  if (!dataLock_.tryLock()) return;
  if (isDiscrete()) {
    if (listSet_) emit(1, 0, double(values_.size()));
    for (const DiscreteEvent& e : discreteInput(0)) {
      if (e.kind != DiscreteEvent::kReal) continue;
      double entry = 0.0;
      // An index without an entry emits nothing here, unlike the sample path, which outputs 0.
      if (lookup(e.value, entry)) emit(0, e.offset, entry);
    }
  } else {
    count_ = double(values_.size());
    const uint32_t n = blockSize();
    const double* in = sampleInput(0);
    double* value = sampleOutput(0);
    double* count = sampleOutput(1);
    for (uint32_t i = 0; i < n; ++i) {
      value[i] = lookupCached(in[i]);
      count[i] = count_;
    }
  }
  dataLock_.unlock();
}

void IndexedValueList::lockForCycle() {
  // The result is kept because processOneValue and unlockAfterCycle both depend on whether the
  // lock was obtained.
  if (!isDiscrete()) lockHeld_ = dataLock_.tryLock();
}

void IndexedValueList::processOneValue() {
  if (isDiscrete()) return;
  // Without the lock the lists aren't touched, and the last value and count are output again.
  if (lockHeld_) {
    count_ = double(values_.size());
    lastValue_ = lookupCached(inputValue(0));
  }
  outputValue(0) = lastValue_;
  outputValue(1) = count_;
}

void IndexedValueList::unlockAfterCycle() {
  if (isDiscrete()) return;
  if (lockHeld_) dataLock_.unlock();
  // Cleared so that a later call can't read the lists or unlock again before the next successful
  // lockForCycle.
  lockHeld_ = false;
}

}  // namespace korvane
