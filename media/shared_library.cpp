#include "media/shared_library.h"

#include "platform/library_loader.h"

namespace korvane {

void* openSharedLibrary(const std::string& path, LogKind failureKind) {
  platform::LibraryOpenResult opened = platform::openLibrary(path);
  if (!opened.handle) {
    writeLogLine(failureKind, "LoadLibrary(" + path + ") failed!, error=" + opened.error);
  }
  return opened.handle;
}

std::string sharedLibraryPath(void* module) { return platform::loadedLibraryPath(module); }

}  // namespace korvane
