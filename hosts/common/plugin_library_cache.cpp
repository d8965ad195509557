#include "hosts/common/plugin_library_cache.h"

#include <utility>

#include "platform/library_loader.h"
#include "runtime/log.h"

namespace korvane {

PluginLibraryCache::PluginLibraryCache(PluginLibraryHooks hooks) : hooks_(std::move(hooks)) {}

void* PluginLibraryCache::load(const std::string& path) {
  auto held = handles_.find(path);
  if (held != handles_.end()) {
    ++counts_[path];
    return held->second;
  }
  platform::LibraryOpenResult opened =
      platform::openLibrary(hooks_.libraryFile ? hooks_.libraryFile(path) : path);
  if (!opened.handle) {
    logError("LoadLibrary failed for " + path + " with " + opened.error);
  } else if (hooks_.afterOpen && !hooks_.afterOpen(opened.handle, path)) {
    platform::closeLibrary(opened.handle);
    opened.handle = nullptr;
  }
  handles_[path] = opened.handle;
  counts_[path] = 1;
  return opened.handle;
}

void PluginLibraryCache::release(const std::string& path) {
  auto count = counts_.find(path);
  if (count == counts_.end()) return;
  if (count->second > 1) {
    --count->second;
    return;
  }
  void* module = handles_[path];
  if (module) {
    if (hooks_.beforeClose) hooks_.beforeClose(module, path);
    platform::closeLibrary(module);
  }
  handles_.erase(path);
  counts_.erase(count);
}

int32_t PluginLibraryCache::referenceCount(const std::string& path) const {
  auto count = counts_.find(path);
  return count == counts_.end() ? 0 : count->second;
}

void* PluginLibraryCache::handle(const std::string& path) const {
  auto held = handles_.find(path);
  return held == handles_.end() ? nullptr : held->second;
}

}  // namespace korvane
