#pragma once
// The absolute path of a source file named by __FILE__, in the tree this test program was built
// from. The compiler cache serves objects compiled in another checkout of the same sources (CI
// builds a fresh clone in another folder), so __FILE__ may name that checkout's file, or a path
// relative to its build folder. Either is taken to the same file in this tree: the source folder
// that the build folder (found above the test program as the folder holding CMakeCache.txt)
// names.

#include <algorithm>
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

inline bool isUnder(const std::filesystem::path& path, const std::filesystem::path& root) {
  return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
}

}  // namespace detail

inline std::string sourceFile(const std::string& file) {
  namespace fs = std::filesystem;
  const fs::path build = detail::buildFolder();
  fs::path path(file);
  if (path.is_relative()) path = build / path;
  path = path.lexically_normal();
  const fs::path root = detail::sourceRoot(build).lexically_normal();
  if (root.empty() || detail::isUnder(path, root)) return path.string();
  // Another checkout's file: the longest tail of its path that this tree holds.
  for (auto from = std::next(path.begin()); from != path.end(); ++from) {
    fs::path tail;
    for (auto part = from; part != path.end(); ++part) tail /= *part;
    if (fs::exists(root / tail)) return (root / tail).string();
  }
  return path.string();
}

// The folder of that source file.
inline std::string sourceFolder(const std::string& file) {
  return std::filesystem::path(sourceFile(file)).parent_path().string();
}

}  // namespace testenv
