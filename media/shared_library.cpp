#include "media/shared_library.h"

#include <dlfcn.h>
#include <link.h>

namespace korvane {

void* openSharedLibrary(const std::string& path, LogKind failureKind) {
  void* module = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = path.empty() ? "empty library name" : dlerror();
    writeLogLine(failureKind, "LoadLibrary(" + path +
                                  ") failed!, error=" + std::string(reason ? reason : "unknown"));
  }
  return module;
}

std::string sharedLibraryPath(void* module) {
  link_map* map = nullptr;
  if (module && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
      map->l_name[0]) {
    return map->l_name;
  }
  return std::string();
}

}  // namespace korvane
