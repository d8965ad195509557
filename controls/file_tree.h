#pragma once
// The tree the file listers show: the files a recursive search finds below a folder, one folder
// node per path component and one file node per file, each node's type holding its item id. Also
// the filtered child listing every browser source follows: a file is listed when the filter takes
// it, a folder when some file anywhere below it is taken. GUI thread only.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "runtime/tree.h"

namespace korvane {

// What a fill builds besides the nodes themselves.
struct FileTreeIndex {
  std::map<uint64_t, TreeNode*> nodes;     // every node made, by id
  std::map<uint64_t, std::string> paths;   // file id -> path as found
  int32_t depth = 0;                       // the most path components of a file
};

inline uint64_t fileTreeId(const TreeNode* node) { return uint64_t(uint32_t(node->type())); }

// The full paths of the files below folder matching any of the wildcards (every file when there
// is none), in ascending byte order. A folder that does not exist gives none.
std::set<std::string> findFilesBelow(const std::string& folder,
                                     const std::vector<std::string>& wildcards);

// The part of a found path after folder and one separator, with '/' as separator.
std::string relativeFilePath(const std::string& folder, const std::string& path);

// Adds the files (paths beginning with folder and one separator) below root: a missing folder
// node is made per component, matched by name among the current node's children, then the file's
// node; new nodes take ids from nextId upwards and are recorded in index.
void addFilesToTree(TreeNode& root, const std::string& folder, const std::set<std::string>& paths,
                    uint64_t& nextId, FileTreeIndex& index);

// True when some node without children at or below node passes accept (depth first, stopping
// at the first).
template <class Accept>
bool anyFileAccepted(const TreeNode& node, Accept& accept) {
  if (node.childCount() == 0) return accept(fileTreeId(&node));
  std::vector<TreeNode*> children;
  node.copyChildren(children);
  for (const TreeNode* child : children)
    if (anyFileAccepted(*child, accept)) return true;
  return false;
}

// Calls append (id, name) for each child of node in order; with filtering on, a file child only
// when accept takes it and a folder child only when some file below it is taken.
template <class Accept, class Append>
void listTreeChildren(const TreeNode& node, bool filtering, Accept accept, Append append) {
  std::vector<TreeNode*> children;
  node.copyChildren(children);
  for (const TreeNode* child : children)
    if (!filtering || anyFileAccepted(*child, accept)) append(fileTreeId(child), child->name());
}

}  // namespace korvane
