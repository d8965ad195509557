#pragma once
// The program's end of the bridge: one record per start of the endpoint. Attach creates (or
// reuses) the shared section and control block and starts one thread, which listens on the
// bridge socket, takes one connection of a peer of the same user, and for every 4-byte message
// calls the block callback with the section, then answers with 4 bytes. The thread mirrors the
// mixer thread's scheduling (clamped to what this process may use).
//
// Ownership: the record belongs to the endpoint that created it. The thread never frees it;
// the endpoint frees it with kvn_ah_server_free, which joins the thread first. Threads: create,
// attach, destroy, shutdown and free on the endpoint's thread (the GUI thread); the callbacks on
// the server thread.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "devices/bridge_layout.h"
#include "devices/bridge_shm.h"

namespace korvane {

using BridgeBlockCallback = void (*)(bridge::BridgeSection* section, void* user);
using BridgeGoneCallback = void (*)(void* user);

struct BridgeServer {
  int listenFd = -1;
  int connectionFd = -1;  // guarded by fdLock
  std::atomic<int32_t> pipeConnected{0};  // 1 while a peer is connected (server thread writes)
  bridge::BridgeSection* section = nullptr;
  bridge::BridgeControl* control = nullptr;
  BridgeBlockCallback blockCallback = nullptr;
  BridgeGoneCallback goneCallback = nullptr;
  void* user = nullptr;
  std::atomic<bool> die{false};
  std::thread thread;
  bridge::SharedMapping sectionMapping;
  bridge::SharedMapping controlMapping;
  std::string socketPath;
  std::mutex fdLock;
  // The scheduling last taken over from the mixer thread's value, and the last value that
  // could not be taken (logged once).
  int32_t appliedPriority = bridge::kPriorityUnknown;
  int32_t refusedPriority = bridge::kPriorityUnknown;
  // Set by attach while the record holds the objects (the server's lock, its process recorded).
  bool holdsBridge = false;
  // Why attach refused the objects ("the device bridge is in use by process N"); empty else.
  std::string refusal;
  // Blocks exchanged (server thread writes).
  std::atomic<uint64_t> blocks{0};
  // Reads begun: counted past the loop's die check, before the thread waits for the library's
  // next message (server thread writes). A detach after that takes effect with that message.
  std::atomic<uint64_t> reads{0};
};

// Logs "kvn_ah_server_create"; a zero-filled record.
BridgeServer* kvn_ah_server_create();
// Maps section and control block, takes the server's lock on them and starts the thread. 0 on
// success; -1 when a mapping or the thread could not be made, or when a live server (of this
// or another process) holds them: then nothing is written into them and refusal says by whom
// (logged; the record stays unattached and can be freed). Objects left by a server that ended
// are taken over with their content.
int kvn_ah_server_attach(BridgeServer* server, BridgeBlockCallback block, BridgeGoneCallback gone,
                         void* user);
// Asks the thread to end: it leaves its loop at the next check (a message that arrives first
// is answered without running the block).
void kvn_ah_server_destroy(BridgeServer* server);
void kvn_ah_server_detach(BridgeServer* server);
// Shuts the connection down, so a read waiting on a silent library returns now.
void kvn_ah_server_shutdown(BridgeServer* server);
// Joins the thread (when it was started), unmaps the objects and frees the record.
void kvn_ah_server_free(BridgeServer* server);

// The socket's path: paramsFileFolder() + "/zimbletestpipe".
std::string bridgeSocketPath();

// Takes an encoded scheduling (bridge::encodePriority) for the calling thread, clamped to what
// the process may use; false with errno's value in error when the system refuses.
bool adoptBridgePriority(int32_t encoded, int& error);

}  // namespace korvane
