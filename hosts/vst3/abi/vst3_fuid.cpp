/*
 * Converts 16-byte class ids to and from their two text forms, and reads a VST 2.x id out of an
 * old class id. The registry reader strips the punctuation and leaves the digits to
 * fuidFromString.
 */
#include "hosts/vst3/abi/vst3_fuid.h"

namespace korvane::vst3 {

namespace {

const char kDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Without the unsigned cast a byte such as 0xE8 could shift to a negative index.
void appendByte(std::string& out, char byte) {
  const auto b = static_cast<unsigned char>(byte);
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}

}  // namespace

std::string fuidToString(const char* id) {
  std::string out;
  out.reserve(32);
  for (int i = 0; i < 16; ++i) appendByte(out, id[i]);
  return out;
}

std::string fuidToRegistryString(const char* id) {
  std::string out = "{";
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the groups 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    appendByte(out, id[i]);
  }
  out += '}';
  return out;
}

bool fuidFromString(std::string_view text, ClassId& id) {
  id.fill(0);
  if (text.size() != 32) return false;
  // Collected aside, so a bad digit near the end leaves id zero, not half filled.
  ClassId read{};
  for (int i = 0; i < 16; ++i) {
    const int hi = hexValue(text[2 * i]);
    const int lo = hexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    read[i] = char(hi << 4 | lo);
  }
  id = read;
  return true;
}

bool fuidFromRegistryString(std::string_view text, ClassId& id) {
  id.fill(0);
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-') {
    return false;
  }
  std::string plain;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    // A surplus dash makes plain shorter than 32, which fuidFromString refuses.
    if (text[i] != '-') plain += text[i];
  }
  return fuidFromString(plain, id);
}

bool vst2IdentityOf(const ClassId& oldId, VST2Identity& out) {
  if (oldId[0] != 'V' || oldId[1] != 'S' || oldId[2] != 'T') return false;
  // Bytes "VSTAbcd" give 0x41626364; uint8_t prevents sign extension.
  const auto byte = [&oldId](int i) { return static_cast<uint32_t>(uint8_t(oldId[i])); };
  out.id = byte(3) << 24 | byte(4) << 16 | byte(5) << 8 | byte(6);
  out.idChars.clear();
  for (int i = 3; i <= 6 && oldId[i] != 0; ++i) out.idChars += oldId[i];
  return true;
}

}  // namespace korvane::vst3
