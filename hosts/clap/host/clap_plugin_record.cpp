/*
 * Turns a plug-in record into one line of text and back. The texts are cut at the raw ";" before
 * they are unescaped, so a text must be escaped before it is joined.
 */
#include "hosts/clap/host/clap_plugin_record.h"

#include <climits>
#include <cstdlib>

#include "hosts/common/cache_text.h"

namespace korvane {

namespace {

// The signed number at `at` (0 when there is none); `at` moves behind the next ";" when there
// is one, else to the end, and hadEnd tells which.
int32_t nextNumber(const std::string& line, size_t& at, bool& hadEnd) {
  const long value = std::strtol(line.c_str() + at, nullptr, 10);
  const size_t end = line.find(';', at);
  hadEnd = end != std::string::npos;
  at = hadEnd ? end + 1 : line.size();
  // "3000000000" therefore reads as 2147483647 instead of wrapping to a negative number in the
  // cast.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}

}  // namespace

std::string formatCLAPCacheLine(const CLAPPluginRecord& r) {
  // An instrument with the default channel counts ends in ";1;0;1;-1;-1;".
  return escapeCacheText(r.path) + ";" + escapeCacheText(r.name) + ";" + escapeCacheText(r.vendor) +
         ";" + escapeCacheText(r.id) + ";" + std::to_string(r.kind) + ";" +
         std::to_string(r.reserved) + ";" + std::to_string(uint32_t(r.ioKnown)) + ";" +
         std::to_string(r.ins) + ";" + std::to_string(r.outs) + ";";
}

bool parseCLAPCacheLine(const std::string& line, CLAPPluginRecord& out) {
  CLAPPluginRecord r;
  std::string* texts[] = {&r.path, &r.name, &r.vendor, &r.id};
  size_t at = 0;
  for (int k = 0; k < 4; ++k) {
    const size_t end = line.find(';', at);
    if (end == std::string::npos) return false;
    *texts[k] = unescapeCacheText(std::string_view(line).substr(at, end - at));
    at = end + 1;
    if (k < 3 && at >= line.size()) return false;
  }
  // After "p;n;v;i;" the position equals the line's length: strtol meets the terminating null and
  // gives kind 0, and the line is still accepted.
  bool hadEnd = false;
  r.kind = nextNumber(line, at, hadEnd);
  if (hadEnd) r.reserved = nextNumber(line, at, hadEnd);
  if (hadEnd) {
    const size_t end = line.find(';', at);
    if (end != std::string::npos && line.compare(at, end - at, "1") == 0) {
      r.ioKnown = 1;
      at = end + 1;
      r.ins = nextNumber(line, at, hadEnd);
      r.outs = nextNumber(line, at, hadEnd);
    }
  }
  // Reached only on success, so a refused line leaves the caller's record untouched.
  out = std::move(r);
  return true;
}

}  // namespace korvane
