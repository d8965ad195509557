#pragma once
// The VST3 module libraries loaded by the process, shared by every module and the probe: the
// shared plug-in library cache (one load per path and a count of holders). A module path is a
// bundle ("X.vst3" folder, its library in Contents/x86_64-linux/X.so) or a library file. Its
// "ModuleEntry" runs (given the library handle) at the first load, "ModuleExit" at the last
// release unless the entry failed. A path that failed to load is remembered without a handle
// and not tried again. GUI thread.

#include <string>

#include "hosts/common/plugin_library_cache.h"
#include "runtime/singleton.h"

namespace korvane {

class VST3DLLCache : public Singleton<VST3DLLCache>, private PluginLibraryCache {
 public:
  VST3DLLCache();

  // The handle, null when the library could not be loaded; initFailed is set when the module's
  // "ModuleEntry" answered false (the handle is returned all the same).
  void* load(const std::string& modulePath, bool& initFailed);
  // Drops one reference; at the last one calls "ModuleExit" (unless skipExit) and unloads.
  void release(const std::string& modulePath, bool skipExit);
  // The library's export, or null.
  static void* symbol(void* handle, const char* name);

  int count(const std::string& modulePath) const { return referenceCount(modulePath); }

 private:
  // What the hooks report to the load and learn from the release that runs them.
  bool entryRefused_ = false;
  bool skipExit_ = false;
};

}  // namespace korvane
