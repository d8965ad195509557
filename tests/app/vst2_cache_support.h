#pragma once
// What the program's VST 2.x scan wrote into its cache, as program tests read it.

#include <sstream>
#include <string>

#include "hosts/common/vst2_plugin_entry.h"

// The type id the scan gave the library (its file name without the extension), from the cache
// text; "" when none.
inline std::string vst2ModuleTypeId(const std::string& cache, const std::string& fileName) {
  std::istringstream in(cache);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    korvane::VSTPluginEntry entry;
    if (korvane::parseVSTCacheLine(line, entry) && entry.fileName == fileName) return entry.typeId;
  }
  return "";
}
