#include "osc/osc_address_space.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "osc/osc_pattern.h"

namespace korvane {
namespace {

bool holdsSlash(std::string_view name) { return name.find('/') != std::string_view::npos; }

void collectPair(OSCCallbackList& out, const OSCMethodPair& pair) {
  if (out.count < OSCCallbackList::kMaxCallbacks) {
    out.pairs[out.count++] = pair;
  } else {
    ++out.dropped;
  }
}

void collectMethod(OSCCallbackList& out, const OSCMethod& method) {
  for (const OSCMethodPair& pair : method.pairs) collectPair(out, pair);
}

// The slot of an address among a list's remembered lookups: a mix of its length and its last
// 16 bytes (where the addresses of one module's parameters differ).
size_t rememberedSlot(std::string_view address) {
  const size_t n = address.size();
  const size_t from = n > OSCNameKey::kKeyBytes ? n - OSCNameKey::kKeyBytes : 0;
  const OSCNameKey end = OSCNameKey::of(address.substr(from));
  uint64_t h = (end.head * 0x9E3779B97F4A7C15ull) ^ (end.tail * 0xC2B2AE3D27D4EB4Full) ^ n;
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h >> 32) % OSCCallbackList::kRemembered;
}

// Names equal, given equal keys.
bool sameKeyedName(const OSCNameKey& key, std::string_view a, std::string_view b) {
  return key.length <= OSCNameKey::kKeyBytes || a == b;
}

// Generations are unique over all spaces, so a list never mistakes one space for another.
std::atomic<uint64_t> gNextGeneration{1};
uint64_t nextGeneration() { return gNextGeneration.fetch_add(1, std::memory_order_relaxed); }

}  // namespace

void OSCContainer::changed() {
  if (generation_ != nullptr) *generation_ = nextGeneration();
}

OSCContainer* OSCContainer::addChild(const std::string& name) {
  if (holdsSlash(name)) return nullptr;
  changed();
  auto child = std::make_unique<OSCContainer>(this);
  OSCContainer* made = child.get();
  made->name_ = name;
  made->key_ = OSCNameKey::of(name);
  made->slot_ = children_.size();
  children_.push_back(std::move(child));
  ++childCount_;
  indexChild(made);
  return made;
}

void OSCContainer::indexChild(OSCContainer* child) {
  // In slot order: a renamed child may come before siblings that already carry its key.
  KeyChain& chain = childrenOfKey_[child->key_];
  OSCContainer* before = chain.last;
  while (before != nullptr && before->slot_ > child->slot_) before = before->prevOfKey_;
  child->prevOfKey_ = before;
  child->nextOfKey_ = before != nullptr ? before->nextOfKey_ : chain.first;
  if (child->prevOfKey_ != nullptr) child->prevOfKey_->nextOfKey_ = child;
  else chain.first = child;
  if (child->nextOfKey_ != nullptr) child->nextOfKey_->prevOfKey_ = child;
  else chain.last = child;
}

void OSCContainer::unindexChild(OSCContainer* child) {
  auto it = childrenOfKey_.find(child->key_);
  if (it == childrenOfKey_.end()) return;
  KeyChain& chain = it->second;
  if (child->prevOfKey_ != nullptr) child->prevOfKey_->nextOfKey_ = child->nextOfKey_;
  else chain.first = child->nextOfKey_;
  if (child->nextOfKey_ != nullptr) child->nextOfKey_->prevOfKey_ = child->prevOfKey_;
  else chain.last = child->prevOfKey_;
  child->prevOfKey_ = child->nextOfKey_ = nullptr;
  if (chain.first == nullptr) childrenOfKey_.erase(it);
}

void OSCContainer::compactChildren() {
  if (children_.size() < 16 || childCount_ * 2 > children_.size()) return;
  size_t to = 0;
  for (auto& child : children_) {
    if (child == nullptr) continue;
    child->slot_ = to;
    children_[to++] = std::move(child);
  }
  children_.resize(to);
}

void OSCContainer::removeChild(OSCContainer* child) {
  if (child == nullptr || child->parent_ != this || child->slot_ >= children_.size() ||
      children_[child->slot_].get() != child) {
    return;
  }
  changed();
  unindexChild(child);
  children_[child->slot_].reset();
  --childCount_;
  compactChildren();
}

void OSCContainer::clearChildren() {
  changed();
  children_.clear();
  childCount_ = 0;
  childrenOfKey_.clear();
}

bool OSCContainer::hasChild(std::string_view name) const { return findChild(name) != nullptr; }

OSCContainer* OSCContainer::findChild(std::string_view name) const {
  auto it = childrenOfKey_.find(OSCNameKey::of(name));
  if (it == childrenOfKey_.end()) return nullptr;
  for (OSCContainer* child = it->second.first; child != nullptr; child = child->nextOfKey_) {
    if (child->name_ == name) return child;
  }
  return nullptr;
}

void OSCContainer::renameChild(OSCContainer* child, const std::string& name) {
  if (child == nullptr || child->parent_ != this || child->slot_ >= children_.size() ||
      children_[child->slot_].get() != child) {
    return;
  }
  changed();
  unindexChild(child);
  child->name_ = name;
  child->key_ = OSCNameKey::of(name);
  indexChild(child);
}

void OSCContainer::collectChildren(std::map<std::string, OSCContainer*>& out) const {
  for (const auto& child : children_) {
    if (child != nullptr) out[child->name_] = child.get();
  }
}

std::string OSCContainer::fullAddress() const {
  if (parent_ == nullptr) return "/";
  return parent_->fullAddress() + name_ + "/";
}

OSCMethod* OSCContainer::addMethod(const std::string& name, OSCMethodCallback callback,
                                   void* userData) {
  if (holdsSlash(name)) return nullptr;
  changed();
  // A method already under the name starts again with this pair alone.
  auto it = methods_.try_emplace(name).first;
  OSCMethod* made = &it->second;
  made->pairs.assign(1, OSCMethodPair{callback, userData});
  indexMethod(it->first, made);
  // A module's container takes a few methods at once: room for them in one allocation.
  if (methodNames_.empty()) methodNames_.reserve(kMethodsAtOnce);
  methodNames_.push_back(name);
  return made;
}

void OSCContainer::indexMethod(const std::string& name, OSCMethod* method) {
  if (keyedMethods_.empty()) keyedMethods_.reserve(kMethodsAtOnce);
  const OSCNameKey key = OSCNameKey::of(name);
  auto at = std::lower_bound(keyedMethods_.begin(), keyedMethods_.end(), key,
                             [](const KeyedMethod& m, const OSCNameKey& k) { return m.key < k; });
  for (auto same = at; same != keyedMethods_.end() && same->key == key; ++same) {
    if (*same->name == name) {
      same->name = &name;
      same->method = method;
      return;
    }
  }
  keyedMethods_.insert(at, KeyedMethod{key, &name, method});
}

void OSCContainer::unindexMethod(std::string_view name) {
  const OSCNameKey key = OSCNameKey::of(name);
  auto at = std::lower_bound(keyedMethods_.begin(), keyedMethods_.end(), key,
                             [](const KeyedMethod& m, const OSCNameKey& k) { return m.key < k; });
  for (; at != keyedMethods_.end() && at->key == key; ++at) {
    if (*at->name == name) {
      keyedMethods_.erase(at);
      return;
    }
  }
}

const OSCMethod* OSCContainer::findKeyed(const OSCNameKey& key, std::string_view name) const {
  // Few methods: a scan of keys beats the search's branches.
  auto at = keyedMethods_.begin();
  if (keyedMethods_.size() > 8) {
    at = std::lower_bound(keyedMethods_.begin(), keyedMethods_.end(), key,
                          [](const KeyedMethod& m, const OSCNameKey& k) { return m.key < k; });
  }
  for (; at != keyedMethods_.end() && at->key <= key; ++at) {
    if (at->key == key && sameKeyedName(key, *at->name, name)) return at->method;
  }
  return nullptr;
}

bool OSCContainer::hasMethod(std::string_view name) const { return findMethod(name) != nullptr; }

OSCMethod* OSCContainer::findMethod(std::string_view name) const {
  auto it = methods_.find(name);
  // The method is the container's to change, as the tree it belongs to is.
  return it == methods_.end() ? nullptr : const_cast<OSCMethod*>(&it->second);
}

void OSCContainer::removeMethod(std::string_view name) {
  auto it = methods_.find(name);
  if (it == methods_.end()) return;
  changed();
  unindexMethod(name);
  methods_.erase(it);
  auto listed = std::find(methodNames_.begin(), methodNames_.end(), name);
  if (listed != methodNames_.end()) methodNames_.erase(listed);
}

void OSCContainer::renameMethod(const std::string& oldName, const std::string& newName) {
  auto it = methods_.find(oldName);
  if (it == methods_.end()) return;
  changed();
  unindexMethod(oldName);
  auto node = methods_.extract(it);
  // The method takes the place of one already under the new name.
  if (auto taken = methods_.find(newName); taken != methods_.end()) {
    unindexMethod(newName);
    methods_.erase(taken);
  }
  node.key() = newName;
  auto renamed = methods_.insert(std::move(node)).position;
  indexMethod(renamed->first, &renamed->second);
  auto listed = std::find(methodNames_.begin(), methodNames_.end(), oldName);
  if (listed != methodNames_.end()) *listed = newName;
}

void OSCContainer::listMethods(std::vector<std::string>& out) const {
  out.insert(out.end(), methodNames_.begin(), methodNames_.end());
}

void OSCContainer::addMethodCallback(std::string_view name, OSCMethodCallback callback,
                                     void* userData) {
  if (OSCMethod* method = findMethod(name)) {
    changed();
    method->pairs.push_back({callback, userData});
  }
}

void OSCContainer::removeMethodCallbacks(std::string_view name, void* userData) {
  OSCMethod* method = findMethod(name);
  if (method == nullptr) return;
  changed();
  std::erase_if(method->pairs, [userData](const OSCMethodPair& p) { return p.userData == userData; });
  if (method->pairs.empty()) removeMethod(name);
}

void OSCContainer::removeUserData(void* userData) {
  std::vector<std::string> names = methodNames_;
  for (const std::string& name : names) removeMethodCallbacks(name, userData);
  for (auto& child : children_) {
    if (child != nullptr) child->removeUserData(userData);
  }
}

bool OSCContainer::holdsPair(OSCMethodCallback callback, void* userData) const {
  for (const auto& [name, method] : methods_) {
    for (const OSCMethodPair& pair : method.pairs) {
      if (pair.callback == callback && pair.userData == userData) return true;
    }
  }
  return false;
}

OSCAddressSpace::OSCAddressSpace() : generation_(nextGeneration()) {}

OSCContainer* OSCAddressSpace::createRoot() {
  generation_ = nextGeneration();
  root_ = std::make_unique<OSCContainer>(nullptr);
  root_->generation_ = &generation_;
  return root_.get();
}

void OSCAddressSpace::destroyRoot() {
  generation_ = nextGeneration();
  root_.reset();
}

void OSCAddressSpace::lookup(std::string_view pattern, OSCCallbackList& out) const {
  using Remembered = OSCCallbackList::Remembered;
  Remembered& kept = out.remembered[rememberedSlot(pattern)];
  if (kept.space == this && kept.generation == generation_ && kept.addressLength == pattern.size() &&
      std::memcmp(kept.address.data(), pattern.data(), pattern.size()) == 0) {
    // Found before, tree unchanged since.
    std::copy_n(kept.pairs.begin(), kept.count, out.pairs.begin());
    out.count = kept.count;
    out.dropped = 0;
    return;
  }
  out.count = 0;
  out.dropped = 0;
  if (root_ == nullptr || pattern.empty() || pattern[0] != '/') return;
  walk(*root_, pattern.substr(1), out);
  std::reverse(out.pairs.begin(), out.pairs.begin() + static_cast<std::ptrdiff_t>(out.count));
  if (pattern.size() <= kept.address.size() && out.count <= kept.pairs.size() && out.dropped == 0) {
    std::memcpy(kept.address.data(), pattern.data(), pattern.size());
    kept.addressLength = pattern.size();
    std::copy_n(out.pairs.begin(), out.count, kept.pairs.begin());
    kept.count = out.count;
    kept.generation = generation_;
    kept.space = this;
  }
}

// Recursion follows the tree's depth, which the program's own addresses bound.
void OSCAddressSpace::walk(const OSCContainer& container, std::string_view rest,
                           OSCCallbackList& out) {
  bool wild = false;
  const size_t slash = osc::scanComponent(rest, wild);
  const std::string_view head = rest.substr(0, slash);
  if (!wild) {
    // A literal component: children and methods are found by key.
    const OSCNameKey key = OSCNameKey::of(head);
    if (slash == std::string_view::npos) {
      if (const OSCMethod* method = container.findKeyed(key, head)) collectMethod(out, *method);
      return;
    }
    const std::string_view remainder = rest.substr(slash + 1);
    auto same = container.childrenOfKey_.find(key);
    if (same == container.childrenOfKey_.end()) return;
    for (const OSCContainer* child = same->second.first; child != nullptr;
         child = child->nextOfKey_) {
      if (sameKeyedName(key, child->name_, head)) walk(*child, remainder, out);
    }
    return;
  }
  if (slash != std::string_view::npos) {
    const std::string_view remainder = rest.substr(slash + 1);
    for (const auto& child : container.children_) {
      if (child != nullptr && osc::patternMatch(head, child->name_)) walk(*child, remainder, out);
    }
    return;
  }
  for (const auto& [name, method] : container.methods_) {
    if (osc::patternMatch(head, name)) collectMethod(out, method);
  }
}

}  // namespace korvane
