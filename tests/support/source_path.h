#pragma once
// The absolute path of a source file named by __FILE__. A compiler cache that rewrites paths
// relative to the build folder gives __FILE__ relative to it: such a path is taken from the
// build folder, found above the test program as the folder holding CMakeCache.txt.

#include <filesystem>
#include <string>

namespace testenv {

inline std::string sourceFile(const std::string& file) {
  std::filesystem::path path(file);
  if (path.is_relative()) {
    std::filesystem::path build = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    while (!build.empty() && build != build.root_path() &&
           !std::filesystem::exists(build / "CMakeCache.txt")) {
      build = build.parent_path();
    }
    path = build / path;
  }
  return path.lexically_normal().string();
}

// The folder of that source file.
inline std::string sourceFolder(const std::string& file) {
  return std::filesystem::path(sourceFile(file)).parent_path().string();
}

}  // namespace testenv
