#pragma once
// The control set's own browser source interface and its file lister: the files matching a
// wildcard in a folder and its sub-folders, as a tree of folders and files addressed by 64-bit
// ids (0 is the root). GUI thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/file_tree.h"

namespace VSTGUI {

class CBrowserDataSource;

// One child of a listing.
struct CBrowserItem {
  uint64_t id = 0;
  std::string name;
};

// Decides which files a filtered listing shows.
class CBrowserDataSourceFilter {
 public:
  virtual ~CBrowserDataSourceFilter() = default;
  virtual bool accepts(CBrowserDataSource& source, uint64_t id) = 0;
};

class CBrowserDataSource {
 public:
  explicit CBrowserDataSource(void* owner) : owner(owner) {}
  virtual ~CBrowserDataSource() = default;
  CBrowserDataSource(const CBrowserDataSource&) = delete;
  CBrowserDataSource& operator=(const CBrowserDataSource&) = delete;

  virtual bool hasChildren(uint64_t id) = 0;
  // Appends the shown children of id; false, out untouched, for an unknown id.
  virtual bool getChildren(uint64_t id, std::vector<CBrowserItem>& out,
                           CBrowserDataSourceFilter* filter) = 0;
  virtual bool getName(uint64_t id, std::string& out) = 0;
  virtual bool getPath(uint64_t id, std::string& out) = 0;
  virtual int32_t getDepth() = 0;

  void* getOwner() const { return owner; }

 private:
  void* owner;
};

class CBrowserDataSourceFileLister : public CBrowserDataSource {
 public:
  // Lists the files matching wildcard ("*.*" when empty) below folder; a folder that does not
  // exist gives an empty tree.
  CBrowserDataSourceFileLister(void* owner, const std::string& folder, const std::string& wildcard);
  ~CBrowserDataSourceFileLister() override = default;

  bool hasChildren(uint64_t id) override;
  bool getChildren(uint64_t id, std::vector<CBrowserItem>& out,
                   CBrowserDataSourceFilter* filter) override;
  // The node's name.
  bool getName(uint64_t id, std::string& out) override;
  // A file's full path; a folder is known but has no path (empty).
  bool getPath(uint64_t id, std::string& out) override;
  int32_t getDepth() override { return index.depth; }

 private:
  korvane::TreeNode* find(uint64_t id) const;

  std::unique_ptr<korvane::TreeNode> root;
  korvane::FileTreeIndex index;
};

}  // namespace VSTGUI
