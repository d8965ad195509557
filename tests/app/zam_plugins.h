// The machine's Zam plug-ins (Debian's zam-plugins) for tests of the real program: linked into
// a private home's plug-in folders, and the type ids the program's scans wrote to its caches.

#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/clap/host/clap_plugin_record.h"
#include "hosts/common/vst2_plugin_entry.h"
#include "hosts/vst3/host/vst3_class_record.h"
#include "tests/app/startup_support.h"

namespace zamtest {

// The Zam plug-ins of a system folder, linked into folder; false when there are none.
inline bool linkZam(const std::string& systemFolder, const std::string& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(systemFolder, error)) return false;
  bool any = false;
  for (const auto& entry : std::filesystem::directory_iterator(systemFolder, error)) {
    if (entry.path().filename().string().rfind("Za", 0) != 0) continue;
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(entry.path(), std::filesystem::path(folder) / entry.path().filename());
    any = true;
  }
  return any;
}

// The type ids of a cache file's records, through the format's line reader.
template <class Record, class Parse, class IdOf>
std::vector<std::string> cachedIds(const std::string& cache, Parse parse, IdOf idOf) {
  std::vector<std::string> ids;
  std::istringstream in(startup_test::readFile(cache));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Record record;
    if (parse(line, record)) ids.push_back(idOf(record));
  }
  return ids;
}

// The type ids of the VST 2.x, VST3 and CLAP caches in a program's log folder, in that order.
inline std::vector<std::string> cachedPluginIds(const std::string& logFolder) {
  std::vector<std::string> ids = cachedIds<korvane::VSTPluginEntry>(
      logFolder + "/vst_x64.cache", korvane::parseVSTCacheLine,
      [](const korvane::VSTPluginEntry& e) { return e.typeId; });
  for (const std::string& id : cachedIds<korvane::VST3ClassRecord>(
           logFolder + "/vst3_x64.cache", korvane::parseVST3CacheLine,
           [](const korvane::VST3ClassRecord& r) { return r.typeId; }))
    ids.push_back(id);
  for (const std::string& id : cachedIds<korvane::CLAPPluginRecord>(
           logFolder + "/clap_x64.cache", korvane::parseCLAPCacheLine,
           [](const korvane::CLAPPluginRecord& r) { return r.id; }))
    ids.push_back(id);
  return ids;
}

}  // namespace zamtest
