#pragma once
// One probed VST 2.x module kind and its cache line: one line per kind, every field followed by
// ";". Text fields are escaped (hosts/common/cache_text.h). Lines are given without their line
// end. The file list's rows are those of every format (hosts/common/plugin_scan.h).

#include <cstdint>
#include <stdexcept>
#include <string>

#include "hosts/common/plugin_scan.h"

namespace korvane {

// A fault of a plug-in while the probe queried or closed it.
using VSTLoadingException = PluginLoadingException;

struct VSTPluginEntry {
  std::string dllPath;
  std::string fileName;  // file name without folder and ".so"
  std::string name;
  std::string vendor;
  std::string subFolder;  // folder below the scanned root, "/"-separated; empty in the root
  std::string typeId;     // signed decimal id, for a configuration "<id>_<ins>_<outs>"
  std::string fourCC;
  bool isSynth = false;
  uint32_t isConfiguration = 0;
  int32_t numInputs = 0;
  int32_t numOutputs = 0;

  bool operator==(const VSTPluginEntry&) const = default;
};

// The four bytes of an id, most significant first; bytes outside 0x20-0x7E become "_".
std::string fourCharText(int32_t id);

std::string formatVSTCacheLine(const VSTPluginEntry& entry);
// False (out unchanged) for a line without seven ";"-terminated text fields.
bool parseVSTCacheLine(const std::string& line, VSTPluginEntry& out);

}  // namespace korvane
