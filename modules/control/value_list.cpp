/*
 * Steps through a list of typed numbers on next, previous and reset triggers and outputs the
 * current entry. Parameter changes go through parameterChanged() to react(), which parses text
 * before taking the list lock, swaps or shuffles under it and announces a new order after
 * releasing it. Processing tries the lock, lets step() work out each move and writes the new index
 * back at the end. The one-sample path relies on lockForCycle() before its samples and
 * unlockAfterCycle() after them. The index can be kept as a text attribute across saves and
 * presets.
 */
#include "modules/control/value_list.h"

#include <cstdlib>
#include <random>

#include "model/event_rules.h"
#include "model/handoff.h"
#include "model/zimble_commands.h"
#include "modules/control/indexed_value_list.h"
#include "runtime/log.h"

namespace korvane {

namespace {
constexpr const char* kPositionKey = "position";

// An unsigned decimal number as a whole, kept to 32 bits; false for anything else.
bool parsePosition(const std::string& text, uint64_t& out) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // The mask after each digit keeps v * 10 + 9 far below the 64-bit limit, so long text wraps:
    // 4294967296 becomes 0 and 4294967301 becomes 5.
    v = (v * 10 + uint64_t(c - '0')) & 0xFFFFFFFFull;
  }
  out = v;
  return true;
}
}  // namespace

ZimbleValueList::ZimbleValueList(bool fourOutputs, int discrete)
    : ControlValueZimble(fourOutputs ? "ValueList2" : "ValueList", "Value List", discrete != 0, 3,
                         fourOutputs ? 4 : 1),
      fourOutputs_(fourOutputs) {
  setName(fourOutputs ? "Value List 2" : "Value List");
  clearFlags(kFlagRandomize);
  if (discrete != 0) {
    index_.store(~uint64_t{0}, std::memory_order_relaxed);  // the first refresh brings it to 0
    lastCount_ = ~uint64_t{0};                              // the first cycle reports the count
  }
  values_.reserve(32);
  insertParameter(new Parameter(this, kValues, "Values", std::string(), kControlTextArea, true, "",
                                kScalingLinear));
  addSwitch(kSavePosition, "Save position", false);
  addSwitch(kUseShuffled, "Use shuffled version", false);
  addShuffleParameters(kShuffle, kShuffledVersion, kValues);
}

void ZimbleValueList::describePorts() {
  setPortName(kSideInput, 0, "Input Trigger for next entry");
  setPortName(kSideInput, 1, "Input Trigger for reset");
  setPortName(kSideInput, 2, "Input Trigger for previous entry");
  setPortName(kSideOutput, 0, "Value Output");
  if (!fourOutputs_) return;
  setPortName(kSideOutput, 1, "Current Index Output");
  setPortName(kSideOutput, 2, "Total Elements Output");
  setPortName(kSideOutput, 3, "Wraparound Trigger Output");
}

std::vector<double> ZimbleValueList::values() {
  MutexLocker lock(lock_);
  return values_;
}

std::vector<double> ZimbleValueList::shuffled() {
  MutexLocker lock(lock_);
  return shuffled_;
}

// ---------------------------------------------------------------- lists

void ZimbleValueList::shuffleWithSeed(std::vector<double>& values, uint32_t seed) {
  // std::mt19937 with the explicit rejection below gives the same order for a seed with every
  // standard library, which std::uniform_int_distribution does not promise.
  std::mt19937 engine(seed);
  for (size_t i = 1; i < values.size(); ++i) {
    // j uniform in 0..i: draws at or above the largest multiple of the range are rejected.
    const uint64_t range = uint64_t(i) + 1;
    // For a range of 3, 2^32 leaves remainder 1, so the limit is 4294967295 and only that one draw
    // is repeated; the others split into equal thirds.
    const uint64_t limit = (uint64_t{1} << 32) - ((uint64_t{1} << 32) % range);
    uint64_t u = engine();
    while (u >= limit) u = engine();
    const size_t j = size_t(u % range);
    if (j != i) std::swap(values[i], values[j]);
  }
}

std::string ZimbleValueList::shuffleLocked(uint32_t seed) {
  // Starting from the typed list, not from the former order, guarantees the same entries as
  // values_ even after the list was edited.
  shuffled_ = values_;
  shuffleWithSeed(shuffled_, seed);
  return formatValueList(shuffled_);
}

// A fresh seed for every shuffle, drawn before the list lock is taken.
uint32_t ZimbleValueList::drawSeed() {
  std::random_device device;
  return uint32_t(device());
}

// Announced outside the list lock: the announcement takes the parameter lock, which a change
// arriving through a link already holds when it takes the list lock.
void ZimbleValueList::publishShuffled(const std::string& text) {
  setAndFireText(kShuffledVersion, text);
}

void ZimbleValueList::bringIndexIntoList() {
  size_t n = 0;
  {
    MutexLocker lock(lock_);
    n = values_.size();
  }
  if (index_.load(std::memory_order_relaxed) >= n) index_.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------- parameter reactions

void ZimbleValueList::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kSavePosition) {
    savePosition_.store(boolParameter(kSavePosition), std::memory_order_relaxed);
    return;
  }
  // A change of the shuffled text, which publishShuffled() itself sets, is dropped by this filter,
  // so publishing an order cannot start another reaction.
  if (id != kParamAll && id != kValues && id != kUseShuffled && id != kShuffle) return;
  // Rebuilding the lists waits for the list lock, parses and allocates: not on a processing
  // thread (a link from a module that fires while processing), where the GUI thread does it.
  if (onProcessingThread() && getContext() != nullptr) {
    // Only the id travels: react() reads the parameters when the command runs, so it works with
    // the text of that moment.
    postModuleCommand(*this, kReactCommand, std::to_string(id));
    return;
  }
  react(id);
}

bool ZimbleValueList::executeCommand(const std::string& command, const std::string& argument) {
  if (Zimble::executeCommand(command, argument)) return true;
  if (command != kReactCommand || argument.empty()) return false;
  const int32_t id = std::atoi(argument.c_str());
  if (id != kParamAll && id != kValues && id != kUseShuffled && id != kShuffle) return false;
  react(id);
  return true;
}

void ZimbleValueList::react(int32_t id) {
  if (id == kParamAll) {
    std::vector<double> typed, order;
    parseValueList(textParameter(kValues), typed);
    // The stored order is read back instead of drawn anew, so a refresh of all parameters keeps
    // the shuffled order and publishes nothing.
    parseValueList(textParameter(kShuffledVersion), order);
    {
      MutexLocker lock(lock_);
      // After the swaps typed and order own the old lists and free them once the lock is released,
      // so processing finds it busy only briefly.
      values_.swap(typed);
      shuffled_.swap(order);
    }
    bringIndexIntoList();
    savePosition_.store(boolParameter(kSavePosition), std::memory_order_relaxed);
    useShuffled_.store(boolParameter(kUseShuffled), std::memory_order_relaxed);
    return;
  }
  std::string drawn;
  bool publish = false;
  if (id == kValues) {
    std::vector<double> typed;
    parseValueList(textParameter(kValues), typed);
    const uint32_t seed = useShuffled_.load(std::memory_order_relaxed) ? drawSeed() : 0;
    {
      MutexLocker lock(lock_);
      values_.swap(typed);
      if (useShuffled_.load(std::memory_order_relaxed)) {
        drawn = shuffleLocked(seed);
        publish = true;
      }
    }
    if (publish) publishShuffled(drawn);
    bringIndexIntoList();
  } else if (id == kUseShuffled) {
    const bool on = boolParameter(kUseShuffled);
    useShuffled_.store(on, std::memory_order_relaxed);
    const uint32_t seed = on ? drawSeed() : 0;
    {
      MutexLocker lock(lock_);
      if (!on) {
        shuffled_.clear();
        publish = true;
      } else if (shuffled_.empty()) {
        // An order already present is kept when the switch goes on; kShuffle is the way to ask for
        // a new one.
        drawn = shuffleLocked(seed);
        publish = true;
      }
    }
    if (publish) publishShuffled(drawn);
  } else if (id == kShuffle && useShuffled_.load(std::memory_order_relaxed)) {
    const uint32_t seed = drawSeed();
    {
      MutexLocker lock(lock_);
      drawn = shuffleLocked(seed);
    }
    publishShuffled(drawn);
  }
}

// ---------------------------------------------------------------- stepping

double ZimbleValueList::entryAt(uint64_t i, bool useShuffled) const {
  if (i >= values_.size()) return 0.0;
  if (useShuffled && i < shuffled_.size()) return shuffled_[size_t(i)];
  return values_[size_t(i)];
}

ZimbleValueList::Move ZimbleValueList::moveOf(bool next, bool reset, bool previous) {
  // When triggers coincide one move wins: reset, then next, then previous.
  if (reset) return Move::kReset;
  if (next) return Move::kNext;
  if (previous) return Move::kPrevious;
  return Move::kNone;
}

ZimbleValueList::Step ZimbleValueList::step(uint64_t i, Move move, bool useShuffled) const {
  const uint64_t n = values_.size();
  switch (move) {
    case Move::kReset:
      // Reset counts as a move and fires the wrap-around trigger even from index 0 or with an
      // empty list, where the value is 0.
      return {0, entryAt(0, useShuffled), true, true};
    case Move::kNext: {
      if (n == 0) return {0, 0.0, false, false};
      // With 3 entries, index 2 goes to 0 and wraps, and so does an index past the end. A single
      // entry wraps on every step.
      const uint64_t next = i + 1 >= n ? 0 : i + 1;
      return {next, entryAt(next, useShuffled), true, next == 0};
    }
    case Move::kPrevious: {
      if (n == 0) return {0, 0.0, false, false};
      // Index 0 goes to the last entry and wraps. With 3 entries an index of 7 also lands on 2,
      // but without the wrap-around trigger.
      const uint64_t previous = i == 0 ? n - 1 : (i > n ? n - 1 : i - 1);
      return {previous, entryAt(previous, useShuffled), true, i == 0};
    }
    case Move::kNone:
    default:
      // The entry is read again without a move, so an edited list shows in the output before the
      // next trigger.
      return {i, entryAt(i, useShuffled), false, false};
  }
}

void ZimbleValueList::stepSample(uint64_t& i, double& value, const double* in, double* out,
                                 bool useShuffled) {
  // There is no edge detection: a sample at exactly 1.0 is a move by itself, so two in a row on
  // the next input advance two entries.
  const Step s = step(i, moveOf(in[0] == 1.0, in[1] == 1.0, in[2] == 1.0), useShuffled);
  i = s.index;
  value = s.value;
  out[0] = value;
  if (!fourOutputs_) return;
  out[1] = double(i);
  out[2] = double(values_.size());
  out[3] = s.wrapped ? 1.0 : 0.0;
}

void ZimbleValueList::holdSample(double* out) const {
  out[0] = lastValue_;
  if (!fourOutputs_) return;
  out[1] = double(index_.load(std::memory_order_relaxed));
  out[2] = double(lastCount_);
  // The wrap-around output is 0 while holding, because repeating an earlier 1.0 would fire it
  // again.
  out[3] = 0.0;
}

void ZimbleValueList::process() {
  if (isDiscrete()) {
    processDiscrete();
    return;
  }
  if (!lock_.tryLock()) {
    auto hold = [this](const double*, double* out) { holdSample(out); };
    if (fourOutputs_) {
      runBlock<3, 4>(hold);
    } else {
      runBlock<3, 1>(hold);
    }
    return;
  }
  const bool useShuffled = useShuffled_.load(std::memory_order_relaxed);
  uint64_t i = index_.load(std::memory_order_relaxed);
  double value = entryAt(i, useShuffled);
  auto sample = [&](const double* in, double* out) { stepSample(i, value, in, out, useShuffled); };
  if (fourOutputs_) {
    runBlock<3, 4>(sample);
  } else {
    runBlock<3, 1>(sample);
  }
  index_.store(i, std::memory_order_relaxed);
  lastValue_ = value;
  lastCount_ = values_.size();
  lock_.unlock();
}

void ZimbleValueList::lockForCycle() {
  // One attempt decides for the whole cycle: processOneValue() reads lockHeld_ and does not try
  // the lock itself, so a cycle does not switch between stepping and holding.
  if (!isDiscrete()) lockHeld_ = lock_.tryLock();
}

void ZimbleValueList::unlockAfterCycle() {
  if (isDiscrete()) return;
  if (lockHeld_) lock_.unlock();
  // Cleared so that a sample run outside a cycle holds its outputs instead of reading the lists
  // without the lock.
  lockHeld_ = false;
}

void ZimbleValueList::processOneValue() {
  if (isDiscrete()) return;
  if (!lockHeld_) {
    auto hold = [this](const double*, double* out) { holdSample(out); };
    if (fourOutputs_) {
      runOneValue<3, 4>(hold);
    } else {
      runOneValue<3, 1>(hold);
    }
    return;
  }
  const bool useShuffled = useShuffled_.load(std::memory_order_relaxed);
  uint64_t i = index_.load(std::memory_order_relaxed);
  double value = 0.0;
  auto sample = [&](const double* in, double* out) { stepSample(i, value, in, out, useShuffled); };
  if (fourOutputs_) {
    runOneValue<3, 4>(sample);
  } else {
    runOneValue<3, 1>(sample);
  }
  index_.store(i, std::memory_order_relaxed);
  lastValue_ = value;
  lastCount_ = values_.size();
}

void ZimbleValueList::processDiscrete() {
  if (!lock_.tryLock()) return;  // this block's triggers are dropped
  const uint64_t n = values_.size();
  const int64_t block = blockSize();
  // The count goes out only when it differs from the last one reported; if the lock was busy, a
  // later block reports it.
  if (fourOutputs_ && n != lastCount_) {
    emit(2, 0, double(n));
    lastCount_ = n;
  }
  const bool useShuffled = useShuffled_.load(std::memory_order_relaxed);
  uint64_t i = index_.load(std::memory_order_relaxed);
  forEachTimeSlot([&](int32_t slotOffset, uint64_t present) {
    auto fired = [&](uint32_t k) {
      // An input fires if it has an event in this slot whose truncated value is not 0: 1.0 and
      // -1.0 fire, 0.5 does not.
      return ((present >> k) & 1) != 0 && truncToInt32(lastEvent(k).value) != 0;
    };
    const Move move = moveOf(fired(0), fired(1), fired(2));
    if (move == Move::kNone) return;
    const Step s = step(i, move, useShuffled);
    const int32_t offset = clampOffset(slotOffset, block);
    if (move == Move::kReset) {
      if (fourOutputs_) emit(1, offset, 0.0);
      // With an empty list a reset can still send index and wrap-around, but no value; next and
      // previous send nothing, because step() reports no move.
      if (n > 0) emit(0, offset, s.value);
      if (fourOutputs_) emit(3, offset, 1.0);
    } else if (s.moved) {
      if (fourOutputs_) {
        if (s.wrapped) emit(3, offset, 1.0);
        emit(1, offset, double(s.index));
      }
      emit(0, offset, s.value);
    }
    // Carried in the local i, so several triggers in one block build on each other before the
    // index is stored.
    if (s.moved) i = s.index;
  });
  index_.store(i, std::memory_order_relaxed);
  lock_.unlock();
}

// ---------------------------------------------------------------- position and lifecycle

void ZimbleValueList::storePosition() {
  if (!savePosition_.load(std::memory_order_relaxed)) return;
  setAttribute(kPositionKey, std::to_string(index_.load(std::memory_order_relaxed)));
}

void ZimbleValueList::restorePosition() {
  if (!savePosition_.load(std::memory_order_relaxed) || !hasAttribute(kPositionKey)) return;
  const std::string text = getAttribute(kPositionKey);
  uint64_t position = 0;
  if (!parsePosition(text, position)) {
    logErrorf("Value List %s: saved position \"%s\" is not a number, kept the current one",
              getName().c_str(), text.c_str());
    return;
  }
  // The position is not compared with the list: entryAt() gives 0 for an index past the end, and
  // the next trigger brings it back into range.
  index_.store(position, std::memory_order_relaxed);
}

void ZimbleValueList::stop() {
  Zimble::stop();
  if (!savePosition_.load(std::memory_order_relaxed)) index_.store(0, std::memory_order_relaxed);
}

void ZimbleValueList::preSave() {
  Zimble::preSave();
  storePosition();
}

void ZimbleValueList::postLoad() {
  Zimble::postLoad();
  restorePosition();
}

int32_t ZimbleValueList::updateCurrentPreset() {
  // Stored before the base call, so that the attribute is current when the preset is updated.
  storePosition();
  return Zimble::updateCurrentPreset();
}

void ZimbleValueList::recallPreset(int32_t index) {
  // The base call comes first, so that restorePosition() reads the switch and the attribute as the
  // recall left them.
  Zimble::recallPreset(index);
  restorePosition();
}

}  // namespace korvane
