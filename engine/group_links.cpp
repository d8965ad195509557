// Cables inside a group: made and removed only here, each change under the instance's graph
// lock so that a cycle never runs on a half-made connection. A link that starts at the group's
// own inputs uses the input connector as producer, one that ends at its outputs the output
// connector as listener; the link record keeps the group's UID for those ends.

#include <algorithm>
#include <unordered_map>

#include "engine/group_connector.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// Holds the graph lock for one change when asked to and an instance exists.
class GraphHold {
 public:
  // With no lock wanted or no instance, the object neither holds the lock nor reports a failure,
  // and the change goes ahead unlocked. Only a refused lock sets failed(), which the caller has to
  // check before it changes anything.
  GraphHold(ZimbleInstance* instance, bool wanted) {
    if (!wanted || instance == nullptr) return;
    if (instance->lockGraph()) {
      instance_ = instance;
    } else {
      failed_ = true;
    }
  }
  ~GraphHold() {
    if (instance_ != nullptr) instance_->unlockGraph();
  }
  // A copy would unlock the graph a second time.
  GraphHold(const GraphHold&) = delete;
  GraphHold& operator=(const GraphHold&) = delete;
  bool failed() const { return failed_; }

 private:
  ZimbleInstance* instance_ = nullptr;
  bool failed_ = false;
};

bool isSinkModule(Zimble* m) { return m->getPorts(kSideOutput).empty(); }

}  // namespace

// The group's own instance comes first, then the context if that is an instance; otherwise null.
ZimbleInstance* ZimbleGroup::findInstance() const {
  if (instance_ != nullptr) return instance_;
  return dynamic_cast<ZimbleInstance*>(getContext());
}

// The zero characters keep the fields apart. Without them, producer "a1" with channel 2 and
// producer "a" with channel 12 would both start with "a12".
std::string ZimbleGroup::linkKey(const ZimbleLink& link) {
  std::string key = link.producerId;
  key += '\0';
  key += std::to_string(link.producerChannel);
  key += '\0';
  key += link.listenerId;
  key += '\0';
  key += std::to_string(link.listenerChannel);
  return key;
}

bool ZimbleGroup::hasLink(const ZimbleLink& link) const {
  return linkAt_.count(linkKey(link)) != 0;
}

// Compacts first, so the list has no removed links in it. The reference shows the live list, which
// later link changes alter or reorder.
const std::vector<ZimbleLink>& ZimbleGroup::getLinks() const {
  compactLinks();
  return links_;
}

void ZimbleGroup::getLinksOf(const std::string& uid, std::vector<ZimbleLink>& out) const {
  auto it = linksAtModule_.find(uid);
  if (it == linksAtModule_.end()) return;
  // Positions of removed links stay in the per-module index until the next compaction, so each one
  // has to be checked here.
  for (size_t at : it->second)
    if (!linkGone_[at]) out.push_back(links_[at]);
}

// links_ and linkGone_ grow together, and both indexes store the position in them. A link from a
// module to itself is indexed once, or getLinksOf would report it twice.
void ZimbleGroup::recordLink(const ZimbleLink& link) {
  const size_t at = links_.size();
  links_.push_back(link);
  linkGone_.push_back(0);
  linkAt_.emplace(linkKey(link), at);
  linksAtModule_[link.producerId].push_back(at);
  if (link.listenerId != link.producerId) linksAtModule_[link.listenerId].push_back(at);
  if (journal_ != nullptr) journal_->links.emplace(linkKey(link), true);
}

// Removal just marks the slot, so the other positions stay valid. The key is needed for the
// journal and the index before compactLinks can move the entries.
void ZimbleGroup::forgetLink(size_t at) {
  if (journal_ != nullptr) journal_->links.emplace(linkKey(links_[at]), false);
  linkAt_.erase(linkKey(links_[at]));
  linkGone_[at] = 1;
  ++linksGone_;
  // Compacts once more than half of the slots are gone: with 10 slots the fifth removal leaves
  // them (10 > 10 is false), the sixth compacts (12 > 10). Positions obtained earlier are void
  // after that.
  if (linksGone_ * 2 > links_.size()) compactLinks();
}

// Closes the gaps and keeps the order: A, B, C, D with B removed becomes A, C, D, and C moves from
// 2 to 1. The indexes are then rebuilt, as their positions no longer fit.
void ZimbleGroup::compactLinks() const {
  if (linksGone_ == 0) return;
  size_t kept = 0;
  for (size_t at = 0; at < links_.size(); ++at) {
    if (linkGone_[at]) continue;
    if (kept != at) links_[kept] = std::move(links_[at]);
    ++kept;
  }
  links_.resize(kept);
  indexLinks();
}

void ZimbleGroup::indexLinks() const {
  linkGone_.assign(links_.size(), 0);
  linksGone_ = 0;
  linkAt_.clear();
  linksAtModule_.clear();
  for (size_t at = 0; at < links_.size(); ++at) {
    const ZimbleLink& link = links_[at];
    linkAt_.emplace(linkKey(link), at);
    linksAtModule_[link.producerId].push_back(at);
    if (link.listenerId != link.producerId) linksAtModule_[link.listenerId].push_back(at);
  }
}

// Notes where the given links stand, for restoreLinkPlaces. Compacting first makes the positions
// count live links alone; links that are not recorded are left out, and repeated ones appear once.
std::vector<ZimbleGroup::LinkPlace> ZimbleGroup::linkPlaces(
    const std::vector<ZimbleLink>& links) const {
  compactLinks();
  std::vector<LinkPlace> places;
  for (const ZimbleLink& link : links) {
    auto it = linkAt_.find(linkKey(link));
    if (it != linkAt_.end()) places.push_back(LinkPlace{it->second, link});
  }
  std::sort(places.begin(), places.end(),
            [](const LinkPlace& a, const LinkPlace& b) { return a.at < b.at; });
  places.erase(std::unique(places.begin(), places.end(),
                           [](const LinkPlace& a, const LinkPlace& b) { return a.at == b.at; }),
               places.end());
  return places;
}

// Puts links that were removed and made again back at their old positions. With A, B, C, D, where
// B (1) and D (3) were made anew, the list may be A, C, D, B. Taking both out leaves A, C; B goes
// in at 1 and D at 3, which gives A, B, C, D.
void ZimbleGroup::restoreLinkPlaces(const std::vector<LinkPlace>& places) {
  if (places.empty()) return;
  // The loop over links_ below does not look at linkGone_, so without this step removed links
  // would come back.
  compactLinks();
  // The placed links out of the list (those recorded), then each in at its place.
  std::unordered_map<std::string, bool> placed;
  for (const LinkPlace& place : places) {
    if (hasLink(place.link)) placed.emplace(linkKey(place.link), true);
  }
  if (placed.empty()) return;
  std::vector<ZimbleLink> rest;
  rest.reserve(links_.size());
  for (ZimbleLink& link : links_) {
    if (placed.count(linkKey(link)) == 0) rest.push_back(std::move(link));
  }
  // The places must be in ascending order, as linkPlaces returns them: each position counts on the
  // earlier links being back already.
  for (const LinkPlace& place : places) {
    if (placed.count(linkKey(place.link)) == 0) continue;
    // The list may have become shorter since the places were noted; the link then goes to the end.
    const size_t at = std::min(place.at, rest.size());
    rest.insert(rest.begin() + std::ptrdiff_t(at), place.link);
  }
  links_ = std::move(rest);
  indexLinks();
}

void ZimbleGroup::unlinkAllOf(const std::string& uid, bool lock) {
  // Works on a copy, because each unlinking marks entries and may compact the list.
  std::vector<ZimbleLink> mine;
  getLinksOf(uid, mine);
  for (const ZimbleLink& l : mine) unlinkZimbles(l, lock);
}

bool ZimbleGroup::linkZimbles(const ZimbleLink& link, bool lock) {
  if (hasLink(link)) {
    logError("linkZimbles - link already exist");
    return false;
  }
  ZimbleInstance* instance = findInstance();
  // A missing instance is logged but does not stop the link, which is then made without a lock.
  if (instance == nullptr) logError("linkZimbles - no instance!");

  const std::string& self = getUID();
  const bool fromGroup = link.producerId == self;
  const bool toGroup = link.listenerId == self;
  // The variant tells the cases apart in the log: 1 from group input to group output, 2 from a
  // member to a group output, 3 from a group input to a member, 4 between two members.
  int variant = 0;
  Zimble* producer = nullptr;
  Zimble* listener = nullptr;
  if (fromGroup && toGroup) {
    variant = 1;
    producer = inputConnector_.get();
    listener = outputConnector_.get();
  } else if (fromGroup) {
    variant = 3;
    listener = findZimble(link.listenerId);
    if (listener == nullptr) return false;
    producer = inputConnector_.get();
  } else if (!toGroup) {
    variant = 4;
    listener = findZimble(link.listenerId);
    if (listener == nullptr) return false;
    producer = findZimble(link.producerId);
    if (producer == nullptr) {
      logError("linkZimbles - no callee");
      return false;
    }
  } else {
    variant = 2;
    producer = Zimble::findByUID(link.producerId);
    // findByUID is not limited to this group, so a module that belongs to another group is turned
    // away here. One without a group is let through.
    if (producer != nullptr && producer->getGroup() != nullptr && producer->getGroup() != this) {
      logError("attempted to link something outside of this to this?!");
      return false;
    }
    if (producer == nullptr) return false;
    listener = outputConnector_.get();
  }
  if (producer == nullptr || listener == nullptr) return false;  // no ports on that side

  const std::vector<PortDescriptor>& ins = listener->getPorts(kSideInput);
  const std::vector<PortDescriptor>& outs = producer->getPorts(kSideOutput);
  // The ports are checked before the lock is taken, so a bad channel or kind returns with nothing
  // changed.
  if (link.listenerChannel >= ins.size() || link.producerChannel >= outs.size()) {
    logErrorf("linkZimbles - invalid channel index %d", variant);
    logErrorf("src: %s dst: %s", link.producerId.c_str(), link.listenerId.c_str());
    logErrorf("src: %uvs %d", link.producerChannel, static_cast<int>(outs.size()) - 1);
    logErrorf("dst: %uvs %d", link.listenerChannel, static_cast<int>(ins.size()) - 1);
    return false;
  }
  const PortKind producerKind = outs[link.producerChannel].kind;
  const PortKind listenerKind = ins[link.listenerChannel].kind;
  if (producerKind != listenerKind) {
    logErrorf("linkZimbles - non-matching channel types %d", variant);
    logErrorf("src: %d dst: %d", toInt(producerKind), toInt(listenerKind));
    return false;
  }

  {
    GraphHold hold(instance, lock);
    if (hold.failed()) {
      // Without the lock a cycle could run on the half-made cable: the link is refused.
      logErrorf("linkZimbles mutex lock failed %d", variant);
      return false;
    }
    // Names the connectors' own UIDs where the group is an end, unlike the record. disconnectLink
    // has to build the same ends to find the connection again.
    const ConnectionInfo info(producer->getUID(), static_cast<int32_t>(link.producerChannel),
                              listener->getUID(), static_cast<int32_t>(link.listenerChannel));
    listener->addInputConnection(producer, info);
    // The last argument is 0 when a cable is made and 1 in disconnectLink when it is removed.
    listener->channelConnectionOperation(kSideInput, link.listenerChannel, 0);
    producer->channelConnectionOperation(kSideOutput, link.producerChannel, 0);
  }
  // Reached only when the cable exists, so a refused link leaves no record.
  recordLink(link);
  return true;
}

// The record goes only after the cable could be taken out; after a failed lock both remain and the
// call can be repeated.
void ZimbleGroup::unlinkZimbles(const ZimbleLink& link, bool lock) {
  if (!disconnectLink(link, lock)) return;
  const auto at = linkAt_.find(linkKey(link));
  if (at != linkAt_.end()) forgetLink(at->second);
}

// Answers whether the record may go. A missing connector at the group's output, or a missing
// listener on a cable from the group's input, counts as done; between two members a missing end
// answers false.
bool ZimbleGroup::disconnectLink(const ZimbleLink& link, bool lock) {
  ZimbleInstance* instance = findInstance();
  Zimble* listener = Zimble::findByUID(link.listenerId);
  Zimble* producer = Zimble::findByUID(link.producerId);
  const std::string& self = getUID();
  const bool fromGroup = link.producerId == self;
  const bool toGroup = link.listenerId == self;
  const auto pc = static_cast<int32_t>(link.producerChannel);
  const auto lc = static_cast<int32_t>(link.listenerChannel);

  // Runs one change under the lock; a failed lock leaves the cable and its record in place.
  auto change = [&](int variant, bool wanted, auto&& body) {
    GraphHold hold(instance, wanted);
    if (hold.failed()) {
      logErrorf("unlinkZimbles mutex lock failed %d", variant);
      return false;
    }
    body();
    return true;
  };

  bool done = true;
  if (toGroup) {
    const int variant = fromGroup ? 1 : 2;
    GroupConnector* out = outputConnector_.get();
    GroupConnector* in = inputConnector_.get();
    Zimble* source = fromGroup ? in : producer;
    if (out != nullptr) {
      // The connection was made under the input connector's UID, so the group's UID from the
      // record would not match it.
      const std::string sourceUID =
          fromGroup ? (in != nullptr ? in->getUID() : std::string()) : link.producerId;
      done = change(variant, lock, [&] {
        out->removeInputConnection(ConnectionInfo(sourceUID, pc, out->getUID(), lc));
        out->channelConnectionOperation(kSideInput, link.listenerChannel, 1);
        // The producer may no longer be found; the output connector's side is still cleared.
        if (source != nullptr)
          source->channelConnectionOperation(kSideOutput, link.producerChannel, 1);
      });
    }
  } else if (!fromGroup) {
    if (listener == nullptr || producer == nullptr) return false;  // the record stays
    // A sink is pulled by the cycle directly: its inputs change only under the lock.
    done = change(4, lock || isSinkModule(listener), [&] {
      listener->removeInputConnection(ConnectionInfo(link));
      listener->channelConnectionOperation(kSideInput, link.listenerChannel, 1);
      producer->channelConnectionOperation(kSideOutput, link.producerChannel, 1);
    });
  } else if (listener != nullptr) {
    GroupConnector* in = inputConnector_.get();
    const std::string sourceUID = in != nullptr ? in->getUID() : std::string();
    done = change(3, lock || isSinkModule(listener), [&] {
      listener->removeInputConnection(ConnectionInfo(sourceUID, pc, link.listenerId, lc));
      listener->channelConnectionOperation(kSideInput, link.listenerChannel, 1);
      if (in != nullptr) in->channelConnectionOperation(kSideOutput, link.producerChannel, 1);
    });
  }
  return done;
}

}  // namespace korvane
