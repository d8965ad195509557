#include "osc/osc_address_space.h"

#include <algorithm>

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

}  // namespace

OSCContainer* OSCContainer::addChild(const std::string& name) {
  if (holdsSlash(name)) return nullptr;
  childNames_.push_back(name);
  children_.push_back(std::make_unique<OSCContainer>(this));
  return children_.back().get();
}

void OSCContainer::removeChild(OSCContainer* child) {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() != child) continue;
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    childNames_.erase(childNames_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void OSCContainer::clearChildren() {
  children_.clear();
  childNames_.clear();
}

bool OSCContainer::hasChild(std::string_view name) const { return findChild(name) != nullptr; }

OSCContainer* OSCContainer::findChild(std::string_view name) const {
  for (size_t i = 0; i < childNames_.size(); ++i) {
    if (childNames_[i] == name) return children_[i].get();
  }
  return nullptr;
}

void OSCContainer::renameChild(OSCContainer* child, const std::string& name) {
  for (size_t i = 0; i < children_.size(); ++i) {
    if (children_[i].get() == child) {
      childNames_[i] = name;
      return;
    }
  }
}

void OSCContainer::collectChildren(std::map<std::string, OSCContainer*>& out) const {
  for (size_t i = 0; i < children_.size(); ++i) out[childNames_[i]] = children_[i].get();
}

std::string OSCContainer::nameInParent() const {
  if (parent_ == nullptr) return {};
  for (size_t i = 0; i < parent_->children_.size(); ++i) {
    if (parent_->children_[i].get() == this) return parent_->childNames_[i];
  }
  return {};
}

std::string OSCContainer::fullAddress() const {
  if (parent_ == nullptr) return "/";
  return parent_->fullAddress() + nameInParent() + "/";
}

OSCMethod* OSCContainer::addMethod(const std::string& name, OSCMethodCallback callback,
                                   void* userData) {
  if (holdsSlash(name)) return nullptr;
  auto method = std::make_unique<OSCMethod>();
  method->pairs.push_back({callback, userData});
  OSCMethod* made = method.get();
  methods_[name] = std::move(method);
  methodNames_.push_back(name);
  return made;
}

bool OSCContainer::hasMethod(std::string_view name) const { return findMethod(name) != nullptr; }

OSCMethod* OSCContainer::findMethod(std::string_view name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? nullptr : it->second.get();
}

void OSCContainer::removeMethod(std::string_view name) {
  auto it = methods_.find(name);
  if (it == methods_.end()) return;
  methods_.erase(it);
  auto listed = std::find(methodNames_.begin(), methodNames_.end(), name);
  if (listed != methodNames_.end()) methodNames_.erase(listed);
}

void OSCContainer::renameMethod(const std::string& oldName, const std::string& newName) {
  auto it = methods_.find(oldName);
  if (it == methods_.end()) return;
  std::unique_ptr<OSCMethod> method = std::move(it->second);
  methods_.erase(it);
  methods_[newName] = std::move(method);
  auto listed = std::find(methodNames_.begin(), methodNames_.end(), oldName);
  if (listed != methodNames_.end()) *listed = newName;
}

void OSCContainer::listMethods(std::vector<std::string>& out) const {
  out.insert(out.end(), methodNames_.begin(), methodNames_.end());
}

void OSCContainer::addMethodCallback(std::string_view name, OSCMethodCallback callback,
                                     void* userData) {
  if (OSCMethod* method = findMethod(name)) method->pairs.push_back({callback, userData});
}

void OSCContainer::removeMethodCallbacks(std::string_view name, void* userData) {
  OSCMethod* method = findMethod(name);
  if (method == nullptr) return;
  std::erase_if(method->pairs, [userData](const OSCMethodPair& p) { return p.userData == userData; });
  if (method->pairs.empty()) removeMethod(name);
}

void OSCContainer::removeUserData(void* userData) {
  std::vector<std::string> names = methodNames_;
  for (const std::string& name : names) removeMethodCallbacks(name, userData);
  for (auto& child : children_) child->removeUserData(userData);
}

bool OSCContainer::holdsPair(OSCMethodCallback callback, void* userData) const {
  for (const auto& [name, method] : methods_) {
    for (const OSCMethodPair& pair : method->pairs) {
      if (pair.callback == callback && pair.userData == userData) return true;
    }
  }
  return false;
}

OSCContainer* OSCAddressSpace::createRoot() {
  root_ = std::make_unique<OSCContainer>(nullptr);
  return root_.get();
}

void OSCAddressSpace::destroyRoot() { root_.reset(); }

void OSCAddressSpace::lookup(std::string_view pattern, OSCCallbackList& out) const {
  out.count = 0;
  out.dropped = 0;
  if (root_ == nullptr || pattern.empty() || pattern[0] != '/') return;
  walk(*root_, pattern.substr(1), out);
  std::reverse(out.pairs.begin(), out.pairs.begin() + static_cast<std::ptrdiff_t>(out.count));
}

// Recursion follows the tree's depth, which the program's own addresses bound.
void OSCAddressSpace::walk(const OSCContainer& container, std::string_view rest,
                           OSCCallbackList& out) {
  // One pass finds the component's end and whether it holds pattern characters.
  size_t slash = std::string_view::npos;
  bool wild = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (c == '/') {
      slash = i;
      break;
    }
    wild = wild || c == '?' || c == '*' || c == '[' || c == '{';
  }
  const std::string_view head = rest.substr(0, slash);
  if (slash != std::string_view::npos) {
    const std::string_view remainder = rest.substr(slash + 1);
    for (size_t i = 0; i < container.children_.size(); ++i) {
      const std::string& name = container.childNames_[i];
      if (wild ? osc::patternMatch(head, name) : name == head) {
        walk(*container.children_[i], remainder, out);
      }
    }
    return;
  }
  if (!wild) {
    auto it = container.methods_.find(head);
    if (it != container.methods_.end()) collectMethod(out, *it->second);
    return;
  }
  for (const auto& [name, method] : container.methods_) {
    if (osc::patternMatch(head, name)) collectMethod(out, *method);
  }
}

}  // namespace korvane
