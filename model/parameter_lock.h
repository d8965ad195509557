#pragma once
// The lock of the parameter system and the hand-off of changes that a
// processing thread could not make under it.
//
// Numeric parameter values and flags are atomics: any thread reads and writes
// them without a lock. Everything else that several threads share (text
// values, choice lists, attributes, the parameter and link tables of the
// sources, the tables of the parameter pool) is guarded by one re-entrant
// lock, "PPMutex". Ordinary threads (GUI, OSC, MIDI drivers) take it,
// blocking; processing threads only try it. When a processing thread finds it
// busy, or finds changes of other processing threads still waiting, it queues
// its change as a ParameterChange record instead; drainParameterChanges(),
// called at the start of each cycle and on GUI idle, replays the records in
// order under the lock.
//
// Lock order: the OSC address tree lock, then "PPMutex", then the locks that
// owners take while they react to a change (editor try-locks, the event
// queue, the OSC client). Code holding one of the latter never takes
// "PPMutex"; the parameter pool never holds it while it calls the OSC server
// or its windows.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "model/handoff.h"
#include "runtime/threads.h"

namespace korvane {

class Parameter;
class ParameterSource;

// The lock "PPMutex". Built on first use and never destroyed, so sources that
// die during static destruction still find it.
Mutex& parameterMutex();

// Scoped hold of "PPMutex". Ordinary threads wait for it. A processing thread
// only tries it, and does not take it while changes are queued (so that its
// own change does not overtake one queued before), except when it holds the
// lock already.
class ParameterLock {
 public:
  ParameterLock();
  ~ParameterLock();
  ParameterLock(const ParameterLock&) = delete;
  ParameterLock& operator=(const ParameterLock&) = delete;

  bool held() const { return held_; }

  // Whether the calling thread holds the lock through a ParameterLock.
  static bool heldByCaller();

 private:
  friend size_t drainParameterChanges();
  friend void discardParameterChanges(const ParameterSource*, const Parameter*);
  struct Drain {};
  explicit ParameterLock(Drain);
  void take(bool mayQueue);

  bool held_ = false;
};

// One change that a processing thread handed off.
struct ParameterChange {
  enum class Op : uint8_t {
    SetDouble,     // Parameter::setValue(double) of a text parameter
    SetInt,        // Parameter::setValue(int) of a text parameter
    SetBool,       // Parameter::setValue(bool) of a text parameter
    SetText,       // Parameter::setValue(text) of a text parameter
    SetChoice,     // a choice step of a text parameter: choice `number`
    Update,        // ParameterSource::fireParameterUpdate(parameter, flag)
    UpdateFrom,    // ParameterSource::fireParameterUpdateFrom(parameter)
    Increment,     // ParameterSource::fireIncrement(parameter, number)
    Decrement,     // ParameterSource::fireDecrement(parameter, number)
    SetEnabled,    // ParameterSource::setParameterEnabled(parameter, flag)
    ResetChoices,  // ParameterSource::resetParameterChoices(parameter)
  };
  static constexpr size_t kTextCapacity = 120;

  Op op = Op::Update;
  bool flag = false;
  int32_t number = 0;
  double real = 0.0;
  Parameter* parameter = nullptr;
  ParameterSource* source = nullptr;  // whose call it was, for discarding
  // Made while the board moved the value itself (model/board_moved_values.h): replayed so, no
  // edit of the board. Set by deferParameterChange.
  bool boardMoved = false;
  char text[kTextCapacity] = {};
};

inline constexpr size_t kParameterHandOffCapacity = 512;

// Queues a change; false when the queue is full (the change is lost and
// counted; the next drain on an ordinary thread logs the count). Update,
// UpdateFrom and the two flag variants of Update are kept once per parameter
// while queued: a later one is merged into the one that waits, which fires
// the value the parameter has when it is replayed.
bool deferParameterChange(const ParameterChange& change);

// Whether handed-off changes wait for a drain.
bool parameterChangesPending();

// Replays every queued change under the lock and answers how many. On a
// processing thread it only tries the lock (and does nothing when busy). On
// an ordinary thread it also logs what processing threads could not log.
size_t drainParameterChanges();

// Called while a source (with parameter null) or one of its parameters is
// destroyed: queued changes that name it are dropped, the others replayed.
void discardParameterChanges(const ParameterSource* source, const Parameter* parameter);

// An error line of the parameter system: logged at once on ordinary threads;
// on a processing thread counted (the first text kept) and logged by the next
// drain on an ordinary thread, since processing threads do not log.
void reportParameterError(std::string_view text);

// Counts of what happened on processing threads and was not logged yet.
struct ParameterHandOffStats {
  uint64_t dropped = 0;
  uint64_t errors = 0;
};
ParameterHandOffStats peekParameterHandOffStats();

}  // namespace korvane
