/*
 * Keeps a table of parameters sorted by module UID and id, the links between them and the windows
 * that show them. A change edits the tables under the lock and collects what the windows and the
 * OSC server must hear as closures in Calls; run() makes these calls once the method's own hold
 * has ended. If the lock is not held, which a processing thread must expect, a method changes
 * nothing and answers empty, false, null or zero. Board, OSC accessor and message handler are
 * bound separately and may be absent.
 */
#include "model/parameter_pool.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>

#include "model/parameter_lock.h"
#include "runtime/log.h"

namespace korvane {

namespace {

std::mutex bindingsMutex;
std::function<void(const std::string&)> messageHandler;
std::atomic<OSCServerAccessor> oscServerAccessor{nullptr};
std::atomic<ParameterPoolBoard*> board{nullptr};

OSCServerBinding* oscServer() {
  // Asked anew for each call, so a change of accessor takes effect at once; null when none is
  // bound.
  OSCServerAccessor accessor = oscServerAccessor.load(std::memory_order_acquire);
  return accessor != nullptr ? accessor() : nullptr;
}

ParameterPoolBoard* currentBoard() { return board.load(std::memory_order_acquire); }

void showMessage(const std::string& text) {
  std::function<void(const std::string&)> handler;
  {
    // The handler is copied and called after the mutex is released, so it may itself call
    // setMessageHandler without a deadlock.
    std::lock_guard<std::mutex> guard(bindingsMutex);
    handler = messageHandler;
  }
  if (handler) {
    handler(text);
  } else {
    logError(text);
  }
}

const std::string kNoUID;

// "module.parameter", or the parameter's name alone without a source.
std::string linkEndText(const Parameter* parameter) {
  std::string text;
  if (parameter->getSource() != nullptr) text = parameter->getSource()->getName() + ".";
  return text + parameter->getName();
}

void run(const std::vector<std::function<void()>>& calls) {
  for (const auto& call : calls) call();
}

}  // namespace

// This order keeps the parameters of one UID next to each other, by rising id, which the hints,
// findNear and the lower_bound search in removeZimbleLocked build on. Example: (ab, 9) comes
// before (b, 1).
bool ParameterPool::Key::operator<(const Key& other) const {
  // Byte order of the UIDs (std::string compares as unsigned bytes; a prefix
  // comes first), then the id.
  const int c = uid.compare(other.uid);
  return c != 0 ? c < 0 : id < other.id;
}

const std::string& ParameterPool::uidOf(const Parameter* parameter) {
  return parameter->getSource() != nullptr ? parameter->getSource()->getUID() : kNoUID;
}

ParameterPool::Key ParameterPool::keyOf(const Parameter* parameter) {
  return Key{uidOf(parameter), parameter->getId()};
}

// Tries the entry at the hint and the one before it, then searches the whole map. Removal passes
// what erase returned: with ids 1, 2, 3, erasing 1 gives 2, the next one wanted, while a walk down
// from 3 finds its next one just before the hint. near must be a valid iterator or the end.
ParameterPool::Parameters::iterator ParameterPool::findNear(const Key& key,
                                                           Parameters::iterator near) {
  if (near != parameters.end() && near->first == key) return near;
  if (near != parameters.begin() && std::prev(near)->first == key) return std::prev(near);
  return parameters.find(key);
}

ParameterPool::ParameterPool() = default;
ParameterPool::~ParameterPool() = default;

Mutex& ParameterPool::mutex() { return parameterMutex(); }

void ParameterPool::setMessageHandler(std::function<void(const std::string&)> handler) {
  std::lock_guard<std::mutex> guard(bindingsMutex);
  messageHandler = std::move(handler);
}

void ParameterPool::setOSCServerAccessor(OSCServerAccessor accessor) {
  oscServerAccessor.store(accessor, std::memory_order_release);
}

void ParameterPool::setBoard(ParameterPoolBoard* boardView) {
  board.store(boardView, std::memory_order_release);
}

// Answers with a copy, so the caller can go on using it after the lock is released. Null gives all
// windows, leaving out numbers registered with a null window.
std::vector<ParameterPoolWindow*> ParameterPool::windowsExcept(const ParameterPoolWindow* window) const {
  std::vector<ParameterPoolWindow*> out;
  for (const auto& [number, w] : windows) {
    if (w != window) out.push_back(w);
  }
  return out;
}

// ---------------------------------------------------------------- registering

void ParameterPool::addZimble(ParameterSource* group, bool flag, bool) {
  if (group == nullptr) return;
  Calls calls;
  {
    ParameterLock lock;
    if (!lock.held()) return;
    addZimbleLocked(group, flag, calls);
  }
  run(calls);
}

// Without a board there are no members to visit, and UIDs the board cannot resolve are skipped.
void ParameterPool::forEachMember(ParameterSource* group,
                                  const std::function<void(ParameterSource*, bool)>& visit) {
  ParameterPoolBoard* view = currentBoard();
  if (view == nullptr) return;
  std::vector<std::string> members;
  view->getMemberUIDs(group, members);
  for (const std::string& uid : members) {
    if (ParameterSource* member = view->findByUID(uid)) visit(member, view->isGroup(member));
  }
}

// Walks nested groups depth first, a group before its members. The group's own parameters are
// added only if the board finds a containing group for it; its members are walked in either case.
void ParameterPool::addZimbleLocked(ParameterSource* group, bool flag, Calls& calls) {
  ParameterPoolBoard* view = currentBoard();
  if (view != nullptr && view->hasContainingGroup(group)) addSourceLocked(group, calls);
  forEachMember(group, [&](ParameterSource* member, bool isGroup) {
    if (isGroup) {
      addZimbleLocked(member, flag, calls);
    } else {
      addSourceLocked(member, calls);
    }
  });
}

void ParameterPool::addParameterSource(ParameterSource* source) {
  if (source == nullptr) return;
  Calls calls;
  {
    ParameterLock lock;
    if (!lock.held()) return;
    addSourceLocked(source, calls);
  }
  run(calls);
}

void ParameterPool::addSourceLocked(ParameterSource* source, Calls& calls) {
  std::vector<Parameter*> list;
  source->collectExposedParameters(list, false);
  const std::vector<ParameterPoolWindow*> told = windowsExcept(nullptr);
  // A module's parameters go side by side: each is put in beside the one before, with no
  // search of the whole pool when that is its place.
  auto near = parameters.end();
  // Walks backwards because emplace_hint puts a new entry as close as it can before its hint. With
  // ids 1, 2, 3 in rising order, 3 is placed first, 2 goes before 3 and 1 before 2. Another order
  // gives the same table with more searching.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    Parameter* parameter = *it;
    const size_t before = parameters.size();
    near = parameters.emplace_hint(near, keyOf(parameter), parameter);
    // An unchanged size means the key was already there. The old entry stays and the windows hear
    // nothing, but near points to it and still serves as the next hint.
    if (parameters.size() == before) continue;
    for (ParameterPoolWindow* w : told)
      calls.push_back([w, parameter] { w->parameterAdded(parameter, false); });
  }
  for (Parameter* parameter : list) {
    calls.push_back([parameter] {
      if (OSCServerBinding* osc = oscServer()) osc->addParameterAddresses(parameter);
    });
  }
  if (ParameterPoolBoard* view = currentBoard()) {
    std::vector<std::string> names;
    view->listOSCCommands(source, names);
    const std::string uid = source->getUID();
    for (const std::string& name : names) {
      // uid and name are captured as copies because the call runs after these locals are gone;
      // source is only a pointer and must still be alive then.
      calls.push_back([uid, name, source] {
        if (OSCServerBinding* osc = oscServer()) osc->addModuleCommand(uid, name, source);
      });
    }
  }
}

void ParameterPool::addParameter(Parameter* parameter) {
  if (parameter == nullptr) return;
  Calls calls;
  {
    ParameterLock lock;
    if (!lock.held()) return;
    if (!parameters.emplace(keyOf(parameter), parameter).second) return;
    for (ParameterPoolWindow* w : windowsExcept(nullptr)) {
      calls.push_back([w, parameter] { w->parameterAdded(parameter, true); });
    }
    calls.push_back([parameter] {
      if (OSCServerBinding* osc = oscServer()) osc->addParameterAddresses(parameter);
    });
  }
  run(calls);
}

bool ParameterPool::isRegistered(ParameterSource* source) {
  if (source == nullptr) return false;
  std::vector<Parameter*> list;
  source->collectExposedParameters(list, false);
  // The first exposed parameter stands for the whole source, so a source that exposes none counts
  // as not registered.
  return !list.empty() && isRegistered(list.front());
}

bool ParameterPool::isRegistered(const Parameter* parameter) {
  if (parameter == nullptr) return false;
  ParameterLock lock;
  // Looks up the key, not the pointer; a processing thread that does not get the lock also reads
  // false.
  return lock.held() && parameters.count(keyOf(parameter)) != 0;
}

// ---------------------------------------------------------------- unregistering

void ParameterPool::addRecord(Record record) {
  const auto it = links.insert(links.end(), std::move(record));
  linksByUID[it->start.uid].push_back(it);
  if (it->follower.uid != it->start.uid) linksByUID[it->follower.uid].push_back(it);
}

const std::vector<ParameterPool::Records::iterator>& ParameterPool::linksOfUID(
    const std::string& uid) const {
  static const std::vector<Records::iterator> none;
  auto it = linksByUID.find(uid);
  return it == linksByUID.end() ? none : it->second;
}

void ParameterPool::eraseRecord(const ParameterLink& link) {
  Records::iterator record = links.end();
  if (link.start != nullptr) {
    const std::vector<Records::iterator>& ofStart = linksOfUID(uidOf(link.start));
    const auto found = std::find_if(ofStart.begin(), ofStart.end(),
                                    [&](Records::iterator r) { return r->link == link; });
    if (found != ofStart.end()) record = *found;
  }
  // A module whose UID changed since the link was made: its links are under the UID it had.
  if (record == links.end())
    record = std::find_if(links.begin(), links.end(), [&](const Record& r) { return r.link == link; });
  if (record == links.end()) return;
  // The index is cleaned by the UIDs kept in the record, not the present ones, and before
  // links.erase, which destroys those strings. If both ends share a UID, the second round finds
  // nothing more to remove.
  for (const std::string* uid : {&record->start.uid, &record->follower.uid}) {
    auto entry = linksByUID.find(*uid);
    if (entry == linksByUID.end()) continue;
    std::vector<Records::iterator>& list = entry->second;
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
    if (list.empty()) linksByUID.erase(entry);
  }
  links.erase(record);
}

void ParameterPool::removeZimble(ParameterSource* source, bool flag) {
  if (source == nullptr) return;
  Calls calls;
  {
    ParameterLock lock;
    if (!lock.held()) return;
    removeZimbleLocked(source, flag, calls);
  }
  // Changes that processing threads handed off for this source no longer apply.
  discardParameterChanges(source, nullptr);
  run(calls);
}

void ParameterPool::removeZimbleLocked(ParameterSource* source, bool flag, Calls& calls) {
  const std::string uid = source->getUID();
  std::vector<ParameterLink> doomed;
  // Copied out first: eraseRecord changes the vector this loop walks and may erase it from the
  // index. The vector has links with the source at either end.
  for (Records::iterator r : linksOfUID(uid)) doomed.push_back(r->link);
  for (const ParameterLink& link : doomed) {
    if (link.start != nullptr && link.start->getSource() != nullptr) {
      link.start->getSource()->removeLink(link.start->getId(), link.follower);
    }
    eraseRecord(link);
  }
  std::vector<Parameter*> list;
  source->collectExposedParameters(list, flag);
  std::set<std::string> uids;
  auto near = parameters.end();
  for (Parameter* parameter : list) {
    auto it = findNear(keyOf(parameter), near);
    if (it == parameters.end()) continue;
    near = parameters.erase(it);
    uids.insert(uidOf(parameter));
  }
  // The source's own parameters that are registered but not exposed (registered one by one,
  // or hidden since) go too: the pool must hold no parameter that outlives its module.
  // (Those of the exposed ones are looked for no more: they went above or were not there.)
  std::vector<Parameter*> own;
  source->ParameterSource::collectAllParameters(own);
  // Sorted by address for the binary_search below, and only now, since the loop above gains from
  // the order in which the source listed its parameters.
  std::sort(list.begin(), list.end());
  // Most sources have no entry left once the exposed ones went: one search for the source's
  // UID then answers for all of its parameters, in place of a search of the pool for each.
  const auto rest = parameters.lower_bound(Key{uid, std::numeric_limits<int32_t>::min()});
  const bool uidLeft = rest != parameters.end() && rest->first.uid == uid;
  for (Parameter* parameter : own) {
    if (std::binary_search(list.begin(), list.end(), parameter)) continue;
    if (!uidLeft && uidOf(parameter) == uid) continue;
    auto it = findNear(keyOf(parameter), near);
    // The key may belong to a different parameter object; that entry stays.
    if (it == parameters.end() || it->second != parameter) continue;
    near = parameters.erase(it);
    uids.insert(uidOf(parameter));
  }
  ParameterPoolBoard* view = currentBoard();
  // Resolved now, while the calls are collected, not when they run. Without a board, or for a UID
  // it does not find, the calls receive null.
  auto moduleOf = [view](const std::string& u) -> ParameterSource* {
    return view != nullptr ? view->findByUID(u) : nullptr;
  };
  // The windows also hear of a source without registered parameters of its own (a group), so
  // that its node goes with it.
  std::set<std::string> told = uids;
  told.insert(source->getUID());
  for (ParameterPoolWindow* w : windowsExcept(nullptr)) {
    for (const std::string& u : told) {
      ParameterSource* module = moduleOf(u);
      calls.push_back([w, module, flag] { w->moduleRemoved(module, flag); });
    }
  }
  if (view != nullptr) {
    std::vector<std::string> names;
    view->listOSCCommands(source, names);
    for (const std::string& name : names) {
      calls.push_back([uid, name] {
        if (OSCServerBinding* osc = oscServer()) osc->removeModuleCommand(uid, name);
      });
    }
  }
  for (const std::string& u : uids) {
    ParameterSource* module = moduleOf(u);
    calls.push_back([module] {
      if (OSCServerBinding* osc = oscServer()) osc->removeModuleAddresses(module);
    });
  }
}

void ParameterPool::removeParameter(Parameter* parameter) {
  if (parameter == nullptr) return;
  Calls calls;
  {
    ParameterLock lock;
    if (!lock.held()) return;
    const std::string uid = uidOf(parameter);
    std::vector<ParameterLink> doomed;
    for (Records::iterator r : linksOfUID(uid)) {
      // Ends are compared by address; the index only narrows the search to links that touch this
      // UID.
      if (r->link.start == parameter || r->link.follower == parameter) doomed.push_back(r->link);
    }
    for (const ParameterLink& link : doomed) {
      if (link.start != nullptr && link.start->getSource() != nullptr) {
        link.start->getSource()->removeLink(link.start->getId(), link.follower);
      }
      eraseRecord(link);
    }
    auto it = parameters.find(keyOf(parameter));
    if (it != parameters.end()) parameters.erase(it);
    for (ParameterPoolWindow* w : windowsExcept(nullptr)) {
      calls.push_back([w, parameter] { w->parameterRemoved(parameter, true); });
    }
    calls.push_back([parameter] {
      if (OSCServerBinding* osc = oscServer()) osc->removeParameterAddress(parameter);
    });
  }
  run(calls);
}

void ParameterPool::removeZimbleTree(ParameterSource* group, bool flag, bool force, bool) {
  if (group == nullptr) return;
  Calls calls;
  {
    ParameterLock lock;
    if (!lock.held()) return;
    removeTreeLocked(group, flag, force, calls);
  }
  run(calls);
}

// force counts for the top group only. Nested groups pass false and lose their own parameters only
// if the board finds a containing group for them; members that are not groups are removed in
// either case.
void ParameterPool::removeTreeLocked(ParameterSource* group, bool flag, bool force, Calls& calls) {
  ParameterPoolBoard* view = currentBoard();
  if (force || (view != nullptr && view->hasContainingGroup(group))) {
    removeZimbleLocked(group, false, calls);
    calls.push_back([group] { discardParameterChanges(group, nullptr); });
  }
  forEachMember(group, [&](ParameterSource* member, bool isGroup) {
    if (isGroup) {
      removeTreeLocked(member, flag, false, calls);
    } else {
      removeZimbleLocked(member, false, calls);
      calls.push_back([member] { discardParameterChanges(member, nullptr); });
    }
  });
}

// The list is copied under the lock and the windows are called after it, so a window may add or
// remove windows while it is told.
void ParameterPool::tellWindows(void (ParameterPoolWindow::*call)()) {
  std::vector<ParameterPoolWindow*> told;
  {
    ParameterLock lock;
    if (!lock.held()) return;
    told = windowsExcept(nullptr);
  }
  for (ParameterPoolWindow* w : told) (w->*call)();
}

// Brackets a run of removals for the windows. Each end of the batch takes its own list, so a
// window added between the two hears removalsEnd without removalsBegin.
ParameterPool::RemovalBatch::RemovalBatch() {
  if (ParameterPool::exists()) ParameterPool::instance()->tellWindows(&ParameterPoolWindow::removalsBegin);
}

ParameterPool::RemovalBatch::~RemovalBatch() {
  if (ParameterPool::exists()) ParameterPool::instance()->tellWindows(&ParameterPoolWindow::removalsEnd);
}

// ---------------------------------------------------------------- links

bool ParameterPool::link(Parameter* start, Parameter* follower, ParameterPoolWindow* window,
                         bool quiet) {
  if (start == nullptr || follower == nullptr || start->getSource() == nullptr) return false;
  Calls calls;
  bool linked = false;
  {
    ParameterLock lock;
    if (!lock.held()) return false;
    ParameterSource* source = start->getSource();
    // The source is asked, not the pool's records, so a link made outside the pool counts as
    // existing.
    std::vector<ParameterLink> existing;
    source->getLinksOf(start->getId(), existing);
    const bool exists = std::any_of(existing.begin(), existing.end(), [&](const ParameterLink& l) {
      return l.start == start && l.follower == follower;
    });
    // The new link would close a circle if the follower already leads to the start. With A to B
    // and B to C present, linking C to A searches from A, comes through B to C and is refused. A
    // link from a parameter to itself is refused too, as that search answers true at once.
    std::vector<const Parameter*> visited;
    if (exists) {
      if (!quiet) {
        const std::string text =
            "Already linked\n" + linkEndText(start) + " to " + linkEndText(follower);
        calls.push_back([text] { showMessage(text); });
      }
    } else if (reachesLocked(follower, start, visited)) {
      if (!quiet) {
        calls.push_back([] { showMessage("Circular link detected\nWill not link parameters"); });
      }
    } else {
      source->addLink(start->getId(), follower);
      for (ParameterPoolWindow* w : windowsExcept(window)) {
        calls.push_back([w, start, follower] { w->linkAdded(start, follower); });
      }
      // The keys are those of this moment. If a module's UID changes later, the record is still
      // listed in the index under them.
      addRecord(Record{{start, follower}, keyOf(start), keyOf(follower)});
      linked = true;
    }
  }
  run(calls);
  return linked;
}

void ParameterPool::unlink(Parameter* start, Parameter* follower, ParameterPoolWindow* window) {
  if (start == nullptr || follower == nullptr) return;
  Calls calls;
  {
    ParameterLock lock;
    if (!lock.held()) return;
    if (start->getSource() != nullptr) start->getSource()->removeLink(start->getId(), follower);
    for (ParameterPoolWindow* w : windowsExcept(window)) {
      calls.push_back([w, start, follower] { w->linkRemoved(start, follower); });
    }
    // Does nothing if the pool has no record of the link; the source and the windows are addressed
    // in either case.
    eraseRecord({start, follower});
  }
  run(calls);
}

bool ParameterPool::reaches(Parameter* a, Parameter* b) {
  ParameterLock lock;
  if (!lock.held()) return false;
  std::vector<const Parameter*> visited;
  return reachesLocked(a, b, visited);
}

// Depth-first search from start to follower. The whole recursion shares visited, so a parameter
// reached by two paths is not expanded again. The caller holds the lock.
bool ParameterPool::reachesLocked(Parameter* a, Parameter* b,
                                  std::vector<const Parameter*>& visited) {
  if (a == b) return true;
  if (a == nullptr || a->getSource() == nullptr) return false;
  // Links made outside the pool may loop: each parameter is searched once.
  if (std::find(visited.begin(), visited.end(), a) != visited.end()) return false;
  visited.push_back(a);
  std::vector<ParameterLink> out;
  a->getSource()->getLinksOf(a->getId(), out);
  for (const ParameterLink& l : out) {
    if (l.start == nullptr || l.start->getId() != a->getId()) continue;
    if (b == l.start) return true;
    if (l.follower != nullptr && reachesLocked(l.follower, b, visited)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- queries

std::vector<Parameter*> ParameterPool::getParameters() {
  ParameterLock lock;
  std::vector<Parameter*> out;
  if (!lock.held()) return out;
  out.reserve(parameters.size());
  for (const auto& [key, parameter] : parameters) out.push_back(parameter);
  return out;
}

// Appends to out without clearing it; a link counts whichever of its ends lies in the source.
void ParameterPool::getLinksOfZimble(ParameterSource* source, std::vector<ParameterLink>& out) {
  if (source == nullptr) return;
  ParameterLock lock;
  if (!lock.held()) return;
  for (Records::iterator r : linksOfUID(source->getUID())) out.push_back(r->link);
}

void ParameterPool::getLinksOfParameter(const Parameter* parameter,
                                        std::vector<ParameterLink>& out) {
  if (parameter == nullptr) return;
  ParameterLock lock;
  if (!lock.held()) return;
  const Key key = keyOf(parameter);
  for (Records::iterator r : linksOfUID(key.uid)) {
    // Compares the keys stored when the link was made, not the parameter pointers.
    if (r->start == key || r->follower == key) out.push_back(r->link);
  }
}

std::vector<ParameterLink> ParameterPool::getLinks() {
  ParameterLock lock;
  std::vector<ParameterLink> out;
  if (!lock.held()) return out;
  for (const Record& r : links) out.push_back(r.link);
  return out;
}

// ---------------------------------------------------------------- windows

int ParameterPool::addPoolWindow(ParameterPoolWindow* window) {
  Calls calls;
  int number = 0;
  {
    ParameterLock lock;
    if (!lock.held()) return 0;
    number = ++windowCount;
    windows.emplace(number, window);
    if (window != nullptr) {
      for (const Record& r : links) {
        // A copy, since the record may be erased before the call runs.
        const ParameterLink l = r.link;
        calls.push_back([window, l] { window->linkAdded(l.start, l.follower); });
      }
    }
  }
  run(calls);
  return number;
}

ParameterPoolWindow* ParameterPool::findPoolWindow(int number) {
  ParameterLock lock;
  if (!lock.held()) return nullptr;
  auto it = windows.find(number);
  return it == windows.end() ? nullptr : it->second;
}

void ParameterPool::removePoolWindow(ParameterPoolWindow* window) {
  ParameterLock lock;
  if (!lock.held()) return;
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    // Leaves the loop at once because erase makes the iterator invalid; a window registered twice
    // therefore loses only its lower number.
    if (it->second == window) {
      windows.erase(it);
      return;
    }
  }
}

}  // namespace korvane
