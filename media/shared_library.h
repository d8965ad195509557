#pragma once
// Loading the audio libraries by name at run time.

#include <string>

#include "runtime/log.h"

namespace korvane {

// dlopen of a file path or soname; on failure writes
// "LoadLibrary(<path>) failed!, error=<reason>" as a line of the given kind
// and gives null. The library is never unloaded.
void* openSharedLibrary(const std::string& path, LogKind failureKind);

// Full path of a loaded library (the name it was opened by when unknown).
std::string sharedLibraryPath(void* module);

}  // namespace korvane
