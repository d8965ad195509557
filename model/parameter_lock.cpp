/*
 * Gives ordinary threads a blocking hold of one mutex and processing threads a try, and carries
 * changes made without it through a queue. deferParameterChange marks a fire on its parameter and
 * pushes a record; a drain pops records under the lock, and replayParameterChange takes the mark
 * off and makes the change. Marks, counts and the state of the error text are atomics, so threads
 * share them without the mutex.
 */
#include "model/parameter_lock.h"

#include <atomic>
#include <cstring>
#include <optional>
#include <string>

#include "model/board_moved_values.h"
#include "model/parameter.h"
#include "model/parameter_source.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// Counts the ParameterLocks of this thread that got the mutex. Being per thread it needs no
// synchronisation, and a nonzero value tells take() that the hold is a nested one.
thread_local int lockDepth = 0;

HandOffQueue<ParameterChange, kParameterHandOffCapacity>& queue() {
  // Never destroyed: processing threads may still push while the process ends.
  static auto* instance = new HandOffQueue<ParameterChange, kParameterHandOffCapacity>();
  return *instance;
}

std::atomic<uint64_t> lostChanges{0};
std::atomic<uint64_t> deferredErrors{0};
// The first error text a processing thread left: 0 free, 1 being written, 2 ready.
std::atomic<int> errorTextState{0};
char errorText[200];

// A queued fire of the parameter that is the user's: a fire merged into a waiting one of the
// board's own keeps it the user's.
constexpr uint8_t kUsersFireQueued = 8;

// Each kind of fire has its own bit, so an Update with flag true (1) and one with flag false (2)
// can wait side by side. The other operations give 0 and are never merged: two queued Increments
// by 1 must both be replayed.
uint8_t fireBit(const ParameterChange& change) {
  switch (change.op) {
    case ParameterChange::Op::Update:
      return change.flag ? 1 : 2;
    case ParameterChange::Op::UpdateFrom:
      return 4;
    default:
      return 0;
  }
}

// Logs what processing threads counted since the last time.
void logDeferredReports() {
  queue().takeDropped();  // the same count as lostChanges
  if (const uint64_t lost = lostChanges.exchange(0); lost != 0) {
    logErrorf("Parameter hand-off queue full: %llu changes of processing threads lost",
              static_cast<unsigned long long>(lost));
  }
  const uint64_t errors = deferredErrors.exchange(0);
  if (errors == 0) return;
  std::string first;
  // The acquire pairs with the release store of 2 in reportParameterError, so the whole text is
  // visible before it is copied. An error is counted before its text is written; if the text is
  // not ready, the general line below stands in.
  if (errorTextState.load(std::memory_order_acquire) == 2) {
    first = errorText;
    errorTextState.store(0, std::memory_order_release);
  }
  if (first.empty()) first = "Parameter error on a processing thread";
  if (errors > 1) {
    logErrorf("%s (and %llu more on processing threads)", first.c_str(),
              static_cast<unsigned long long>(errors - 1));
  } else {
    logError(first);
  }
}

}  // namespace

Mutex& parameterMutex() {
  static Mutex* mutex = new Mutex("PPMutex");
  return *mutex;
}

ParameterLock::ParameterLock() { take(true); }

ParameterLock::ParameterLock(Drain) { take(false); }

void ParameterLock::take(bool orderAfterQueued) {
  Mutex& mutex = parameterMutex();
  if (onProcessingThread()) {
    // Only an outermost hold gives way to waiting changes. Without the depth test, a change
    // replayed by a drain on a processing thread could not take a nested lock while further
    // records wait.
    if (orderAfterQueued && lockDepth == 0 && parameterChangesPending()) return;
    held_ = mutex.tryLock();
  } else {
    held_ = mutex.lock();
  }
  if (held_) ++lockDepth;
}

ParameterLock::~ParameterLock() {
  if (!held_) return;
  --lockDepth;
  parameterMutex().unlock();
}

bool ParameterLock::heldByCaller() { return lockDepth > 0; }

bool parameterChangesPending() { return !queue().empty(); }

bool deferParameterChange(const ParameterChange& change) {
  Parameter* parameter = change.parameter;
  const uint8_t bit = fireBit(change);
  const bool boardMoved = BoardMovedValues::active();
  const uint8_t bits = bit != 0 && !boardMoved ? uint8_t(bit | kUsersFireQueued) : bit;
  // The bit is set before the push. Set afterwards, it could follow the replay that clears it and
  // stay, and later fires would be merged into a record that is gone. Example: the board's
  // Update(true) leaves 1; the user's then finds 1 set, makes it 9 and queues nothing.
  if (bit != 0 && parameter != nullptr &&
      (parameter->queuedFires.fetch_or(bits, std::memory_order_acq_rel) & bit) != 0) {
    return true;  // merged into the fire that waits
  }
  ParameterChange queued = change;
  queued.boardMoved = boardMoved;
  if (queue().push(queued)) return true;
  lostChanges.fetch_add(1, std::memory_order_relaxed);
  // No record was queued, so the bit has to go again, or later fires would count as merged and be
  // lost.
  if (bit != 0 && parameter != nullptr) {
    parameter->queuedFires.fetch_and(static_cast<uint8_t>(~bit), std::memory_order_acq_rel);
  }
  return false;
}

void replayParameterChange(const ParameterChange& change) {
  Parameter* p = change.parameter;
  ParameterSource* source = change.source;
  if (p == nullptr) return;
  bool boardMoved = change.boardMoved;
  if (const uint8_t bit = fireBit(change); bit != 0) {
    // Cleared before the fire, so a change made while the fire runs gets a record of its own. If
    // the old value was 9, the 8 in it makes this the user's fire.
    const uint8_t was = p->queuedFires.fetch_and(static_cast<uint8_t>(~(bit | kUsersFireQueued)),
                                                 std::memory_order_acq_rel);
    if ((was & kUsersFireQueued) != 0) boardMoved = false;
  }
  // A value the board moved itself stays no edit of the board when it waited for the lock.
  std::optional<BoardMovedValues> moved;
  if (boardMoved) moved.emplace();
  switch (change.op) {
    case ParameterChange::Op::SetDouble:
      p->Parameter::setValue(change.real);
      break;
    case ParameterChange::Op::SetInt:
      p->Parameter::setValue(change.number);
      break;
    case ParameterChange::Op::SetBool:
      p->Parameter::setValue(change.flag);
      break;
    case ParameterChange::Op::SetText:
      p->Parameter::setValue(std::string(change.text));
      break;
    case ParameterChange::Op::SetChoice:
      // The choice list may have become shorter since the change was queued: number 3 is dropped
      // if the list now has three entries.
      if (change.number >= 0 && static_cast<size_t>(change.number) < p->choices.size()) {
        p->storeChoiceLocked(static_cast<size_t>(change.number));
      }
      break;
    case ParameterChange::Op::Update:
      if (source != nullptr) source->fireParameterUpdate(p, change.flag);
      break;
    case ParameterChange::Op::UpdateFrom:
      if (source != nullptr) source->fireParameterUpdateFrom(p);
      break;
    case ParameterChange::Op::Increment:
      if (source != nullptr) source->fireIncrement(p, change.number);
      break;
    case ParameterChange::Op::Decrement:
      if (source != nullptr) source->fireDecrement(p, change.number);
      break;
    case ParameterChange::Op::SetEnabled:
      if (source != nullptr) source->setParameterEnabled(p, change.flag);
      break;
    case ParameterChange::Op::ResetChoices:
      if (source != nullptr) source->resetParameterChoices(p);
      break;
  }
}

size_t drainParameterChanges() {
  ParameterLock lock{ParameterLock::Drain{}};
  if (!lock.held()) return 0;
  // Bounded: processing threads may keep pushing while this runs.
  const size_t limit = 4 * kParameterHandOffCapacity;
  size_t replayed = 0;
  ParameterChange change;
  while (replayed < limit && queue().pop(change)) {
    replayParameterChange(change);
    ++replayed;
  }
  if (!onProcessingThread()) logDeferredReports();
  return replayed;
}

void discardParameterChanges(const ParameterSource* source, const Parameter* parameter) {
  ParameterLock lock{ParameterLock::Drain{}};
  if (!lock.held()) return;
  const size_t limit = 4 * kParameterHandOffCapacity;
  size_t seen = 0;
  ParameterChange change;
  while (seen < limit && queue().pop(change)) {
    ++seen;
    // A null argument names nothing; without these tests it would match each record whose own
    // field is null.
    const bool named = (source != nullptr && change.source == source) ||
                       (parameter != nullptr && change.parameter == parameter);
    if (!named) replayParameterChange(change);
  }
}

void reportParameterError(std::string_view text) {
  if (!onProcessingThread()) {
    logError(text);
    return;
  }
  deferredErrors.fetch_add(1, std::memory_order_relaxed);
  int expected = 0;
  // The step from 0 to 1 makes one thread the writer; the others only add to the count. At most
  // 199 bytes are copied, which leaves room for the terminator.
  if (errorTextState.compare_exchange_strong(expected, 1, std::memory_order_acquire)) {
    const size_t n = std::min(text.size(), sizeof errorText - 1);
    std::memcpy(errorText, text.data(), n);
    errorText[n] = '\0';
    errorTextState.store(2, std::memory_order_release);
  }
}

ParameterHandOffStats peekParameterHandOffStats() {
  ParameterHandOffStats stats;
  stats.dropped = lostChanges.load();
  stats.errors = deferredErrors.load();
  return stats;
}

}  // namespace korvane
