/*
 * Places parameter values on a normalized position and back, keeps the bounds of a parameter in
 * order, and moves values by position or by steps. A parameter has a hard range, a user range
 * inside it that the curves work on, and a default range. Setting a bound may pull its neighbours
 * along, and narrowing the user range may move the value. Numbers, bounds and flags are read and
 * stored as single atomics, while text, choices and attributes are changed under ParameterLock.
 * Where a choice or text change finds that lock unavailable, it is queued through deferTextChange.
 */
#include "model/parameter_range.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "model/parameter.h"
#include "model/parameter_lock.h"

namespace korvane {

bool scaleFromNormalized(int32_t scaling, double lo, double hi, double x, double& out) {
  switch (scaling) {
    case kScalingLinear:
      out = lo + (hi - lo) * x;
      return true;
    case kScalingQuadratic:
      out = lo + (hi - lo) * x * x;
      return true;
    case kScalingCubic:
    case kScalingGain:
    case kScalingGainAlt:
      out = lo + ((hi - lo) * x) * (x * x);
      return true;
    case kScalingFrequency:
      out = 20.0 * std::pow(2.0, 10.0 * x);
      return true;
    case kScalingSteps:
      // The span counts both ends, so the whole numbers share 0..1 evenly: with 0..3, x = 0.5
      // gives trunc(4 * 0.5) = 2. At x = 1 the product is 4, one past the end, and min() brings it
      // back to 3.
      out = std::min(hi, lo + std::trunc((hi - lo + 1.0) * x));
      return true;
  }
  return false;
}

double scaleToNormalized(int32_t scaling, double lo, double hi, double v) {
  // Answered before the checks below because this curve ignores lo and hi, so an empty range is no
  // obstacle: 20 gives log2(1) * 0.1 = 0 and 20480 gives log2(1024) * 0.1 = 1.
  if (scaling == kScalingFrequency) return std::log2(v * 0.05) * 0.1;
  if (scaling < kScalingLinear || scaling > kScalingSteps) return 0.0;
  if (hi == lo || std::isnan(hi) || std::isnan(lo)) return 0.0;
  const double t = (v - lo) / (hi - lo);
  switch (scaling) {
    case kScalingQuadratic:
      // Undoes x * x: 25 in 0..100 is t = 0.25, which gives position 0.5.
      return std::sqrt(t);
    case kScalingCubic:
    case kScalingGain:
    case kScalingGainAlt:
      return std::pow(t, 1.0 / 3.0);
    // Linear and integer steps share the plain ratio. For steps it still returns to the same
    // number: 2 in 0..3 gives 2 / 3, and trunc(4 * 2 / 3) is 2 again.
    default:
      return t;
  }
}

// ---------------------------------------------------------------- positions

bool Parameter::fromNormalized(double position, double& out) const {
  return scaleFromNormalized(scaling, rangeMin.load(std::memory_order_relaxed),
                             rangeMax.load(std::memory_order_relaxed), position, out);
}

// With an unknown curve ok is false and the result is 0, which is not a usable value, so callers
// test ok before they store it.
double Parameter::realFromNormalizedOwn(double position, bool& ok) const {
  double value = 0.0;
  ok = scaleFromNormalized(scaling, rangeMin.load(std::memory_order_relaxed),
                           rangeMax.load(std::memory_order_relaxed), position, value);
  return value;
}

namespace {
// Integers are placed linearly whatever their curve id. An empty range answers 0 instead of
// dividing by zero.
double intPosition(double v, double lo, double hi) { return hi == lo ? 0.0 : (v - lo) / (hi - lo); }
}  // namespace

// Measures against the user range, not the hard one, and does not clamp: a value outside the user
// range gives a position outside 0..1.
double Parameter::ownNormalizedOf(double value) const {
  const double lo = rangeMin.load(std::memory_order_relaxed);
  const double hi = rangeMax.load(std::memory_order_relaxed);
  if (valueKind == kParameterInt) return intPosition(value, lo, hi);
  return scaleToNormalized(scaling, lo, hi, value);
}

double Parameter::ownNormalized() const {
  switch (valueKind) {
    case kParameterReal:
      return ownNormalizedOf(realValue.load(std::memory_order_relaxed));
    case kParameterText: {
      if (!isChoice()) return 0.0;
      const int32_t index = choiceIndex.load(std::memory_order_relaxed);
      const int32_t count = choiceCount.load(std::memory_order_relaxed);
      // One choice has no span: position 0 rather than 0 / 0.
      if (index < 0 || count < 2) return 0.0;
      // The first choice sits at 0 and the last at 1: index 2 of 5 choices gives 2 / 4 = 0.5.
      return static_cast<double>(index) / static_cast<double>(count - 1);
    }
    case kParameterBool:
      return boolValue.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    case kParameterInt:
      return ownNormalizedOf(intValue.load(std::memory_order_relaxed));
  }
  return 0.0;
}

double Parameter::getNormalized() const { return ownNormalized(); }

// The argument counts for real and integer parameters alone; text and bool answer with the
// position of what they hold now.
double Parameter::toNormalized(double value) const {
  if (valueKind == kParameterReal || valueKind == kParameterInt) return ownNormalizedOf(value);
  return ownNormalized();
}

// ---------------------------------------------------------------- ranges

int32_t Parameter::getPrecision() const { return precision; }
double Parameter::getMin() const { return hardMin.load(std::memory_order_relaxed); }
double Parameter::getMax() const { return hardMax.load(std::memory_order_relaxed); }
double Parameter::getStep() const { return step.load(std::memory_order_relaxed); }
double Parameter::getRangeMin() const { return rangeMin.load(std::memory_order_relaxed); }
double Parameter::getRangeMax() const { return rangeMax.load(std::memory_order_relaxed); }
double Parameter::getDefaultMin() const { return defaultMin.load(std::memory_order_relaxed); }
double Parameter::getDefaultMax() const { return defaultMax.load(std::memory_order_relaxed); }

void Parameter::setDefaultRange(double min, double max) {
  defaultMin.store(min, std::memory_order_relaxed);
  defaultMax.store(max, std::memory_order_relaxed);
}

namespace {
// A bound that is not a number counts as equal, so a user bound that was never a real number
// follows the hard bound in setMax and setMin.
bool sameOrNaN(double a, double b) { return a == b || std::isnan(a) || std::isnan(b); }
}  // namespace

void Parameter::setMax(double x) {
  // Must be read before hardMax changes, because it records whether the user bound sat at the old
  // limit. With both at 10, setMax(20) carries the user maximum to 20; a user maximum of 7 stays
  // at 7, and setMax(5) would pull it down to 5.
  const bool userAtHard = sameOrNaN(rangeMax.load(), hardMax.load());
  hardMax.store(x);
  if (rangeMax.load() > x) rangeMax.store(x);
  // Written as a negated >= so that a bound that is not a number also lands here. When the new
  // maximum falls below the user minimum, that minimum returns to the hard minimum.
  if (!(x >= rangeMin.load())) rangeMin.store(hardMin.load());
  defaultMax.store(x);
  if (userAtHard) rangeMax.store(x);
}

// Returns whether the user minimum sat at the hard one and followed it, not whether the call
// succeeded; the new hard minimum is stored either way.
bool Parameter::setMin(double x) {
  const bool userAtHard = sameOrNaN(rangeMin.load(), hardMin.load());
  hardMin.store(x);
  if (rangeMin.load() < x) rangeMin.store(x);
  // Keeps the user range from turning over: with a user range of 2..5, setMin(8) lifts both user
  // bounds to 8.
  if (x > rangeMax.load()) rangeMax.store(x);
  defaultMin.store(x);
  if (userAtHard) rangeMin.store(x);
  return userAtHard;
}

bool Parameter::setRangeMin(double x) {
  // Taken before the bound moves, since afterwards the same value would have another position. A
  // value left below the new minimum keeps its position, not its distance: on a linear 0..10,
  // value 2 is at 0.2, and setRangeMin(5) moves it to 5 + 5 * 0.2 = 6.
  const double position = ownNormalized();
  // The new minimum may equal the user maximum but not the hard maximum. A refusal changes
  // nothing.
  if (std::isnan(x) || x < hardMin.load() || x >= hardMax.load() || x > rangeMax.load()) {
    return false;
  }
  rangeMin.store(x);
  // Text and bool parameters keep the new bound but answer false, as they have no number to move.
  if (valueKind != kParameterReal && valueKind != kParameterInt) return false;
  double current = 0.0;
  // The qualified call stays with this class's own getValue, even where a subclass overrides it;
  // the same goes for setValue below.
  Parameter::getValue(current);
  if (current < x) {
    bool ok = false;
    const double moved = realFromNormalizedOwn(position, ok);
    if (ok) Parameter::setValue(moved);
  }
  return true;
}

bool Parameter::setRangeMax(double x) {
  // Same order as in setRangeMin. On a linear 0..10, value 8 is at 0.8, and setRangeMax(5) moves
  // it to 5 * 0.8 = 4.
  const double position = ownNormalized();
  if (std::isnan(x) || x <= hardMin.load() || x > hardMax.load() || x < rangeMin.load()) {
    return false;
  }
  rangeMax.store(x);
  if (valueKind != kParameterReal && valueKind != kParameterInt) return false;
  double current = 0.0;
  Parameter::getValue(current);
  if (current > x) {
    bool ok = false;
    const double moved = realFromNormalizedOwn(position, ok);
    if (ok) Parameter::setValue(moved);
  }
  return true;
}

void Parameter::copyRangeFrom(const Parameter* other, bool withValue) {
  if (other == nullptr || other == this) return;
  hardMin.store(other->getMin());
  hardMax.store(other->getMax());
  rangeMin.store(other->getRangeMin());
  rangeMax.store(other->getRangeMax());
  locked.store(other->isLocked());
  mutateAmount.store(other->getMutateAmount());
  // The other's containers are gathered into locals first, so under the lock they only need to be
  // moved into place.
  std::vector<std::string> otherChoices = other->getChoices();
  std::map<std::string, std::string> otherAttributes;
  other->copyAttributesTo(otherAttributes);
  std::map<std::string, void*> otherPointers;
  other->copyUserPointersTo(otherPointers);
  {
    ParameterLock lock;
    if (!lock.held()) return;
    choices = std::move(otherChoices);
    choiceFlag.store(!choices.empty());
    attributes = std::move(otherAttributes);
    userPointers = std::move(otherPointers);
    // The choice index refers to the list just replaced, so it is worked out again even when the
    // value itself is not copied.
    updateChoiceIndexLocked();
    if (!withValue) return;
    switch (valueKind) {
      case kParameterReal: {
        // Starts from the own value, so a getValue that leaves its argument alone changes nothing
        // here.
        double v = realValue.load();
        other->getValue(v);
        realValue.store(v);
        break;
      }
      case kParameterText: {
        std::string t = textValue;
        other->getValue(t);
        storeTextLocked(t);
        break;
      }
      case kParameterBool: {
        bool b = boolValue.load();
        other->getValue(b);
        boolValue.store(b);
        break;
      }
      case kParameterInt: {
        int32_t v = intValue.load();
        other->getValue(v);
        intValue.store(v);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------- transfer

void Parameter::setValueFrom(const Parameter* other) {
  if (other == nullptr || other == this) return;
  const double position = other->getNormalized();
  switch (valueKind) {
    case kParameterReal: {
      bool ok = false;
      const double v = realFromNormalizedOwn(position, ok);
      if (ok) realValue.store(v, std::memory_order_relaxed);
      return;
    }
    case kParameterText: {
      if (isChoice() && other->getValueKind() != kParameterText) {
        const int32_t count = choiceCount.load(std::memory_order_relaxed);
        if (count <= 0) return;
        // Divides 0..1 into equal slots, one for each choice: with 4 choices, 0.5 gives slot 2,
        // and 1.0 gives 4, which the min() below turns into 3, the last.
        const double product = position * static_cast<double>(count);
        // Truncated and taken as unsigned: a product of -1 or below, and
        // not-a-number, count as past the end.
        uint64_t index = std::numeric_limits<uint64_t>::max();
        // The limits keep the conversion to int64_t defined, as 9.0e18 is still below its maximum.
        // A product between -1 and 0 truncates to 0, the first choice.
        if (product > -1.0 && product < 9.0e18) {
          index = static_cast<uint64_t>(static_cast<int64_t>(std::trunc(product)));
        }
        const auto choice = static_cast<int32_t>(std::min<uint64_t>(index, count - 1));
        ParameterLock lock;
        if (!lock.held()) {
          deferTextChange(static_cast<int>(ParameterChange::Op::SetChoice), 0.0, choice, false,
                          nullptr);
        } else if (static_cast<size_t>(choice) < choices.size()) {
          storeChoiceLocked(static_cast<size_t>(choice));
        }
        return;
      }
      std::string text;
      if (!other->getValue(text)) return;
      ParameterLock lock;
      if (!lock.held()) {
        deferTextChange(static_cast<int>(ParameterChange::Op::SetText), 0.0, 0, false, &text);
        return;
      }
      storeTextLocked(text);
      return;
    }
    case kParameterBool:
      boolValue.store(strictThreshold.load(std::memory_order_relaxed)
                          ? position >= static_cast<double>(0.9999f)
                          : position >= 0.5,
                      std::memory_order_relaxed);
      return;
    case kParameterInt: {
      bool ok = false;
      double v = realFromNormalizedOwn(position, ok);
      // An unknown curve sets an integer to 0, whereas a real parameter keeps its value.
      if (!ok) v = 0.0;
      Parameter::setValue(v);
      return;
    }
  }
}

// ---------------------------------------------------------------- stepping

bool Parameter::increment(int32_t steps) { return stepBy(steps, true); }
bool Parameter::decrement(int32_t steps) { return stepBy(steps, false); }

// Returns whether the step was accepted, which walkSteps uses to decide if a follower's new value
// has to be handed to its source.
bool Parameter::stepBy(int32_t steps, bool up) {
  switch (valueKind) {
    case kParameterReal: {
      // Clamped to the user bound; no move from the bound itself.
      const double value = realValue.load();
      if (up) {
        const double top = rangeMax.load();
        if (value >= top) return false;
        realValue.store(std::min(top, value + steps * step.load()));
      } else {
        const double bottom = rangeMin.load();
        if (!(value > bottom)) return false;
        realValue.store(std::max(bottom, value - steps * step.load()));
      }
      return true;
    }
    case kParameterText: {
      if (!isChoice()) return false;
      const int32_t count = choiceCount.load();
      // A negative index counts as the first choice, so one step up from it selects index 1.
      const int32_t index = std::max(0, choiceIndex.load());
      if (count == 0 || index == (up ? count - 1 : 0)) return false;
      // Summed in 64 bits so that a large step count cannot overflow, then clamped: index 3 of 5
      // choices plus 4 steps gives 4.
      const int64_t wanted = up ? int64_t{index} + steps : int64_t{index} - steps;
      const auto target = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, count - 1));
      ParameterLock lock;
      if (!lock.held()) {
        deferTextChange(static_cast<int>(ParameterChange::Op::SetChoice), 0.0, target, false,
                        nullptr);
      } else if (static_cast<size_t>(target) < choices.size()) {
        storeChoiceLocked(target);
      }
      // Also true when the change was merely queued, so the index may still be the old one when
      // the caller reads it.
      return true;
    }
    case kParameterBool:
      // The step count plays no part: up turns it on, down turns it off, and a parameter already
      // there reports no move.
      if (boolValue.load() == up) return false;
      boolValue.store(up);
      return true;
    case kParameterInt: {
      // Refused when the step would cross the user bound.
      const int32_t value = intValue.load();
      // All or nothing, unlike the real case: 8 plus 3 with a maximum of 10 stays at 8. The sum is
      // made in double, so the test itself cannot overflow an int32_t.
      if (up ? static_cast<double>(value) + steps > rangeMax.load()
             : static_cast<double>(value) - steps < rangeMin.load()) {
        return false;
      }
      intValue.store(up ? value + steps : value - steps);
      return true;
    }
  }
  return false;
}

}  // namespace korvane
