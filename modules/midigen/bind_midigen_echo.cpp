#include "modules/midigen/midi_echo.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"

namespace korvane {

int bindMIDIEchoKinds() {
  return bindBuiltinClass<ZimbleMIDIEcho>() + bindBuiltinClass<ZimbleMIDIEcho, bool>();
}

}  // namespace korvane
