#pragma once
// The bodies' "rec" badge for every recording module of the program (every DataRecorder):
// installed once by the program at start-up. Apart from board/body.h, so that the program's
// set-up code needs none of the drawing headers.

namespace korvane {

void installDataRecorderBadges();

}  // namespace korvane
