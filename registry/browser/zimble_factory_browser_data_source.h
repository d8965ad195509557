#pragma once
// The palette's tree of module kinds: the levels of each catalogue record's
// menu path become nested categories and the record an entry under its last
// one. Listens to the catalogue and changes the tree as records come and go.
// Node ids are never reused. GUI thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/records.h"
#include "registry/browser/browser_data_source.h"
#include "registry/factory.h"
#include "runtime/singleton.h"
#include "runtime/tree.h"

namespace korvane {

// Palette order: menu path compared ignoring ASCII case, then display name,
// then type id (both byte by byte).
struct PaletteOrder {
  bool operator()(const ZimbleInfo& a, const ZimbleInfo& b) const;
};

class ZimbleFactoryBrowserDataSource : public Singleton<ZimbleFactoryBrowserDataSource>,
                                       public BrowserDataSource,
                                       public FactoryListener {
 public:
  static constexpr int32_t kDataSourceNumber = 7731;
  // The label of the category that is always listed first.
  static constexpr char kDefaultCategory[] = "default ins default outs";

  ~ZimbleFactoryBrowserDataSource() override;

  // ---- BrowserDataSource ----
  bool hasChildren(uint64_t id) override;
  bool getChildren(uint64_t id, std::vector<BrowserItem>& out,
                   BrowserDataSourceFilter* filter) override;
  bool getItemPath(uint64_t id, std::string& out) override;
  bool getItemData(uint64_t id, std::string& out) override;
  int32_t getMaxDepth() override { return 0; }

  // ---- FactoryListener ----
  void entriesAdded(const std::vector<ZimbleInfo>& records) override;
  void entriesRemoved(const std::vector<ZimbleInfo>& records) override;

  size_t nodeCount() const { return nodes_.size(); }

 private:
  friend class Singleton<ZimbleFactoryBrowserDataSource>;
  ZimbleFactoryBrowserDataSource();

  TreeNode* find(uint64_t id) const;
  TreeNode* makeNode(TreeNode* parent, const std::string& label);
  bool anyAcceptedLeaf(TreeNode* node, BrowserDataSourceFilter& filter);
  void forget(TreeNode* node);
  static uint64_t idOf(const TreeNode* node);

  std::unique_ptr<TreeNode> root_;
  std::map<uint64_t, TreeNode*> nodes_;         // every category and entry
  std::map<uint64_t, std::string> entryTypes_;  // entry id -> type id
  uint32_t nextId_ = 0;
};

}  // namespace korvane
