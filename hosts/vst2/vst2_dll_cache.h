#pragma once
// The process-wide cache of VST 2.x libraries (also used for the program's own plug-in
// libraries). VST 2.x libraries need no entry or exit call beyond the plug-in's entry function,
// so the cache has no hooks. Used on the GUI thread only; the application deletes it at exit.

#include "hosts/common/plugin_library_cache.h"
#include "runtime/singleton.h"

namespace korvane {

class VSTDLLCache : public PluginLibraryCache, public Singleton<VSTDLLCache> {
 public:
  using Singleton<VSTDLLCache>::instance;
  // release(path) is the library release; the singleton is deleted with destroy().
  using PluginLibraryCache::release;

 private:
  friend class Singleton<VSTDLLCache>;
  VSTDLLCache() = default;
};

}  // namespace korvane
