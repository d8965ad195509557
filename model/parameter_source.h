#pragma once
// The owner of a set of parameters, and the hub every parameter change
// travels through.
//
// A change is two steps: a setter stores the value (a module's override also
// records the id for its open editor), then a fire operation follows the
// parameter's outgoing links depth first (each follower takes the start's
// normalized position), tells the owner of every touched parameter and sends
// every touched parameter to the OSC client.
//
// Threads: the tables (parameters, links, virtual parameters, choice
// listeners) are guarded by "PPMutex" (model/parameter_lock.h); a fire holds
// it from the walk to the last OSC send, so a follower's module cannot leave
// the board half way. A fire on a processing thread that finds the lock busy
// is handed off whole and replayed by the next drain. A walk stops after
// TouchedParameters::kCapacity touched parameters or kMaxDepth links in a
// row, so links that loop (virtual parameters and voice links are made
// outside the pool, which refuses cycles) end instead of recursing forever.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/named_object.h"
#include "model/parameter.h"

namespace korvane {

class Zimble;

// A link as listed and recorded: the start and the parameter that follows it.
struct ParameterLink {
  Parameter* start = nullptr;
  Parameter* follower = nullptr;
  bool operator==(const ParameterLink&) const = default;
};

// Where parameter changes go out over OSC; the OSC client implements it.
class OSCClientBinding {
 public:
  virtual ~OSCClientBinding() = default;
  virtual void sendParameterValue(Parameter* parameter) = 0;
};

// Gives the OSC client (creating it on first use), or null when there is
// none; called once per fire. Installed at start-up; none by default.
using OSCClientAccessor = OSCClientBinding* (*)();
void setOSCClientAccessor(OSCClientAccessor accessor);
// The installed client, or null.
OSCClientBinding* currentOSCClient();

// The parameters one fire touched, in order; fixed size, on the firing
// thread's stack.
class TouchedParameters {
 public:
  static constexpr size_t kCapacity = 256;
  static constexpr int kMaxDepth = 64;

  size_t size() const { return count_; }
  Parameter* operator[](size_t i) const { return items_[i]; }
  // Appends; false (and the walk stops) when full.
  bool add(Parameter* parameter);
  // One link further; false (and the walk stops) when too deep or full.
  bool descend();
  void ascend() { --depth_; }
  // Whether the walk was cut short.
  bool stopped() const { return stopped_; }
  // Entry i was set to the value it already held: its owner is told, but nothing changed.
  void setUnchanged(size_t i) {
    if (i < count_) unchanged_[i] = true;
  }
  bool unchanged(size_t i) const { return i < count_ && unchanged_[i]; }

 private:
  Parameter* items_[kCapacity];
  bool unchanged_[kCapacity] = {};
  size_t count_ = 0;
  int depth_ = 0;
  bool stopped_ = false;
};

class ParameterSource : public virtual NamedObject {
 public:
  ParameterSource();
  // Disarms the virtual parameters that stand for this source's parameters,
  // empties the tables, deletes the parameters and drops their queued changes.
  ~ParameterSource() override;
  ParameterSource(const ParameterSource&) = delete;
  ParameterSource& operator=(const ParameterSource&) = delete;

  virtual const std::string& getUID() const = 0;
  // The owner's reaction to a change of one of its parameters (-1: all).
  virtual void parameterChanged(int32_t id, Parameter* parameter) = 0;
  // True while the calling thread tells an owner of a follower that a link set to the value it
  // already held (a controller sending the value the board has): the owner reacts as ever, but
  // the board is not changed by it.
  static bool notifyingUnchangedValue();
  // Display text: decibels for the gain curves, else the value's text, a
  // blank and the unit.
  virtual void formatValue(Parameter* parameter, std::string& out);

  // Setters: store only; false when the parameter is null.
  virtual bool setParameterFrom(Parameter* parameter, Parameter* other);
  virtual bool setParameterBool(Parameter* parameter, bool value);
  virtual bool setParameterText(Parameter* parameter, const std::string& value);
  virtual bool setParameterDouble(Parameter* parameter, double value);
  virtual bool setParameterInt(Parameter* parameter, int32_t value);
  virtual bool setParameterFloat(Parameter* parameter, float value);
  virtual bool setParameterTextById(int32_t id, const std::string& value);
  virtual bool setParameterDoubleAt(Parameter* parameter, double value, int32_t steps);
  virtual bool setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps);
  // Sets the enabled flag and passes it to the virtual parameters standing for it.
  virtual void setParameterEnabled(Parameter* parameter, bool enabled);
  // Tells the choice listeners of the parameter.
  virtual void resetParameterChoices(Parameter* parameter);

  virtual Parameter* getParameter(int32_t id);
  virtual void addLink(int32_t id, Parameter* follower);
  // Removes every entry of that id whose parameter has the follower's id and source.
  virtual void removeLink(int32_t id, Parameter* follower);
  virtual void addVirtualParameter(int32_t id, Parameter* parameter);
  virtual void removeVirtualParameter(int32_t id, Parameter* parameter);
  virtual void getVirtualParameters(int32_t id, std::vector<Parameter*>& out);
  virtual void addChoiceListener(int32_t id, Parameter* parameter);
  virtual void removeChoiceListener(int32_t id, Parameter* parameter);

  // Propagation after a change of one of this source's parameters.
  virtual void fireParameterUpdate(Parameter* parameter, bool notifySelf);
  // The same for a change that came in over OSC: not sent back.
  virtual void fireParameterUpdateFrom(Parameter* parameter);
  // After the parameter was stepped: followers step by their own steps.
  virtual void fireIncrement(Parameter* parameter, int32_t steps);
  virtual void fireDecrement(Parameter* parameter, int32_t steps);
  virtual void fireParameterUpdateQueued(Parameter* parameter, TouchedParameters& touched);
  virtual void fireIncrementQueued(Parameter* parameter, int32_t steps, TouchedParameters& touched);
  virtual void fireDecrementQueued(Parameter* parameter, int32_t steps, TouchedParameters& touched);

  // Appends in ascending id order; the base ignores the flag.
  virtual void collectExposedParameters(std::vector<Parameter*>& out, bool flag);
  virtual void collectSecondaryParameters(std::vector<Parameter*>& out);
  virtual void collectAllParameters(std::vector<Parameter*>& out);
  virtual void getLinks(std::vector<ParameterLink>& out);
  virtual void getLinksOf(int32_t id, std::vector<ParameterLink>& out);

  // The source seen as a module; null for other sources.
  virtual Zimble* asZimble() { return nullptr; }

 protected:
  // Takes ownership of the parameter and answers the parameter now under its
  // id: itself, or, when the id is taken, the one there (the new one is
  // deleted, with an error line).
  Parameter* insertParameter(Parameter* parameter);
  // Removes and deletes the parameter of that id, with its table entries,
  // disarming the virtual parameters standing for it; false when absent.
  bool destroyParameter(int32_t id);

 private:
  void fireUpdate(Parameter* parameter, bool fromOSC, bool notifySelf);
  void walkLinks(Parameter* parameter, TouchedParameters& touched);
  void walkSteps(Parameter* parameter, int32_t steps, bool up, bool first,
                 TouchedParameters& touched);
  void fireSteps(Parameter* parameter, int32_t steps, bool up);
  void notifyTouched(Parameter* start, const TouchedParameters& touched, bool notifyStart,
                     bool sendStart);

  std::multimap<int32_t, Parameter*> links;
  std::map<int32_t, Parameter*> parameters;
  std::multimap<int32_t, Parameter*> virtualParameters;
  std::multimap<int32_t, Parameter*> choiceListeners;
};

}  // namespace korvane
