/*
 * Keeps one process-wide table from a module's address to its plug-in file; both functions lock
 * the same mutex, so any thread may call them.
 */
#include "model/hosted_plugin.h"

#include <map>
#include <mutex>

namespace korvane {

namespace {

std::mutex& hostedPluginMutex() {
  static std::mutex m;
  return m;
}

std::map<const Zimble*, std::string>& hostedPluginFiles() {
  static std::map<const Zimble*, std::string> table;
  return table;
}

}  // namespace

void setHostedPluginFile(const Zimble* module, const std::string& file) {
  std::lock_guard<std::mutex> lock(hostedPluginMutex());
  if (file.empty()) {
    hostedPluginFiles().erase(module);
  } else {
    hostedPluginFiles()[module] = file;
  }
}

std::string hostedPluginFile(const Zimble* module) {
  std::lock_guard<std::mutex> lock(hostedPluginMutex());
  auto it = hostedPluginFiles().find(module);
  // The string is copied while the lock is held, so a later change cannot reach the caller.
  return it == hostedPluginFiles().end() ? std::string() : it->second;
}

}  // namespace korvane
