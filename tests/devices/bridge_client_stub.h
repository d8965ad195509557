#pragma once
// The device library's side of the bridge as the tests drive it: maps the section and the
// control block the program made, connects the socket, and hands over one block at a time
// (write the client half, send 4 bytes, wait for the 4-byte answer). It runs on the test's
// own thread or in a forked child; everything it does is a plain system call.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "devices/bridge_layout.h"
#include "devices/bridge_server.h"
#include "devices/bridge_shm.h"

namespace korvane::testing {

class BridgeClientStub {
 public:
  ~BridgeClientStub() { close(); }

  // Maps both objects; false while the program has not made them.
  bool map() {
    std::string error;
    const uid_t uid = ::geteuid();
    if (!bridge::openShared(bridge::sectionName(uid), bridge::kSectionSize, false, section_, error))
      return false;
    if (!bridge::openShared(bridge::controlName(uid), bridge::kControlSize, false, control_,
                            error)) {
      bridge::closeShared(section_);
      return false;
    }
    return true;
  }
  // Connects the socket; false while the server thread has not made it.
  bool connect() {
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = bridgeSocketPath();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    if (control() != nullptr) bridge::storeShared(control()->connected, 1);
    return true;
  }
  // The client half of a block: settings, no events, stopped transport.
  void prepare(int32_t frames, int32_t rate) {
    bridge::BridgeSection* s = section();
    s->audioInNum = 0;
    s->buffSizeClient = frames;
    s->sampleRateClient = rate;
    s->midiStreamInNumEvents = 0;
    TransportInfo transport;
    std::memcpy(static_cast<void*>(&s->transport), &transport, sizeof transport);
  }
  void addEvent(uint8_t status, uint8_t data1, uint8_t data2, uint8_t bus, int32_t offset) {
    bridge::BridgeSection* s = section();
    s->midiIn[s->midiStreamInNumEvents++] = bridge::BridgeMIDIEvent{status, data1, data2, bus, offset, 0.0f};
  }
  // Sends `bytes` bytes (4 for a block) and waits for the answer; false when the server closed.
  bool exchange(size_t bytes = bridge::kMessageSize) {
    uint8_t message[16] = {};
    if (::send(fd_, message, bytes, MSG_NOSIGNAL) != ssize_t(bytes)) return false;
    return ::recv(fd_, message, bridge::kMessageSize, 0) == ssize_t(bridge::kMessageSize);
  }
  // Whether the server answers this connection at all (false: it closed it).
  bool closedByServer() {
    uint8_t b = 0;
    return ::recv(fd_, &b, 1, 0) == 0;
  }
  void disconnect() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void close() {
    disconnect();
    bridge::closeShared(section_);
    bridge::closeShared(control_);
  }

  bridge::BridgeSection* section() const {
    return static_cast<bridge::BridgeSection*>(section_.address);
  }
  bridge::BridgeControl* control() const {
    return static_cast<bridge::BridgeControl*>(control_.address);
  }
  const float* channel(int32_t channels, int32_t frames, int32_t c) const {
    return bridge::channelBuffer(section(), channels, frames, c);
  }

 private:
  bridge::SharedMapping section_;
  bridge::SharedMapping control_;
  int fd_ = -1;
};

}  // namespace korvane::testing
