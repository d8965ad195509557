#pragma once
// The absolute path of a source file named by __FILE__. The build names the sources relative to
// the source folder (-fmacro-prefix-map), and a compiler cache that rewrites the command line's
// paths relative to the build folder names them relative to that: either is taken from the
// folders of this build, the build folder found above the test program as the folder holding
// CMakeCache.txt, and the source folder that its cache names.

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace testenv {

namespace detail {

inline std::filesystem::path buildFolder() {
  std::filesystem::path build = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  while (!build.empty() && build != build.root_path() &&
         !std::filesystem::exists(build / "CMakeCache.txt")) {
    build = build.parent_path();
  }
  return build;
}

// The source folder the build folder was configured for; empty when the cache does not say.
inline std::filesystem::path sourceRoot(const std::filesystem::path& build) {
  constexpr std::string_view kKey = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  std::ifstream cache(build / "CMakeCache.txt");
  for (std::string line; std::getline(cache, line);) {
    if (line.compare(0, kKey.size(), kKey) == 0) return line.substr(kKey.size());
  }
  return {};
}

}  // namespace detail

inline std::string sourceFile(const std::string& file) {
  namespace fs = std::filesystem;
  const fs::path path(file);
  if (path.is_absolute()) return path.lexically_normal().string();
  const fs::path build = detail::buildFolder();
  const fs::path fromBuild = (build / path).lexically_normal();
  if (fs::exists(fromBuild)) return fromBuild.string();
  const fs::path root = detail::sourceRoot(build);
  return root.empty() ? fromBuild.string() : (root / path).lexically_normal().string();
}

// The folder of that source file.
inline std::string sourceFolder(const std::string& file) {
  return std::filesystem::path(sourceFile(file)).parent_path().string();
}

}  // namespace testenv
