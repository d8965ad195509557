/*
 * Passes the address of one transport record from a source down to everything that follows it. A
 * tick walks the registered sources, each source walks its listeners, and a listener with its own
 * source walks that one's list in turn, all within a single call. Lists and listedIn_ mirror each
 * other and are undone together, so either side can be destroyed first. Edits wait for the locks,
 * while the tick gives up and leaves the old pointers in place.
 */
#include "model/sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "runtime/log.h"

namespace korvane {

namespace {

std::atomic<int32_t> nextSourceId{0};

template <class T>
bool eraseFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// SyncSource

SyncSource::SyncSource() : id_(nextSourceId.fetch_add(1)), lock_("SS") { transport_.reset(); }

SyncSource::~SyncSource() {
  // The embedding module must not pass records on to a source that is gone.
  if (SyncListener* owner = getOwner()) owner->dropOwnSource(this);
  MutexLocker locker(lock_);
  listeners_.forEach([this](SyncListener* listener) {
    eraseFirst(listener->listedIn_, this);
    listener->leftBy(this);
  });
  listeners_.clear();
}

void SyncSource::handOn(TransportInfo* record) {
  if (!lock_.tryLock()) return;
  // Stops re-entry on one thread: in a chain from A through B back to A, the inner call on A
  // leaves without a second walk.
  if (!walking_) {
    walking_ = true;
    listeners_.forEach([record](SyncListener* listener) { listener->syncUpdate(record); });
    walking_ = false;
  }
  lock_.unlock();
}

void SyncSource::notifyListeners() {
  SyncListener* owner = getOwner();
  // An owner that follows another source already passes that source's record on through
  // syncUpdate; sending transport_ as well would overwrite it.
  if (owner && owner->getSyncSource() != nullptr) return;
  handOn(&transport_);
}

void SyncSource::clearListeners() { handOn(nullptr); }

std::string SyncSource::getOwnerUID() const { return std::string(); }

void SyncSource::addListener(SyncListener* listener) {
  if (!listener) return;
  MutexLocker locker(lock_);
  if (listeners_.add(listener)) listener->listedIn_.push_back(this);
}

void SyncSource::removeListener(SyncListener* listener) {
  MutexLocker locker(lock_);
  if (!listeners_.remove(listener)) return;
  eraseFirst(listener->listedIn_, this);
  listener->leftBy(this);
}

std::vector<SyncListener*> SyncSource::getListeners() const { return listeners_.listed(); }

// ---------------------------------------------------------------------------
// SyncListener

SyncListener::~SyncListener() {
  // With its owner cleared, a source that outlives this listener does not call dropOwnSource on a
  // destroyed object.
  if (SyncSource* own = getOwnSyncSource(); own && own->getOwner() == this) {
    own->setOwner(nullptr);
  }
  // Moved out first because removeListener erases from listedIn_, which would otherwise change the
  // vector during the loop.
  const std::vector<SyncSource*> lists = std::move(listedIn_);
  listedIn_.clear();
  for (SyncSource* s : lists) s->removeListener(this);
}

void SyncListener::sourceRemoved() {
  source.store(nullptr, std::memory_order_release);
  transport.store(nullptr, std::memory_order_release);
}

void SyncListener::leftBy(SyncSource* leaving) {
  SyncSource* followed = source.load(std::memory_order_acquire);
  if (followed == leaving || followed == nullptr) {
    sourceRemoved();
    return;
  }
  // A group passes on an upstream address, so the pointer held may belong to another source; it is
  // cleared only if it is the leaving source's record.
  TransportInfo* record = &leaving->transport_;
  transport.compare_exchange_strong(record, nullptr);
}

void SyncListener::setSyncSource(SyncSource* newSource) {
  if (SyncSource* followed = source.load(std::memory_order_acquire)) {
    followed->removeListener(this);
  }
  source.store(newSource, std::memory_order_release);
}

SyncSource* SyncListener::getSyncSource() const { return source.load(std::memory_order_acquire); }

void SyncListener::syncUpdate(TransportInfo* record) {
  transport.store(record, std::memory_order_release);
  // Counted before ownSource is read: dropOwnSource clears the pointer and then reads the count,
  // so either this call sees null or the other side waits for it.
  forwarding_.fetch_add(1);
  if (SyncSource* own = ownSource.load()) own->handOn(record);
  forwarding_.fetch_sub(1);
}

void SyncListener::dropOwnSource(SyncSource* own) {
  SyncSource* expected = own;
  if (!ownSource.compare_exchange_strong(expected, nullptr)) return;
  while (forwarding_.load() != 0) std::this_thread::yield();
}

// ---------------------------------------------------------------------------
// SyncSourceManager

SyncSourceManager::SyncSourceManager() : lock_("SSMSrcs") {}

void SyncSourceManager::addSource(SyncSource* source) {
  if (!source) return;
  {
    MutexLocker locker(lock_);
    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) return;
    sources_.push_back(source);
  }
  // The windows are told outside the lock so that the cycle's tick, which
  // only try-locks, is not kept out while they rebuild their menus.
  for (SyncSourceListener* listener : listeners_) listener->sourceAdded(source);
  addSelectableSource(source);
}

bool SyncSourceManager::removeSource(SyncSource* source) {
  {
    MutexLocker locker(lock_);
    // tickSources holds this lock for its whole walk, so once it is taken here no tick is still
    // using the source.
    if (!eraseFirst(sources_, source)) return false;
  }
  for (SyncSourceListener* listener : listeners_) listener->sourceRemoved(source);
  removeSelectableSource(source);
  return true;
}

bool SyncSourceManager::hasSource(SyncSource* source) {
  MutexLocker locker(lock_);
  return std::find(sources_.begin(), sources_.end(), source) != sources_.end();
}

void SyncSourceManager::getSources(std::vector<SyncSource*>& out) {
  MutexLocker locker(lock_);
  out.insert(out.end(), sources_.begin(), sources_.end());
}

void SyncSourceManager::tickSources() {
  if (!lock_.tryLock()) return;
  for (SyncSource* source : sources_) source->notifyListeners();
  lock_.unlock();
}

void SyncSourceManager::addListener(SyncSourceListener* listener) {
  // Duplicates are kept: a window added twice is told twice and needs two removals.
  if (listener) listeners_.push_back(listener);
}

void SyncSourceManager::removeListener(SyncSourceListener* listener) {
  if (listener) eraseFirst(listeners_, listener);
}

void SyncSourceManager::addSelectableSource(SyncSource* source) {
  // Separate from sources_: a source can be offered here without being registered or ticked.
  if (std::find(selectable_.begin(), selectable_.end(), source) == selectable_.end()) {
    selectable_.push_back(source);
  }
}

bool SyncSourceManager::removeSelectableSource(SyncSource* source) {
  return eraseFirst(selectable_, source);
}

}  // namespace korvane
