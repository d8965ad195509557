// What a value a plug-in reports does to the board.

#pragma once

#include "model/parameter.h"

namespace korvane {

// A plug-in reporting value for parameter changes the board only when the parameter is kept with
// it (a read-only one, a meter, is not) and the value differs from the one it holds: a plug-in
// telling what it holds already (after loading, activation or a state restore) is no edit.
inline bool movesBoardValue(const Parameter* parameter, double value) {
  if (parameter == nullptr || !parameter->isSaveable()) return false;
  double now = 0.0;
  return !parameter->getValue(now) || now != value;
}

}  // namespace korvane
