#pragma once
// Opening shared libraries at run time: the one wrapper over dlopen, dlsym and dlclose.

#include <string>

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

// Full path the loader found the library at (empty when unknown).
std::string loadedLibraryPath(void* handle);

}  // namespace platform
