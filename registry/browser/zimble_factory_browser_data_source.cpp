/*
 * Turns the factory's flat records into a tree of categories and entries and keeps it in step with
 * the factory. The constructor loads the existing records through entriesAdded and then registers
 * as a listener, so later changes arrive by the same path. nodes_ finds a node by id and
 * entryTypes_ marks which nodes are entries; both must change together with the tree. Each batch
 * of changes ends in one notification to the browser's listeners.
 */
#include "registry/browser/zimble_factory_browser_data_source.h"

#include <set>

#include "runtime/strings.h"

namespace korvane {

namespace {

// Compares a and b with ASCII letters folded to lower case, as unsigned bytes.
int compareFolded(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return x < y ? -1 : 1;
  }
  // With an equal common part the shorter string comes first: "ab" before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::vector<std::string> levelsOf(const std::string& menuPath) {
  std::vector<std::string> levels;
  // An empty path gives no levels, and both entriesAdded and entriesRemoved skip such a record.
  if (!menuPath.empty()) splitString(menuPath, "\t", levels);
  return levels;
}

}  // namespace

// The set in entriesAdded treats records that tie on all three keys as one, so the type id must
// stay the last key to keep different kinds apart.
bool PaletteOrder::operator()(const ZimbleInfo& a, const ZimbleInfo& b) const {
  const int path = compareFolded(a.menuPath, b.menuPath);
  if (path != 0) return path < 0;
  if (a.displayName != b.displayName) return a.displayName < b.displayName;
  return a.typeId < b.typeId;
}

ZimbleFactoryBrowserDataSource::ZimbleFactoryBrowserDataSource()
    : BrowserDataSource(kDataSourceNumber), root_(std::make_unique<TreeNode>(0, nullptr)) {
  // Numbering starts at 1 because 0 is the root's id.
  nextId_ = 1;
  Factory* factory = Factory::instance();
  if (factory == nullptr) return;
  std::vector<ZimbleInfo> records;
  factory->getInfos(records);
  entriesAdded(records);
  factory->addListener(this);
}

ZimbleFactoryBrowserDataSource::~ZimbleFactoryBrowserDataSource() {
  // At shutdown the catalogue may be gone already; it is not built again here.
  if (Factory::exists()) Factory::instance()->removeListener(this);
  nodes_.clear();
  entryTypes_.clear();
}

uint64_t ZimbleFactoryBrowserDataSource::idOf(const TreeNode* node) {
  // The id sits in the node's signed type field. Going through uint32_t stops sign extension:
  // 0x80000000 would otherwise become 0xFFFFFFFF80000000 and miss its key in nodes_.
  return static_cast<uint32_t>(node->type());
}

TreeNode* ZimbleFactoryBrowserDataSource::find(uint64_t id) const {
  if (id == 0) return root_.get();
  auto it = nodes_.find(id);
  return it == nodes_.end() ? nullptr : it->second;
}

TreeNode* ZimbleFactoryBrowserDataSource::makeNode(TreeNode* parent, const std::string& label) {
  const uint32_t id = nextId_++;
  auto* node = new TreeNode(static_cast<int32_t>(id), parent);
  node->setName(label);
  // Records arrive in palette order and children are appended, so the default category has to be
  // put in front explicitly.
  if (label == kDefaultCategory) {
    parent->insertChildAt(0, node);
  } else {
    parent->addChild(node);
  }
  nodes_[id] = node;
  return node;
}

bool ZimbleFactoryBrowserDataSource::hasChildren(uint64_t id) {
  TreeNode* node = find(id);
  return node != nullptr && node->childCount() > 0;
}

// Searches depth first and stops at the first accepted leaf, so a folder is shown as soon as one
// item at any depth below it passes.
bool ZimbleFactoryBrowserDataSource::anyAcceptedLeaf(TreeNode* node,
                                                     BrowserDataSourceFilter& filter) {
  std::vector<TreeNode*> children;
  node->copyChildren(children);
  for (TreeNode* child : children) {
    if (child->childCount() == 0) {
      if (filter.accept(*this, idOf(child))) return true;
    } else if (anyAcceptedLeaf(child, filter)) {
      return true;
    }
  }
  return false;
}

bool ZimbleFactoryBrowserDataSource::getChildren(uint64_t id, std::vector<BrowserItem>& out,
                                                 BrowserDataSourceFilter* filter) {
  TreeNode* node = find(id);
  if (node == nullptr) return false;
  std::vector<TreeNode*> children;
  node->copyChildren(children);
  for (TreeNode* child : children) {
    if (filter != nullptr) {
      const bool shown = child->childCount() == 0 ? filter->accept(*this, idOf(child))
                                                  : anyAcceptedLeaf(child, *filter);
      if (!shown) continue;
    }
    out.push_back(BrowserItem{idOf(child), child->name()});
  }
  return true;
}

bool ZimbleFactoryBrowserDataSource::getItemPath(uint64_t id, std::string& out) {
  // Looks in nodes_ directly and not through find, so the root, which is not in the map, has no
  // path and gives false.
  auto it = nodes_.find(id);
  if (it == nodes_.end()) return false;
  TreeNode* node = it->second;
  std::vector<const std::string*> labels;
  for (TreeNode* up = node->parent(); up != nullptr && up != root_.get() && !up->name().empty();
       up = up->parent()) {
    labels.push_back(&up->name());
  }
  // The labels were gathered from the node upwards, so they are appended in reverse, with nothing
  // between them: Sine below Osc below Audio appends "AudioOscSine". Text already in out stays in
  // front.
  for (auto label = labels.rbegin(); label != labels.rend(); ++label) out += **label;
  out += node->name();
  return true;
}

bool ZimbleFactoryBrowserDataSource::getItemData(uint64_t id, std::string& out) {
  auto it = entryTypes_.find(id);
  if (it == entryTypes_.end()) return false;
  out = it->second;
  return true;
}

void ZimbleFactoryBrowserDataSource::entriesAdded(const std::vector<ZimbleInfo>& records) {
  // Sorted and freed of duplicates; of records whose menu paths differ only in
  // letter case the first in palette order is shown.
  const std::set<ZimbleInfo, PaletteOrder> ordered(records.begin(), records.end());
  const ZimbleInfo* previous = nullptr;
  for (const ZimbleInfo& record : ordered) {
    // The menu path is the first sort key, so paths that match without regard to case are
    // neighbours and comparing with the last kept record is enough.
    if (previous != nullptr && compareFolded(previous->menuPath, record.menuPath) == 0) continue;
    previous = &record;
    const std::vector<std::string> levels = levelsOf(record.menuPath);
    if (levels.empty()) continue;
    TreeNode* node = root_.get();
    // For the levels A, B and C this loop finds or makes A and B; the entry C is made after it.
    for (size_t i = 0; i + 1 < levels.size(); ++i) {
      TreeNode* child = node->findChild(levels[i]);
      node = child != nullptr ? child : makeNode(node, levels[i]);
    }
    TreeNode* entry = makeNode(node, levels.back());
    // Only entries get a type id, which is how entriesRemoved tells an entry from a category with
    // the same label.
    entryTypes_[idOf(entry)] = record.typeId;
  }
  notifyListeners();
}

// Clears a whole subtree from both maps but leaves the nodes themselves alone; the caller detaches
// and deletes them.
void ZimbleFactoryBrowserDataSource::forget(TreeNode* node) {
  std::vector<TreeNode*> children;
  node->copyChildren(children);
  for (TreeNode* child : children) forget(child);
  nodes_.erase(idOf(node));
  entryTypes_.erase(idOf(node));
}

void ZimbleFactoryBrowserDataSource::entriesRemoved(const std::vector<ZimbleInfo>& records) {
  for (const ZimbleInfo& record : records) {
    const std::vector<std::string> levels = levelsOf(record.menuPath);
    if (levels.empty()) continue;
    // Follow the categories; a path that leaves the tree names nothing shown.
    TreeNode* node = root_.get();
    for (size_t i = 0; node != nullptr && i + 1 < levels.size(); ++i) {
      node = node->findChild(levels[i]);
    }
    if (node == nullptr) continue;
    // The entry of this record: its label and type id, else the first entry
    // with its label. A category of that label is never taken for it.
    TreeNode* entry = nullptr;
    std::vector<TreeNode*> children;
    node->copyChildren(children);
    for (TreeNode* child : children) {
      if (child->name() != levels.back() || entryTypes_.count(idOf(child)) == 0) continue;
      if (entryTypes_[idOf(child)] == record.typeId) {
        entry = child;
        break;
      }
      // Remembered as a fallback while the search goes on for a child whose type id matches too.
      if (entry == nullptr) entry = child;
    }
    if (entry == nullptr) continue;
    // Drop the entry, then every category left empty above it.
    TreeNode* doomed = entry;
    // If x is the only child of B and B the only child of A, doomed climbs from x to A. It stops
    // below the root, which is never removed.
    while (doomed->parent() != root_.get() && doomed->parent()->childCount() == 1) {
      doomed = doomed->parent();
    }
    // The maps go first, because forget reads ids and children from nodes that the delete below
    // destroys.
    forget(doomed);
    doomed->parent()->removeChild(doomed);
    delete doomed;
  }
  notifyListeners();
}

}  // namespace korvane
