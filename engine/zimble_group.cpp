// The group module: membership, listeners, transport members, flags, editors and the
// forwarding of the module operations to the members. Cables, processing and exported
// parameters live in group_links.cpp, group_processing.cpp and group_exports.cpp.

#include "engine/zimble_group.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_set>

#include "engine/group_connector.h"
#include "engine/poly_group.h"
#include "engine/zimble_instance.h"
#include "model/handoff.h"
#include "model/parameter_pool.h"
#include "model/zimble_editor.h"
#include "model/virtual_parameter.h"
#include "runtime/log.h"

namespace korvane {

namespace {

bool isSink(Zimble* m) {
  return m->getPorts(kSideOutput).empty() && !m->getPorts(kSideInput).empty();
}

bool isGroup(Zimble* m) { return dynamic_cast<ZimbleGroup*>(m) != nullptr; }

}  // namespace

// ---- owning pointer ----

ZimbleGroupPtr::~ZimbleGroupPtr() { delete group_; }

ZimbleGroupPtr& ZimbleGroupPtr::operator=(ZimbleGroupPtr&& other) noexcept {
  if (this != &other) {
    delete group_;
    group_ = other.group_;
    other.group_ = nullptr;
  }
  return *this;
}

void ZimbleGroupPtr::reset(ZimbleGroup* group, bool keep) {
  if (group_ != group && !keep) delete group_;
  group_ = group;
}

// ---- construction ----

ZimbleGroup::ZimbleGroup(ZimbleGroup* parent) {
  // The caller adds the group to its parent; only the link to it is stored here.
  Zimble::setGroup(parent);
  Parameter* current = insertParameter(
      new Parameter(this, kParamSetAsCurrent, "Set As Current", false, 2, true, kScalingLinear));
  current->setSecondExposed(true);
  current->setStrictThreshold(true);
  insertParameter(
      new Parameter(this, kParamReadOnly, "Read Only", false, 2, false, kScalingLinear));
  setEditorKind(2);
}

bool ZimbleGroup::insideGroup(const Zimble& module) {
  const ZimbleGroup* group = module.getGroup();
  return group != nullptr && group->getGroup() != nullptr;
}

ZimbleGroupPtr ZimbleGroup::create() { return ZimbleGroupPtr(new ZimbleGroup(nullptr)); }

ZimbleGroup::~ZimbleGroup() {
  logInfo("Group *" + getName() + "* dtor in");
  closeGUI();
  removeAllVirtualParameters();

  // Sinks and groups first (their cables go under the lock), then the rest in UID order.
  std::vector<std::string> first;
  for (const auto& [uid, m] : children_)
    if (isGroup(m) || m->getPorts(kSideOutput).empty()) first.push_back(uid);
  // Every cable goes before its modules, the last recorded first: module by module, each
  // module's cables would be looked for in all of them. Those of sinks and groups go under the
  // lock, as they would with their modules. Each record is only marked gone (its ends are gone,
  // so it goes whether or not its connection could be taken apart), and the record tables are
  // emptied whole once all are: erased one by one, the board-sized tables would be searched and
  // rebuilt at every compaction. (Holes are only at `at` and above, so a compaction a cable's
  // change may make leaves the places below as they are.)
  const std::set<std::string> locked(first.begin(), first.end());
  compactLinks();
  for (size_t at = links_.size(); at-- > 0;) {
    // A record a cable's change took away already (an unlink it made) is not taken apart twice.
    if (at >= links_.size() || linkGone_[at]) continue;
    const ZimbleLink link = links_[at];
    disconnectLink(link, locked.count(link.producerId) != 0 || locked.count(link.listenerId) != 0);
    if (journal_ != nullptr) journal_->links.emplace(linkKey(link), false);
    if (at < links_.size() && !linkGone_[at]) {
      linkGone_[at] = 1;
      ++linksGone_;
    }
  }
  links_.clear();
  linkGone_.clear();
  linksGone_ = 0;
  linkAt_.clear();
  linksAtModule_.clear();
  // The processing list lets go of every member at once: one by one, each removal would move
  // the rest of the list up.
  changeMembers([&] {
    members_.clear();
    memberGroups_.clear();
    sortedMembers_ = 0;
  });
  // Sized once: grown step by step amid the removals, each growth would be a large allocation,
  // for which the allocator first goes over every small block freed since the last one.
  std::vector<Zimble*> removed;
  removed.reserve(children_.size());
  for (const std::string& uid : first)
    if (Zimble* m = removeZimble(uid, true, true, false)) removed.push_back(m);
  while (!children_.empty()) {
    const std::string uid = children_.begin()->first;
    if (Zimble* m = removeZimble(uid, false, true, false)) {
      removed.push_back(m);
    } else {
      changeMembers([&] {
        if (auto it = children_.find(uid); it != children_.end()) {
          dropMember(it->second);
          childByUID_.erase(uid);
          children_.erase(it);
        }
      });
    }
  }
  {
    // The parameter windows let go of all of them at once.
    ParameterPool::RemovalBatch batch;
    for (Zimble* m : removed) delete m;
  }

  if (auto it = syncableCount_.find(2); it != syncableCount_.end()) {
    if (SyncSource* followed = getSyncSource()) followed->removeListener(this);
    if (it->second != 0) {
      if (ZimbleContext* context = getContext())
        if (SyncSourceManager* manager = context->getSyncSourceManager())
          manager->removeSource(this);
    }
    ZimbleGroup* parent = getGroup();
    if (parent != nullptr && parent->findZimble(getUID()) == this) parent->releaseSyncableMember();
  }
  ParameterPool::instance()->removeZimble(this, false);
  logInfo("Group *" + getName() + "* dtor out");
  outputConnector_.reset();
  inputConnector_.reset();
}

// ---- membership ----

// The processing thread walks the members (enabled check, cycle forwards): the member list
// changes only while the graph lock keeps cycles out.
template <class F>
void ZimbleGroup::changeMembers(F&& change, const Zimble* added) {
  ZimbleInstance* instance = findInstance();
  const bool locked = instance != nullptr && instance->lockGraph();
  change();
  // A board of N modules loads and closes in N changes: neither walks all the members each
  // time. Taking a member away leaves all enabled as they were; a walk is needed only where
  // some member was not.
  if (added != nullptr) {
    const auto* group = dynamic_cast<const ZimbleGroup*>(added);
    const bool enabled = group != nullptr ? group->membersEnabled_.load(std::memory_order_acquire)
                                          : added->isEnabled();
    if (!enabled) setMembersEnabled(false);
  } else if (!membersEnabled_.load(std::memory_order_acquire)) {
    refreshEnabled();
  }
  if (locked) instance->unlockGraph();
}

void ZimbleGroup::placeMember(std::map<std::string, Zimble*>::iterator it) {
  Zimble* module = it->second;
  if (journal_ != nullptr || memberOrderHeld_) {
    // At the end for now; the journal's close (or the release of the order) puts all that
    // joined in place at once.
    members_.push_back(module);
    memberGroups_.push_back(dynamic_cast<ZimbleGroup*>(module));
    return;
  }
  // Before the member of the next UID: the list keeps children_'s order.
  const auto next = std::next(it);
  const size_t at =
      next == children_.end() ? members_.size() : size_t(memberPlace(next->second) - members_.begin());
  members_.insert(members_.begin() + std::ptrdiff_t(at), module);
  memberGroups_.insert(memberGroups_.begin() + std::ptrdiff_t(at),
                       dynamic_cast<ZimbleGroup*>(module));
  sortedMembers_ = members_.size();
}

std::vector<Zimble*>::iterator ZimbleGroup::memberPlace(const Zimble* module) {
  // The list is in UID order: found in log N steps, so that N modules join or leave in
  // N log N, not N * N / 2. A member whose UID changed since it joined, or one that joined
  // while a journal is open, is walked for.
  const auto sortedEnd = members_.begin() + std::ptrdiff_t(sortedMembers_);
  const auto at = std::lower_bound(
      members_.begin(), sortedEnd, module->getUID(),
      [](const Zimble* member, const std::string& uid) { return member->getUID() < uid; });
  if (at != sortedEnd && *at == module) return at;
  return std::find(members_.begin(), members_.end(), module);
}

void ZimbleGroup::dropMember(Zimble* module) {
  const auto at = memberPlace(module);
  if (at == members_.end()) return;
  if (size_t(at - members_.begin()) < sortedMembers_) --sortedMembers_;
  memberGroups_.erase(memberGroups_.begin() + (at - members_.begin()));
  members_.erase(at);
}

void ZimbleGroup::dropMembers(const std::vector<Zimble*>& modules) {
  if (modules.size() == 1) return dropMember(modules.front());
  const std::unordered_set<const Zimble*> gone(modules.begin(), modules.end());
  size_t kept = 0, keptSorted = 0;
  for (size_t at = 0; at < members_.size(); ++at) {
    if (gone.count(members_[at]) != 0) continue;
    if (at < sortedMembers_) ++keptSorted;
    members_[kept] = members_[at];
    memberGroups_[kept] = memberGroups_[at];
    ++kept;
  }
  members_.resize(kept);
  memberGroups_.resize(kept);
  sortedMembers_ = keptSorted;
}

void ZimbleGroup::openJournal() {
  placeJoinedMembers();
  journal_ = std::make_unique<Journal>();
}

void ZimbleGroup::closeJournal(std::vector<std::string>& joinedUIDs,
                               std::vector<ZimbleLink>& joinedLinks) {
  joinedUIDs.clear();
  joinedLinks.clear();
  if (journal_ == nullptr) return;
  const std::unique_ptr<Journal> journal = std::move(journal_);
  placeJoinedMembers();
  // What joined first and is there now was not there before: a member or link that was there
  // when the journal opened could only leave first.
  for (const auto& [uid, joined] : journal->members)
    if (joined && childByUID_.count(uid) != 0) joinedUIDs.push_back(uid);
  std::sort(joinedUIDs.begin(), joinedUIDs.end());
  // The places keep the list's order, holes or not: no compaction of the whole list.
  std::vector<size_t> places;
  for (const auto& [key, joined] : journal->links) {
    if (!joined) continue;
    const auto at = linkAt_.find(key);
    if (at != linkAt_.end()) places.push_back(at->second);
  }
  std::sort(places.begin(), places.end());
  joinedLinks.reserve(places.size());
  for (size_t at : places) joinedLinks.push_back(links_[at]);
}

void ZimbleGroup::releaseMemberOrder() {
  memberOrderHeld_ = false;
  placeJoinedMembers();
}

void ZimbleGroup::placeJoinedMembers() {
  if (sortedMembers_ == members_.size()) return;
  changeMembers([&] {
    // The joined ones in UID order, each then put before the first earlier member of a larger
    // UID. In place, from the back: the members before the first such place stay where they
    // are and no list of the whole board is made, so the cost follows what joined.
    const size_t sorted = sortedMembers_;
    std::vector<std::pair<Zimble*, ZimbleGroup*>> joined;
    joined.reserve(members_.size() - sorted);
    for (size_t at = sorted; at < members_.size(); ++at)
      joined.emplace_back(members_[at], memberGroups_[at]);
    std::sort(joined.begin(), joined.end(), [](const auto& a, const auto& b) {
      return a.first->getUID() < b.first->getUID();
    });
    std::vector<size_t> places(joined.size());
    size_t from = 0;
    for (size_t j = 0; j < joined.size(); ++j) {
      const std::string& uid = joined[j].first->getUID();
      const auto place = std::lower_bound(
          members_.begin() + std::ptrdiff_t(from), members_.begin() + std::ptrdiff_t(sorted), uid,
          [](const Zimble* member, const std::string& key) { return member->getUID() < key; });
      from = places[j] = size_t(place - members_.begin());
    }
    size_t write = members_.size();
    size_t end = sorted;  // the earlier members from `end` on are in their new places
    for (size_t j = joined.size(); j-- > 0;) {
      const auto first = std::ptrdiff_t(places[j]), last = std::ptrdiff_t(end);
      std::move_backward(members_.begin() + first, members_.begin() + last,
                         members_.begin() + std::ptrdiff_t(write));
      std::move_backward(memberGroups_.begin() + first, memberGroups_.begin() + last,
                         memberGroups_.begin() + std::ptrdiff_t(write));
      write -= end - places[j];
      --write;
      members_[write] = joined[j].first;
      memberGroups_[write] = joined[j].second;
      end = places[j];
    }
    sortedMembers_ = members_.size();
  });
}

void ZimbleGroup::tellListeners(int32_t kind, void* subject) {
  GroupEvent event;
  event.kind = kind;
  event.subject = subject;
  event.group = this;
  // A listener may leave while it is told.
  const std::vector<ZimbleGroupListener*> copy = listeners_;
  for (ZimbleGroupListener* l : copy) l->groupEvent(event);
}

void ZimbleGroup::addZimble(Zimble* module) {
  if (module == nullptr) return;
  // Another module under the same UID leaves as this one comes. One search of children_
  // gives the check, the entry and the place in the member list.
  const std::string& uid = module->getUID();
  auto at = children_.lower_bound(uid);
  const bool held = at != children_.end() && at->first == uid;
  const bool replaces = held && at->second != module;
  changeMembers(
      [&] {
        if (!held) at = children_.emplace_hint(at, uid, nullptr);
        Zimble*& slot = at->second;
        if (slot == module) return;
        if (journal_ != nullptr) journal_->members.emplace(uid, slot == nullptr);
        if (slot != nullptr) dropMember(slot);
        slot = module;
        childByUID_[uid] = module;
        placeMember(at);
      },
      replaces ? nullptr : module);
  if (ZimbleContext* context = getContext()) context->pushEvent(Dirty_Document, nullptr);
  module->setGroup(this);
  if (module->hasFlags(kFlagSyncFollower)) addSyncableMember();
  tellListeners(GroupEvent::kMemberAdded, module);
}

Zimble* ZimbleGroup::removeZimble(const std::string& uid, bool unlinkWithLock, bool dropExports,
                                  bool keepBuiltInExports) {
  std::vector<Zimble*> removed;
  removeZimbles({uid}, unlinkWithLock, dropExports, keepBuiltInExports, removed);
  return removed.empty() ? nullptr : removed.front();
}

void ZimbleGroup::removeZimbles(const std::vector<std::string>& uids, bool unlinkWithLock,
                                bool dropExports, bool keepBuiltInExports,
                                std::vector<Zimble*>& removed) {
  std::vector<Zimble*> leaving;
  leaving.reserve(uids.size());
  std::vector<const std::string*> keys;  // the UID each is held under
  std::vector<decltype(children_)::iterator> places;  // and its entry, erased without a search
  std::unordered_set<const Zimble*> taken;
  for (const std::string& uid : uids) {
    // Off its worker before anything of it changes: the worker's running round is over when
    // this returns, and no later round reaches the module once it has left the board.
    if (Zimble* module = findZimble(uid)) module->leaveWorker();
    unlinkAllOf(uid, unlinkWithLock);
    const auto it = children_.find(uid);
    if (it == children_.end()) continue;
    // A UID named twice leaves once.
    if (uids.size() > 1 && !taken.insert(it->second).second) continue;
    leaving.push_back(it->second);
    keys.push_back(&uid);
    places.push_back(it);
  }
  if (leaving.empty()) return;
  changeMembers([&] {
    for (size_t i = 0; i < keys.size(); ++i) {
      const std::string& uid = *keys[i];
      if (journal_ != nullptr) journal_->members.emplace(uid, false);
      children_.erase(places[i]);
      childByUID_.erase(uid);
    }
    dropMembers(leaving);
  });
  ZimbleContext* context = getContext();
  for (Zimble* module : leaving) {
    if (context != nullptr) context->pushEvent(Dirty_Document, nullptr);
    if (module->hasFlags(kFlagSyncFollower)) releaseSyncableMember();
    if (dropExports) {
      removeExportsOf(module, false);
    } else if (keepBuiltInExports) {
      // A dissolved polyphonic module hands the exports of its own built-ins to its first
      // voice; without a voice they go.
      auto* poly = dynamic_cast<PolyphonicZimble*>(module);
      reaimExports(builtInExportsOf(module), module,
                   poly != nullptr ? poly->getVoice(0) : nullptr);
    }
    module->setGroup(nullptr);
  }
  for (Zimble* module : leaving) tellListeners(GroupEvent::kMemberRemoved, module);
  removed.insert(removed.end(), leaving.begin(), leaving.end());
}

Zimble* ZimbleGroup::findZimble(const std::string& uid) const {
  const auto it = childByUID_.find(uid);
  return it == childByUID_.end() ? nullptr : it->second;
}

bool ZimbleGroup::containsZimble(const std::string& uid, bool recursive) const {
  if (childByUID_.count(uid) != 0) return true;
  if (!recursive) return false;
  for (const auto& [key, m] : children_)
    if (auto* g = dynamic_cast<ZimbleGroup*>(m); g != nullptr && g->containsZimble(uid, true))
      return true;
  return false;
}

bool ZimbleGroup::containsName(const std::string& text) const {
  if (getName().find(text) != std::string::npos) return true;
  for (const auto& [key, m] : children_) {
    if (auto* g = dynamic_cast<ZimbleGroup*>(m)) {
      if (g->containsName(text)) return true;
    } else if (m->getName().find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string ZimbleGroup::freeMemberName(const std::string& wanted, const Zimble* self) const {
  // Most names asked for are free: one pass of comparisons answers, with no set built.
  const auto takenBy = [&](const std::string& name) {
    for (const auto& [key, m] : children_)
      if (m != self && m->getName() == name) return true;
    return false;
  };
  if (!takenBy(wanted)) return wanted;
  std::set<std::string> taken;
  for (const auto& [key, m] : children_)
    if (m != self) taken.insert(m->getName());
  std::string stem = wanted;
  uint64_t number = 1;
  const size_t bar = wanted.find_last_of('_');
  if (bar != std::string::npos && bar + 1 < wanted.size() && wanted.size() - bar <= 10 &&
      wanted.find_first_not_of("0123456789", bar + 1) == std::string::npos) {
    stem = wanted.substr(0, bar);
    number = std::stoull(wanted.substr(bar + 1)) + 1;
  }
  for (;; ++number) {
    std::string name = stem + "_" + std::to_string(number);
    if (taken.count(name) == 0) return name;
  }
}

void ZimbleGroup::getZimbleUIDs(std::vector<std::string>& out) const {
  out.reserve(out.size() + children_.size());
  for (const auto& [uid, m] : children_) out.push_back(uid);
}

void ZimbleGroup::addGroupListener(ZimbleGroupListener* listener) {
  if (listener == nullptr) return;
  for (ZimbleGroupListener* l : listeners_)
    if (l == listener) return;
  listeners_.push_back(listener);
}

void ZimbleGroup::removeGroupListener(ZimbleGroupListener* listener) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (*it == listener) {
      listeners_.erase(it);
      return;
    }
  }
}

// ---- editors ----

bool ZimbleGroup::editorShown() const { return getEditorFrame() != nullptr; }

void ZimbleGroup::reopenEditor(bool wasShown, const WindowRect& rect) {
  if (!wasShown) return;
  setGUIRect(rect);
  openGUI(nullptr);
}

void ZimbleGroup::closeAllEditors(std::vector<Zimble*>& closed) {
  for (const auto& [uid, m] : children_) {
    if (auto* g = dynamic_cast<ZimbleGroup*>(m)) g->closeAllEditors(closed);
    if (m->getEditorFrame() != nullptr) closed.push_back(m);
  }
  for (const auto& [uid, m] : children_) m->closeGUI();
}

void ZimbleGroup::hideAllEditors(std::vector<Zimble*>& hidden) {
  for (const auto& [uid, m] : children_) {
    if (auto* g = dynamic_cast<ZimbleGroup*>(m)) g->hideAllEditors(hidden);
    const WindowRect r = m->getGUIRect();
    GUIContainer* frame = m->getEditorFrame();
    const bool hadWindow = frame != nullptr;
    if (hadWindow) {
      m->setGUIRect(WindowRect(r.x, r.y, 0, 0));
      // Only the editors shown now are opened again; a closed one keeps its window hidden.
      if (frame->isShown()) hidden.push_back(m);
    } else if (!r.isUnset()) {
      m->setGUIRect(WindowRect(r.x, r.y, 0, 0));
    }
    m->closeGUI();
    if (hadWindow) m->setGUIRect(WindowRect(r.x, r.y, 0, 0));
  }
}

void ZimbleGroup::reopenAllEditors() {
  for (const auto& [uid, m] : children_) {
    if (auto* g = dynamic_cast<ZimbleGroup*>(m)) g->reopenAllEditors();
    if (m->getEditorFrame() == nullptr) continue;
    m->closeGUI();
    if (Parameter* openUI = m->getParameter(kParamOpenUI)) {
      m->setParameterBool(openUI, true);
      m->fireParameterUpdate(openUI, true);
    }
  }
}

void ZimbleGroup::setSinksProcessing() {
  for (const auto& [uid, m] : children_) {
    if (auto* g = dynamic_cast<ZimbleGroup*>(m)) {
      g->setSinksProcessing();
    } else if (isSink(m)) {
      m->setMode(kModeProcessing, false);
    }
  }
}

void ZimbleGroup::setSinksBypassed() {
  for (const auto& [uid, m] : children_) {
    if (auto* g = dynamic_cast<ZimbleGroup*>(m)) {
      g->setSinksBypassed();
    } else if (isSink(m)) {
      m->setMode(kModeBypass, false);
    }
  }
}

void ZimbleGroup::recomputeEditorKind() {
  std::vector<Parameter*> all;
  collectAllParameters(all);
  int32_t kind = 2;
  if (all.size() > 1) {
    for (Parameter* p : all)
      if (p->getId() >= 0 && p->getControlType() != 0) kind = 0;
  }
  setEditorKind(kind);
}

int32_t ZimbleGroup::getEditorKind() {
  const int32_t stored = Zimble::getEditorKind();
  if (stored != 2 || getGUIRect().isUnset() || !exportsChanged_) return stored;
  std::vector<Parameter*> all;
  collectAllParameters(all);
  if (all.size() <= 1) return stored;
  for (Parameter* p : all)
    if (p->getId() >= 0 && p->getControlType() != 0) return 0;
  return 2;
}

void ZimbleGroup::openGUI(void* parentWindow) {
  if (exportsChanged_) {
    recomputeEditorKind();
    exportsChanged_ = false;
  }
  Zimble::openGUI(parentWindow);
}

// ---- transport members ----

void ZimbleGroup::setGroup(ZimbleGroup* group) {
  Zimble::setGroup(group);
  if (group == nullptr || !hasFlags(kFlagSyncFollower)) return;
  if (ZimbleContext* context = getContext())
    if (SyncSourceManager* manager = context->getSyncSourceManager())
      if (!manager->hasSource(this)) manager->addSource(this);
}

void ZimbleGroup::addSyncableMember() {
  int32_t& count = syncableCount_[2];
  const int32_t before = count;
  ++count;
  if (before > 0) return;
  setFlags(getFlags() | kFlagSyncFollower);
  ZimbleGroup* parent = getGroup();
  if (parent == nullptr) return;
  if (ZimbleContext* context = getContext())
    if (SyncSourceManager* manager = context->getSyncSourceManager())
      if (!manager->hasSource(this)) manager->addSource(this);
  if (parent->findZimble(getUID()) != this) return;
  parent->addSyncableMember();
}

void ZimbleGroup::releaseSyncableMember() {
  auto it = syncableCount_.find(2);
  if (it == syncableCount_.end()) return;
  const int32_t before = it->second;
  if (before <= 0) {
    it->second = 0;
    return;
  }
  it->second = before - 1;
  if (before != 1) return;
  setFlags(getFlags() & ~kFlagSyncFollower);
  if (SyncSource* followed = getSyncSource()) followed->removeListener(this);
  if (ZimbleContext* context = getContext())
    if (SyncSourceManager* manager = context->getSyncSourceManager()) manager->removeSource(this);
  ZimbleGroup* parent = getGroup();
  if (parent != nullptr && parent->findZimble(getUID()) == this) parent->releaseSyncableMember();
}

void ZimbleGroup::notifyListeners() {
  // Transport goes on only while the group follows a source; otherwise its listeners get none.
  if (getSyncSource() != nullptr) {
    SyncSource::notifyListeners();
  } else {
    clearListeners();
  }
}

// ---- flags ----

bool ZimbleGroup::hasFlags(uint32_t mask) const {
  if (mask == kFlagOffline || mask == kFlagCombined) {
    bool offline = true;
    bool combined = true;
    for (const auto& [uid, m] : children_) {
      // Both questions go to every member.
      const bool o = m->hasFlags(kFlagOffline);
      const bool c = m->hasFlags(kFlagCombined);
      offline = offline && o;
      combined = combined && c;
    }
    uint32_t flags = getFlags() & ~(kFlagOffline | kFlagCombined);
    if (offline) flags |= kFlagOffline;
    if (combined) flags |= kFlagCombined;
    const_cast<ZimbleGroup*>(this)->setFlags(flags);
  }
  return Zimble::hasFlags(mask);
}

// ---- forwarding ----

void ZimbleGroup::forEachChild(void (Zimble::*op)()) {
  for (Zimble* m : members_) (m->*op)();
}

void ZimbleGroup::saveAttributes() {
  Zimble::saveAttributes();
  forEachChild(&Zimble::saveAttributes);
}

void ZimbleGroup::restoreAttributes() {
  Zimble::restoreAttributes();
  forEachChild(&Zimble::restoreAttributes);
}

void ZimbleGroup::acquire() {
  Zimble::acquire();
  forEachChild(&Zimble::acquire);
}

void ZimbleGroup::release() {
  Zimble::release();
  forEachChild(&Zimble::release);
}

void ZimbleGroup::start() {
  Zimble::start();
  forEachChild(&Zimble::start);
}

void ZimbleGroup::stop() {
  Zimble::stop();
  forEachChild(&Zimble::stop);
}

// The answer is every member's; the processing thread must not walk all members on each
// pull, so it reads the answer kept from the last walk, which the GUI thread repeats whenever
// it asks and whenever members or their enabled state change through the group.
bool ZimbleGroup::isEnabled() const {
  if (!onProcessingThread()) {
    ZimbleInstance* instance = findInstance();
    if (instance == nullptr || instance->isGuiThread())
      const_cast<ZimbleGroup*>(this)->refreshEnabled();
  }
  return membersEnabled_.load(std::memory_order_acquire);
}

void ZimbleGroup::refreshEnabled() {
  bool all = true;
  for (size_t i = 0; i < members_.size(); ++i) {
    const ZimbleGroup* g = memberGroups_[i];
    if (!(g != nullptr ? g->membersEnabled_.load(std::memory_order_acquire)
                       : members_[i]->isEnabled())) {
      all = false;
      break;
    }
  }
  setMembersEnabled(all);
}

void ZimbleGroup::setMembersEnabled(bool all) {
  if (membersEnabled_.exchange(all, std::memory_order_acq_rel) == all) return;
  graphChanged();
  if (ZimbleGroup* parent = getGroup(); parent != nullptr && parent->findZimble(getUID()) == this)
    parent->refreshEnabled();
}

void ZimbleGroup::setEnabled(bool enabled) {
  Zimble::setEnabled(enabled);
  for (const auto& [uid, m] : children_) m->setEnabled(enabled);
  if (inputConnector_) inputConnector_->setEnabled(enabled);
  if (outputConnector_) outputConnector_->setEnabled(enabled);
  refreshEnabled();
}

void ZimbleGroup::setMode(int32_t mode, bool fire) {
  Zimble::setMode(mode, fire);
  for (const auto& [uid, m] : children_)
    if (isGroup(m) || isSink(m)) m->setMode(mode, true);
}

void ZimbleGroup::lockForCycle() {
  Zimble::lockForCycle();
  forEachChild(&Zimble::lockForCycle);
  if (inputConnector_) inputConnector_->lockForCycle();
  if (outputConnector_) outputConnector_->lockForCycle();
}

void ZimbleGroup::unlockAfterCycle() {
  Zimble::unlockAfterCycle();
  forEachChild(&Zimble::unlockAfterCycle);
  if (inputConnector_) inputConnector_->unlockAfterCycle();
  if (outputConnector_) outputConnector_->unlockAfterCycle();
}

bool ZimbleGroup::init(ZimbleContext* context, DSPInfo* dsp) {
  // The base stores context and settings; the ports come with setChannels.
  Zimble::init(context, dsp);
  instance_ = dynamic_cast<ZimbleInstance*>(context);
  setOwnSyncSource(this);
  setOwner(this);
  return true;
}

void ZimbleGroup::offlineChanged(bool offline) {
  Zimble::offlineChanged(offline);
  for (const auto& [uid, m] : children_) m->offlineChanged(offline);
  if (inputConnector_) inputConnector_->offlineChanged(offline);
  if (outputConnector_) outputConnector_->offlineChanged(offline);
}

void ZimbleGroup::preDSPInfoChanged() {
  Zimble::preDSPInfoChanged();
  forEachChild(&Zimble::preDSPInfoChanged);
  if (inputConnector_) inputConnector_->preDSPInfoChanged();
  if (outputConnector_) outputConnector_->preDSPInfoChanged();
}

bool ZimbleGroup::resetDSPInfo(DSPInfo* dsp) {
  for (const PortDescriptor& p : getPorts(kSideInput)) savedInputNames_[p.portNumber] = p.name;
  for (const PortDescriptor& p : getPorts(kSideOutput)) savedOutputNames_[p.portNumber] = p.name;
  bool ok = Zimble::resetDSPInfo(dsp);
  for (const auto& [uid, m] : children_) {
    if (!ok) break;
    ok = m->resetDSPInfo(dsp);
  }
  if (ok && inputConnector_) ok = inputConnector_->resetDSPInfo(dsp);
  if (ok && outputConnector_) ok = outputConnector_->resetDSPInfo(dsp);
  return ok;
}

void ZimbleGroup::describePorts() {
  auto restore = [](std::vector<PortDescriptor>& ports, std::map<int32_t, std::string>& saved) {
    if (saved.empty()) return;
    for (const auto& [number, text] : saved)
      for (PortDescriptor& p : ports)
        if (p.portNumber == number) p.name = text;
    saved.clear();
  };
  restore(getPorts(kSideInput), savedInputNames_);
  restore(getPorts(kSideOutput), savedOutputNames_);
}

WindowRect ZimbleGroup::getViewRect(int index) {
  if (index == 0 && !getViewRects().empty()) return Zimble::getViewRect(0);
  return ownViewRect_;
}

void ZimbleGroup::configChanged(const std::string& key) {
  Zimble::configChanged(key);
  for (const auto& [uid, m] : children_) m->configChanged(key);
}

void ZimbleGroup::sendParametersOSC() {
  Zimble::sendParametersOSC();
  forEachChild(&Zimble::sendParametersOSC);
}

// ---- parameters ----

void ZimbleGroup::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id != kParamSetAsCurrent || parameter == nullptr) return;
  ZimbleContext* context = getContext();
  if (context == nullptr) return;
  bool on = false;
  parameter->getValue(on);
  if (on) {
    ContextEvent event(Enter_Group, getUID());
    context->pushEvent(Enter_Group, &event);
  } else {
    ContextEvent event(Leave_Group, std::string_view());
    context->pushEvent(Leave_Group, &event);
  }
}

}  // namespace korvane
