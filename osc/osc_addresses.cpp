// Addresses of the board: containers of modules and groups, methods of parameters and module
// commands, listeners on their own addresses; renames and removals follow the board.

#include <algorithm>

#include "engine/zimble_group.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "osc/osc_server.h"
#include "runtime/strings.h"

namespace korvane {
namespace {

constexpr char kRootKey[] = "/";

std::vector<std::string> addressParts(const std::string& address) {
  std::vector<std::string> parts;
  splitString(address, "/", parts);
  return parts;
}

std::string withSuffix(const std::string& name, int n) {
  return n == 0 ? name : name + "_" + std::to_string(n);
}

}  // namespace

std::string OSCServer::sanitizeName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    switch (c) {
      case ' ': case '#': case '*': case ',': case '/': case '?': case '[': case ']':
      case '{': case '}':
        c = '_';
        break;
      default:
        break;
    }
  }
  return out;
}

template <class Tell>
void OSCServer::tellWindows(Tell tell) {
  for (OSCServerWindow* window : windows_) tell(window);
}

std::string OSCServer::keyOf(OSCContainer* container) const {
  if (container == space_.root()) return kRootKey;
  auto it = keyOfContainer_.find(container);
  return it == keyOfContainer_.end() ? std::string() : it->second;
}

std::string OSCServer::uniqueChildName(OSCContainer* parent, const std::string& name) {
  for (int n = 0;; ++n) {
    const std::string candidate = withSuffix(name, n);
    if (!parent->hasChild(candidate)) return candidate;
  }
}

std::string OSCServer::uniqueMethodName(OSCContainer* container, const std::string& name) {
  for (int n = 0;; ++n) {
    const std::string candidate = withSuffix(name, n);
    if (!container->hasMethod(candidate)) return candidate;
  }
}

OSCContainer* OSCServer::getContainer(Zimble* module, bool findOnly) {
  MutexLocker hold(lock_);
  OSCContainer* root = space_.root();
  if (root == nullptr) return nullptr;
  if (module == nullptr || module->getGroup() == nullptr) return root;
  const std::string key = module->getUID();
  auto found = containerOfKey_.find(key);
  if (found != containerOfKey_.end()) return found->second;
  if (findOnly) return nullptr;
  OSCContainer* parent = getContainer(module->getGroup(), false);
  if (parent == nullptr) return nullptr;
  const std::string clean = sanitizeName(module->getName());
  const std::string name = uniqueChildName(parent, clean);
  if (name != clean) uniqueContainerName_[key] = name;
  OSCContainer* child = parent->addChild(name);
  if (child == nullptr) return nullptr;
  parentOf_[child] = parent;
  containerOfKey_[key] = child;
  keyOfContainer_[child] = key;
  const std::string parentKey = keyOf(parent);
  tellWindows([&](OSCServerWindow* w) { w->containerAdded(parentKey, key, name); });
  return child;
}

void OSCServer::addParameterAddresses(Parameter* parameter) {
  if (parameter == nullptr || !isRunning()) return;
  MutexLocker hold(lock_);
  OSCContainer* container = getContainer(parameter->getOwnerZimble(), false);
  if (container == nullptr) return;
  // The pool may announce a parameter again (and every start adds all): one method each.
  if (container->holdsPair(&OSCServer::onParameterMessage, parameter)) return;
  const std::string clean = sanitizeName(parameter->getName());
  const std::string name = uniqueMethodName(container, clean);
  if (name != clean && parameter->getSource() != nullptr) {
    uniqueMethodName_.try_emplace({parameter->getSource()->getUID(), parameter->getId()}, name);
  }
  container->addMethod(name, &OSCServer::onParameterMessage, parameter);
  if (container != space_.root()) {
    const std::string key = keyOf(container);
    tellWindows([&](OSCServerWindow* w) { w->methodAdded(key, name); });
  }
}

void OSCServer::removeParameterAddress(Parameter* parameter) {
  if (parameter == nullptr || !isRunning()) return;
  MutexLocker hold(lock_);
  Zimble* owner = parameter->getOwnerZimble();
  OSCContainer* container = nullptr;
  std::string key;
  if (owner != nullptr) {
    auto found = containerOfKey_.find(owner->getUID());
    if (found != containerOfKey_.end()) {
      container = found->second;
      key = found->first;
    }
  }
  if (container == nullptr) {
    // Parameters without a module's container sit at the root: only their own pairs go.
    if (OSCContainer* root = space_.root()) root->removeUserData(parameter);
    return;
  }
  std::string name = sanitizeName(parameter->getName());
  if (parameter->getSource() != nullptr) {
    auto unique = uniqueMethodName_.find({parameter->getSource()->getUID(), parameter->getId()});
    if (unique != uniqueMethodName_.end()) {
      name = unique->second;
      uniqueMethodName_.erase(unique);
    }
  }
  // Only the parameter's own pairs: a listener on the same address keeps listening.
  container->removeMethodCallbacks(name, parameter);
  tellWindows([&](OSCServerWindow* w) { w->methodRemoved(key, name); });
}

bool OSCServer::addModuleCommand(const std::string& uid, const std::string& name,
                                 ParameterSource* module) {
  return addCommandAddress(uid, name, dynamic_cast<OSCCallback*>(module));
}

bool OSCServer::removeModuleCommand(const std::string& uid, const std::string& name) {
  return removeCommandAddress(uid, name);
}

void OSCServer::removeModuleAddresses(ParameterSource* source) { removeZimbleAddresses(source); }

bool OSCServer::addCommandAddress(const std::string& key, const std::string& command,
                                  OSCCallback* callback) {
  if (!isRunning() || callback == nullptr) return false;
  MutexLocker hold(lock_);
  Zimble* module = Zimble::findByUID(key);
  if (module == nullptr) return false;
  OSCContainer* container = getContainer(module, false);
  if (container == nullptr) return false;
  if (OSCMethod* method = container->findMethod(command)) {
    for (const OSCMethodPair& pair : method->pairs) {
      if (pair.userData == callback) return true;  // already there
    }
  }
  if (container->addMethod(command, &OSCServer::onCallbackMessage, callback) == nullptr) {
    return false;
  }
  if (container != space_.root()) {
    const std::string containerKey = keyOf(container);
    tellWindows([&](OSCServerWindow* w) { w->methodAdded(containerKey, command); });
  }
  return true;
}

bool OSCServer::removeCommandAddress(const std::string& key, const std::string& command) {
  if (!isRunning()) return false;
  MutexLocker hold(lock_);
  auto found = containerOfKey_.find(key);
  if (found == containerOfKey_.end()) return false;
  found->second->removeMethod(command);
  tellWindows([&](OSCServerWindow* w) { w->methodRemoved(key, command); });
  return true;
}

void OSCServer::removeZimbleAddresses(ParameterSource* source) {
  if (source == nullptr || !isRunning()) return;
  MutexLocker hold(lock_);
  const std::string key = source->getUID();
  auto found = containerOfKey_.find(key);
  if (found == containerOfKey_.end()) return;
  OSCContainer* container = found->second;
  OSCContainer* parent = parentOf_[container];
  keyOfContainer_.erase(container);
  containerOfKey_.erase(found);
  parentOf_.erase(container);
  uniqueContainerName_.erase(key);
  if (dynamic_cast<ZimbleGroup*>(source) != nullptr) removeGroupMemberAddresses(container, source);
  if (parent != nullptr) parent->removeChild(container);
  tellWindows([&](OSCServerWindow* w) { w->containerRemoved(key); });
}

void OSCServer::removeGroupMemberAddresses(OSCContainer* container, ParameterSource* group) {
  auto* asGroup = dynamic_cast<ZimbleGroup*>(group);
  if (asGroup == nullptr) return;
  std::vector<std::string> members;
  asGroup->getZimbleUIDs(members);
  std::sort(members.begin(), members.end());
  for (const std::string& member : members) {
    auto found = containerOfKey_.find(member);
    if (found == containerOfKey_.end()) continue;
    OSCContainer* child = found->second;
    keyOfContainer_.erase(child);
    containerOfKey_.erase(found);
    parentOf_.erase(child);
    uniqueContainerName_.erase(member);
    if (Zimble* module = Zimble::findByUID(member)) {
      if (dynamic_cast<ZimbleGroup*>(module) != nullptr) removeGroupMemberAddresses(child, module);
    }
    container->removeChild(child);
    tellWindows([&](OSCServerWindow* w) { w->containerRemoved(member); });
  }
}

bool OSCServer::addAddressCallback(const std::string& address, OSCCallback* callback) {
  if (!isRunning() || callback == nullptr) return false;
  const std::vector<std::string> parts = addressParts(address);
  if (parts.empty()) return false;
  MutexLocker hold(lock_);
  OSCContainer* at = space_.root();
  if (at == nullptr) return false;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    OSCContainer* next = at->findChild(parts[i]);
    at = next != nullptr ? next : at->addChild(parts[i]);
    if (at == nullptr) return false;
  }
  const std::string& last = parts.back();
  if (at->hasMethod(last)) {
    at->addMethodCallback(last, &OSCServer::onCallbackMessage, callback);
  } else {
    at->addMethod(last, &OSCServer::onCallbackMessage, callback);
  }
  return true;
}

bool OSCServer::removeAddressCallback(const std::string& address, OSCCallback* callback) {
  if (!isRunning()) return false;
  const std::vector<std::string> parts = addressParts(address);
  if (parts.empty()) return false;
  MutexLocker hold(lock_);
  OSCContainer* at = space_.root();
  if (at == nullptr) return false;
  std::vector<OSCContainer*> walked;
  for (size_t i = 0; i + 1 < parts.size() && at != nullptr; ++i) {
    at = at->findChild(parts[i]);
    if (at != nullptr) walked.push_back(at);
  }
  if (at == nullptr) return true;
  at->removeMethodCallbacks(parts.back(), callback);
  // Containers left empty go, from the deepest up; the board's own containers stay.
  for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
    OSCContainer* c = *it;
    if (c->methodCount() != 0 || c->childCount() != 0 || keyOfContainer_.count(c) != 0) break;
    c->parent()->removeChild(c);
  }
  return true;
}

void OSCServer::addAllAddresses() {
  if (!isRunning()) return;
  if (ParameterPool::exists()) {
    for (Parameter* parameter : ParameterPool::instance()->getParameters()) {
      addParameterAddresses(parameter);
    }
  }
  for (const auto& [uid, module] : Zimble::uidRegistry()) {
    std::vector<std::string> commands;
    module->listOSCCommands(commands);
    for (const std::string& command : commands) addCommandAddress(uid, command, module);
    module->addOSCAddresses();
  }
}

void OSCServer::nameChanged(NamedObject* object, const std::string& oldName,
                            const std::string& newName) {
  if (!isRunning() || object == nullptr) return;
  MutexLocker hold(lock_);
  if (auto* module = dynamic_cast<Zimble*>(object)) {
    const std::string key = module->getUID();
    auto found = containerOfKey_.find(key);
    if (found == containerOfKey_.end()) return;
    OSCContainer* container = found->second;
    OSCContainer* parent = parentOf_[container];
    if (parent == nullptr) return;
    uniqueContainerName_.erase(key);
    const std::string clean = sanitizeName(newName);
    const std::string name = uniqueChildName(parent, clean);
    if (name != clean) uniqueContainerName_[key] = name;
    parent->renameChild(container, name);
    tellWindows([&](OSCServerWindow* w) { w->containerRenamed(key, name); });
    return;
  }
  auto* parameter = dynamic_cast<Parameter*>(object);
  if (parameter == nullptr || parameter->getOwnerZimble() == nullptr) return;
  const std::string key = parameter->getOwnerZimble()->getUID();
  auto found = containerOfKey_.find(key);
  if (found == containerOfKey_.end()) return;
  OSCContainer* container = found->second;
  std::string from = sanitizeName(oldName);
  const ParameterKey tableKey{parameter->getSource() != nullptr ? parameter->getSource()->getUID()
                                                                 : key,
                              parameter->getId()};
  auto unique = uniqueMethodName_.find(tableKey);
  if (unique != uniqueMethodName_.end()) {
    from = unique->second;
    uniqueMethodName_.erase(unique);
  }
  const std::string clean = sanitizeName(newName);
  const std::string to = uniqueMethodName(container, clean);
  if (to != clean) uniqueMethodName_[tableKey] = to;
  container->renameMethod(from, to);
  tellWindows([&](OSCServerWindow* w) { w->methodRenamed(key, from, to); });
}

void OSCServer::listMethods(const std::string& key, std::vector<std::string>& out) {
  MutexLocker hold(lock_);
  OSCContainer* container = nullptr;
  if (key == kRootKey) {
    container = space_.root();
  } else if (auto found = containerOfKey_.find(key); found != containerOfKey_.end()) {
    container = found->second;
  }
  if (container != nullptr) container->listMethods(out);
}

void OSCServer::listChildren(const std::string& key, std::map<std::string, std::string>& out) {
  MutexLocker hold(lock_);
  OSCContainer* container = nullptr;
  if (key == kRootKey) {
    container = space_.root();
  } else if (auto found = containerOfKey_.find(key); found != containerOfKey_.end()) {
    container = found->second;
  }
  if (container == nullptr) return;
  std::map<std::string, OSCContainer*> children;
  container->collectChildren(children);
  for (const auto& [name, child] : children) {
    auto k = keyOfContainer_.find(child);
    out[k == keyOfContainer_.end() ? std::string() : k->second] = name;
  }
}

void OSCServer::addressOf(const std::string& key, const std::string& name, std::string& out) {
  MutexLocker hold(lock_);
  if (key == kRootKey) {
    out = "/" + name;
    return;
  }
  auto found = containerOfKey_.find(key);
  if (found != containerOfKey_.end()) out = found->second->fullAddress() + name;
}

void OSCServer::clearAddresses() {
  if (!isRunning()) return;
  MutexLocker hold(lock_);
  if (OSCContainer* root = space_.root()) root->clearChildren();
  tellWindows([](OSCServerWindow* w) { w->resetTree(true); });
  containerOfKey_.clear();
  keyOfContainer_.clear();
  parentOf_.clear();
  uniqueContainerName_.clear();
  uniqueMethodName_.clear();
}

}  // namespace korvane
