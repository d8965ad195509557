#include "app/override_file.h"

#include <cctype>
#include <climits>
#include <fstream>
#include <mutex>

#include "platform/folders.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "runtime/strings.h"

namespace korvane {
namespace app {

namespace {

std::mutex& tableLock() {
  static std::mutex lock;
  return lock;
}

IniOverrideTable& table() {
  static IniOverrideTable overrides;
  return overrides;
}

}  // namespace

std::string overrideFilePath(const std::string& folder, const std::string& executablePath) {
  if (folder.empty()) return {};
  const size_t slash = executablePath.rfind('/');
  if (slash == std::string::npos || slash + 1 >= executablePath.size()) return {};
  std::string path = folder;
  if (path.back() != '/') path += '/';
  return path + executablePath.substr(slash + 1) + ".ini";
}

void parseIniOverrides(std::istream& in, IniOverrideTable& out) {
  std::string line;
  while (readLine(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key, value;
    trimString(line.substr(0, equals), key);
    trimString(line.substr(equals + 1), value);
    out[key] = value;
  }
}

bool readIniOverridesFrom(const std::string& folder, const std::string& executablePath) {
  const std::string path = overrideFilePath(folder, executablePath);
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  IniOverrideTable read;
  parseIniOverrides(in, read);
  std::lock_guard<std::mutex> lock(tableLock());
  for (auto& [key, value] : read) table()[key] = std::move(value);
  return true;
}

bool readIniOverrides() {
  std::string folder;
  if (!readRegistryString(settingsRoot, Application_baseDir_x64, folder)) {
    return false;
  }
  return readIniOverridesFrom(folder, platform::programPath());
}

int parseOverrideInt(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

bool getIniOverrideInt(const std::string& key, int& out) {
  std::lock_guard<std::mutex> lock(tableLock());
  const auto it = table().find(key);
  if (it == table().end()) return false;
  out = parseOverrideInt(it->second);
  return true;
}

bool getIniOverrideString(const std::string& key, std::string& out) {
  std::lock_guard<std::mutex> lock(tableLock());
  const auto it = table().find(key);
  if (it == table().end()) return false;
  out = it->second;
  return true;
}

void clearIniOverrides() {
  std::lock_guard<std::mutex> lock(tableLock());
  table().clear();
}

}  // namespace app
}  // namespace korvane
