/*
 * Converts scanned class records and replacement entries to single cache lines and back. Text is
 * escaped on the way out, and lines are cut at the semicolons before the fields are unescaped, so
 * a semicolon restored by unescaping cannot end a field. The record parser insists on the four
 * texts but is lenient about the numbers after them, while the replacement parser insists on
 * exactly three fields.
 */
#include "hosts/vst3/host/vst3_class_record.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "hosts/common/cache_text.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

// Stops where the digits end, so the rest of the line may follow: "12;5" gives 12. Text that
// starts with no number gives 0, and 3000000000 is capped at 2147483647.
int32_t leadingNumber(const std::string& text, size_t from) {
  const long value = std::strtol(text.c_str() + from, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The number at `at`; the position moves behind its ";" when there is one, else stays.
int32_t nextNumber(const std::string& line, size_t& at, bool& hadEnd) {
  const int32_t value = leadingNumber(line, at);
  const size_t end = line.find(';', at);
  hadEnd = end != std::string::npos;
  if (hadEnd) at = end + 1;
  return value;
}

}  // namespace

std::string formatVST3CacheLine(const VST3ClassRecord& r) {
  return escapeCacheText(r.modulePath) + ";" + escapeCacheText(r.name) + ";" +
         escapeCacheText(r.vendor) + ";" + escapeCacheText(r.typeId) + ";" +
         std::to_string(r.kind) + ";" + std::to_string(r.simpleMode) + ";" +
         std::to_string(static_cast<uint32_t>(r.hasIOConfig)) + ";" + std::to_string(r.ins) + ";" +
         std::to_string(r.outs) + ";";
}

bool parseVST3CacheLine(const std::string& line, VST3ClassRecord& out) {
  VST3ClassRecord r;
  std::string* texts[] = {&r.modulePath, &r.name, &r.vendor, &r.typeId};
  size_t at = 0;
  for (std::string* text : texts) {
    const size_t end = line.find(';', at);
    if (end == std::string::npos) return false;
    *text = unescapeCacheText(std::string_view(line).substr(at, end - at));
    at = end + 1;
  }
  bool hadEnd = false;
  r.kind = nextNumber(line, at, hadEnd);
  r.simpleMode = nextNumber(line, at, hadEnd);
  if (hadEnd) {
    const size_t end = line.find(';', at);
    // The whole field must be "1". For "0", "10" or an empty field the flag and both counts keep
    // their default 0.
    if (line.compare(at, end == std::string::npos ? std::string::npos : end - at, "1") == 0) {
      r.hasIOConfig = 1;
      at = end == std::string::npos ? line.size() : end + 1;
      r.ins = nextNumber(line, at, hadEnd);
      r.outs = nextNumber(line, at, hadEnd);
    }
  }
  out = std::move(r);
  return true;
}

std::string formatReplacementLine(const VST2ReplacementEntry& e) {
  return escapeCacheText(e.vst2Id) + ";" + escapeCacheText(e.vst2IdChars) + ";" +
         escapeCacheText(e.classId);
}

bool parseReplacementLine(const std::string& line, VST2ReplacementEntry& out) {
  std::vector<std::string> fields;
  splitFields(line, ";", fields);
  if (fields.size() != 3) return false;
  out = {unescapeCacheText(fields[0]), unescapeCacheText(fields[1]), unescapeCacheText(fields[2])};
  return true;
}

}  // namespace korvane
