#include "runtime/file_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/strings.h"

namespace korvane {
namespace {

// Iterative wildcard match with one backtrack point per "*".
bool wildcardMatch(const char* name, size_t nameLength, const char* pattern, size_t patternLength) {
  size_t n = 0, p = 0;
  size_t starP = std::string::npos, starN = 0;
  while (n < nameLength) {
    if (p < patternLength && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < patternLength &&
               (pattern[p] == '?' || asciiLower(pattern[p]) == asciiLower(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < patternLength && pattern[p] == '*') ++p;
  return p == patternLength;
}

using FolderId = std::pair<dev_t, ino_t>;

}  // namespace

bool matchesFilePattern(const std::string& name, const std::string& pattern) {
  if (pattern == "*.*") return true;
  return wildcardMatch(name.data(), name.size(), pattern.data(), pattern.size());
}

void findFilesRecursive(const std::string& folder, const std::string& pattern,
                        std::set<std::string>& found) {
  std::string start;
  toSystemPath(folder, start);
  if (start.empty()) return;
  std::set<FolderId> visited;
  struct stat st;
  if (::stat(start.c_str(), &st) == 0) visited.insert({st.st_dev, st.st_ino});

  // Breadth first, level by level. Within a level real folders are claimed
  // before folders reached through links, and names are taken in byte
  // order, so which path of a folder reached twice is searched is stable.
  std::vector<std::string> level{start};
  std::vector<std::string> next;
  std::vector<std::string> linked;
  std::vector<std::pair<std::string, unsigned char>> entries;
  while (!level.empty()) {
    next.clear();
    linked.clear();
    for (const std::string& dir : level) {
      DIR* handle = ::opendir(dir.c_str());
      if (handle == nullptr) {
        logErrorf("findFilesRecursive: cannot read folder '%s': %s", dir.c_str(),
                  std::strerror(errno));
        continue;
      }
      entries.clear();
      while (const dirent* entry = ::readdir(handle))
        entries.emplace_back(entry->d_name, entry->d_type);
      ::closedir(handle);
      std::sort(entries.begin(), entries.end());

      for (auto& [name, type] : entries) {
        std::string path = dir + "/" + name;
        bool folderEntry = type == DT_DIR;
        bool fileEntry = type == DT_REG;
        const bool link = type == DT_LNK;
        if (type == DT_UNKNOWN || link) {
          // Links count as what they point to; broken links are skipped.
          if (::stat(path.c_str(), &st) != 0) continue;
          folderEntry = S_ISDIR(st.st_mode);
          fileEntry = S_ISREG(st.st_mode);
        }
        if (folderEntry) {
          if (name[0] == '.') continue;  // ".", ".." and hidden folders
          if (link) {
            linked.push_back(std::move(path));
            continue;
          }
          if (::stat(path.c_str(), &st) != 0) continue;
          if (visited.insert({st.st_dev, st.st_ino}).second) next.push_back(std::move(path));
        } else if (fileEntry && matchesFilePattern(name, pattern)) {
          // Only plain files: opening a pipe or device found by a scan could block.
          found.insert(std::move(path));
        }
      }
    }
    for (std::string& path : linked) {
      if (::stat(path.c_str(), &st) != 0) continue;
      if (visited.insert({st.st_dev, st.st_ino}).second) next.push_back(std::move(path));
    }
    level.swap(next);
  }
}

}  // namespace korvane
