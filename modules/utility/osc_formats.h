#pragma once
// The user's formats of the OSC modules: a scanf-style format that reads one number out of a
// received text (OSC Extractor 2) and a printf-style format that writes one number into a sent
// text (OSC Creator 2).
//
// Both are checked before use, so a format can never read or write anything but the one value:
// literal text (with "%%") around exactly one conversion of the channel's kind. A scan format
// takes an optional width and one of %f %e %g (float) or %d %i (integer); a print format takes
// flags, width and precision and one of %f %F %e %E %g %G %a %A (float) or %d %i %u %o %x %X %c
// (integer). "*", length modifiers, %n, %s and a second conversion are refused. Accepted formats
// are handed to sscanf / snprintf as they are, so they behave exactly as those do.

#include <cstddef>
#include <string>

namespace korvane {

enum class OSCNumberKind { Float, Int };

bool isAcceptedScanFormat(const std::string& format, OSCNumberKind kind);
bool isAcceptedPrintFormat(const std::string& format, OSCNumberKind kind);

// The number an accepted format reads from text, starting from 0 (a failed conversion gives 0).
// A refused format gives 0.
double scanNumber(const std::string& text, const std::string& format, OSCNumberKind kind);

// The value formatted into out (capacity bytes, always terminated) by an accepted format; with
// `accepted` false the number's own text instead (a float as the program's number text, an
// integer in decimal). No allocation. Gives the length written.
size_t printNumber(char* out, size_t capacity, const std::string& format, bool accepted,
                   OSCNumberKind kind, double value);

}  // namespace korvane
