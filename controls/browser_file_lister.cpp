#include "controls/browser_file_lister.h"

namespace VSTGUI {

CBrowserDataSourceFileLister::CBrowserDataSourceFileLister(void* owner, const std::string& folder,
                                                           const std::string& wildcard)
    : CBrowserDataSource(owner), root(std::make_unique<korvane::TreeNode>(0, nullptr)) {
  index.nodes[0] = root.get();
  std::vector<std::string> wildcards;
  if (!wildcard.empty()) wildcards.push_back(wildcard);
  uint64_t nextId = 1;
  korvane::addFilesToTree(*root, folder, korvane::findFilesBelow(folder, wildcards), nextId, index);
}

korvane::TreeNode* CBrowserDataSourceFileLister::find(uint64_t id) const {
  auto it = index.nodes.find(id);
  return it == index.nodes.end() ? nullptr : it->second;
}

bool CBrowserDataSourceFileLister::hasChildren(uint64_t id) {
  const korvane::TreeNode* node = find(id);
  return node != nullptr && node->childCount() > 0;
}

bool CBrowserDataSourceFileLister::getChildren(uint64_t id, std::vector<CBrowserItem>& out,
                                               CBrowserDataSourceFilter* filter) {
  const korvane::TreeNode* node = find(id);
  if (node == nullptr) return false;
  korvane::listTreeChildren(
      *node, filter != nullptr, [&](uint64_t file) { return filter->accepts(*this, file); },
      [&](uint64_t child, const std::string& name) { out.push_back({child, name}); });
  return true;
}

bool CBrowserDataSourceFileLister::getName(uint64_t id, std::string& out) {
  const korvane::TreeNode* node = find(id);
  if (node == nullptr) return false;
  out = node->name();
  return true;
}

bool CBrowserDataSourceFileLister::getPath(uint64_t id, std::string& out) {
  if (find(id) == nullptr) return false;
  auto it = index.paths.find(id);
  out = it == index.paths.end() ? std::string() : it->second;
  return true;
}

}  // namespace VSTGUI
