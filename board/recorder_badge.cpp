/*
 * Registers recordingStateOf as the query behind the bodies' recording badge.
 */
#include "board/recorder_badge.h"

#include "board/body.h"
#include "model/data_recorder.h"

namespace korvane {

void installDataRecorderBadges() { setRecorderQuery(recordingStateOf); }

}  // namespace korvane
