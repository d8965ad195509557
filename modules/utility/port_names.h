#pragma once
// Names a module's ports in port order on each side.

#include <cstdint>
#include <initializer_list>

#include "model/zimble.h"

namespace korvane {

inline void namePortsInOrder(Zimble& module, std::initializer_list<const char*> inputs,
                             std::initializer_list<const char*> outputs) {
  uint32_t i = 0;
  for (const char* name : inputs) module.setPortName(kSideInput, i++, name);
  i = 0;
  for (const char* name : outputs) module.setPortName(kSideOutput, i++, name);
}

}  // namespace korvane
