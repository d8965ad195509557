#pragma once
// Settings of the device benchmarks come from a private temporary folder.

#include <stdlib.h>

#include "platform/settings_store.h"

namespace korvane::bench {

inline void usePrivateSettings() {
  static bool done = [] {
    char dir[] = "/tmp/zimble-bench-XXXXXX";
    if (mkdtemp(dir) != nullptr) platform::setSettingsFolder(dir);
    return true;
  }();
  (void)done;
}

}  // namespace korvane::bench
