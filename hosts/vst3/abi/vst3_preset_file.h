#pragma once
// Our reading and writing of ".vstpreset" files: a 48-byte header ("VST3", version 1, the
// class id as 32 ASCII hexadecimal digits, the 64-bit offset of the chunk list), the chunks'
// data, then the chunk list ("List", a 32-bit count, and per chunk its 4-character id, 64-bit
// offset and 64-bit size); numbers little-endian. Chunks: "Comp" the component's state, "Cont"
// the controller's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvane::vst3 {

struct PresetFileContents {
  std::string classId;  // 32 hexadecimal digits, as written
  std::optional<std::vector<uint8_t>> componentState;
  std::optional<std::vector<uint8_t>> controllerState;
};

// The file's bytes for a class id of 32 digits and the states given.
std::vector<uint8_t> presetFileBytes(const PresetFileContents& contents);

// False for bytes that are no preset file (header, chunk list or a chunk out of the file).
bool readPresetFileBytes(const std::vector<uint8_t>& bytes, PresetFileContents& contents);

}  // namespace korvane::vst3
