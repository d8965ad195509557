#pragma once
// The OSC server: other programs set module parameters, run module commands, feed listeners on
// their own addresses and run ten global commands over OSC 1.0 on UDP (IPv4, all local
// interfaces, port "OSC.serverPort" or the override file's "OSCServerPort").
//
// While running, the server keeps an address space that follows the board: one container per
// module and group, one method per parameter and module command (names cleaned of the OSC
// pattern characters and made unique with "_1", "_2", ...). Its receive thread sleeps in poll on
// the socket and an eventfd (a stop writes the eventfd and joins), reads one datagram at a time
// (the socket buffer is the only queue; larger than 10000 bytes: dropped; the kernel's drop count
// is read from each datagram) and dispatches each packet whole under the lock "OSCO".
//
// One re-entrant lock "OSCO" guards the tree and the address tables: changes from the board (GUI
// thread) and packets (receive thread) never interleave, and a change made from inside a message
// handler (same thread) applies from the next message on.
//
// States: stopped (not running); receiving (running, thread bound); failed (running, no thread:
// the port could not be bound or the thread ended on its own). In the failed state addresses
// still follow the board and restart tries again; a start from there first stops fully.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/named_object.h"
#include "model/parameter_pool.h"
#include "model/zimble.h"
#include "osc/osc_address_space.h"
#include "osc/osc_monitor.h"
#include "osc/osc_packet_reader.h"
#include "runtime/singleton.h"
#include "runtime/threads.h"

namespace korvane {

class Parameter;
class ParameterSource;

// An open OSC server window as the server tells it of address changes (GUI thread).
class OSCServerWindow {
 public:
  virtual ~OSCServerWindow() = default;
  virtual void containerAdded(const std::string& parentKey, const std::string& key,
                              const std::string& label) = 0;
  virtual void methodAdded(const std::string& containerKey, const std::string& name) = 0;
  virtual void containerRemoved(const std::string& key) = 0;
  virtual void methodRemoved(const std::string& containerKey, const std::string& name) = 0;
  virtual void containerRenamed(const std::string& key, const std::string& label) = 0;
  virtual void methodRenamed(const std::string& containerKey, const std::string& oldName,
                             const std::string& newName) = 0;
  virtual void resetTree(bool flag) = 0;
};

// Where the global commands go: the shell posts them to the GUI thread's dispatch queue. Called
// on the receive thread.
class OSCCommandSink {
 public:
  virtual ~OSCCommandSink() = default;
  // Records posted and not yet carried out.
  virtual size_t pendingCount() = 0;
  // The value of a play command's record (kind 3): the state asked for. Every play command is
  // posted, and the GUI thread plays or stops when the board is not in that state as it comes
  // to the record: so commands sent together take effect in the order they came.
  static constexpr int32_t kPlayAskedOn = 1;
  static constexpr int32_t kPlayAskedOff = 2;
  // kind and value as the dispatch queue's records; text cut to 2047 bytes by the caller.
  virtual void post(int32_t kind, const std::string& text, int32_t value) = 0;
};

// Counts of the receive side (any thread reads them).
struct OSCServerCounters {
  std::atomic<uint64_t> datagrams{0};   // read from the socket
  std::atomic<uint64_t> messages{0};    // dispatched (matched or not)
  std::atomic<uint64_t> unmatched{0};
  std::atomic<uint64_t> callbacks{0};
  std::atomic<uint64_t> droppedCallbacks{0};  // matches past the limit
  std::atomic<uint64_t> oversize{0};          // datagrams over 10000 bytes
  std::atomic<uint64_t> kernelDrops{0};       // the socket's drop count (SO_RXQ_OVFL)
  std::array<std::atomic<uint64_t>, osc::kPacketFaultCount> refused{};
  std::atomic<uint64_t> commandsDropped{0};   // global commands past the pending limit
  uint64_t refusedTotal() const;
};

class OSCServer : public Singleton<OSCServer>,
                  public OSCServerBinding,
                  public NameChangeListener {
 public:
  static constexpr size_t kMaxPendingCommands = 64;
  static constexpr int kDefaultPort = 3210;

  // Joins the rename broadcaster, installs the parameter pool's accessor, starts when
  // "OSC.server" is 1 and reads "OSC.normalizeParameterValuesIn".
  OSCServer();
  // Stops; clears the pool's accessor.
  ~OSCServer() override;

  void start();
  // Running: a new receive thread on the port read again; addresses stay.
  void restart();
  void stop();
  bool isRunning() const { return running_.load(std::memory_order_acquire); }
  // A receive thread is bound and reading.
  bool isReceiving() const;
  // The port of the current receive thread (0 when none).
  int boundPort() const;
  // The error line of the last start or restart that could not bind (empty otherwise). GUI
  // thread.
  const std::string& lastError() const { return lastError_; }

  void setNormalizeParameterValuesIn(bool on);
  bool isNormalizeParameterValuesIn() const { return normalize_.load(std::memory_order_relaxed); }

  void addWindow(OSCServerWindow* window);
  void removeWindow(OSCServerWindow* window);

  // OSCServerBinding (the parameter pool).
  void addParameterAddresses(Parameter* parameter) override;
  void removeParameterAddress(Parameter* parameter) override;
  bool addModuleCommand(const std::string& uid, const std::string& name,
                        ParameterSource* module) override;
  bool removeModuleCommand(const std::string& uid, const std::string& name) override;
  void removeModuleAddresses(ParameterSource* source) override;

  // Addresses of the board.
  OSCContainer* getContainer(Zimble* module, bool findOnly);
  bool addCommandAddress(const std::string& key, const std::string& command,
                         OSCCallback* callback);
  bool removeCommandAddress(const std::string& key, const std::string& command);
  void removeZimbleAddresses(ParameterSource* source);
  // Listeners on an address of their own (given without the leading "/").
  bool addAddressCallback(const std::string& address, OSCCallback* callback) override;
  bool removeAddressCallback(const std::string& address, OSCCallback* callback) override;
  // Every parameter of the pool, every module's commands and extra addresses; after each start.
  void addAllAddresses();
  void nameChanged(NamedObject* object, const std::string& oldName,
                   const std::string& newName) override;

  // For the server window.
  void listMethods(const std::string& key, std::vector<std::string>& out);
  void listChildren(const std::string& key, std::map<std::string, std::string>& out);
  void addressOf(const std::string& key, const std::string& name, std::string& out);
  void clearAddresses();
  bool help(const std::string& key, const std::string& name, std::string& out);

  // Space and the other characters ( # * , / ? [ ] { } ) become '_'.
  static std::string sanitizeName(const std::string& name);

  // Where global commands go (any thread; null: they are dropped with an error line).
  static void setCommandSink(OSCCommandSink* sink);
  static OSCCommandSink* commandSink();

  // One received packet: checked, then dispatched under "OSCO". The receive thread's path;
  // also used by tests and the fuzz body.
  osc::DispatchResult acceptPacket(const uint8_t* data, size_t size, const OSCSenderRecord* sender);
  // Counts a datagram refused before reading (too long).
  void noteOversize(size_t bytes, const OSCSenderRecord* sender);

  const OSCServerCounters& counters() const { return counters_; }
  Mutex& addressLock() { return lock_; }
  OSCAddressSpace& addressSpace() { return space_; }

  // Handlers (OSCMethodCallback); the user data is the Parameter, the OSCCallback, and nothing.
  static void onParameterMessage(const char* address, void* userData, int count,
                                 const uint8_t* bytes, uint64_t timeTag,
                                 const OSCSenderRecord* sender);
  static void onCallbackMessage(const char* address, void* userData, int count,
                                const uint8_t* bytes, uint64_t timeTag,
                                const OSCSenderRecord* sender);
  static void onUnmatchedMessage(const char* address, void* userData, int count,
                                 const uint8_t* bytes, uint64_t timeTag,
                                 const OSCSenderRecord* sender);

  // The server whose packet the calling thread is dispatching (null outside one).
  static OSCServer* dispatching();

  // A global command refused for the pending limit (counted, rate-limited error line).
  void noteCommandDropped();

  // Called by the receive thread when it ends on its own.
  void threadDied();

 private:
  class ReceiveThread;
  struct ParameterKey {
    std::string uid;
    int32_t id = 0;
    bool operator<(const ParameterKey& other) const {
      return uid != other.uid ? uid < other.uid : id < other.id;
    }
  };

  // Root and the ten global commands.
  bool registerCommands();
  int resolvePort();
  void startThread();
  void endThread();
  // Stop's work on the tree and tables (under "OSCO").
  void dropAddressSpace();
  std::string uniqueChildName(OSCContainer* parent, const std::string& name);
  std::string uniqueMethodName(OSCContainer* container, const std::string& name);
  void removeGroupMemberAddresses(OSCContainer* container, ParameterSource* group);
  std::string keyOf(OSCContainer* container) const;
  template <class Tell>
  void tellWindows(Tell tell);

  std::atomic<bool> running_{false};
  std::atomic<bool> normalize_{false};
  // Guarded by lock_: the tree and the five tables.
  std::map<std::string, OSCContainer*> containerOfKey_;
  std::map<OSCContainer*, std::string> keyOfContainer_;
  std::map<OSCContainer*, OSCContainer*> parentOf_;
  std::map<std::string, std::string> uniqueContainerName_;
  std::map<ParameterKey, std::string> uniqueMethodName_;
  OSCAddressSpace space_;
  Mutex lock_{"OSCO"};
  std::vector<OSCServerWindow*> windows_;  // GUI thread
  std::unique_ptr<ReceiveThread> thread_;
  std::string lastError_;
  osc::PacketIndex index_;         // receive thread, under lock_
  OSCCallbackList callbackList_;   // receive thread, under lock_
  OSCServerCounters counters_;
  OSCRateLimitedLog refusedLog_;
  OSCRateLimitedLog commandLog_;
};

}  // namespace korvane
