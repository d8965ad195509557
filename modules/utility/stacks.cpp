#include "modules/utility/stacks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "modules/utility/port_names.h"

namespace korvane {

namespace {

constexpr int32_t kStackTypeId = 0;
constexpr int32_t kStackChoiceControl = 3;

// Audio rate can push a value every sample: 16384 nodes last well over the 100 ms between two
// idle ticks at any sample rate up to 96 kHz. Events come far less often.
constexpr PendingNodePool::Sizes kValueStackSizes{16384, 16384, 8192, SIZE_MAX};
constexpr PendingNodePool::Sizes kEventStackSizes{2048, 2048, 1024, SIZE_MAX};

constexpr bool isTrigger(double v) { return v == 1.0; }

// A block pops at most once a sample: the output never grows on the processing thread.
uint32_t poppedEventsReserve(const DSPInfo* dsp) {
  return std::max<uint32_t>(dsp != nullptr ? dsp->bufferSize : 0, 4096);
}

}  // namespace

template <class T>
StackModule<T>::StackModule(const PendingNodePool::Sizes& sizes) : store_(sizes) {
  Parameter* type =
      insertParameter(new Parameter(this, kStackTypeId, "Stack Type", 0.0, kStackChoiceControl,
                                    true, "", 0, 0.0, 1.0, 1.0, kScalingLinear, ""));
  type->addChoices({"FIFO", "LIFO"});
}

template <class T>
StackModule<T>::~StackModule() {
  idle_.detach();
}

template <class T>
void StackModule<T>::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kStackTypeId && id != kParamAll) return;
  double v = 0.0;
  if (Parameter* p = getParameter(kStackTypeId)) p->getValue(v);
  type_.store(std::isfinite(v) && std::lround(v) == 1 ? kLIFO : kFIFO, std::memory_order_relaxed);
}

template <class T>
void StackModule<T>::initialize() {
  idle_.attach(getContext());
}

template <class T>
void StackModule<T>::namePorts(std::initializer_list<const char*> inputs,
                               std::initializer_list<const char*> outputs) {
  namePortsInOrder(*this, inputs, outputs);
}

template <class T>
void StackModule<T>::onNonGuiIdle() {
  store_.pool().topUp();
  store_.pool().reportDropped(getTypeName(), 10, "stored items");
}

template class StackModule<double>;
template class StackModule<MIDIEvent>;
template class StackModule<DiscreteEvent>;

// ---- value stack ----

SampleStack::SampleStack() : StackModule(kValueStackSizes) {
  setTypeId(kTypeId);
  setTypeName("Stack");
  setName("Stack");
  setPortCounts(PortKind::Sample, 3, 2);
  setFlags(kDefaultFlags | kFlagCombined);
}

void SampleStack::describePorts() {
  namePorts({"Value Input", "Pop Trigger Input", "Push Trigger Input"},
            {"Value Output", "Empty Stack Trigger Output"});
}

void SampleStack::step(double value, double pop, double push, double& out, double& empty) {
  out = 0.0;
  empty = 0.0;
  if (isTrigger(pop) && store().pop(out) && store().empty()) empty = 1.0;
  if (isTrigger(push)) StackModule::push(value);
}

void SampleStack::process() {
  beginBlock();
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* value = sampleInput(0);
  const double* pops = sampleInput(1);
  const double* pushes = sampleInput(2);
  double* out = sampleOutput(0);
  double* empty = sampleOutput(1);
  for (uint32_t i = 0; i < n; ++i) step(value[i], pops[i], pushes[i], out[i], empty[i]);
}

void SampleStack::processOneValue() {
  beginBlock();
  step(inputValue(0), inputValue(1), inputValue(2), outputValue(0), outputValue(1));
}

// ---- MIDI stack ----

MIDIStack::MIDIStack() : StackModule(kEventStackSizes) {
  setTypeId(kTypeId);
  setTypeName("MIDI Stack");
  setName("MIDI Stack");
  setPortCounts(PortKind::Sample, 2, 1);
  setPortCounts(PortKind::MIDI, 1, 1);
}

void MIDIStack::describePorts() {
  namePorts({"Pop Trigger Input", "Push Trigger Input", "Event Input"},
            {"Empty Stack Trigger Output", "Event Output"});
}

void MIDIStack::initialize() {
  StackModule::initialize();
  midiOutput(0).reserve(poppedEventsReserve(getDSPInfo()));
}

void MIDIStack::process() {
  beginBlock();
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* pops = sampleInput(0);
  const double* pushes = sampleInput(1);
  double* empty = sampleOutput(0);
  const std::vector<MIDIEvent>& in = midiInput(0);
  std::vector<MIDIEvent>& out = midiOutput(0);
  size_t next = 0;  // the first input event at or after sample i (inputs come sorted)
  for (uint32_t i = 0; i < n; ++i) {
    empty[i] = 0.0;
    MIDIEvent e;
    if (isTrigger(pops[i]) && store().pop(e)) {
      e.offset = int32_t(i);
      out.push_back(e);
      if (store().empty()) empty[i] = 1.0;
    }
    while (next < in.size() && in[next].offset < int32_t(i)) ++next;
    if (!isTrigger(pushes[i])) continue;
    for (size_t k = next; k < in.size() && in[k].offset == int32_t(i); ++k) push(in[k]);
  }
}

// ---- discrete stack ----

DiscreteStack::DiscreteStack() : StackModule(kEventStackSizes) {
  setTypeId(kTypeId);
  setTypeName("Discrete Stack");
  setName("Discrete Stack");
  setPortCounts(PortKind::Discrete, 3, 2);
}

void DiscreteStack::describePorts() {
  namePorts({"Event Input", "Pop Trigger Input", "Push Trigger Input"},
            {"Event Output", "Empty Stack Trigger Output"});
}

void DiscreteStack::initialize() {
  StackModule::initialize();
  discreteOutput(0).reserve(poppedEventsReserve(getDSPInfo()));
  discreteOutput(1).reserve(poppedEventsReserve(getDSPInfo()));
}

void DiscreteStack::process() {
  beginBlock();
  mergeDiscreteInputs();
  const std::vector<DiscreteEvent>& events = discreteInput(0);
  const auto triggers = [this](const DiscreteSet& set, uint32_t input) {
    const int32_t k = set.entries[input];
    return k >= 0 && isTrigger(discreteInput(input)[size_t(k)].value);
  };
  for (const DiscreteSet& set : getDiscreteSets()) {
    const int32_t offset = set.offset();
    DiscreteEvent e;
    if (triggers(set, 1) && store().pop(e)) {
      e.offset = offset;
      discreteOutput(0).push_back(e);
      if (store().empty()) discreteOutput(1).push_back(DiscreteEvent::makeReal(offset, 1.0));
    }
    if (!triggers(set, 2)) continue;
    for (const DiscreteEvent& item : events)
      if (item.offset == offset) push(item);
  }
}

}  // namespace korvane
