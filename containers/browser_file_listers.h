#pragma once
// Browser data sources over folders of files: BrowserDataSourceFileLister lists the files below
// one base folder, CZ03BrowserDataSourceFileLister several root folders side by side under one
// root. Files are found by the runtime's recursive search with the lister's wildcards (every file
// when it has none); a folder that does not exist lists nothing. An item's path is its full file
// path, its data the path relative to its folder. Listing runs on the calling thread; the busy
// flag and the stop requests let a destructor or a new root path wait for a fill that runs
// elsewhere. GUI thread otherwise.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "containers/cz01_browser_config.h"
#include "controls/file_tree.h"
#include "registry/browser/browser_data_source.h"

namespace korvane {

class BrowserDataSourceFileLister : public BrowserDataSource, public VSTGUI::BrowserFileListing {
 public:
  // wildcard and wildcards select the files (each one a pattern of the file search; empty ones
  // are skipped); fillNow lists them at once.
  BrowserDataSourceFileLister(uint64_t sourceId, const std::string& baseFolder,
                              const std::string& wildcard,
                              const std::vector<std::string>& wildcards, bool fillNow);
  ~BrowserDataSourceFileLister() override;

  bool hasChildren(uint64_t id) override;
  bool getChildren(uint64_t id, std::vector<BrowserItem>& out,
                   BrowserDataSourceFilter* filter) override;
  bool getItemPath(uint64_t id, std::string& out) override;
  // A file's path relative to the base folder; false for a folder or an unknown id.
  bool getItemData(uint64_t id, std::string& out) override;
  int32_t getMaxDepth() override { return maxDepth; }

  // False while a fill runs; else drops the tree, takes the folder and lists it when asked.
  bool setBaseDir(const std::string& folder, bool fillNow);
  // Drops the tree unless a fill runs.
  void clearContents();
  // Lists the files and tells the listeners.
  void fillContents();
  void fillIfIdle();

  bool hasTree() const { return root != nullptr; }
  bool hasBaseDir() const { return !baseFolder.empty(); }
  const std::string& getBaseDir() const { return baseFolder; }
  bool isBusy() const { return busy; }

  // ---- What the browser asks ----
  std::string listingRootLabel() const override { return baseFolder; }
  bool opensNamedFolders() const override { return false; }
  bool listingPending() const override { return hasBaseDir() && !hasTree() && !busy; }
  void requestFill(int64_t argument) override;
  void clearListing() override { clearContents(); }

 private:
  TreeNode* find(uint64_t id) const;
  void dropTree();

  std::unique_ptr<TreeNode> root;
  std::string baseFolder;
  std::string wildcard;
  std::vector<std::string> wildcards;
  FileTreeIndex index;
  int32_t maxDepth = 0;
  std::atomic<bool> busy{false};
  std::atomic<bool> stopRequest{false};
};

struct FileRoot {
  int32_t key = 0;
  std::string path;
  std::string label;
  std::vector<std::string> wildcards;  // select the root's files; none: every file
};

class CZ03BrowserDataSourceFileLister : public BrowserDataSource,
                                        public VSTGUI::BrowserFileListing {
 public:
  // The root (id 0) is named rootLabel; each root gets a folder node named by its label (ids 1,
  // 2, ... in order) and starts pending; fillNow lists every root at once.
  CZ03BrowserDataSourceFileLister(uint64_t sourceId, const std::string& rootLabel,
                                  const std::vector<FileRoot>& roots, bool fillNow);
  ~CZ03BrowserDataSourceFileLister() override;

  bool hasChildren(uint64_t id) override;
  bool getChildren(uint64_t id, std::vector<BrowserItem>& out,
                   BrowserDataSourceFilter* filter) override;
  bool getItemPath(uint64_t id, std::string& out) override;
  // A file's path relative to its root; false for a folder or an unknown id.
  bool getItemData(uint64_t id, std::string& out) override;
  int32_t getMaxDepth() override { return maxDepth; }

  // Stops a running fill of that root first; false for an unknown key; else empties the root,
  // takes the path and lists it now or marks it pending.
  bool setRootPath(int32_t key, const std::string& path, bool fillNow);
  // Unless a fill runs: empties every root and marks it pending.
  void clearContents();
  // Lists every pending root; tells the listeners once when one was listed.
  void fillPendingRoots();
  void fillIfIdle();

  // No root pending and some root folder has children.
  bool isFilled() const;
  bool hasAnyRootPath() const;
  bool hasRootPath(int32_t key) const;
  // Empty for an unknown key.
  std::string getRootPath(int32_t key) const;
  bool isBusy() const { return busy; }
  // The folder node's id of a root; 0 for an unknown key.
  uint64_t getRootFolderId(int32_t key) const;

  // ---- What the browser asks ----
  std::string listingRootLabel() const override { return "Files"; }
  bool opensNamedFolders() const override { return true; }
  // While a root with a path waits for its fill; roots whose folders hold no files (or do not
  // exist) do not keep the listing pending once filled.
  bool listingPending() const override;
  void requestFill(int64_t argument) override;
  void clearListing() override { clearContents(); }

 private:
  struct RootState {
    FileRoot root;
    TreeNode* folder = nullptr;  // child of the root node
    FileTreeIndex index;
    bool pending = true;
  };

  RootState* findRoot(int32_t key);
  const RootState* findRoot(int32_t key) const;
  // The root whose tree holds id (its folder node included), or null.
  const RootState* rootHolding(uint64_t id) const;
  TreeNode* find(uint64_t id) const;
  void emptyRoot(RootState& state);
  // False when a stop ended the fill.
  bool fillRoot(RootState& state);
  void waitWhileBusy();

  std::vector<RootState> roots;
  std::map<int32_t, std::atomic<bool>> stopFlags;
  std::unique_ptr<TreeNode> root;
  int32_t maxDepth = 0;
  std::atomic<bool> busy{false};
  uint64_t nextId = 0;
  std::atomic<bool> stopRequest{false};
};

}  // namespace korvane
