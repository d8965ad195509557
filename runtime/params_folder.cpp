#include "runtime/params_folder.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>

#include "platform/folders.h"

namespace korvane {

namespace {

std::atomic<int64_t> gParamsFileTime{0};

}  // namespace

std::string paramsFileFolder() {
  const char* runtimeDir = ::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtimeDir != nullptr && runtimeDir[0] == '/' && ::stat(runtimeDir, &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    std::string folder = runtimeDir;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return platform::privateTempDirectory();
}

std::string paramsFilePath() { return paramsFileFolder() + "/zimble.params"; }

int64_t paramsFileTime() { return gParamsFileTime.load(std::memory_order_acquire); }
void setParamsFileTime(int64_t time) { gParamsFileTime.store(time, std::memory_order_release); }

int64_t currentParamsFileTime() {
  struct stat st;
  if (::lstat(paramsFilePath().c_str(), &st) != 0) return 0;
  return int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

}  // namespace korvane
