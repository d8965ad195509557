/*
 * Attaches to two shared memory objects, takes the client's lock on them and signals each audio
 * block over a Unix socket, so the samples stay in the section and the socket carries one small
 * message each way. map() has to succeed before process() does anything, because control() is null
 * until the lock is held. The connected field in the control block steers process(): one call
 * makes the connection, later calls exchange blocks, and a failed exchange clears the field so
 * that the next call connects again.
 */
#include "device_library/bridge_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/thread.h"
#include "runtime/log.h"
#include "runtime/params_folder.h"

namespace korvane::devlib {

BridgeClient::BridgeClient() {
  logInfo("kvn_ah_client_init in");
  logInfo("kvn_ah_client_init out");
}

BridgeClient::~BridgeClient() {
  logInfo("kvn_ah_client_destroy in");
  // Null unless this client holds the lock, so a client that was refused leaves the holder's
  // fields alone. The fields must be cleared before the mappings close below.
  if (control() != nullptr) {
    bridge::storeShared(control()->connected, 0);
    bridge::storeShared(control()->clientProcess, 0);
  }
  disconnect();
  bridge::closeShared(control_);
  bridge::closeShared(section_);
  logInfo("kvn_ah_client_destroy out");
}

bridge::BridgeSection* BridgeClient::map() {
  if (holds_) return static_cast<bridge::BridgeSection*>(section_.address);
  if (section_.address == nullptr) {
    const uid_t uid = ::geteuid();
    std::string error;
    if (!bridge::openShared(bridge::sectionName(uid), bridge::kSectionSize, false, section_, error))
      return nullptr;
    if (!bridge::openShared(bridge::controlName(uid), bridge::kControlSize, false, control_,
                            error)) {
      // A null section address stands for neither object being mapped, so a half-finished attempt
      // is undone and the next call opens both again.
      bridge::closeShared(section_);
      return nullptr;
    }
  }
  int lockError = 0;
  if (!bridge::lockSide(control_, bridge::BridgeSide::Client, lockError)) {
    // Another library's blocks are in there: kept mapped, untouched, tried again next block.
    if (!refusalLogged_) {
      // control() still returns null here because holds_ is not set, hence the direct use of the
      // mapping.
      const auto* keys = static_cast<const bridge::BridgeControl*>(control_.address);
      if (lockError != 0) {
        logError(std::string("the device bridge cannot be locked (") + std::strerror(lockError) +
                 ")");
      } else {
        logError("the device bridge is in use by process " +
                 std::to_string(bridge::loadShared(keys->clientProcess)));
      }
      refusalLogged_ = true;
    }
    return nullptr;
  }
  holds_ = true;
  refusalLogged_ = false;
  bridge::storeShared(control()->clientProcess, int32_t(::getpid()));
  // Clears a 1 left by an earlier holder; process() would otherwise skip connecting while fd_ is
  // still -1.
  bridge::storeShared(control()->connected, 0);
  bridge::storeShared(control()->clientThreadPriority, bridge::kPriorityUnknown);
  return static_cast<bridge::BridgeSection*>(section_.address);
}

void BridgeClient::disconnect() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int BridgeClient::process() {
  bridge::BridgeControl* keys = control();
  if (keys == nullptr) return 0;
  const platform::ThreadSchedule schedule = platform::currentThreadSchedule();
  bridge::storeShared(keys->clientThreadPriority,
                      bridge::encodePriority(schedule.realTime, schedule.realTimePriority,
                                             schedule.nice));
  bridge::storeShared(keys->clientPriorityClass, 0);
  if (bridge::loadShared(keys->connected) != 1) {
    // The server cleared it (it ended) or it was never set: a new connection.
    disconnect();
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = paramsFileFolder() + "/" + bridge::kSocketName;
    // A path exactly as long as sun_path is refused too, since the terminating zero needs a byte.
    if (path.size() >= sizeof address.sun_path) {
      ::close(fd);
      return 0;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return 0;
    }
    fd_ = fd;
    bridge::storeShared(keys->connected, 1);
    return 0;  // the first exchange is the next block's
  }
  if (bridge::loadShared(keys->serverRunning) == 0 || fd_ < 0) return 0;
  uint8_t message[bridge::kMessageSize] = {};
  // MSG_NOSIGNAL turns a closed peer into an error return; SIGPIPE would by default end the whole
  // host process.
  if (::send(fd_, message, sizeof message, MSG_NOSIGNAL) != ssize_t(sizeof message)) {
    logError("kvn_ah_client_process: the program did not take the block");
    disconnect();
    bridge::storeShared(keys->connected, 0);
    return 0;
  }
  // MSG_TRUNC reports the packet's real length even when it exceeds the buffer: with a 4-byte
  // message, a 6-byte answer returns 6.
  const ssize_t got = ::recv(fd_, message, sizeof message, MSG_TRUNC);
  if (got == ssize_t(sizeof message)) return 1;
  if (got > ssize_t(sizeof message)) {
    // A longer answer still is an answer: the program processed the block.
    logError("BLOCK TOO BIG TO PASS!!! ERROR_MORE_DATA");
    return 1;
  }
  // No answer: the program went; the section holds no block of this exchange.
  logError("not sucessFull");
  // A closed peer (0), an error (-1) and a short answer all end here. Dropping the socket keeps a
  // late answer from being taken for the next block's.
  disconnect();
  bridge::storeShared(keys->connected, 0);
  return 0;
}

}  // namespace korvane::devlib
