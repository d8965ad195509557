#include "runtime/settings.h"

#include <memory>
#include <mutex>

#include "platform/settings_store.h"
#include "runtime/log.h"

namespace korvane {

namespace {

using platform::SettingValue;

// The settings file of the current settings folder; made again when the folder
// changes (tests, portable set-ups). Never destroyed, so reads from late static
// destructors still work.
std::shared_ptr<platform::SettingsFile> userSettings() {
  static auto* mutex = new std::mutex;
  static auto* file = new std::shared_ptr<platform::SettingsFile>;
  std::string folder = platform::settingsFolder();
  std::lock_guard<std::mutex> lock(*mutex);
  if (!*file || (*file)->folder() != folder) {
    *file = std::make_shared<platform::SettingsFile>(
        std::move(folder), [](const std::string& text) { logError(text); });
  }
  return *file;
}

std::string numberedName(std::string_view baseName, size_t number) {
  std::string name(baseName);
  name += std::to_string(number);
  return name;
}

bool writeValue(std::string_view keyPath, std::string_view valueName, SettingValue value) {
  return userSettings()->update(
      [&](platform::SettingsTree& tree) { tree.set(keyPath, valueName, std::move(value)); });
}

}  // namespace

bool readRegistryInt(std::string_view keyPath, std::string_view valueName, int& value) {
  const auto v = userSettings()->get(keyPath, valueName);
  if (!v || v->type != SettingValue::Type::Int) return false;
  value = v->number;
  return true;
}

int registryIntOr(std::string_view keyPath, std::string_view valueName, int fallback) {
  int value = fallback;
  readRegistryInt(keyPath, valueName, value);
  return value;
}

bool readRegistryString(std::string_view keyPath, std::string_view valueName, std::string& value,
                        int root) {
  const auto v = root == settingsRootCurrentUser ? userSettings()->get(keyPath, valueName)
                                                 : platform::readMachineValue(keyPath, valueName);
  if (!v || v->type != SettingValue::Type::Text) return false;
  value = v->text;
  return true;
}

bool readRegistryStringList(std::string_view keyPath, std::string_view baseName,
                            std::vector<std::string>& list) {
  platform::SettingsTree tree;
  if (!userSettings()->load(tree)) return true;
  for (size_t i = 1;; ++i) {
    const SettingValue* v = tree.find(keyPath, numberedName(baseName, i));
    if (!v || v->type != SettingValue::Type::Text) break;
    list.push_back(v->text);
  }
  return true;
}

bool writeRegistryInt(std::string_view keyPath, std::string_view valueName, int value) {
  return writeValue(keyPath, valueName, SettingValue::ofInt(value));
}

bool writeRegistryString(std::string_view keyPath, std::string_view valueName,
                         std::string_view value) {
  return writeValue(keyPath, valueName, SettingValue::ofText(std::string(value)));
}

bool writeRegistryDefaultValue(std::string_view keyPath, std::string_view subKeyName,
                               std::string_view value) {
  std::string subKey(keyPath);
  subKey += '\\';
  subKey += subKeyName;
  return userSettings()->update([&](platform::SettingsTree& tree) {
    tree.createKey(keyPath);
    tree.set(subKey, "", SettingValue::ofText(std::string(value)));
  });
}

bool writeRegistryStringList(std::string_view keyPath, std::string_view baseName,
                             const std::vector<std::string>& list) {
  size_t kept = list.size();
  while (kept > 0 && list[kept - 1].empty()) --kept;
  return userSettings()->update([&](platform::SettingsTree& tree) {
    if (kept > 0) tree.createKey(keyPath);
    for (size_t i = 0; i < kept; ++i) {
      tree.set(keyPath, numberedName(baseName, i + 1), SettingValue::ofText(list[i]));
    }
    // Drop what would otherwise be read back after the list's end.
    for (size_t number = kept + 1; tree.erase(keyPath, numberedName(baseName, number)); ++number) {
    }
  });
}

bool flushSettings(std::string_view) { return true; }

}  // namespace korvane
