/*
 * Owns a module's parameters and spreads their changes to linked followers, virtual parameters and
 * choice listeners. A fire takes ParameterLock, walks the link tables depth first across sources,
 * writes every follower it reaches and collects it in a TouchedParameters list. After the walk,
 * and still under the lock, notifyTouched tells the sources concerned and the OSC client. When the
 * lock cannot be had, the fire is queued as a ParameterChange instead. The link, virtual and
 * listener tables hold plain pointers, so an entry has to be removed before its parameter is
 * deleted.
 */
#include "model/parameter_source.h"

#include <atomic>
#include <cmath>

#include "model/parameter_lock.h"
#include "model/virtual_parameter.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// Stays null until an accessor is installed, and then currentOSCClient gives null and nothing is
// sent.
std::atomic<OSCClientAccessor> oscClientAccessor{nullptr};


// Fires started from inside fires (a virtual parameter fires its target
// while its own source's walk runs) nest; a loop of them ends here.
constexpr int kMaxNestedFires = 16;
// Counted per thread, so fires on one thread do not use up the allowance of another.
thread_local int fireNesting = 0;
// Set by notifyTouched around each parameterChanged call and read through notifyingUnchangedValue.
thread_local bool notifyingUnchanged = false;

// What a parameter holds, to tell whether a link's write changed it. Taken under the parameter
// lock (the walks hold it), so a text is read in place, without a copy.
struct HeldValue {
  double real = 0.0;
  int32_t integer = 0;
  bool flag = false;
  uint64_t text = 0;
  // False when the text could not be read in place; same() then answers false, and the follower is
  // treated as changed.
  bool known = true;

  explicit HeldValue(const Parameter* p) {
    switch (p->getValueKind()) {
      case kParameterReal:
        p->getValue(real);
        break;
      case kParameterInt:
        p->getValue(integer);
        break;
      case kParameterBool:
        p->getValue(flag);
        break;
      default: {
        const std::string* stored = p->storedTextRef();
        known = stored != nullptr;
        if (known) {
          // The text is reduced to a 64-bit hash with its length mixed in, so comparing before and
          // after needs no allocation.
          text = 0xCBF29CE484222325ull;
          for (unsigned char c : *stored) text = (text ^ c) * 0x100000001B3ull;
          text ^= stored->size();
        }
      }
    }
  }
  bool same(const HeldValue& o) const {
    // Two values that are not numbers count as the same; a plain == would report such a follower
    // as changed on every write.
    const bool realSame = real == o.real || (std::isnan(real) && std::isnan(o.real));
    return known && o.known && realSame && integer == o.integer && flag == o.flag &&
           text == o.text;
  }
};

// Counts one level of nesting for its lifetime. The constructor counts even when it refuses, so
// the destructor can take one off in both cases; with the limit of 16, the 17th level gets ok()
// false.
class NestedFire {
 public:
  NestedFire() : ok_(++fireNesting <= kMaxNestedFires) {}
  ~NestedFire() { --fireNesting; }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

void reportStopped(const char* operation, const Parameter* parameter) {
  char line[256];
  formatString(line, sizeof line,
               "ParameterSource::%s: links from %s loop or reach too far, propagation stopped",
               operation, parameter->getName().c_str());
  reportParameterError(line);
}

void deferFire(ParameterChange::Op op, ParameterSource* called, Parameter* parameter, bool flag,
               int32_t steps) {
  ParameterChange change;
  change.op = op;
  change.flag = flag;
  change.number = steps;
  change.parameter = parameter;
  // The queued change names the parameter's own source where it has one, which may differ from the
  // source the fire was called on.
  change.source = parameter->getSource() != nullptr ? parameter->getSource() : called;
  deferParameterChange(change);
}

// Matches by id and source rather than by address, so duplicate entries go together, and so does
// another object with the same identity. It reads through the pointers, so `like` and the entries
// under this id must still be alive.
void eraseMatching(std::multimap<int32_t, Parameter*>& table, int32_t id, const Parameter* like) {
  auto [it, end] = table.equal_range(id);
  while (it != end) {
    const Parameter* entry = it->second;
    if (entry != nullptr && entry->getId() == like->getId() &&
        entry->getSource() == like->getSource()) {
      it = table.erase(it);
    } else {
      ++it;
    }
  }
}

// Compares addresses without reading through them and looks under every id, because a parameter
// can be listed as the follower of several others.
void eraseValue(std::multimap<int32_t, Parameter*>& table, const Parameter* value) {
  for (auto it = table.begin(); it != table.end();) {
    it = it->second == value ? table.erase(it) : std::next(it);
  }
}

}  // namespace

OSCClientBinding* currentOSCClient() {
  OSCClientAccessor accessor = oscClientAccessor.load(std::memory_order_acquire);
  return accessor != nullptr ? accessor() : nullptr;
}

void setOSCClientAccessor(OSCClientAccessor accessor) {
  oscClientAccessor.store(accessor, std::memory_order_release);
}

// ---------------------------------------------------------------- touched list

bool TouchedParameters::add(Parameter* parameter) {
  if (count_ >= kCapacity) {
    stopped_ = true;
    return false;
  }
  items_[count_++] = parameter;
  return true;
}

// Only a successful descend is matched by an ascend; a refusal leaves the depth as it was and
// marks the walk as stopped.
bool TouchedParameters::descend() {
  if (stopped_ || depth_ >= kMaxDepth || count_ >= kCapacity) {
    stopped_ = true;
    return false;
  }
  ++depth_;
  return true;
}

// ---------------------------------------------------------------- lifetime

ParameterSource::ParameterSource() = default;

ParameterSource::~ParameterSource() {
  {
    ParameterLock lock;
    // Virtual parameters elsewhere that stand for one of ours lose their
    // target now instead of pointing at a deleted parameter.
    for (const auto& [id, entry] : virtualParameters) {
      auto* virtualParameter = dynamic_cast<VirtualParameter*>(entry);
      if (virtualParameter == nullptr) continue;
      const Parameter* target = virtualParameter->getTarget();
      // The table can also list virtual parameters that stand for another source's parameter;
      // those keep their target.
      if (target != nullptr && target->getSource() == this) virtualParameter->disarm();
    }
    links.clear();
    virtualParameters.clear();
    choiceListeners.clear();
    std::map<int32_t, Parameter*> doomed;
    // Emptied into a local first, so that anything that looks up a parameter while the deletes run
    // finds none instead of one half destroyed.
    doomed.swap(parameters);
    for (auto& [id, parameter] : doomed) delete parameter;
  }
  // Queued changes carry plain pointers to their source and must not outlive it.
  discardParameterChanges(this, nullptr);
}

// Takes ownership. When the id is taken, the new parameter is deleted and the existing one
// returned, so the caller must go on with the result and not with the pointer it passed in.
Parameter* ParameterSource::insertParameter(Parameter* parameter) {
  if (parameter == nullptr) return nullptr;
  ParameterLock lock;
  auto [it, inserted] = parameters.emplace(parameter->getId(), parameter);
  if (!inserted) {
    logErrorf("ParameterSource::insertParameter id %d is taken", parameter->getId());
    delete parameter;
  }
  return it->second;
}

// Works in three steps: unhook the parameter under the lock, drop the queued changes that name it,
// then delete it under the lock again. Once the first step is done, a lookup by id no longer finds
// it.
bool ParameterSource::destroyParameter(int32_t id) {
  Parameter* doomed = nullptr;
  {
    ParameterLock lock;
    auto it = parameters.find(id);
    if (it == parameters.end()) return false;
    doomed = it->second;
    parameters.erase(it);
    auto [first, last] = virtualParameters.equal_range(id);
    for (auto vp = first; vp != last; ++vp) {
      auto* virtualParameter = dynamic_cast<VirtualParameter*>(vp->second);
      // Virtual parameters are disarmed while their table entries still exist, as the erase below
      // loses track of them.
      if (virtualParameter != nullptr && virtualParameter->getTarget() == doomed) {
        virtualParameter->disarm();
      }
    }
    links.erase(id);
    virtualParameters.erase(id);
    choiceListeners.erase(id);
    // The erases by id removed the entries where the parameter is the start; these remove the ones
    // where it is listed under another id of this source.
    eraseValue(links, doomed);
    eraseValue(virtualParameters, doomed);
    eraseValue(choiceListeners, doomed);
  }
  discardParameterChanges(nullptr, doomed);
  ParameterLock lock;
  delete doomed;
  return true;
}

// ---------------------------------------------------------------- display

void ParameterSource::formatValue(Parameter* parameter, std::string& out) {
  if (parameter == nullptr) return;
  if (isGainScaling(parameter->getScaling())) {
    double v = 0.0;
    parameter->getValue(v);
    // Negated so that zero, negative values and not-a-number all show as minus infinity and never
    // reach the logarithm.
    if (!(v > 0.0)) {
      out = "-oo dB";
      return;
    }
    char text[64];
    // A gain of 2 shows as +6.021 dB and 0.5 as -6.021 dB. The margin above 1 keeps the plus sign
    // off values that round to zero: 1.00005 shows as 0.000 dB.
    if (v > 1.0001) {
      formatString(text, sizeof text, "+%.3f dB", 20.0 * std::log10(v));
    } else {
      formatString(text, sizeof text, "%.3f dB", 20.0 * std::log10(v));
    }
    out = text;
    return;
  }
  std::string value;
  parameter->getValue(value);
  out = value + " " + parameter->getUnit();
}

// ---------------------------------------------------------------- setters

bool ParameterSource::setParameterFrom(Parameter* parameter, Parameter* other) {
  if (parameter == nullptr) return false;
  parameter->setValueFrom(other);
  return true;
}

bool ParameterSource::setParameterBool(Parameter* parameter, bool value) {
  if (parameter == nullptr) return false;
  parameter->setValue(value);
  return true;
}

bool ParameterSource::setParameterText(Parameter* parameter, const std::string& value) {
  if (parameter == nullptr) return false;
  parameter->setValue(value);
  return true;
}

bool ParameterSource::setParameterDouble(Parameter* parameter, double value) {
  if (parameter == nullptr) return false;
  parameter->setValue(value);
  return true;
}

bool ParameterSource::setParameterInt(Parameter* parameter, int32_t value) {
  if (parameter == nullptr) return false;
  parameter->setValue(value);
  return true;
}

bool ParameterSource::setParameterFloat(Parameter* parameter, float value) {
  if (parameter == nullptr) return false;
  parameter->setValue(value);
  return true;
}

bool ParameterSource::setParameterTextById(int32_t id, const std::string& value) {
  // getParameter also gives null when the lock cannot be had, so false does not prove that the id
  // is unknown.
  Parameter* parameter = getParameter(id);
  if (parameter == nullptr) return false;
  parameter->setValue(value);
  return true;
}

// walkSteps uses this and its downward twin for the direct followers of a stepped parameter;
// followers further along get setParameterDouble.
bool ParameterSource::setParameterDoubleAt(Parameter* parameter, double value, int32_t steps) {
  if (parameter == nullptr) return false;
  parameter->setIncrementedValue(value, steps);
  return true;
}

bool ParameterSource::setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps) {
  if (parameter == nullptr) return false;
  parameter->setDecrementedValue(value, steps);
  return true;
}

void ParameterSource::setParameterEnabled(Parameter* parameter, bool on) {
  if (parameter == nullptr) return;
  ParameterLock lock;
  if (!lock.held()) {
    deferFire(ParameterChange::Op::SetEnabled, this, parameter, on, 0);
    return;
  }
  NestedFire nest;
  // Virtual parameters that stand for each other in a ring would recurse without end; the nesting
  // limit stops them.
  if (!nest.ok()) return reportStopped("setParameterEnabled", parameter);
  parameter->setEnabled(on);
  auto [it, end] = virtualParameters.equal_range(parameter->getId());
  for (; it != end; ++it) {
    Parameter* standIn = it->second;
    if (standIn != nullptr && standIn->getSource() != nullptr) {
      standIn->getSource()->setParameterEnabled(standIn, on);
    }
  }
}

// Changes nothing on the parameter itself: it passes the reset on to its choice listeners, and
// through their sources to listeners of those.
void ParameterSource::resetParameterChoices(Parameter* parameter) {
  if (parameter == nullptr) return;
  ParameterLock lock;
  if (!lock.held()) {
    deferFire(ParameterChange::Op::ResetChoices, this, parameter, false, 0);
    return;
  }
  NestedFire nest;
  if (!nest.ok()) return reportStopped("resetParameterChoices", parameter);
  auto [it, end] = choiceListeners.equal_range(parameter->getId());
  for (; it != end; ++it) {
    Parameter* listener = it->second;
    if (listener != nullptr && listener->getSource() != nullptr) {
      listener->getSource()->resetParameterChoices(listener);
    }
  }
}

// ---------------------------------------------------------------- tables

Parameter* ParameterSource::getParameter(int32_t id) {
  ParameterLock lock;
  if (!lock.held()) return nullptr;
  auto it = parameters.find(id);
  return it == parameters.end() ? nullptr : it->second;
}

namespace {
// Table edits belong to ordinary threads; on a processing thread that finds
// the lock busy they cannot wait and are refused.
bool editable(const ParameterLock& lock, const char* operation) {
  if (lock.held()) return true;
  char line[128];
  formatString(line, sizeof line, "ParameterSource::%s refused: lock busy on a processing thread",
               operation);
  reportParameterError(line);
  return false;
}
}  // namespace

// Duplicates are not looked for: a follower added twice under one id is written twice in each
// walk. ParameterPool::link is where an existing link is refused.
void ParameterSource::addLink(int32_t id, Parameter* follower) {
  ParameterLock lock;
  if (editable(lock, "addLink")) links.emplace(id, follower);
}

void ParameterSource::removeLink(int32_t id, Parameter* follower) {
  if (follower == nullptr) return;
  ParameterLock lock;
  if (editable(lock, "removeLink")) eraseMatching(links, id, follower);
}

void ParameterSource::addVirtualParameter(int32_t id, Parameter* parameter) {
  ParameterLock lock;
  if (editable(lock, "addVirtualParameter")) virtualParameters.emplace(id, parameter);
}

void ParameterSource::removeVirtualParameter(int32_t id, Parameter* parameter) {
  if (parameter == nullptr) return;
  ParameterLock lock;
  if (editable(lock, "removeVirtualParameter")) eraseMatching(virtualParameters, id, parameter);
}

// Appends to `out` without clearing it, and adds nothing when the lock is unavailable, which looks
// the same as having no entries.
void ParameterSource::getVirtualParameters(int32_t id, std::vector<Parameter*>& out) {
  ParameterLock lock;
  if (!lock.held()) return;
  auto [it, end] = virtualParameters.equal_range(id);
  for (; it != end; ++it) out.push_back(it->second);
}

void ParameterSource::addChoiceListener(int32_t id, Parameter* parameter) {
  ParameterLock lock;
  if (editable(lock, "addChoiceListener")) choiceListeners.emplace(id, parameter);
}

void ParameterSource::removeChoiceListener(int32_t id, Parameter* parameter) {
  if (parameter == nullptr) return;
  ParameterLock lock;
  if (editable(lock, "removeChoiceListener")) eraseMatching(choiceListeners, id, parameter);
}

void ParameterSource::collectExposedParameters(std::vector<Parameter*>& out, bool) {
  ParameterLock lock;
  if (!lock.held()) return;
  // The map is ordered by id, so the parameters come out in ascending id order.
  for (const auto& [id, parameter] : parameters) {
    if (parameter->isExposed()) out.push_back(parameter);
  }
}

void ParameterSource::collectSecondaryParameters(std::vector<Parameter*>& out) {
  ParameterLock lock;
  if (!lock.held()) return;
  for (const auto& [id, parameter] : parameters) {
    if (parameter->isSecondExposed()) out.push_back(parameter);
  }
}

void ParameterSource::collectAllParameters(std::vector<Parameter*>& out) {
  ParameterLock lock;
  if (!lock.held()) return;
  for (const auto& [id, parameter] : parameters) out.push_back(parameter);
}

void ParameterSource::getLinks(std::vector<ParameterLink>& out) {
  ParameterLock lock;
  if (!lock.held()) return;
  for (const auto& [id, follower] : links) {
    auto it = parameters.find(id);
    // The link tables are keyed by id alone, so a link can exist for an id that has no parameter;
    // its start is then reported as null.
    out.push_back({it == parameters.end() ? nullptr : it->second, follower});
  }
}

void ParameterSource::getLinksOf(int32_t id, std::vector<ParameterLink>& out) {
  ParameterLock lock;
  if (!lock.held()) return;
  auto found = parameters.find(id);
  Parameter* start = found == parameters.end() ? nullptr : found->second;
  auto [it, end] = links.equal_range(id);
  for (; it != end; ++it) out.push_back({start, it->second});
}

// ---------------------------------------------------------------- propagation

bool ParameterSource::notifyingUnchangedValue() { return notifyingUnchanged; }

// The parameter must already hold its new value, as followers copy their position from it. With A
// linked to B and B to C, B is written and listed, then C, before A's next follower. The caller
// holds the lock, and the table must not change while the iterators are in use.
void ParameterSource::walkLinks(Parameter* parameter, TouchedParameters& touched) {
  auto [it, end] = links.equal_range(parameter->getId());
  for (; it != end; ++it) {
    Parameter* follower = it->second;
    if (follower == nullptr) {
      reportParameterError("fireParameterUpdateQueued failed!");
      continue;
    }
    if (!touched.descend()) return;
    if (ParameterSource* theirs = follower->getSource()) {
      // Taken before the write, so that a follower whose value stays the same can be marked as
      // unchanged.
      const HeldValue before(follower);
      theirs->setParameterFrom(follower, parameter);
      const bool unchanged = before.same(HeldValue(follower));
      const size_t at = touched.size();
      theirs->fireParameterUpdateQueued(follower, touched);
      // The nested call lists the follower first, at the index noted above. The checks cover the
      // case where the list was full and it was not added.
      if (unchanged && touched.size() > at && touched[at] == follower) touched.setUnchanged(at);
    }
    touched.ascend();
    if (touched.stopped()) return;
  }
}

// Runs after the whole walk, so a source that is told of one change already finds the other
// followers at their new values.
void ParameterSource::notifyTouched(Parameter* start, const TouchedParameters& touched,
                                    bool notifyStart, bool sendStart) {
  OSCClientBinding* osc = currentOSCClient();
  for (size_t i = 0; i < touched.size(); ++i) {
    Parameter* q = touched[i];
    // A loop can list the start a second time; comparing addresses leaves out both entries. A null
    // start, as fireSteps passes, matches none.
    const bool isStart = q == start;
    if ((notifyStart || !isStart) && q->getSource() != nullptr) {
      // parameterChanged may start a fire of its own that sets this flag, so the outer state is
      // put back after each call.
      const bool outer = notifyingUnchanged;
      notifyingUnchanged = touched.unchanged(i);
      q->getSource()->parameterChanged(q->getId(), q);
      notifyingUnchanged = outer;
    }
    if (osc != nullptr && (sendStart || !isStart)) osc->sendParameterValue(q);
  }
}

// Writes and announces a change in one pass. notifySelf decides whether the parameter's own source
// is told as well; a change from OSC tells it regardless.
void ParameterSource::fireUpdate(Parameter* parameter, bool fromOSC, bool notifySelf) {
  if (parameter == nullptr) return;
  ParameterLock lock;
  if (!lock.held()) {
    deferFire(fromOSC ? ParameterChange::Op::UpdateFrom : ParameterChange::Op::Update, this,
              parameter, notifySelf, 0);
    return;
  }
  const char* operation = fromOSC ? "fireParameterUpdateFrom" : "fireParameterUpdate";
  NestedFire nest;
  if (!nest.ok()) return reportStopped(operation, parameter);
  TouchedParameters touched;
  // The start is listed at index 0, so it takes up one place of the list's capacity.
  touched.add(parameter);
  walkLinks(parameter, touched);
  // Followers written before the stop are still announced below, since their values have already
  // changed.
  if (touched.stopped()) reportStopped(operation, parameter);
  // A change that came in over OSC is not sent back.
  notifyTouched(parameter, touched, fromOSC || notifySelf, !fromOSC);
}

void ParameterSource::fireParameterUpdate(Parameter* parameter, bool notifySelf) {
  fireUpdate(parameter, false, notifySelf);
}

void ParameterSource::fireParameterUpdateFrom(Parameter* parameter) {
  fireUpdate(parameter, true, true);
}

// One stage of a walk in progress: it lists the parameter and goes on to its links, and leaves
// telling and sending to the fire that began the walk.
void ParameterSource::fireParameterUpdateQueued(Parameter* parameter, TouchedParameters& touched) {
  if (parameter == nullptr) return;
  if (!touched.add(parameter)) return;
  walkLinks(parameter, touched);
}

// Followers move by their own step size instead of taking over a position, so one step on the
// start is one step on each of them. The caller has already stepped `parameter`.
void ParameterSource::walkSteps(Parameter* parameter, int32_t steps, bool up, bool first,
                                TouchedParameters& touched) {
  auto [it, end] = links.equal_range(parameter->getId());
  for (; it != end; ++it) {
    Parameter* follower = it->second;
    if (follower == nullptr) {
      reportParameterError("fireParameterUpdateQueued failed!");
      continue;
    }
    ParameterSource* theirs = follower->getSource();
    // The links of a follower are kept in its source, so without a source there is nothing further
    // to walk.
    if (theirs == nullptr) continue;
    if (!touched.descend()) return;
    const HeldValue before(follower);
    auto* standIn = dynamic_cast<VirtualParameter*>(follower);
    if (standIn != nullptr && standIn->getTarget() == parameter) {
      // A virtual parameter of the stepped parameter only follows it.
      theirs->setParameterFrom(follower, parameter);
      // The source of the stepped parameter is told at once here, since fireSteps does not put
      // that parameter on the list.
      parameterChanged(parameter->getId(), parameter);
    } else if (up ? follower->increment(steps) : follower->decrement(steps)) {
      double value = 0.0;
      // increment has already moved the follower; its new value is now passed through its source's
      // setter, which also receives the step count for direct followers.
      follower->getValue(value);
      if (!first) {
        theirs->setParameterDouble(follower, value);
      } else if (up) {
        theirs->setParameterDoubleAt(follower, value, steps);
      } else {
        theirs->setParameterDoubleAt2(follower, value, steps);
      }
    }
    const bool unchanged = before.same(HeldValue(follower));
    const size_t at = touched.size();
    if (up) {
      theirs->fireIncrementQueued(follower, steps, touched);
    } else {
      theirs->fireDecrementQueued(follower, steps, touched);
    }
    if (unchanged && touched.size() > at && touched[at] == follower) touched.setUnchanged(at);
    touched.ascend();
    if (touched.stopped()) return;
  }
}

// Expects the parameter to have been stepped already and moves its followers alone. When the lock
// is unavailable, the queued change keeps the step count and the direction.
void ParameterSource::fireSteps(Parameter* parameter, int32_t steps, bool up) {
  if (parameter == nullptr) return;
  ParameterLock lock;
  if (!lock.held()) {
    deferFire(up ? ParameterChange::Op::Increment : ParameterChange::Op::Decrement, this, parameter,
              false, steps);
    return;
  }
  const char* operation = up ? "fireIncrement" : "fireDecrement";
  NestedFire nest;
  if (!nest.ok()) return reportStopped(operation, parameter);
  // The stepped parameter itself is neither told again nor sent.
  TouchedParameters touched;
  walkSteps(parameter, steps, up, true, touched);
  if (touched.stopped()) reportStopped(operation, parameter);
  // With a null start, every listed parameter is both told and sent.
  notifyTouched(nullptr, touched, true, true);
}

void ParameterSource::fireIncrement(Parameter* parameter, int32_t steps) {
  fireSteps(parameter, steps, true);
}

void ParameterSource::fireDecrement(Parameter* parameter, int32_t steps) {
  fireSteps(parameter, steps, false);
}

// The step counterpart of fireParameterUpdateQueued. It passes first as false, so from here on the
// followers are no longer treated as direct ones.
void ParameterSource::fireIncrementQueued(Parameter* parameter, int32_t steps,
                                          TouchedParameters& touched) {
  if (parameter == nullptr) return;
  if (!touched.add(parameter)) return;
  walkSteps(parameter, steps, true, false, touched);
}

void ParameterSource::fireDecrementQueued(Parameter* parameter, int32_t steps,
                                          TouchedParameters& touched) {
  if (parameter == nullptr) return;
  // Listed before its links are walked, which is what lets walkSteps find it at the index it
  // noted.
  if (!touched.add(parameter)) return;
  walkSteps(parameter, steps, false, false, touched);
}

}  // namespace korvane
