#pragma once
// Plug-in libraries shared by path with a reference count. Each plug-in format has one cache;
// a format whose libraries need an entry call after loading (or an exit call before unloading),
// or whose paths name a bundle rather than the library file, passes it as a hook.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace korvane {

struct PluginLibraryHooks {
  // The library file a path names (a bundle's library); without it the path itself.
  std::function<std::string(const std::string& path)> libraryFile;
  // Called once after a library was opened; false counts as a failed load (the library is
  // closed again and the path keeps a null handle).
  std::function<bool(void* handle, const std::string& path)> afterOpen;
  // Called before the library is closed at its last release.
  std::function<void(void* handle, const std::string& path)> beforeClose;
};

class PluginLibraryCache {
 public:
  explicit PluginLibraryCache(PluginLibraryHooks hooks = {});
  // Libraries still held are not unloaded: their plug-ins may still run code of them.
  virtual ~PluginLibraryCache() = default;

  // The handle of a library, opening it at the first request. Every call adds a reference,
  // a failed one too: the path then keeps a null handle and later calls answer null without
  // a new attempt until every reference is released. A failure logs
  // "LoadLibrary failed for <path> with <reason>".
  void* load(const std::string& path);
  // Drops one reference; the last one unloads the library. An unknown path is ignored.
  void release(const std::string& path);

  // References held for a path (0 when unknown).
  int32_t referenceCount(const std::string& path) const;
  // The handle held for a path (null when unknown or failed).
  void* handle(const std::string& path) const;

 private:
  PluginLibraryHooks hooks_;
  std::map<std::string, void*> handles_;
  std::map<std::string, int32_t> counts_;
};

}  // namespace korvane
