#include "hosts/vst3/host/vst3_dll_cache.h"

#include <dlfcn.h>

#include "hosts/common/plugin_scan.h"
#include "hosts/vst3/abi/vst3_interfaces.h"
#include "runtime/log.h"

namespace korvane {

void* VST3DLLCache::load(const std::string& modulePath, bool& initFailed) {
  auto known = handles_.find(modulePath);
  if (known != handles_.end()) {
    ++counts_[modulePath];
    return known->second;
  }
  const std::string library = pluginLibraryPath(modulePath);
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle) {
    if (auto entry = reinterpret_cast<vst3::ModuleEntryProc>(symbol(handle, "ModuleEntry"))) {
      if (!entry(handle)) initFailed = true;
    }
  } else {
    const char* why = ::dlerror();
    logError("LoadLibrary failed for " + modulePath + " with " + (why ? why : "unknown error"));
  }
  handles_[modulePath] = handle;
  counts_[modulePath] = 1;
  return handle;
}

void VST3DLLCache::release(const std::string& modulePath, bool skipExit) {
  auto count = counts_.find(modulePath);
  if (count == counts_.end()) return;
  if (count->second > 1) {
    --count->second;
    return;
  }
  void* handle = handles_[modulePath];
  if (handle) {
    if (!skipExit) {
      if (auto exit = reinterpret_cast<vst3::ModuleExitProc>(symbol(handle, "ModuleExit"))) exit();
    }
    ::dlclose(handle);
  }
  handles_.erase(modulePath);
  counts_.erase(count);
}

void* VST3DLLCache::symbol(void* handle, const char* name) {
  return handle ? ::dlsym(handle, name) : nullptr;
}

int VST3DLLCache::count(const std::string& modulePath) const {
  auto it = counts_.find(modulePath);
  return it == counts_.end() ? 0 : it->second;
}

}  // namespace korvane
