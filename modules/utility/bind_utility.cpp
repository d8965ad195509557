#include "modules/utility/bind_utility.h"

namespace korvane {

int bindUtilityKinds() {
  int bound = 0;
  bound += bindFIRTableKinds();
  bound += bindMultiTapDelayKinds();
  bound += bindStackKinds();
  bound += bindDiscreteToolKinds();
  bound += bindVariablesMultiKinds();
  bound += bindMatrixSequencerKinds();
  bound += bindMonitorDisplayKinds();
  bound += bindMapKinds();
  bound += bindSyncToolKinds();
  bound += bindOSCModuleKinds();
  return bound;
}

}  // namespace korvane
