#pragma once
// The gain a test bundle's state holds, as its module saved it (preSave): the state's four tag
// bytes and the gain as a double; -1 when the state is missing or damaged.

#include <cstring>
#include <string>
#include <vector>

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

}  // namespace vst3test
