#pragma once
// Transport handed from sync sources to the modules that follow them.
//
// A SyncSource owns one TransportInfo record and a list of listeners. Once
// per cycle the instance's SyncSourceManager ticks every registered source;
// each source hands the address of its record to its listeners, and a
// listener that embeds a source of its own (a group) passes the same address
// on, so a whole chain reads one record.
//
// Threads: the cycle's thread ticks; the GUI thread adds and removes sources
// and listeners. Lock order "SSMSrcs", then a source's "SS", then the "SS" of
// each source further down a chain. The cycle's thread only ever try-locks:
// when an edit holds a lock it skips that step for the block and everybody
// keeps what they had.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "model/named_object.h"
#include "model/transport_info.h"
#include "runtime/ordered_pointers.h"
#include "runtime/threads.h"

namespace korvane {

class SyncListener;

// A source of transport. Modules that make their own transport override
// notifyListeners: fill the record for the coming block, validate it, then
// run the base behaviour. The name is shared with the embedding module
// (NamedObject is a virtual base of both).
class SyncSource : public virtual NamedObject {
 public:
  SyncSource();

  // Cycle's thread: hands the address of the record to every listener in
  // order, unless the owner module itself follows another source.
  virtual void notifyListeners();
  // Tells every listener that the source is gone and forgets them.
  virtual ~SyncSource();
  // Cycle's thread: leaves every listener without transport (null).
  virtual void clearListeners();
  // The UID of the module providing the source; the embedding module
  // overrides it (the base has no module to ask and gives "").
  virtual std::string getOwnerUID() const;

  SyncSource(const SyncSource&) = delete;
  SyncSource& operator=(const SyncSource&) = delete;

  // GUI thread: appends when not present. A listener that is destroyed
  // leaves every list it is in.
  void addListener(SyncListener* listener);
  // GUI thread: removes the listener (a list holds it once) and calls its sourceRemoved. Constant
  // time: the slot is emptied and the list closed up once half of it is empty.
  void removeListener(SyncListener* listener);

  void setOwner(SyncListener* owner) { owner_.store(owner, std::memory_order_release); }
  SyncListener* getOwner() const { return owner_.load(std::memory_order_acquire); }
  int32_t getId() const { return id_; }
  // The name the board editor uses for the id.
  int32_t getNumber() const { return id_; }
  // GUI thread (the only thread that changes the list): the listeners in the order they were
  // added.
  std::vector<SyncListener*> getListeners() const;

  // The source's own record (named apart from SyncListener::getTransport,
  // since modules that embed a source are listeners too).
  TransportInfo& getTransportRecord() { return transport_; }
  const TransportInfo& getTransportRecord() const { return transport_; }

 protected:
  TransportInfo transport_;

 private:
  friend class SyncListener;

  // Try-locks "SS" and calls syncUpdate (record) on every listener. Skips
  // the walk when the lock is busy or when it is already under way on this
  // thread (a chain that leads back to itself).
  void handOn(TransportInfo* record);

  // In the order added; every module of a board may follow one source.
  OrderedPointers<SyncListener> listeners_;
  const int32_t id_;
  Mutex lock_;
  std::atomic<SyncListener*> owner_{nullptr};
  bool walking_ = false;  // guarded by lock_
};

// Every module is a listener and follows at most one source.
class SyncListener {
 public:
  SyncListener() = default;
  SyncListener(const SyncListener&) = delete;
  SyncListener& operator=(const SyncListener&) = delete;

  // Forgets the source and the transport pointer.
  virtual void sourceRemoved();
  // Leaves the source followed (removeListener on it) and follows the new
  // one, which may be null. It does not add itself to the new source: the
  // caller then calls addListener (this) on it.
  virtual void setSyncSource(SyncSource* newSource);
  virtual SyncSource* getSyncSource() const;
  // Leaves the source followed and every source that lists it.
  virtual ~SyncListener();

  // Cycle's thread: stores the record pointer and, with an own source,
  // passes the same pointer on to the listeners of that source.
  void syncUpdate(TransportInfo* record);
  void setOwnSyncSource(SyncSource* own) { ownSource.store(own, std::memory_order_release); }
  SyncSource* getOwnSyncSource() const { return ownSource.load(std::memory_order_acquire); }

  // The record handed on last, read during processing; null when none.
  TransportInfo* getTransport() const { return transport.load(std::memory_order_acquire); }

 protected:
  std::atomic<SyncSource*> source{nullptr};
  std::atomic<TransportInfo*> transport{nullptr};
  std::atomic<SyncSource*> ownSource{nullptr};

 private:
  friend class SyncSource;
  // Called by a source that drops this listener: sourceRemoved when the
  // listener follows that source (or none); a listener that follows another
  // source keeps it and only forgets a record pointer into the leaving one.
  void leftBy(SyncSource* leaving);
  // Forgets the own source and waits until no thread is still passing a
  // record on through it, so that the source can be destroyed.
  void dropOwnSource(SyncSource* own);

  std::atomic<int> forwarding_{0};  // syncUpdate calls passing a record on
  // The sources whose lists hold this listener (kept by those sources, GUI
  // thread), so that a destroyed listener leaves no pointer behind.
  std::vector<SyncSource*> listedIn_;
};

// A window that shows the sync-source choices.
class SyncSourceListener {
 public:
  virtual ~SyncSourceListener() = default;
  virtual void sourceAdded(SyncSource* source) = 0;
  virtual void sourceRemoved(SyncSource* source) = 0;
};

// The sources of one running instance.
class SyncSourceManager {
 public:
  SyncSourceManager();
  SyncSourceManager(const SyncSourceManager&) = delete;
  SyncSourceManager& operator=(const SyncSourceManager&) = delete;

  // GUI thread. Registers a source (no duplicates), tells the windows and
  // offers it as selectable.
  void addSource(SyncSource* source);
  // GUI thread. Unregisters; tells the windows; gives whether it was
  // registered. After it returns the source is not ticked any more.
  bool removeSource(SyncSource* source);
  bool hasSource(SyncSource* source);
  // Appends every registered source to out.
  void getSources(std::vector<SyncSource*>& out);

  // Cycle's thread: notifyListeners on every registered source in order.
  // Never blocks: while an edit holds the list, the tick is skipped for this
  // block and the listeners keep the records they hold.
  void tickSources();
  // The name the engine and the module families use for the same step.
  void tick() { tickSources(); }

  // Window listeners and the selectable list: GUI thread only, no lock.
  void addListener(SyncSourceListener* listener);
  void removeListener(SyncSourceListener* listener);
  const std::vector<SyncSource*>& getSelectableSources() const { return selectable_; }
  void addSelectableSource(SyncSource* source);
  bool removeSelectableSource(SyncSource* source);
  // The names the board editor uses for the selectable list.
  void addOfferedSource(SyncSource* source) { addSelectableSource(source); }
  bool removeOfferedSource(SyncSource* source) { return removeSelectableSource(source); }

 private:
  std::vector<SyncSource*> sources_;
  std::vector<SyncSource*> selectable_;
  std::vector<SyncSourceListener*> listeners_;
  Mutex lock_;
};

}  // namespace korvane
