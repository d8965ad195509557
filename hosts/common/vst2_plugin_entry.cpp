#include "hosts/common/vst2_plugin_entry.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "hosts/common/cache_text.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

// Base-10 reading as the C runtime's: optional sign, digits up to the first other character,
// 0 when there are none; clamped to 32 bits.
int32_t cacheNumber(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

std::string fourCharText(int32_t id) {
  const auto bits = static_cast<uint32_t>(id);
  std::string text(4, '_');
  for (int i = 0; i < 4; ++i) {
    const auto byte = static_cast<unsigned char>(bits >> (24 - 8 * i));
    if (byte >= 0x20 && byte <= 0x7e) text[i] = static_cast<char>(byte);
  }
  return text;
}

std::string formatVSTCacheLine(const VSTPluginEntry& e) {
  std::string line;
  for (const std::string* text :
       {&e.dllPath, &e.fileName, &e.name, &e.vendor, &e.subFolder, &e.typeId, &e.fourCC}) {
    line += escapeCacheText(*text);
    line += ';';
  }
  line += e.isSynth ? "1;" : "0;";
  line += std::to_string(e.isConfiguration) + ";";
  line += std::to_string(e.numInputs) + ";";
  line += std::to_string(e.numOutputs) + ";";
  return line;
}

bool parseVSTCacheLine(const std::string& line, VSTPluginEntry& out) {
  VSTPluginEntry e;
  std::string* texts[] = {&e.dllPath, &e.fileName, &e.name, &e.vendor,
                          &e.subFolder, &e.typeId, &e.fourCC};
  size_t at = 0;
  for (std::string* text : texts) {
    const size_t end = line.find(';', at);
    if (end == std::string::npos) return false;
    *text = unescapeCacheText(std::string_view(line).substr(at, end - at));
    at = end + 1;
  }
  // Field 8, then (only when each is ";"-terminated) fields 9 to 11.
  size_t end = line.find(';', at);
  e.isSynth = line.compare(at, end == std::string::npos ? std::string::npos : end - at, "1") == 0;
  if (end != std::string::npos) {
    at = end + 1;
    end = line.find(';', at);
    if (end != std::string::npos && line.compare(at, end - at, "1") == 0) {
      e.isConfiguration = 1;
      at = end + 1;
      end = line.find(';', at);
      e.numInputs = cacheNumber(line.substr(at, end == std::string::npos ? end : end - at));
      if (end != std::string::npos) e.numOutputs = cacheNumber(line.substr(end + 1));
    }
  }
  out = std::move(e);
  return true;
}

}  // namespace korvane
