#pragma once
// Byte-string helpers: splitting, lines, trimming, ASCII case, replacing.
//
// Texts are plain byte sequences; no encoding is decoded and nothing depends
// on the process locale. Stateless; any thread may call them on its own data.

#include <istream>
#include <string>
#include <vector>

namespace korvane {

// Appends the parts of text between occurrences of delimiter to parts (not
// cleared first). Leading and inner empty parts are kept, an empty final
// part is dropped; a text without the delimiter (even an empty one) gives
// exactly one part. An empty delimiter never matches.
void splitString(const std::string& text, const std::string& delimiter,
                 std::vector<std::string>& parts);

// As splitString, but every field is kept, the final empty one included:
// "a;b;" gives "a", "b" and "".
void splitFields(const std::string& text, const std::string& delimiter,
                 std::vector<std::string>& fields);

// Replaces lines with the lines of text. LF, CR and CR LF each end a line;
// a final line end adds no empty line. Empty lines are kept unless skipEmpty.
// Gives true when lines is not empty, and true for an empty text.
bool splitLines(const std::string& text, std::vector<std::string>& lines, bool skipEmpty);

// Reads the next line (ended by LF, CR or CR LF, the end not stored). Gives
// false when the line is empty and the stream has reached its end; a last
// line without a line end comes with true, and the call after it is false.
bool readLine(std::istream& in, std::string& line);

// out = in without C white space (space, \t, \n, \v, \f, \r) at both ends.
// out may be in itself.
void trimString(const std::string& in, std::string& out);

// One byte in ASCII lower case; all other bytes stay.
inline char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// out = in with ASCII letters changed in case; all other bytes stay.
// out may be in itself.
void stringToLower(const std::string& in, std::string& out);
void stringToUpper(const std::string& in, std::string& out);

// out = text with every non-overlapping occurrence of find, left to right,
// replaced; inserted text is not searched again. An empty find replaces
// nothing. out must be another object than the inputs.
void replaceAll(const std::string& text, std::string& out, const std::string& find,
                const std::string& replacement);

// Bytes after a C-string text's terminator, all NUL, that guardedCString adds.
inline constexpr size_t kCStringGuard = 8;
// The bytes of text before its first NUL, then kCStringGuard + 1 NULs: a text for a parser that
// reads C strings and may step over a multi-byte UTF-8 sequence (up to four bytes) from a lead
// byte near the end without looking at what follows. Every such step still lands on a NUL of the
// copy, so the parser stops inside it instead of reading whatever the heap holds behind it.
std::string guardedCString(const std::string& text);

}  // namespace korvane
