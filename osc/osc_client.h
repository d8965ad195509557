#pragma once
// The OSC client: the targets the user sends to (OSC servers: a name, a host and a port each),
// the modules bound to them (exports), the output settings and the sending operations.
//
// Servers and exports change on the GUI thread under "OSCCS" and "OSCCB2OSC" (in that order
// when both are held: exports first). After every change the client publishes an immutable
// snapshot of what the sending operations need (per exported module UID its targets' names and
// resolved addresses) through one atomic pointer. The sending operations run on any thread, the
// processing threads included: they read the snapshot inside a read section (two counters, no
// lock, no allocation), build the bundle on the stack and hand it to the send thread
// (osc/osc_send_thread.h). A writer frees the snapshot it replaced only once every read section
// that may still see it has ended.
//
// One UDP socket (bound to any local address, an ephemeral port) serves every target: requests
// carry their address, so removing or editing a server never closes a socket a queued request
// still uses. Host lookups (getaddrinfo, IPv4) happen on the GUI thread only, when servers are
// loaded, added or edited.
//
// Stored list "OSC.servers": per server, ascending ids, "id;name;host;port;". Names and hosts
// holding ';' are refused (they could not be read back), as are ports outside 1..65535, when
// added, edited and loaded. Ids are never reused while the program runs.

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/zimble_group.h"
#include "files/board_file_services.h"
#include "model/parameter_source.h"
#include "osc/osc_messages.h"
#include "osc/osc_send_thread.h"
#include "runtime/singleton.h"

namespace korvane {

class Parameter;
class Zimble;

// Where the client's outgoing lines go (the OSC monitor implements it). outgoingLine may be
// called on a processing thread: an implementation must neither block nor allocate there.
class OSCOutgoingSink {
 public:
  virtual ~OSCOutgoingSink() = default;
  // Whether lines are wanted at all (monitoring on); checked before a line is formatted.
  virtual bool monitoring() const = 0;
  virtual void outgoingLine(std::string_view line) = 0;
};
// Not owned; null removes it.
void setOSCOutgoingSink(OSCOutgoingSink* sink);

// Told of server list changes made by somebody else (the configuration window implements it).
class OSCClientWindow {
 public:
  virtual ~OSCClientWindow() = default;
  virtual void serverAdded(const std::string& name, int32_t id) = 0;
  virtual void serverRemoved(int32_t id) = 0;
  virtual void serverEdited(const std::string& name, int32_t id) = 0;
};

// An exported module that leaves its group (removed from the board, or its group deleted) loses
// its exports: the client listens to the groups of the modules it has exports of (GUI thread).
class OSCClient : public Singleton<OSCClient>,
                  public OSCClientBinding,
                  public ZimbleGroupListener {
 public:
  // Reads the settings, loads "OSC.servers", opens the socket, starts the send thread when
  // "OSC.client" is 1, and installs itself as the parameter system's client and the board
  // files' directory of OSC servers.
  OSCClient();
  // Stops the thread, uninstalls itself, closes the socket.
  ~OSCClient() override;

  // ---- send thread ----
  bool isRunning() const { return running_.load(std::memory_order_acquire); }
  void startThread();
  // After it returns no send is under way and none is queued.
  void stopThread();

  // ---- settings ----
  void setNormalizeParameterValuesOut(bool on);
  bool normalizeParameterValuesOut() const { return normalize_.load(std::memory_order_relaxed); }
  bool alternateTimestamps() const { return alternateTimestamps_.load(std::memory_order_relaxed); }

  // ---- servers ----
  void getServerIds(std::vector<int32_t>& out);
  bool getServer(int32_t id, std::string& name, std::string& host, uint32_t& port);
  // False (and nothing changed, with an error line) for a refused name, host or port, or a host
  // that does not resolve.
  bool addServer(const std::string& name, const std::string& host, uint32_t port, int32_t& newId,
                 OSCClientWindow* skip = nullptr);
  bool editServer(int32_t id, const std::string& name, const std::string& host, uint32_t port,
                  OSCClientWindow* skip = nullptr);
  // Also drops the server's exports.
  bool removeServer(int32_t id, OSCClientWindow* skip = nullptr);

  // ---- exports ----
  // False for an unknown server or an export already there.
  bool addExport(const std::string& uid, int32_t serverId);
  // True when the server is configured and the module has exports (to it or not).
  bool removeExport(const std::string& uid, int32_t serverId);
  bool hasExport(const std::string& uid, int32_t serverId);
  // The UIDs bound to the server, ascending.
  void getExportsOfServer(std::vector<std::string>& out, int32_t serverId);

  void addWindow(OSCClientWindow* window);
  void removeWindow(OSCClientWindow* window);

  // A module removed from a group: its exports go. A group left without members is no longer
  // listened to (it may be going away).
  void groupEvent(const GroupEvent& event) override;

  // ---- sending (any thread; never blocks, never allocates) ----
  void sendParameterValue(Parameter* parameter) override;
  // One message with the address as given to every server the module is exported to.
  void sendMessage(const std::string& uid, std::string_view address, const OSCArgument* arguments,
                   size_t count);
  // The same with the address of the module's `name`. Processing threads pass the module: the
  // UID form looks the module up under the registry's lock and drops the message there.
  void sendModuleMessage(const Zimble* module, std::string_view name,
                         const OSCArgument* arguments, size_t count);
  void sendModuleMessage(const std::string& uid, std::string_view name,
                         const OSCArgument* arguments, size_t count);

  // Counters since construction: messages refused for not fitting 1024 bytes, messages dropped
  // because the hand-off was full, datagrams sent.
  uint64_t oversizeCount() const { return oversize_.load(std::memory_order_relaxed); }
  uint64_t droppedCount() const { return sender_.droppedCount(); }
  uint64_t sentCount() const { return sender_.sentCount(); }
  // Whether everything handed over has been sent (tests).
  bool sendQueueIdle() const { return sender_.idle(); }

  // The lock "OSCCB2OSC" (tests hold it to show that sends do not wait for it).
  std::mutex& exportsLock() { return exportsMutex_; }

 private:
  struct Server {
    std::string name;
    std::string host;
    uint32_t port = 0;
    sockaddr_in address{};
  };
  // What the senders read: per exported UID (ascending) its targets in export order.
  struct Snapshot {
    struct Target {
      int32_t serverId = 0;
      std::string name;
      sockaddr_in address{};
    };
    struct Entry {
      std::string uid;
      std::vector<Target> targets;
    };
    std::vector<Entry> entries;
    const Entry* find(std::string_view uid) const;
  };
  class ReadSection;

  bool checkServerFields(const std::string& name, const std::string& host, uint32_t port);
  bool resolve(const std::string& host, uint32_t port, sockaddr_in& out);
  void loadServers();
  void saveServers();
  // Rebuilds and publishes the snapshot; the caller holds neither lock.
  void publish();
  // Waits until no read section can still see the snapshot that was current before the call;
  // under publishMutex_.
  void waitForReaders();
  void sendToTargets(const Snapshot::Entry& entry, std::string_view address,
                     const OSCArgument* arguments, size_t count);
  // Per target its main message, then its "_str" message.
  void sendPairs(const Snapshot::Entry& entry, std::string_view address, const OSCArgument* main,
                 size_t count, std::string_view secondAddress, const OSCArgument& text);
  static void monitorLine(OSCOutgoingSink& sink, std::string_view server, std::string_view address,
                          const OSCArgument* arguments, size_t count);
  void refuseOversize(std::string_view address);

  std::atomic<bool> running_{false};
  std::atomic<bool> normalize_{false};
  std::atomic<bool> alternateTimestamps_{false};
  std::atomic<uint64_t> oversize_{0};

  std::recursive_mutex serversMutex_;  // "OSCCS"
  std::map<int32_t, Server> servers_;
  int32_t highestId_ = 0;
  std::mutex exportsMutex_;  // "OSCCB2OSC"
  std::multimap<std::string, int32_t> exports_;
  std::vector<OSCClientWindow*> windows_;
  std::vector<ZimbleGroup*> groups_;  // listened to; GUI thread

  // The published snapshot and the read sections' two counters (by epoch parity).
  std::mutex publishMutex_;
  std::atomic<const Snapshot*> snapshot_{nullptr};
  std::atomic<uint64_t> epoch_{0};
  std::atomic<uint32_t> readers_[2] = {0, 0};

  int socket_ = -1;
  OSCClientThread sender_;
  std::unique_ptr<OSCServerDirectory> directory_;
};

// The board files' view of OSC servers: the client's configured servers, which a board entry of
// the same name binds its exports to, and the kept records of board entries that match none,
// which are written back unchanged and never contacted. Kept ids are negative.
class OSCBoardDirectory : public OSCServerDirectory {
 public:
  OSCBoardDirectory(OSCClient& client, KeptOSCServers& kept) : client_(client), kept_(kept) {}
  void getServerIds(std::vector<int32_t>& out) override;
  bool getServer(int32_t id, std::string& name, std::string& address, uint32_t& port) override;
  void getExports(std::vector<std::string>& out, int32_t serverId) override;
  // A board entry no configured server matches: kept, with an information line.
  bool addServer(const std::string& name, const std::string& address, uint32_t port,
                 int32_t& id) override;
  bool addExport(const std::string& moduleId, int32_t serverId) override;
  bool sendsTo(int32_t id) override { return id >= 0; }

 private:
  static int32_t keptToId(int32_t kept) { return -2 - kept; }
  static int32_t idToKept(int32_t id) { return -2 - id; }
  OSCClient& client_;
  KeptOSCServers& kept_;
};

}  // namespace korvane
