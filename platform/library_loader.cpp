#include "platform/library_loader.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>

namespace platform {

LibraryOpenResult openLibrary(const std::string& path) {
  LibraryOpenResult result;
  if (path.empty()) {
    result.error = "empty library name";
    return result;
  }
  dlerror();
  result.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!result.handle) {
    const char* reason = dlerror();
    result.error = reason ? reason : "unknown";
  }
  return result;
}

void* findLibrarySymbol(void* handle, const char* name) {
  if (!handle || !name) return nullptr;
  return dlsym(handle, name);
}

namespace {
std::atomic<bool> keptToExit{false};
}  // namespace

bool closeLibrary(void* handle) {
  if (keptToExit.load(std::memory_order_acquire)) return true;
  return handle == nullptr || dlclose(handle) == 0;
}

void keepLibrariesToExit() { keptToExit.store(true, std::memory_order_release); }

std::string loadedLibraryPath(void* handle) {
  link_map* map = nullptr;
  if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
      map->l_name[0]) {
    return map->l_name;
  }
  return std::string();
}

}  // namespace platform
