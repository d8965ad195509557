/*
 * Loads and releases module libraries through the base cache, adding the modules' entry and exit
 * calls as hooks. The hooks share two flags with load and release: entryRefused_ carries the
 * entry's answer out, skipExit_ carries the caller's wish in. Both are cleared before the call
 * returns, so neither affects the next module.
 */
#include "hosts/vst3/host/vst3_dll_cache.h"

#include "hosts/common/plugin_scan.h"
#include "hosts/vst3/abi/vst3_interfaces.h"
#include "platform/library_loader.h"

namespace korvane {

// A refusing "ModuleEntry" keeps the library loaded: the caller sees the flag and releases it
// without the exit call.
VST3DLLCache::VST3DLLCache()
    : PluginLibraryCache(PluginLibraryHooks{
          [](const std::string& modulePath) { return pluginLibraryPath(modulePath); },
          [this](void* handle, const std::string&) {
            // A library without this export does not count as refusing.
            if (auto entry = reinterpret_cast<vst3::ModuleEntryProc>(symbol(handle, "ModuleEntry")))
              entryRefused_ = !entry(handle);
            return true;
          },
          [this](void* handle, const std::string&) {
            if (skipExit_) return;
            if (auto exit = reinterpret_cast<vst3::ModuleExitProc>(symbol(handle, "ModuleExit")))
              exit();
          }}) {}

void* VST3DLLCache::load(const std::string& modulePath, bool& initFailed) {
  entryRefused_ = false;
  void* handle = PluginLibraryCache::load(modulePath);
  // Only ever set to true, so the caller must start it as false.
  if (entryRefused_) initFailed = true;
  entryRefused_ = false;
  return handle;
}

void VST3DLLCache::release(const std::string& modulePath, bool skipExit) {
  // Matters only if this release is the one that runs the exit hook.
  skipExit_ = skipExit;
  PluginLibraryCache::release(modulePath);
  skipExit_ = false;
}

void* VST3DLLCache::symbol(void* handle, const char* name) {
  return platform::findLibrarySymbol(handle, name);
}

}  // namespace korvane
