#include "board/patchbay.h"

namespace korvane {

void Patchbay::onProcessingMode(int) {}
void Patchbay::setProcessingModeOfSelection(int) {}
void Patchbay::onMPAssign(int) {}
void Patchbay::onSync(int) {}
void Patchbay::onControlFromMIDI(int) {}
void Patchbay::onMIDIFeedback(int) {}
void Patchbay::onSendToOSC(int) {}

}  // namespace korvane
