#pragma once
// Range ends written at the file's precision and read back.
//
// Boards and presets write user ranges with 6 significant digits and preset real values in their
// storage text (6 decimals), so a bound such as pi/2 or a +10 dB gain (3.1622776...) comes back
// slightly off: a value saved at the top of its range is then clamped by a user range rounded
// down, or lands past the hard range on one rounded up, and the next save differs from the file.
// A number whose text is the text of one of the parameter's own exact bounds (hard, default or
// present user range) is read as that bound; every other number is read as written.

#include <string>

namespace korvane {

class Parameter;

// read (parsed from text) or the exact bound of parameter that text stands for.
double exactBoundOf(const Parameter* parameter, const char* text, double read);

// The value text of a real preset entry (storage text, or 6 significant digits as older files
// hold it), with a bound it stands for written in full; other texts and other kinds unchanged.
std::string exactPresetValueText(const Parameter* parameter, const std::string& text);

}  // namespace korvane
