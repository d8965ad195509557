/*
 * Converts between values and the text of board files: XML escaping, numbers and the words for
 * enumerated settings. The append functions add to the caller's string, and the forms that return
 * a string wrap them. Readers report no errors: an unknown word, or text that does not start with
 * a number, gives 0.
 */
#include "files/board_format.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace korvane {

namespace {

void appendEscapedAs(std::string& out, std::string_view text, bool attribute) {
  // Room for 5% growth, 210 bytes for 200, saves most reallocations; heavier escaping just lets
  // the string grow.
  out.reserve(out.size() + static_cast<size_t>(double(text.size()) * 1.05));
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        // XML parsers turn a raw carriage return into a line feed, so it needs a reference in
        // element text as well as in attributes.
        out += "&#13;";
        break;
      case '\n':
        // Parsers replace raw line feeds and tabs in attribute values with spaces. Element text
        // keeps them, so there they stay readable.
        if (attribute) {
          out += "&#10;";
        } else {
          out += c;
        }
        break;
      case '\t':
        if (attribute) {
          out += "&#9;";
        } else {
          out += c;
        }
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

void appendEscaped(std::string& out, std::string_view text) { appendEscapedAs(out, text, false); }

std::string escaped(std::string_view text) {
  std::string out;
  appendEscaped(out, text);
  return out;
}

void appendEscapedAttribute(std::string& out, std::string_view text) {
  appendEscapedAs(out, text, true);
}

std::string escapedAttribute(std::string_view text) {
  std::string out;
  appendEscapedAttribute(out, text);
  return out;
}

void appendGeneral(std::string& out, double value) {
  // std::to_chars in general form with a precision is specified as printf's "%g", and it never
  // looks at the locale.
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
  // Six significant digits fit easily in the buffer; 0.1234567 gives 0.123457 and 1000000 gives
  // 1e+06, so a value may come back rounded.
  if (result.ec != std::errc()) {
    out += "0";
    return;
  }
  // to_chars writes no terminating zero, so the end pointer sets the length.
  out.append(buffer, result.ptr);
}

std::string formatGeneral(double value) {
  std::string out;
  appendGeneral(out, value);
  return out;
}

const char* processingModeText(int32_t mode) {
  switch (mode) {
    case 0:
      return "process";
    case 1:
      return "mute";
    case 2:
      return "passthrough";
    default:
      return "";
  }
}

int32_t processingModeFromText(std::string_view text) {
  if (text == "mute") return 1;
  // "bypass" is accepted on reading only; such a board is written back with "passthrough".
  if (text == "passthrough" || text == "bypass") return 2;
  return 0;
}

const char* portKindText(PortKind kind) {
  switch (kind) {
    case PortKind::Sample:
      return "samples";
    case PortKind::MIDI:
      return "midi";
    case PortKind::Magnitude:
      return "magnitudes";
    case PortKind::Frequency:
      return "frequencies";
    case PortKind::Discrete:
      return "discrete";
    default:
      return "";
  }
}

namespace {
// The position is the saved code, so entries must not move: "button" is 6 and "label" 10. The null
// entries hold places 7 to 9, which have no word.
const char* const kControlTypes[20] = {
    "nogui",    "slider",       "checkbox",    "choice",       "textbox",
    "textarea", "button",       nullptr,       nullptr,        nullptr,
    "label",    "led",          "largelabel",  "knob",         "verticalslider",
    "gateled",  "switchbutton", "mediumlabel", "slidernotext", "dragnumber"};
const char* const kNoteProtection[4] = {"none", "all", "lowest", "highest"};
const char* const kStealingPriority[5] = {"arbitrary", "quietest", "closest", "oldest", "newest"};

template <size_t N>
int32_t indexOf(const char* const (&table)[N], std::string_view text) {
  for (size_t i = 0; i < N; ++i) {
    // Comparing a string_view with a null pointer is undefined, so the null test must come first.
    if (table[i] != nullptr && text == table[i]) return int32_t(i);
  }
  // An unknown word is indistinguishable from the table's first one, such as "nogui" or "none".
  return 0;
}
}  // namespace

const char* controlTypeText(int32_t code) {
  // Null comes back here and for codes 7 to 9, so check the result before making a string from it.
  if (code < 0 || code >= 20) return nullptr;
  return kControlTypes[code];
}

int32_t controlTypeFromText(std::string_view text) { return indexOf(kControlTypes, text); }

int32_t noteProtectionFromText(std::string_view text) { return indexOf(kNoteProtection, text); }
int32_t stealingPriorityFromText(std::string_view text) { return indexOf(kStealingPriority, text); }

int32_t readSignedInt(const char* text) {
  if (text == nullptr) return 0;
  long value = std::strtol(text, nullptr, 10);
  // long has 32 or 64 bits depending on the platform. strtol saturates at its own range and these
  // tests at 32 bits, so 3000000000 gives 2147483647 on both.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

uint32_t readUnsignedInt(const char* text) {
  if (text == nullptr) return 0;
  // strtoul accepts a minus sign and wraps, so "-1" reads as 4294967295.
  return uint32_t(std::strtoul(text, nullptr, 10));
}

int64_t readSignedInt64(const char* text) {
  if (text == nullptr) return 0;
  // Numbers beyond 64 bits saturate at the nearest limit inside strtoll.
  return int64_t(std::strtoll(text, nullptr, 10));
}

}  // namespace korvane
