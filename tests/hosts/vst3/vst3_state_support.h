#pragma once
// The gain a test bundle's state holds, as its module saved it (preSave): the state's four tag
// bytes and the gain as a double; -1 when the state is missing or damaged. And a ".vstpreset"
// file of a test bundle's class whose states hold a gain.

#include <cstring>
#include <string>
#include <vector>

#include "hosts/vst3/abi/vst3_fuid.h"
#include "hosts/vst3/abi/vst3_preset_file.h"
#include "model/zimble.h"
#include "runtime/state_block.h"

namespace vst3test {

inline double savedGain(korvane::Zimble& m, const std::string& key) {
  std::vector<uint8_t> state;
  if (korvane::decodeStateBlock(m.getAttribute(key), m.getAttribute(key + "Size"),
                                m.getAttribute(key + "CheckSum"), state) !=
          korvane::StateBlockStatus::Ok ||
      state.size() != 12)
    return -1;
  double gain = 0;
  std::memcpy(&gain, state.data() + 4, 8);
  return gain;
}

// classId in the registry form ("{...}"); component ("ZGST") and controller ("ZGCT") states.
inline std::vector<uint8_t> gainPresetFile(const std::string& classId, double gain) {
  korvane::vst3::ClassId id{};
  korvane::vst3::fuidFromRegistryString(classId, id);
  const auto state = [gain](const char* tag) {
    std::vector<uint8_t> bytes(12);
    std::memcpy(bytes.data(), tag, 4);
    std::memcpy(bytes.data() + 4, &gain, 8);
    return bytes;
  };
  return korvane::vst3::presetFileBytes(
      {korvane::vst3::fuidToString(id.data()), state("ZGST"), state("ZGCT")});
}

}  // namespace vst3test
