#include "osc/osc_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "osc/osc_decoding.h"
#include "osc/osc_wire.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {
namespace {

std::atomic<OSCServer*> gBoundServer{nullptr};
std::atomic<OSCCommandSink*> gCommandSink{nullptr};
thread_local OSCServer* tDispatching = nullptr;

OSCServerBinding* boundServer() { return gBoundServer.load(std::memory_order_acquire); }

int settingInt(const char* key, int fallback) {
  int value = fallback;
  readRegistryInt(settingsRoot, key, value);
  return value;
}

}  // namespace

uint64_t OSCServerCounters::refusedTotal() const {
  uint64_t total = 0;
  for (const auto& count : refused) total += count.load();
  return total;
}

// The receive thread: a bound socket, an eventfd for the stop, one datagram at a time.
class OSCServer::ReceiveThread {
 public:
  ReceiveThread(OSCServer& server, int port) : server_(server), port_(port) {}
  ~ReceiveThread() {
    stop();
    logInfo("OSCThread::~OSCThread()");
    if (pollFailures_ != 0) {
      logError("OSCThread there were " + std::to_string(pollFailures_) + " select call errors");
    }
  }

  // The error line of a failed begin.
  const std::string& error() const { return error_; }
  void fail(const std::string& line) {
    error_ = line;
    logError(line);
  }

  // Socket, bind and thread; false (logged) when the socket cannot be made or bound.
  bool begin() {
    logInfo("OSCThread::OSCThread()");
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
      fail("OSCServer socket creation failed: " + std::to_string(socket_) + " with error " +
               std::to_string(errno));
      return false;
    }
    const int one = 1;
    // The kernel's count of datagrams dropped for a full buffer arrives with each datagram.
    setsockopt(socket_, SOL_SOCKET, SO_RXQ_OVFL, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      fail("unable to bind OSCServer port: " + std::to_string(port_) + " with error " +
               std::to_string(errno));
      ::close(socket_);
      socket_ = -1;
      return false;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_ < 0) {
      fail("OSCThread eventfd failed with error " + std::to_string(errno));
      ::close(socket_);
      socket_ = -1;
      return false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
  }

  void stop() {
    if (thread_.joinable()) {
      stopRequested_.store(true, std::memory_order_release);
      const uint64_t one = 1;
      if (::write(wake_, &one, sizeof one) != sizeof one) logError("OSCThread wake-up failed");
      thread_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    wake_ = -1;
  }

  bool alive() const { return thread_.joinable() && !ended_.load(std::memory_order_acquire); }
  int port() const { return port_; }

 private:
  void run() {
    logInfo("OSCThread::entry()");
    logInfo("OSCThread started on port " + std::to_string(port_));
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
    while (!stopRequested_.load(std::memory_order_acquire)) {
      fds[0].revents = fds[1].revents = 0;
      const int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        if (pollFailures_++ == 0) logError("OSCThread select failed");
        break;
      }
      if (fds[1].revents != 0) break;
      if ((fds[0].revents & (POLLERR | POLLNVAL)) != 0 && (fds[0].revents & POLLIN) == 0) {
        if (pollFailures_++ == 0) logError("OSCThread select failed");
        if ((fds[0].revents & POLLNVAL) != 0) break;
        continue;
      }
      if ((fds[0].revents & POLLIN) != 0) readOne();
    }
    ::close(socket_);
    socket_ = -1;
    logInfo("OSCServer exited");
    if (!stopRequested_.load(std::memory_order_acquire)) {
      ended_.store(true, std::memory_order_release);
      server_.threadDied();
    }
  }

  void readOne() {
    OSCSenderRecord sender;
    sender.socket = socket_;
    iovec io{buffer_.data(), buffer_.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(uint32_t))];
    msghdr message{};
    message.msg_name = &sender.address;
    message.msg_namelen = sizeof sender.address;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t got = ::recvmsg(socket_, &message, MSG_TRUNC | MSG_DONTWAIT);
    if (got <= 0) return;
    sender.addressLength = message.msg_namelen;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
        uint32_t drops = 0;
        std::memcpy(&drops, CMSG_DATA(c), sizeof drops);
        server_.counters_.kernelDrops.store(drops, std::memory_order_relaxed);
      }
    }
    server_.counters_.datagrams.fetch_add(1, std::memory_order_relaxed);
    if (static_cast<size_t>(got) > osc::kMaxPacketBytes) {
      server_.noteOversize(static_cast<size_t>(got), &sender);
      return;
    }
    server_.acceptPacket(buffer_.data(), static_cast<size_t>(got), &sender);
  }

  OSCServer& server_;
  const int port_;
  int socket_ = -1;
  int wake_ = -1;
  std::string error_;
  std::thread thread_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> ended_{false};
  uint64_t pollFailures_ = 0;
  // One byte more than the largest packet, so a larger datagram shows as truncated.
  std::array<uint8_t, osc::kMaxPacketBytes + 4> buffer_{};
};

OSCServer::OSCServer() {
  NameChangeBroadcaster::instance()->addListener(this);
  gBoundServer.store(this, std::memory_order_release);
  ParameterPool::setOSCServerAccessor(&boundServer);
  if (settingInt(OSC_server, OSC_serverDefault) == 1) start();
  const bool normalize =
      settingInt(OSC_normalizeParameterValuesIn, OSC_normalizeParameterValuesInDefault) == 1;
  setNormalizeParameterValuesIn(normalize);
}

OSCServer::~OSCServer() {
  if (NameChangeBroadcaster::exists()) NameChangeBroadcaster::instance()->removeListener(this);
  OSCServer* self = this;
  if (gBoundServer.compare_exchange_strong(self, nullptr)) {
    ParameterPool::setOSCServerAccessor(nullptr);
  }
  if (isRunning()) stop();
  endThread();
}

void OSCServer::setNormalizeParameterValuesIn(bool on) {
  normalize_.store(on, std::memory_order_relaxed);
  logInfo(std::string("OSCServer - normalizeParameterValues: ") + (on ? "1" : "0"));
}

bool OSCServer::isReceiving() const { return thread_ != nullptr && thread_->alive(); }

int OSCServer::boundPort() const { return isReceiving() ? thread_->port() : 0; }

int OSCServer::resolvePort() {
  int port = settingInt(OSC_serverPort, kDefaultPort);
  int override = 0;
  if (getIniOverrideInt(iniOSCServerPort, override)) {
    port = override;
    logInfo("OSC Server port instance override : " + std::to_string(port));
  }
  return port;
}

void OSCServer::startThread() {
  const int port = resolvePort();
  if (port < 1 || port > 65535) {
    lastError_ = "OSCServer port out of range (1..65535): " + std::to_string(port);
    logError(lastError_);
    threadDied();
    return;
  }
  auto made = std::make_unique<ReceiveThread>(*this, port);
  if (!made->begin()) {
    lastError_ = made->error();
    made.reset();
    threadDied();
    return;
  }
  lastError_.clear();
  thread_ = std::move(made);
}

void OSCServer::endThread() { thread_.reset(); }

void OSCServer::start() {
  if (isReceiving()) return;
  // From the failed state: everything of the earlier run goes first.
  if (isRunning()) stop();
  endThread();
  registerCommands();
  startThread();
  running_.store(true, std::memory_order_release);
  addAllAddresses();
}

void OSCServer::restart() {
  if (!isRunning()) return;
  endThread();
  startThread();
}

void OSCServer::stop() {
  if (!isRunning()) return;
  endThread();
  lastError_.clear();
  running_.store(false, std::memory_order_release);
  MutexLocker hold(lock_);
  dropAddressSpace();
}

void OSCServer::dropAddressSpace() {
  space_.destroyRoot();
  containerOfKey_.clear();
  keyOfContainer_.clear();
  parentOf_.clear();
  uniqueContainerName_.clear();
  uniqueMethodName_.clear();
}

void OSCServer::threadDied() { logInfo("OSCThread died"); }

void OSCServer::addWindow(OSCServerWindow* window) { windows_.push_back(window); }

void OSCServer::removeWindow(OSCServerWindow* window) {
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it != windows_.end()) windows_.erase(it);
}

void OSCServer::setCommandSink(OSCCommandSink* sink) {
  gCommandSink.store(sink, std::memory_order_release);
}

OSCCommandSink* OSCServer::commandSink() { return gCommandSink.load(std::memory_order_acquire); }

OSCServer* OSCServer::dispatching() { return tDispatching; }

osc::DispatchResult OSCServer::acceptPacket(const uint8_t* data, size_t size,
                                            const OSCSenderRecord* sender) {
  osc::DispatchResult result;
  {
    MutexLocker hold(lock_);
    OSCServer* outer = tDispatching;
    tDispatching = this;
    result = osc::dispatchPacket(data, size, space_, &OSCServer::onUnmatchedMessage, sender,
                                 index_, callbackList_);
    tDispatching = outer;
  }
  if (result.fault != osc::PacketFault::None) {
    counters_.refused[static_cast<size_t>(result.fault)].fetch_add(1, std::memory_order_relaxed);
    const std::string reason = osc::packetFaultName(result.fault);
    refusedLog_.error("OSCServer refused a packet of " + std::to_string(size) + " bytes (" +
                      reason + ")");
    if (OSCMonitor::exists() && OSCMonitor::instance()->isEnabled()) {
      OSCMonitor::instance()->addNonProcessed(incomingLineStart("", sender) + "packet of " +
                                              std::to_string(size) + " bytes refused (" +
                                              reason + ")");
    }
    return result;
  }
  counters_.messages.fetch_add(result.messages, std::memory_order_relaxed);
  counters_.unmatched.fetch_add(result.unmatched, std::memory_order_relaxed);
  counters_.callbacks.fetch_add(result.callbacks, std::memory_order_relaxed);
  counters_.droppedCallbacks.fetch_add(result.dropped, std::memory_order_relaxed);
  return result;
}

void OSCServer::noteOversize(size_t bytes, const OSCSenderRecord* sender) {
  counters_.oversize.fetch_add(1, std::memory_order_relaxed);
  refusedLog_.error("OSCServer dropped a datagram of " + std::to_string(bytes) +
                    " bytes (more than 10000)");
  if (OSCMonitor::exists() && OSCMonitor::instance()->isEnabled()) {
    OSCMonitor::instance()->addNonProcessed(incomingLineStart("", sender) + "datagram of " +
                                            std::to_string(bytes) + " bytes dropped (too long)");
  }
}

}  // namespace korvane
