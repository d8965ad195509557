#pragma once

namespace korvane {

// Binds the formula module class to its four rows of the built-in catalogue (plain and
// recursive, audio-rate and discrete). Start-up calls it once, before the catalogue is first
// used; gives the number of rows bound.
int bindFormulaKinds();

}  // namespace korvane
