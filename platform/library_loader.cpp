/*
 * Opens, queries and closes shared libraries through the dynamic loader, and can pin libraries so
 * they stay mapped. A process-wide flag, once set, turns closing into a no-op that reports
 * success. Separately, each ViewLibraries compares snapshots of the loaded libraries: opening
 * takes the baseline, and keepLoaded pins whatever has appeared since, so opening must come first.
 */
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
  // Clears any earlier loader error, so the text read after a failed dlopen belongs to this call.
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

namespace {

using LoadedLibraries = std::set<std::pair<std::string, uintptr_t>>;

LoadedLibraries loadedLibraries() {
  LoadedLibraries loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        // The program itself has no name.
        if (info->dlpi_name && info->dlpi_name[0])
          static_cast<LoadedLibraries*>(out)->emplace(info->dlpi_name, info->dlpi_addr);
        // Zero continues the walk; any other value would end it at this library.
        return 0;
      },
      &loaded);
  return loaded;
}

}  // namespace

void ViewLibraries::opening() {
  known_ = loadedLibraries();
  opened_ = true;
}

void ViewLibraries::keepLoaded() {
  if (!opened_) return;
  for (const auto& library : loadedLibraries()) {
    // insert also records the library as known, so a second call pins only newer arrivals.
    if (!known_.insert(library).second) continue;
    // The reference is never given back. A name the loader does not find again (the kernel's
    // vDSO) is no library to keep.
    dlopen(library.first.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
}

std::string loadedLibraryPath(void* handle) {
  link_map* map = nullptr;
  if (handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
      map->l_name[0]) {
    return map->l_name;
  }
  return std::string();
}

}  // namespace platform
