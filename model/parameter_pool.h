#pragma once
// The process-wide registry of linkable parameters and of the links the user
// made.
//
// A link makes a follower take the normalized position of its start whenever
// the start changes. The pool makes and removes links for the link windows,
// MIDI learn, the parameter menus, the board reader and the groups; it
// refuses a link that exists already or would close a cycle, keeps a record
// of every link it made (listed, saved with the board, dropped when a module
// leaves), keeps the open pool windows informed and gives every registered
// parameter its OSC address.
//
// Threads: the tables are guarded by "PPMutex" (model/parameter_lock.h),
// which every operation holds while it reads or changes them. The windows,
// the OSC server and the message handler are called after the lock is
// released, in the order the operation produced the calls, so that their own
// locks never nest inside "PPMutex".

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/parameter.h"
#include "model/parameter_source.h"
#include "runtime/singleton.h"
#include "runtime/threads.h"

namespace korvane {

class OSCCallback;

// An open parameter-pool window, as the pool tells it of changes.
class ParameterPoolWindow {
 public:
  virtual ~ParameterPoolWindow() = default;
  // single: one parameter registered on its own (false: part of a module's).
  virtual void parameterAdded(Parameter* parameter, bool single) = 0;
  virtual void parameterRemoved(Parameter* parameter, bool flag) = 0;
  // source: the module that left, or null when no module has its UID.
  virtual void moduleRemoved(ParameterSource* source, bool flag) = 0;
  virtual void linkAdded(Parameter* start, Parameter* follower) = 0;
  virtual void linkRemoved(Parameter* start, Parameter* follower) = 0;
  // Many modules leave one after another (a board's close, the deletion of a selection): what
  // the window can do once for all of them may wait for the batch's end. Batches nest; an end
  // without its start (the window came in between) is harmless.
  virtual void removalsBegin() {}
  virtual void removalsEnd() {}
};

// The OSC address space of parameters and module commands; the OSC server
// implements it.
class OSCServerBinding {
 public:
  virtual ~OSCServerBinding() = default;
  virtual void addParameterAddresses(Parameter* parameter) = 0;
  virtual void removeParameterAddress(Parameter* parameter) = 0;
  virtual bool addModuleCommand(const std::string& uid, const std::string& name,
                                ParameterSource* module) = 0;
  virtual bool removeModuleCommand(const std::string& uid, const std::string& name) = 0;
  virtual void removeModuleAddresses(ParameterSource* source) = 0;
  // A listener on an address of its own (without the leading "/"); false while not running.
  virtual bool addAddressCallback(const std::string& address, OSCCallback* callback) {
    (void)address, (void)callback;
    return false;
  }
  virtual bool removeAddressCallback(const std::string& address, OSCCallback* callback) {
    (void)address, (void)callback;
    return false;
  }
};

// Gives the OSC server (creating it on first use), or null.
using OSCServerAccessor = OSCServerBinding* (*)();

// What the pool needs to know of modules and groups; the board provides it.
// Without one, no UID names a module, no source is a group and no module has
// OSC commands.
class ParameterPoolBoard {
 public:
  virtual ~ParameterPoolBoard() = default;
  // The module with that UID, or null.
  virtual ParameterSource* findByUID(const std::string& uid) = 0;
  // The OSC command names of a source that is a module (none for others).
  virtual void listOSCCommands(ParameterSource* source, std::vector<std::string>& names) = 0;
  virtual bool isGroup(ParameterSource* source) = 0;
  // Whether the group sits in a containing group (is not the board's root).
  virtual bool hasContainingGroup(ParameterSource* group) = 0;
  // The UIDs of the group's members, in ascending byte order.
  virtual void getMemberUIDs(ParameterSource* group, std::vector<std::string>& uids) = 0;
};

class ParameterPool : public Singleton<ParameterPool> {
 public:
  ParameterPool();
  ~ParameterPool() override;

  // Registers a group's own parameters (when it is not the root) and those of
  // every member, groups recursively. The tables are always locked while they
  // change, so `lock` only documents the caller's wish; `flag` goes to the
  // recursion only.
  void addZimble(ParameterSource* group, bool flag, bool lock);
  void addParameterSource(ParameterSource* source);
  void addParameter(Parameter* parameter);
  void registerParameter(Parameter* parameter) { addParameter(parameter); }
  bool isRegistered(ParameterSource* source);
  bool isRegistered(const Parameter* parameter);

  // When a module leaves the board: its links (both ways) and registrations go.
  void removeZimble(ParameterSource* source, bool flag);
  void removeParameter(Parameter* parameter);
  void unregisterParameter(Parameter* parameter) { removeParameter(parameter); }
  void removeZimbleTree(ParameterSource* group, bool flag, bool force, bool lock);
  // While one lives, the windows hear of the modules that leave as one batch
  // (ParameterPoolWindow::removalsBegin and removalsEnd). Without a pool it does nothing.
  class RemovalBatch {
   public:
    RemovalBatch();
    ~RemovalBatch();
    RemovalBatch(const RemovalBatch&) = delete;
    RemovalBatch& operator=(const RemovalBatch&) = delete;
  };

  // Makes start -> follower. Refuses (false) an existing link ("Already
  // linked") and one that would close a cycle ("Circular link detected");
  // the message goes to the message handler unless quiet. Every window but
  // `window` is told of a new link.
  bool link(Parameter* start, Parameter* follower, ParameterPoolWindow* window, bool quiet);
  void unlink(Parameter* start, Parameter* follower, ParameterPoolWindow* window);
  // Whether a reaches b through the sources' link tables (a reaches itself).
  bool reaches(Parameter* a, Parameter* b);

  // The registered parameters, by source UID and id.
  std::vector<Parameter*> getParameters();
  // Every record whose start or follower belongs to a source with that UID.
  void getLinksOfZimble(ParameterSource* source, std::vector<ParameterLink>& out);
  // Every record whose start, or else follower, has the parameter's source
  // UID and id (matched by UID and id as they were when the link was made).
  void getLinksOfParameter(const Parameter* parameter, std::vector<ParameterLink>& out);
  std::vector<ParameterLink> getLinks();

  int addPoolWindow(ParameterPoolWindow* window);
  ParameterPoolWindow* findPoolWindow(int number);
  void removePoolWindow(ParameterPoolWindow* window);

  // The lock of the tables, "PPMutex".
  static Mutex& mutex();

  // Bindings, installed at start-up (before the pool is first used).
  // Refusal messages: by default written to the log as error lines; the
  // application shows them in an error box that closes itself.
  static void setMessageHandler(std::function<void(const std::string&)> handler);
  static void setOSCServerAccessor(OSCServerAccessor accessor);
  static void setBoard(ParameterPoolBoard* board);

 private:
  struct Key {
    std::string uid;
    int32_t id = 0;
    bool operator<(const Key& other) const;
    bool operator==(const Key& other) const = default;
  };
  struct Record {
    ParameterLink link;
    Key start;
    Key follower;
  };
  using Calls = std::vector<std::function<void()>>;
  using Records = std::list<Record>;

  using Parameters = std::map<Key, Parameter*>;

  static Key keyOf(const Parameter* parameter);
  // The entry of the key, looked at first beside `near` (a module's parameters follow each
  // other in the pool, so the entry after or before the one last taken is usually it), else in
  // the whole pool. end() when the key is not there.
  Parameters::iterator findNear(const Key& key, Parameters::iterator near);
  static const std::string& uidOf(const Parameter* parameter);

  static void forEachMember(ParameterSource* group,
                            const std::function<void(ParameterSource*, bool)>& visit);
  void addZimbleLocked(ParameterSource* group, bool flag, Calls& calls);
  void addSourceLocked(ParameterSource* source, Calls& calls);
  void removeZimbleLocked(ParameterSource* source, bool flag, Calls& calls);
  void removeTreeLocked(ParameterSource* group, bool flag, bool force, Calls& calls);
  bool reachesLocked(Parameter* a, Parameter* b, std::vector<const Parameter*>& visited);
  void addRecord(Record record);
  void eraseRecord(const ParameterLink& link);
  // The links with an end on the module of the UID, in the order they were made.
  const std::vector<Records::iterator>& linksOfUID(const std::string& uid) const;
  std::vector<ParameterPoolWindow*> windowsExcept(const ParameterPoolWindow* window) const;
  // Calls `call` on every window, outside the lock.
  void tellWindows(void (ParameterPoolWindow::*call)());

  Parameters parameters;
  std::map<int, ParameterPoolWindow*> windows;
  int windowCount = 0;
  // The links in the order they were made, and the links of each module by its UID (as the
  // link's ends had it when the link was made), so that a module's links are found without
  // reading the others'.
  Records links;
  std::unordered_map<std::string, std::vector<Records::iterator>> linksByUID;
};

}  // namespace korvane
