/*
 * Supplies the steps that the shared library cache runs after opening and before closing a CLAP
 * library, and finds a library's entry and plug-in factory from its handle. Nothing is stored
 * here: both hooks and pluginFactory look the symbol up again through entry().
 */
#include "hosts/clap/host/clap_dll_cache.h"

#include "platform/library_loader.h"
#include "runtime/log.h"

namespace korvane {

namespace {

PluginLibraryHooks clapHooks() {
  PluginLibraryHooks hooks;
  hooks.afterOpen = [](void* handle, const std::string& path) {
    const clap::clap_plugin_entry* e = CLAPDLLCache::entry(handle);
    if (!e || !e->init) {
      logError("no clap_entry in " + path);
      return false;
    }
    if (!e->init(path.c_str())) {
      logError("clap_entry init failed for " + path);
      return false;
    }
    return true;
  };
  hooks.beforeClose = [](void* handle, const std::string&) {
    const clap::clap_plugin_entry* e = CLAPDLLCache::entry(handle);
    if (e && e->deinit) e->deinit();
  };
  return hooks;
}

}  // namespace

CLAPDLLCache::CLAPDLLCache() : PluginLibraryCache(clapHooks()) {}

const clap::clap_plugin_entry* CLAPDLLCache::entry(void* handle) {
  if (!handle) return nullptr;
  return static_cast<const clap::clap_plugin_entry*>(platform::findLibrarySymbol(handle, "clap_entry"));
}

const clap::clap_plugin_factory* CLAPDLLCache::pluginFactory(void* handle) {
  const clap::clap_plugin_entry* e = entry(handle);
  if (!e || !e->get_factory) return nullptr;
  // CLAP allows get_factory only after a successful init, so the handle has to be one that load()
  // returned and that is not yet released.
  return static_cast<const clap::clap_plugin_factory*>(e->get_factory(clap::CLAP_PLUGIN_FACTORY_ID));
}

}  // namespace korvane
