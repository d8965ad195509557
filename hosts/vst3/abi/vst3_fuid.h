#pragma once
// Texts of VST3 class ids (16 bytes) in the Linux byte order, where the bytes follow the text:
// the plain form of 32 hexadecimal digits and the registry form "{8-4-4-4-12}" of 38
// characters, both with upper-case digits.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvane::vst3 {

using ClassId = std::array<char, 16>;

std::string fuidToString(const char* id);
std::string fuidToRegistryString(const char* id);
// False (id all zero) for a text that is not 32 hexadecimal digits.
bool fuidFromString(std::string_view text, ClassId& id);
// False (id all zero) for a text that is not the registry form.
bool fuidFromRegistryString(std::string_view text, ClassId& id);

// A VST 2.x plug-in named by an old class id of a compatibility list: "VST" in bytes 0-2 and
// the four id bytes in 3-6, most significant first.
struct VST2Identity {
  uint32_t id = 0;
  std::string idChars;  // the bytes 3-6 up to the first zero byte
};
bool vst2IdentityOf(const ClassId& oldId, VST2Identity& out);

}  // namespace korvane::vst3
