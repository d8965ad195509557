#pragma once
// One plug-in found in a ".clap" file, as the probe reports it and the plug-in cache keeps it:
// one line per record, every field followed by ";" (path, name, vendor and id escaped):
//   path;name;vendor;id;kind;reserved;ioKnown;ins;outs;

#include <cstdint>
#include <string>

namespace korvane {

struct CLAPPluginRecord {
  std::string path;
  std::string name;
  std::string vendor;
  std::string id;
  int32_t kind = 0;  // 0 audio effect, 1 instrument, 2 note effect
  int32_t reserved = 0;
  int32_t ioKnown = 0;  // 1 when the plug-in offered audio-port configurations
  int32_t ins = 0;      // -1 for the default record of such a plug-in
  int32_t outs = 0;
};

std::string formatCLAPCacheLine(const CLAPPluginRecord& record);
// False for a line whose four texts do not all end in ";", or that ends right after the first,
// second or third ";". Missing numbers read as 0; ioKnown only from a field that is exactly "1".
bool parseCLAPCacheLine(const std::string& line, CLAPPluginRecord& out);

}  // namespace korvane
