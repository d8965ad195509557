#pragma once
// Opening shared libraries at run time: the one wrapper over dlopen, dlsym and dlclose.

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace platform {

struct LibraryOpenResult {
  void* handle = nullptr;
  std::string error;  // the loader's reason when handle is null
};

// dlopen with RTLD_NOW | RTLD_LOCAL: every symbol is bound at once and none leaks into the
// global namespace. An empty path fails with "empty library name".
LibraryOpenResult openLibrary(const std::string& path);

// The address of an exported symbol, or null.
void* findLibrarySymbol(void* handle, const char* name);

// dlclose; a null handle is ignored. False when the loader refused. After keepLibrariesToExit
// the library stays loaded (its reference is kept) and the answer is true.
bool closeLibrary(void* handle);

// From now on closeLibrary unloads nothing, to the end of the process: at exit, what plug-ins
// keep in their own globals stays where it was (a library unloaded at exit gains nothing, and
// its memory would look leaked to a leak checker). Any thread.
void keepLibrariesToExit();

// The libraries a plug-in's own view brings into the process (its drawing back end: GL drivers
// and the like) and unloads when it closes stay loaded to the end of the process, as the
// plug-ins' own libraries do: what they keep in their globals stays where it was, and at exit a
// leak checker finds it there (or names the library that allocated it), not in an unloaded
// module. A view opened again finds them loaded. One per view; GUI thread only.
class ViewLibraries {
 public:
  // Notes the libraries loaded now: called just before the view opens.
  void opening();
  // Every library loaded since opening gets a reference that unloads nothing (dlopen with
  // RTLD_NOLOAD | RTLD_NODELETE): called once the view is open and again just before it closes,
  // for what the view loaded while it was open. Nothing before opening.
  void keepLoaded();

 private:
  bool opened_ = false;
  std::set<std::pair<std::string, uintptr_t>> known_;  // name and load address
};

// Full path the loader found the library at (empty when unknown).
std::string loadedLibraryPath(void* handle);

}  // namespace platform
