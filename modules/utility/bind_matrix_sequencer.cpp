#include "modules/utility/bind_utility.h"
#include "modules/utility/matrix_sequencer.h"
#include "registry/builtin/binding.h"

namespace korvane {

// The 4 x 4 values row records no argument, the 8 x 8 one the size, the MIDI rows the variant.
int bindMatrixSequencerKinds() {
  return bindBuiltinClass<MatrixSequencer>() +
         bindBuiltinClass<MatrixSequencer, unsigned, unsigned>() +
         bindBuiltinClass<MatrixSequencer, unsigned, unsigned, unsigned>();
}

}  // namespace korvane
