#include "controls/file_tree.h"

#include <algorithm>

#include "runtime/file_search.h"
#include "runtime/files.h"
#include "runtime/strings.h"

namespace korvane {

std::set<std::string> findFilesBelow(const std::string& folder,
                                     const std::vector<std::string>& wildcards) {
  std::set<std::string> found;
  if (folder.empty()) return found;
  if (wildcards.empty()) {
    findFilesRecursive(folder, "*.*", found);
  } else {
    for (const std::string& wildcard : wildcards) findFilesRecursive(folder, wildcard, found);
  }
  return found;
}

std::string relativeFilePath(const std::string& folder, const std::string& path) {
  std::string relative;
  if (path.size() > folder.size()) toSystemSlashes(path.substr(folder.size() + 1), relative);
  return relative;
}

void addFilesToTree(TreeNode& root, const std::string& folder, const std::set<std::string>& paths,
                    uint64_t& nextId, FileTreeIndex& index) {
  std::vector<std::string> parts;
  for (const std::string& path : paths) {
    const std::string relative = relativeFilePath(folder, path);
    if (relative.empty()) continue;
    parts.clear();
    splitString(relative, "/", parts);
    index.depth = std::max(index.depth, int32_t(parts.size()));
    TreeNode* node = &root;
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      TreeNode* next = last ? nullptr : node->findChild(parts[i]);
      if (next == nullptr) {
        const uint64_t id = nextId++;
        next = new TreeNode(int32_t(id), node);
        next->setName(parts[i]);
        node->addChild(next);
        index.nodes[id] = next;
        if (last) index.paths[id] = path;
      }
      node = next;
    }
  }
}

}  // namespace korvane
