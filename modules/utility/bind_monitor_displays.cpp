#include "modules/utility/bind_utility.h"
#include "modules/utility/monitors.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMonitorDisplayKinds() {
  // The terminal rows of the two MIDI monitors record no argument (the constructors give 1).
  return bindBuiltinClass<MIDIMonitor>() + bindBuiltinClass<MIDIMonitor, int>() +
         bindBuiltinClass<MIDIMonitor2>() + bindBuiltinClass<MIDIMonitor2, int>() +
         bindBuiltinClass<MIDIValueDisplay, int>() + bindBuiltinClass<DiscreteMonitor>() +
         bindBuiltinClass<DiscreteValueDisplay, int>();
}

}  // namespace korvane
