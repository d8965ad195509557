#include "runtime/config_keys.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/settings_store.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// Written at start-up, read afterwards from any thread.
std::mutex overridesMutex;
std::map<std::string, std::string, platform::CaseInsensitiveLess> overrides;

std::string_view trimBlanks(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string composeKey(std::initializer_list<std::string_view> parts) {
  std::string key;
  bool first = true;
  for (std::string_view part : parts) {
    if (!first) key += keySeparator;
    key += part;
    first = false;
  }
  return key;
}

bool loadIniOverrides(const std::string& path) {
  std::map<std::string, std::string, platform::CaseInsensitiveLess> loaded;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno != ENOENT) {
      logErrorf("Override file %s cannot be read: %s", path.c_str(), std::strerror(errno));
    }
    clearIniOverrides();
    return false;
  }
  std::string raw;
  for (size_t number = 1; std::getline(in, raw); ++number) {
    std::string_view line = raw;
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    line = trimBlanks(line);
    if (line.empty() || line[0] == ';' || line[0] == '#' || line[0] == '[') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      logErrorf("Override file %s: line %zu has no '=' and is ignored", path.c_str(), number);
      continue;
    }
    loaded[std::string(trimBlanks(line.substr(0, eq)))] =
        std::string(trimBlanks(line.substr(eq + 1)));
  }
  std::lock_guard<std::mutex> lock(overridesMutex);
  overrides = std::move(loaded);
  return true;
}

void clearIniOverrides() {
  std::lock_guard<std::mutex> lock(overridesMutex);
  overrides.clear();
}

bool getIniOverrideText(const std::string& key, std::string& value) {
  std::lock_guard<std::mutex> lock(overridesMutex);
  auto it = overrides.find(key);
  if (it == overrides.end()) return false;
  value = it->second;
  return true;
}

bool getIniOverrideInt(const std::string& key, int& value) {
  std::string text;
  if (!getIniOverrideText(key, text)) return false;
  std::string_view digits = text;
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  int parsed = 0;
  const char* end = digits.data() + digits.size();
  auto [ptr, ec] = std::from_chars(digits.data(), end, parsed);
  value = (ec == std::errc() && ptr == end && !digits.empty()) ? parsed : 0;
  return true;
}

}  // namespace korvane
