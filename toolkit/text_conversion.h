#pragma once
// Conversions between UTF-8 byte texts and wide texts (UTF-32 wchar_t), for
// the places where the toolkit meets the window system's wide strings.
// Both stop at the first null character. A text that is not well formed
// (bad UTF-8, a surrogate or a value beyond U+10FFFF) is a failure: the
// result is false and out is left empty, never filled with a stand-in text.

#include <string>

namespace VSTGUI {

bool wideToUtf8(const std::wstring& in, std::string& out);
bool utf8ToWide(const std::string& in, std::wstring& out);
// True when the bytes up to the first null form well-formed UTF-8.
bool isValidUtf8(const std::string& text);

}  // namespace VSTGUI
