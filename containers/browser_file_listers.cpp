/*
 * Searches folders on disk for files, builds trees of nodes from the hits and answers the
 * browser's questions by node id from those trees. A fill runs its whole search first, then looks
 * at the stop flags, and only then replaces the old nodes together with their id index, so a
 * stopped fill leaves the earlier listing in place. While busy is raised, calls that would change
 * the tree refuse, do nothing or wait. It is lowered before the listeners are told, so a listener
 * may itself start another fill.
 */
#include "containers/browser_file_listers.h"

#include <chrono>
#include <thread>

#include "runtime/log.h"

namespace korvane {

namespace {

// The display path of a node below a folder node: folder path, then the names from below the
// folder node down to the node, joined with "/".
std::string pathBelowFolder(const std::string& folderPath, const TreeNode* node,
                            const TreeNode* folder) {
  // Collected from the node upwards and joined in reverse: for folder "/s" and node "a.wav" in
  // "kits", the chain is a.wav, kits and the path "/s/kits/a.wav". The folder node itself gives an
  // empty chain and so the plain folder path.
  std::vector<const TreeNode*> chain;
  for (const TreeNode* n = node; n != nullptr && n != folder; n = n->parent()) chain.push_back(n);
  std::string path = folderPath;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) path += "/" + (*it)->name();
  return path;
}

void deleteChildren(TreeNode& node) {
  // Works on a copy because removeChild changes the list of children during the loop.
  std::vector<TreeNode*> children;
  node.copyChildren(children);
  for (TreeNode* child : children) delete node.removeChild(child);
}

std::vector<std::string> nonEmptyWildcards(const std::string& first,
                                           const std::vector<std::string>& more) {
  std::vector<std::string> out;
  if (!first.empty()) out.push_back(first);
  for (const std::string& w : more)
    if (!w.empty()) out.push_back(w);
  return out;
}

// Polls every 10 ms and returns at once when nothing runs. It must not be called by the thread
// that is filling, which could then never lower the flag.
void waitUntilIdle(const std::atomic<bool>& busy) {
  while (busy) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

template <class Find>
bool appendFileChildren(BrowserDataSource& source, Find find, uint64_t id,
                        std::vector<BrowserItem>& out, BrowserDataSourceFilter* filter) {
  const TreeNode* node = find(id);
  if (node == nullptr) return false;
  // The lambda dereferences filter, so the flag passed before it tells whether there is one. Items
  // are appended to out, which is not cleared first.
  listTreeChildren(
      *node, filter != nullptr, [&](uint64_t file) { return filter->accept(source, file); },
      [&](uint64_t child, const std::string& name) { out.push_back({child, name}); });
  return true;
}

}  // namespace

// ---- One base folder ----

BrowserDataSourceFileLister::BrowserDataSourceFileLister(uint64_t sourceId,
                                                         const std::string& folder,
                                                         const std::string& pattern,
                                                         const std::vector<std::string>& patterns,
                                                         bool fillNow)
    : BrowserDataSource(sourceId), baseFolder(folder), wildcard(pattern), wildcards(patterns) {
  if (fillNow) fillContents();
}

BrowserDataSourceFileLister::~BrowserDataSourceFileLister() {
  // The fill reads this flag once, after its search, so the wait can last as long as the rest of
  // that search. The members must outlive it, as the fill still reads them.
  if (busy) stopRequest = true;
  waitUntilIdle(busy);
}

TreeNode* BrowserDataSourceFileLister::find(uint64_t id) const {
  auto it = index.nodes.find(id);
  return it == index.nodes.end() ? nullptr : it->second;
}

// The index holds plain pointers into the tree, so the two are always dropped together.
void BrowserDataSourceFileLister::dropTree() {
  root.reset();
  index = FileTreeIndex();
  maxDepth = 0;
}

bool BrowserDataSourceFileLister::hasChildren(uint64_t id) {
  const TreeNode* node = find(id);
  return node != nullptr && node->childCount() > 0;
}

bool BrowserDataSourceFileLister::getChildren(uint64_t id, std::vector<BrowserItem>& out,
                                              BrowserDataSourceFilter* filter) {
  // Before the first fill the root is there, with nothing below it.
  if (id == 0 && root == nullptr) return true;
  return appendFileChildren(*this, [this](uint64_t n) { return find(n); }, id, out, filter);
}

bool BrowserDataSourceFileLister::getItemPath(uint64_t id, std::string& out) {
  const TreeNode* node = find(id);
  if (node == nullptr) return false;
  out = id == 0 ? baseFolder : pathBelowFolder(baseFolder, node, root.get());
  return true;
}

bool BrowserDataSourceFileLister::getItemData(uint64_t id, std::string& out) {
  auto it = index.paths.find(id);
  if (it == index.paths.end()) return false;
  out = relativeFilePath(baseFolder, it->second);
  return true;
}

bool BrowserDataSourceFileLister::setBaseDir(const std::string& folder, bool fillNow) {
  // A running fill reads baseFolder and will replace the tree, so neither may change under it. The
  // caller gets false and the old folder stays.
  if (busy) return false;
  dropTree();
  baseFolder = folder;
  if (fillNow) fillContents();
  return true;
}

void BrowserDataSourceFileLister::clearContents() {
  if (!busy) dropTree();
}

void BrowserDataSourceFileLister::fillIfIdle() {
  if (!busy) fillContents();
}

void BrowserDataSourceFileLister::requestFill(int64_t) {
  // A tree without any files still counts as a tree, so an empty folder is not searched again at
  // each request.
  if (hasBaseDir() && !hasTree()) fillIfIdle();
}

void BrowserDataSourceFileLister::fillContents() {
  busy = true;
  if (!baseFolder.empty()) {
    logInfo("fillContents with " + baseFolder);
    const std::set<std::string> files =
        findFilesBelow(baseFolder, nonEmptyWildcards(wildcard, wildcards));
    // Tested before the old tree is dropped. The listeners are not told, as nothing changed for
    // them.
    if (stopRequest) {
      busy = false;
      return;
    }
    dropTree();
    root = std::make_unique<TreeNode>(0, nullptr);
    // The root is entered by hand so that find(0) works; the nodes below it are numbered from 1.
    index.nodes[0] = root.get();
    uint64_t nextId = 1;
    addFilesToTree(*root, baseFolder, files, nextId, index);
    maxDepth = index.depth;
  }
  busy = false;
  notifyListeners();
}

// ---- Several roots ----

CZ03BrowserDataSourceFileLister::CZ03BrowserDataSourceFileLister(
    uint64_t sourceId, const std::string& rootLabel, const std::vector<FileRoot>& fileRoots,
    bool fillNow)
    : BrowserDataSource(sourceId), root(std::make_unique<TreeNode>(0, nullptr)) {
  root->setName(rootLabel);
  // One counter serves all roots, so an id belongs to one root at most. With two roots the folder
  // nodes take 1 and 2, and the first fill starts at 3.
  nextId = 1;
  roots.reserve(fileRoots.size());
  for (const FileRoot& fileRoot : fileRoots) {
    RootState state;
    state.root = fileRoot;
    // Kept as a plain pointer into the tree under root. Later fills replace what lies below the
    // folder node but not the node, so its id holds for the lister's lifetime.
    state.folder = new TreeNode(int32_t(nextId++), root.get());
    state.folder->setName(fileRoot.label);
    root->addChild(state.folder);
    roots.push_back(std::move(state));
    // Each key gets its flag here, so later lookups with [] find an entry and never insert one
    // while another thread reads the map.
    stopFlags[fileRoot.key] = false;
  }
  if (fillNow) fillPendingRoots();
}

CZ03BrowserDataSourceFileLister::~CZ03BrowserDataSourceFileLister() {
  if (busy) stopRequest = true;
  waitUntilIdle(busy);
}

CZ03BrowserDataSourceFileLister::RootState* CZ03BrowserDataSourceFileLister::findRoot(int32_t key) {
  for (RootState& state : roots)
    if (state.root.key == key) return &state;
  return nullptr;
}

const CZ03BrowserDataSourceFileLister::RootState* CZ03BrowserDataSourceFileLister::findRoot(
    int32_t key) const {
  return const_cast<CZ03BrowserDataSourceFileLister*>(this)->findRoot(key);
}

const CZ03BrowserDataSourceFileLister::RootState* CZ03BrowserDataSourceFileLister::rootHolding(
    uint64_t id) const {
  // The folder node is compared separately because emptying a root resets its index while the
  // folder node stays. Id 0 belongs to no root, so callers that accept it handle it first.
  for (const RootState& state : roots)
    if (fileTreeId(state.folder) == id || state.index.nodes.count(id) > 0) return &state;
  return nullptr;
}

TreeNode* CZ03BrowserDataSourceFileLister::find(uint64_t id) const {
  if (id == 0) return root.get();
  const RootState* state = rootHolding(id);
  if (state == nullptr) return nullptr;
  if (fileTreeId(state->folder) == id) return state->folder;
  // at() cannot throw here: rootHolding matched the id, and the folder node was dealt with above.
  return state->index.nodes.at(id);
}

bool CZ03BrowserDataSourceFileLister::hasChildren(uint64_t id) {
  const TreeNode* node = find(id);
  return node != nullptr && node->childCount() > 0;
}

bool CZ03BrowserDataSourceFileLister::getChildren(uint64_t id, std::vector<BrowserItem>& out,
                                                  BrowserDataSourceFilter* filter) {
  return appendFileChildren(*this, [this](uint64_t n) { return find(n); }, id, out, filter);
}

bool CZ03BrowserDataSourceFileLister::getItemPath(uint64_t id, std::string& out) {
  if (id == 0) {
    // The roots share no common folder, so the top node answers with its label instead of a path.
    out = root->name();
    return true;
  }
  const RootState* state = rootHolding(id);
  if (state == nullptr) return false;
  out = pathBelowFolder(state->root.path, find(id), state->folder);
  return true;
}

bool CZ03BrowserDataSourceFileLister::getItemData(uint64_t id, std::string& out) {
  const RootState* state = rootHolding(id);
  if (state == nullptr) return false;
  auto it = state->index.paths.find(id);
  if (it == state->index.paths.end()) return false;
  out = relativeFilePath(state->root.path, it->second);
  return true;
}

void CZ03BrowserDataSourceFileLister::emptyRoot(RootState& state) {
  deleteChildren(*state.folder);
  state.index = FileTreeIndex();
}

void CZ03BrowserDataSourceFileLister::waitWhileBusy() { waitUntilIdle(busy); }

bool CZ03BrowserDataSourceFileLister::setRootPath(int32_t key, const std::string& path,
                                                  bool fillNow) {
  RootState* state = findRoot(key);
  if (state == nullptr) return false;
  if (busy) {
    // The flag takes effect when the running pass reaches this root and has searched it; if the
    // pass has no listing left to do here, it simply runs to its end. Either way the tree may be
    // touched only after the wait.
    stopFlags[key] = true;
    waitWhileBusy();
  }
  // Lowered again before the new fill, which would otherwise stop at this root.
  stopFlags[key] = false;
  emptyRoot(*state);
  state->root.path = path;
  state->pending = true;
  // Also lists other roots that a stopped pass left pending.
  if (fillNow) fillPendingRoots();
  return true;
}

void CZ03BrowserDataSourceFileLister::clearContents() {
  if (busy) return;
  for (RootState& state : roots) {
    emptyRoot(state);
    state.pending = true;
  }
}

bool CZ03BrowserDataSourceFileLister::fillRoot(RootState& state) {
  FileTreeIndex fresh;
  std::set<std::string> files;
  // A root without a path skips the search and ends up empty but no longer pending.
  if (!state.root.path.empty()) {
    logInfo("03 fillContents with " + state.root.path);
    files = findFilesBelow(state.root.path, nonEmptyWildcards(std::string(), state.root.wildcards));
  }
  // Last point at which a stop counts: the root still has its old children and stays pending.
  if (stopRequest || stopFlags[state.root.key]) return false;
  // The old nodes must go first, or the new files would be added beside them.
  emptyRoot(state);
  addFilesToTree(*state.folder, state.root.path, files, nextId, fresh);
  state.index = std::move(fresh);
  // Only ever grows: after a depth of 4, a refill with depth 2 leaves it at 4.
  maxDepth = std::max(maxDepth, state.index.depth);
  state.pending = false;
  return true;
}

void CZ03BrowserDataSourceFileLister::fillPendingRoots() {
  busy = true;
  bool filled = false;
  for (RootState& state : roots) {
    if (!state.pending) continue;
    // A stop ends the whole pass without telling the listeners. Roots listed earlier in the pass
    // keep their files, the remaining ones stay pending.
    if (!fillRoot(state)) {
      busy = false;
      return;
    }
    filled = true;
  }
  busy = false;
  if (filled) notifyListeners();
}

void CZ03BrowserDataSourceFileLister::fillIfIdle() {
  if (!busy) fillPendingRoots();
}

void CZ03BrowserDataSourceFileLister::requestFill(int64_t) {
  // When all roots are listed but hold no files, isFilled is false and this still calls the fill,
  // which finds nothing pending and tells nobody.
  if (hasAnyRootPath() && !isFilled()) fillIfIdle();
}

bool CZ03BrowserDataSourceFileLister::isFilled() const {
  bool anyChildren = false;
  for (const RootState& state : roots) {
    if (state.pending) return false;
    anyChildren = anyChildren || state.folder->childCount() > 0;
  }
  return anyChildren;
}

bool CZ03BrowserDataSourceFileLister::listingPending() const {
  if (busy) return false;
  for (const RootState& state : roots)
    if (state.pending && !state.root.path.empty()) return true;
  return false;
}

bool CZ03BrowserDataSourceFileLister::hasAnyRootPath() const {
  for (const RootState& state : roots)
    if (!state.root.path.empty()) return true;
  return false;
}

bool CZ03BrowserDataSourceFileLister::hasRootPath(int32_t key) const {
  const RootState* state = findRoot(key);
  return state != nullptr && !state->root.path.empty();
}

std::string CZ03BrowserDataSourceFileLister::getRootPath(int32_t key) const {
  const RootState* state = findRoot(key);
  return state != nullptr ? state->root.path : std::string();
}

uint64_t CZ03BrowserDataSourceFileLister::getRootFolderId(int32_t key) const {
  const RootState* state = findRoot(key);
  // Root folders are numbered from 1, so 0, the id of the top node, cannot be mistaken for one of
  // them.
  return state != nullptr ? fileTreeId(state->folder) : 0;
}

}  // namespace korvane
