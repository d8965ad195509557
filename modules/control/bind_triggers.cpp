#include "modules/control/bind_triggers.h"

#include "modules/control/trigger.h"
#include "modules/control/trigger_clocks.h"
#include "modules/control/unary_operator.h"
#include "modules/control/unit_converter.h"
#include "modules/control/value_list.h"
#include "modules/control/variable.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindTriggerKinds() {
  int bound = 0;
  // The audio-rate row (no arguments) and the discrete row (int 1).
  bound += bindBuiltinClass<Trigger>() + bindBuiltinClass<Trigger, int>();
  bound += bindBuiltinClass<UnaryOperator>() + bindBuiltinClass<UnaryOperator, int>();
  bound += bindBuiltinClass<UnitConverter>() + bindBuiltinClass<UnitConverter, int>();
  // Audio rate only.
  bound += bindBuiltinClass<TriggerToGate>();
  bound += bindBuiltinClass<TriggerClock>();
  bound += bindBuiltinClass<GateClock>();
  bound += bindBuiltinClass<Sanitizer>();
  // (integer, discrete) and (four outputs, discrete).
  bound += bindBuiltinClass<Variable, bool, int>();
  bound += bindBuiltinClass<ZimbleValueList, bool, int>();
  return bound;
}

}  // namespace korvane
