#include "hosts/common/plugin_failures.h"

#include <fstream>
#include <vector>

#include "hosts/common/plugin_scan.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

// Tabs and line ends of a text would break its line.
std::string oneField(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

}  // namespace

void PluginFailures::open(const std::string& file) {
  file_ = file;
  entries_.clear();
  if (file_.empty()) return;
  readPluginCacheLines(file_, [this](const std::string& line) {
    std::vector<std::string> parts;
    splitFields(line, "\t", parts);
    if (parts.size() < 4 || parts[0].empty()) return;
    Entry& entry = entries_[parts[0]];
    std::vector<std::string> ids;
    splitString(parts[1], ",", ids);
    for (const std::string& id : ids) {
      if (!id.empty()) entry.typeIds.insert(id);
    }
    entry.name = parts[2];
    entry.reason = parts[3];
  });
}

void PluginFailures::leaving(const std::string& path, const std::string& typeId,
                             const std::string& name) {
  Entry& entry = leaving_[path];
  entry.typeIds.insert(typeId);
  if (entry.name.empty()) entry.name = name;
}

void PluginFailures::failed(const std::string& path, const std::string& reason) {
  Entry entry;
  if (auto known = entries_.find(path); known != entries_.end()) entry = known->second;
  if (auto left = leaving_.find(path); left != leaving_.end()) {
    entry.typeIds.insert(left->second.typeIds.begin(), left->second.typeIds.end());
    entry.name = left->second.name;
    leaving_.erase(left);
  }
  if (entry.typeIds.empty()) return;
  entry.reason = reason;
  entries_[path] = entry;
  changed_ = true;
}

void PluginFailures::loaded(const std::string& path) {
  leaving_.erase(path);
  if (entries_.erase(path) != 0) changed_ = true;
}

bool PluginFailures::find(const std::string& typeId, FailedPlugin& out) const {
  for (const auto& [path, entry] : entries_) {
    if (entry.typeIds.count(typeId) == 0) continue;
    out = {entry.name, path, entry.reason};
    return true;
  }
  return false;
}

std::vector<FailedPlugin> PluginFailures::all() const {
  std::vector<FailedPlugin> out;
  for (const auto& [path, entry] : entries_) out.push_back({entry.name, path, entry.reason});
  return out;
}

void PluginFailures::write() {
  if (!changed_ || file_.empty()) return;
  changed_ = false;
  std::ofstream out(file_, std::ios::binary | std::ios::trunc);
  for (const auto& [path, entry] : entries_) {
    std::string ids;
    for (const std::string& id : entry.typeIds) ids += (ids.empty() ? "" : ",") + oneField(id);
    writePluginCacheLine(out, oneField(path) + "\t" + ids + "\t" + oneField(entry.name) + "\t" +
                                  oneField(entry.reason));
  }
}

}  // namespace korvane
