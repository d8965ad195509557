#pragma once
// The fixed texts and number forms of the board, group, selection and preset documents: XML
// escaping, processing modes, port kinds, control types, polyphony settings, the general number
// form of numeric attributes and the integer reading rule of attribute texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/records.h"

namespace korvane {

// Element texts: "&", "<", ">" and '"' replaced by their entities and CR by "&#13;" (a reader
// takes a raw CR for a line end); every other byte as is.
void appendEscaped(std::string& out, std::string_view text);
std::string escaped(std::string_view text);
// Attribute values: the same, and TAB and LF as "&#9;" and "&#10;" too (readers turn raw white
// space in attribute values into blanks or line ends), so every value comes back as it was.
void appendEscapedAttribute(std::string& out, std::string_view text);
std::string escapedAttribute(std::string_view text);

// "%g" (6 significant digits, general notation) with "." whatever the locale.
std::string formatGeneral(double value);
void appendGeneral(std::string& out, double value);

// "process", "mute", "passthrough"; "" for any other mode.
const char* processingModeText(int32_t mode);
// Whole-text, case-sensitive: "mute" 1, "passthrough" or "bypass" 2, anything else 0.
int32_t processingModeFromText(std::string_view text);

// "samples", "midi", "magnitudes", "frequencies", "discrete".
const char* portKindText(PortKind kind);

// The control type names of virtual parameters; null for codes without one (7, 8, 9, > 19).
const char* controlTypeText(int32_t code);
// Exact name to code; any other text 0.
int32_t controlTypeFromText(std::string_view text);

// Polyphony settings: texts by value (the first text outside the table; defined with the
// polyphonic group in the engine) and values by exact text (else 0).
const char* noteProtectionText(int32_t value);
const char* stealingPriorityText(int32_t value);
int32_t noteProtectionFromText(std::string_view text);
int32_t stealingPriorityFromText(std::string_view text);

// Base-10 C conversion: leading blanks and a sign accepted, stops at the first non-digit, no
// digits give 0. Null reads as 0.
int32_t readSignedInt(const char* text);
uint32_t readUnsignedInt(const char* text);
int64_t readSignedInt64(const char* text);

}  // namespace korvane
