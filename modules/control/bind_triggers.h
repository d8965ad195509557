#pragma once
// Binds the trigger, clock, sanitizer, unary operator, unit converter, value list and variable
// classes to their rows of the built-in catalogue. Called once at start-up, before the
// catalogue is first used.

namespace korvane {

// The number of catalogue rows bound.
int bindTriggerKinds();

}  // namespace korvane
