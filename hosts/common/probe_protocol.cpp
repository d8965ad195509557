/*
 * Turns stages and messages into the report pipe's line text and back; both directions share one
 * name table and one escaping pair.
 */
#include "hosts/common/probe_protocol.h"

#include "hosts/common/cache_text.h"

namespace korvane {

namespace {

// Indexed by ProbeStage's numeric value, so the order must match the enum.
const char* const kStageNames[] = {"", "loading", "entry", "regionA", "regionB", "classes"};
constexpr int kStageCount = sizeof(kStageNames) / sizeof(kStageNames[0]);

}  // namespace

const char* probeStageName(ProbeStage stage) { return kStageNames[static_cast<int>(stage)]; }

ProbeStage probeStageFromName(std::string_view name) {
  for (int i = 1; i < kStageCount; ++i) {
    if (name == kStageNames[i]) return static_cast<ProbeStage>(i);
  }
  return ProbeStage::None;
}

std::string probeMessage(char kind, std::string_view text) {
  std::string line(1, kind);
  line += ' ';
  line += escapeCacheText(text);
  line += '\n';
  return line;
}

bool parseProbeMessage(std::string_view line, char& kind, std::string& text) {
  // Two characters suffice: "D " parses as kind 'D' with empty text, while "D" alone is refused.
  if (line.size() < 2 || line[1] != ' ') return false;
  kind = line[0];
  text = unescapeCacheText(line.substr(2));
  return true;
}

}  // namespace korvane
