/*
 * Runs the program's half of the block exchange on a thread of its own, which another thread
 * starts and stops. Attaching maps and locks the shared objects and only then starts the thread,
 * which makes the socket, waits for a peer and serves that one connection until it breaks or die
 * is set. Stopping goes in a fixed order: die is set, the connection is shut down to wake a
 * waiting read, and the thread is joined before the objects are unmapped.
 */
#include "devices/bridge_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/thread.h"
#include "runtime/log.h"
#include "runtime/params_folder.h"

namespace korvane {

namespace {

// Bounds how long a stop request can go unnoticed while no peer is connected, since shutting down
// the connection does not wake this wait.
constexpr int kConnectPollMs = 300;

bool makeSocket(BridgeServer* s) {
  s->socketPath = bridgeSocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero is copied too, so a path exactly as long as sun_path is already too long:
  // with 108 bytes of room, 107 characters fit.
  if (s->socketPath.size() >= sizeof address.sun_path) {
    logError("bridge socket path too long: " + s->socketPath);
    return false;
  }
  std::memcpy(address.sun_path, s->socketPath.c_str(), s->socketPath.size() + 1);
  // A socket left by an earlier server is replaced; anything else in its place is not.
  struct stat st;
  if (::lstat(s->socketPath.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid()) {
      logError("bridge socket path " + s->socketPath + " holds something else, refused");
      return false;
    }
    ::unlink(s->socketPath.c_str());
  }
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The folder is the user's own (0700); the socket is closed to others on top of that.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (!bound || ::chmod(s->socketPath.c_str(), 0600) != 0 || ::listen(fd, 1) != 0) {
    logErrorf("bridge socket %s: %s", s->socketPath.c_str(), std::strerror(errno));
    ::close(fd);
    return false;
  }
  s->listenFd = fd;
  return true;
}

// Waits up to kConnectPollMs for a connection; takes it only from a peer of this user.
void acceptPeer(BridgeServer* s) {
  pollfd p{s->listenFd, POLLIN, 0};
  if (::poll(&p, 1, kConnectPollMs) <= 0) return;
  const int fd = ::accept4(s->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::geteuid()) {
    logErrorf("Client Thread refused a peer of user %u (pid %d)", unsigned(peer.uid),
              int(peer.pid));
    ::close(fd);
    return;
  }
  {
    // The lock is for kvn_ah_server_shutdown, which reads the descriptor on another thread; this
    // thread is its only writer and reads it unlocked in its loop.
    std::lock_guard<std::mutex> lock(s->fdLock);
    s->connectionFd = fd;
  }
  s->pipeConnected.store(1, std::memory_order_release);
  logInfo("Client Thread Connect done:1");
}

// Costs one atomic load per block while the value is unchanged. A refused value is not recorded as
// applied, so it is tried again with each block; just the log line is held back.
void mirrorPriority(BridgeServer* s) {
  const int32_t wanted = bridge::loadShared(s->control->clientThreadPriority);
  if (wanted == bridge::kPriorityUnknown || wanted == s->appliedPriority) return;
  int error = 0;
  if (adoptBridgePriority(wanted, error)) {
    s->appliedPriority = wanted;
  } else if (wanted != s->refusedPriority) {
    // Logged once per value; the blocks are exchanged at the priority the thread has.
    s->refusedPriority = wanted;
    logErrorf("Server Thread COULD NOT SET SERVER THREAD PRIORITY!! : %d", error);
  }
}

void serverThread(BridgeServer* s) {
  logInfo("Client Thread in");
  logInfo("Client Thread Creating Client sync");
  const bool socketMade = makeSocket(s);
  if (!socketMade) logError("CreatePipe INVALID_HANDLE_VALUE");
  s->pipeConnected.store(0, std::memory_order_release);
  bridge::storeShared(s->control->serverRunning, 1);
  while (socketMade && !s->die.load(std::memory_order_acquire)) {
    if (s->connectionFd < 0) {
      acceptPeer(s);
      continue;
    }
    uint8_t message[bridge::kMessageSize];
    s->reads.fetch_add(1, std::memory_order_release);
    // MSG_TRUNC returns the message's real length even beyond the buffer: one of 8 bytes gives 8
    // and is rejected below instead of passing for 4.
    const ssize_t got = ::recv(s->connectionFd, message, sizeof message, MSG_TRUNC);
    if (got <= 0) {
      logError("Client Thread ReadFile: error or client has disconnected");
      break;
    }
    if (size_t(got) != bridge::kMessageSize) {
      logErrorf("Client Thread ReadFile: a message of %zd bytes, not 4", got);
      break;
    }
    // The library wrote its thread's scheduling for this block before its message.
    mirrorPriority(s);
    // Checked again because recv may have waited long. The reply still goes out, so the library is
    // not left waiting, and the loop condition then ends the thread.
    if (s->die.load(std::memory_order_acquire)) {
      logInfo("kvn_ah_server die req active!!, skipping callback");
    } else if (s->blockCallback != nullptr) {
      s->blockCallback(s->section, s->user);
    }
    std::memset(message, 0, sizeof message);
    // A peer that has gone gives an error here; without MSG_NOSIGNAL it would raise SIGPIPE, which
    // by default ends the process.
    if (::send(s->connectionFd, message, sizeof message, MSG_NOSIGNAL) != ssize_t(sizeof message)) {
      logError("Client Thread error #41");
      break;
    }
    s->blocks.fetch_add(1, std::memory_order_release);
  }
  logInfo("Client Thread leaving main loop");
  bridge::storeShared(s->control->serverRunning, 0);
  {
    // Closed under the lock so that kvn_ah_server_shutdown cannot act on a number the system has
    // already given to another file.
    std::lock_guard<std::mutex> lock(s->fdLock);
    if (s->connectionFd >= 0) ::close(s->connectionFd);
    s->connectionFd = -1;
  }
  if (s->listenFd >= 0) {
    ::close(s->listenFd);
    s->listenFd = -1;
    ::unlink(s->socketPath.c_str());
  }
  bridge::storeShared(s->control->connected, 0);
  // Runs on this thread, so the callback must not call kvn_ah_server_free, which would join the
  // thread with itself.
  if (s->goneCallback != nullptr) s->goneCallback(s->user);
  logInfo("Client Thread out, audio will stop.");
}

// Unmaps the objects; the lock goes with the closed control block.
void releaseBridge(BridgeServer* s) {
  // The id is cleared while the lock is still held; afterwards the store could wipe out the id of
  // a next server. The thread must have ended or never started by now, since what it uses is
  // unmapped below.
  if (s->holdsBridge && s->control != nullptr) bridge::storeShared(s->control->serverProcess, 0);
  s->holdsBridge = false;
  bridge::closeShared(s->sectionMapping);
  bridge::closeShared(s->controlMapping);
  s->section = nullptr;
  s->control = nullptr;
}

}  // namespace

std::string bridgeSocketPath() { return paramsFileFolder() + "/" + bridge::kSocketName; }

// With a limit of 20, 1080 asks for 80 and gets 20; with a limit of 0 it falls to the ordinary
// level. Below 1000 the value is a nice level, so 500 becomes 19 and -30 becomes -20.
bool adoptBridgePriority(int32_t encoded, int& error) {
  platform::ThreadSchedule schedule = platform::currentThreadSchedule();
  if (encoded >= bridge::kRealTimeBase) {
    int priority = encoded - bridge::kRealTimeBase;
    const int limit = platform::realTimePriorityLimit();
    if (priority > 99) priority = 99;
    if (priority > limit) priority = limit;
    if (priority < 1) {
      // Real time is not allowed here: the highest ordinary level the process may take.
      schedule.realTime = false;
      schedule.nice = platform::niceValueForLevel(platform::ThreadLevel::Highest);
    } else {
      schedule.realTime = true;
      schedule.realTimePriority = priority;
    }
  } else {
    schedule.realTime = false;
    schedule.nice = encoded < -20 ? -20 : (encoded > 19 ? 19 : encoded);
  }
  return platform::applyCurrentThreadSchedule(schedule, error);
}

BridgeServer* kvn_ah_server_create() {
  logInfo("kvn_ah_server_create");
  return new BridgeServer();
}

int kvn_ah_server_attach(BridgeServer* server, BridgeBlockCallback block, BridgeGoneCallback gone,
                         void* user) {
  if (server == nullptr) return -1;
  server->blockCallback = block;
  server->goneCallback = gone;
  server->user = user;
  logInfo("kvn_ah_server_attach");
  const uid_t uid = ::geteuid();
  std::string error;
  if (!bridge::openShared(bridge::sectionName(uid), bridge::kSectionSize, true,
                          server->sectionMapping, error) ||
      !bridge::openShared(bridge::controlName(uid), bridge::kControlSize, true,
                          server->controlMapping, error)) {
    logError("kvn_ah_server_attach: " + error);
    bridge::closeShared(server->sectionMapping);
    return -1;
  }
  auto* control = static_cast<bridge::BridgeControl*>(server->controlMapping.address);
  int lockError = 0;
  if (!bridge::lockSide(server->controlMapping, bridge::BridgeSide::Server, lockError)) {
    // Another server uses them: its blocks are not ours to touch.
    if (lockError != 0) {
      server->refusal = std::string("the device bridge cannot be locked (") +
                        std::strerror(lockError) + ")";
    } else {
      server->refusal = "the device bridge is in use by process " +
                        std::to_string(bridge::loadShared(control->serverProcess));
    }
    logError(server->refusal);
    bridge::closeShared(server->sectionMapping);
    bridge::closeShared(server->controlMapping);
    return -1;
  }
  server->holdsBridge = true;
  bridge::storeShared(control->serverProcess, int32_t(::getpid()));
  server->section = static_cast<bridge::BridgeSection*>(server->sectionMapping.address);
  server->control = control;
  server->die.store(false, std::memory_order_release);
  try {
    // Everything the thread reads is set before this line, as its start makes those writes visible
    // to it.
    server->thread = std::thread(serverThread, server);
  } catch (const std::exception&) {
    logError("CreateThread failed!");
    releaseBridge(server);
    return -1;
  }
  return 0;
}

void kvn_ah_server_detach(BridgeServer* server) {
  logInfo("kvn_ah_server_detach in ");
  if (server != nullptr) server->die.store(true, std::memory_order_release);
  logInfo("kvn_ah_server_detach out");
}

// Only sets die and frees nothing; the record must live until kvn_ah_server_free.
void kvn_ah_server_destroy(BridgeServer* server) {
  logInfo("kvn_ah_server_destroy");
  kvn_ah_server_detach(server);
}

void kvn_ah_server_shutdown(BridgeServer* server) {
  if (server == nullptr) return;
  std::lock_guard<std::mutex> lock(server->fdLock);
  if (server->connectionFd >= 0) ::shutdown(server->connectionFd, SHUT_RDWR);
}

void kvn_ah_server_free(BridgeServer* server) {
  if (server == nullptr) return;
  if (server->thread.joinable()) {
    // die has to be set before the shutdown: if a peer is accepted just after the shutdown found
    // no connection, the loop's next check sees die and leaves instead of waiting in recv.
    server->die.store(true, std::memory_order_release);
    kvn_ah_server_shutdown(server);
    server->thread.join();
  }
  releaseBridge(server);
  delete server;
}

}  // namespace korvane
