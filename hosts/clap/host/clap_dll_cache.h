#pragma once
// The ".clap" libraries loaded by the process, shared by every CLAP module and the probing host:
// one load per path with a count of holders (the shared plug-in library cache). The library's
// "clap_entry" gets its init (with the path) after the load and its deinit before the last
// release unloads it. A library without "clap_entry" or whose init answers false counts as a
// failed load: it is closed at once, deinit is never called, and the path keeps a null handle
// until its references are released. GUI thread only.

#include <string>

#include "hosts/clap/abi/clap_abi.h"
#include "hosts/common/plugin_library_cache.h"
#include "runtime/singleton.h"

namespace korvane {

class CLAPDLLCache : public Singleton<CLAPDLLCache>, public PluginLibraryCache {
 public:
  CLAPDLLCache();

  using PluginLibraryCache::load;
  using PluginLibraryCache::release;

  // The entry of a loaded library, or null.
  static const clap::clap_plugin_entry* entry(void* handle);
  // The library's plug-in factory ("clap.plugin-factory"), or null.
  static const clap::clap_plugin_factory* pluginFactory(void* handle);
};

}  // namespace korvane
