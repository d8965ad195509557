#pragma once
// Text fields of the plug-in caches. A field is written escaped so that the field separators
// (";" and "|"), the escape character itself and line breaks inside a plug-in's name, vendor or
// path cannot shift fields or add lines: "\" becomes "\\", ";" "\s", "|" "\p", CR "\r" and LF
// "\n". A field without "\" reads back as it is, so caches written before the escaping read
// as before. One helper for every plug-in cache.

#include <string>
#include <string_view>

namespace korvane {

std::string escapeCacheText(std::string_view text);
// Undoes escapeCacheText; an unknown escape ("\" and another character) stays as it is.
std::string unescapeCacheText(std::string_view text);

}  // namespace korvane
